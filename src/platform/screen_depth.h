// The screen colour-depth probe used by the interpreter, the window class and the image banks.
#pragma once
#include <cstdint>

#include "platform/screen.h"

namespace kestrel {

// 8, 15, 16, 24 or 32. A 16-bit screen that drops green value 4 is reported as 15 bits; no screen
// answers 8.
inline int ProbeScreenDepth(IScreen* screen) {
    if (screen == nullptr || !screen->Available()) return 8;
    int bits = screen->ReportedBits();
    if (bits == 16) {
        // A 5-bit green channel loses the value 4 (the lowest bit of a 6-bit channel).
        uint32_t saved = screen->GetPixel(0, 0);
        screen->SetPixel(0, 0, 0x00000400);
        if (screen->GetPixel(0, 0) == 0) bits = 15;
        screen->SetPixel(0, 0, saved);
    }
    return bits;
}

}  // namespace kestrel
