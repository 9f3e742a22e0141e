// The command-line splitter and the program search of the process engine.
#include "platform/posix/host_process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace kestrel {
namespace {

TEST(SplitCommandLine, FollowsTheRulesOfWindowsPrograms) {
    struct Case {
        std::string line;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"  prog  a   b ", {"prog", "a", "b"}},
        {"prog\ta\tb", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" -v", {"C:\\Program Files\\x.exe", "-v"}},
        // The program name takes no backslash rules.
        {"\"C:\\dir\\\" next", {"C:\\dir\\", "next"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p --name=\"a b\"", {"p", "--name=a b"}},
        {"p \"\"", {"p", ""}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p C:\\dir\\file", {"p", "C:\\dir\\file"}},
        {"p \"a \"\"quoted\"\" word\"", {"p", "a \"quoted\" word"}},
        {"p \"unterminated arg", {"p", "unterminated arg"}},
        {"p 'single quotes' stay", {"p", "'single", "quotes'", "stay"}},
        {"p ;|&$() `x`", {"p", ";|&$()", "`x`"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.args);
    }
}

TEST(FindProgram, FindsProgramsAsWindowsWould) {
    test::TempDir dir;
    const std::string tool = dir.Write("tool", "#!/bin/true\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    dir.Write("plain.txt", "not a program");
    EXPECT_EQ(FindProgram("tool", dir.path()), tool);
    EXPECT_EQ(FindProgram("tool.exe", dir.path()), tool);
    EXPECT_EQ(FindProgram("plain.txt", dir.path()), "");
    EXPECT_EQ(FindProgram(dir.path() + "/TOOL.EXE", ""), tool);  // case and .exe fall back
    EXPECT_FALSE(FindProgram("true", "").empty());
    EXPECT_EQ(FindProgram("", dir.path()), "");
    EXPECT_EQ(FindProgram("no-such-program-of-kestrel", dir.path()), "");
}

TEST(HostProcess, ReportsTheCodeOfTheSignalThatEndedIt) {
    std::string error;
    auto p = CHostProcess::Start(FindProgram("sleep", ""), {"sleep", "30"}, error);
    ASSERT_NE(p, nullptr) << error;
    EXPECT_TRUE(p->Running());
    EXPECT_FALSE(p->ExitCode().has_value());
    p->Kill(9000);
    EXPECT_TRUE(p->WaitForExit(5000));
    EXPECT_EQ(p->ExitCode(), 9000);
    EXPECT_EQ(CHostProcess::Start("/no/such/program", {"x"}, error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kestrel
