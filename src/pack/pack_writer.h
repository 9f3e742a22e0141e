// Writes program packs in the current format (version 0x44550006): what the pack tool builds
// from a project folder, and what tests use to make fixtures.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "io/out_stream.h"
#include "io/status.h"
#include "pack/pack_format.h"

namespace kestrel {

using PaletteBytes = std::array<uint8_t, 1024>;  // 256 × red, green, blue, flags

struct PackImage {
    int16_t hotSpotX = 0;
    int16_t hotSpotY = 0;
    uint32_t paletteNumber = kNoPalette;
    bool encodedFile = true;   // data is an image file; else raw rows of RawRowBytes(width, bpp)
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bitsPerPixel = 24;
    std::vector<uint8_t> mask;  // width × height bytes, or empty for none
};

struct PackElement {
    std::string name;
    std::string folder;
    std::vector<uint8_t> data;  // the bytes of a binary, string or animation element; image data
    int16_t referenceX = 0;     // animation elements
    int16_t referenceY = 0;
    PackImage image;            // image elements
};

struct PackBank {
    uint32_t kind = kBankBinary;
    std::string name;
    uint32_t magic = kBankMagic2;
    // By element number; an empty slot leaves that number without an element.
    std::vector<std::optional<PackElement>> elements;
    std::vector<PaletteBytes> palettes;  // image banks: the palette table
};

struct PackModule {
    std::string name = "Main";
    uint32_t flags = 0;  // bit 0: the palette is in use
    PaletteBytes palette{};
    std::string initSource;
    std::string gameInput;
    uint16_t gameInputFlagA = 0;
    uint16_t createDefaultGameInput = 0;
    uint32_t defaultGameInputConfig = 0;
    uint16_t speed = 100;
    uint32_t windowColor = 0x00FFFFFF;  // COLORREF 0x00BBGGRR
    uint16_t release = 1;
    uint16_t directSound3D = 1;
    std::vector<PackBank> banks;
};

struct PackPlan {
    uint32_t programKind = 1;
    std::vector<std::string> usedClasses;  // empty: the built-in list of 74 names
    std::vector<uint8_t> kindData;         // written when program kind 4 asks for it
    std::vector<PackModule> modules;
    bool compress = true;
    std::string toolText = "kestrel";      // carried in the tool chunk, skipped by readers
    int codePage = 0;                      // the program's code page, recorded after the tool text
                                           // as a "code-page=N" line; 0 records none
};

// Called now and then with the bytes of element data written so far and in all.
using PackProgress = std::function<void(uint64_t done, uint64_t total)>;

// Writes the pack at the stream's current position (offsets inside are relative to the pack).
Status WritePack(const PackPlan& params, COutStream& out, const PackProgress& progress = nullptr);

}  // namespace kestrel
