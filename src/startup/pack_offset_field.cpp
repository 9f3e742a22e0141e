#include "startup/pack_offset_field.h"

#include <cstddef>

// The marker and the field. `used` keeps it through the linker; `volatile` keeps every read a
// real load from the executable's data, which the pack tool patches in the file.
extern "C" {
__attribute__((used)) volatile uint8_t kestrel_pack_offset_field[10] = {0x77, 0x77, 0x12, 0x57, 0x08, 0x04,
                                                                        0,    0,    0,    0};
}

namespace kestrel {

volatile uint8_t* PackOffsetField() { return kestrel_pack_offset_field + 6; }

uint32_t ReadPackOffsetField() {
    volatile uint8_t* f = PackOffsetField();
    return f[0] | (f[1] << 8) | (f[2] << 16) | (static_cast<uint32_t>(f[3]) << 24);
}

std::array<uint8_t, 6> PackMarker() {
    std::array<uint8_t, 6> marker;
    for (std::size_t i = 0; i < marker.size(); ++i) marker[i] = kestrel_pack_offset_field[i];
    return marker;
}

}  // namespace kestrel
