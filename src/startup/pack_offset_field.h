// The pack offset field in the runtime's initialised data: a 6-byte marker and a u32 that the
// pack tool patches with the position of the appended pack (0: none; 0xFFFFFFFF: read it from
// the file's last 8 bytes).
#pragma once
#include <array>
#include <cstdint>

namespace kestrel {

// The 4 bytes of the field (little-endian), inside this executable's data.
volatile uint8_t* PackOffsetField();
uint32_t ReadPackOffsetField();
// The marker's bytes, read from the field itself.
std::array<uint8_t, 6> PackMarker();

}  // namespace kestrel
