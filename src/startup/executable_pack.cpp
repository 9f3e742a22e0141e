/*
 * Builds program packs into files and finds them again. MakeStandalone and WritePackFile both
 * write through WriteAtomically, which fills a temporary file beside the target and renames it
 * over the target, so a failed write leaves the target as it was. In a stand-alone program the
 * pack starts right after the runtime's bytes. The four bytes after the runtime's marker hold that
 * start as a little-endian offset, and LocatePack reads it back. PackToMemoryFile builds a pack
 * with no runtime in front of it, so that pack starts at offset 0.
 */
#include "startup/executable_pack.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "io/file.h"
#include "io/out_stream.h"
#include "startup/pack_offset_field.h"

namespace kestrel {
namespace {

// Loads the whole file into memory; it returns false only when the file cannot be opened or a read
// error sets badbit.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Offsets of every occurrence of the marker in bytes.
std::vector<size_t> FindMarkers(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> found;
    const auto marker = PackMarker();
    auto it = bytes.begin();
    while (true) {
        it = std::search(it, bytes.end(), marker.begin(), marker.end());
        if (it == bytes.end()) break;
        found.push_back(static_cast<size_t>(it - bytes.begin()));
        // Stepping one byte past each hit, rather than past the whole marker, also reports markers
        // that overlap one another.
        ++it;
    }
    return found;
}

// Reads four bytes as a little-endian value; for example 00 00 10 00 gives 0x00100000.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Writes through a temporary file next to `out`, renamed over it when everything succeeded.
template <typename Body>
bool WriteAtomically(const std::string& out, std::string& error, bool executable, Body&& body) {
    // The process id in the name keeps two processes that write the same output from sharing one
    // temporary file. Because the temporary sits in the target's directory, the rename stays
    // within one file system.
    std::string temp = out + ".tmp" + std::to_string(getpid());
    {
        CFileOutStream stream;
        if (stream.Create(temp) != kOk) {
            error = "cannot create " + temp;
            return false;
        }
        // When the body fails it has already set error, so only the temporary file is removed
        // here.
        if (!body(stream)) {
            stream.Close();
            std::remove(temp.c_str());
            return false;
        }
        // A failed close is reported as a write failure, and the partial temporary file is
        // dropped.
        if (stream.Close() != kOk) {
            std::remove(temp.c_str());
            error = "cannot write " + out + " (disk full?)";
            return false;
        }
    }
    // The mode is set on the temporary before the rename, so the output never appears without
    // execute permission.
    if (executable) chmod(temp.c_str(), 0755);
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
        std::remove(temp.c_str());
        error = "cannot write " + out;
        return false;
    }
    return true;
}

}  // namespace

int64_t FindOffsetField(const std::string& executable, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(executable, bytes)) {
        error = "cannot read " + executable;
        return -1;
    }
    std::vector<size_t> markers = FindMarkers(bytes);
    if (markers.empty()) {
        error = executable + " has no pack offset field";
        return -1;
    }
    // Unlike MakeStandalone, this accepts several markers and returns the field after the first
    // one.
    return static_cast<int64_t>(markers.front() + PackMarker().size());
}

bool MakeStandalone(const std::string& runtime, const PackPlan& params, const std::string& out, std::string& error,
                    const PackProgress& progress) {
    std::vector<uint8_t> image;
    if (!ReadWhole(runtime, image)) {
        error = "cannot read the runtime " + runtime;
        return false;
    }
    std::vector<size_t> markers = FindMarkers(image);
    // Exactly one marker is required, so there is no doubt about which field to patch.
    if (markers.size() != 1) {
        error = markers.empty() ? "the runtime " + runtime + " has no pack offset field"
                                : "the runtime " + runtime + " holds the pack marker more than once";
        return false;
    }
    const size_t field = markers.front() + PackMarker().size();
    // An unpatched runtime holds zero in the four field bytes; any other value is reported as a
    // pack already attached.
    if (field + 4 > image.size() || Le32(image.data() + field) != 0) {
        error = "the runtime " + runtime + " already carries a pack";
        return false;
    }
    // The offset is stored in 32 bits, and LocatePack treats 0xFFFFFFFF as a sign to read the
    // trailer, so the runtime must be smaller than that.
    if (image.size() >= 0xFFFFFFFFu) {
        error = "the runtime is too large";
        return false;
    }
    // The pack is written right after the runtime's bytes, so the runtime's size is the pack's
    // offset; a 1,048,576-byte runtime gets 00 00 10 00 in the field.
    const uint32_t offset = static_cast<uint32_t>(image.size());
    for (int i = 0; i < 4; ++i) image[field + i] = static_cast<uint8_t>(offset >> (8 * i));

    return WriteAtomically(out, error, true, [&](CFileOutStream& stream) {
        if (stream.Write(image.data(), static_cast<uint32_t>(image.size())) != kOk) {
            error = "cannot write " + out;
            return false;
        }
        if (Status s = WritePack(params, stream, progress)) {
            error = "cannot write the pack into " + out + ": " + StatusText(s);
            return false;
        }
        return true;
    });
}

bool WritePackFile(const PackPlan& params, const std::string& out, std::string& error, const PackProgress& progress) {
    return WriteAtomically(out, error, false, [&](CFileOutStream& stream) {
        if (Status s = WritePack(params, stream, progress)) {
            error = "cannot write " + out + ": " + StatusText(s);
            return false;
        }
        return true;
    });
}

PackLocation LocatePack(const std::string& file) {
    PackLocation where;
    FileHandle fd = OpenHostFile(file, kOpenRead);
    if (fd == kInvalidFile) {
        where.error = "cannot open " + file;
        return where;
    }
    // Zeroed first, so a file shorter than four bytes is not taken for ELF.
    uint8_t head[4] = {0, 0, 0, 0};
    ReadUpTo(fd, head, 4);
    const bool elf = head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    // Any file that does not start with the ELF magic is treated as a raw pack at offset 0.
    if (!elf) {
        CloseFile(fd);
        where.ok = true;
        return where;
    }
    // An executable: its first marker is the runtime's own field (a pack appended later may hold
    // the same bytes, but only after it).
    where.executable = true;
    const auto marker = PackMarker();
    // Scan in windows that overlap by the marker's length less one.
    std::vector<uint8_t> window(1 << 20);
    size_t held = 0;       // bytes in the window
    uint64_t windowAt = 0; // file offset of window[0]
    int64_t field = -1;
    SeekTo(fd, 0);
    for (;;) {
        int64_t got = ReadUpTo(fd, window.data() + held, static_cast<uint32_t>(window.size() - held));
        if (got <= 0) break;
        held += static_cast<size_t>(got);
        const void* hit = memmem(window.data(), held, marker.data(), marker.size());
        if (hit != nullptr) {
            field = static_cast<int64_t>(windowAt) + (static_cast<const uint8_t*>(hit) - window.data()) +
                    static_cast<int64_t>(marker.size());
            break;
        }
        // Keeping the last marker-length-less-one bytes lets the next read complete a marker that
        // was split across two reads. For example, with a 16-byte marker and a full first window,
        // 15 bytes stay and windowAt becomes 1,048,561.
        size_t keep = std::min(held, marker.size() - 1);
        std::memmove(window.data(), window.data() + held - keep, keep);
        windowAt += held - keep;
        held = keep;
    }
    if (field < 0) {
        CloseFile(fd);
        where.error = file + " is an executable without a program pack";
        return where;
    }
    uint8_t value[4];
    SeekTo(fd, field);
    if (ReadExact(fd, value, 4) != kOk) {
        CloseFile(fd);
        where.error = file + " is truncated";
        return where;
    }
    where.offset = Le32(value);
    // When the field holds 0xFFFFFFFF, the offset comes from the file's last eight bytes, read
    // little-endian from the upper four.
    if (where.offset == 0xFFFFFFFFu) {
        uint8_t trailer[8];
        if (SeekFromEnd(fd, -8) == 0xFFFFFFFFu || ReadExact(fd, trailer, 8) != kOk) {
            CloseFile(fd);
            where.error = file + " is truncated";
            return where;
        }
        where.offset = Le32(trailer + 4);
    }
    CloseFile(fd);
    // A zero offset means a runtime whose field was never patched.
    if (where.offset == 0) {
        where.error = file + " is an executable without a program pack";
        return where;
    }
    where.ok = true;
    return where;
}

int PackToMemoryFile(const PackPlan& params, std::string& error) {
    // MFD_CLOEXEC keeps the handle from passing to programs this process executes.
    int fd = memfd_create("kestrel-pack", MFD_CLOEXEC);
    if (fd < 0) {
        error = "cannot make an in-memory file";
        return -1;
    }
    CMemoryOutStream out;
    // The whole pack is built in memory first, so a failing build writes nothing to the file.
    if (Status s = WritePack(params, out)) {
        close(fd);
        error = std::string("cannot build the pack: ") + StatusText(s);
        return -1;
    }
    if (WriteExact(fd, out.Data(), out.Size()) != kOk) {
        close(fd);
        error = "cannot write the in-memory pack";
        return -1;
    }
    // The handle is rewound so the caller reads the pack from its start; the caller owns the
    // returned handle and must close it.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace kestrel
