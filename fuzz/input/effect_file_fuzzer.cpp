// Effect files: any bytes give parameters or a reason, never harm.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/force_feedback.h"

// Each run reads the input as effect text, checked against a fixed list of offered effects.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    // Built once and shared by every run: the six effects the text is read against.
    static const std::vector<HapticEffectInfo> offered = {
        {"Constant Force", "ConstantForce", kEffectConstant}, {"Ramp Force", "RampForce", kEffectRamp},
        {"Sine", "Sine", kEffectPeriodic}, {"Spring", "Spring", kEffectCondition},
        {"Custom Force", "CustomForce", kEffectCustom}, {"Common", "Common", kEffectCommon},
    };
    EffectFileResult r = ReadEffectText(std::string_view(reinterpret_cast<const char*>(data), size), offered);
    // A failed read must give a reason; a failure without one traps so the fuzzer reports it.
    if (!r.ok && r.error.empty()) __builtin_trap();
    return 0;
}
