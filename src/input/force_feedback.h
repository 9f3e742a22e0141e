// Force-feedback effects: the effect file (profile format) read into effect parameters, the
// haptic device interface a back end implements, and the numbered effects of one device.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// Effect kinds as scripts see them.
enum EffectKind : int32_t {
    kEffectInvalid = 0,
    kEffectCommon = 1,
    kEffectCondition = 2,
    kEffectConstant = 3,
    kEffectCustom = 4,
    kEffectRamp = 5,
    kEffectPeriodic = 6,
};

inline constexpr uint32_t kInfiniteDuration = 0xFFFFFFFFu;
// Effect files larger than this, and custom forces with more samples, are refused.
inline constexpr size_t kMaxEffectFileBytes = 1 << 20;
inline constexpr int32_t kMaxCustomSamples = 65535;

// One effect a device offers.
struct HapticEffectInfo {
    std::string displayName;  // "Constant Force", "Sine", ...
    std::string identifier;   // "ConstantForce", "Sine", ...
    EffectKind kind = kEffectInvalid;
};

// Everything an effect is created with. Durations and periods are in microseconds; levels and
// coefficients on the scale -10000 ... 10000 (saturations, gain and dead band 0 ... 10000);
// phases and directions in hundredths of a degree.
struct EffectParams {
    HapticEffectInfo effect;
    uint32_t duration = kInfiniteDuration;
    uint32_t gain = 10000;
    uint32_t samplePeriod = 0;
    int32_t triggerButton = -1;
    uint32_t triggerInterval = 0;
    uint32_t triggerDelay = 0;
    std::vector<int32_t> axes{0, 1};
    bool hasEnvelope = false;
    uint32_t attackLevel = 0, attackTime = 0, fadeLevel = 0, fadeTime = 0;
    bool hasDirection = false;
    std::vector<int32_t> directionAxes;
    std::vector<int32_t> direction;
    struct {
        int32_t offset = 0, positiveCoefficient = 0, negativeCoefficient = 0;
        uint32_t positiveSaturation = 0, negativeSaturation = 0;
        int32_t deadBand = 0;
    } condition;
    int32_t magnitude = 0;  // constant force
    struct {
        uint32_t channels = 0, samplePeriod = 0;
        std::vector<int32_t> samples;
    } custom;
    int32_t rampStart = 0, rampEnd = 0;
    struct {
        uint32_t magnitude = 0;
        int32_t offset = 0;
        uint32_t phase = 0, period = 0;
    } periodic;
};

// The force-feedback side of a device, implemented by a host back end (and by tests).
class IHapticDevice {
public:
    virtual ~IHapticDevice() = default;
    virtual std::vector<HapticEffectInfo> Effects() = 0;
    // A handle for the created effect, or -1 when the device refuses it.
    virtual int Create(const EffectParams& params) = 0;
    virtual bool Download(int handle) = 0;
    virtual bool Unload(int handle) = 0;
    // The effect goes for good: the device unloads it and forgets what it kept for it.
    virtual void Release(int handle) { Unload(handle); }
    virtual bool Start(int handle, uint32_t iterations, uint32_t flags) = 0;
    virtual bool Stop(int handle) = 0;
    enum class Command { kContinueAll, kPauseAll, kResetAll, kStopAll };
    virtual void DeviceCommand(Command command) = 0;
    virtual bool Playing(int) { return false; }
    // The device's overall gain, 0 ... 10000.
    virtual void SetGain(uint32_t) {}
};

// The file's values, or an error naming what is wrong.
struct EffectFileResult {
    bool ok = false;
    std::string error;
    EffectParams params;
};

// Reads an effect file's text for a device that offers `offered`.
EffectFileResult ReadEffectText(std::string_view text, const std::vector<HapticEffectInfo>& offered);
EffectFileResult ReadEffectFile(std::string_view path, const std::vector<HapticEffectInfo>& offered);

// The effects of one device, numbered from 0 in creation order.
class CForceFeedback {
public:
    explicit CForceFeedback(IHapticDevice* device) : m_device(device) {}
    ~CForceFeedback();
    // The new effect's number, or -1 (LastError says why).
    int CreateFromFile(std::string_view path);
    int CreateFromText(std::string_view text);
    bool Download(int n);
    bool Unload(int n);
    bool Start(int n, uint32_t iterations, uint32_t flags);
    bool Stop(int n);
    void DeviceCommand(IHapticDevice::Command command);
    bool Playing(int n) const;
    void SetGain(uint32_t gain) {
        if (m_device != nullptr) m_device->SetGain(gain);
    }
    std::string EffectName(int n) const;
    EffectKind EffectType(int n) const;
    int EffectCount() const { return static_cast<int>(m_effects.size()); }
    const std::string& LastError() const { return m_lastError; }
    IHapticDevice* Device() const { return m_device; }

private:
    int Create(EffectFileResult result);
    struct Effect {
        int handle;
        std::string name;
        EffectKind kind;
    };
    const Effect* At(int n) const;
    IHapticDevice* m_device;
    std::vector<Effect> m_effects;
    std::string m_lastError;
};

}  // namespace kestrel
