// The storage engines: wildcard matching, Windows path parts, INI parsing and rewriting with
// their bad inputs, atomic replacement, and the registry store's keys, values and damage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <fstream>

#include "storage/atomic_file.h"
#include "storage/ini_file.h"
#include "storage/path_parts.h"
#include "storage/registry_store.h"
#include "storage/wildcard.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::TempDir;

// Reads the whole host file into a string so the tests can compare exact bytes, including the
// "\r\n" line ends that the INI writer produces.
std::string Slurp(const std::string& path) {
    std::string content;
    ReadHostFile(path, content);
    return content;
}

// Each row pairs a pattern and a name with the expected answer. Letters match in either case. '?'
// needs exactly one character. Brackets take ranges, and either '!' or '^' negates them. A
// backslash makes the next character literal. A ']' right after '[' is a member of the set, and an
// unclosed '[' matches itself.
TEST(Wildcard, MatchesLikeWindowsPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "", true},           {"*", "abc", true},        {"a*", "ABC", true},       {"*.TXT", "a.txt", true},
        {"*.txt", "a.txt.bak", false}, {"?", "a", true},      {"?", "", false},          {"a?c", "abc", true},
        {"a?c", "ac", false},      {"*a*b*c*", "xaybzc", true}, {"*a*b*c*", "xaycb", false},
        {"[abc]x", "Bx", true},    {"[a-c]x", "dx", false},   {"[!a-c]x", "dx", true},   {"[^a]x", "ax", false},
        {"\\*x", "*x", true},      {"\\*x", "ax", false},     {"[]]", "]", true},        {"[a", "[a", true},
        {"*****b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    // The pattern and the name are streamed into the failure message, so a failing row can be
    // found in the table.
    for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// A pattern without a separator is tested only against the last part of the path. "*.*" also
// accepts a name that has no period. So "dir.txt\\a.doc" fails: only "a.doc" is checked against
// "*.txt".
TEST(Wildcard, FileNamesWithoutExtensionMatchStarDotStar) {
    EXPECT_TRUE(FileNameMatches("*.*", "C:\\x\\README"));
    EXPECT_TRUE(FileNameMatches("*.*", "C:\\x\\sub\\"));  // a folder's trailing separator is set aside
    EXPECT_TRUE(FileNameMatches("*.txt", "dir\\A.TXT"));
    EXPECT_FALSE(FileNameMatches("*.txt", "dir.txt\\a.doc"));
    EXPECT_TRUE(FileNameMatches("a*", "x\\abc\\"));
    // A pattern with a separator must match the same number of trailing path parts. Here
    // "sub\\a.txt" matches, while "other\\a.txt" does not.
    EXPECT_TRUE(FileNameMatches("sub\\*.txt", "C:\\x\\sub\\a.txt"));
    EXPECT_FALSE(FileNameMatches("sub\\*.txt", "C:\\x\\other\\a.txt"));
}

// The drive runs through the colon, and the folder runs through the last separator of either kind.
// The extension starts at the last period after that separator, and the name is what lies between.
// For ".profile" the whole name counts as extension; for "dir.d\\file" the period inside the
// folder counts for nothing.
TEST(PathParts, SplitsAndComposes) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"D:\\dir\\file.tar.gz", "D:", "\\dir\\", "file.tar", ".gz"},
        {"a\\b\\c.txt", "", "a\\b\\", "c", ".txt"},  // a relative folder keeps its first part
        {"c:/x/y", "c:", "/x/", "y", ""},
        {"name", "", "", "name", ""},
        {".profile", "", "", "", ".profile"},
        {"dir.d\\file", "", "dir.d\\", "file", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.drive, c.drive) << c.path;
        EXPECT_EQ(p.dir, c.dir) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
        EXPECT_EQ(p.extension, c.ext) << c.path;
        // Every split must recompose to exactly the input, empty string included.
        EXPECT_EQ(ComposePath(p), c.path);
    }
    // ComposePath adds a colon after a bare drive letter, a backslash after a folder that lacks a
    // trailing separator, and a period before an extension that lacks one.
    EXPECT_EQ(ComposePath({"C", "dir", "a", "txt"}), "C:dir\\a.txt");
    EXPECT_EQ(ComposePath({"", "", "a", ""}), "a");  // no lone period, no lone colon
    // A folder that already ends in '/' gets no extra backslash, and an extension that already
    // starts with a period keeps just that one.
    EXPECT_EQ(ComposePath({"", "\\x/", "a", ".doc"}), "\\x/a.doc");
}

// Section and key names compare without regard to case. Spaces around the key and the value are
// trimmed, and one pair of enclosing quotes, single or double, is dropped. Lines without '=' are
// skipped, and a repeated section header continues the earlier section.
TEST(IniDocument, ReadsWithThePrivateProfileRules) {
    IniDocument d;
    d.Parse("; comment\r\n[Game]\r\n  Name = \"Space Race\" \r\nlevel=3\r\nnoequals\r\n[game]\r\nextra='q'\r\n[Other]\r\nlevel=9");
    EXPECT_EQ(*d.Find("GAME", "name"), "Space Race");
    EXPECT_EQ(*d.Find("game", "LEVEL"), "3");
    EXPECT_EQ(*d.Find("Game", "extra"), "q");  // a second block of the same section
    EXPECT_EQ(*d.Find("other", "level"), "9");  // no final line end
    EXPECT_EQ(d.Find("game", "noequals"), nullptr);
    EXPECT_EQ(d.Find("missing", "level"), nullptr);
    EXPECT_EQ(d.Sections(), (std::vector<std::string>{"Game", "Other"}));
    // Sections and Keys give each name in the spelling and order of its first appearance, across
    // both [Game] blocks.
    EXPECT_EQ(d.Keys("GAME"), (std::vector<std::string>{"Name", "level", "extra"}));
    // Letters beyond ASCII match in either case too (the program's code page, 1252 here).
    d.Parse("[\xC9nigme]\r\ncl\xE9=1\r\n");
    // 0xC9 and 0xE9 are the upper and lower forms of one letter in that code page, so they must
    // compare equal.
    EXPECT_EQ(*d.Find("\xE9NIGME", "CL\xC9"), "1");
}

// Set rewrites a matching line in place and takes the new key spelling ("y=2" becomes "Y=20"). A
// new key goes after the section's last key, before the blank line. A new section goes at the end,
// and untouched lines and comments stay byte for byte.
TEST(IniDocument, EditsKeepEveryOtherLine) {
    IniDocument d;
    d.Parse("; top\n[A]\nx=1\n# note\ny=2\n\n[B]\nz=3\n");
    EXPECT_TRUE(d.Set("a", "Y", "20"));
    EXPECT_TRUE(d.Set("A", "new", "n"));
    EXPECT_TRUE(d.Set("C", "k", "v"));
    // Set returns false when the stored value is already the same.
    EXPECT_FALSE(d.Set("A", "Y", "20"));  // unchanged
    EXPECT_EQ(d.Serialize(), "; top\n[A]\nx=1\n# note\nY=20\nnew=n\n\n[B]\nz=3\n[C]\nk=v\n");
    // A second delete of the same key finds nothing and returns false.
    EXPECT_TRUE(d.DeleteKey("a", "X"));
    EXPECT_FALSE(d.DeleteKey("a", "X"));
    // Deleting [B] removes its header and its key, but the blank line before it stays.
    EXPECT_TRUE(d.DeleteSection("b"));
    EXPECT_EQ(d.Serialize(), "; top\n[A]\n# note\nY=20\nnew=n\n\n[C]\nk=v\n");
}

// The inputs are a 10 MiB value, pseudo-random bytes, embedded NULs, an unclosed header, an empty
// section name, stray carriage returns, and duplicate sections and keys. For each, one
// parse-serialize pass must reach a fixed point, and Set followed by Find must still work.
TEST(IniDocument, SurvivesBadInput) {
    std::string huge(10 * 1024 * 1024, 'x');
    std::string garbage;
    for (int i = 0; i < 100000; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    const std::string inputs[] = {
        "[s]\nk=" + huge + "\n",
        garbage,
        std::string("[s]\nk=a\0b\n[\0]\n=\n[", 18),
        "[s\nk=1\n[]\nj=2\n\r\r\n\n",
        "[s]\n[s]\n[s]\nk=1\nk=2\n",
    };
    for (const std::string& in : inputs) {
        IniDocument d;
        d.Parse(in);
        IniDocument again;
        again.Parse(d.Serialize());
        EXPECT_EQ(again.Serialize(), d.Serialize());
        d.Set("s", "new", "v");
        EXPECT_EQ(*d.Find("s", "new"), "v");
    }
    IniDocument d;
    d.Parse(inputs[0]);
    // The 10 MiB value comes back whole, not cut short.
    EXPECT_EQ(d.Find("s", "k")->size(), huge.size());
    d.Parse(inputs[4]);
    // With three [s] headers and two k lines, Find returns the first value.
    EXPECT_EQ(*d.Find("S", "k"), "1");  // the first one wins
}

// A missing file reads as no value. Section and key names are trimmed. A value is cut at its first
// line break, so the injected "[evil]" never reaches the file. A section name containing ']' or a
// key containing a newline is refused, and the file is left as it was.
TEST(IniFiles, WritesAreAtomicAndRefuseInjectedLines) {
    TempDir dir;
    const std::string path = dir / "game.ini";
    EXPECT_FALSE(ini::Read(path, "s", "k"));
    EXPECT_TRUE(ini::Write(path, "s", "k", "v1"));
    EXPECT_EQ(*ini::Read(path, "S", "K"), "v1");
    EXPECT_TRUE(ini::Write(path, " s ", " k ", "v2\r\n[evil]\r\nx=1"));
    EXPECT_EQ(*ini::Read(path, "s", "k"), "v2");
    EXPECT_FALSE(ini::Read(path, "evil", "x"));
    EXPECT_FALSE(ini::Write(path, "a]b", "k", "v"));
    EXPECT_FALSE(ini::Write(path, "s", "a\nb", "v"));
    EXPECT_EQ(Slurp(path), "[s]\r\nk=v2\r\n");
    // No temporary file is left behind, and the permission bits stay.
    chmod(path.c_str(), 0640);
    EXPECT_TRUE(ini::Write(path, "s", "j", "w"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1u);
    // A change made behind the cache's back is seen (a new size or time).
    std::ofstream(path, std::ios::binary) << "[s]\nk=outside, longer\n";
    EXPECT_EQ(*ini::Read(path, "s", "k"), "outside, longer");
    EXPECT_TRUE(ini::DeleteSection(path, "S"));
    EXPECT_FALSE(ini::Read(path, "s", "k"));
    // Deleting from a file that does not exist reports success and creates no file.
    EXPECT_TRUE(ini::DeleteKey(dir / "missing.ini", "s", "k"));  // nothing to do, nothing made
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
}

// Both contents are 10 bytes long ("[s]\r\na=1\r\n" and "[s]\r\nb=2\r\n"). With the times
// restored, a cache keyed on size and time cannot tell them apart, so Write must merge with what
// is on disk.
TEST(IniFiles, AnEditStartsFromTheContentOnDiskNotFromTheCache) {
    TempDir dir;
    const std::string path = dir / "game.ini";
    ASSERT_TRUE(ini::Write(path, "s", "a", "1"));
    // This write changes nothing on disk, so `before` still holds the times from the first write.
    ASSERT_TRUE(ini::Write(path, "s", "a", "1"));  // unchanged: nothing written
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // Another writer replaces the content with one of the same size and puts the time back.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[s]\r\nb=2\r\n";
    // utimensat puts back the access time and modification time recorded in `before`.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(ini::Write(path, "s", "c", "3"));
    EXPECT_EQ(Slurp(path), "[s]\r\nb=2\r\nc=3\r\n");
    EXPECT_EQ(*ini::Read(path, "s", "b"), "2");
}

// The link must survive as a link, and the target must get the new key in its own "\n" line ends.
TEST(IniFiles, WriteThroughALinkReplacesTheTarget) {
    TempDir dir;
    const std::string target = dir.Write("real.ini", "[a]\nx=1\n");
    const std::string link = dir / "link.ini";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_TRUE(ini::Write(link, "a", "y", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Slurp(target), "[a]\nx=1\ny=2\n");
}

// Each test gets a new database in its own temporary folder, plus the root handle kept in hkcu.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string note;
        store = RegistryStore::Open(dir / "registry.db", note);
        // An ASSERT inside SetUp ends the test before its body runs, and `note` explains why Open
        // failed.
        ASSERT_NE(store, nullptr) << note;
        hkcu = RegistryStore::Root(0x80000001u);
    }
    TempDir dir;
    std::unique_ptr<RegistryStore> store;
    RegistryKey hkcu = 0;
};

// A handle of 0 means failure throughout. A trailing separator is accepted. A leading separator,
// an empty part, or a 256-character part is refused. 400 levels are accepted and 600 refused, so
// the depth limit lies between them. An empty subpath opens the root itself.
TEST_F(RegistryTest, KeysAreFoundWithoutRegardToCase) {
    EXPECT_NE(hkcu, 0);
    EXPECT_EQ(RegistryStore::Root(0x80000007u), 0);
    EXPECT_EQ(store->OpenKey(hkcu, "Software\\Game"), 0);
    const RegistryKey game = store->CreateKey(hkcu, "Software\\Game\\");
    ASSERT_NE(game, 0);
    EXPECT_EQ(store->OpenKey(hkcu, "SOFTWARE\\game"), game);
    EXPECT_EQ(store->CreateKey(hkcu, "software\\GAME"), game);
    EXPECT_EQ(store->OpenKey(hkcu, ""), hkcu);
    for (const char* bad : {"\\x", "a\\\\b", "a\\\\"}) EXPECT_EQ(store->CreateKey(hkcu, bad), 0) << bad;
    EXPECT_EQ(store->CreateKey(hkcu, std::string(256, 'k')), 0);
    std::string deep;
    for (int i = 0; i < 400; ++i) deep += "level\\";
    EXPECT_NE(store->CreateKey(hkcu, deep), 0);
    std::string tooDeep;
    for (int i = 0; i < 600; ++i) tooDeep += "l\\";
    EXPECT_EQ(store->CreateKey(hkcu, tooDeep), 0);
    // Every root is usable.
    for (uint32_t h = kRegRootFirst; h <= kRegRootLast; ++h) EXPECT_NE(store->CreateKey(RegistryStore::Root(h), "k"), 0);
}

// Value names ignore case, and the empty name is a valid value name. A null pointer with size 0
// stores an empty value. A replacement keeps the value's first spelling and its place in
// ValueNames ("Bin", not "BIN").
TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytes) {
    const RegistryKey k = store->CreateKey(hkcu, "V");
    const uint8_t binary[] = {0, 1, 2, 0, 255};
    std::vector<uint8_t> huge(8 << 20, 0xAB);
    EXPECT_TRUE(store->SetValue(k, "", kRegSz, "default", 8));
    EXPECT_TRUE(store->SetValue(k, "Bin", kRegBinary, binary, sizeof binary));
    EXPECT_TRUE(store->SetValue(k, "empty", kRegBinary, nullptr, 0));
    // The size expression gives 5, because sizeof binary is 5, so a 5-byte QWORD is accepted as
    // given.
    EXPECT_TRUE(store->SetValue(k, "q", kRegQword, binary, 8 > sizeof binary ? sizeof binary : 8));
    EXPECT_TRUE(store->SetValue(k, "huge", kRegBinary, huge.data(), huge.size()));
    EXPECT_TRUE(store->SetValue(k, "BIN", kRegDword, "\x05\0\0\0", 4));  // replaces, keeps its place
    auto v = store->GetValue(k, "bin");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, kRegDword);
    EXPECT_EQ(v->data, (std::vector<uint8_t>{5, 0, 0, 0}));
    // "default" is 7 letters plus the terminating NUL that was passed, giving 8 bytes.
    EXPECT_EQ(store->GetValue(k, "")->data.size(), 8u);
    EXPECT_TRUE(store->GetValue(k, "empty")->data.empty());
    EXPECT_EQ(store->GetValue(k, "huge")->data, huge);
    EXPECT_EQ(*store->ValueNames(k), (std::vector<std::string>{"", "Bin", "empty", "q", "huge"}));
    EXPECT_TRUE(store->DeleteValue(k, "EMPTY"));
    EXPECT_FALSE(store->DeleteValue(k, "empty"));
    EXPECT_FALSE(store->GetValue(k, "empty"));
}

// "a\\x\\y" and "A\\z" create one child under T, spelled "a" as first written. Children are sorted
// without regard to case: a, b, C.
TEST_F(RegistryTest, SubkeysAreSortedAndDeletedWithTheirTree) {
    for (const char* name : {"b", "C", "a\\x\\y", "A\\z"}) ASSERT_NE(store->CreateKey(hkcu, std::string("T\\") + name), 0);
    const RegistryKey t = store->OpenKey(hkcu, "T");
    EXPECT_EQ(*store->SubKeys(t), (std::vector<std::string>{"a", "b", "C"}));
    const RegistryKey y = store->OpenKey(hkcu, "t\\a\\x\\y");
    ASSERT_TRUE(store->SetValue(y, "v", kRegSz, "1", 2));
    // DeleteTree takes the key and all its descendants. A handle to any of them then fails
    // everywhere: KeyExists, SetValue and SubKeys.
    EXPECT_TRUE(store->DeleteTree(hkcu, "T\\A"));
    EXPECT_FALSE(store->KeyExists(y));
    EXPECT_FALSE(store->SetValue(y, "v", kRegSz, "1", 2));  // a deleted key takes nothing
    EXPECT_FALSE(store->SubKeys(y));
    EXPECT_EQ(*store->SubKeys(t), (std::vector<std::string>{"b", "C"}));
    EXPECT_FALSE(store->DeleteTree(hkcu, "T\\A"));
    // With an empty subpath the root loses its subkeys but stays.
    EXPECT_TRUE(store->DeleteTree(hkcu, ""));  // a root keeps itself, loses its subkeys
    EXPECT_TRUE(store->KeyExists(hkcu));
    EXPECT_TRUE(store->SubKeys(hkcu)->empty());
    EXPECT_TRUE(store->CheckIntegrity());
}

TEST(RegistryStoreFile, DamagedDatabaseIsKeptAsideAndSalvaged) {
    TempDir dir;
    const std::string file = dir / "registry.db";
    {
        std::string note;
        auto store = RegistryStore::Open(file, note);
        ASSERT_NE(store, nullptr);
        const RegistryKey k = store->CreateKey(RegistryStore::Root(0x80000001u), "Keep");
        ASSERT_TRUE(store->SetValue(k, "v", kRegSz, "yes", 4));
    }
    // Garbage over the file's header: not a database any more.
    {
        // Overwrites the first 32 bytes and leaves the rest of the file as it was.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.write("this is not a database header!!!", 32);
    }
    std::string note;
    auto store = RegistryStore::Open(file, note);
    ASSERT_NE(store, nullptr);
    // Open moves the damaged file aside as ".corrupt-1", says so in `note`, and then returns a
    // working, empty store.
    EXPECT_NE(note.find("corrupt-1"), std::string::npos) << note;
    EXPECT_TRUE(std::filesystem::exists(file + ".corrupt-1"));
    EXPECT_NE(store->CreateKey(RegistryStore::Root(0x80000001u), "Fresh"), 0);
    EXPECT_TRUE(store->CheckIntegrity());

    // Plain garbage from the start.
    const std::string other = dir.Write("other.db", std::string(5000, '\x7f'));
    // A file that was never a database still opens and accepts new keys.
    auto second = RegistryStore::Open(other, note);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->CreateKey(RegistryStore::Root(0x80000002u), "x"), 0);
}

}  // namespace
}  // namespace kestrel
