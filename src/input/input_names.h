// The table of input names a binding can use: 150 joystick rows, 10 mouse rows and 117
// keyboard rows, in that order. A row says which device kind it belongs to, its code within
// that kind, and what it reads (a button or key, an axis or rotation direction, a hat).
#pragma once
#include <cstdint>
#include <string_view>

namespace kestrel {

// Device kinds as the settings text and the players store them.
enum InputKind : uint32_t { kInputNone = 0, kInputMouse = 1, kInputJoystick = 2, kInputKeyboard = 3 };

// What a row reads.
enum InputGroup : uint32_t {
    kGroupButton = 1,     // button or key; index: button number or virtual-key code
    kGroupAxisMin = 2,    // axis toward its minimum; index 0 x, 1 y, 2 z/wheel/u, 3 v
    kGroupAxisMax = 3,
    kGroupRotMin = 4,     // rotation toward its minimum; index 0 X ... 4 V
    kGroupRotMax = 5,
    kGroupHat = 6,        // point-of-view hat 0 ... 3
};

struct InputNameRow {
    uint32_t kind;
    const char* name;
    uint32_t code;   // from 1 within the kind
    uint32_t group;
    uint32_t index;
};

inline constexpr int kInputRowCount = 277;
inline constexpr int kJoystickButtonCount = 128;

// Row r (0 ... 276).
const InputNameRow& InputRow(int row);
// The row named by `name` without regard to case, or -1.
int FindInputRow(std::string_view name);

}  // namespace kestrel
