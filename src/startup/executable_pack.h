// Program packs inside executables: finding the pack offset field of a runtime file, making a
// stand-alone program (a copy of the runtime with the pack appended and the field patched),
// and locating the pack of any file `kestrel run` and `kestrel inspect` are given.
#pragma once
#include <cstdint>
#include <string>

#include "pack/pack_writer.h"

namespace kestrel {

// File offset of the pack offset field of an executable file (just after its marker), or -1
// with a reason when the marker is missing.
int64_t FindOffsetField(const std::string& executable, std::string& error);

// Writes `out` as a copy of `runtime` followed by the pack, with the offset field patched and
// the file made executable. The file appears whole or not at all.
bool MakeStandalone(const std::string& runtime, const PackPlan& params, const std::string& out, std::string& error,
                    const PackProgress& progress = nullptr);

// Writes a raw pack file (offset 0). The file appears whole or not at all.
bool WritePackFile(const PackPlan& params, const std::string& out, std::string& error,
                   const PackProgress& progress = nullptr);

struct PackLocation {
    bool ok = false;
    bool executable = false;  // a runtime with the pack appended
    uint32_t offset = 0;      // where the pack starts in the file
    std::string error;
};

// A raw pack starts at 0; an executable's pack starts where its offset field says (read from its
// trailer when the field holds 0xFFFFFFFF).
PackLocation LocatePack(const std::string& file);

// Writes a pack into an anonymous in-memory file and returns its handle (-1 with a reason).
int PackToMemoryFile(const PackPlan& params, std::string& error);

}  // namespace kestrel
