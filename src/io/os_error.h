// Operating-system error codes as scripts see them: the Windows error numbers (2 file not
// found, 3 path not found, 5 access denied ...), which programs compare against, made from the
// host's errno values; and the message text of each.
#pragma once
#include <cstdint>

namespace kestrel {

enum OsError : uint32_t {
    kOsSuccess = 0,
    kOsFileNotFound = 2,
    kOsPathNotFound = 3,
    kOsTooManyOpenFiles = 4,
    kOsAccessDenied = 5,
    kOsNotEnoughMemory = 8,
    kOsNotSameDevice = 17,
    kOsWriteProtect = 19,
    kOsGenFailure = 31,
    kOsSharingViolation = 32,
    kOsHandleEof = 38,
    kOsFileExists = 80,
    kOsInvalidParameter = 87,
    kOsDiskFull = 112,
    kOsInvalidName = 123,
    kOsDirNotEmpty = 145,
    kOsBusy = 170,
    kOsAlreadyExists = 183,
    kOsFilenameTooLong = 206,
    kOsDirectory = 267,
};

// The Windows error number for an errno value. A missing name (ENOENT) is "file not found"
// when the folder that would hold it exists and "path not found" otherwise; give the host path
// the operation named, or null to have ENOENT mean "path not found".
uint32_t OsErrorFromErrno(int error, const char* hostPath);

// The message of a Windows error number, without a final period ("The system cannot find the
// file specified"); for a number not known here, the host's message of the errno value.
const char* OsErrorMessage(uint32_t code);

}  // namespace kestrel
