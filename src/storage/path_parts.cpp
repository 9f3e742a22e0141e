/*
 * Splits a Windows path into drive, directory, name and extension, and joins such parts back;
 * SplitPath cuts each part off the front or back of the view before it looks for the next one.
 */
#include "storage/path_parts.h"

#include <cctype>

namespace kestrel {

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    const size_t slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos) {
        parts.dir = path.substr(0, slash + 1);
        path.remove_prefix(slash + 1);
    }
    // Searched only in what is left after the directory, so "a.b\c" has no extension, and
    // "x.tar.gz" gives name "x.tar" and extension ".gz".
    const size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos) {
        parts.extension = path.substr(dot);
        path = path.substr(0, dot);
    }
    parts.name = path;
    return parts;
}

std::string ComposePath(const PathParts& parts) {
    std::string out;
    if (!parts.drive.empty()) {
        out = parts.drive;
        if (out.back() != ':') out += ':';
    }
    if (!parts.dir.empty()) {
        out += parts.dir;
        if (out.back() != '\\' && out.back() != '/') out += '\\';
    }
    out += parts.name;
    if (!parts.extension.empty()) {
        if (parts.extension[0] != '.') out += '.';
        out += parts.extension;
    }
    return out;
}

}  // namespace kestrel
