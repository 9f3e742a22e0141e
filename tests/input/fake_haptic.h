// A force-feedback device for tests: it offers a fixed list of effects and records what it was
// asked to do.
#pragma once
#include <string>
#include <vector>

#include "input/force_feedback.h"
#include "input/input_device.h"

namespace kestrel::test {

// Stands in for a force-feedback device. Every method except Create and Effects appends one text
// line to log, so a test can compare the whole call sequence with one expected vector.
class FakeHaptic final : public IHapticDevice {
public:
    // The list Effects returns. The "Refused" entry is offered like the others, but Create turns
    // it down, which lets a test reach the device-side failure path.
    std::vector<HapticEffectInfo> offered = {
        {"Constant Force", "ConstantForce", kEffectConstant}, {"Ramp Force", "RampForce", kEffectRamp},
        {"Sine", "Sine", kEffectPeriodic}, {"Spring", "Spring", kEffectCondition},
        {"Custom Force", "CustomForce", kEffectCustom}, {"Refused", "Refused", kEffectCommon},
    };
    // Parameters of each accepted Create, in call order. Entry i belongs to handle 100 + i.
    std::vector<EffectParams> created;
    std::vector<std::string> log;

    std::vector<HapticEffectInfo> Effects() override { return offered; }
    int Create(const EffectParams& p) override {
        if (p.effect.identifier == "Refused") return -1;
        created.push_back(p);
        // Handles count up from 100, so the first created effect is 100 and the second 101. A
        // refused effect returns -1 and is not recorded.
        return 100 + static_cast<int>(created.size()) - 1;
    }
    bool Download(int h) override { return Note("download", h); }
    bool Unload(int h) override { return Note("unload", h); }
    void Release(int h) override { Note("release", h); }
    bool Start(int h, uint32_t iterations, uint32_t flags) override {
        // Logs for example "start 100 1 1": the handle, then iterations and flags.
        return Note("start", h, " " + std::to_string(iterations) + " " + std::to_string(flags));
    }
    bool Stop(int h) override { return Note("stop", h); }
    // The command is logged by its integer value, so kStopAll shows up as "command 3" in the
    // effects-by-number test.
    void DeviceCommand(Command c) override { log.push_back("command " + std::to_string(static_cast<int>(c))); }

private:
    // Always reports success, so the fake never makes a caller take its failure branch.
    bool Note(const char* what, int h, const std::string& more = "") {
        log.push_back(std::string(what) + " " + std::to_string(h) + more);
        return true;
    }
};

// A joystick with force feedback.
class FakeFFJoystick final : public CSnapshotDevice {
public:
    FakeFFJoystick() : CSnapshotDevice(kInputJoystick) {}
    FakeHaptic haptic;
    // Returns the member's address, so the pointer is valid only as long as this joystick lives.
    IHapticDevice* Haptic() override { return &haptic; }
    std::string Name() const override { return "Test Pad"; }
    int AxisCount() const override { return 2; }
    int ButtonCount() const override { return 10; }
    int SubType() const override { return 4; }
};

}  // namespace kestrel::test
