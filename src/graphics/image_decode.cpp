// Decoding an image into a bitmap handle with the depth and palette rules of surfaces and banks.
#include "graphics/image_decode.h"

namespace kestrel {

void PaletteTranslation(const cPalette& from, const cPalette& to, uint8_t table[256]) {
    const bool same = from.SameColors(to);
    table[0] = 0;
    for (int i = 1; i < 256; ++i) table[i] = static_cast<uint8_t>(same ? i : to.NearestIndex(from.Rgb(i), 1));
}

bool DecodeImage(const cImageCodecRegistry& registry, CStream& in, cBitmapRef& dest, uint32_t options,
                 std::vector<uint8_t>* mask) {
    cImageReader reader(registry);
    if (reader.Open(&in) != kImageOk) return false;
    const int w = reader.Width(), h = reader.Height(), imageDepth = reader.Depth();
    if (mask != nullptr) mask->clear();
    if (w <= 0 || h <= 0) return false;

    const int destDepth = dest.IsEmpty() ? 32 : dest->Depth();
    const int storageKind = dest.IsEmpty() ? 1 : dest->StorageKind();
    const PaletteRef destPalette = dest.IsEmpty() ? nullptr : dest->Palette();
    const int depth = (options & kDecodeToDestDepth) != 0 || imageDepth == destDepth ? destDepth : imageDepth <= 8 ? 8 : imageDepth;
    if (!dest.Create(cPixelFormat::Find(storageKind, kBackEndMemory, depth), w, h)) return false;
    try {
        if (mask != nullptr && reader.HasMask()) mask->assign(static_cast<size_t>(w) * h, 0xFF);
    } catch (const std::bad_alloc&) {
        return false;
    }

    // Palettes: an 8-bit destination keeps its own palette and takes the image's indices through
    // the translation table, or takes the image's palette with its indices as they are.
    const bool mapIndices = imageDepth == 8 && depth == 8 && (options & kDecodeToDestPalette) != 0 && destPalette;
    if (depth == 8) {
        if (mapIndices) {
            dest->SetPalette(*destPalette);
        } else if (imageDepth == 8 && reader.Palette()) {
            dest->SetPalette(*reader.Palette());
        } else if (destPalette) {
            dest->SetPalette(*destPalette);
        }
    }
    const int result = reader.Decode(*dest, 0, mask != nullptr && !mask->empty() ? mask->data() : nullptr);
    if (mapIndices && reader.Palette()) {
        uint8_t table[256];
        PaletteTranslation(*reader.Palette(), *destPalette, table);
        cBitmap& b = *dest;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = b.Row(y);
            for (int x = 0; x < w; ++x) row[x] = table[row[x]];
        }
    }
    return result == kImageOk;
}

}  // namespace kestrel
