/*
 * Whole-file reads and locked read-modify-replace writes on POSIX descriptors. ReplaceHostFile
 * resolves the path, takes an exclusive flock on the file that is at that path, reads it through
 * ReadAll, lets the caller's edit compute the new content, writes it with WriteAll to a temporary
 * file in the same folder, syncs it and renames it over the old one. The Fd guard closes every
 * descriptor on each return path, which also releases the lock.
 */
#include "storage/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace kestrel {
namespace {

// Closes a descriptor when the scope ends.
class Fd {
public:
    // -1 means no descriptor; copying is deleted so that one descriptor is closed exactly once.
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // The held descriptor is closed before the new one is taken.
    void Reset(int fd = -1) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Reads with pread from offset 0 whatever the descriptor's position; the size from fstat only
// reserves room, and reading goes on until pread returns 0, so a file that grows meanwhile is read
// to its new end. Interrupted reads are retried.
bool ReadAll(int fd, std::string& content) {
    content.clear();
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) content.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        content.append(buffer, static_cast<size_t>(got));
        offset += got;
    }
}

// A short write is continued from where it stopped and an interrupted one retried; any other error
// returns false, possibly after part of the data was written.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t put = write(fd, data.data() + done, data.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// The file a path finally names (links followed), or the path itself when it does not exist.
std::string FinalPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

}  // namespace

bool ReadHostFile(const std::string& hostPath, std::string& content) {
    Fd fd(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ReadAll(fd.get(), content);
}

ReplaceResult ReplaceHostFile(const std::string& hostPath, bool create,
                              const std::function<bool(const std::string& current, std::string& next)>& edit) {
    const std::string path = FinalPath(hostPath);
    const size_t slash = path.find_last_of('/');
    // "/a" gives the folder "/", a bare "name" gives ".", "/x/y/z" gives "/x/y".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);

    // Lock the file that is at the path: after waiting, check that it is still the one there
    // (the writer before may have replaced it), else take the new one.
    Fd locked;
    struct stat held{};
    // The loop opens the file, waits for its lock, then compares device and inode with what is at
    // the path now; if an earlier writer renamed a new file into place while this one waited, the
    // loop opens again. It gives up after 10002 attempts.
    for (int attempt = 0;; ++attempt) {
        int flags = O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0);
        locked.Reset(open(path.c_str(), flags, 0666));
        // A missing file without `create` is kUnchanged, as the header promises; any other open
        // failure is kFailed.
        if (locked.get() < 0) return errno == ENOENT && !create ? ReplaceResult::kUnchanged : ReplaceResult::kFailed;
        // Only regular files are replaced; a folder or device at the path fails.
        if (fstat(locked.get(), &held) != 0 || !S_ISREG(held.st_mode)) return ReplaceResult::kFailed;
        // flock blocks until the lock is free; an interrupted wait is retried.
        while (flock(locked.get(), LOCK_EX) != 0) {
            if (errno != EINTR) return ReplaceResult::kFailed;
        }
        struct stat now;
        // A failed stat (the file removed meanwhile) also leads to another attempt.
        if (stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) break;
        if (attempt > 10000) return ReplaceResult::kFailed;
    }

    std::string current;
    // Read through the locked descriptor, so the content is that of the file whose lock is held.
    if (!ReadAll(locked.get(), current)) return ReplaceResult::kFailed;
    std::string next;
    // When `edit` declines, the file is left untouched and the lock goes with the return.
    if (!edit(current, next)) return ReplaceResult::kUnchanged;

    // The six X's are replaced by mkostemp: "/data/app.ini" gives "/data/.app.ini.XXXXXX". The
    // same folder keeps the rename within one file system, where rename replaces the target in one
    // step.
    std::string temp = folder + "/." + leaf + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    Fd out(mkostemp(name.data(), O_CLOEXEC));
    if (out.get() < 0) return ReplaceResult::kFailed;
    // The name mkostemp actually created, needed for the rename or the clean-up.
    temp = name.data();
    // The permission bits of the locked file are copied, and the data is synced before the rename
    // so the new name never points at unwritten content.
    bool ok = WriteAll(out.get(), next) && fchmod(out.get(), held.st_mode & 07777) == 0 && fsync(out.get()) == 0;
    out.Reset();
    // On any failure the temporary file is removed and the original stays as it was.
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return ReplaceResult::kFailed;
    }
    // The rename itself must reach the disk before the write counts as done.
    Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened skips the sync without failing the write.
    if (dir.get() >= 0) fsync(dir.get());
    return ReplaceResult::kWritten;  // the lock goes with the old file's descriptor
}

// Parents are created first by recursion whose result is ignored; the final mkdir decides. EEXIST
// counts as success when a directory appeared meanwhile, and an existing non-directory gives
// false.
bool MakeHostDirectories(const std::string& hostPath) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t slash = hostPath.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakeHostDirectories(hostPath.substr(0, slash));
    return mkdir(hostPath.c_str(), 0777) == 0 || (errno == EEXIST && stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace kestrel
