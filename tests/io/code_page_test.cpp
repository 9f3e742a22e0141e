#include "io/code_page.h"

#include <gtest/gtest.h>

#include "io/file.h"
#include "io/host_path.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

// Sets the program's code page for one test and puts 1252 back.
class ScopedCodePage {
public:
    explicit ScopedCodePage(int codePage) { EXPECT_TRUE(SetProgramCodePage(codePage)); }
    ~ScopedCodePage() { SetProgramCodePage(1252); }
};

struct RoundTrip {
    int codePage;
    const char* bytes;  // program bytes
    const char* utf8;   // the same text as the host has it
};

TEST(CodePage, TextsRoundTripInEachCodePage) {
    const RoundTrip cases[] = {
        {1252, "Donn\xE9" "es \x80 \x99", "Données € ™"},
        {1252, "\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},  // undefined bytes keep their value
        {932, "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
        {932, "\x83\x5C\x83\x74\x83\x67", "ソフト"},  // trail bytes 0x5C are not separators
        {932, "\xB1\xB2\xB3", "ｱｲｳ"},                   // single-byte katakana
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {936, "\xD6\xD0\xCE\xC4", "中文"},
        {949, "\xC7\xD1\xB1\xDB", "한글"},
        {950, "\xA4\xA4\xA4\xE5", "中文"},
        {1253, "\xE1\xE2\xE3", "αβγ"},
        {65001, "h\xC3\xA9", "hé"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.utf8);
        ASSERT_TRUE(CodePageAvailable(c.codePage));
        EXPECT_EQ(AnsiToUtf8(c.bytes, c.codePage), c.utf8);
        bool lossless = false;
        EXPECT_EQ(Utf8ToAnsi(c.utf8, c.codePage, &lossless), c.bytes);
        EXPECT_TRUE(lossless);
        ScopedCodePage page(c.codePage);
        EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(c.bytes)), c.bytes);
        EXPECT_EQ(HostNameToAnsi(AnsiToHostName(c.bytes)), c.bytes);
    }
}

TEST(CodePage, TextsWithoutAFormOrWithBrokenBytesNeverFail) {
    // A character the code page cannot hold becomes '?', and the caller can tell.
    bool lossless = true;
    EXPECT_EQ(Utf8ToAnsi("日本 é", 1251, &lossless), "?? ?");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(Utf8ToAnsi("Привет", 1252, &lossless), "??????");
    EXPECT_EQ(Utf8ToAnsi("😀", 932), "?");

    // A lead byte without its trail shows as U+FFFD, and the next byte starts afresh.
    EXPECT_EQ(AnsiToUtf8("a\x82", 932), "a\uFFFD");
    EXPECT_EQ(AnsiToUtf8("\x82" "A", 932), "\uFFFDA");
    // In file names such bytes travel raw both ways, so the file stays reachable.
    ScopedCodePage page(932);
    EXPECT_EQ(AnsiToHostName("x\x82 y"), "x\x82 y");
    EXPECT_EQ(HostNameToAnsi("x\x82 y\xFF"), "x\x82 y\xFF");
    // UTF-16 with a lone surrogate.
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800" "b"), "a\uFFFD" "b");
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");
}

TEST(CodePage, NamesAndNumbersAreParsed) {
    EXPECT_EQ(ParseCodePage("932"), 932);
    EXPECT_EQ(ParseCodePage("cp1251"), 1251);
    EXPECT_EQ(ParseCodePage("Windows-1250"), 1250);
    EXPECT_EQ(ParseCodePage("Shift_JIS"), 932);
    EXPECT_EQ(ParseCodePage("utf-8"), 65001);
    EXPECT_EQ(ParseCodePage("12"), 0);
    EXPECT_EQ(ParseCodePage("klingon"), 0);
    EXPECT_FALSE(SetProgramCodePage(12345));
    EXPECT_EQ(ProgramCodePage(), 1252);
}

TEST(CodePage, NamesCompareWithoutRegardToCaseBeyondAscii) {
    EXPECT_TRUE(EqualNamesNoCase("Données", "DONNÉES"));
    EXPECT_TRUE(EqualNamesNoCase("Привет", "пРИВЕТ"));
    EXPECT_FALSE(EqualNamesNoCase("Données", "Donnees"));
    EXPECT_FALSE(EqualNamesNoCase("a\xFF", "a\xFE"));
    EXPECT_TRUE(EqualNamesNoCase("a\xFF", "A\xFF"));
}

TEST(CodePage, LetterCaseOfProgramTextsFollowsTheCodePage) {
    struct Case {
        int codePage;
        const char* text;
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {1252, "Donn\xC9" "es \xE9t\xE9 \x8A\x9A \xFF\x9F \xDF\xB5 \xD7\xF7", "donn\xE9" "es \xE9t\xE9 \x9A\x9A \xFF\xFF \xDF\xB5 \xD7\xF7",
         "DONN\xC9" "ES \xC9T\xC9 \x8A\x8A \x9F\x9F \xDF\xB5 \xD7\xF7"},
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2 Ab", "\xEF\xF0\xE8\xE2\xE5\xF2 ab", "\xCF\xD0\xC8\xC2\xC5\xD2 AB"},
        // The trail bytes of two-byte characters (0x5A, 0x61 ...) are not letters.
        {932, "\x83\x5A\x83\x61 Ab", "\x83\x5A\x83\x61 ab", "\x83\x5A\x83\x61 AB"},
        {65001, "h\xC3\xA9 Ab", "h\xC3\xA9 ab", "H\xC3\xA9 AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        ScopedCodePage page(c.codePage);
        EXPECT_EQ(ProgramLowerCase(c.text), c.lower);
        EXPECT_EQ(ProgramUpperCase(c.text), c.upper);
    }
}

TEST(CodePage, ScriptPathsFindFoldersWithNonAsciiNames) {
    test::TempDir dir;
    dir.Write("Données/niveau.dat", "1");
    dir.Write("日本語/ソフト.txt", "22");
    const std::string root = dir.path();
    EXPECT_EQ(FileSize(root + "\\Donn\xE9" "es\\niveau.dat"), 1u);
    EXPECT_EQ(FileSize(root + "\\DONN\xC9" "ES\\NIVEAU.DAT"), 1u);  // É folds to é
    {
        ScopedCodePage page(932);
        EXPECT_EQ(FileSize(root + "\\\x93\xFA\x96\x7B\x8C\xEA\\\x83\x5C\x83\x74\x83\x67.txt"), 2u);
        // A file created under a program name appears under its Unicode name.
        FileHandle f = CreateNewFile(root + "\\\x93\xFA\x96\x7B\x8C\xEA\\\x90\x56.txt");
        ASSERT_NE(f, kInvalidFile);
        CloseFile(f);
        EXPECT_TRUE(HostFileExists(root + "/日本語/新.txt"));
        EXPECT_EQ(HostPathToProgram(root + "/日本語"), root + "/\x93\xFA\x96\x7B\x8C\xEA");
    }
}

}  // namespace
}  // namespace kestrel
