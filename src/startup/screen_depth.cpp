#include "startup/screen_depth.h"

namespace kestrel {

int ProbeScreenDepth(IScreen* screen) {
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
