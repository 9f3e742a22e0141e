/*
 * Maps program paths, which may use drive letters, backslashes and the program's code page, to
 * absolute UTF-8 host paths. AbsoluteHostPath converts the whole name, swaps the separators, takes
 * its base from a drive mapping or the current directory, and folds "." and ".." through Normalise
 * and Join. ResolveHostPath adds a letter-case fallback for paths that do not exist exactly,
 * walking them one component at a time. NormaliseHostPath and DirectoryOf work on host paths
 * directly, with no conversion.
 */
#include "io/host_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "io/code_page.h"

namespace kestrel {
namespace {

// lstat means a dangling symbolic link still counts as present, so it is not looked up again by
// letter case.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string CurrentDirectory() {
    std::vector<char> buf(4096);
    // getcwd fails with ERANGE when the buffer is too small; the buffer doubles from 4096 bytes
    // until it passes 1 MiB, and any other failure gives "/".
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// Splits on '/', dropping empty and "." components and folding "..".
std::vector<std::string> Normalise(std::string_view path) {
    std::vector<std::string> parts;
    size_t i = 0;
    // Looping while i <= size also takes the text after the last slash: "a/./b/../c" gives {a, c},
    // and a ".." at the top is dropped.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        i = j + 1;
    }
    return parts;
}

std::string Join(const std::string& root, const std::vector<std::string>& parts, size_t count) {
    std::string out = root;
    for (size_t i = 0; i < count; ++i) {
        // A slash is added only when one is missing, so root "/" with {a, c} gives "/a/c", and no
        // parts give "/".
        if (out.empty() || out.back() != '/') out += '/';
        out += parts[i];
    }
    return out.empty() ? "/" : out;
}

}  // namespace

std::optional<std::string> DriveRoot(char letter) {
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (upper < 'A' || upper > 'Z') return std::nullopt;
    std::string var = "KESTREL_DRIVE_";
    var += upper;
    // A drive is mapped by the variable KESTREL_DRIVE_ followed by its letter; without one, only C
    // has a default, the host root.
    if (const char* value = std::getenv(var.c_str()); value != nullptr && *value != '\0') return std::string(value);
    if (upper == 'C') return std::string("/");
    return std::nullopt;
}

std::string AbsoluteHostPath(std::string_view scriptPath) {
    if (scriptPath.empty()) return {};
    // Converted whole before splitting: a trail byte of a two-byte character can be 0x5C.
    std::string path = AnsiToHostName(scriptPath);
    std::replace(path.begin(), path.end(), '\\', '/');

    std::string base;
    // With KESTREL_DRIVE_D=/mnt/d, both "D:\x\f.txt" and "D:x\f.txt" give "/mnt/d/x/f.txt",
    // because the drive root is the base either way.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        auto root = DriveRoot(path[0]);
        if (!root) return {};
        base = *root;
        path.erase(0, 2);
    } else if (path[0] != '/') {
        base = CurrentDirectory();
    }
    std::vector<std::string> parts = Normalise(base + "/" + path);
    return Join("/", parts, parts.size());
}

std::string NormaliseHostPath(std::string_view hostPath) {
    if (hostPath.empty()) return {};
    std::string base = hostPath[0] == '/' ? std::string() : CurrentDirectory();
    std::vector<std::string> parts = Normalise(base + "/" + std::string(hostPath));
    return Join("/", parts, parts.size());
}

std::string HostPathToProgram(std::string_view hostPath) { return HostNameToAnsi(hostPath); }

std::string ResolveHostPath(std::string_view scriptPath) {
    std::string absolute = AbsoluteHostPath(scriptPath);
    // An exact hit needs no directory scan, and an empty result is passed on as the failure.
    if (absolute.empty() || Exists(absolute)) return absolute;

    std::vector<std::string> parts = Normalise(absolute);
    auto child = [](const std::string& dir, const std::string& name) {
        return dir == "/" ? "/" + name : dir + "/" + name;
    };
    std::string current = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string exact = child(current, parts[i]);
        if (Exists(exact)) {
            current = exact;
            continue;
        }
        // Look for an entry of the same name in another letter case; take the first in byte
        // order so that the choice does not depend on the directory's order.
        std::string match;
        // A directory that cannot be opened counts as one with no match.
        if (DIR* dir = opendir(current.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string_view name(entry->d_name);
                // Among several matches that differ only in case, the smallest in byte order wins:
                // "README.txt" beats "readme.txt" because 'R' < 'r'.
                if (EqualNamesNoCase(name, parts[i]) && (match.empty() || name < match)) match = name;
            }
            closedir(dir);
        }
        if (match.empty()) {
            // Nothing can exist below a missing component: keep the rest as given.
            for (size_t j = i; j < parts.size(); ++j) current = child(current, parts[j]);
            // The rest of the path keeps the spelling it was given, so CreateNewFile and
            // MakeDirectory create missing entries under the matched directories.
            return current;
        }
        current = child(current, match);
    }
    return current;
}

std::string DirectoryOf(std::string_view hostPath) {
    // The trailing slash is kept: "/a/b.txt" gives "/a/", and a name with no slash gives an empty
    // string.
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    return std::string(hostPath.substr(0, slash + 1));
}

}  // namespace kestrel
