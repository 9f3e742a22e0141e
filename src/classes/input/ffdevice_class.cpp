// FFDevice: the force-feedback side of a player's device, with effects made from effect files
// and kept by number.
#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <string>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/input/input_support.h"
#include "input/force_feedback.h"

namespace kestrel {

// Member numbers start at 1 and run to kGetEffectType = 22, so kFFDeviceSplit is 23: the count of
// method entries in the table, counting the class-name entry at index 0.
enum FFDeviceMember : uint32_t {
    kRunControlPanel = 1, kGetDeviceType, kGetDeviceSubType, kGetDeviceName, kGetDeviceProductName, kGetAxisCount,
    kGetButtonCount, kCreateEffectFromFile, kDownloadEffect, kUnloadEffect, kGetEffectCount, kIsEffectPlaying, kSetGain,
    kGetLastError, kContinueAllEffect, kPauseAllEffect, kResetAllEffect, kStopAllEffect, kStartEffect, kStopEffect,
    kGetEffectName, kGetEffectType, kFFDeviceSplit,
};


// One class constant: the name scripts use and the integer it reads as.
struct FFConstant {
    const char* name;
    int32_t value;
};

// Constants in table order. INPUTKEYBOARDTYPE_APPLENOTEBOOK takes 6, the place its sequence
// gives it: 0 would make it equal to INPUTKEYBOARDTYPE_INVALID.
constexpr FFConstant kFFConstants[] = {
    {"EFFECT_TYPE_INVALID", 0}, {"EFFECT_TYPE_COMMON", 1}, {"EFFECT_TYPE_CONDITION", 2},
    {"EFFECT_TYPE_CONSTANTFORCE", 3}, {"EFFECT_TYPE_CUSTOMFORCE", 4}, {"EFFECT_TYPE_RAMPFORCE", 5},
    {"EFFECT_TYPE_PERIODIC", 6}, {"INPUTTYPE_INVALID", 0}, {"INPUTTYPE_MOUSE", 1}, {"INPUTTYPE_KEYBOARD", 2},
    {"INPUTTYPE_JOYSTICK", 3}, {"INPUTMOUSETYPE_INVALID", 0}, {"INPUTMOUSETYPE_UNKNOWN", 1},
    {"INPUTMOUSETYPE_TRADITIONAL", 2}, {"INPUTMOUSETYPE_FINGERSTICK", 3}, {"INPUTMOUSETYPE_TOUCHPAD", 4},
    {"INPUTMOUSETYPE_TRACKBALL", 5}, {"INPUTKEYBOARDTYPE_INVALID", 0}, {"INPUTKEYBOARDTYPE_UNKNOWN", 1},
    {"INPUTKEYBOARDTYPE_GENERIC", 2}, {"INPUTKEYBOARDTYPE_APPLEDESIGN", 3}, {"INPUTKEYBOARDTYPE_APPLEEXTENDED", 4},
    {"INPUTKEYBOARDTYPE_APPLEIMACUSB", 5}, {"INPUTKEYBOARDTYPE_APPLENOTEBOOK", 6}, {"INPUTKEYBOARDTYPE_PCXT", 7},
    {"INPUTKEYBOARDTYPE_OLIVETTI", 8}, {"INPUTKEYBOARDTYPE_PCAT", 9}, {"INPUTKEYBOARDTYPE_PCENH", 10},
    {"INPUTKEYBOARDTYPE_NOKIA1050", 11}, {"INPUTKEYBOARDTYPE_NOKIA9140", 12}, {"INPUTKEYBOARDTYPE_NEC98", 13},
    {"INPUTKEYBOARDTYPE_NEC98LAPTOP", 14}, {"INPUTKEYBOARDTYPE_NEC98106", 15}, {"INPUTKEYBOARDTYPE_JAPAN106", 16},
    {"INPUTKEYBOARDTYPE_JAPANAX", 17}, {"INPUTKEYBOARDTYPE_J3100", 18}, {"INPUTJOYSTICKTYPE_INVALID", 0},
    {"INPUTJOYSTICKTYPE_UNKNOWN", 1}, {"INPUTJOYSTICKTYPE_TRADITIONAL", 2}, {"INPUTJOYSTICKTYPE_FLIGHTSTICK", 3},
    {"INPUTJOYSTICKTYPE_GAMEPAD", 4}, {"INPUTJOYSTICKTYPE_RUDDER", 5}, {"INPUTJOYSTICKTYPE_WHEEL", 6},
    {"INPUTJOYSTICKTYPE_HEADTRACKER", 7},
};
// 44 rows, which size both the member table and the array of constant functions, so a row added to
// kFFConstants extends both.
constexpr size_t kFFConstantCount = std::size(kFFConstants);

// Built at compile time: the 23 method entries first, then one constant entry per row of
// kFFConstants, in the same order.
struct FFTable {
    MemberEntry entries[kFFDeviceSplit + kFFConstantCount];
    // entries{} zero-fills the array so the constructor can run in a constant expression before
    // each slot is assigned.
    constexpr FFTable() : entries{} {
        const char* methods[] = {"FFDevice", "RunControlPanel", "GetDeviceType", "GetDeviceSubType", "GetDeviceName",
                                 "GetDeviceProductName", "GetAxisCount", "GetButtonCount", "CreateEffectFromFile",
                                 "DownloadEffect", "UnloadEffect", "GetEffectCount", "IsEffectPlaying", "SetGain",
                                 "GetLastError", "ContinueAllEffect", "PauseAllEffect",
                                 "ResetAllEffect", "StopAllEffect", "StartEffect", "StopEffect", "GetEffectName",
                                 "GetEffectType"};
        size_t n = 0;
        for (uint32_t i = 0; i < kFFDeviceSplit; ++i) {
            // The name entry at index 0 carries code 49, and each method carries its own enum
            // value, so methods[i] lines up with member i.
            entries[n++] = MemberEntry{i == 0 ? 49u : i, methods[i], 0, 0};
        }
        for (size_t c = 0; c < kFFConstantCount; ++c) {
            // Constants are numbered from kFFDeviceSplit + 1: row 0, EFFECT_TYPE_INVALID, gets 24,
            // and the last of the 44 rows gets 67.
            entries[n++] = MemberEntry{static_cast<uint32_t>(kFFDeviceSplit + 1 + c), kFFConstants[c].name, 0, kMemberConstant};
        }
        count = n;
    }
    size_t count = 0;
};
constexpr FFTable kFFTable;

// One instantiation per row, so each constant gets a plain function pointer of the ConstantFn
// shape that returns its fixed value.
template <size_t I>
void FFConstantValue(CInterpretor&, CValue& out) {
    out.SetInt(kFFConstants[I].value);
}
template <size_t... I>
constexpr auto MakeFFConstantFns(std::index_sequence<I...>) {
    return std::array<ConstantFn, sizeof...(I)>{&FFConstantValue<I>...};
}
constexpr auto kFFConstantFns = MakeFFConstantFns(std::make_index_sequence<kFFConstantCount>());


namespace {

// An argument counts as left out when the value is a default, or when it is the integer with only
// the sign bit set (INT32_MIN).
bool IsDefault(const CValue& v) { return v.IsDefault() || (v.IsInt() && v.Int() == static_cast<int32_t>(0x80000000u)); }

class CIFFDevice final : public CIBaseClassImpl {
public:
    CIFFDevice(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    // Removes this object from its GameInput's list, so the GameInput's StopAll never deletes it a
    // second time.
    ~CIFFDevice() override { ForgetFFDevice(m_owner, this); }

    // Owner and device come from g_pendingFFDevice, which GetFFDevice fills just before creating
    // this object. The record is cleared at once, so an FFDevice made any other way has a null
    // device and no effects manager.
    void Construct() override {
        m_owner = g_pendingFFDevice.owner;
        m_device = g_pendingFFDevice.device;
        g_pendingFFDevice = {};
        if (m_device != nullptr) m_effects = std::make_unique<CForceFeedback>(m_device->Haptic());
        Register();
    }
    // The GameInput that made this object is the one object it reports depending on.
    bool DependsOn(CIBaseClassImpl* object) override { return object != nullptr && object == m_owner; }

    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        IInputDevice* d = m_device;
        CForceFeedback* fx = m_effects.get();
        switch (member) {
            case kRunControlPanel: return;  // the host has no control panel for devices
            case kGetDeviceType:
                // No device gives 0, a mouse 1, a keyboard 2 and any other kind 3, the order of
                // the INPUTTYPE_ constants.
                ResultInt(x, d == nullptr ? 0 : d->Kind() == kInputMouse ? 1 : d->Kind() == kInputKeyboard ? 2 : 3);
                return;
            case kGetDeviceSubType: ResultInt(x, d != nullptr ? d->SubType() : 0); return;
            case kGetDeviceName: ResultText(x, d != nullptr ? d->Name() : std::string()); return;
            case kGetDeviceProductName: ResultText(x, d != nullptr ? d->ProductName() : std::string()); return;
            case kGetAxisCount: ResultInt(x, d != nullptr ? d->AxisCount() : 0); return;
            case kGetButtonCount: ResultInt(x, d != nullptr ? d->ButtonCount() : 0); return;
            case kCreateEffectFromFile: {
                // Gives -1 when there is no effects manager or the first argument is missing or
                // not a string; otherwise gives whatever CreateFromFile returns.
                if (fx == nullptr || x.ArgCount() < 1 || x.Arg(0).Type() != VALUE_STRING) return ResultInt(x, -1);
                ResultInt(x, fx->CreateFromFile(x.ArgText(0)));
                return;
            }
            case kDownloadEffect: if (fx) fx->Download(Effect(0)); return;
            case kUnloadEffect: if (fx) fx->Unload(Effect(0)); return;
            // Members beyond the usual ones: how many effects there are, whether one plays, the
            // device's overall gain (0 ... 10000), and why the last effect file was refused.
            case kGetEffectCount: ResultInt(x, fx != nullptr ? fx->EffectCount() : 0); return;
            case kIsEffectPlaying: ResultInt(x, fx != nullptr && fx->Playing(Effect(0)) ? 1 : 0); return;
            // Gain defaults to 10000 when left out, and a negative value is raised to 0.
            case kSetGain: if (fx) fx->SetGain(static_cast<uint32_t>(std::max(IntOr(0, 10000), 0))); return;
            // Without an effects manager the text is a fixed message, not an empty string.
            case kGetLastError: ResultText(x, fx != nullptr ? fx->LastError() : std::string("no force-feedback device")); return;
            case kContinueAllEffect: if (fx) fx->DeviceCommand(IHapticDevice::Command::kContinueAll); return;
            case kPauseAllEffect: if (fx) fx->DeviceCommand(IHapticDevice::Command::kPauseAll); return;
            case kResetAllEffect: if (fx) fx->DeviceCommand(IHapticDevice::Command::kResetAll); return;
            case kStopAllEffect: if (fx) fx->DeviceCommand(IHapticDevice::Command::kStopAll); return;
            case kStartEffect:
                // Argument 0 is the effect number (0 if left out); arguments 1 and 2 each default
                // to 1.
                if (fx) fx->Start(Effect(0), static_cast<uint32_t>(IntOr(1, 1)), static_cast<uint32_t>(IntOr(2, 1)));
                return;
            case kStopEffect: if (fx) fx->Stop(Effect(0)); return;
            case kGetEffectName: ResultText(x, fx != nullptr ? fx->EffectName(Effect(0)) : std::string()); return;
            case kGetEffectType: ResultInt(x, fx != nullptr ? fx->EffectType(Effect(0)) : 0); return;
            // Unknown member numbers do nothing and set no result.
            default: return;
        }
    }

private:
    // Gives `fallback` when argument i is missing or left out; otherwise its numeric value through
    // NumberArg.
    int32_t IntOr(int i, int32_t fallback) {
        CInterpretor& x = *m_interpreter;
        if (i >= x.ArgCount() || IsDefault(x.Arg(i))) return fallback;
        return NumberArg(x, i);
    }
    int Effect(int i) { return IntOr(i, 0); }

    // m_owner and m_device are borrowed from the pending record. m_effects is owned and exists
    // only when a device was given.
    CIBaseClassImpl* m_owner = nullptr;
    IInputDevice* m_device = nullptr;
    std::unique_ptr<CForceFeedback> m_effects;
};

}  // namespace

extern const ClassDefinition kFFDeviceClass = {
    kClassFFDeviceCode, kFFTable.entries, kFFTable.count, kFFDeviceSplit, kFFConstantFns.data(), kFFConstantFns.size(),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIFFDevice(x, d); },
};

}  // namespace kestrel
