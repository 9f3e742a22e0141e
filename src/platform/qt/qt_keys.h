// Qt's key codes as the Windows virtual-key codes scripts know (Keyboard constants, OnKeyDown),
// and Qt's modifiers as the OKF_ flag word. Symbol keys follow the US layout.
#pragma once
#include <cstdint>

namespace kestrel {

// The virtual-key code of a Qt key (Qt::Key), 0 when it has none. `keypad` is set when the key
// came from the numeric keypad (Qt::KeypadModifier).
uint32_t VirtualKeyFromQt(int qtKey, bool keypad);

// Qt::KeyboardModifiers as 1 shift, 2 control, 4 alt.
uint32_t ModifierFlagsFromQt(unsigned qtModifiers);

}  // namespace kestrel
