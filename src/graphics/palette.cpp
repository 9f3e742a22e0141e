// Palettes and the inverse tables that find palette entries for colours.
#include "graphics/palette.h"

#include <climits>

namespace kestrel {

std::shared_ptr<cPalette> cPalette::CreateDefault() { return std::make_shared<cPalette>(); }

// Reads 256 × 4 = 1024 bytes, so the caller must supply that many.
std::shared_ptr<cPalette> cPalette::FromBytes(const uint8_t* bytes) {
    auto palette = std::make_shared<cPalette>();
    for (int i = 0; i < kEntries; ++i) {
        (*palette)[i] = PaletteEntry{bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
    }
    return palette;
}

uint32_t cPalette::ColorRef(int index) const {
    const PaletteEntry& e = (*this)[index];
    return e.red | (e.green << 8) | (static_cast<uint32_t>(e.blue) << 16);
}

uint32_t cPalette::Rgb(int index) const {
    const PaletteEntry& e = (*this)[index];
    return (static_cast<uint32_t>(e.red) << 16) | (e.green << 8) | e.blue;
}

// Only a strictly smaller distance replaces the best, so ties keep the lowest index, and an exact
// match stops the search. The largest distance, 3 × 255² = 195075, fits easily in an int.
int cPalette::NearestIndex(uint32_t rgb, int first) const {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int best = first, bestDistance = INT_MAX;
    for (int i = first; i < kEntries; ++i) {
        const PaletteEntry& e = m_entries[static_cast<size_t>(i)];
        const int dr = e.red - r, dg = e.green - g, db = e.blue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

// Only the colour bytes are compared; the flags byte is ignored.
bool cPalette::SameColors(const cPalette& other) const {
    for (int i = 0; i < kEntries; ++i) {
        const PaletteEntry &a = m_entries[static_cast<size_t>(i)], &b = other[i];
        if (a.red != b.red || a.green != b.green || a.blue != b.blue) return false;
    }
    return true;
}

void cInverseTable::Fill(uint32_t cell) const {
    // A cell is looked up at its expanded colour, the one the 15-bit layout shows.
    const uint32_t rgb = ((cell & 0x7C00) << 9) | ((cell & 0x03E0) << 6) | ((cell & 0x001F) << 3);
    m_table[cell] = static_cast<uint8_t>(m_palette.NearestIndex(rgb, 1));
    // The known bits hold 32768 cells in 512 words of 64 bits. A cell's word is cell >> 6 and its
    // bit is cell & 63.
    m_known[cell >> 6] |= uint64_t{1} << (cell & 63);
}

}  // namespace kestrel
