#include "lang/argument_splitter.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/screen_depth.h"

namespace kestrel {
namespace {

TEST(ArgumentSplitter, SplitsLikeTheProgramSeesIt) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
    } cases[] = {
        {"a \"b c\" 'd e' f", {"a", "b c", "d e", "f"}},
        {"\"abc", {"abc"}},                  // an unterminated quote still counts
        {"a\nb", {"a\nb"}},                  // a line feed inside an argument is part of it
        {"a \nb", {"a"}},                    // between arguments it ends the text
        {"a\tb", {"a\tb"}},                  // a tab inside an unquoted argument is part of it
        {"a \tb", {"a", "b"}},               // between arguments it separates
        {"  ", {}},
        {"", {}},
        {"x\"y z", {"x\"y", "z"}},           // quotes only open an argument at its start
        {"'it''s'", {"it", "s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        ASSERT_EQ(CountArguments(c.text), static_cast<int>(c.arguments.size()));
        for (size_t i = 0; i < c.arguments.size(); ++i) EXPECT_EQ(ArgumentAt(c.text, static_cast<int>(i)), c.arguments[i]);
        EXPECT_EQ(ArgumentAt(c.text, static_cast<int>(c.arguments.size())), "");
    }
}

TEST(ArgumentSplitter, CopiesAtMostTheBufferLessOne) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(SplitArguments("abcdef ghi", 0, buffer, 4), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(SplitArguments("abc", 3, buffer, 4), 3);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(SplitArguments(nullptr, 0, nullptr, 0), 0);
}

TEST(ArgumentSplitter, JoinedHostArgumentsSplitBack) {
    const char* args[] = {"plain", "with space", "say \"hi\" now", "", "tab\there"};
    std::string text = JoinArguments(5, args);
    ASSERT_EQ(CountArguments(text), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ArgumentAt(text, i, 1024), args[i]);
}

TEST(ScreenDepth, ProbesTheScreen) {
    struct Case {
        int depth;
        int expected;
    } cases[] = {{8, 8}, {15, 15}, {16, 16}, {24, 24}, {32, 32}, {0, 8}};
    for (const Case& c : cases) {
        HeadlessScreen screen(c.depth);
        screen.SetPixel(0, 0, 0x00123456);
        uint32_t before = screen.GetPixel(0, 0);
        EXPECT_EQ(ProbeScreenDepth(&screen), c.expected) << c.depth;
        EXPECT_EQ(screen.GetPixel(0, 0), before) << "the probed pixel is restored";
    }
    EXPECT_EQ(ProbeScreenDepth(nullptr), 8);
}

}  // namespace
}  // namespace kestrel
