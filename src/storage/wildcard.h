// Matching of file names against Windows wildcard patterns, without regard to letter case:
// `*` any run of characters, `?` any one character, `[...]` a set (ranges with `-`, negation
// with `!` or `^` first), and a backslash that takes the next pattern character literally.
#pragma once
#include <string_view>

namespace kestrel {

// True when the whole of `name` matches `pattern` (ASCII letters compared without case).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The rule of file listings: a pattern without a backslash is matched against the last
// component of the path (a trailing separator removed first), with a period appended to a
// name that has none, so that "*.*" also matches "README". A pattern with backslashes is
// matched component by component against the trailing components of the path.
bool FileNameMatches(std::string_view pattern, std::string_view path);

}  // namespace kestrel
