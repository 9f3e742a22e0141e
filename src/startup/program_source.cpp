/*
 * Turns what a run or inspect command names into an open CPackReader. A folder or a `.kst` script
 * is read as a project, packed uncompressed into an in-memory file and opened from that file;
 * anything else goes through LocatePack, which finds the pack in a raw pack file or in an
 * executable it is appended to. Failures come back as an error text naming the path.
 */
#include "startup/program_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "io/file.h"
#include "pack/project_folder.h"
#include "startup/executable_pack.h"

namespace kestrel {
namespace {

// Case-insensitive, so "GAME.KST" counts as a script.
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

}  // namespace

std::string SelfExecutablePath() {
    std::vector<char> buf(4096);
    // readlink does not terminate its result; the byte kept free in the buffer takes the
    // terminator, and a failure gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    buf[static_cast<size_t>(n)] = '\0';
    return buf.data();
}

OpenedPack OpenProgram(const std::string& path, void* interpreter) {
    OpenedPack opened;
    opened.reader = std::make_unique<CPackReader>(interpreter);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        opened.error = path + ": no such file or folder";
        return opened;
    }

    // Project folders and script files are packed into an in-memory file first.
    if (S_ISDIR(st.st_mode) || EndsWithNoCase(path, ".kst")) {
        ProjectResult project = S_ISDIR(st.st_mode) ? ReadProjectFolder(path) : ReadSingleScript(path);
        if (!project.ok) {
            opened.error = project.error;
            return opened;
        }
        // The in-memory pack is always uncompressed, whatever the project asked.
        project.params.compress = false;
        std::string error;
        int fd = PackToMemoryFile(project.params, error);
        if (fd < 0) {
            opened.error = path + ": " + error;
            return opened;
        }
        // Items named next to the pack are looked up next to the folder's contents (or the script).
        std::string where = S_ISDIR(st.st_mode) ? path + "/" + project.params.modules.front().name + ".kpk" : path;
        // Offset 0: the in-memory file holds nothing but the pack.
        if (Status s = opened.reader->OpenHandle(fd, where, 0)) {
            opened.error = path + ": cannot load the program (" + StatusText(s) + ")";
            return opened;
        }
        return opened;
    }

    // LocatePack tells whether the file is an executable and where its pack begins; both are
    // handed on to the caller.
    PackLocation where = LocatePack(path);
    if (!where.ok) {
        opened.error = where.error;
        return opened;
    }
    opened.executable = where.executable;
    opened.offset = where.offset;
    FileHandle fd = OpenHostFile(path, kOpenRead);
    if (fd == kInvalidFile) {
        opened.error = path + ": cannot open the file";
        return opened;
    }
    if (Status s = opened.reader->OpenHandle(fd, path, where.offset)) {
        opened.error = path + ": not a readable program pack (" + StatusText(s) + ")";
        return opened;
    }
    // A pack without modules is reported, but the open reader is still returned with the error.
    if (opened.reader->Modules().empty()) {
        opened.error = path + ": the pack holds no module";
    }
    return opened;
}

}  // namespace kestrel
