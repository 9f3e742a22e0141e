/*
 * Reads the tab-indented settings text into InputSetting values and writes them back. The number
 * of leading tabs gives a line's level: a setting name, then PreferredDevices or Player N, then a
 * command name, then a device-list heading, then one binding line. ReadBindingLine splits a
 * binding into its main entry and extras. BindingLineText joins them again and wraps an entry in
 * the speech markers when it would not read back as one entry. A level-1 line of any other kind
 * stops the read; other problems are noted and the read goes on.
 */
#include "input/input_settings.h"

#include <climits>

namespace kestrel {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal number after optional blanks and sign, as the C library reads one; 0 when none,
// clamped to the range of a long.
long ReadDecimal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (IsBlank(s[i]) || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // Digits stop being added once the value reaches 10^12, which keeps it inside a long long;
        // e.g. " 3x" gives 3 and "x" gives 0.
        if (v < 1000000000000LL) v = v * 10 + (s[i] - '0');
    }
    if (negative) v = -v;
    if (v > LONG_MAX) return LONG_MAX;
    if (v < LONG_MIN) return LONG_MIN;
    return static_cast<long>(v);
}

void ReadPreferredDevices(std::string_view rest, InputSetting* setting) {
    size_t i = 0;
    while (i < rest.size() && (IsBlank(rest[i]) || rest[i] == '=')) ++i;
    uint32_t kinds[3];
    int count = 0;
    struct Known {
        std::string_view name;
        uint32_t kind;
    };
    static constexpr Known kKnown[] = {
        {"Joystick", kInputJoystick}, {"Keyboard", kInputKeyboard}, {"Mouse", kInputMouse}, {"Speech", kInputNone}};
    // At each position the known names are tried without case, and an unknown character is skipped
    // on its own. At most three kinds are kept; Speech is read but stored nowhere. E.g.
    // "=Joystick;Keyboard" gives Joystick, Keyboard.
    while (i < rest.size() && count < 3) {
        bool matched = false;
        for (const Known& k : kKnown) {
            if (StartsWithNoCase(rest.substr(i), k.name)) {
                i += k.name.size() + 1;  // the name and the one character after it
                if (k.kind != kInputNone) kinds[count++] = k.kind;
                matched = true;
                break;
            }
        }
        if (!matched) ++i;
    }
    // A PreferredDevices line before any setting is read and dropped; only the first count entries
    // of preferred are overwritten, and the others keep their values.
    if (setting == nullptr) return;
    for (int k = 0; k < count; ++k) setting->preferred[k] = kinds[k];
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '+'; }

constexpr std::string_view kSpeechBegin = "SPEECH_BEGIN[";
constexpr std::string_view kSpeechEnd = "]SPEECH_END";

// Splits a binding line into its entries' texts.
std::vector<std::string> SplitEntries(std::string_view content) {
    // Entries are split at runs of spaces, tabs and '+'. An entry that starts with SPEECH_BEGIN[
    // runs to the next ]SPEECH_END with its separators, or to the end of the line if none follows;
    // e.g. "SPEECH_BEGIN[open door]SPEECH_END+KEY_VK_A" gives "open door" and "KEY_VK_A".
    std::vector<std::string> entries;
    size_t i = 0;
    while (i < content.size()) {
        while (i < content.size() && IsSeparator(content[i])) ++i;
        if (i >= content.size()) break;
        std::string_view rest = content.substr(i);
        // The marker is matched with case, and only where an entry begins.
        if (rest.substr(0, kSpeechBegin.size()) == kSpeechBegin) {
            size_t start = i + kSpeechBegin.size();
            size_t end = content.find(kSpeechEnd, start);
            if (end == std::string_view::npos) {
                entries.emplace_back(content.substr(start));
                break;
            }
            entries.emplace_back(content.substr(start, end - start));
            i = end + kSpeechEnd.size();
            continue;
        }
        size_t start = i;
        while (i < content.size() && !IsSeparator(content[i])) ++i;
        entries.emplace_back(content.substr(start, i - start));
    }
    return entries;
}

}  // namespace

InputBinding ReadBindingLine(const std::string& command, std::string_view content) {
    // The first entry becomes the main one and each later entry an extra. A name not in the table
    // keeps its text with row -1; the main code is then 0, and an extra keeps its default kind and
    // code.
    InputBinding binding;
    binding.command = command;
    std::vector<std::string> entries = SplitEntries(content);
    for (size_t e = 0; e < entries.size(); ++e) {
        const int row = FindInputRow(entries[e]);
        if (e == 0) {
            binding.text = entries[e];
            binding.row = row;
            binding.code = row >= 0 ? InputRow(row).code : 0;
        } else {
            InputEntry extra;
            extra.text = entries[e];
            extra.row = row;
            if (row >= 0) {
                extra.kind = InputRow(row).kind;
                extra.code = InputRow(row).code;
            }
            binding.extras.push_back(std::move(extra));
        }
    }
    return binding;
}

namespace {

// An entry's text as the writer puts it: plain when it reads back as one entry, else between
// the speech markers.
void AppendEntryText(std::string& out, const std::string& text, int32_t row) {
    // A known main entry is written by its table name, so key_vk_a is saved as KEY_VK_A.
    if (row >= 0) {
        out += InputRow(row).name;
        return;
    }
    // An empty entry keeps its place only between the markers.
    bool plain = !text.empty() && text.find(kSpeechBegin) == std::string::npos;
    // A separator inside the text would split it on reading, so it forces the markers; "open door"
    // is written as SPEECH_BEGIN[open door]SPEECH_END.
    for (char c : text) {
        if (IsSeparator(c)) plain = false;
    }
    if (plain) {
        out += text;
    } else {
        out += kSpeechBegin;
        out += text;
        out += kSpeechEnd;
    }
}

}  // namespace

std::string BindingLineText(const InputBinding& binding) {
    std::string out;
    // A binding with no entries at all gives an empty line.
    if (binding.row < 0 && binding.text.empty() && binding.extras.empty()) return out;
    AppendEntryText(out, binding.text, binding.row);
    for (const InputEntry& extra : binding.extras) {
        out += '+';
        // Extras get row -1, so they are always written from their text as read, never by table
        // name.
        AppendEntryText(out, extra.text, -1);
    }
    return out;
}

int BindingListOf(uint32_t kind) {
    // Gives -1 for kInputNone or any unknown value, which Value treats as having no bindings.
    switch (kind) {
        case kInputMouse: return kListMouse;
        case kInputJoystick: return kListJoystick;
        case kInputKeyboard: return kListKeyboard;
        default: return -1;
    }
}

const char* DeviceKindName(uint32_t kind) {
    switch (kind) {
        case kInputMouse: return "Mouse";
        case kInputJoystick: return "Joystick";
        case kInputKeyboard: return "Keyboard";
        default: return "";
    }
}

std::string FoldInputName(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Upper(c);
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    // Different lengths never match; ASCII letters compare without case and other bytes compare as
    // they are.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

SettingsReadResult ReadSettingsText(std::string_view text, std::vector<InputSetting>& settings) {
    // Settings are appended to the vector given, not replaced. loose takes players that have no
    // place (a number below 1 or above kMaxPlayerNumber, or no setting yet), so their commands are
    // read and dropped.
    SettingsReadResult result;
    InputSetting* setting = nullptr;
    InputPlayer loose;  // a player that belongs to no setting
    InputPlayer* player = nullptr;
    bool playerInSetting = false;
    size_t playerIndex = 0;
    int commandIndex = -1;  // in the current player
    int deviceList = -1;
    auto note = [&](int line, std::string message) {
        // Only the first message is kept, and a note does not change complete.
        if (!result.message.empty()) return;
        result.errorLine = line;
        result.message = "line " + std::to_string(line) + ": " + std::move(message);
    };
    // The current player through its index: the list may grow under it.
    auto currentPlayer = [&]() -> InputPlayer* {
        if (player == nullptr) return nullptr;
        if (playerInSetting) return setting != nullptr && playerIndex < setting->players.size() ? &setting->players[playerIndex] : nullptr;
        return &loose;
    };

    size_t pos = 0;
    int lineNumber = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // After a last line that has no newline, pos becomes size+1 and the loop ends; a trailing
        // \r from CRLF text is dropped.
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxSettingsLine) {
            note(lineNumber, "line longer than " + std::to_string(kMaxSettingsLine) + " bytes, cut there");
            line = line.substr(0, kMaxSettingsLine);
        }
        if (line.empty()) continue;
        size_t level = 0;
        while (level < line.size() && line[level] == '\t') ++level;
        // Only leading tabs count as levels, and a line with more than four is skipped; a line
        // indented with spaces reads as a new setting name.
        if (level > 4) continue;
        std::string_view content = line.substr(level);

        switch (level) {
            case 0:
                settings.emplace_back();
                setting = &settings.back();
                setting->name = std::string(content);
                // With no current player, commands and bindings before the next Player line are
                // dropped.
                player = nullptr;
                commandIndex = -1;
                break;
            case 1:
                if (StartsWithNoCase(content, "PreferredDevices")) {
                    ReadPreferredDevices(content.substr(16), setting);
                } else if (StartsWithNoCase(content, "Player")) {
                    // The number follows the six letters of Player, e.g. "Player 2" gives 2.
                    long n = ReadDecimal(content.substr(6));
                    if (n > kMaxPlayerNumber) {
                        note(lineNumber, "player number " + std::to_string(n) + " is above " +
                                             std::to_string(kMaxPlayerNumber) + "; the player is ignored");
                    }
                    commandIndex = -1;
                    if (n >= 1 && n <= kMaxPlayerNumber && setting != nullptr) {
                        // The list of players grows to the number given: Player 3 alone makes
                        // three players, the first two empty. Naming a player again starts it
                        // afresh and drops its earlier commands.
                        if (setting->players.size() < static_cast<size_t>(n)) setting->players.resize(static_cast<size_t>(n));
                        setting->players[static_cast<size_t>(n - 1)] = InputPlayer{};
                        playerIndex = static_cast<size_t>(n - 1);
                        playerInSetting = true;
                    } else {
                        loose = InputPlayer{};
                        playerInSetting = false;
                    }
                    player = &loose;  // marks that a player is current
                } else {
                    // Settings read so far stay in the vector, and complete is false.
                    result.complete = false;
                    result.errorLine = lineNumber;
                    result.message = "line " + std::to_string(lineNumber) + ": \"" +
                                     std::string(content.substr(0, 40)) +
                                     "\" is neither PreferredDevices nor a Player line; reading stopped here";
                    return result;
                }
                break;
            case 2:
                if (InputPlayer* p = currentPlayer()) {
                    InputCommand command;
                    command.name = std::string(Trim(content));
                    p->commands.push_back(std::move(command));
                    commandIndex = static_cast<int>(p->commands.size()) - 1;
                } else {
                    // A command line before any player has no place; commandIndex -1 makes its
                    // bindings drop.
                    commandIndex = -1;
                }
                break;
            case 3:
                // Heading names match without case; an unknown heading sets -1, so the bindings
                // under it are dropped.
                deviceList = SameName(content, "Mouse") ? kListMouse
                             : SameName(content, "Joystick") ? kListJoystick
                             : SameName(content, "Keyboard") ? kListKeyboard
                                                              : -1;
                break;
            case 4: {
                InputPlayer* p = currentPlayer();
                // A binding needs a current player, command and heading, or the line is ignored.
                if (p == nullptr || commandIndex < 0 || deviceList < 0) break;
                InputCommand& command = p->commands[static_cast<size_t>(commandIndex)];
                command.lists[deviceList].push_back(ReadBindingLine(command.name, content));
                break;
            }
            default: break;
        }
    }
    return result;
}

std::string WriteSettingsText(const std::vector<InputSetting>& settings) {
    std::string out;
    for (const InputSetting& setting : settings) {
        out += setting.name;
        // Lines end in CRLF; the reader strips the CR.
        out += "\r\n\tPreferredDevices=";
        bool first = true;
        for (uint32_t kind : setting.preferred) {
            // Only kinds 1 to 3 are written, joined by ';'. The reader skips the one character
            // after each name, so the line reads back the same.
            if (kind < kInputMouse || kind > kInputKeyboard) continue;
            if (!first) out += ';';
            out += DeviceKindName(kind);
            first = false;
        }
        out += "\r\n";
        for (size_t p = 0; p < setting.players.size(); ++p) {
            // Every player is written, empty ones too, so player numbers read back unchanged.
            out += "\tPlayer " + std::to_string(p + 1) + "\r\n";
            for (const InputCommand& command : setting.players[p].commands) {
                out += "\t\t" + command.name + "\r\n";
                static constexpr uint32_t kOrder[3] = {kInputMouse, kInputJoystick, kInputKeyboard};
                // Each command gets all three headings even when a list is empty; list number
                // `list` is written under the heading for kOrder[list].
                for (int list = 0; list < 3; ++list) {
                    out += "\t\t\t";
                    out += DeviceKindName(kOrder[list]);
                    out += "\r\n";
                    for (const InputBinding& binding : command.lists[list]) {
                        out += "\t\t\t\t" + BindingLineText(binding) + "\r\n";
                    }
                }
            }
        }
    }
    return out;
}

}  // namespace kestrel
