// Windows paths in four parts: the drive ("C:"), the directory (everything after the drive up to
// and including the last separator, so "a\b\" of "a\b\c.txt"), the name (up to the last period
// of the last component) and the extension (from that period on). Both separators count.
#pragma once
#include <string>
#include <string_view>

namespace kestrel {

struct PathParts {
    std::string drive;
    std::string dir;
    std::string name;
    std::string extension;
};

PathParts SplitPath(std::string_view path);

// Joins the parts, adding a colon to a drive that lacks one, a backslash to a directory that
// does not end with a separator, and a period before an extension that does not start with one.
// Empty parts add nothing.
std::string ComposePath(const PathParts& parts);

}  // namespace kestrel
