// Constants of the program pack format: chunk types, pack versions, bank kinds and magics, and
// the built-in list of class names that older packs imply.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace kestrel {

// Chunk types. A chunk is u16 type, u16 reserved, u32 payload size, payload.
inline constexpr uint16_t CHUNK_MODULE_HEADER = 0x1000;
inline constexpr uint16_t CHUNK_KIND_DATA = 0x1001;
inline constexpr uint16_t CHUNK_BANK = 0x1100;
inline constexpr uint16_t CHUNK_MODULE = 0x1200;
inline constexpr uint16_t CHUNK_PACK_HEADER = 0x1300;
inline constexpr uint16_t CHUNK_VERSION = 0x1400;
inline constexpr uint16_t CHUNK_INIT_SOURCE = 0x1500;
inline constexpr uint16_t CHUNK_GAME_INPUT = 0x1600;
inline constexpr uint16_t CHUNK_TOOL_DATA = 0x1700;  // written by pack tools, skipped by the reader
// Our tool text is "kestrel", then lines of settings; this one names the program's code page.
inline constexpr const char* kToolCodePageKey = "code-page=";
inline constexpr uint16_t CHUNK_END = 0x7F7F;
inline constexpr uint32_t kChunkHeaderSize = 8;

// Pack versions the format rules compare against.
inline constexpr uint32_t kPackVersion0 = 0x44550000;
inline constexpr uint32_t kPackVersion2 = 0x44550002;  // banks carry a magic
inline constexpr uint32_t kPackVersion3 = 0x44550003;  // pack header has the check word
inline constexpr uint32_t kPackVersion4 = 0x44550004;  // module header lost InitSource and game input
inline constexpr uint32_t kPackVersion5 = 0x44550005;  // pack header stores the program kind itself
inline constexpr uint32_t kPackVersion6 = 0x44550006;  // pack header carries the used-class list
inline constexpr uint32_t kCurrentPackVersion = kPackVersion6;

// Bank kinds and the names the pack tool gives them.
enum BankKind : uint32_t {
    kBankSources = 0,
    kBankPictures = 1,
    kBankAnimations = 2,
    kBankSounds = 3,
    kBankMusics = 4,
    kBankStrings = 5,
    kBank3D = 6,
    kBankBinary = 7,
};
inline constexpr uint32_t kBankMagic1 = 0x16740001;
inline constexpr uint32_t kBankMagic2 = 0x16740002;  // image and animation elements with newer fields

// Image element encodings: 0xFFFF is an encoded image file, anything else raw pixels.
inline constexpr uint16_t kImageEncodedFile = 0xFFFF;
inline constexpr uint32_t kNoPalette = 0xFFFFFFFF;

// The runtime's data holds a 6-byte marker followed by the u32 pack offset field. The marker's
// bytes are written down once only, in the field itself, so that a search of the executable finds
// exactly one place to patch; tools read them from there.
inline constexpr size_t kPackMarkerSize = 6;
inline constexpr uint32_t kOffsetInTrailer = 0xFFFFFFFF;

// The 59 built-in classes in registry order, then 15 names this runtime has no class for.
// Packs older than version 6 imply this list; the pack tool writes it.
inline constexpr int kRegistryClassCount = 59;
const std::array<std::string_view, 74>& DefaultUsedClassList();

// Element paths are built in buffers of this size; a longer path cannot be looked up.
inline constexpr size_t kMaxElementPath = 1024;

}  // namespace kestrel

namespace kestrel {
// Bytes per row of raw pixels stored in an image element: rows top to bottom, each padded to a
// multiple of 4 bytes (the layout of device-independent bitmaps).
inline constexpr uint32_t RawRowBytes(uint32_t width, uint32_t bitsPerPixel) {
    uint32_t storedBits = bitsPerPixel == 15 ? 16 : bitsPerPixel;
    return static_cast<uint32_t>((static_cast<uint64_t>(width) * storedBits + 31) / 32 * 4);
}
}  // namespace kestrel
