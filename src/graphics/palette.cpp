#include "graphics/palette.h"

namespace kestrel {

std::shared_ptr<cPalette> cPalette::CreateDefault() { return std::make_shared<cPalette>(); }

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

}  // namespace kestrel
