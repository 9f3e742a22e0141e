// Turns the file names that scripts and packs use ("C:\Games\x.dat", "levels\One.txt") into
// host paths. Both separators work; a drive letter maps to a root directory (C: is / unless the
// environment variable KESTREL_DRIVE_C names another; likewise KESTREL_DRIVE_D and so on); and
// when a component does not exist exactly, an existing entry that differs only in letter case is
// used, so that programs written for a case-insensitive file system find their files.
//
// Two kinds of path meet here. Program paths are what scripts and packs hold: bytes in the
// program's code page (io/code_page.h). Host paths are what the system holds: UTF-8 as the file
// system has them. The runtime's own paths (the pack named on the command line, the executable)
// are host paths and are opened as such; a host path shown to the program goes through
// HostPathToProgram.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

// The root directory a drive letter maps to, or nothing when the drive is not configured.
std::optional<std::string> DriveRoot(char letter);

// The absolute, lexically normalised host form of a script path, without looking at the disk.
// Empty when the path names an unmapped drive or is empty.
std::string AbsoluteHostPath(std::string_view scriptPath);

// A host path made absolute and lexically normalised; nothing is converted.
std::string NormaliseHostPath(std::string_view hostPath);

// A host path in the program's code page, for scripts to see.
std::string HostPathToProgram(std::string_view hostPath);

// AbsoluteHostPath, then each component that does not exist exactly is replaced by an existing
// entry of the same directory that matches it without regard to letter case (after conversion, so accented and non-Latin letters count). Components that
// match nothing are kept as given, so the result also serves for files about to be created.
std::string ResolveHostPath(std::string_view scriptPath);

// The directory part of a host path, with its trailing slash ("/a/b/c.kpk" gives "/a/b/").
std::string DirectoryOf(std::string_view hostPath);

}  // namespace kestrel
