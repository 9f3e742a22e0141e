// Clipboard: text, pictures (Surface objects), sounds (Sound objects, as wave audio) and raw
// bytes (Binary objects) under named formats, through the platform's clipboard. A named format
// travels as a MIME type (ClipboardFormatType), so two programs of this runtime that agree on a
// name exchange data, and a name that is a MIME type reaches ordinary programs of the desktop.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lang/object.h"

namespace kestrel {

class IClipboard;

// The MIME type of a named format: a name of the form "type/subtype" is that MIME type (in lower
// case); any other name becomes "application/x-kestrel-" followed by the name in lower case,
// each byte other than a letter, a digit, '-', '.' or '+' written as '_' and two hex digits
// ("My Format" gives "application/x-kestrel-my_20format").
std::string ClipboardFormatType(std::string_view name);

// How sounds reach the clipboard: the sound classes enter these when they are registered.
// Until then a Sound handed to PutData leaves the clipboard as it is and GetSound answers 0
// (HasSound still tells whether wave audio is there).
struct ClipboardSoundBridge {
    // The class code of Sound objects.
    uint32_t soundClass = 13;
    // The sound's sample as a complete wave file (RIFF); false when the object holds none.
    bool (*toWave)(CIBaseClassImpl& sound, std::vector<uint8_t>& wave) = nullptr;
    // A new Sound object made from a wave file, written into `out`; false when it cannot be read.
    bool (*fromWave)(CInterpretor& x, const std::vector<uint8_t>& wave, CValue& out) = nullptr;
};
void SetClipboardSoundBridge(const ClipboardSoundBridge& bridge);

class CIClipboard final : public CIBaseClassImpl {
public:
    CIClipboard(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Construct() override { Register(); }
    void Invoke(uint32_t member) override;

private:
    void Dispatch(uint32_t member);
    IClipboard* Board() const;
    void PutData();
    void GetImage();
    std::string FormatArg(int i);
};

}  // namespace kestrel
