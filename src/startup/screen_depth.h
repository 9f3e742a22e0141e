// The screen colour-depth probe used by the interpreter, the window class and the image banks.
#pragma once
#include "platform/screen.h"

namespace kestrel {

// 8, 15, 16, 24 or 32. A 16-bit screen that drops green value 4 is reported as 15 bits; no screen
// answers 8.
int ProbeScreenDepth(IScreen* screen);

}  // namespace kestrel
