/*
 * Builds one fixed table of 277 input rows on first use: joystick rows, then mouse rows, then
 * keyboard rows. Each row has its kind, upper-case name, code, group and index, and a map leads
 * from name to row. InputRow reads a row by position, and FindInputRow finds one by name without
 * regard to case. Codes restart at 1 for each kind, so a row's position and its code differ.
 */
#include "input/input_names.h"

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

namespace kestrel {

namespace {

// A keyboard row given by hand: its name, its code within the keyboard kind, and the virtual-key
// number that becomes the row's index.
struct KeyName {
    const char* name;
    uint32_t code;
    uint32_t vk;
};

// Keyboard rows in table order; their codes run 1 to 117, the two Windows keys taking the codes
// that follow Z in virtual-key order.
constexpr KeyName kNamedKeys[] = {
    {"KEY_VK_BACK", 1, 8}, {"KEY_VK_TAB", 2, 9}, {"KEY_VK_CLEAR", 3, 12}, {"KEY_VK_RETURN", 4, 13},
    {"KEY_VK_SHIFT", 5, 16}, {"KEY_VK_CONTROL", 6, 17}, {"KEY_VK_MENU", 7, 18}, {"KEY_VK_LSHIFT", 8, 160},
    {"KEY_VK_LCONTROL", 9, 162}, {"KEY_VK_LMENU", 10, 164}, {"KEY_VK_LWIN", 73, 91}, {"KEY_VK_RSHIFT", 11, 161},
    {"KEY_VK_RCONTROL", 12, 163}, {"KEY_VK_RMENU", 13, 165}, {"KEY_VK_RWIN", 74, 92}, {"KEY_VK_PAUSE", 14, 19},
    {"KEY_VK_CAPITAL", 15, 20}, {"KEY_VK_ESCAPE", 16, 27}, {"KEY_VK_CONVERT", 17, 28}, {"KEY_VK_NONCONVERT", 18, 29},
    {"KEY_VK_ACCEPT", 19, 30}, {"KEY_VK_MODECHANGE", 20, 31}, {"KEY_VK_SPACE", 21, 32}, {"KEY_VK_PRIOR", 22, 33},
    {"KEY_VK_NEXT", 23, 34}, {"KEY_VK_END", 24, 35}, {"KEY_VK_HOME", 25, 36}, {"KEY_VK_LEFT", 26, 37},
    {"KEY_VK_UP", 27, 38}, {"KEY_VK_RIGHT", 28, 39}, {"KEY_VK_DOWN", 29, 40}, {"KEY_VK_SELECT", 30, 41},
    {"KEY_VK_PRINT", 31, 42}, {"KEY_VK_EXECUTE", 32, 43}, {"KEY_VK_SNAPSHOT", 33, 44}, {"KEY_VK_INSERT", 34, 45},
    {"KEY_VK_DELETE", 35, 46}, {"KEY_VK_HELP", 36, 47},
};

// rows[r].name points into names[r], so a name is stored before its row and never changed
// afterwards; the single static instance keeps those pointers valid.
struct Table {
    std::array<InputNameRow, kInputRowCount> rows{};
    std::array<std::string, kInputRowCount> names;
    std::unordered_map<std::string, int> byName;  // upper-case name → row

    void Add(int& r, uint32_t kind, std::string name, uint32_t code, uint32_t group, uint32_t index) {
        names[r] = std::move(name);
        rows[r] = InputNameRow{kind, names[r].c_str(), code, group, index};
        ++r;
    }

    Table() {
        int r = 0;
        uint32_t code = 1;
        // Each joy or mouse call takes the next code, so joystick codes run 1 to 150 and mouse
        // codes 1 to 10.
        auto joy = [&](std::string name, uint32_t group, uint32_t index) { Add(r, kInputJoystick, std::move(name), code++, group, index); };
        joy("JOY_LEFT", kGroupAxisMin, 0);
        joy("JOY_TOP", kGroupAxisMin, 1);
        joy("JOY_RIGHT", kGroupAxisMax, 0);
        joy("JOY_BOTTOM", kGroupAxisMax, 1);
        joy("JOY_U_AXIS_POS", kGroupAxisMax, 2);
        joy("JOY_V_AXIS_POS", kGroupAxisMax, 3);
        const char* rot = "XYZUV";
        for (uint32_t i = 0; i < 5; ++i) joy(std::string("JOY_ROT_") + rot[i] + "_POS", kGroupRotMax, i);
        joy("JOY_U_AXIS_NEG", kGroupAxisMin, 2);
        joy("JOY_V_AXIS_NEG", kGroupAxisMin, 3);
        for (uint32_t i = 0; i < 5; ++i) joy(std::string("JOY_ROT_") + rot[i] + "_NEG", kGroupRotMin, i);
        for (uint32_t i = 0; i < 4; ++i) joy("JOY_POV" + std::to_string(i + 1), kGroupHat, i);
        for (uint32_t i = 0; i < kJoystickButtonCount; ++i) joy("JOY_BUTTON" + std::to_string(i + 1), kGroupButton, i);

        code = 1;
        auto mouse = [&](std::string name, uint32_t group, uint32_t index) { Add(r, kInputMouse, std::move(name), code++, group, index); };
        mouse("MOUSE_LEFT", kGroupAxisMin, 0);
        mouse("MOUSE_TOP", kGroupAxisMin, 1);
        mouse("MOUSE_RIGHT", kGroupAxisMax, 0);
        mouse("MOUSE_BOTTOM", kGroupAxisMax, 1);
        mouse("MOUSE_WHEELBACK", kGroupAxisMin, 2);
        mouse("MOUSE_WHEELFORWARD", kGroupAxisMax, 2);
        for (uint32_t i = 0; i < 4; ++i) mouse("MOUSE_BUTTON" + std::to_string(i + 1), kGroupButton, i);

        auto key = [&](std::string name, uint32_t c, uint32_t vk) { Add(r, kInputKeyboard, std::move(name), c, kGroupButton, vk); };
        for (const KeyName& k : kNamedKeys) key(k.name, k.code, k.vk);
        // Digits take codes 37 to 46 and letters 47 to 72, the values the named keys leave free.
        code = 37;
        for (char c = '0'; c <= '9'; ++c) key(std::string("KEY_VK_") + c, code++, static_cast<uint32_t>(c));
        for (char c = 'A'; c <= 'Z'; ++c) key(std::string("KEY_VK_") + c, code++, static_cast<uint32_t>(c));
        // Codes 73 and 74 belong to the two Windows keys in kNamedKeys, so the rest start at 75
        // and end at 117.
        code = 75;
        key("KEY_VK_APPS", code++, 93);
        for (uint32_t i = 0; i < 10; ++i) key("KEY_VK_NUMPAD" + std::to_string(i), code++, 96 + i);
        const char* pad[] = {"MULTIPLY", "ADD", "SEPARATOR", "SUBTRACT", "DECIMAL", "DIVIDE"};
        for (uint32_t i = 0; i < 6; ++i) key(std::string("KEY_VK_") + pad[i], code++, 106 + i);
        for (uint32_t i = 0; i < 24; ++i) key("KEY_VK_F" + std::to_string(i + 1), code++, 112 + i);
        key("KEY_VK_NUMLOCK", code++, 144);
        key("KEY_VK_SCROLL", code++, 145);

        // Every stored name is already upper case, so FindInputRow only has to fold its argument.
        for (int i = 0; i < kInputRowCount; ++i) byName.emplace(names[i], i);
    }
};

const Table& TheTable() {
    // The function-local static is built once, on the first call, even when several threads make
    // that call.
    static const Table table;
    return table;
}

}  // namespace

// row must be 0 ... 276; nothing checks it here.
const InputNameRow& InputRow(int row) { return TheTable().rows[static_cast<size_t>(row)]; }

int FindInputRow(std::string_view name) {
    // The length test rejects long input before any copy; every name in the table is well under 32
    // characters.
    if (name.empty() || name.size() > 32) return -1;
    std::string upper(name);
    // Only ASCII letters are folded. E.g. key_vk_a becomes KEY_VK_A, row 208: 150 joystick rows,
    // 10 mouse rows, 38 named keys and 10 digits come before it.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const auto& map = TheTable().byName;
    auto it = map.find(upper);
    return it == map.end() ? -1 : it->second;
}

}  // namespace kestrel
