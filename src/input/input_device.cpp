/*
 * Answers a row of the input name table from a device's snapshot after checking that the row
 * exists and belongs to the device's kind; unknown kinds are named Joystick.
 */
#include "input/input_device.h"

#include <cstdlib>

namespace kestrel {

namespace {

// A negative displacement also gives 0: an axis at -20000 reads 20000 on its min row and 0 on its
// max row.
int32_t Beyond(int32_t displacement) { return displacement > kAxisDeadZone ? displacement : 0; }

}  // namespace

const char* IInputDevice::DeviceKindName() const {
    switch (Kind()) {
        case kInputMouse: return "Mouse";
        case kInputKeyboard: return "Keyboard";
        default: return "Joystick";
    }
}

int32_t IInputDevice::Read(int32_t row) const {
    if (row < 0 || row >= kInputRowCount) return 0;
    const InputNameRow& r = InputRow(row);
    if (r.kind != Kind()) return 0;
    const DeviceState& s = State();
    switch (r.group) {
        case kGroupButton:
            // Keyboard keys come from ReadKey by the row's index, not from the snapshot's buttons.
            if (Kind() == kInputKeyboard) return ReadKey(r.index);
            return r.index < kJoystickButtonCount ? s.buttons[r.index] : 0;
        case kGroupAxisMin: return r.index < 4 ? Beyond(-s.axes[r.index]) : 0;
        case kGroupAxisMax: return r.index < 4 ? Beyond(s.axes[r.index]) : 0;
        case kGroupRotMin: return r.index < 5 ? Beyond(-s.rotations[r.index]) : 0;
        case kGroupRotMax: return r.index < 5 ? Beyond(s.rotations[r.index]) : 0;
        case kGroupHat: return r.index < 4 ? s.hats[r.index] : 0;
        default: return 0;
    }
}

}  // namespace kestrel
