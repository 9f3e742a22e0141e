// A 256-entry palette of the raster library. Pack modules and image banks share palettes by
// reference; 8-bit bitmaps draw through one.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

namespace kestrel {

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};

class cPalette {
public:
    static constexpr int kEntries = 256;

    // The palette every module starts with before its header replaces it: black entries.
    static std::shared_ptr<cPalette> CreateDefault();
    // From 1024 bytes as stored in packs: red, green, blue, flags per entry.
    static std::shared_ptr<cPalette> FromBytes(const uint8_t* bytes);

    const PaletteEntry& operator[](int index) const { return m_entries[static_cast<size_t>(index)]; }
    PaletteEntry& operator[](int index) { return m_entries[static_cast<size_t>(index)]; }
    // Entry as a Windows-style colour 0x00BBGGRR.
    uint32_t ColorRef(int index) const;

private:
    std::array<PaletteEntry, kEntries> m_entries{};
};

using PaletteRef = std::shared_ptr<cPalette>;

}  // namespace kestrel
