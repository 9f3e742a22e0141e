// The game-input settings text: what each kind of line does, round trips through the writer,
// and texts that do not parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_names.h"
#include "input/input_settings.h"

namespace kestrel {
namespace {

// Each case ties a name to its row and checks the row's fields. Joystick and mouse codes are the
// row's offset within its kind plus one (row 0 is code 1, row 150 is mouse code 1). Keyboard codes
// do not follow row order, as KEY_VK_RSHIFT (code 11) after KEY_VK_LWIN (code 73) shows.
TEST(InputNames, TableRowsAndCodes) {
    struct Case {
        const char* name;
        int row;
        uint32_t kind, code, group, index;
    };
    const Case cases[] = {
        {"JOY_LEFT", 0, kInputJoystick, 1, kGroupAxisMin, 0},
        {"JOY_BOTTOM", 3, kInputJoystick, 4, kGroupAxisMax, 1},
        {"JOY_ROT_V_POS", 10, kInputJoystick, 11, kGroupRotMax, 4},
        {"JOY_U_AXIS_NEG", 11, kInputJoystick, 12, kGroupAxisMin, 2},
        {"JOY_POV1", 18, kInputJoystick, 19, kGroupHat, 0},
        {"JOY_BUTTON1", 22, kInputJoystick, 23, kGroupButton, 0},
        {"JOY_BUTTON128", 149, kInputJoystick, 150, kGroupButton, 127},
        {"MOUSE_LEFT", 150, kInputMouse, 1, kGroupAxisMin, 0},
        {"MOUSE_WHEELFORWARD", 155, kInputMouse, 6, kGroupAxisMax, 2},
        {"MOUSE_BUTTON4", 159, kInputMouse, 10, kGroupButton, 3},
        {"KEY_VK_BACK", 160, kInputKeyboard, 1, kGroupButton, 8},
        {"KEY_VK_LWIN", 170, kInputKeyboard, 73, kGroupButton, 91},
        {"KEY_VK_RSHIFT", 171, kInputKeyboard, 11, kGroupButton, 161},
        {"KEY_VK_RWIN", 174, kInputKeyboard, 74, kGroupButton, 92},
        {"KEY_VK_A", 208, kInputKeyboard, 47, kGroupButton, 65},
        {"KEY_VK_APPS", 234, kInputKeyboard, 75, kGroupButton, 93},
        {"KEY_VK_F24", 274, kInputKeyboard, 115, kGroupButton, 135},
        {"KEY_VK_NUMLOCK", 275, kInputKeyboard, 116, kGroupButton, 144},
        {"KEY_VK_SCROLL", 276, kInputKeyboard, 117, kGroupButton, 145},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindInputRow(c.name), c.row);
        const InputNameRow& r = InputRow(c.row);
        EXPECT_STREQ(r.name, c.name);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.group, c.group);
        EXPECT_EQ(r.index, c.index);
    }
    // Lookup ignores case, and the bare "KEY_VK_" prefix matches no row.
    EXPECT_EQ(FindInputRow("key_vk_a"), FindInputRow("KEY_VK_A"));
    EXPECT_EQ(FindInputRow("KEY_VK_"), -1);
    // Every keyboard code 1 ... 117 appears exactly once.
    std::vector<int> seen(118);
    for (int r = 160; r < kInputRowCount; ++r) ++seen[InputRow(r).code];
    for (int c = 1; c <= 117; ++c) EXPECT_EQ(seen[static_cast<size_t>(c)], 1) << c;
}

// result is optional, and the parsed settings are returned even when reading stopped early.
std::vector<InputSetting> Read(const std::string& text, SettingsReadResult* result = nullptr) {
    std::vector<InputSetting> settings;
    SettingsReadResult r = ReadSettingsText(text, settings);
    if (result != nullptr) *result = r;
    return settings;
}

// Recognised names fill the three slots from the first, and unfilled slots keep Joystick,
// Keyboard, Mouse. Unknown names such as "Speech" are skipped and a fourth name is dropped. Even a
// line without '=' yields Keyboard.
TEST(InputSettingsText, PreferredDevices) {
    struct Case {
        const char* line;
        uint32_t a, b, c;
    };
    const Case cases[] = {
        {"\tPreferredDevices=Mouse;Keyboard", kInputMouse, kInputKeyboard, kInputMouse},
        {"\tpreferreddevices = keyboard;joystick;mouse", kInputKeyboard, kInputJoystick, kInputMouse},
        {"\tPreferredDevices=Speech;Mouse", kInputMouse, kInputKeyboard, kInputMouse},
        {"\tPreferredDevices=Nothing", kInputJoystick, kInputKeyboard, kInputMouse},
        {"\tPreferredDevices=Mouse;Mouse;Mouse;Keyboard", kInputMouse, kInputMouse, kInputMouse},
        {"\tPreferredDevicesKeyboard", kInputKeyboard, kInputKeyboard, kInputMouse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto s = Read(std::string("Game\n") + c.line + "\n");
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].preferred[0], c.a);
        EXPECT_EQ(s[0].preferred[1], c.b);
        EXPECT_EQ(s[0].preferred[2], c.c);
    }
}

TEST(InputSettingsText, PlayersAndCommands) {
    // "Player 3" creates players 1 and 2 empty. The command name is trimmed of spaces. A space
    // between names works like '+'. Bindings under "NoSuchDevice" go to no list. "Players 2" adds
    // no player, so "Lost" is not a command of player 3. A five-tab line and a blank line are
    // skipped.
    auto s = Read(
        "Race\r\n"
        "\tPlayer 3\r\n"
        "\t\t  Accelerate  \r\n"
        "\t\t\tKeyboard\r\n"
        "\t\t\t\tKEY_VK_CONTROL+KEY_VK_A\r\n"
        "\t\t\t\tkey_vk_up\r\n"
        "\t\t\tJoystick\r\n"
        "\t\t\t\tJOY_BUTTON2 JOY_TOP\r\n"
        "\t\t\tNoSuchDevice\r\n"
        "\t\t\t\tKEY_VK_B\r\n"
        "\tPlayers 2\r\n"
        "\t\tLost\r\n"
        "\t\t\t\t\tfive tabs: skipped\r\n"
        "\r\n"
        "Other\n");
    ASSERT_EQ(s.size(), 2u);
    ASSERT_EQ(s[0].players.size(), 3u);
    EXPECT_TRUE(s[0].players[0].commands.empty());
    EXPECT_TRUE(s[0].players[1].commands.empty());
    ASSERT_EQ(s[0].players[2].commands.size(), 1u);
    const InputCommand& c = s[0].players[2].commands[0];
    EXPECT_EQ(c.name, "Accelerate");
    ASSERT_EQ(c.lists[kListKeyboard].size(), 2u);
    const InputBinding& b = c.lists[kListKeyboard][0];
    EXPECT_EQ(b.row, FindInputRow("KEY_VK_CONTROL"));
    // KEY_VK_CONTROL is keyboard code 6. The part after '+' is kept as an extra with its own text
    // and kind.
    EXPECT_EQ(b.code, 6u);
    ASSERT_EQ(b.extras.size(), 1u);
    EXPECT_EQ(b.extras[0].text, "KEY_VK_A");
    EXPECT_EQ(b.extras[0].kind, kInputKeyboard);
    EXPECT_EQ(c.lists[kListKeyboard][1].row, FindInputRow("KEY_VK_UP"));
    ASSERT_EQ(c.lists[kListJoystick].size(), 1u);
    EXPECT_EQ(c.lists[kListJoystick][0].extras[0].row, FindInputRow("JOY_TOP"));
    EXPECT_TRUE(c.lists[kListMouse].empty());
    EXPECT_EQ(s[1].name, "Other");
}

TEST(InputSettingsText, EntriesAndSpeech) {
    // A speech entry keeps the bracketed text with row -1 and code 0. Empty pieces between "++"
    // add nothing. An unknown name such as NOPE is kept with row -1, and a line of only tabs
    // becomes an empty binding.
    auto s = Read("G\n\tPlayer 1\n\t\tSay\n\t\t\tKeyboard\n"
                  "\t\t\t\tSPEECH_BEGIN[open the door]SPEECH_END+KEY_VK_A++  \tNOPE\n"
                  "\t\t\t\t\n");
    const auto& list = s[0].players[0].commands[0].lists[kListKeyboard];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text, "open the door");
    EXPECT_EQ(list[0].row, -1);
    EXPECT_EQ(list[0].code, 0u);
    ASSERT_EQ(list[0].extras.size(), 2u);
    EXPECT_EQ(list[0].extras[1].text, "NOPE");
    EXPECT_EQ(list[0].extras[1].row, -1);
    EXPECT_EQ(list[1].row, -1);  // an empty binding line
}

TEST(InputSettingsText, StopsAtUnknownLevelOneLineNamingIt) {
    SettingsReadResult r;
    auto s = Read("A\n\tPlayer 1\nB\n\tWhatever\nC\n", &r);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.errorLine, 4);
    EXPECT_NE(r.message.find("line 4"), std::string::npos) << r.message;
    ASSERT_EQ(s.size(), 2u);  // what came before stays
}

TEST(InputSettingsText, HostileTextsReadSafely) {
    SettingsReadResult r;
    auto s = Read("G\n\tPlayer 99999999999999999999\n\t\tX\n", &r);
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(s[0].players.empty());
    EXPECT_NE(r.message.find("line 2"), std::string::npos);

    // A 5000-character line becomes a setting whose name is cut to kMaxSettingsLine.
    s = Read("G\n" + std::string(5000, 'x') + "\n", &r);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].name.size(), kMaxSettingsLine);

    // Lines before any setting, player or command are taken without effect.
    s = Read("\t\t\t\tKEY_VK_A\n\t\tCmd\n\tPreferredDevices=Mouse\n\tPlayer 1\n", &r);
    EXPECT_TRUE(s.empty());
    std::string binary("\x00\x01\t\xff\n\t\t\x00", 8);
    s = Read(binary, &r);
    EXPECT_EQ(s.size(), 1u);
}

TEST(InputSettingsText, WriteReadsBackTheSame) {
    const std::string text =
        "Shooter\n\tPreferredDevices=Keyboard;Mouse\n\tPlayer 2\n\t\tFire\n\t\t\tMouse\n\t\t\t\tMOUSE_BUTTON1\n"
        "\t\t\tJoystick\n\t\t\t\tjoy_button1+JOY_BUTTON2\n\t\t\tKeyboard\n\t\t\t\tKEY_VK_SPACE\n"
        "\t\t\t\tSPEECH_BEGIN[fire now]SPEECH_END\n\t\t\t\tUNKNOWN+SPEECH_BEGIN[two words]SPEECH_END\n"
        "\t\t\t\tSPEECH_BEGIN[]SPEECH_END+KEY_VK_A+SPEECH_BEGIN[\n"
        "\t\tMove\nSecond\n";
    auto first = Read(text);
    const std::string written = WriteSettingsText(first);
    // The writer uses CRLF and always writes three preferred slots, the third filled with the
    // default Mouse. "Player 2" also brings out an empty "Player 1".
    EXPECT_EQ(written.rfind("Shooter\r\n\tPreferredDevices=Keyboard;Mouse;Mouse\r\n\tPlayer 1\r\n\tPlayer 2\r\n\t\tFire\r\n", 0), 0u);
    auto second = Read(written);
    // A second round trip writes exactly the same text, so the writer's output reads back
    // unchanged.
    EXPECT_EQ(WriteSettingsText(second), written);
    ASSERT_EQ(second.size(), 2u);
    ASSERT_EQ(second[0].players.size(), 2u);
    const auto& cmds = second[0].players[1].commands;
    ASSERT_EQ(cmds.size(), 2u);
    const auto& keys = cmds[0].lists[kListKeyboard];
    ASSERT_EQ(keys.size(), 4u);
    // An empty SPEECH_BEGIN[]SPEECH_END gives empty text, and an unended SPEECH_BEGIN[ runs to the
    // end of the line, also giving empty text.
    EXPECT_EQ(keys[3].text, "");
    ASSERT_EQ(keys[3].extras.size(), 2u);  // an unended speech entry runs to the end of the line
    EXPECT_EQ(keys[3].extras[1].text, "");
    EXPECT_EQ(keys[1].text, "fire now");
    EXPECT_EQ(keys[2].text, "UNKNOWN");
    EXPECT_EQ(keys[2].extras[0].text, "two words");
    // The lower-case first name resolves, and so does the extra after '+'.
    EXPECT_EQ(cmds[0].lists[kListJoystick][0].extras[0].row, FindInputRow("JOY_BUTTON2"));
}

}  // namespace
}  // namespace kestrel
