// The device layer game input reads: devices that answer a row of the input name table with a
// value, and the host that lists them and notices devices plugged in and pulled out.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/input_names.h"

namespace kestrel {

class IHapticDevice;

// Axis values run over this range; a value read toward a direction is the displacement 0 ... this.
inline constexpr int32_t kAxisRange = 65535;
// Displacements up to this read as 0, so that a resting stick is idle.
inline constexpr int32_t kAxisDeadZone = 6553;

// A device's state at one moment, as read from the host.
struct DeviceState {
    int32_t axes[4] = {};       // x, y, z/u, v on -65535 ... 65535
    int32_t rotations[5] = {};  // X ... V
    int32_t hats[4] = {};       // 0 centred, else the direction in hundredths of a degree (north 36000)
    uint8_t buttons[kJoystickButtonCount] = {};
};

class IInputDevice {
public:
    virtual ~IInputDevice() = default;
    virtual uint32_t Kind() const = 0;
    // Whether it can be read now (a device pulled out reads as idle until it comes back).
    virtual bool Connected() const { return true; }
    // Refreshes the state from the host.
    virtual void Poll() = 0;
    virtual const DeviceState& State() const = 0;
    // Value at a row of the name table: buttons and keys nonzero while held, axis directions the
    // displacement beyond the dead zone, hats their direction.
    int32_t Read(int32_t row) const;
    // A key by virtual-key code (keyboards only).
    virtual int32_t ReadKey(uint32_t) const { return 0; }

    // Opened by a player (each mouse and joystick serves one player; the keyboard is shared).
    bool opened = false;

    // Facts for FFDevice.
    virtual std::string Name() const { return DeviceKindName(); }
    virtual std::string ProductName() const { return DeviceKindName(); }
    virtual int AxisCount() const { return 0; }
    virtual int ButtonCount() const { return 0; }
    // INPUTJOYSTICKTYPE_... for joysticks (1 unknown, 2 traditional, 3 flight stick, 4 game pad,
    // 5 rudder, 6 wheel), INPUTMOUSETYPE_/INPUTKEYBOARDTYPE_... otherwise.
    virtual int SubType() const { return 1; }
    // The force-feedback side, null when the device has none.
    virtual IHapticDevice* Haptic() { return nullptr; }

private:
    const char* DeviceKindName() const;
};

// Reads from a snapshot: what both host devices and test devices use.
class CSnapshotDevice : public IInputDevice {
public:
    explicit CSnapshotDevice(uint32_t kind) : m_kind(kind) {}
    uint32_t Kind() const override { return m_kind; }
    void Poll() override {}
    const DeviceState& State() const override { return m_connected ? m_state : m_idle; }
    bool Connected() const override { return m_connected; }
    DeviceState& Edit() { return m_state; }
    void SetConnected(bool connected) { m_connected = connected; }

protected:
    uint32_t m_kind;
    DeviceState m_state;
    DeviceState m_idle;
    bool m_connected = true;
};

// The joysticks of the host. Refresh looks for devices plugged in or pulled out; a device that
// comes back keeps its record, so the player that had it finds it again.
class IJoystickHost {
public:
    virtual ~IJoystickHost() = default;
    // Returns true when the list changed (a device was added or one came back).
    virtual bool Refresh() = 0;
    // Every joystick seen so far, connected or not, in the order they were found.
    virtual std::vector<IInputDevice*> Joysticks() = 0;
};

}  // namespace kestrel
