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
