// Process with real programs and no shell: start, exit codes, the quit request and ending,
// one process per object, and command lines whose text would mean something to a shell.
#include <filesystem>

#include "classes/system/system_script.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::RunSystemCases;

TEST(ProcessClass, StartsWatchesAndEndsPrograms) {
    RunSystemCases({
        {"p = New Process(\"true\"); While (p.IsProcessRunning()) {} c = p.GetExitCode(); again = p.Run();", 0,
         {{"c", "0"}, {"again", "0"}}},
        {"p = New Process(\"false\"); While (p.IsProcessRunning()) {} c = p.GetExitCode();", 0, {{"c", "1"}}},
        {"p = New Process(\"sleep 30\"); r = p.IsProcessRunning(); c = p.GetExitCode(); p.Terminate(7);"
         "after = p.IsProcessRunning(); c2 = p.GetExitCode();",
         0, {{"r", "1"}, {"c", "259"}, {"after", "0"}, {"c2", "7"}}},
        {"p = New Process(\"sleep 30\"); p.SendQuitMessage(5); While (p.IsProcessRunning()) {} c = p.GetExitCode();", 0,
         {{"c", "5"}}},
        // Run twice starts one process.
        {"p = New Process(\"sleep 30\", 0); a = p.Run(); b = p.Run(); p.Terminate();", 0, {{"a", "1"}, {"b", "0"}}},
        // Restart on an object that never started simply runs; on a running one it starts anew.
        {"p = New Process(\"true\", 0); r = p.Restart();", 0, {{"r", "1"}}},
        {"p = New Process(\"sleep 30\"); r = p.Restart(3); run = p.IsProcessRunning(); p.Terminate();", 0,
         {{"r", "1"}, {"run", "1"}}},
        {"p = New Process(\"no-such-program-of-kestrel\"); r = p.Run(); c = p.GetExitCode(); s = p.IsProcessRunning();",
         0, {{"r", "0"}, {"c", "0"}, {"s", "0"}}},
        {"p = New Process(); r = p.Run(); c = p.GetCommandLine();", 0, {{"r", "0"}, {"c", "''"}}},
        {"p = New Process(\"true\", 0, \"ignored\"); p.SetCommandLine(\"false x\"); c = p.GetCommandLine();", 0,
         {{"c", "'false x'"}}},
        {"p = New Process(\"true\", 2);", 14, {}},
        {"p = New Process(\"true\", -1);", 14, {}},
        {"p = New Process(\"sleep 30\", \"1\"); r = p.IsProcessRunning(); p.Terminate();", 0, {{"r", "1"}}},
        // Nothing held: the members answer 0 and do nothing.
        {"p = New Process(\"true\", 0); p.Terminate(); p.SendQuitMessage(); c = p.GetExitCode();", 0, {{"c", "0"}}},
    });
}

TEST(ProcessClass, ACommandLineNeverBecomesShellSyntax) {
    test::TempDir dir;
    const std::string odd = "a b;c $(echo x) `y` & z|w > v";
    RunSystemCases({
        // The quoted argument reaches touch whole; nothing in it runs.
        {"p = New Process('touch \"" + dir.path() + "/" + odd + "\"'); While (p.IsProcessRunning()) {}"
         "c = p.GetExitCode();",
         0, {{"c", "0"}}},
        // A Windows path with a drive, backslashes and .exe names the program.
        {"p = New Process(\"C:\\usr\\bin\\touch.exe " + dir.path() + "/second\"); While (p.IsProcessRunning()) {}"
         "c = p.GetExitCode();",
         0, {{"c", "0"}}},
        // Arguments reach the program as the host names files (the program's code page is 1252).
        {"p = New Process(\"touch " + dir.path() + "/caf\xE9\"); While (p.IsProcessRunning()) {}", 0, {}},
    });
    EXPECT_TRUE(std::filesystem::exists(dir / odd));
    EXPECT_TRUE(std::filesystem::exists(dir / "caf\xC3\xA9"));
    EXPECT_TRUE(std::filesystem::exists(dir / "second"));
    size_t count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++count;
    EXPECT_EQ(count, 3u);
}

}  // namespace
}  // namespace kestrel
