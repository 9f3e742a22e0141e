/*
 * Gives the program joysticks, game controllers and force feedback through SDL2, with every SDL
 * call made through a table of functions loaded at run time. MakeSdlJoystickHost loads the
 * library, starts SDL's joystick and controller subsystems with events ignored, adds controller
 * mappings and tries the haptic subsystem. The host's Refresh pumps SDL's joystick state, closes
 * the records of detached devices and opens new ones, reusing an idle record with the same GUID so
 * a device that comes back keeps its IInputDevice pointer. Each joystick's Poll copies SDL's
 * current axes, buttons and hats into its snapshot state. Force-feedback parameters become SDL
 * structures in ToSdlEffect, and CSdlHaptic keeps them under handles of its own.
 */
#include "input/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/lazy_library.h"

namespace kestrel {
namespace {

// the SDL2 library is opened at the first use (platform/lazy_library.h).
#define SDLINPUTAPI_FUNCTIONS(X) \
    X(SDL_GameControllerAddMappingsFromRW) \
    X(SDL_RWFromFile) \
    X(SDL_GameControllerClose) \
    X(SDL_GameControllerEventState) \
    X(SDL_GameControllerGetAxis) \
    X(SDL_GameControllerGetButton) \
    X(SDL_GameControllerGetJoystick) \
    X(SDL_GameControllerName) \
    X(SDL_GameControllerOpen) \
    X(SDL_HapticClose) \
    X(SDL_HapticDestroyEffect) \
    X(SDL_HapticGetEffectStatus) \
    X(SDL_HapticNewEffect) \
    X(SDL_HapticOpenFromJoystick) \
    X(SDL_HapticPause) \
    X(SDL_HapticQuery) \
    X(SDL_HapticRunEffect) \
    X(SDL_HapticSetGain) \
    X(SDL_HapticStopAll) \
    X(SDL_HapticStopEffect) \
    X(SDL_HapticUnpause) \
    X(SDL_HapticUpdateEffect) \
    X(SDL_InitSubSystem) \
    X(SDL_IsGameController) \
    X(SDL_JoystickClose) \
    X(SDL_JoystickEventState) \
    X(SDL_JoystickGetAttached) \
    X(SDL_JoystickGetAxis) \
    X(SDL_JoystickGetButton) \
    X(SDL_JoystickGetDeviceGUID) \
    X(SDL_JoystickGetDeviceInstanceID) \
    X(SDL_JoystickGetGUID) \
    X(SDL_JoystickGetGUIDString) \
    X(SDL_JoystickGetHat) \
    X(SDL_JoystickGetType) \
    X(SDL_JoystickInstanceID) \
    X(SDL_JoystickIsHaptic) \
    X(SDL_JoystickName) \
    X(SDL_JoystickNumAxes) \
    X(SDL_JoystickNumButtons) \
    X(SDL_JoystickNumHats) \
    X(SDL_JoystickOpen) \
    X(SDL_JoystickUpdate) \
    X(SDL_NumJoysticks) \
    X(SDL_QuitSubSystem) \
    X(SDL_SetHint) \
    X(SDL_WasInit)
// Builds the function table SdlInputApi from the list above; a call written as g_sdl->Name needs
// Name in that list, and MakeSdlJoystickHost loads the library before any joystick or haptic
// object here is made.
KESTREL_LAZY_TABLE(SdlInputApi, SDLINPUTAPI_FUNCTIONS)
CLazyLibrary<SdlInputApi> g_sdl("the SDL2 library", {"libSDL2-2.0.so.0"});

}  // namespace
}  // namespace kestrel

namespace kestrel {

namespace {

// Maps SDL's -32768..32767 onto -kAxisRange..kAxisRange: 32767 gives exactly kAxisRange, while
// -32768 gives a value just past -kAxisRange, which the clamp holds at -kAxisRange. The 64-bit
// product keeps the multiplication from overflowing.
int32_t ScaleAxis(int value) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(value) * kAxisRange / 32767, -kAxisRange, kAxisRange));
}

// Hat positions in hundredths of a degree clockwise from up, with up as 36000 rather than 0 so
// that 0 is left for a centred hat and for any bit mix not listed, such as up and down together.
int32_t HatAngle(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP: return 36000;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return 0;
    }
}

// SDL levels: signed -32767 ... 32767 from -10000 ... 10000, unsigned 0 ... 65535 from 0 ... 10000.
Sint16 Level(int64_t v, uint32_t gain = 10000) {
    // Gain scales first, then the result is mapped to SDL's range: magnitude 5000 at gain 10000
    // gives 5000 * 32767 / 10000 = 16383, and at gain 5000 it first becomes 2500, then 8191.
    // Values past the range are clamped, not wrapped.
    return static_cast<Sint16>(std::clamp<int64_t>(v * gain / 10000 * 32767 / 10000, -32767, 32767));
}
// For example 5000 gives 5000 * 65535 / 10000 = 32767; negative values clamp to 0.
Uint16 ULevel(int64_t v) { return static_cast<Uint16>(std::clamp<int64_t>(v * 65535 / 10000, 0, 65535)); }
// Microseconds to SDL's 16-bit milliseconds: 2500000 gives 2500, and anything from 65536000 up is
// held at 65535.
Uint16 Ms16(uint32_t us) { return static_cast<Uint16>(std::min<uint32_t>(us / 1000, 65535)); }

// One SDL effect kind: bit is tested against a device's query bits, type is what goes into the SDL
// effect, display and identifier are the names offered through HapticEffectInfo, and kind is the
// effect family.
struct SdlKind {
    uint32_t bit;
    uint16_t type;
    const char* display;
    const char* identifier;
    EffectKind kind;
};

// The order here is the order in which SdlOfferedEffects lists a device's effects.
constexpr SdlKind kSdlKinds[] = {
    {SDL_HAPTIC_CONSTANT, SDL_HAPTIC_CONSTANT, "Constant Force", "ConstantForce", kEffectConstant},
    {SDL_HAPTIC_RAMP, SDL_HAPTIC_RAMP, "Ramp Force", "RampForce", kEffectRamp},
    {SDL_HAPTIC_SINE, SDL_HAPTIC_SINE, "Sine", "Sine", kEffectPeriodic},
    {SDL_HAPTIC_TRIANGLE, SDL_HAPTIC_TRIANGLE, "Triangle", "Triangle", kEffectPeriodic},
    {SDL_HAPTIC_SAWTOOTHUP, SDL_HAPTIC_SAWTOOTHUP, "Sawtooth Up", "SawtoothUp", kEffectPeriodic},
    {SDL_HAPTIC_SAWTOOTHDOWN, SDL_HAPTIC_SAWTOOTHDOWN, "Sawtooth Down", "SawtoothDown", kEffectPeriodic},
    {SDL_HAPTIC_SPRING, SDL_HAPTIC_SPRING, "Spring", "Spring", kEffectCondition},
    {SDL_HAPTIC_DAMPER, SDL_HAPTIC_DAMPER, "Damper", "Damper", kEffectCondition},
    {SDL_HAPTIC_INERTIA, SDL_HAPTIC_INERTIA, "Inertia", "Inertia", kEffectCondition},
    {SDL_HAPTIC_FRICTION, SDL_HAPTIC_FRICTION, "Friction", "Friction", kEffectCondition},
    {SDL_HAPTIC_CUSTOM, SDL_HAPTIC_CUSTOM, "Custom Force", "CustomForce", kEffectCustom},
};

// Matched by identifier; 0 when no kind matches, which ToSdlEffect rejects so Create fails.
uint16_t SdlTypeOf(const HapticEffectInfo& info) {
    for (const SdlKind& k : kSdlKinds) {
        if (info.identifier == k.identifier) return k.type;
    }
    return 0;
}

// Force feedback on one SDL haptic device, which the object owns and closes. Each effect keeps its
// SDL structure in m_effects, so it can be uploaded again after an unload or a reset.
class CSdlHaptic final : public IHapticDevice {
public:
    explicit CSdlHaptic(SDL_Haptic* haptic) : m_haptic(haptic) {}
    ~CSdlHaptic() override {
        if (m_haptic != nullptr) g_sdl->SDL_HapticClose(m_haptic);
    }
    std::vector<HapticEffectInfo> Effects() override { return SdlOfferedEffects(g_sdl->SDL_HapticQuery(m_haptic)); }
    // Handles are the device's own numbers, not SDL's effect ids: SDL hands out an id again once
    // its effect is destroyed, and an unloaded effect keeps its handle until it goes.
    int Create(const EffectParams& params) override {
        Stored stored;
        if (!ToSdlEffect(params, SdlTypeOf(params.effect), stored.effect, stored.samples)) return -1;
        const int handle = m_next;
        // The entry is placed in the map before SDL sees it, so a custom force's data pointer can
        // point at samples held in a map node, which stays put while the entry lives.
        Stored& kept = m_effects.emplace(handle, std::move(stored)).first->second;
        if (kept.effect.type == SDL_HAPTIC_CUSTOM) kept.effect.custom.data = kept.samples.data();
        kept.id = g_sdl->SDL_HapticNewEffect(m_haptic, &kept.effect);
        // On failure the entry goes and m_next is not advanced, so the next Create gives out the
        // same handle.
        if (kept.id < 0) {
            m_effects.erase(handle);
            return -1;
        }
        ++m_next;
        return handle;
    }
    // SDL uploads an effect when it is made; downloading again after an unload makes it anew.
    bool Download(int handle) override {
        Stored* e = Find(handle);
        if (e == nullptr) return false;
        // An uploaded effect is changed in place and keeps its SDL id.
        if (e->id >= 0) return g_sdl->SDL_HapticUpdateEffect(m_haptic, e->id, &e->effect) >= 0;
        e->id = g_sdl->SDL_HapticNewEffect(m_haptic, &e->effect);
        return e->id >= 0;
    }
    bool Unload(int handle) override {
        Stored* e = Find(handle);
        if (e == nullptr || e->id < 0) return false;
        g_sdl->SDL_HapticDestroyEffect(m_haptic, e->id);
        // The entry stays, with id -1 marking it not uploaded, so Download or Start can make it
        // again.
        e->id = -1;
        return true;
    }
    // The effect and its custom samples go.
    void Release(int handle) override {
        Unload(handle);
        m_effects.erase(handle);
    }
    bool Start(int handle, uint32_t iterations, uint32_t) override {
        Stored* e = Find(handle);
        // An unloaded effect is uploaded first; Download sets e->id, which the run call then uses.
        if (e == nullptr || (e->id < 0 && !Download(handle))) return false;
        // 0xFFFFFFFF iterations means run without end; the third parameter is not used.
        return g_sdl->SDL_HapticRunEffect(m_haptic, e->id, iterations == 0xFFFFFFFFu ? SDL_HAPTIC_INFINITY : iterations) == 0;
    }
    bool Stop(int handle) override {
        Stored* e = Find(handle);
        return e != nullptr && e->id >= 0 && g_sdl->SDL_HapticStopEffect(m_haptic, e->id) == 0;
    }
    bool Playing(int handle) override {
        Stored* e = Find(handle);
        // Effect status can be asked only of devices that report SDL_HAPTIC_STATUS; on others
        // every effect reads as not playing.
        return e != nullptr && e->id >= 0 && (g_sdl->SDL_HapticQuery(m_haptic) & SDL_HAPTIC_STATUS) != 0 &&
               g_sdl->SDL_HapticGetEffectStatus(m_haptic, e->id) == 1;
    }
    void SetGain(uint32_t gain) override {
        // Gain 0..10000 becomes SDL's 0..100, larger values held at 10000: 7550 gives 75. Devices
        // without SDL_HAPTIC_GAIN ignore the call.
        if ((g_sdl->SDL_HapticQuery(m_haptic) & SDL_HAPTIC_GAIN) != 0) g_sdl->SDL_HapticSetGain(m_haptic, static_cast<int>(std::min<uint32_t>(gain, 10000) / 100));
    }
    void DeviceCommand(Command command) override {
        switch (command) {
            case Command::kContinueAll: g_sdl->SDL_HapticUnpause(m_haptic); break;
            case Command::kPauseAll: g_sdl->SDL_HapticPause(m_haptic); break;
            // Stops everything and destroys every uploaded effect but keeps the entries, so each
            // handle stays valid and its effect is uploaded again on its next Download or Start.
            case Command::kResetAll:
                g_sdl->SDL_HapticStopAll(m_haptic);
                for (auto& [handle, e] : m_effects) {
                    if (e.id >= 0) g_sdl->SDL_HapticDestroyEffect(m_haptic, e.id);
                    e.id = -1;
                }
                break;
            case Command::kStopAll: g_sdl->SDL_HapticStopAll(m_haptic); break;
        }
    }

private:
    struct Stored {
        // Filled by ToSdlEffect; for a custom force its data points into samples below.
        SDL_HapticEffect effect;
        std::vector<Uint16> samples;  // a custom force's data, which SDL reads through the effect
        int id = -1;                  // SDL's effect id while uploaded
    };
    Stored* Find(int handle) {
        auto it = m_effects.find(handle);
        return it != m_effects.end() ? &it->second : nullptr;
    }

    SDL_Haptic* m_haptic;
    std::map<int, Stored> m_effects;
    // The next handle; it grows only on a successful Create, so a created handle is never given
    // out twice.
    int m_next = 0;
};

// One SDL joystick or game controller as a snapshot device. A record outlives its device: Close
// keeps the GUID and name, so the host can hand the record to the same kind of device when one is
// attached again.
class CSdlJoystick final : public CSnapshotDevice {
public:
    CSdlJoystick() : CSnapshotDevice(kInputJoystick) {}
    ~CSdlJoystick() override { Close(); }

    // Opens through SDL's controller mapping when SDL has one for the device, and falls back to
    // the raw joystick when it has none or that open fails. It closes nothing it already holds, so
    // it expects a closed or fresh record.
    bool OpenIndex(int index) {
        if (g_sdl->SDL_IsGameController(index)) {
            m_controller = g_sdl->SDL_GameControllerOpen(index);
            m_joystick = m_controller != nullptr ? g_sdl->SDL_GameControllerGetJoystick(m_controller) : nullptr;
        }
        if (m_joystick == nullptr) m_joystick = g_sdl->SDL_JoystickOpen(index);
        if (m_joystick == nullptr) return false;
        // The instance id tells this device apart from others in Refresh; the GUID matches a
        // returning device to this record.
        m_id = g_sdl->SDL_JoystickInstanceID(m_joystick);
        g_sdl->SDL_JoystickGetGUIDString(g_sdl->SDL_JoystickGetGUID(m_joystick), m_guid, sizeof m_guid);
        const char* name = m_controller != nullptr ? g_sdl->SDL_GameControllerName(m_controller) : g_sdl->SDL_JoystickName(m_joystick);
        m_name = name != nullptr ? name : "Joystick";
        // A haptic device is opened only when the haptic subsystem started in MakeSdlJoystickHost.
        if (g_sdl->SDL_WasInit(SDL_INIT_HAPTIC) != 0 && g_sdl->SDL_JoystickIsHaptic(m_joystick) == SDL_TRUE) {
            if (SDL_Haptic* h = g_sdl->SDL_HapticOpenFromJoystick(m_joystick)) m_haptic = std::make_unique<CSdlHaptic>(h);
        }
        SetConnected(true);
        return true;
    }
    void Close() {
        m_haptic.reset();
        // A controller's joystick came from the controller, so only the controller is closed.
        if (m_controller != nullptr) g_sdl->SDL_GameControllerClose(m_controller);
        else if (m_joystick != nullptr) g_sdl->SDL_JoystickClose(m_joystick);
        m_controller = nullptr;
        m_joystick = nullptr;
        m_id = -1;
        SetConnected(false);
        // Clearing the snapshot makes a detached device read as at rest.
        m_state = DeviceState{};
    }
    bool Attached() const { return m_joystick != nullptr && g_sdl->SDL_JoystickGetAttached(m_joystick) == SDL_TRUE; }
    SDL_JoystickID Id() const { return m_id; }
    const char* Guid() const { return m_guid; }

    void Poll() override {
        if (m_joystick == nullptr) return;
        DeviceState& s = m_state;
        // Controller layout: axes 0 and 1 are the left stick, 2 and 3 the triggers, rotations 0
        // and 1 the right stick, and buttons follow SDL's controller button order.
        if (m_controller != nullptr) {
            SDL_GameController* c = m_controller;
            s.axes[0] = ScaleAxis(g_sdl->SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
            s.axes[1] = ScaleAxis(g_sdl->SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
            s.axes[2] = ScaleAxis(g_sdl->SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
            s.axes[3] = ScaleAxis(g_sdl->SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
            s.rotations[0] = ScaleAxis(g_sdl->SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
            s.rotations[1] = ScaleAxis(g_sdl->SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < kJoystickButtonCount; ++b) {
                s.buttons[b] = g_sdl->SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b));
            }
            // The D-pad becomes hat 0: up and right pressed together set SDL_HAT_UP |
            // SDL_HAT_RIGHT, which is SDL_HAT_RIGHTUP and gives 4500.
            uint8_t hat = 0;
            if (g_sdl->SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
            if (g_sdl->SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
            if (g_sdl->SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
            if (g_sdl->SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
            s.hats[0] = HatAngle(hat);
            return;
        }
        SDL_Joystick* j = m_joystick;
        // A raw joystick's first four axes fill axes and the next five fill rotations, nine in
        // all; further axes, buttons past kJoystickButtonCount and hats past four are not read.
        const int axes = std::min(g_sdl->SDL_JoystickNumAxes(j), 9);
        for (int a = 0; a < axes; ++a) {
            const int32_t v = ScaleAxis(g_sdl->SDL_JoystickGetAxis(j, a));
            if (a < 4) s.axes[a] = v;
            else s.rotations[a - 4] = v;
        }
        const int buttons = std::min(g_sdl->SDL_JoystickNumButtons(j), kJoystickButtonCount);
        for (int b = 0; b < buttons; ++b) s.buttons[b] = g_sdl->SDL_JoystickGetButton(j, b);
        const int hats = std::min(g_sdl->SDL_JoystickNumHats(j), 4);
        for (int h = 0; h < hats; ++h) s.hats[h] = HatAngle(g_sdl->SDL_JoystickGetHat(j, h));
    }

    std::string Name() const override { return m_name; }
    std::string ProductName() const override {
        const char* n = m_joystick != nullptr ? g_sdl->SDL_JoystickName(m_joystick) : nullptr;
        return n != nullptr ? n : m_name;
    }
    int AxisCount() const override {
        // Six matches the six values the controller path of Poll fills.
        if (m_controller != nullptr) return 6;
        return m_joystick != nullptr ? std::min(g_sdl->SDL_JoystickNumAxes(m_joystick), 9) : 0;
    }
    int ButtonCount() const override {
        if (m_controller != nullptr) return SDL_CONTROLLER_BUTTON_MAX;
        return m_joystick != nullptr ? std::min(g_sdl->SDL_JoystickNumButtons(m_joystick), kJoystickButtonCount) : 0;
    }
    int SubType() const override {
        if (m_controller != nullptr) return 4;
        switch (m_joystick != nullptr ? g_sdl->SDL_JoystickGetType(m_joystick) : SDL_JOYSTICK_TYPE_UNKNOWN) {
            case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return 4;
            case SDL_JOYSTICK_TYPE_WHEEL: return 6;
            case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return 3;
            case SDL_JOYSTICK_TYPE_THROTTLE: return 5;
            case SDL_JOYSTICK_TYPE_ARCADE_STICK: return 2;
            default: return 1;
        }
    }
    IHapticDevice* Haptic() override { return m_haptic.get(); }

private:
    SDL_GameController* m_controller = nullptr;
    SDL_Joystick* m_joystick = nullptr;
    SDL_JoystickID m_id = -1;
    char m_guid[33] = {};
    std::string m_name;
    std::unique_ptr<CSdlHaptic> m_haptic;
};

// Owns every joystick record it has opened and the SDL subsystems started for it.
class CSdlJoystickHost final : public IJoystickHost {
public:
    explicit CSdlJoystickHost(bool haptic) : m_haptic(haptic) {}
    ~CSdlJoystickHost() override {
        // Records close their SDL handles before the subsystems they came from are shut down.
        m_devices.clear();
        if (m_haptic) g_sdl->SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        g_sdl->SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    }

    // With SDL events ignored, SDL_JoystickUpdate is what brings in new states and attached or
    // detached devices. Records are never removed, so pointers from Joysticks stay valid while the
    // host lives. Returns true only when some device was opened; closing a detached one alone
    // returns false.
    bool Refresh() override {
        g_sdl->SDL_JoystickUpdate();
        bool changed = false;
        for (auto& d : m_devices) {
            if (d->Connected() && !d->Attached()) d->Close();
        }
        const int count = g_sdl->SDL_NumJoysticks();
        for (int i = 0; i < count; ++i) {
            const SDL_JoystickID id = g_sdl->SDL_JoystickGetDeviceInstanceID(i);
            bool known = false;
            // A device already open under this instance id is left alone.
            for (auto& d : m_devices) known = known || (d->Connected() && d->Id() == id);
            if (known) continue;
            char guid[33] = {};
            g_sdl->SDL_JoystickGetGUIDString(g_sdl->SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
            // A device that comes back takes the record it had (the first idle one of its kind).
            CSdlJoystick* record = nullptr;
            for (auto& d : m_devices) {
                if (!d->Connected() && std::strcmp(d->Guid(), guid) == 0) {
                    record = d.get();
                    break;
                }
            }
            std::unique_ptr<CSdlJoystick> fresh;
            if (record == nullptr) {
                fresh = std::make_unique<CSdlJoystick>();
                record = fresh.get();
            }
            // A fresh record that fails to open is dropped; a reused one stays idle for a later
            // try.
            if (!record->OpenIndex(i)) continue;
            if (fresh) m_devices.push_back(std::move(fresh));
            changed = true;
        }
        return changed;
    }
    // Includes the records of detached devices, which the host keeps for their return.
    std::vector<IInputDevice*> Joysticks() override {
        std::vector<IInputDevice*> out;
        out.reserve(m_devices.size());
        for (auto& d : m_devices) out.push_back(d.get());
        return out;
    }

private:
    bool m_haptic;
    std::vector<std::unique_ptr<CSdlJoystick>> m_devices;
};

}  // namespace

// Lists, in kSdlKinds order, each kind whose bit is set in queryBits.
std::vector<HapticEffectInfo> SdlOfferedEffects(unsigned int queryBits) {
    std::vector<HapticEffectInfo> out;
    for (const SdlKind& k : kSdlKinds) {
        if ((queryBits & k.bit) != 0) out.push_back(HapticEffectInfo{k.display, k.identifier, k.kind});
    }
    return out;
}

bool ToSdlEffect(const EffectParams& p, uint16_t type, SDL_HapticEffect& out, std::vector<uint16_t>& samples) {
    // Zeroed first so unused fields and the other union members read as 0, and samples is cleared
    // so a false return leaves nothing in it.
    std::memset(&out, 0, sizeof out);
    samples.clear();
    if (type == 0) return false;
    // With no direction given, the direction is the Cartesian vector (1, 0, 0); a given direction
    // replaces up to its first three components.
    SDL_HapticDirection dir{};
    dir.type = SDL_HAPTIC_CARTESIAN;
    dir.dir[0] = 1;
    if (p.hasDirection) {
        for (size_t i = 0; i < p.direction.size() && i < 3; ++i) dir.dir[i] = p.direction[i];
    }
    // Durations come in microseconds and go out in milliseconds, so 2500000 becomes 2500;
    // kInfiniteDuration becomes SDL_HAPTIC_INFINITY.
    const Uint32 length = p.duration == kInfiniteDuration ? SDL_HAPTIC_INFINITY : p.duration / 1000;
    // Trigger buttons are 0-based here and 1-based in SDL, where 0 means none: button 0 is written
    // as 1, and -1 as 0.
    const Uint16 button = p.triggerButton >= 0 ? static_cast<Uint16>(p.triggerButton + 1) : 0;
    const Uint16 interval = Ms16(p.triggerInterval);
    const Uint16 delay = Ms16(p.triggerDelay);
    // Without an envelope the attack and fade fields stay 0.
    const Uint16 attackLength = p.hasEnvelope ? Ms16(p.attackTime) : 0;
    const Uint16 attackLevel = p.hasEnvelope ? static_cast<Uint16>(Level(p.attackLevel, p.gain)) : 0;
    const Uint16 fadeLength = p.hasEnvelope ? Ms16(p.fadeTime) : 0;
    const Uint16 fadeLevel = p.hasEnvelope ? static_cast<Uint16>(Level(p.fadeLevel, p.gain)) : 0;
    const uint32_t g = p.gain;
    switch (type) {
        case SDL_HAPTIC_CONSTANT: {
            SDL_HapticConstant& e = out.constant;
            e.type = type, e.direction = dir, e.length = length, e.delay = delay, e.button = button, e.interval = interval;
            e.level = Level(p.magnitude, g);
            e.attack_length = attackLength, e.attack_level = attackLevel, e.fade_length = fadeLength, e.fade_level = fadeLevel;
            return true;
        }
        case SDL_HAPTIC_RAMP: {
            SDL_HapticRamp& e = out.ramp;
            e.type = type, e.direction = dir, e.length = length, e.delay = delay, e.button = button, e.interval = interval;
            e.start = Level(p.rampStart, g), e.end = Level(p.rampEnd, g);
            e.attack_length = attackLength, e.attack_level = attackLevel, e.fade_length = fadeLength, e.fade_level = fadeLevel;
            return true;
        }
        case SDL_HAPTIC_SINE:
        case SDL_HAPTIC_TRIANGLE:
        case SDL_HAPTIC_SAWTOOTHUP:
        case SDL_HAPTIC_SAWTOOTHDOWN: {
            SDL_HapticPeriodic& e = out.periodic;
            e.type = type, e.direction = dir, e.length = length, e.delay = delay, e.button = button, e.interval = interval;
            e.period = Ms16(p.periodic.period);
            e.magnitude = Level(p.periodic.magnitude, g);
            e.offset = Level(p.periodic.offset, g);
            e.phase = static_cast<Uint16>(p.periodic.phase % 36000);
            e.attack_length = attackLength, e.attack_level = attackLevel, e.fade_length = fadeLength, e.fade_level = fadeLevel;
            return true;
        }
        case SDL_HAPTIC_SPRING:
        case SDL_HAPTIC_DAMPER:
        case SDL_HAPTIC_INERTIA:
        case SDL_HAPTIC_FRICTION: {
            SDL_HapticCondition& e = out.condition;
            e.type = type, e.direction = dir, e.length = length, e.delay = delay, e.button = button, e.interval = interval;
            // The same values go to all three axes. Saturations and the dead band are unsigned and
            // not scaled by gain, and the centre ignores gain too.
            for (int a = 0; a < 3; ++a) {
                e.right_sat[a] = ULevel(p.condition.positiveSaturation);
                e.left_sat[a] = ULevel(p.condition.negativeSaturation);
                e.right_coeff[a] = Level(p.condition.positiveCoefficient, g);
                e.left_coeff[a] = Level(p.condition.negativeCoefficient, g);
                e.deadband[a] = ULevel(p.condition.deadBand);
                e.center[a] = Level(p.condition.offset);
            }
            return true;
        }
        case SDL_HAPTIC_CUSTOM: {
            // A custom force needs 1..255 channels and at least one sample.
            if (p.custom.channels == 0 || p.custom.channels > 255 || p.custom.samples.empty()) return false;
            samples.reserve(p.custom.samples.size());
            for (int32_t v : p.custom.samples) samples.push_back(static_cast<Uint16>(Level(v, g)));
            SDL_HapticCustom& e = out.custom;
            e.type = type, e.direction = dir, e.length = length, e.delay = delay, e.button = button, e.interval = interval;
            e.channels = static_cast<Uint8>(p.custom.channels);
            // A custom sample period of 0 falls back to the effect's own sample period.
            e.period = Ms16(p.custom.samplePeriod != 0 ? p.custom.samplePeriod : p.samplePeriod);
            // The count per channel is total / channels rounded down: 10 values over 3 channels
            // give 3.
            e.samples = static_cast<Uint16>(p.custom.samples.size() / p.custom.channels);
            e.data = samples.data();
            e.attack_length = attackLength, e.attack_level = attackLevel, e.fade_length = fadeLength, e.fade_level = fadeLevel;
            // Fewer samples than channels gives 0 per channel and a false return.
            return e.samples != 0;
        }
        default: return false;
    }
}

std::unique_ptr<IJoystickHost> MakeSdlJoystickHost(const std::string& programDirectory) {
    if (!g_sdl.Load()) {
        std::fprintf(stderr, "kestrel: %s; game devices cannot be read\n", g_sdl.Error().c_str());
        return nullptr;
    }
    // Hints are set before the subsystems start: SDL installs no signal handlers of its own, and
    // devices keep reporting while the program's window lacks focus.
    g_sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    g_sdl->SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (g_sdl->SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
    // Events are ignored because Refresh and Poll read state directly after SDL_JoystickUpdate.
    g_sdl->SDL_JoystickEventState(SDL_IGNORE);
    g_sdl->SDL_GameControllerEventState(SDL_IGNORE);
    // The file named by KESTREL_GAMECONTROLLERDB is added before the program directory's file; the
    // final 1 lets SDL close the stream it reads.
    if (const char* db = std::getenv("KESTREL_GAMECONTROLLERDB"); db != nullptr && *db != '\0') {
        g_sdl->SDL_GameControllerAddMappingsFromRW(g_sdl->SDL_RWFromFile(db, "rb"), 1);
    }
    if (!programDirectory.empty()) {
        const std::string local = programDirectory + "/gamecontrollerdb.txt";
        // The file is checked for with fopen first so SDL is not handed a missing file.
        if (FILE* f = std::fopen(local.c_str(), "rb")) {
            std::fclose(f);
            g_sdl->SDL_GameControllerAddMappingsFromRW(g_sdl->SDL_RWFromFile(local.c_str(), "rb"), 1);
        }
    }
    // A haptic subsystem that fails to start leaves the joysticks without force feedback rather
    // than failing the host.
    const bool haptic = g_sdl->SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    return std::make_unique<CSdlJoystickHost>(haptic);
}

}  // namespace kestrel
