// The file functions every part of the runtime uses: thin wrappers over the host's file calls
// that take script-style names (see host_path.h) and report I/O status words (status.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "io/status.h"

namespace kestrel {

using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

// Open modes: the low two bits choose the access, the higher bits the sharing wanted.
enum OpenMode : uint32_t {
    kOpenRead = 0,
    kOpenWrite = 1,
    kOpenReadWrite = 2,
    kOpenShareNone = 0x10,
    kOpenShareNone2 = 0x20,
    kOpenShareReadWrite = 0x40,
};

// Opens an existing file; directories are refused. kInvalidFile when it cannot be opened.
FileHandle OpenFile(std::string_view name, uint32_t mode);
// OpenFile for a host path (UTF-8, as the file system names it): no conversion, no drive
// letters, no case fallback.
FileHandle OpenHostFile(const std::string& hostPath, uint32_t mode);
bool HostFileExists(const std::string& hostPath);
// Creates a file for reading and writing, truncating an existing one.
FileHandle CreateNewFile(std::string_view name);
void CloseFile(FileHandle file);

// 0 only when count bytes were read; kEndOfFile on a short read, kReadFailed on an error.
Status ReadExact(FileHandle file, void* buffer, uint32_t count);
// Number of bytes read (short at the end of the file), or -1 on an error.
int64_t ReadUpTo(FileHandle file, void* buffer, uint32_t count);
// A u16 length, then that many bytes.
Status ReadCountedString(FileHandle file, std::string& text);
Status WriteExact(FileHandle file, const void* buffer, uint32_t count);

// New position, or 0xFFFFFFFF on failure.
uint32_t SeekTo(FileHandle file, int64_t offset);
uint32_t SeekBy(FileHandle file, int64_t offset);
uint32_t SeekFromEnd(FileHandle file, int64_t offset);
uint32_t Tell(FileHandle file);
uint32_t FileLength(FileHandle file);  // keeps the position

bool FileExists(std::string_view name);
bool IsDirectory(std::string_view name);
uint32_t FileSize(std::string_view name);  // 0 for a directory or a missing name
bool DeletePath(std::string_view name);    // a directory (which must be empty) or a file
bool MovePath(std::string_view from, std::string_view to);
int CopyPath(std::string_view from, std::string_view to, bool failIfExists);  // 0 on success
bool MakeDirectory(std::string_view name);

// The usual drive-type numbers: 1 no root directory, 2 removable, 3 fixed, 4 remote, 5 CD-ROM,
// 6 RAM disk.
uint32_t DriveType(std::string_view root);

// Free space for the caller in KB; 0xFFFFFFFE when it does not fit in 32 bits; 0xFFFFFFFF when
// it cannot be found. clusterKB, when given, receives the allocation unit in KB (at least 1).
uint32_t FreeDiskSpaceKB(std::string_view path, uint32_t* clusterKB);

// Reserves a new file name "DIR/PREFIXn.EXT" for the first n > firstNumber whose file can be
// created. The file is deleted again unless keep is set. The directory defaults to the system's
// temporary directory and the extension to "tmp". Returns n, or 0xFFFFFFFF (with an empty
// name) when no file can be made there.
uint32_t MakeTempFileName(const char* directory, std::string_view prefix, std::string& name,
                          const char* extension, bool keep, uint32_t firstNumber);

// The system's temporary directory as a program path, without a trailing slash.
std::string TempDirectory();

// Zero-initialised memory for data handed to the platform (clipboard and the like).
Status AllocGlobal(uint32_t size, void** pointer);
void FreeGlobal(void* pointer);

}  // namespace kestrel
