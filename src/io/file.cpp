/*
 * Puts the runtime's file operations onto POSIX calls. Each function that takes a name first turns
 * the program-style name into a host path with ResolveHostPath and treats an empty result as
 * failure, while the handle functions work on the raw descriptor. Reads and writes loop over
 * partial transfers, retry after EINTR, and report their outcome as the Status words of status.h.
 * Positions and sizes are squeezed into 32 bits, with 0xFFFFFFFF marking failure. MovePath falls
 * back to CopyPath across file systems, and MakeTempFileName hands out a name only when exclusive
 * creation of its file succeeded.
 */
#include "io/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "io/host_path.h"

namespace kestrel {
namespace {

// Stats the resolved path, so the letter-case fallback applies, and follows symbolic links, unlike
// the lstat checks in DeletePath and MovePath.
bool StatPath(std::string_view name, struct stat* st) {
    std::string path = ResolveHostPath(name);
    return !path.empty() && stat(path.c_str(), st) == 0;
}

// lseek reports failure as -1, which becomes 0xFFFFFFFF here, so every Seek function and Tell
// share one failure value.
uint32_t Position(off_t pos) { return pos < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(pos); }

}  // namespace

FileHandle OpenFile(std::string_view name, uint32_t mode) { return OpenHostFile(ResolveHostPath(name), mode); }

bool HostFileExists(const std::string& hostPath) {
    struct stat st;
    return !hostPath.empty() && stat(hostPath.c_str(), &st) == 0;
}

FileHandle OpenHostFile(const std::string& path, uint32_t mode) {
    if (path.empty()) return kInvalidFile;
    int flags = O_CLOEXEC;
    // Only the low two bits choose the access, and the sharing bits have no effect here; the
    // unassigned value 3 falls to read-only.
    switch (mode & 3) {
        case kOpenWrite: flags |= O_WRONLY; break;
        case kOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
    }
    int fd = open(path.c_str(), flags);
    if (fd < 0) return kInvalidFile;
    struct stat st;
    // open succeeds on a directory with O_RDONLY, so the descriptor is checked and closed again to
    // keep the promise that directories are refused.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return kInvalidFile;
    }
    return fd;
}

FileHandle CreateNewFile(std::string_view name) {
    std::string path = ResolveHostPath(name);
    if (path.empty()) return kInvalidFile;
    // The 0666 permissions are narrowed by the process umask.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? kInvalidFile : fd;
}

void CloseFile(FileHandle file) {
    if (file != kInvalidFile) close(file);
}

int64_t ReadUpTo(FileHandle file, void* buffer, uint32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    // A single read may return fewer bytes than asked, so this loops until count is reached or
    // read returns 0 at the end of the file; a read interrupted by a signal is restarted instead
    // of failing.
    while (done < count) {
        ssize_t got = read(file, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

Status ReadExact(FileHandle file, void* buffer, uint32_t count) {
    int64_t got = ReadUpTo(file, buffer, count);
    if (got < 0) return kReadFailed;
    // Any short count, including 0 bytes at the end of the file, is kEndOfFile rather than an
    // error.
    return static_cast<uint32_t>(got) == count ? kOk : kEndOfFile;
}

Status ReadCountedString(FileHandle file, std::string& text) {
    uint8_t len[2];
    if (Status s = ReadExact(file, len, 2)) return s;
    // The length is little-endian: bytes 0x34 0x12 give 0x1234, which is 4660 bytes, so a string
    // holds at most 65535.
    uint32_t n = len[0] | (len[1] << 8);
    try {
        text.assign(n, '\0');
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return ReadExact(file, text.data(), n);
}

Status WriteExact(FileHandle file, const void* buffer, uint32_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t put = write(file, in + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            // Out of space and out of quota both become kDiskFull, so callers can tell them apart
            // from other write errors.
            return errno == ENOSPC || errno == EDQUOT ? kDiskFull : kWriteFailed;
        }
        // A write that moves no bytes would loop forever, so it is reported as a full disk.
        if (put == 0) return kDiskFull;
        done += static_cast<uint32_t>(put);
    }
    return kOk;
}

uint32_t SeekTo(FileHandle file, int64_t offset) { return Position(lseek(file, offset, SEEK_SET)); }
uint32_t SeekBy(FileHandle file, int64_t offset) { return Position(lseek(file, offset, SEEK_CUR)); }
uint32_t SeekFromEnd(FileHandle file, int64_t offset) { return Position(lseek(file, offset, SEEK_END)); }
uint32_t Tell(FileHandle file) { return Position(lseek(file, 0, SEEK_CUR)); }

uint32_t FileLength(FileHandle file) {
    struct stat st;
    if (fstat(file, &st) != 0) return 0xFFFFFFFFu;
    // Sizes beyond 32 bits clamp to 0xFFFFFFFF, the same value a failed fstat gives.
    return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

bool FileExists(std::string_view name) {
    struct stat st;
    return StatPath(name, &st);
}

bool IsDirectory(std::string_view name) {
    struct stat st;
    return StatPath(name, &st) && S_ISDIR(st.st_mode);
}

uint32_t FileSize(std::string_view name) {
    struct stat st;
    if (!StatPath(name, &st) || S_ISDIR(st.st_mode)) return 0;
    return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

bool DeletePath(std::string_view name) {
    std::string path = ResolveHostPath(name);
    if (path.empty()) return false;
    struct stat st;
    // lstat means a symbolic link is removed itself with unlink, even when it points to a
    // directory.
    if (lstat(path.c_str(), &st) != 0) return false;
    return (S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str())) == 0;
}

bool MovePath(std::string_view from, std::string_view to) {
    std::string src = ResolveHostPath(from);
    std::string dst = ResolveHostPath(to);
    if (src.empty() || dst.empty()) return false;
    struct stat st;
    // lstat counts even a dangling symbolic link at the destination as existing.
    if (lstat(dst.c_str(), &st) == 0) return false;  // moving never replaces an existing file
    // Within one file system rename does the whole move; EXDEV is the only error that gets a
    // second try.
    if (rename(src.c_str(), dst.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    // Across file systems: copy, then remove the original.
    if (CopyPath(from, to, true) != 0) return false;
    return unlink(src.c_str()) == 0;
}

int CopyPath(std::string_view from, std::string_view to, bool failIfExists) {
    std::string src = ResolveHostPath(from);
    std::string dst = ResolveHostPath(to);
    if (src.empty() || dst.empty()) return 1;
    int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    struct stat st;
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(in);
        return 1;
    }
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    // The copy gets the source's permission bits, still narrowed by umask; with failIfExists,
    // O_EXCL makes the open fail when the destination already exists.
    int out = open(dst.c_str(), flags, st.st_mode & 0777);
    if (out < 0) {
        close(in);
        return 1;
    }
    std::vector<uint8_t> buf(1 << 16);
    int result = 0;
    for (;;) {
        int64_t got = ReadUpTo(in, buf.data(), static_cast<uint32_t>(buf.size()));
        if (got < 0) {
            result = 1;
            break;
        }
        if (got == 0) break;
        if (WriteExact(out, buf.data(), static_cast<uint32_t>(got)) != kOk) {
            result = 1;
            break;
        }
    }
    close(in);
    // close can report a deferred write error, so its result also counts toward success.
    if (close(out) != 0) result = 1;
    // On any failure the partly written destination is removed, so no truncated copy stays behind.
    if (result != 0) unlink(dst.c_str());
    return result;
}

bool MakeDirectory(std::string_view name) {
    std::string path = ResolveHostPath(name);
    return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

uint32_t DriveType(std::string_view root) {
    std::string path = ResolveHostPath(root);
    struct statfs fs;
    // 1, the number for no root directory, is also the answer for roots that do not resolve or are
    // not directories.
    if (path.empty() || !IsDirectory(root) || statfs(path.c_str(), &fs) != 0) return 1;
    // The file system's magic number decides; 2 (removable) is never produced, and any type not
    // listed counts as fixed.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969:      // NFS
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x517B:      // SMB
            return 4;
        case 0x9660:  // ISO 9660
        case 0x15013346:  // UDF
            return 5;
        case 0x01021994:  // tmpfs
        case 0x858458F6:  // ramfs
            return 6;
        default: return 3;
    }
}

uint32_t FreeDiskSpaceKB(std::string_view path, uint32_t* clusterKB) {
    // Preset to 1 so the caller still holds a usable unit when the function fails.
    if (clusterKB != nullptr) *clusterKB = 1;
    std::string host = ResolveHostPath(path);
    if (host.empty()) return 0xFFFFFFFFu;
    struct statvfs vfs;
    if (statvfs(host.c_str(), &vfs) != 0) {
        // The cluster form asks about the drive as a whole: fall back to the drive's root.
        std::optional<std::string> root;
        // Only a program path that starts with a drive letter, such as "D:", has a root to fall
        // back to, and only when clusterKB was requested.
        if (path.size() >= 2 && path[1] == ':') root = DriveRoot(path[0]);
        if (clusterKB == nullptr || !root || statvfs(root->c_str(), &vfs) != 0) return 0xFFFFFFFFu;
    }
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4000 KB.
    unsigned long long kb = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize / 1024;
    // Rounded up so the unit is at least 1 KB: an f_bsize of 4096 gives 4, and 512 gives 1.
    if (clusterKB != nullptr) *clusterKB = static_cast<uint32_t>((vfs.f_bsize + 1023) / 1024);
    // Capped at 0xFFFFFFFE so a large disk never reads as the 0xFFFFFFFF failure value.
    if (kb >= 0xFFFFFFFEull) return 0xFFFFFFFEu;
    return static_cast<uint32_t>(kb);
}

std::string TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    std::string out = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return HostPathToProgram(out);
}

uint32_t MakeTempFileName(const char* directory, std::string_view prefix, std::string& name,
                          const char* extension, bool keep, uint32_t firstNumber) {
    std::string dir = directory != nullptr ? std::string(directory) : TempDirectory();
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    std::string ext = extension != nullptr ? extension : "tmp";
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // A missing or empty extension, or a lone "." that the line above emptied, falls back to
    // "tmp"; ".txt" becomes "txt".
    if (extension == nullptr || ext.empty()) ext = "tmp";

    // A directory where nothing can be created would make this loop forever; give up after a
    // bound that no real directory of temporary files reaches.
    constexpr uint32_t kMaxTries = 100000;
    for (uint32_t i = 1; i <= kMaxTries; ++i) {
        uint32_t number = firstNumber + i;
        // Numbers are printed as signed 32-bit values, so from 0x80000000 upward they appear
        // negative; firstNumber 0 tries PREFIX1.tmp, then PREFIX2.tmp, and so on.
        std::string candidate = dir + "/" + std::string(prefix) + std::to_string(static_cast<int32_t>(number)) +
                                "." + ext;
        std::string host = ResolveHostPath(candidate);
        if (host.empty()) break;
        // O_EXCL checks and creates in one step, so a name already taken by someone else is
        // skipped rather than reused.
        int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;  // the directory is missing or not writable: no later number will work
        }
        close(fd);
        // Without keep only the name is returned: the file is gone again, and a later caller can
        // receive the same name.
        if (!keep) unlink(host.c_str());
        name = candidate;
        return number;
    }
    name.clear();
    return 0xFFFFFFFFu;
}

Status AllocGlobal(uint32_t size, void** pointer) {
    *pointer = std::calloc(size == 0 ? 1 : size, 1);
    return *pointer != nullptr ? kOk : kNoMemory;
}

void FreeGlobal(void* pointer) { std::free(pointer); }

}  // namespace kestrel
