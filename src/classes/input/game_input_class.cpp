// GameInput: the settings of a program's controls, started for one kind of game, read as the
// values of named commands per player.
#include <memory>
#include <string>
#include <vector>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/input/input_classes.h"
#include "classes/input/input_support.h"
#include "input/binding_capture.h"
#include "input/force_feedback.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"
#include "platform/platform.h"

namespace kestrel {

// Methods are 1 … 15 and kGameInputSplit is 16, so the eight constants are numbered 17 … 24.
enum GameInputMember : uint32_t {
    kStart = 1, kStop, kGetPlayerCount, kLoadSettings, kSetupDialog, kSaveSettings, kGetDeviceValue,
    kGetPlayerDeviceType, kGetSettingCount, kGetCurrentSettingName, kGetCurrentSettingIndex, kGetSettingName,
    kHasFFSupport, kGetFFDevice, kIsStarted, kGameInputSplit,
    kSetupError = kGameInputSplit + 1, kSetupOk, kSetupCancel, kDeviceInvalid, kDeviceKeyboard, kDeviceJoystick,
    kDeviceMouse, kDeviceUnknown,
};

constexpr MemberEntry kGameInputTable[] = {
    {kClassGameInput, "GameInput", 0, 0},
    {kStart, "Start", 0, 0},
    {kStop, "Stop", 0, 0},
    {kGetPlayerCount, "GetPlayerCount", 0, 0},
    {kLoadSettings, "LoadSettings", 0, 0},
    {kSetupDialog, "SetupDialog", 0, 0},
    {kSaveSettings, "SaveSettings", 0, 0},
    {kGetDeviceValue, "GetDeviceValue", 0, 0},
    {kGetPlayerDeviceType, "GetPlayerDeviceType", 0, 0},
    {kGetSettingCount, "GetSettingCount", 0, 0},
    {kGetCurrentSettingName, "GetCurrentSettingName", 0, 0},
    {kGetCurrentSettingIndex, "GetCurrentSettingIndex", 0, 0},
    {kGetSettingName, "GetSettingName", 0, 0},
    {kHasFFSupport, "HasFFSupport", 0, 0},
    {kGetFFDevice, "GetFFDevice", 0, 0},
    {kIsStarted, "IsStarted", 0, 0},
    {kSetupError, "SETUP_ERROR", 0, kMemberConstant},
    {kSetupOk, "SETUP_OK", 0, kMemberConstant},
    {kSetupCancel, "SETUP_CANCEL", 0, kMemberConstant},
    {kDeviceInvalid, "DEVICE_INVALID", 0, kMemberConstant},
    {kDeviceKeyboard, "DEVICE_KEYBOARD", 0, kMemberConstant},
    {kDeviceJoystick, "DEVICE_JOYSTICK", 0, kMemberConstant},
    {kDeviceMouse, "DEVICE_MOUSE", 0, kMemberConstant},
    {kDeviceUnknown, "DEVICE_UNKNOWN", 0, kMemberConstant},
};

// Values in constant-entry order: SETUP_ERROR 0, SETUP_OK 1, SETUP_CANCEL 2, then DEVICE_INVALID
// 0, KEYBOARD 1, JOYSTICK 2, MOUSE 3, UNKNOWN 4.
constexpr ConstantFn kGameInputConstants[] = {
    ConstantInt<0>, ConstantInt<1>, ConstantInt<2>, ConstantInt<0>, ConstantInt<1>, ConstantInt<2>, ConstantInt<3>, ConstantInt<4>,
};

// Hand-off to CIFFDevice::Construct. It holds an owner and a device only while GetFFDevice's
// NewBuiltin call runs.
PendingFFDevice g_pendingFFDevice;

namespace {

// Only one GameInput of the process runs at a time.
const void* g_startedObject = nullptr;

bool IsDefault(const CValue& v) { return v.IsDefault() || (v.IsInt() && v.Int() == static_cast<int32_t>(0x80000000u)); }

class CIGameInput final : public CIBaseClassImpl {
public:
    CIGameInput(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    // Frees the default-object slot if this holds it. Then stops, which deletes its FFDevices and
    // releases the started slot, before taking the manager out of the input service.
    ~CIGameInput() override {
        if (m_interpreter->StaticObject(kClassGameInput) == this) m_interpreter->SetStaticObject(kClassGameInput, nullptr);
        StopAll();
        if (auto* service = static_cast<CInputService*>(m_interpreter->Extension("input"))) service->Remove(m_manager.get());
    }

    void Construct() override {
        CInterpretor& x = *m_interpreter;
        // An optional window argument is kept by handle; DependsOn and WindowSet use it.
        if (x.ArgCount() >= 1 && x.Arg(0).IsObjectOfClass(kClassWindowCode)) m_window = x.Arg(0).Object()->Handle();
        CInputService& service = CInputService::Of(x);
        Platform* host = x.Host();
        // Keyboard state comes from the host's windows; it is null when there is no host or no
        // windows.
        const CHostInputState* keys = host != nullptr && host->windows ? host->windows->InputState() : nullptr;
        m_manager = std::make_unique<CInputManager>(service.Joysticks(), keys);
        service.Add(m_manager.get());
        // A second argument names or numbers a pack element to load settings from. Otherwise the
        // current module's game-input text is used, when it is not empty.
        if (x.ArgCount() >= 2 && !IsDefault(x.Arg(1))) {
            LoadFrom(1);
        } else if (CPackReader* reader = x.Reader(); reader != nullptr && reader->CurrentModule() != nullptr) {
            const std::string& text = reader->CurrentModule()->GameInputText();
            if (!text.empty()) m_manager->ReadSettings(text);
        }
        Register();
    }

    // The program's default game input lives to the end of the run.
    bool IsKeptAlive() override {
        // Kept while referenced, or while it is the interpreter's default GameInput object.
        return References() > 0 || m_interpreter->StaticObject(kClassGameInput) == this;
    }

    bool DependsOn(CIBaseClassImpl* object) override {
        // Depends only on the window whose handle it was given at construction.
        return m_window != nullptr && object != nullptr && object->Handle() == m_window;
    }

    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        CInputManager& m = *m_manager;
        switch (member) {
            case kStart: ResultInt(x, Start() ? 1 : 0); return;
            case kStop: StopAll(); return;
            case kGetPlayerCount: ResultInt(x, m.PlayerCount()); return;
            case kLoadSettings: {
                // Settings are not replaced while started (result 0). Otherwise they are cleared
                // first, so no argument or an empty string leaves no settings and gives 0.
                if (m.Started()) return ResultInt(x, 0);
                m.Clear();
                if (x.ArgCount() < 1 || (x.Arg(0).Type() == VALUE_STRING && x.ArgText(0)[0] == '\0')) return ResultInt(x, 0);
                const CValue& v = x.Arg(0);
                // Any value other than a string or an integer raises an argument-type error.
                if (v.Type() != VALUE_STRING && !v.IsInt()) Raise(kErrArgumentType);
                ResultInt(x, LoadFrom(0) ? 1 : 0);
                return;
            }
            case kSetupDialog: {
                CIBaseClassImpl* parent = nullptr;
                // The optional argument must be a window object, else an argument-type error is
                // raised.
                if (x.ArgCount() >= 1 && !IsDefault(x.Arg(0))) {
                    if (!x.Arg(0).IsObjectOfClass(kClassWindowCode)) Raise(kErrArgumentType);
                    parent = x.Arg(0).Object();
                }
                (void)parent;
                // 1 (SETUP_OK) when the dialog was accepted and 2 (SETUP_CANCEL) otherwise.
                ResultInt(x, SetupDialog() ? 1 : 2);
                return;
            }
            case kSaveSettings: {
                if (x.ArgCount() < 1 || IsDefault(x.Arg(0)) || x.Arg(0).Type() != VALUE_STRING) return ResultInt(x, 0);
                const std::string path = x.ArgText(0);
                // Saving runs with the manager stopped. Resume restarts it the way it was started,
                // and only if it was running.
                const Restart restart = Suspend();
                const bool ok = m.SaveSettings(path);
                Resume(restart);
                ResultInt(x, ok ? 1 : 0);
                return;
            }
            case kGetDeviceValue: {
                int player = 0;
                std::string command;
                // The first two arguments may come in either order: a string is the command and a
                // number is the player. ("Fire", 1) and (1, "Fire") both read player 1's Fire.
                for (int i = 0; i < x.ArgCount() && i < 2; ++i) {
                    const CValue& v = x.Arg(i);
                    if (v.Type() == VALUE_STRING) command = x.ArgText(i);
                    else if (v.IsInt() || v.IsFloat()) player = IsDefault(v) ? 0 : x.ArgInt(i);
                }
                ResultInt(x, m.Value(player, command));
                return;
            }
            case kGetPlayerDeviceType: {
                // The manager's kinds map onto the DEVICE_ constants: keyboard 1, joystick 2,
                // mouse 3, anything else 0.
                switch (m.PlayerDeviceKind(PlayerArg())) {
                    case kInputKeyboard: return ResultInt(x, 1);
                    case kInputJoystick: return ResultInt(x, 2);
                    case kInputMouse: return ResultInt(x, 3);
                    default: return ResultInt(x, 0);
                }
            }
            case kGetSettingCount: ResultInt(x, m.SettingCount()); return;
            case kGetCurrentSettingName: ResultText(x, m.SettingName(m.CurrentIndex())); return;
            case kGetCurrentSettingIndex: ResultInt(x, m.CurrentIndex()); return;
            case kGetSettingName: {
                // Defaults to the current setting when started, else to setting 0. An explicit
                // index replaces either.
                int index = m.Started() ? m.CurrentIndex() : 0;
                if (x.ArgCount() >= 1 && !IsDefault(x.Arg(0))) index = NumberArg(x, 0);
                ResultText(x, m.SettingName(index));
                return;
            }
            case kHasFFSupport: {
                IInputDevice* d = m.PlayerDevice(PlayerArg());
                // A player's device supports force feedback when it has a haptic interface.
                ResultInt(x, d != nullptr && d->Haptic() != nullptr ? 1 : 0);
                return;
            }
            case kGetFFDevice: {
                IInputDevice* d = m.PlayerDevice(PlayerArg());
                if (d == nullptr || d->Haptic() == nullptr) return ResultInt(x, 0);
                CValue out;
                // The pending record is set just before creation and cleared after it, on both the
                // normal and the throwing path, so no later construction sees stale values.
                g_pendingFFDevice = PendingFFDevice{this, d};
                try {
                    x.NewBuiltin(kClassFFDeviceCode, out);
                } catch (...) {
                    g_pendingFFDevice = {};
                    throw;
                }
                g_pendingFFDevice = {};
                // Kept so StopAll can delete it. The FFDevice's destructor removes it again
                // through ForgetFFDevice.
                if (CIBaseClassImpl* o = out.Object()) m_ffDevices.push_back(o);
                x.Result() = out;
                return;
            }
            case kIsStarted: ResultInt(x, m.Started() ? 1 : 0); return;
            default: return;
        }
    }

    // Removes the first matching pointer; does nothing when the device is not listed.
    void Forget(CIBaseClassImpl* device) {
        for (size_t i = 0; i < m_ffDevices.size(); ++i) {
            if (m_ffDevices[i] == device) {
                m_ffDevices.erase(m_ffDevices.begin() + static_cast<long>(i));
                return;
            }
        }
    }

private:
    // How the manager was last started (by name or by index), plus whether it was running when
    // Suspend was called.
    struct Restart {
        bool was = false;
        bool byName = false;
        int index = -1;
        std::string name;
    };

    // Player number from the first argument; 0 when missing or left out.
    int PlayerArg() {
        CInterpretor& x = *m_interpreter;
        if (x.ArgCount() < 1 || IsDefault(x.Arg(0))) return 0;
        return NumberArg(x, 0);
    }

    bool LoadFrom(int arg) {
        CInterpretor& x = *m_interpreter;
        const CValue& v = x.Arg(arg);
        CPackReader* reader = x.Reader();
        CElement* element = nullptr;
        if (reader != nullptr) {
            if (v.Type() == VALUE_STRING) element = reader->FindElement(x.ArgText(arg), kBankBinary);
            else if (v.IsInt()) element = reader->ElementByNumber(v.Int(), kBankBinary);
        }
        // A missing element raises 14; a text that reads only in part is a result of 0.
        if (element == nullptr) Raise(kErrArgumentType);
        // No stream gives false. The stream is rewound to 0 before the settings are read.
        std::unique_ptr<CStream> stream = element->OpenStream(0);
        if (!stream) return false;
        stream->Seek(0, 0);
        return m_manager->ReadSettings(*stream);
    }

    // With a window given, true while that handle still has an object; otherwise true when any
    // window object exists.
    bool WindowSet() {
        CInterpretor& x = *m_interpreter;
        if (m_window != nullptr) return m_window->object != nullptr;
        return x.FirstObject(kClassWindowCode) != nullptr;
    }

    // Fails while any GameInput in the process is started, or with no window. A string starts a
    // setting by name and a number by index. With no argument the module's configured index is
    // used if in range: configured 5 with 3 settings starts setting 0.
    bool Start() {
        CInterpretor& x = *m_interpreter;
        if (g_startedObject != nullptr) return false;
        if (!WindowSet()) return false;
        bool ok = false;
        Restart how;
        if (x.ArgCount() >= 1 && x.Arg(0).Type() == VALUE_STRING) {
            how.byName = true;
            how.name = x.ArgText(0);
            ok = m_manager->Start(how.name);
        } else {
            if (x.ArgCount() >= 1 && !IsDefault(x.Arg(0))) {
                how.index = NumberArg(x, 0);
            } else {
                CPackModule* module = x.Reader() != nullptr ? x.Reader()->CurrentModule() : nullptr;
                const uint32_t configured = module != nullptr ? module->DefaultGameInputConfig() : 0;
                how.index = configured < static_cast<uint32_t>(m_manager->SettingCount()) ? static_cast<int>(configured) : 0;
            }
            ok = m_manager->Start(how.index);
        }
        if (ok) {
            // Claims the process-wide slot and records how it started, for Resume.
            g_startedObject = this;
            m_startedBy = how;
        }
        return ok;
    }

    void StopAll() {
        std::vector<CIBaseClassImpl*> devices;
        // The list is emptied before deleting. Each deleted FFDevice calls Forget from its
        // destructor, which then finds an empty list instead of changing the vector being looped
        // over.
        devices.swap(m_ffDevices);
        for (CIBaseClassImpl* d : devices) {
            if (d->Alive()) m_interpreter->DeleteObject(d);
        }
        if (m_manager) m_manager->Stop();
        // Releases the process-wide slot only when this object holds it.
        if (g_startedObject == this) g_startedObject = nullptr;
    }

    Restart Suspend() {
        Restart r = m_startedBy;
        r.was = m_manager->Started();
        if (r.was) StopAll();
        return r;
    }
    void Resume(const Restart& r) {
        // Restarts only if it was running and no other GameInput took the slot meanwhile; a failed
        // start leaves it stopped.
        if (!r.was || g_startedObject != nullptr) return;
        const bool ok = r.byName ? m_manager->Start(r.name) : m_manager->Start(r.index);
        if (ok) g_startedObject = this;
    }

    // Copies every setting into the dialog model with each binding as a text line (three lists per
    // command). The manager stays stopped while the dialog runs. On acceptance the lines are
    // parsed back and replace all settings; otherwise the settings are left unchanged.
    bool SetupDialog() {
        Platform* host = m_interpreter->Host();
        GameInputSetupModel model;
        for (const InputSetting& s : m_manager->Settings()) {
            GameInputSetupModel::Setting out;
            out.name = s.name;
            for (int i = 0; i < 3; ++i) out.preferred[i] = s.preferred[i];
            for (const InputPlayer& p : s.players) {
                GameInputSetupModel::Player player;
                for (const InputCommand& c : p.commands) {
                    GameInputSetupModel::Command command;
                    command.name = c.name;
                    for (int l = 0; l < 3; ++l) {
                        for (const InputBinding& b : c.lists[l]) command.bindings[l].push_back(BindingLineText(b));
                    }
                    player.commands.push_back(std::move(command));
                }
                out.players.push_back(std::move(player));
            }
            model.settings.push_back(std::move(out));
        }
        const Restart restart = Suspend();
        // The capture object lives on the stack, so the model's pointer to it is cleared as soon
        // as the dialog returns.
        CBindingCapture capture(CInputService::Of(*m_interpreter).Joysticks());
        model.capture = &capture;
        bool ok = false;
        // With no host dialog, ok stays false and the caller reports 2.
        if (host != nullptr && host->gameInputSetup) ok = host->gameInputSetup->Run(nullptr, model);
        model.capture = nullptr;
        if (ok) {
            std::vector<InputSetting> edited;
            for (const auto& s : model.settings) {
                InputSetting setting;
                setting.name = s.name;
                for (int i = 0; i < 3; ++i) setting.preferred[i] = s.preferred[i];
                for (const auto& p : s.players) {
                    InputPlayer player;
                    for (const auto& c : p.commands) {
                        InputCommand command;
                        command.name = c.name;
                        for (int l = 0; l < 3; ++l) {
                            // Each line is read back together with its command's name.
                            for (const std::string& line : c.bindings[l]) command.lists[l].push_back(ReadBindingLine(c.name, line));
                        }
                        player.commands.push_back(std::move(command));
                    }
                    setting.players.push_back(std::move(player));
                }
                edited.push_back(std::move(setting));
            }
            m_manager->Settings() = std::move(edited);
        }
        Resume(restart);
        return ok;
    }

    std::unique_ptr<CInputManager> m_manager;
    ObjectHandle* m_window = nullptr;
    std::vector<CIBaseClassImpl*> m_ffDevices;
    Restart m_startedBy;
};

}  // namespace

// The owner is known only as a base pointer, so its class code is checked before the cast. A null
// owner (an FFDevice not made by GetFFDevice) is ignored.
void ForgetFFDevice(CIBaseClassImpl* owner, CIBaseClassImpl* device) {
    if (owner != nullptr && owner->ClassCode() == kClassGameInput) static_cast<CIGameInput*>(owner)->Forget(device);
}

extern const ClassDefinition kGameInputClass = {
    kClassGameInput, kGameInputTable, std::size(kGameInputTable), kGameInputSplit, kGameInputConstants,
    std::size(kGameInputConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIGameInput(x, d); },
};

}  // namespace kestrel
