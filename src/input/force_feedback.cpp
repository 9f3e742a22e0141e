/*
 * Reads a force-feedback effect profile into EffectParams and keeps the effects created from it
 * for one haptic device. The text goes through Profile, which indexes every value by folded
 * section and key name. ReadEffectText finds the named effect among those the device offers and
 * fills only the parameters its kind needs, leaving the rest at the creation defaults.
 * CForceFeedback passes a successful result to the device and records the handle it returns.
 * Effects are numbered by position, so each later call goes from a number through At to the
 * handle, and the destructor releases those handles.
 */
#include "input/force_feedback.h"

#include <climits>
#include <map>

#include "input/input_settings.h"
#include "io/stream.h"

namespace kestrel {

namespace {

// A profile file: sections of key=value lines; names compared without regard to case, the
// first of a repeated key wins, lines starting with ';' are comments.
class Profile {
public:
    // Lines end at '\n', and a '\r' before it is trimmed away; keys before any section header are
    // stored under the empty section.
    explicit Profile(std::string_view text) {
        std::string section;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = Trim(text.substr(pos, end - pos));
            pos = end + 1;
            if (line.empty() || line[0] == ';') continue;
            if (line[0] == '[') {
                size_t close = line.find(']');
                // The name runs to ']' or, when nothing closes it, to the end of the line:
                // "[Envelope]" and "[Envelope" both give Envelope.
                section = FoldInputName(Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
                continue;
            }
            size_t eq = line.find('=');
            if (eq == std::string_view::npos) continue;
            // Section and key are joined by '\n', which neither can contain since lines are split
            // on it, so names cannot run into each other; Find builds the same form.
            std::string key = section + '\n' + FoldInputName(Trim(line.substr(0, eq)));
            std::string_view value = Trim(line.substr(eq + 1));
            // One pair of matching quotes, single or double, is stripped: 'abc' gives abc, while a
            // value of a lone quote is kept as it is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            // emplace leaves an existing key untouched, which is what makes the first of a
            // repeated key win.
            m_values.emplace(std::move(key), std::string(value));
        }
    }
    const std::string* Find(std::string_view section, std::string_view key) const {
        auto it = m_values.find(FoldInputName(section) + '\n' + FoldInputName(key));
        return it == m_values.end() ? nullptr : &it->second;
    }
    std::string Text(std::string_view section, std::string_view key) const {
        const std::string* v = Find(section, key);
        return v != nullptr ? *v : std::string();
    }
    int32_t Int(std::string_view section, std::string_view key, int32_t fallback) const {
        const std::string* v = Find(section, key);
        return v != nullptr ? ParseInt(*v) : fallback;
    }
    // Reads an optional sign and the leading digits and stops at anything else: "12ms" gives 12,
    // and an empty or non-numeric value gives 0.
    static int32_t ParseInt(std::string_view s) {
        size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        int64_t v = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            // Once the value reaches 10^10, further digits are ignored, which keeps the int64 from
            // overflowing before the 32-bit wrap below.
            if (v < 10000000000LL) v = v * 10 + (s[i] - '0');
        }
        if (negative) v = -v;
        // Numbers wrap to 32 bits as the file's readers always did (4294967295 reads as -1).
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    }

private:
    static std::string_view Trim(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
        return s;
    }
    std::map<std::string, std::string> m_values;
};

// Splits on ';' into at most 64 numbers, each read by ParseInt, so an empty piece reads 0.
std::vector<int32_t> IntList(const std::string& text) {
    std::vector<int32_t> out;
    if (text.empty()) return out;
    size_t pos = 0;
    // Testing with <= lets a trailing ';' add a final 0: "0;1;" gives {0, 1, 0}.
    while (pos <= text.size() && out.size() < 64) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) end = text.size();
        out.push_back(Profile::ParseInt(std::string_view(text).substr(pos, end - pos)));
        pos = end + 1;
    }
    return out;
}

}  // namespace

EffectFileResult ReadEffectText(std::string_view text, const std::vector<HapticEffectInfo>& offered) {
    EffectFileResult r;
    // The size is checked first, so an oversized text is refused before it is indexed.
    if (text.size() > kMaxEffectFileBytes) {
        r.error = "the effect file is larger than " + std::to_string(kMaxEffectFileBytes) + " bytes";
        return r;
    }
    Profile file(text);
    const std::string name = file.Text("GeneralValues", "EffectName");
    if (name.empty()) {
        r.error = "the effect file names no effect ([GeneralValues] EffectName)";
        return r;
    }
    const HapticEffectInfo* found = nullptr;
    for (const HapticEffectInfo& e : offered) {
        std::string_view bare = name;
        // A name with a GUID_ prefix also matches an identifier without that prefix; the first
        // offered effect that matches is taken.
        if (bare.size() > 5 && SameName(bare.substr(0, 5), "GUID_")) bare.remove_prefix(5);
        if (SameName(e.displayName, name) || SameName(e.identifier, name) || SameName(e.identifier, bare)) {
            found = &e;
            break;
        }
    }
    if (found == nullptr) {
        r.error = "the device offers no effect named \"" + name + "\"";
        return r;
    }
    EffectParams& p = r.params;
    p.effect = *found;
    const char* custom = "CustomValues";
    // Only the values of the effect's kind are read, each 0 when absent; other kinds,
    // kEffectCommon among them, read none.
    switch (found->kind) {
        case kEffectCondition:
            p.condition.offset = file.Int(custom, "lOffset", 0);
            p.condition.positiveCoefficient = file.Int(custom, "lPositiveCoefficient", 0);
            p.condition.negativeCoefficient = file.Int(custom, "lNegativeCoefficient", 0);
            // Unsigned fields take the wrapped 32-bit value, so an entry of -1 becomes 4294967295.
            p.condition.positiveSaturation = static_cast<uint32_t>(file.Int(custom, "dwPositiveSaturation", 0));
            p.condition.negativeSaturation = static_cast<uint32_t>(file.Int(custom, "dwNegativeSaturation", 0));
            p.condition.deadBand = file.Int(custom, "lDeadBand", 0);
            break;
        case kEffectConstant: p.magnitude = file.Int(custom, "lMagnitude", 0); break;
        case kEffectCustom: {
            p.custom.channels = static_cast<uint32_t>(file.Int(custom, "cChannels", 0));
            p.custom.samplePeriod = static_cast<uint32_t>(file.Int(custom, "dwSamplePeriod", 0));
            const int32_t count = file.Int(custom, "cSamples", 0);
            // The count is checked before reserving, so a negative or huge cSamples cannot size
            // the vector; samples from rglForceData0 onward that are missing read 0.
            if (count < 0 || count > kMaxCustomSamples) {
                r.error = "cSamples " + std::to_string(count) + " is outside 0 ... " + std::to_string(kMaxCustomSamples);
                return r;
            }
            p.custom.samples.reserve(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                p.custom.samples.push_back(file.Int(custom, "rglForceData" + std::to_string(i), 0));
            }
            break;
        }
        case kEffectRamp:
            p.rampStart = file.Int(custom, "lStart", 0);
            p.rampEnd = file.Int(custom, "lEnd", 0);
            break;
        case kEffectPeriodic:
            p.periodic.magnitude = static_cast<uint32_t>(file.Int(custom, "dwMagnitude", 0));
            p.periodic.offset = file.Int(custom, "lOffset", 0);
            p.periodic.phase = static_cast<uint32_t>(file.Int(custom, "dwPhase", 0));
            p.periodic.period = static_cast<uint32_t>(file.Int(custom, "dwPeriod", 0));
            break;
        default: break;
    }
    const char* general = "GeneralValues";
    std::vector<int32_t> axes = IntList(file.Text(general, "Axis"));
    // An absent or empty Axis list keeps the default axes {0, 1}.
    if (!axes.empty()) p.axes = std::move(axes);
    const uint32_t attackLevel = static_cast<uint32_t>(file.Int("Envelope", "AttackLevel", 0));
    const uint32_t attackTime = static_cast<uint32_t>(file.Int("Envelope", "AttackTime", 0));
    const uint32_t fadeLevel = static_cast<uint32_t>(file.Int("Envelope", "FadeLevel", 0));
    const uint32_t fadeTime = static_cast<uint32_t>(file.Int("Envelope", "FadeTime", 0));
    // The envelope is set only when all four values are nonzero; if any one is missing, the whole
    // envelope is dropped.
    if (attackLevel != 0 && attackTime != 0 && fadeLevel != 0 && fadeTime != 0) {
        p.hasEnvelope = true;
        p.attackLevel = attackLevel, p.attackTime = attackTime, p.fadeLevel = fadeLevel, p.fadeTime = fadeTime;
    }
    p.directionAxes = IntList(file.Text("Direction", "Axis"));
    p.direction = IntList(file.Text("Direction", "AxisRotation"));
    // A direction needs one rotation per axis; when the counts differ or there are no rotations,
    // both lists are cleared.
    p.hasDirection = !p.direction.empty() && p.direction.size() == p.directionAxes.size();
    if (!p.hasDirection) {
        p.directionAxes.clear();
        p.direction.clear();
    }
    // The general values that are set, over the creation defaults.
    if (int32_t v = file.Int(general, "Duration", 0); v != 0) p.duration = static_cast<uint32_t>(v);
    if (int32_t v = file.Int(general, "Gain", 0); v != 0) p.gain = static_cast<uint32_t>(v);
    if (int32_t v = file.Int(general, "SamplePeriod", 0); v != 0) p.samplePeriod = static_cast<uint32_t>(v);
    // TriggerButton is taken as read because 0 is a valid button; when absent it stays -1.
    p.triggerButton = file.Int(general, "TriggerButton", -1);
    if (int32_t v = file.Int(general, "TriggerDelay", 0); v != 0) p.triggerDelay = static_cast<uint32_t>(v);
    if (int32_t v = file.Int(general, "TriggerInterval", 0); v != 0) p.triggerInterval = static_cast<uint32_t>(v);
    r.ok = true;
    return r;
}

EffectFileResult ReadEffectFile(std::string_view path, const std::vector<HapticEffectInfo>& offered) {
    EffectFileResult r;
    CFileStream file;
    if (file.Open(path) != kOk) {
        r.error = "cannot open the effect file " + std::string(path);
        return r;
    }
    const uint32_t size = file.Size();
    // The size is checked before the buffer is allocated.
    if (size > kMaxEffectFileBytes) {
        r.error = "the effect file is larger than " + std::to_string(kMaxEffectFileBytes) + " bytes";
        return r;
    }
    std::string text(size, '\0');
    // An empty file skips the read and then fails in ReadEffectText as naming no effect.
    if (size != 0 && file.Read(text.data(), size) != kOk) {
        r.error = "cannot read the effect file " + std::string(path);
        return r;
    }
    return ReadEffectText(text, offered);
}

// Every recorded handle goes back to the device; Create records only handles of 0 or more.
CForceFeedback::~CForceFeedback() {
    if (m_device == nullptr) return;
    for (const Effect& e : m_effects) {
        if (e.handle >= 0) m_device->Release(e.handle);
    }
}

// Both callers have already checked m_device; a failed read passes its error on through LastError.
int CForceFeedback::Create(EffectFileResult result) {
    if (!result.ok) {
        m_lastError = std::move(result.error);
        return -1;
    }
    const int handle = m_device->Create(result.params);
    if (handle < 0) {
        m_lastError = "the device refused the effect \"" + result.params.effect.displayName + "\"";
        return -1;
    }
    // A success clears the error left by an earlier failure.
    m_lastError.clear();
    m_effects.push_back(Effect{handle, result.params.effect.displayName, result.params.effect.kind});
    // Numbers are positions in m_effects, and nothing here removes an entry, so a number stays
    // valid for the object's life.
    return static_cast<int>(m_effects.size()) - 1;
}

int CForceFeedback::CreateFromFile(std::string_view path) {
    if (m_device == nullptr) {
        m_lastError = "no force-feedback device";
        return -1;
    }
    return Create(ReadEffectFile(path, m_device->Effects()));
}

int CForceFeedback::CreateFromText(std::string_view text) {
    if (m_device == nullptr) {
        m_lastError = "no force-feedback device";
        return -1;
    }
    return Create(ReadEffectText(text, m_device->Effects()));
}

// An out-of-range number or a missing device gives null, so each call below returns false, an
// empty name or kEffectInvalid without touching the device.
const CForceFeedback::Effect* CForceFeedback::At(int n) const {
    return n >= 0 && n < EffectCount() && m_device != nullptr ? &m_effects[static_cast<size_t>(n)] : nullptr;
}

bool CForceFeedback::Download(int n) {
    const Effect* e = At(n);
    return e != nullptr && m_device->Download(e->handle);
}
bool CForceFeedback::Unload(int n) {
    const Effect* e = At(n);
    return e != nullptr && m_device->Unload(e->handle);
}
bool CForceFeedback::Start(int n, uint32_t iterations, uint32_t flags) {
    const Effect* e = At(n);
    return e != nullptr && m_device->Start(e->handle, iterations, flags);
}
bool CForceFeedback::Stop(int n) {
    const Effect* e = At(n);
    return e != nullptr && m_device->Stop(e->handle);
}
void CForceFeedback::DeviceCommand(IHapticDevice::Command command) {
    if (m_device != nullptr) m_device->DeviceCommand(command);
}
bool CForceFeedback::Playing(int n) const {
    const Effect* e = At(n);
    return e != nullptr && m_device->Playing(e->handle);
}
std::string CForceFeedback::EffectName(int n) const {
    const Effect* e = At(n);
    return e != nullptr ? e->name : std::string();
}
EffectKind CForceFeedback::EffectType(int n) const {
    const Effect* e = At(n);
    return e != nullptr ? e->kind : kEffectInvalid;
}

}  // namespace kestrel
