/*
 * Translates host errno values into the Windows error numbers that scripts compare against, and
 * gives each such number its message text. Only the ENOENT case looks at the disk: it checks
 * whether the folder that would hold the name exists, to choose between file-not-found and
 * path-not-found. Both functions keep no state.
 */
#include "io/os_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kestrel {

uint32_t OsErrorFromErrno(int error, const char* hostPath) {
    switch (error) {
        case 0: return kOsSuccess;
        case ENOENT: {
            // Without a path there is no folder to check, so a missing name is reported as a
            // missing path.
            if (hostPath == nullptr) return kOsPathNotFound;
            std::string folder(hostPath);
            const size_t slash = folder.find_last_of('/');
            // The folder is everything before the last slash; a name with no slash or only a
            // leading one checks the root, so "/x" and "x" both test "/", while "/a/b/c.txt" tests
            // "/a/b".
            folder = slash == std::string::npos || slash == 0 ? "/" : folder.substr(0, slash);
            struct stat st;
            // stat follows links, so a link to a directory counts as an existing folder; any stat
            // failure, including a missing folder, gives path-not-found.
            return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kOsFileNotFound : kOsPathNotFound;
        }
        // ENOTDIR means some earlier component is not a directory, which scripts see as a bad
        // path.
        case ENOTDIR: return kOsPathNotFound;
        case EMFILE:
        case ENFILE: return kOsTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EBADF: return kOsAccessDenied;
        case ENOMEM: return kOsNotEnoughMemory;
        case EXDEV: return kOsNotSameDevice;
        case EROFS: return kOsWriteProtect;
        case ETXTBSY: return kOsSharingViolation;
        case EEXIST: return kOsAlreadyExists;
        case EINVAL: return kOsInvalidParameter;
        case ENOSPC:
        case EDQUOT: return kOsDiskFull;
        case EILSEQ: return kOsInvalidName;
        case ENOTEMPTY: return kOsDirNotEmpty;
        case EBUSY: return kOsBusy;
        case ENAMETOOLONG: return kOsFilenameTooLong;
        // Every errno not listed becomes the general failure number, so the host value cannot be
        // recovered from the result.
        default: return kOsGenFailure;
    }
}

const char* OsErrorMessage(uint32_t code) {
    switch (code) {
        case kOsSuccess: return "The operation completed successfully";
        case 1: return "Incorrect function";
        case kOsFileNotFound: return "The system cannot find the file specified";
        case kOsPathNotFound: return "The system cannot find the path specified";
        case kOsTooManyOpenFiles: return "The system cannot open the file";
        case kOsAccessDenied: return "Access is denied";
        case 6: return "The handle is invalid";
        case kOsNotEnoughMemory: return "Not enough storage is available to process this command";
        case kOsNotSameDevice: return "The system cannot move the file to a different disk drive";
        case kOsWriteProtect: return "The media is write protected";
        case kOsGenFailure: return "A device attached to the system is not functioning";
        case kOsSharingViolation: return "The process cannot access the file because it is being used by another process";
        case kOsHandleEof: return "Reached the end of the file";
        case kOsFileExists: return "The file exists";
        case kOsInvalidParameter: return "The parameter is incorrect";
        case kOsDiskFull: return "There is not enough space on the disk";
        case kOsInvalidName: return "The filename, directory name, or volume label syntax is incorrect";
        case kOsDirNotEmpty: return "The directory is not empty";
        case kOsBusy: return "The requested resource is in use";
        case kOsAlreadyExists: return "Cannot create a file when that file already exists";
        case kOsFilenameTooLong: return "The filename or extension is too long";
        case kOsDirectory: return "The directory name is invalid";
        // A number with no entry here is passed to strerror as though it were an errno value, so
        // its text comes from the host C library.
        default: return std::strerror(static_cast<int>(code));
    }
}

}  // namespace kestrel
