// The game-input setup dialog, in which a player rebinds commands. The dialog edits a plain
// copy of the settings: names, preferred device kinds, and per command one binding line per
// device kind (the text a settings file holds on a binding line, "KEY_VK_CONTROL+KEY_VK_A").
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {

class INativeWindow;

// What the dialog asks while it waits for the player to press what a binding should be. The
// answers are binding line texts ("KEY_VK_A", "JOY_BUTTON3"), empty when the input has no name.
class IBindingCapture {
public:
    virtual ~IBindingCapture() = default;
    // Capturing starts: what is held or pushed now is the resting state, not a choice.
    virtual void Begin() = 0;
    // A key by virtual-key code; the keys held with it (earlier virtual-key codes) become the
    // binding's further entries.
    virtual std::string KeyBinding(uint32_t vk, const std::vector<uint32_t>& held) = 0;
    // A mouse button: 0 left, 1 right, 2 middle, 3 the fourth.
    virtual std::string MouseBinding(uint32_t button) = 0;
    // Polls the game devices: the first joystick input pressed or pushed well past its rest since
    // Begin, else empty.
    virtual std::string PollJoystick() = 0;
};

// The device lists of a command, in the order of GameInputSetupModel::Command::bindings.
enum GameInputSetupList : int { kSetupListMouse = 0, kSetupListJoystick = 1, kSetupListKeyboard = 2 };

struct GameInputSetupModel {
    struct Command {
        std::string name;
        std::vector<std::string> bindings[3];  // mouse, joystick, keyboard
    };
    struct Player {
        std::vector<Command> commands;
    };
    struct Setting {
        std::string name;
        uint32_t preferred[3] = {2, 3, 1};
        std::vector<Player> players;
    };
    std::vector<Setting> settings;
    // Names what the player presses while the dialog captures a binding; null: bindings are
    // typed only.
    IBindingCapture* capture = nullptr;
};

class IGameInputSetup {
public:
    virtual ~IGameInputSetup() = default;
    // Runs the modal dialog over `model`; true when it ended with OK (the model holds the edits).
    virtual bool Run(INativeWindow* parent, GameInputSetupModel& model) = 0;
};

// Without a display: the dialog answers as cancelled, unless a test scripts it.
class CHeadlessGameInputSetup final : public IGameInputSetup {
public:
    std::function<bool(GameInputSetupModel&)> script;
    bool Run(INativeWindow*, GameInputSetupModel& model) override { return script ? script(model) : false; }
};

}  // namespace kestrel
