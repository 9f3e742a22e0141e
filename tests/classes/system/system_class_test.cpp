// System on the headless platform: answers checked for form and plausibility, the folders in
// drive form, colours, the environment, the actions that must not act here (browser, session),
// downloads from a local HTTP server and libraries installed from the pack.
#include "classes/system/system_class.h"

#include <unistd.h>

#include <filesystem>
#include <regex>

#include "classes/system/system_script.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_desktop.h"
#include "platform/posix/host_info.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::RunSystem;
using test::RunSystemCases;
using test::SystemRun;

// Sets an environment variable for one test.
class ScopedEnv {
public:
    // The old value is saved before overwriting, so the destructor can put it back; only the
    // pointer to the name is kept, so the name must outlive the object, as string literals do.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    // Empty when the variable was not set at all, which tells the destructor to unset it rather
    // than restore.
    std::optional<std::string> m_old;
};

// Checks form and range rather than exact values wherever the answer depends on the machine or the
// moment; only the headless platform's fixed screen and clock are compared exactly.
TEST(SystemClass, AnswersAboutTheMachine) {
    auto outcome = RunSystem(
        "order = System.GetByteOrdering(); os = System.GetOS(); linux = System.OS_LINUX; xp = System.OS_WINDOWS_XP;"
        "rel = System.GetOSRelease(); sub = System.GetOSSubRelease(); w = System.GetScreenWidth(); h = System.GetScreenHeight();"
        "d = System.GetScreenDepth(); name = System.GetComputerName(); ip = System.GetComputerIP(); user = System.GetUserName();"
        "t = System.GetElapsedTime(); y = System.GetCurrentYear(); mo = System.GetCurrentMonth(); day = System.GetCurrentDay();"
        "hr = System.GetCurrentHour(); mi = System.GetCurrentMinute(); se = System.GetCurrentSecond(); ms = System.GetCurrentMilliseconds();"
        "dw = System.GetDayOfWeek(); g = System.IsGradientCaptionEnabled(); le = System.LITTLE_ENDIAN;",
        {"order", "os", "linux", "xp", "rel", "sub", "w", "h", "d", "name", "ip", "user", "t", "y", "mo", "day", "hr",
         "mi", "se", "ms", "dw", "g", "le"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    auto g = [&](const char* n) { return outcome.globals.at(n); };
    auto num = [&](const char* n) { return std::stoi(g(n)); };
    // The byte ordering answers the same value as the LITTLE_ENDIAN constant, and GetOS the same
    // as OS_LINUX, so scripts can compare against the constants.
    EXPECT_EQ(g("order"), "2");
    EXPECT_EQ(g("le"), "2");
    EXPECT_EQ(g("os"), "5");
    EXPECT_EQ(g("linux"), "5");
    EXPECT_EQ(g("xp"), "10");
    const HostOsVersion v = QueryOsVersion();
    // Release and sub-release follow the host's own version query.
    EXPECT_EQ(num("rel"), v.major);
    EXPECT_EQ(num("sub"), v.minor);
    EXPECT_GE(num("rel"), 2);
    EXPECT_EQ(g("w"), "1024");
    EXPECT_EQ(g("h"), "768");
    EXPECT_EQ(g("d"), "32");
    // Texts are described inside single quotes; the name must be one to fifteen characters with no
    // quote among them.
    EXPECT_TRUE(std::regex_match(g("name"), std::regex("'[^']{1,15}'"))) << g("name");
    EXPECT_TRUE(std::regex_match(g("ip"), std::regex("'\\d+\\.\\d+\\.\\d+\\.\\d+'"))) << g("ip");
    EXPECT_GT(g("user").size(), 2u);
    EXPECT_EQ(g("t"), "1000");  // the fake clock
    EXPECT_GE(num("y"), 2024);
    EXPECT_GE(num("mo"), 1);
    EXPECT_LE(num("mo"), 12);
    EXPECT_GE(num("day"), 1);
    EXPECT_LE(num("day"), 31);
    EXPECT_LE(num("hr"), 23);
    EXPECT_LE(num("mi"), 59);
    // Up to 60 allows a leap second.
    EXPECT_LE(num("se"), 60);
    EXPECT_LE(num("ms"), 999);
    EXPECT_LE(num("dw"), 6);
    EXPECT_EQ(g("g"), "0");
}

TEST(SystemClass, FoldersAreReportedInDriveForm) {
    test::TempDir dir;
    ScopedEnv windows("KESTREL_WINDOWS_DIR", dir / "win");
    ScopedEnv system("KESTREL_SYSTEM_DIR", dir / "win/system/");
    ScopedEnv temp("TMPDIR", dir.path());
    // Host paths are reported in drive form: with the directory /tmp/x the expected prefix becomes
    // C:\tmp\x.
    std::string expected = "C:" + dir.path();
    std::replace(expected.begin(), expected.end(), '/', '\\');
    // The system directory is given with a trailing slash yet reported without one, while the
    // temporary directory is reported with a trailing backslash.
    RunSystemCases({
        {"a = System.GetOSDirectory(); b = System.GetDLLDirectory(); c = System.GetTempDirectory();", 0,
         {{"a", "'" + expected + "\\win'"}, {"b", "'" + expected + "\\win\\system'"}, {"c", "'" + expected + "\\'"}}},
    });
}

TEST(SystemClass, SystemColoursNeedTheirTag) {
    // The constants are accepted but the bare number 25 is refused with error 14; the constant's
    // value is the int32 reading of 0xBABC0019, so it is negative.
    RunSystemCases({
        {"c = System.GetSysColor(System.SYSCOLOR_WINDOW); t = System.GetSysColor(System.SYSCOLOR_WINDOWTEXT);"
         "k = System.SYSCOLOR_WINDOW; h = System.GetSysColor(System.SYSCOLOR_HIGHLIGHT);",
         0, {{"c", "16777215"}, {"t", "0"}, {"k", std::to_string(static_cast<int32_t>(0xBABC0019u))}, {"h", "664682"}}},
        {"c = System.GetSysColor(25);", 14, {}},
        {"c = System.GetSysColor(System.SYSCOLOR_WINDOW + 3);", 14, {}},  // beyond the last colour
        {"c = System.GetSysColor();", 14, {}},
        {"c = System.GetSysColor(System.SYSCOLOR_WINDOW, 1);", 14, {}},
        {"c = System.GetSysColor(\"x\");", 14, {}},
    });
}

TEST(SystemClass, ReadsTheEnvironment) {
    ScopedEnv var("KESTREL_TEST_VALUE", "caf\xC3\xA9");  // UTF-8 on the host, 1252 in the program
    // Lookup ignores case, as the lowercase name finds the variable; an unset name gives an empty
    // text rather than an error.
    RunSystemCases({
        {"a = System.GetEnvironmentVariable(\"KESTREL_TEST_VALUE\"); b = System.GetEnvironmentVariable(\"kestrel_test_value\");"
         "c = System.GetEnvironmentVariable(\"KESTREL_NOT_SET_ANYWHERE\");",
         0, {{"a", "'caf\xE9'"}, {"b", "'caf\xE9'"}, {"c", "''"}}},
        {"a = System.ParseEnvironmentString(\"x %KESTREL_TEST_VALUE% y %KESTREL_NOT_SET% 100% %\");"
         "b = System.ParseEnvironmentString(); c = System.ParseEnvironmentString(\"%%\");",
         0, {{"a", "'x caf\xE9 y %KESTREL_NOT_SET% 100% %'"}, {"b", "''"}, {"c", "'%%'"}}},
        {"a = System.GetEnvironmentVariable(\"\");", 14, {}},
        {"a = System.GetEnvironmentVariable();", 14, {}},
        {"a = System.ParseEnvironmentString(5);", 14, {}},
        // Windows' own names are answered for this host.
        {"t = System.GetEnvironmentVariable(\"TEMP\"); w = System.ParseEnvironmentString(\"%WINDIR%\");", 0, {}},
    });
    auto outcome = RunSystem("t = System.GetEnvironmentVariable(\"TEMP\"); u = System.GetEnvironmentVariable(\"UserName\");",
                                   {"t", "u"});
    EXPECT_EQ(outcome.globals["t"].rfind("'C:\\", 0), 0u) << outcome.globals["t"];
    EXPECT_GT(outcome.globals["u"].size(), 2u);
}

TEST(SystemClass, ActionsThatMustNotActHeadless) {
    // The headless desktop records what it was asked to do instead of doing it, which the checks
    // below read back.
    Platform platform = MakeHeadlessPlatform(true);
    auto* desktop = static_cast<HeadlessDesktop*>(platform.desktop.get());
    SystemRun run;
    run.platform = &platform;
    auto outcome = RunSystem(
        "a = System.ShutDown(); b = System.PowerOff(); c = System.Restart(); d = System.Logout();"
        "System.BrowseURL(\"example.com/a b\"); System.BrowseURL(\"mailto:x@example.com\"); System.BrowseURL(\"\");"
        "System.BrowseURL(); System.BrowseURL(\"bogus-scheme://x\"); System.BrowseURL(\"file://C:\\tmp\\a b#.htm\");",
        {"a", "b", "c", "d"}, run);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // Every session request reports failure, yet all four are still recorded, the third, from
    // Restart, as a reboot.
    for (const char* n : {"a", "b", "c", "d"}) EXPECT_EQ(outcome.globals[n], "0") << n;  // never a silent success
    ASSERT_EQ(desktop->sessionEnds.size(), 4u);
    EXPECT_EQ(desktop->sessionEnds[2], SessionEnd::kReboot);
    EXPECT_EQ(desktop->opened, (std::vector<std::string>{"http://example.com/a%20b", "mailto:x@example.com",
                                                         "file:///tmp/a%20b%23.htm"}));
}

TEST(SystemClass, DownloadsIntoNewFilesThatGoWithTheRun) {
    test::LocalHttpServer server;
    ASSERT_NE(server.Port(), 0);
    test::TempDir dir;
    ScopedEnv temp("TMPDIR", dir.path());
    // Occupies the first download name, so the download must skip it and take kst2.dwn without
    // touching this file.
    dir.Write("kst1.dwn", "somebody else's file");
    std::string during;
    SystemRun run;
    // Runs at the end of the run while the System object still exists, capturing the host path of
    // its first download before it is removed.
    run.atEnd = [&](CInterpretor& x) {
        auto* system = static_cast<CISystem*>(x.StaticObject(kClassSystem));
        if (system != nullptr && !system->Downloads().empty()) during = system->Downloads()[0];
    };
    auto outcome = RunSystem("p = System.DownloadFile(\"" + server.Url("/file") +
                                       "\");"
                                       "loop = System.DownloadFile(\"" + server.Url("/loop") + "\");"
                                       "missing = System.DownloadFile(\"" + server.Url("/missing") + "\");"
                                       "down = System.DownloadFile(\"http://127.0.0.1:1/x\");"
                                       "bad = System.DownloadFile(\"ssh://host/x\"); empty = System.DownloadFile(\"\");",
                                   {"p", "loop", "missing", "down", "bad", "empty"}, run);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    std::string expected = "C:" + dir.path() + "/kst2.dwn";
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(outcome.globals["p"], "'" + expected + "'");
    for (const char* n : {"loop", "missing", "down", "bad", "empty"}) EXPECT_EQ(outcome.globals[n], "''") << n;
    // Inside the run the file existed under its host path; the script only ever saw the drive
    // form.
    EXPECT_EQ(during, dir / "kst2.dwn");
    // The file of somebody else is untouched; the download and the failed attempts left nothing.
    size_t count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++count;
    // Only the pre-existing file is left: the download went with the run and the failed attempts
    // created nothing.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(test::FileBytes(dir / "kst1.dwn").size(), std::string("somebody else's file").size());
    // A missing or non-text address is an error rather than an empty answer.
    RunSystemCases({{"p = System.DownloadFile();", 14, {}}, {"p = System.DownloadFile(5);", 14, {}}});
}

TEST(SystemClass, InstallsLibrariesFromThePackForTheUserOnly) {
    test::TempDir dir;
    // Points the system directory at the temporary folder, so installation lands there and
    // SharedLibrary can find helper.dll by that name.
    ScopedEnv system("KESTREL_SYSTEM_DIR", dir / "system");
    SystemRun run;
    run.binaries = {{"helper", test::FileBytes(KESTREL_TEST_LIBRARY)}};
    RunSystemCases(
        {
            {"a = System.InstallDLLFromBank(\"helper\", \"helper.dll\"); again = System.InstallDLLFromBank(\"helper\", \"helper.dll\");"
             "lib = New SharedLibrary(\"helper.dll\"); r = lib.CallFunction(\"add_ints\", \"ii\", 1, 1);"
             "up = System.InstallDLLFromBank(\"helper\", \"..\\evil.dll\"); absolute = System.InstallDLLFromBank(\"helper\", \"/tmp/evil.dll\");"
             "none = System.InstallDLLFromBank(\"no such element\", \"x.dll\"); noname = System.InstallDLLFromBank(\"helper\");",
             0,
             {{"a", "1"}, {"again", "1"}, {"r", "2"}, {"up", "0"}, {"absolute", "0"}, {"none", "0"}, {"noname", "0"}}},
            {"a = System.InstallDLLFromBank(New Binary(), \"x.dll\");", 14, {}},
        },
        run);
    EXPECT_TRUE(std::filesystem::exists(dir / "system/helper.dll"));
    EXPECT_FALSE(std::filesystem::exists(dir / "evil.dll"));
    size_t count = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "system")) ++count;
    // Exactly one file in the system directory: the refused names wrote nothing there.
    EXPECT_EQ(count, 1u);
}

TEST(ExpandPercentVariables, LeavesUnknownNamesAndLonePercents) {
    // Knows only the name A, which expands to 1.
    auto lookup = [](const std::string& name, std::string& value) {
        if (name != "A") return false;
        value = "1";
        return true;
    };
    // A closing percent is consumed, so the next percent opens a new name: both A's expand.
    EXPECT_EQ(ExpandPercentVariables("%A%%A%", lookup), "11");
    EXPECT_EQ(ExpandPercentVariables("50% of %A%", lookup), "50% of 1");  // " of " is no name: its second % opens one
    // B is unknown, so its opening percent and name are copied and its closing percent opens A
    // instead.
    EXPECT_EQ(ExpandPercentVariables("%B%A%", lookup), "%B1");
    EXPECT_EQ(ExpandPercentVariables("%", lookup), "%");
}

}  // namespace
}  // namespace kestrel
