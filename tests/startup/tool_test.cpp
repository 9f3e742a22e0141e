// The kestrel executable's developer commands, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "io/file.h"
#include "pack/pack_reader.h"
#include "startup/executable_pack.h"
#include "startup/program_source.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using Result = test::ShellResult;
using test::Quote;
using test::Shell;

std::string Kestrel() { return KESTREL_EXE; }

// A small project: two sources in a given order, a picture, a string, binary data in a folder.
void MakeProject(const test::TempDir& dir) {
    dir.Write("game/kestrel.ini",
              "[Module]\nName = Demo\nSpeed = 50\nWindowColor = #102030\nRelease = no\nSources = Main.kst, lib\n"
              "[Hotspots]\nPictures/Dot = 1, 2\n");
    dir.Write("game/Sources/lib.kst", "Function F() { Return 1; }\n");
    dir.Write("game/Sources/Main.kst", "x = F();\n");
    // A 1×1 24-bit BMP.
    std::string bmp = "BM";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) bmp.push_back(static_cast<char>(v >> (8 * i))); };
    u32(58); u32(0); u32(54); u32(40); u32(1); u32(1); u16(1); u16(24); u32(0); u32(4); u32(0); u32(0); u32(0); u32(0);
    bmp += std::string("\x10\x20\x30\x00", 4);
    dir.Write("game/Pictures/Dot.bmp", bmp);
    dir.Write("game/Strings/Greeting.txt", "Hello");
    dir.Write("game/Binary Data/Levels/One.dat", std::string(5000, 'L'));
}

TEST(Tool, HelpAndVersion) {
    Result help = Shell(Kestrel() + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("pack DIR -o OUT"), std::string::npos);
    Result version = Shell(Kestrel() + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kestrel ", 0), 0u);
    EXPECT_EQ(Shell(Kestrel() + " frobnicate").status, 2);
}

// Commands that run no program never load Qt's libraries: they start as fast as a plain tool.
TEST(Tool, DeveloperCommandsDoNotLoadQt) {
    test::TempDir dir;
    const std::string script = dir.Write("a.kst", "x = 1;\n");
    for (const std::string& command : {std::string(" --version"), " check " + Quote(script)}) {
        SCOPED_TRACE(command);
        Result run = Shell("LD_DEBUG=files " + Kestrel() + command);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("libc.so"), std::string::npos) << "the loader said nothing";
        EXPECT_EQ(run.out.find("libQt6"), std::string::npos);
    }
}

// The window back end starts at the first window, here inside a timer's handler while the run
// loop waits: what it replaces must outlive the wait that still holds it.
TEST(Tool, TheFirstWindowMadeInsideAHandlerWhileTheProgramWaits) {
    test::TempDir dir;
    const std::string script = dir.Write(
        "a.kst",
        "wins[3] = 0; ticks = 0;\nFunction Tick(t) { wins[3] = New Window(\"w\", 60, 40); ticks++; }\n"
        "t = New Timer(3); t.OnTimeElapsed = Tick; t.Start();\nProgram.Wait(100);\n"
        "If (ticks < 2) { y = 1 / 0; }\n");
    Result run = Shell("QT_QPA_PLATFORM=offscreen " + Kestrel() + " run --headless " + Quote(script) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
}

// A project folder is checked as kestrel run would compile it: all its sources together.
TEST(Tool, ChecksAProjectFolder) {
    test::TempDir dir;
    dir.Write("good/Sources/Main.kst", "Function F() { return 1; }\nx = F();\n");
    dir.Write("bad/Sources/Main.kst", "x = 1;\nIf (x { }\n");
    Result good = Shell(Kestrel() + " check '" + (dir / "good") + "'");
    EXPECT_EQ(good.status, 0) << good.out;
    Result bad = Shell(Kestrel() + " check '" + (dir / "bad") + "'");
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find(":2:"), std::string::npos) << bad.out;
    EXPECT_EQ(Shell(Kestrel() + " check '" + (dir / "none") + "'").status, 2);
}

// Errors name the file a person edits, with the line, a caret and, at run time, the calls that
// led there; the message box text still ends the report and the exit codes stay.
TEST(Tool, ErrorsNameTheFileTheLineAndTheCalls) {
    test::TempDir dir;
    dir.Write("game/kestrel.ini", "[Module]\nName = Demo\nSources = Main, Lib\n");
    dir.Write("game/Sources/Main.kst", "x = 1;\nscore = Fire(2);\n");
    dir.Write("game/Sources/Lib.kst", "Function Fire(n)\n{\n\tReturn n / 0;\n}\n");
    const std::string lib = dir / "game/Sources/Lib.kst";
    Result run = Shell("COLUMNS= " + Kestrel() + " run --headless '" + (dir / "game") + "'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(lib + ":3:14: error 111: division by zero\n"
                           "    3 |         Return n / 0;\n"
                           "      |                     ^\n"
                           "  in function Fire, called from the main body at " + (dir / "game/Sources/Main.kst") + ":2:9\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Demo - Lib: Error #111 at line 3."), std::string::npos) << run.out;

    // check: a single file, and a folder whose error is in its second source.
    const std::string script = dir.Write("one.kst", "x = 1;\nIf (x == 1 { }");
    Result one = Shell(Kestrel() + " check " + Quote(script));
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, script + ":2:12: error 16: expected ')' to close the condition of If (opened at 2:4), found '{'\n    2 | If (x == 1 { }\n      |            ^\n");
    dir.Write("bad/Sources/A.kst", "x = 1;\n");
    dir.Write("bad/Sources/b.kst", "Function F() { Return (1; }\n");
    Result folder = Shell(Kestrel() + " check '" + (dir / "bad") + "'");
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.out.rfind((dir / "bad/Sources/b.kst") + ":1:", 0), 0u) << folder.out;
}

TEST(Tool, PacksAFolderIntoAPackFileThatReadsBack) {
    test::TempDir dir;
    MakeProject(dir);
    Result pack = Shell(Kestrel() + " pack '" + (dir / "game") + "' -o '" + (dir / "demo.kpk") + "'");
    ASSERT_EQ(pack.status, 0) << pack.out;

    CPackReader reader;
    ASSERT_EQ(reader.Open(nullptr, (dir / "demo.kpk").c_str()), kOk);
    EXPECT_EQ(reader.Version(), 0x44550006u);
    EXPECT_EQ(reader.UsedClasses().size(), 74u);
    CPackModule* m = reader.CurrentModule();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Name(), "Demo");
    EXPECT_EQ(m->Speed(), 50);
    EXPECT_EQ(m->WindowColor(), 0x00302010u);
    EXPECT_EQ(m->Release(), 0);
    // Sources in the manifest's order.
    EXPECT_EQ(reader.ElementByNumber(0, 0)->Name(), "Main");
    EXPECT_EQ(reader.ElementByNumber(1, 0)->Name(), "lib");
    auto* dot = dynamic_cast<CImageElement*>(reader.FindElement("dot", 1));
    ASSERT_NE(dot, nullptr);
    ASSERT_TRUE(dot->Bank()->LoadElement(dot->Number(), 0));
    EXPECT_EQ(dot->Info().width, 1);
    EXPECT_TRUE(dot->Info().IsEncodedFile());
    EXPECT_EQ(dot->HotSpotY(), 2);
    CElement* one = reader.FindElement("Levels/One", 7);
    ASSERT_NE(one, nullptr);
    ASSERT_TRUE(one->Bank()->LoadElement(one->Number(), 0));
    EXPECT_EQ(static_cast<CBinaryElement*>(one)->Size(), 5000u);
}

TEST(Tool, StandaloneProgramFindsItsOwnPackAndInspectReadsItBack) {
    test::TempDir dir;
    MakeProject(dir);
    std::string exe = dir / "demo";
    Result pack = Shell(Kestrel() + " pack '" + (dir / "game") + "' -o '" + exe + "'");
    ASSERT_EQ(pack.status, 0) << pack.out;
    struct stat st;
    ASSERT_EQ(stat(exe.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    // The executable's offset field points at its pack.
    PackLocation where = LocatePack(exe);
    ASSERT_TRUE(where.ok) << where.error;
    EXPECT_TRUE(where.executable);
    struct stat runtime;
    ASSERT_EQ(stat(KESTREL_EXE, &runtime), 0);
    EXPECT_EQ(where.offset, static_cast<uint32_t>(runtime.st_size));

    Result inspect = Shell(Kestrel() + " inspect '" + exe + "'");
    ASSERT_EQ(inspect.status, 0) << inspect.out;
    for (const char* expected : {"stand-alone program", "module 1: Demo", "\"Sources\"", "Levels/One", "Greeting"}) {
        EXPECT_NE(inspect.out.find(expected), std::string::npos) << expected << "\n" << inspect.out;
    }
    Result extract = Shell(Kestrel() + " inspect '" + exe + "' --extract '" + (dir / "out") + "'");
    ASSERT_EQ(extract.status, 0) << extract.out;
    EXPECT_EQ(test::ReadAll(dir / "out/Demo/Strings/Greeting.txt"), "Hello");
    EXPECT_EQ(test::ReadAll(dir / "out/Demo/Sources/Main.kst"), "x = F();\n");
    EXPECT_EQ(test::ReadAll(dir / "out/Demo/Binary Data/Levels/One.bin").size(), 5000u);
    EXPECT_EQ(test::ReadAll(dir / "out/Demo/Pictures/Dot.bmp"), test::ReadAll(dir / "game/Pictures/Dot.bmp"));

    // The stand-alone program itself runs and ends with 0, whatever its arguments.
    Result run = Shell("'" + exe + "' --version extra 'args here'");
    EXPECT_EQ(run.status, 0) << run.out;
}

// A program's texts are bytes in its code page: the manifest names it, the pack records it, and
// the runtime converts file names and the argument text with it. KESTREL_CODE_PAGE and
// --code-page choose another, in that rising order of precedence.
TEST(Tool, TheProgramsCodePageReachesFileNamesAndArguments) {
    test::TempDir dir;
    dir.Write("日本語/.keep", "");
    dir.Write("Données/.keep", "");
    const std::string root = dir.path();
    // Saves four bytes under the folder the script names, in a file the argument text names.
    auto project = [&](const std::string& name, const std::string& manifest, const std::string& folder) {
        dir.Write(name + "/kestrel.ini", manifest);
        dir.Write(name + "/Sources/Main.kst", "b = New Binary(); b.AllocateData(4);\n"
                                              "If (!b.SaveData(\"" + root + "/" + folder +
                                              "/\" + GetCommandLine(), 1)) x = 1 / 0;\n");
        return dir / name;
    };
    // 日本語 in code page 932; the argument 新.dat reaches the script as 932 bytes too.
    const std::string japanese = project("jp", "[Pack]\nCodePage = shift_jis\n", "\x93\xFA\x96\x7B\x8C\xEA");
    Result run = Shell(Kestrel() + " run " + Quote(japanese) + " 新.dat");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(HostFileExists(root + "/日本語/新.dat"));

    // Packed, the pack keeps the code page; the environment and the option override it.
    Result pack = Shell(Kestrel() + " pack " + Quote(japanese) + " -o " + Quote(dir / "jp.kpk"));
    ASSERT_EQ(pack.status, 0) << pack.out;
    CPackReader reader;
    ASSERT_EQ(reader.Open(nullptr, (dir / "jp.kpk").c_str()), kOk);
    EXPECT_EQ(reader.RecordedCodePage(), 932);
    EXPECT_EQ(Shell("KESTREL_CODE_PAGE=1252 " + Kestrel() + " run " + Quote(dir / "jp.kpk") + " a.dat").status, 1);
    EXPECT_EQ(Shell(Kestrel() + " run --code-page 1252 " + Quote(dir / "jp.kpk") + " a.dat").status, 1);
    EXPECT_EQ(Shell("KESTREL_CODE_PAGE=1252 " + Kestrel() + " run --code-page=932 " + Quote(dir / "jp.kpk") + " b.dat").status, 0);
    EXPECT_TRUE(HostFileExists(root + "/日本語/b.dat"));
    EXPECT_EQ(Shell(Kestrel() + " run --code-page 12 " + Quote(dir / "jp.kpk")).status, 2);

    // Without a code page, 1252: Donn\xE9es is the folder Données.
    const std::string western = project("fr", "", "Donn\xE9" "es");
    run = Shell(Kestrel() + " run " + Quote(western) + " niveau.dat");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(HostFileExists(root + "/Données/niveau.dat"));

    // Element names come from file names in the pack's code page; a name it cannot hold is refused.
    dir.Write("jp/Strings/挨拶.txt", "hi");
    ASSERT_EQ(Shell(Kestrel() + " pack " + Quote(japanese) + " -o " + Quote(dir / "jp2.kpk")).status, 0);
    CPackReader names;
    ASSERT_EQ(names.Open(nullptr, (dir / "jp2.kpk").c_str()), kOk);
    EXPECT_NE(names.FindElement("\x88\xA5\x8E\x41", 5), nullptr);
    Result listed = Shell(Kestrel() + " inspect " + Quote(dir / "jp2.kpk") + " --extract " + Quote(dir / "out"));
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("挨拶"), std::string::npos) << listed.out;
    dir.Write("fr/Strings/挨拶.txt", "hi");
    Result refused = Shell(Kestrel() + " pack " + Quote(western) + " -o " + Quote(dir / "fr.kpk"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("code page 1252"), std::string::npos) << refused.out;
}

TEST(Tool, ClearErrorsForBadInput) {
    test::TempDir dir;
    dir.Write("garbage.kpk", "this is not a pack at all");
    Result bad = Shell(Kestrel() + " run '" + (dir / "garbage.kpk") + "'");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("garbage.kpk"), std::string::npos) << bad.out;
    Result missing = Shell(Kestrel() + " inspect '" + (dir / "nothing.kpk") + "'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("nothing.kpk"), std::string::npos);
    // The plain runtime is an executable without a pack.
    Result plain = Shell(Kestrel() + " inspect " + Kestrel());
    EXPECT_EQ(plain.status, 2);
    EXPECT_NE(plain.out.find("without a program pack"), std::string::npos) << plain.out;

    dir.Write("dup/Sources/a.kst", "");
    dir.Write("dup/Sources/A.txt", "");
    Result dup = Shell(Kestrel() + " pack '" + (dir / "dup") + "' -o '" + (dir / "dup.kpk") + "'");
    EXPECT_EQ(dup.status, 1);
    EXPECT_NE(dup.out.find("two items"), std::string::npos) << dup.out;
    dir.Write("badpic/Pictures/x.png", "not a png");
    Result pic = Shell(Kestrel() + " pack '" + (dir / "badpic") + "' -o '" + (dir / "x.kpk") + "'");
    EXPECT_EQ(pic.status, 1);
    EXPECT_NE(pic.out.find("x.png"), std::string::npos) << pic.out;
    struct stat st;
    EXPECT_NE(stat((dir / "x.kpk").c_str(), &st), 0) << "nothing is left behind on failure";
}

}  // namespace
}  // namespace kestrel
