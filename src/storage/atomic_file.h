// Files that must never be seen half-written: a new content is written to a temporary file in
// the same folder, flushed to the disk and renamed over the old one, so that a reader, a crash
// or a power cut sees either the old file or the new one. Writers of one file take turns under
// an advisory lock on the file itself, and each edits the content the previous one left, so
// two processes changing different parts of one file lose nothing.
#pragma once
#include <functional>
#include <string>

namespace kestrel {

// The whole content of a host file; false when it cannot be opened or read.
bool ReadHostFile(const std::string& hostPath, std::string& content);

enum class ReplaceResult { kWritten, kUnchanged, kFailed };

// Locks the file (creating it empty first when `create` is set and it is missing), hands its
// current content to `edit`, and when `edit` returns true replaces the file with what it wrote
// into `next`. Without `create`, a missing file is left missing (kUnchanged). The folder must
// exist. The file keeps its permission bits; a symbolic link keeps pointing at the replaced
// file.
ReplaceResult ReplaceHostFile(const std::string& hostPath, bool create,
                              const std::function<bool(const std::string& current, std::string& next)>& edit);

// Creates a folder and its missing parents; true when it exists afterwards.
bool MakeHostDirectories(const std::string& hostPath);

}  // namespace kestrel
