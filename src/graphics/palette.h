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
    // Entry as a true-colour pixel 0x00RRGGBB.
    uint32_t Rgb(int index) const;
    // The entry nearest to a true colour 0x00RRGGBB (squared distance), searched from `first`:
    // callers pass 1 for visible colours so that nothing but 0 becomes the transparent index.
    int NearestIndex(uint32_t rgb, int first = 1) const;
    // Whether the 24 colour bits of every entry are the same in both palettes.
    bool SameColors(const cPalette& other) const;

private:
    std::array<PaletteEntry, kEntries> m_entries{};
};

using PaletteRef = std::shared_ptr<cPalette>;

// Nearest palette entries for every 15-bit colour: what 8-bit blending, adding and conversion
// into an 8-bit bitmap look up. Index 0 is reserved for the colour 0. Each cell is searched
// the first time it is asked for, so a picture of few colours costs few searches.
class cInverseTable {
public:
    explicit cInverseTable(const cPalette& palette) : m_palette(palette) {}
    // 0 for the colour 0, else a visible entry.
    uint8_t Lookup(uint32_t rgb) const { return (rgb & 0xFFFFFF) == 0 ? 0 : Visible(rgb); }
    // Always a visible entry (1 to 255), also for black.
    uint8_t Visible(uint32_t rgb) const {
        const uint32_t cell = ((rgb >> 9) & 0x7C00) | ((rgb >> 6) & 0x03E0) | ((rgb >> 3) & 0x001F);
        if ((m_known[cell >> 6] >> (cell & 63) & 1) == 0) Fill(cell);
        return m_table[cell];
    }

private:
    void Fill(uint32_t cell) const;

    cPalette m_palette;
    mutable std::array<uint8_t, 32768> m_table{};
    mutable std::array<uint64_t, 512> m_known{};
};

}  // namespace kestrel
