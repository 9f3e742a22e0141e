// The system clipboard as the Clipboard class uses it: plain text, pictures and raw bytes under
// MIME types. Every setter replaces what the clipboard held (one kind of data at a time, as
// the class puts it); texts are program texts (bytes in the program's code page), which the back
// end converts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// A picture: rows top to bottom, each pixel 0x00RRGGBB. `depth` is the depth the picture had
// where it came from (8, 16, 24 or 32); the pixels are always given in 32 bits.
struct ClipboardImage {
    int width = 0;
    int height = 0;
    int depth = 32;
    std::vector<uint32_t> pixels;
};

// The MIME type of the clipboard's wave audio.
inline constexpr std::string_view kClipboardWaveType = "audio/wav";

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // False when the clipboard cannot be reached; the getters then find nothing.
    virtual bool Available() = 0;
    virtual bool HasText() = 0;
    virtual std::optional<std::string> Text() = 0;
    virtual bool HasImage() = 0;
    virtual std::optional<ClipboardImage> Image() = 0;
    virtual bool HasData(std::string_view mimeType) = 0;
    virtual std::optional<std::vector<uint8_t>> Data(std::string_view mimeType) = 0;

    virtual void SetText(std::string_view text) = 0;
    virtual void SetImage(const ClipboardImage& image) = 0;
    virtual void SetData(std::string_view mimeType, std::vector<uint8_t> bytes) = 0;
    virtual void Clear() = 0;
};

}  // namespace kestrel
