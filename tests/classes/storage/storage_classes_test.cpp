// File, Disk, Ini and Registry as scripts see them: table-driven cases of each member's results
// and errors on files of a temporary folder, with the Windows directory and the registry moved
// there too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "classes/class_script.h"
#include "classes/storage/storage_classes.h"
#include "platform/headless/headless_windows.h"
#include "storage/ini_file.h"
#include "storage/registry_store.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::TempDir;

class ScopedEnv {
public:
    // Reads the old value before `setenv` overwrites it, so the destructor can put it back;
    // `m_name` keeps only the pointer, so the name must outlive the object, as string literals do.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    // Restores the value seen at construction, or removes the variable if it was not set then.
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    // Empty when the variable did not exist, which tells the destructor to unset rather than
    // restore.
    std::optional<std::string> m_old;
};

// Turns a host path into the backslash form the scripts report, e.g. "/tmp/t1/Mixed" becomes
// "\tmp\t1\Mixed", for expected current-directory and long-path values.
std::string WithBackslashes(std::string s) {
    for (char& c : s) c = c == '/' ? '\\' : c;
    return s;
}

// One table row: the script, the error code it must end with (0 when it ends normally) and each
// global's expected description; scripts and expected values may contain @D for the test folder.
struct Case {
    std::string script;
    int code;
    std::vector<std::pair<std::string, std::string>> globals;
};

// Runs each case in a fresh folder, named @D in the script and the expected values.
class StorageClasses : public ::testing::Test {
protected:
    // Each test registers the storage classes before running any script.
    void SetUp() override { RegisterStorageClasses(); }

    // Replaces every @D with the temporary folder's path, searching from the start again after
    // each replacement, then runs the script with the class set and reads back the named globals.
    test::ScriptOutcome Run(const std::string& script, const std::vector<std::string>& names) {
        std::string text = script;
        for (size_t at; (at = text.find("@D")) != std::string::npos;) text.replace(at, 2, dir.path());
        return test::RunWithClasses(text, names);
    }
    // The same substitution as `Run`, for expected values such as "'@D/out.txt'", so they compare
    // against the real path.
    std::string Substituted(std::string text) {
        for (size_t at; (at = text.find("@D")) != std::string::npos;) text.replace(at, 2, dir.path());
        return text;
    }
    // Runs each case on a wiped folder, optionally seeded by `before`, and checks the code and
    // globals; the working directory is saved once and restored after every case because scripts
    // such as Disk.SetCurrentDirectory change it for the whole process.
    void RunCases(const std::vector<Case>& cases, const std::function<void()>& before = nullptr) {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script);
            // Removing and recreating the folder keeps files written by one case out of the next;
            // a folder placed inside it, such as the Ini test's windows folder, goes too.
            std::filesystem::remove_all(dir.path());
            std::filesystem::create_directories(dir.path());
            // The fixture runs after the reset, so it always writes into an empty folder.
            if (before) before();
            std::vector<std::string> names;
            for (const auto& g : c.globals) names.push_back(g.first);
            test::ScriptOutcome outcome = Run(c.script, names);
            EXPECT_EQ(outcome.code, c.code) << outcome.message;
            for (const auto& g : c.globals) EXPECT_EQ(outcome.globals[g.first], Substituted(g.second)) << g.first;
            // Without this, a case that changed directory would leave later cases and tests
            // resolving relative paths elsewhere.
            ASSERT_EQ(chdir(cwd), 0);
        }
    }

    // One folder for the whole test, reused by every case and emptied between them by `RunCases`.
    TempDir dir;
};

TEST_F(StorageClasses, FileReadsLinesAndTokens) {
    // Builds a `before` callback that writes the given text to in.txt; the content is captured by
    // value so the callback still holds it when `RunCases` calls it.
    auto write = [&](const std::string& content) { return [this, content] { dir.Write("in.txt", content); }; };
    const std::string open = "f = New File(\"@D/in.txt\", File.READONLY);";
    // Read splits at commas and line ends; the fourth Read, past the end, gives no text (described
    // as object), and the position 8 is the whole length of "a,b\r\nc\r\n".
    RunCases({{open + "a = f.Read(); b = f.Read(); c = f.Read(); d = f.Read(); p = f.GetPosition();", 0,
               {{"a", "'a'"}, {"b", "'b'"}, {"c", "'c'"}, {"d", "object"}, {"p", "8"}}}},
             write("a,b\r\nc\r\n"));
    // A last token with no line end after it is still returned.
    RunCases({{open + "a = f.Read(); b = f.Read(); c = f.Read();", 0, {{"a", "'a'"}, {"b", "'b'"}, {"c", "'c'"}}}},
             write("a,b\nc"));
    // A text argument replaces the separators: here a space and a semicolon split "x;y z" into
    // three tokens.
    RunCases({{open + "a = f.Read(\" ;\"); b = f.Read(\" ;\"); c = f.Read(\" ;\");", 0,
               {{"a", "'x'"}, {"b", "'y'"}, {"c", "'z'"}}}},
             write("x;y z"));
    // SKIPSPACES drops the leading spaces and the tab before "ab", and the comma still ends the
    // token.
    RunCases({{open + "a = f.Read(File.SKIPSPACES);", 0, {{"a", "'ab'"}}}}, write("  ab\t,"));
    // HANDLEQUOTES keeps the quoted comma inside the token and gives an empty token before 'c';
    // with RETURNQUOTES the quotes stay and the next plain Read already gives 'c'; a number that
    // is not a known flag ends the script with error 14.
    RunCases({{open + "a = f.Read(File.HANDLEQUOTES); b = f.Read(File.HANDLEQUOTES); c = f.Read(File.HANDLEQUOTES);", 0,
               {{"a", "'a,b'"}, {"b", "''"}, {"c", "'c'"}}},
              {open + "a = f.Read(File.HANDLEQUOTES, File.RETURNQUOTES); c = f.Read();", 0,
               {{"a", "'\"a,b\"'"}, {"c", "'c'"}}},
              {open + "a = f.Read(5);", 14, {}}},
             write("\"a,b\",c"));
    // An empty line reads as '', and so does each ReadLn past the end, unlike Read, which gives no
    // text there.
    RunCases({{open + "a = f.ReadLn(); b = f.ReadLn(); c = f.ReadLn(); d = f.ReadLn();", 0,
               {{"a", "'one'"}, {"b", "'two'"}, {"c", "''"}, {"d", "''"}}}},
             write("one\n\ntwo\n"));
    // A 300-character line ends with CR LF; the position after two lines, 308 = 300 + 2 + 4 + 2,
    // equals the length, so both ends were consumed whole.
    RunCases({{open + "a = f.ReadLn(); b = f.ReadLn(); p = f.GetPosition(); n = f.GetLength();", 0,
               {{"a", "'" + std::string(300, 'q') + "'"}, {"b", "'tail'"}, {"p", "308"}, {"n", "308"}}}},
             write(std::string(300, 'q') + "\r\ntail\r\n"));
    // A zero byte ends a line too, found inside a long line as in a short one.
    RunCases({{open + "a = f.ReadLn(); b = f.ReadLn(); c = f.ReadLn();", 0,
               {{"a", "'" + std::string(37, 'y') + "'"}, {"b", "'z'"}, {"c", "'w'"}}}},
             write(std::string(37, 'y') + std::string("\0z\0\nw", 6)));
}

// Lines that cross the read-ahead buffer's boundaries, with CR LF and lone CR ends mixed.
TEST_F(StorageClasses, FileReadsLinesAcrossBufferBoundaries) {
    // 3000 lines, about 100 bytes each, so lines and line ends fall across any fixed-size
    // read-ahead.
    std::string content;
    for (int i = 0; i < 3000; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%05d", i);
        content += line + std::string(90 + i % 7, 'x') + (i % 3 == 0 ? "\r\n" : "\r");
    }
    // Reading until the position reaches the length must count exactly 3000 lines, so a lone CR
    // ends a line, CR LF counts once, and the last line keeps all 93 x's.
    RunCases({{"f = New File(\"@D/lines.txt\", File.READONLY); n = 0; l = \"\"; mid = \"\"; total = f.GetLength();"
               "While (f.GetPosition() < total) { l = f.ReadLn(); If (n == 1234) { mid = l; } n++; }",
               0, {{"n", "3000"}, {"l", "'02999" + std::string(93, 'x') + "'"}, {"mid", "'01234" + std::string(92, 'x') + "'"}}}},
             [&] { dir.Write("lines.txt", content); });
}

TEST_F(StorageClasses, FileWritesPositionsAndErrors) {
    // WriteLn("ab", 12) writes "ab12" and a two-byte line end, so after "x" the length is 4 + 2 +
    // 1 = 7. SetPosition(1000) leaves the position at the end, 7. Create on the open path empties
    // the file. A missing file sets disk error 2 and a missing folder 3. ReadLn or SetPosition on
    // an unopened File gives 48, bad arguments 14, an empty path 29, and opening the folder itself
    // 0x80000005. A 400-character name sets 206. Writing through a READONLY object returns 0 and
    // sets 5.
    RunCases({
        {"f = New File(\"@D/out.txt\"); f.WriteLn(\"ab\", 12); f.Write(\"x\"); n = f.GetLength(); f.SetPosition(0);"
         "a = f.ReadLn(); b = f.ReadLn(); p = f.SetPosition(1000); q = f.GetPosition(); o = f.IsOpened();"
         "path = f.GetFilePath(); f.Close(); c = f.IsOpened();",
         0,
         {{"n", "7"}, {"a", "'ab12'"}, {"b", "'x'"}, {"q", "7"}, {"o", "1"}, {"path", "'@D/out.txt'"}, {"c", "0"}}},
        {"f = New File(\"@D/t.txt\"); f.Write(\"hello\"); ok = f.Create(\"@D/t.txt\"); n = f.GetLength();", 0,
         {{"ok", "1"}, {"n", "0"}}},
        {"f = New File(); ok = f.Open(\"@D/none.txt\"); e = Disk.GetLastDiskErrorCode();"
         "ok2 = f.Open(\"@D/no/none.txt\"); e2 = Disk.GetLastDiskErrorCode(); s = Disk.GetLastDiskErrorString();",
         0, {{"ok", "0"}, {"e", "2"}, {"ok2", "0"}, {"e2", "3"}, {"s", "'The system cannot find the path specified'"}}},
        {"f = New File(); f.ReadLn();", 48, {}},
        {"f = New File(); f.SetPosition(0);", 48, {}},
        {"f = New File(\"@D/a.txt\"); f.SetPosition(-1);", 14, {}},
        {"f = New File(); f.Open(\"\");", 29, {}},
        {"f = New File(); f.Open(\"@D/a.txt\", 5);", 14, {}},
        {"f = New File(\"@D\");", static_cast<int>(0x80000005u), {}},
        {"n = \"" + std::string(200, 'n') + "\"; f = New File(); ok = f.Open(\"@D/\" + n + n); e = Disk.GetLastDiskErrorCode();", 0,
         {{"ok", "0"}, {"e", "206"}}},
        // A read-only file opened for writing, then written through a read-only object.
        {"g = New File(\"@D/r.txt\"); g.Close(); f = New File(\"@D/r.txt\", File.READONLY); ok = f.Write(\"x\");"
         "e = Disk.GetLastDiskErrorCode();", 0, {{"ok", "0"}, {"e", "5"}}},
    });
}

TEST_F(StorageClasses, DiskComposesAndSplitsPaths) {
    // GetExtension keeps the dot and takes only the last suffix; GetDir drops the drive;
    // SetExtension accepts the extension with or without its dot; MakePath puts a colon after the
    // drive and skips empty parts; creating a Disk object ends the script with error 65.
    RunCases({{"e = Disk.GetExtension(\"D:\\dir\\file.tar.gz\"); n = Disk.GetName(\"D:\\dir\\file.tar.gz\");"
               "d = Disk.GetDir(\"D:\\dir\\file.tar.gz\"); v = Disk.GetDrive(\"D:\\dir\\file.tar.gz\");"
               "r = Disk.GetDir(\"a\\b\\c.txt\"); x1 = Disk.SetExtension(\"a.txt\", \"doc\");"
               "x2 = Disk.SetExtension(\"a.txt\", \".doc\"); m = Disk.MakePath(\"C\", \"dir\", \"a\", \"txt\");"
               "m2 = Disk.MakePath(\"\", \"\", \"a\"); sn = Disk.SetName(\"C:\\x\\a.txt\", \"b\");"
               "sd = Disk.SetDrive(\"C:\\x\\a.txt\", \"E\"); sp = Disk.SetDir(\"C:\\x\\a.txt\", \"\\y\");"
               "sep = Disk.DIRECTORY_SEPARATOR;",
               0,
               {{"e", "'.gz'"}, {"n", "'file.tar'"}, {"d", "'\\dir\\'"}, {"v", "'D:'"}, {"r", "'a\\b\\'"},
                {"x1", "'a.doc'"}, {"x2", "'a.doc'"}, {"m", "'C:dir\\a.txt'"}, {"m2", "'a'"}, {"sn", "'C:\\x\\b.txt'"},
                {"sd", "'E:\\x\\a.txt'"}, {"sp", "'C:\\y\\a.txt'"}, {"sep", "'\\'"}}},
              {"d = New Disk();", 65, {}}});
}

TEST_F(StorageClasses, DiskListsFiles) {
    // Seeds five files at the top level, with names in mixed case and one with no extension, plus
    // one file in each of the two folders sub and abc.
    auto fixture = [this] {
        for (const char* name : {"b.txt", "a.txt", "C.TXT", "readme", "x.doc", "sub/inner.txt", "abc/z.txt"}) dir.Write(name, "1");
    };
    // Folders are listed whatever the include patterns say.
    RunCases({{"l = Disk.ListFiles(\"@D\", \"*.txt\", Disk.SORT); n = Disk.GetNFilenames(); a = l[0]; b = l[1]; c = l[2];"
               "d = l[3]; last = l[5];",
               0,
               {{"n", "5"}, {"a", "'@D\\a.txt'"}, {"b", "'@D\\b.txt'"}, {"c", "'@D\\C.TXT'"}, {"d", "'@D\\abc\\'"},
                {"last", "''"}}},
              {"l = Disk.ListFiles(\"@D/\", \"*.txt\", \"a*\", Disk.SORT, Disk.SHORTNAMES); n = Disk.GetNFilenames();"
               "a = l[0]; b = l[1]; c = l[2]; last = l[3];",
               0, {{"n", "3"}, {"a", "'b.txt'"}, {"b", "'C.TXT'"}, {"c", "'sub\\'"}, {"last", "''"}}},
              {"l = Disk.ListFiles(\"@D\", Disk.SORT, Disk.NOFILES); n = Disk.GetNFilenames(); a = l[0]; b = l[1];", 0,
               {{"n", "2"}, {"a", "'@D\\abc\\'"}, {"b", "'@D\\sub\\'"}}},
              {"l = Disk.ListFiles(\"@D\", \"*.*\", Disk.SORT, Disk.NODIRS); n = Disk.GetNFilenames(); r = l[3];", 0,
               {{"n", "5"}, {"r", "'@D\\readme'"}}},
              // Files of a level come before the folders below it.
              {"l = Disk.ListFiles(\"@D\", \"*.txt\", Disk.SORT, Disk.SUBDIRS, Disk.NODIRS); n = Disk.GetNFilenames();"
               "a = l[2]; b = l[3]; c = l[4];",
               0, {{"n", "5"}, {"a", "'@D\\C.TXT'"}, {"b", "'@D\\abc\\z.txt'"}, {"c", "'@D\\sub\\inner.txt'"}}},
              {"Disk.SetCurrentDirectory(\"@D/sub\"); l = Disk.ListFiles(); n = Disk.GetNFilenames(); a = l[0];", 0,
               {{"n", "1"}, {"a", "'inner.txt'"}}},
              {"l = Disk.ListDrives(); a = l[0]; t = Disk.GetDriveType(\"C:\\\"); known = t != Disk.UNKNOWN;"
               "u = Disk.GetDriveType(\"Q:\\\") == Disk.UNKNOWN;",
               0, {{"a", "'C:\\'"}, {"known", "1"}, {"u", "1"}}}},
             fixture);
}

TEST_F(StorageClasses, HoldingEscapeAbandonsAListing) {
    // Files are written directly because this test bypasses `RunCases`, which would otherwise
    // reset the folder.
    for (const char* name : {"a.txt", "sub/b.txt"}) dir.Write(name, "1");
    // The setup callback holds key 27 down in the headless window system before the script runs,
    // and `Substituted` is applied by hand because `Run` is not used.
    test::ScriptOutcome outcome = test::RunWithClasses(
        Substituted("l = Disk.ListFiles(\"@D\", Disk.SUBDIRS); n = Disk.GetNFilenames(); a = l[0];"), {"n", "a"},
        [](CInterpretor& x) { static_cast<HeadlessWindowSystem&>(*x.Host()->windows).SetKeyDown(27, true); });
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    // The held key makes the listing stop with nothing collected: a count of 0, and '' for the
    // first entry.
    EXPECT_EQ(outcome.globals["n"], "0");
    EXPECT_EQ(outcome.globals["a"], "''");
}

TEST_F(StorageClasses, DiskWorksOnFilesAndFolders) {
    // a.txt holds five bytes, so copies and appends show up as sizes 5 and 10; the mixed-case
    // folder and file name test case-insensitive lookups.
    auto fixture = [this] {
        dir.Write("a.txt", "alpha");
        dir.Write("Mixed/Long Name.text", "x");
    };
    // CopyFile takes the destination first, so b.txt gets a.txt's 5 bytes, and AppendFile brings
    // it to 10. Copying a.txt onto A.TXT is refused with error 32 because names match regardless
    // of case. A missing file or a folder has size 0. A second MakeDirectory gives 183, and
    // deleting a non-empty folder gives 145. SetCurrentDirectory finds "mixed" but reports the
    // stored "Mixed" with a C: prefix. GetShortPathName gives ''. Wrong argument types give 14,
    // and empty paths 29.
    RunCases({
        {"ok = Disk.CopyFile(\"@D/b.txt\", \"@D/a.txt\"); s = Disk.GetFileSize(\"@D/b.txt\");"
         "ap = Disk.AppendFile(\"@D/b.txt\", \"@D/a.txt\"); s2 = Disk.GetFileSize(\"@D/b.txt\");"
         "self = Disk.CopyFile(\"@D/a.txt\", \"@D/A.TXT\"); e = Disk.GetLastDiskErrorCode(); s3 = Disk.GetFileSize(\"@D/a.txt\");"
         "m = Disk.GetFileSize(\"@D/none\"); d = Disk.GetFileSize(\"@D\");",
         0,
         {{"ok", "1"}, {"s", "5"}, {"ap", "1"}, {"s2", "10"}, {"self", "0"}, {"e", "32"}, {"s3", "5"}, {"m", "0"}, {"d", "0"}}},
        {"ok = Disk.CopyFile(\"@D/b.txt\", \"@D/none.txt\"); e = Disk.GetLastDiskErrorCode();", 0, {{"ok", "0"}, {"e", "2"}}},
        {"md = Disk.MakeDirectory(\"@D/new\"); again = Disk.MakeDirectory(\"@D/new\"); e = Disk.GetLastDiskErrorCode();"
         "isd = Disk.IsDirectory(\"@D/new\\\"); isf = Disk.IsDirectory(\"@D/a.txt\"); ex = Disk.Exist(\"@D/NEW\");"
         "rn = Disk.Rename(\"@D/a.txt\", \"@D/new/b.txt\"); gone = Disk.Exist(\"@D/a.txt\");"
         "full = Disk.Delete(\"@D/new\"); e2 = Disk.GetLastDiskErrorCode(); del = Disk.Delete(\"@D/new/b.txt\");"
         "empty = Disk.Delete(\"@D/new\");",
         0,
         {{"md", "1"}, {"again", "0"}, {"e", "183"}, {"isd", "1"}, {"isf", "0"}, {"ex", "1"}, {"rn", "1"}, {"gone", "0"},
          {"full", "0"}, {"e2", "145"}, {"del", "1"}, {"empty", "1"}}},
        {"ok = Disk.SetCurrentDirectory(\"@D/missing\"); e = Disk.GetLastDiskErrorCode();"
         "ok2 = Disk.SetCurrentDirectory(\"@D/mixed\"); cd = Disk.GetCurrentDirectory();",
         0, {{"ok", "0"}, {"e", "3"}, {"ok2", "1"}, {"cd", "'C:" + WithBackslashes(dir.path()) + "\\Mixed'"}}},
        {"l = Disk.GetLongPathName(\"@D/MIXED/long name.TEXT\"); s = Disk.GetShortPathName(\"@D/MIXED/long name.TEXT\");"
         "m = Disk.GetLongPathName(\"@D/none\");",
         0, {{"l", "'C:" + WithBackslashes(dir.path()) + "\\Mixed\\Long Name.text'"}, {"s", "''"}, {"m", "''"}}},
        {"t = Disk.CreateTemporaryFile(\".dat\"); ex = Disk.Exist(t); ext = Disk.GetExtension(t); drive = Disk.GetDrive(t);"
         "free = Disk.GetDiskFreeSpace(\"@D\");",
         0, {{"ex", "1"}, {"ext", "'.dat'"}, {"drive", "'C:'"}}},
        {"Disk.CreateTemporaryFile(5);", 14, {}},
        {"Disk.Delete(\"\");", 29, {}},
        {"Disk.CopyFile(\"@D/x\", \"\");", 29, {}},
    }, fixture);
}

// Names this host allows and Windows does not (and the reverse) give results or false, never a
// crash: a listing shows them as they are, and they open by those names.
TEST_F(StorageClasses, DiskHandlesNamesOfBothWorlds) {
    // Each name is legal on this host but contains characters Windows forbids: ?, |, <, > and a
    // tab.
    auto fixture = [this] {
        dir.Write("what?.txt", "q");
        dir.Write("a|b<c>.txt", "p");
        dir.Write("tab\tname.txt", "t");
    };
    // All three names are listed, and a|b<c>.txt sorts first; what?.txt opens with its ? taken
    // literally; Exist finds A|B<C>.TXT regardless of case; opening "nul" fails; and Exist does
    // not expand "*.txt" as a pattern.
    RunCases({{"l = Disk.ListFiles(\"@D\", \"*.txt\", Disk.SORT, Disk.SHORTNAMES); n = Disk.GetNFilenames(); a = l[0];"
               "f = New File(\"@D/what?.txt\", File.READONLY); q = f.ReadLn(); e = Disk.Exist(\"@D/A|B<C>.TXT\");"
               "g = New File(); bad = g.Open(\"@D/nul\"); star = Disk.Exist(\"@D/*.txt\");",
               0, {{"n", "3"}, {"a", "'a|b<c>.txt'"}, {"q", "'q'"}, {"e", "1"}, {"bad", "0"}, {"star", "0"}}}},
             fixture);
}

// Temporary files go when the run ends; the free space is a positive number.
TEST_F(StorageClasses, DiskTemporaryFilesEndWithTheRun) {
    test::ScriptOutcome outcome = Run("t = Disk.CreateTemporaryFile(); free = Disk.GetDiskFreeSpace(\"@D\");", {"t", "free"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    std::string t = outcome.globals["t"];
    // The value needs at least its two quotes and the drive, so the substring below stays in
    // range.
    ASSERT_GT(t.size(), 5u);
    // Dropping the leading quote and "C:" (3 characters) and the closing quote leaves a backslash
    // host path, e.g. "'C:\tmp\f.tmp'" becomes "\tmp\f.tmp".
    std::string host = t.substr(3, t.size() - 4);  // without the quotes and the drive
    for (char& c : host) c = c == '\\' ? '/' : c;
    // The file existed during the run, as DiskWorksOnFilesAndFolders checks with Exist; here it
    // must be gone once the run has finished.
    EXPECT_FALSE(std::filesystem::exists(host)) << host;
    EXPECT_GT(std::stoll(outcome.globals["free"]), 0);
}

TEST_F(StorageClasses, IniReadsAndWritesSettings) {
    // Relative Ini names resolve into dir/windows while this object lives; `RunCases` removes that
    // folder with the rest of the test folder before each case.
    ScopedEnv windows("KESTREL_WINDOWS_DIR", dir / "windows");
    // The file has a comment line, a value with text after its digits and a quoted value, and the
    // later byte-for-byte check shows which of these survive a write.
    auto fixture = [this] { dir.Write("game.ini", "; keep me\n[Game]\nLevel = 12abc\nName=\"Ace\"\n"); };
    const std::string open = "i = New Ini(\"@D/game.ini\");";
    // GetIntValue reads "12abc" as 12 and gives the default, or 0, for a missing key; section and
    // key names ignore case; the quotes around "Ace" are removed; after CloseFile, reads fall back
    // to their defaults. SetValue parses " -3 " as -3, and SetValue without a value leaves the key
    // absent. DeleteItem removes one key, or a whole section when given only the section. A
    // relative name written by one object is found by another under a different case.
    RunCases({
        {open + "a = i.GetIntValue(\"game\", \"level\"); b = i.GetIntValue(\"game\", \"none\", 7);"
                "c = i.GetIntValue(\"game\", \"none\"); d = i.GetStrValue(\"GAME\", \"NAME\"); e = i.GetStrValue(\"game\", \"none\");"
                "f = i.GetStrValue(\"game\", \"none\", \"dflt\"); i.CloseFile(); g = i.GetStrValue(\"game\", \"name\", \"closed\");",
         0,
         {{"a", "12"}, {"b", "7"}, {"c", "0"}, {"d", "'Ace'"}, {"e", "''"}, {"f", "'dflt'"}, {"g", "'closed'"}}},
        {open + "i.SetValue(\"Game\", \"Score\", 500); i.SetValue(\"game\", \"level\", \" -3 \"); i.SetValue(\"game\", \"skip\");"
                "i.SetValue(\"\", \"k\", \"v\"); a = i.GetIntValue(\"game\", \"score\"); b = i.GetIntValue(\"game\", \"level\");"
                "c = i.GetStrValue(\"game\", \"skip\", \"none\");",
         0, {{"a", "500"}, {"b", "-3"}, {"c", "'none'"}}},
        {open + "i.DeleteItem(\"game\", \"name\"); a = i.GetStrValue(\"game\", \"name\", \"gone\"); b = i.GetIntValue(\"game\", \"level\");"
                "i.DeleteItem(\"GAME\"); c = i.GetIntValue(\"game\", \"level\", 9);",
         0, {{"a", "'gone'"}, {"b", "12"}, {"c", "9"}}},
        {"i = New Ini(\"relative.ini\"); i.SetValue(\"s\", \"k\", \"in windows\"); j = New Ini(); j.OpenFile(\"RELATIVE.ini\");"
         "a = j.GetStrValue(\"s\", \"k\");",
         0, {{"a", "'in windows'"}}},
    }, fixture);
    std::string content;
    // relative.ini was written by the last case, and the folder is only wiped at the start of a
    // case, so it is still there.
    ASSERT_TRUE(std::filesystem::exists(dir / "windows/relative.ini"));
    // A fresh case rewrites game.ini and sets one new key, so the file can be inspected after the
    // run.
    RunCases({{open + "i.SetValue(\"Game\", \"Score\", 1);", 0, {}}}, fixture);
    std::ifstream in(dir / "game.ini", std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The new key is appended to its section with the given case and no spaces, while the comment,
    // the spacing around "=" and the quotes of the existing lines are kept byte for byte.
    EXPECT_EQ(content, "; keep me\n[Game]\nLevel = 12abc\nName=\"Ace\"\nScore=1\n");
}

// Adds its own store folder for the registry, which `RunCases` does not wipe, so keys persist from
// one case to the next within a test.
class RegistryClass : public StorageClasses {
protected:
    void SetUp() override {
        StorageClasses::SetUp();
        // Members are built in declaration order, so `registryDir` exists before its path is
        // exported here; `env` is destroyed first, which restores the variable before the folder
        // is removed.
        env.emplace("KESTREL_REGISTRY_DIR", registryDir.path());
    }
    TempDir registryDir;
    std::optional<ScopedEnv> env;
};

TEST_F(RegistryClass, KeysValuesAndErrors) {
    // CreateKey with write access returns 1 but does not make the key current, which is why the
    // first name read after it is '' and the root is UNKNOWN.
    const std::string cu = "r = New Registry(); ok = r.CreateKey(Registry.ROOT_HKEY_CURRENT_USER, \"Software\\Test\", Registry.REG_ACCESS_WRITE);";
    // An unknown root or non-text name gives 14 and a bad access mode 99; reading with no open key
    // gives 100, and a value that contradicts its declared type gives 101. OpenKey keeps the name
    // as typed ('software\test'). A later SetValue without a type keeps STRING_EXPAND. An empty
    // name addresses the default value. 3.0 is stored as LONG. A missing value reads as
    // UNSUPPORTED and gives no value. Binary and multi-string values, including an empty entry,
    // come back intact. Deleting B removes the deeper keys too, and deleting it again returns 0.
    RunCases({
        {"r = New Registry(); r.OpenKey(Registry.ROOT_HKEY_UNKNOWN, \"x\", Registry.REG_ACCESS_READ);", 14, {}},
        {"r = New Registry(); r.OpenKey(Registry.ROOT_HKEY_CURRENT_USER, \"x\", 5);", 99, {}},
        {"r = New Registry(); r.OpenKey(Registry.ROOT_HKEY_CURRENT_USER, 5, Registry.REG_ACCESS_READ);", 14, {}},
        {"r = New Registry(); r.GetValueList();", 100, {}},
        {"r = New Registry(); o = r.OpenKey(Registry.ROOT_HKEY_CURRENT_USER, \"Missing\", Registry.REG_ACCESS_READ);", 0,
         {{"o", "0"}}},
        {cu + "n = r.GetCurrentKeyName(); root = r.GetCurrentKeyRoot() == Registry.ROOT_HKEY_UNKNOWN;"
              "o = r.OpenKey(Registry.ROOT_HKEY_CURRENT_USER, \"software\\test\", Registry.REG_ACCESS_READ);"
              "n2 = r.GetCurrentKeyName(); root2 = r.GetCurrentKeyRoot() == Registry.ROOT_HKEY_CURRENT_USER;",
         0, {{"ok", "1"}, {"n", "''"}, {"root", "1"}, {"o", "1"}, {"n2", "'software\\test'"}, {"root2", "1"}}},
        {cu + "r.SetValue(\"n\", 5, Registry.REG_VALUETYPE_STRING);", 101, {}},
        {cu + "r.SetValue(\"n\", \"x\", Registry.REG_VALUETYPE_LONG);", 101, {}},
        {cu + "r.SetValue(\"n\");", 14, {}},
        {cu + "bad[0] = 1; r.SetValue(\"bad\", bad);", 14, {}},
        {cu + "r.SetValue(5, 5);", 14, {}},
        {cu + "r.DeleteValue();", 14, {}},
        {cu + "a = r.SetValue(\"path\", \"%HOME%\", Registry.REG_VALUETYPE_STRING_EXPAND); b = r.SetValue(\"path\", \"%TEMP%\");"
              "t = r.GetValueType(\"PATH\") == Registry.REG_VALUETYPE_STRING_EXPAND; v = r.GetValue(\"path\");"
              "r.SetValue(, \"default\"); d = r.GetValue(); dt = r.GetValueType() == Registry.REG_VALUETYPE_STRING;"
              "r.SetValue(\"num\", 3.0); n = r.GetValue(\"num\"); nt = r.GetValueType(\"num\") == Registry.REG_VALUETYPE_LONG;"
              "u = r.GetValueType(\"none\") == Registry.REG_VALUETYPE_UNSUPPORTED; g = r.GetValue(\"none\");",
         0,
         {{"a", "1"}, {"b", "1"}, {"t", "1"}, {"v", "'%TEMP%'"}, {"d", "'default'"}, {"dt", "1"}, {"n", "3"},
          {"nt", "1"}, {"u", "1"}, {"g", "object"}}},
        {"r = New Registry(); r.CreateKey(Registry.ROOT_HKEY_CURRENT_USER, \"Software\\Lists\", Registry.REG_ACCESS_WRITE);"
         "b = New Binary(); b.AllocateData(3); b.SetByte(1, 200); r.SetValue(\"bin\", b); g = r.GetValue(\"bin\");"
              "size = g.GetDataSize(); v = g.GetByte(1);"
              "list[0] = \"one\"; list[1] = \"\"; list[2] = \"three\"; r.SetValue(\"multi\", list); m = r.GetValue(\"multi\");"
              "m0 = m[0]; m1 = m[1]; m2 = m[2]; names = r.GetValueList(); n0 = names[0]; n1 = names[1];",
         0, {{"size", "3"}, {"v", "200"}, {"m0", "'one'"}, {"m1", "''"}, {"m2", "'three'"}, {"n0", "'bin'"}, {"n1", "'multi'"}}},
        {cu + "r.CreateKey(Registry.ROOT_HKEY_CURRENT_USER, \"Software\\Test\\b\\deep\\er\", Registry.REG_ACCESS_WRITE);"
              "r.CreateKey(Registry.ROOT_HKEY_CURRENT_USER, \"Software\\Test\\A\", Registry.REG_ACCESS_WRITE);"
              "r.OpenKey(Registry.ROOT_HKEY_CURRENT_USER, \"Software\\Test\", Registry.REG_ACCESS_READ);"
              "l = r.GetSubKeyList(); a = l[0]; b = l[1];"
              "d = r.DeleteKey(Registry.ROOT_HKEY_CURRENT_USER, \"software\\test\\B\");"
              "l2 = r.GetSubKeyList(); c = l2[0];"
              "gone = r.OpenKey(Registry.ROOT_HKEY_CURRENT_USER, \"Software\\Test\\b\\deep\", Registry.REG_ACCESS_READ);"
              "missing = r.DeleteKey(Registry.ROOT_HKEY_CURRENT_USER, \"Software\\Test\\b\");"
              "lm = r.CreateKey(Registry.ROOT_HKEY_LOCAL_MACHINE, \"Software\\Test\", Registry.REG_ACCESS_WRITE);",
         0, {{"a", "'A'"}, {"b", "'b'"}, {"d", "1"}, {"c", "'A'"}, {"gone", "0"}, {"missing", "0"}, {"lm", "1"}}},
    });
}

TEST_F(RegistryClass, ValuesOfOtherTypesAreRefused) {
    // Writes through the store directly, because scripts cannot create a value of this type.
    RegistryStore* store = UserRegistry();
    ASSERT_NE(store, nullptr);
    // This root and the name "Q" are what the script below opens as ROOT_HKEY_CURRENT_USER "q", so
    // key names match regardless of case.
    const RegistryKey key = store->CreateKey(RegistryStore::Root(0x80000001u), "Q");
    // An eight-byte value of the qword kind, which the script class has no value type for.
    ASSERT_TRUE(store->SetValue(key, "big", kRegQword, "\1\0\0\0\0\0\0\0", 8));
    // GetValueType on that value does not end the script, but GetValue does, with error 102.
    RunCases({{"r = New Registry(); r.OpenKey(Registry.ROOT_HKEY_CURRENT_USER, \"q\", Registry.REG_ACCESS_READ);"
               "t = r.GetValueType(\"big\"); r.GetValue(\"big\");",
               102, {}}});
}

}  // namespace
}  // namespace kestrel
