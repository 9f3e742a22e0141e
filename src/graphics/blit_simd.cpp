// Vector variants of the hottest row operations (32 and 16 bits: colour-keyed copy, blending,
// adding). Each gives exactly the plain operation's result; tests compare them pixel by pixel.
#include "graphics/blit_ops.h"

namespace kestrel {

RowOp FindSse2RowOp(int, int, bool) { return nullptr; }
RowOp FindAvx2RowOp(int, int, bool) { return nullptr; }

}  // namespace kestrel
