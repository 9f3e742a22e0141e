// The game-input settings model (settings, players, commands, bindings) and its text form: the
// text the program pack carries, that bank elements hold and that settings files are saved as.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_names.h"

namespace kestrel {

class IInputDevice;

// One further input that must be active together with a binding's own input.
struct InputEntry {
    uint32_t kind = kInputNone;  // from the name table, 0 when the text names no row
    std::string text;            // the name as read
    uint32_t code = 0;
    int32_t row = -1;
};

struct InputBinding {
    std::string command;
    std::string text;  // the binding's own entry as read
    uint32_t code = 0;
    int32_t row = -1;
    std::vector<InputEntry> extras;
};

// Binding lists by device kind, in this order.
enum BindingList : int { kListMouse = 0, kListJoystick = 1, kListKeyboard = 2 };
// The binding list of a device kind, or -1 for none.
int BindingListOf(uint32_t kind);

struct InputCommand {
    std::string name;
    std::vector<InputBinding> lists[3];  // mouse, joystick, keyboard
};

struct InputPlayer {
    uint32_t deviceKind = kInputNone;  // kind of the device given at start
    IInputDevice* device = nullptr;    // null when none was available
    std::vector<InputCommand> commands;
    // Commands by name without regard to case (first of a name wins), built when the setting
    // starts: the hash of the name, then the command's position.
    std::vector<std::pair<uint32_t, int>> index;
};

struct InputSetting {
    std::string name;
    uint32_t preferred[3] = {kInputJoystick, kInputKeyboard, kInputMouse};
    std::vector<InputPlayer> players;
};

// Player numbers above this are read as belonging to no setting (a line such as "Player 99999999"
// would otherwise grow the list to that size).
inline constexpr long kMaxPlayerNumber = 1024;
// Lines longer than this are cut here.
inline constexpr size_t kMaxSettingsLine = 511;

struct SettingsReadResult {
    bool complete = true;  // false when reading stopped at a line it could not read
    int errorLine = 0;     // 1-based line where reading stopped or the first note was made
    std::string message;   // what went wrong, naming the line; empty when all went well
};

// Appends the settings of `text` to `settings`.
SettingsReadResult ReadSettingsText(std::string_view text, std::vector<InputSetting>& settings);
// The text form of `settings`; reading it back gives the same settings.
std::string WriteSettingsText(const std::vector<InputSetting>& settings);

// One binding line's text read into a binding, and a binding written as its line.
InputBinding ReadBindingLine(const std::string& command, std::string_view line);
std::string BindingLineText(const InputBinding& binding);

// Device kind names as the text uses them ("Mouse", "Joystick", "Keyboard"); empty for others.
const char* DeviceKindName(uint32_t kind);

// Upper-case ASCII copy, for names compared without regard to case.
std::string FoldInputName(std::string_view text);
bool SameName(std::string_view a, std::string_view b);
// A hash of a name that ignores ASCII letter case.
inline uint32_t NameHash(std::string_view text) {
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c)) * 16777619u;
    return h;
}

}  // namespace kestrel
