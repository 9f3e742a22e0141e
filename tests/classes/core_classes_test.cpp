// The core classes (Program, Math, Timer, String, Binary) through scripts.
#include <gtest/gtest.h>

#include "classes/core/binary_class.h"
#include "classes/core/math_class.h"
#include "classes/core/program_class.h"
#include "pack/pack_format.h"
#include "class_script.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

// One scripted check: the script, the code the run must end with, and the globals to read
// afterwards, each with its expected printed value. Judging by the expectations, a float prints
// with an f: prefix, a text in single quotes and an integer bare, so 3 and 3.0 are told apart.
struct Case {
    const char* script;
    int code;  // 0: ends normally
    // Only the names listed here are read back and compared. An empty list checks the end code
    // alone, as the error cases do.
    std::vector<std::pair<std::string, std::string>> globals;
};

// Each case gets a run of its own through RunWithClasses, which builds a new CCoreClassSupport
// every time, so no object, global or timer carries over from one case to the next.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // A failing expectation then prints the script it came from, since many cases share one
        // test.
        SCOPED_TRACE(c.script);
        std::vector<std::string> names;
        // These names are passed to the run so that their values are captured into outcome.globals
        // when it ends.
        for (const auto& g : c.globals) names.push_back(g.first);
        test::ScriptOutcome outcome = test::RunWithClasses(c.script, names);
        // EXPECT, not ASSERT, so the globals are still compared after a wrong code. A case that
        // ends with an error can still check what was set before it, as the String case ending
        // with 11 does.
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
        for (const auto& g : c.globals) EXPECT_EQ(outcome.globals[g.first], g.second) << g.first;
    }
}

// Worked cases: Max(3, 3.0) gives the float 3 and Min(3, 3.0) the integer 3, Round gives integers
// while Floor and Ceil give floats, and Round(-2.7) is expected to give -2. A two-argument
// function called with one ends with 14, and New on Math ends with 65.
TEST(MathClass, FunctionsAndTheirEdgeCases) {
    RunCases({
        {"a = Math.Sqrt(16); b = sqrt(2.25); c = Math.Abs(-3); d = Abs(-2.5); e = Abs(\"-5\"); f = Abs(\"x\") + 0;", 0,
         {{"a", "f:4"}, {"b", "f:1.5"}, {"c", "3"}, {"d", "f:2.5"}, {"e", "f:5"}, {"f", "f:0"}}},
        {"a = Max(3, 3.0); b = Min(3, 3.0); c = Max(1, 2); d = Min(\"5\", 4);", 0,
         {{"a", "f:3"}, {"b", "3"}, {"c", "2"}, {"d", "4"}}},
        {"x = Max(1);", 14, {}},
        {"x = Pow(2);", 14, {}},
        {"a = Round(2.5); b = Round(2.4); c = Round(-2.7); d = Floor(-1.5); e = Ceil(1.2);", 0,
         {{"a", "3"}, {"b", "2"}, {"c", "-2"}, {"d", "f:-2"}, {"e", "f:2"}}},
        {"a = Pow(2, 10); b = Pi(); c = GetDegree(Pi()); d = IsFloatFinite(1.0); e = IsNotAFloatNumber(Sqrt(-1));", 0,
         {{"a", "f:1024"}, {"b", "f:3.14159"}, {"c", "f:180"}, {"d", "1"}, {"e", "1"}}},
        {"x = New Math();", 65, {}},
    });
}

// The script's values and a CRandom seeded directly are pinned together. The first Random() is
// Next() shown to six digits (0.92065178504598 gives 0.920652), so the class and the generator
// must agree for the same seed.
TEST(MathClass, ASeedGivesTheSameSequenceAsAnyConformingRuntime) {
    // The values of the two-component generator for seed 12345, computed independently.
    auto outcome = test::RunWithClasses(
        "SetRandom(12345); a = Random(); b = Random(); c = Random(10); d = Random(10); e = Random(10);",
        {"a", "b", "c", "d", "e"});
    // ASSERT stops here, so the globals of a run that failed are never read.
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["a"], "f:0.920652");
    EXPECT_EQ(outcome.globals["b"], "f:0.202268");
    EXPECT_EQ(outcome.globals["c"], "6");
    EXPECT_EQ(outcome.globals["d"], "2");
    EXPECT_EQ(outcome.globals["e"], "6");
    // The generator is used without an interpreter here, so its state after seeding is checked
    // apart from the script class.
    CRandom random;
    random.Seed(12345);
    EXPECT_EQ(random.State1(), 4113);
    EXPECT_EQ(random.State2(), 8232);
    EXPECT_DOUBLE_EQ(random.Next(), 0.92065178504598);
}

// Traced expectations: FontColor(0x12345678) prints only the low six hex digits, and FontSize(3.7)
// prints 3. SubString(2, 10) on "abcdef" stops at the end ('cdef'), and SubString(-1) is empty.
// IndexOf("b", 2) on "abcb" starts at index 2 and finds 3. "aAa".Replace("A", "x", 0) ignores case
// ('xxx'), while 1 or no flag matches it ('axa').
TEST(StringClass, MembersOnLiteralsAndValues) {
    // Error codes seen here: 115 for wrong arguments to Replace and CompareNoCase, 79 for New
    // String, and 11 for an unknown member. The final two cases end with 11 and 16 after their
    // checked globals were set.
    RunCases({
        {"a = \"\".Bold(); b = \"x\".FontColor(0x12345678); c = \"y\".FontSize(3.7); d = \"z\".Sup();", 0,
         {{"a", "'<B></B>'"}, {"b", "'<FONT COLOR=#345678>x</FONT>'"}, {"c", "'<FONT SIZE=3>y</FONT>'"},
          {"d", "'<SUP>z</SUP>'"}}},
        {"s = \"abcdef\"; a = s.SubString(2); b = s.SubString(2, 10); c = s.SubString(6); d = s.SubString(-1); e = s.substring(1, 2);",
         0, {{"a", "'cdef'"}, {"b", "'cdef'"}, {"c", "''"}, {"d", "''"}, {"e", "'bc'"}}},
        {"a = \"abcb\".IndexOf(\"b\", 2); b = \"abc\".IndexOf(\"x\"); c = \"abc\".IndexOf(\"a\", 3); d = \"\".LastIndexOf(\"a\"); e = \"aaa\".LastIndexOf(\"aa\"); f = \"abab\".LastIndexOf(\"ab\");",
         0, {{"a", "3"}, {"b", "-1"}, {"c", "-1"}, {"d", "-1"}, {"e", "0"}, {"f", "2"}}},
        {"a = \"12.7xyz\".GetInt(); b = \"abc\".GetFloat(); c = \"AbC\".ToLowerCase(); d = \"abc\".ToUpperCase(); e = \"abc\".Length(); f = \"A\".GetAscii(); g = \"abc\".CharAt(3);",
         0, {{"a", "12"}, {"b", "f:0"}, {"c", "'abc'"}, {"d", "'ABC'"}, {"e", "3"}, {"f", "65"}, {"g", "''"}}},
        {"a = \"aAa\".Replace(\"A\", \"x\", 0); b = \"aAa\".Replace(\"A\", \"x\", 1); c = \"aAa\".Replace(\"A\", \"x\"); d = \"Hello\".CompareNoCase(\"hELLO\"); e = \"a\".CompareNoCase(\"b\") < 0;",
         0, {{"a", "'xxx'"}, {"b", "'axa'"}, {"c", "'axa'"}, {"d", "0"}, {"e", "1"}}},
        // Letters beyond ASCII change case as the program's code page (1252 here) has them.
        {"a = \"\xC9t\xE9\".ToLowerCase(); b = \"\xE9t\xE9 \xFF\".ToUpperCase(); c = \"\xC9T\xC9\".CompareNoCase(\"\xE9t\xE9\");"
         "d = \"\xC9t\xE9\".Replace(\"\xE9\", \"e\", 0);",
         0, {{"a", "'\xE9t\xE9'"}, {"b", "'\xC9T\xC9 \x9F'"}, {"c", "0"}, {"d", "'ete'"}}},
        {"x = \"a\".Replace(\"a\");", 115, {}},
        {"x = \"a\".Replace(\"a\", \"b\", 2);", 115, {}},
        {"x = \"a\".CompareNoCase();", 115, {}},
        {"s = New String(); t = New String(\"Nothing\");", 79, {}},
        // A construction error that OnError takes leaves the integer 0, not a text.
        {"Function H(c, t, m, l, col) { } OnError = H; s = New String(\"Nothing\"); z = IsInteger(s) * 10 + s;", 0,
         {{"z", "10"}}},
        {"x = \"a\".Nothing();", 11, {}},
        {"w = \"word7\"; a = w.GetAscii(w.Length - 1); b = w.SubString(1, 3).Length; e = \"\"; d = e.Length; f = w.ToUpperCase(); g = w;",
         0, {{"a", "55"}, {"b", "3"}, {"d", "0"}, {"f", "'WORD7'"}, {"g", "'word7'"}}},
        {"Function F(o) { Return o.GetFloat(0); } b = New Binary(); b.AllocateData(4); b.SetFloat(0, 0.5); x = F(\"2.5\") + F(b) + F(\"1\");",
         0, {{"x", "f:4"}}},
        // A method called from a name runs on the value the name held before the arguments ran,
        // whether they are plain (read in place) or change the name.
        {"Function Swap() { t = \"zzz\"; Return 1; } t = \"abcabc\"; i = 2; a = t.IndexOf(\"c\", i + 1); b = t.IndexOf(\"c\", Swap()); c = t; d = t.Length; e = t.Nothing;",
         11, {{"a", "5"}, {"b", "2"}, {"c", "'zzz'"}, {"d", "3"}}},
        {"Function Swap() { b = 0; Return 4; } b = New Binary(); b.AllocateData(8); b.SetLong(4, 7); x = b.GetLong(Swap()); y = b; z = b.GetDataSize;",
         16, {{"x", "7"}, {"y", "0"}}},
    });
}

// Worked case: SetLong(0, 0x01020304) reads back as bytes 1, 2, 3, 4 in big-endian order, 2, 1, 4,
// 3 in PDP order, and byte 0 as 4 by default. The default GetByteOrdering() is 2. With ordering 1,
// SetDouble(0, 2.5) puts the double's top byte, 64, first.
TEST(BinaryClass, TypedAccessInEveryByteOrder) {
    // Reads past the data give 0 (the 2-byte GetLong/GetWord/GetByte sum is 0), while writes past
    // it end with 14. MoveData(0, 1, 3) copies overlapping bytes as a forward move would not (1234
    // becomes 1123). A MoveData that does not fit returns 0.
    RunCases({
        {"b = New Binary(); b.AllocateData(4); b.SetByteOrdering(Binary.BIG_ENDIAN); b.SetLong(0, 0x01020304);"
         "x0 = b.GetByte(0); x3 = b.GetByte(3); w = b.GetWord(0); l = b.GetLong(0);",
         0, {{"x0", "1"}, {"x3", "4"}, {"w", "258"}, {"l", "16909060"}}},
        {"b = New Binary(); b.AllocateData(4); b.SetByteOrdering(Binary.PDP_ENDIAN); b.SetLong(0, 0x01020304);"
         "x0 = b.GetByte(0); x1 = b.GetByte(1); x2 = b.GetByte(2); x3 = b.GetByte(3); l = b.GetLong(0);",
         0, {{"x0", "2"}, {"x1", "1"}, {"x2", "4"}, {"x3", "3"}, {"l", "16909060"}}},
        {"b = New Binary(); b.AllocateData(8); b.SetLong(0, 0x01020304); x0 = b.GetByte(0); o = b.GetByteOrdering();"
         "b.SetDouble(0, 1.5); d = b.GetDouble(0); b.SetByteOrdering(1); b.SetDouble(0, 2.5); e = b.GetDouble(0); f = b.GetByte(0);",
         0, {{"x0", "4"}, {"o", "2"}, {"d", "f:1.5"}, {"e", "f:2.5"}, {"f", "64"}}},
        {"b = New Binary(); b.AllocateData(4); b.SetString(2, \"abc\"); c = b.GetByte(3); s = b.GetString(2);", 0,
         {{"c", "0"}, {"s", "'a'"}}},
        {"b = New Binary(); b.AllocateData(3); b.SetByte(0, 65); b.SetByte(1, 66); b.SetByte(2, 67); s = b.GetString(0);", 0,
         {{"s", "'AB'"}}},
        {"b = New Binary(); b.AllocateData(4); p = New Binary(); p.AllocateData(2); b.SetChar(0, \"a\"); b.SetChar(1, \"x\");"
         "b.SetChar(2, \"a\"); b.SetChar(3, \"b\"); p.SetChar(0, \"a\"); p.SetChar(1, \"b\"); f = b.Find(p); g = b.Find(p, 3);",
         0, {{"f", "2"}, {"g", "-1"}}},
        {"b = New Binary(); b.AllocateData(2); p = New Binary(); p.AllocateData(1); x = b.Find(p, \"1\");", 14, {}},
        {"b = New Binary(); b.AllocateData(4); For (i = 0; i < 4; i++) b.SetByte(i, i + 1); r = b.MoveData(0, 1, 3);"
         "x = b.GetByte(0) * 1000 + b.GetByte(1) * 100 + b.GetByte(2) * 10 + b.GetByte(3); bad = b.MoveData(2, 0, 3);",
         0, {{"r", "1"}, {"x", "1123"}, {"bad", "0"}}},
        {"b = New Binary(); b.AllocateData(2); x = b.GetLong(0) + b.GetWord(1) + b.GetByte(-1) + b.GetByte(2);", 0,
         {{"x", "0"}}},
        {"b = New Binary(); b.AllocateData(2); b.SetWord(1, 5);", 14, {}},
        {"b = New Binary(); b.AllocateData(8); b.SetDouble(0, 1);", 14, {}},
        {"b = New Binary(); b.SetByte(0, 1);", 14, {}},
        {"b = New Binary(); b.GetWord();", 21, {}},
        {"b = New Binary(); b.SetByteOrdering(4);", 14, {}},
        {"b = New Binary(); b.SaveData(\"x.bin\");", 87, {}},
        {"a = New Binary(); a.AllocateData(3); c = New Binary(); r = a.CopyData(c, 1, 4, 10); n = c.GetDataSize(); e = a.IsEqual(c);"
         "z1 = New Binary(); z2 = New Binary(); same = z1.IsEqual(z2);",
         0, {{"r", "1"}, {"n", "6"}, {"e", "0"}, {"same", "1"}}},
        {"b = New Binary(); x = b.GetStringSize(\"abc\") + b.GetStringSize() + b.GetDoubleSize(); y = b.GetStringSize(12);", 0,
         {{"x", "13"}, {"y", "3"}}},
        {"b = New Binary(); r = b.LoadData(\"nothing\"); n = b.GetDataSize();", 0, {{"r", "0"}, {"n", "0"}}},
    });
}

// Trace: SetLong stores 0x64636261 little-endian as "abcd", and the first save writes all four
// bytes. The second writes bytes 1 and 2 ("bc") at offset 2, giving "abbc". The third appends byte
// 3 ("d"), giving "abbcd".
TEST(BinaryClass, SavesToAFile) {
    test::TempDir dir;
    // The path is pasted into a script literal, so each run writes to the same file and the later
    // saves act on what the earlier ones left.
    std::string path = dir / "out.bin";
    auto outcome = test::RunWithClasses("b = New Binary(); b.AllocateData(4); b.SetLong(0, 0x64636261);\n"
                                        "r = b.SaveData(\"" + path + "\", 1);\n"
                                        "s = b.SaveData(\"" + path + "\", 0, 1, 2, 2);\n"
                                        "t = b.SaveData(\"" + path + "\", 0, 3, -1, -1);\n",
                                        {"r", "s", "t"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["r"], "1");
    // The second save writes bytes 1 and 2 at offset 2 of the existing file; the third, with
    // the place and the count at their largest, the last byte at the end.
    EXPECT_EQ(test::ReadAll(path), "abbcd");

    // A wrong argument leaves the file as it was.
    outcome = test::RunWithClasses("b = New Binary(); b.AllocateData(1); b.SaveData(\"" + path + "\", 1, \"x\");");
    // 14 is the code for a text where a number belongs, and the unchanged content shows no part of
    // the save was written before the check.
    EXPECT_EQ(outcome.code, 14);
    EXPECT_EQ(test::ReadAll(path), "abbcd");
}

// LoadData and New Binary from the binary element Blob (bytes 1 to 10): the offset and the count
// are limited to the bytes there are, as unsigned numbers (-1 as a count is all the rest).
TEST(BinaryClass, LoadsFromABinaryElement) {
    // One binary bank whose only element, Blob, holds the bytes 1 to 10, so a byte read at offset
    // k is k + 1.
    PackBank bank;
    bank.kind = kBankBinary;
    bank.name = "Binary Data";
    PackElement blob;
    blob.name = "Blob";
    for (uint8_t i = 1; i <= 10; ++i) blob.data.push_back(i);
    bank.elements.emplace_back(blob);
    // Traced: LoadData("Blob", 3, 4) takes bytes at offsets 3 to 6, and its first byte is 4. With
    // offset 8 and count 5, only 2 bytes remain. Offset 20, or -1 read as unsigned, lies past the
    // end and loads 0 bytes yet returns 1. A failed LoadData keeps the ten bytes already loaded.
    const Case cases[] = {
        {"b = New Binary(\"Blob\"); n = b.GetDataSize(); f = b.GetByte(0); c = New Binary(0); m = c.GetDataSize();", 0,
         {{"n", "10"}, {"f", "1"}, {"m", "10"}}},
        {"b = New Binary(); r = b.LoadData(\"Blob\", 3, 4); n = b.GetDataSize(); f = b.GetByte(0);", 0,
         {{"r", "1"}, {"n", "4"}, {"f", "4"}}},
        {"b = New Binary(); r = b.LoadData(\"Blob\", 8, 5); n = b.GetDataSize(); r2 = b.LoadData(\"Blob\", 2, -1); n2 = b.GetDataSize();",
         0, {{"r", "1"}, {"n", "2"}, {"r2", "1"}, {"n2", "8"}}},
        {"b = New Binary(); r = b.LoadData(\"Blob\", 20); n = b.GetDataSize(); r2 = b.LoadData(\"Blob\", -1); n2 = b.GetDataSize();",
         0, {{"r", "1"}, {"n", "0"}, {"r2", "1"}, {"n2", "0"}}},
        {"b = New Binary(\"Blob\"); r = b.LoadData(\"Nothing\"); n = b.GetDataSize();", 0, {{"r", "0"}, {"n", "10"}}},
        {"b = New Binary(); r = b.LoadData(\"Blob\", \"1\");", 14, {}},
        {"b = New Binary(); r = b.LoadData(b);", 14, {}},
    };
    // Same loop as RunCases, built by hand because RunWithClasses has no way to pass banks into
    // the run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> names;
        for (const auto& g : c.globals) names.push_back(g.first);
        // Declared inside the loop, so each script gets fresh class support. It must outlive
        // RunScript, because setup captures it by reference.
        CCoreClassSupport classes;
        test::ScriptOptions options;
        options.banks = {bank};
        options.setup = [&](CInterpretor& x) { classes.Attach(x, {}, true); };
        test::ScriptOutcome outcome = test::RunScript(c.script, names, options);
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
        for (const auto& g : c.globals) EXPECT_EQ(outcome.globals[g.first], g.second) << g.first;
    }
}

// Worked: GetRGB(255, 128, 0) = 255·65536 + 128·256 = 16744448, and GetRGB(1) = 65536, so missing
// parts count as 0. For m[2, 3], dimension 1 has size 4 (highest index + 1). GetAscii(65) reads
// the text "65" and gives 54. Codes: 21 for a missing argument, 45 for a dimension out of range,
// and 46 for a non-array.
TEST(ProgramClass, MembersAndTypeTests) {
    RunCases({
        {"a = GetRGB(255, 128, 0); b = GetGreen(a); c = Program.GetRed(a); d = GetRGB(1);", 0,
         {{"a", "16744448"}, {"b", "128"}, {"c", "255"}, {"d", "65536"}}},
        {"a = IsInteger(1); b = IsFloat(1); c = IsNumber(1.5); d = IsString(\"\"); Function F() {} e = IsFunction(F); arr[0] = 1; g = IsArray(arr);"
         "b2 = New Binary(); h = IsObject(b2); i = IsObject(b2, \"binary\"); j = IsObject(b2, \"Timer\"); k = IsObject(3);",
         0, {{"a", "1"}, {"b", "0"}, {"c", "1"}, {"d", "1"}, {"e", "1"}, {"g", "1"}, {"h", "1"}, {"i", "1"}, {"j", "0"}, {"k", "0"}}},
        {"Function F(a, b) { Return IsDefaultValue(b); } x = F(1);", 0, {{"x", "1"}}},
        {"m[2, 3] = 0; a = GetArrayDimensionCount(m); b = GetArrayDimensionSize(m, 1); v[4] = 1; c = GetArrayDimensionSize(v);", 0,
         {{"a", "2"}, {"b", "4"}, {"c", "5"}}},
        {"m[2, 3] = 0; x = GetArrayDimensionSize(m);", 21, {}},
        {"m[2, 3] = 0; x = GetArrayDimensionSize(m, 2);", 45, {}},
        {"x = GetArrayDimensionCount(1);", 46, {}},
        {"v[3] = 0; FillArray(v, \"x\"); s = v[0] + v[3];", 0, {{"s", "'xx'"}}},
        {"FillArray(1, 2);", 14, {}},
        {"a = GetChar(65); b = GetAscii(\"BC\"); c = GetAscii(\"\"); d = Program.GetString(1.5); e = GetString(7); f = GetAscii(65);", 0,
         {{"a", "'A'"}, {"b", "66"}, {"c", "0"}, {"d", "'1.5'"}, {"e", "'7'"}, {"f", "54"}}},
        {"x = GetChar(256);", 14, {}},
        {"a = IsApplication(); b = IsScreenSaver(); c = IsRelease(); d = IsDebug(); e = GetErrorMessage(111); f = GetParamValue(\"x\");", 0,
         {{"a", "1"}, {"b", "0"}, {"c", "1"}, {"d", "0"}, {"e", "'Error #111'"}, {"f", "''"}}},
        {"l = GetParamList(); x = l[0];", 0, {{"x", "''"}}},
        {"x = GetDefaultGameInput();", 91, {}},
        {"SetFlush(0);", 14, {}},
        {"x = 1; End(); x = 2;", 0, {{"x", "1"}}},
        {"a = GetNArguments(); b = GetArgument(5); c = GetCommandLine();", 0, {{"a", "0"}, {"b", "''"}, {"c", "''"}}},
        {"DisableEvents(); a = EventsEnabled(); EnableEvents(); b = EventsEnabled();", 0, {{"a", "0"}, {"b", "1"}}},
        {"x = LoadString(\"Nothing\");", 79, {}},
        {"x = New Program();", 65, {}},
    });
}

// The handler takes error 14 from SetLong and the script goes on. GetLastError reports 14 once,
// then 0, so reading it clears it.
TEST(ProgramClass, OnErrorConsumesErrorsOfBuiltinCalls) {
    auto outcome = test::RunWithClasses(
        "got = 0; gotText = 0; gotLine = 0;\n"
        "Function H(code, text, module, line, column) { got = code; gotText = text; gotLine = line; }\n"
        "OnError = H;\n"
        "b = New Binary();\n"
        "b.SetLong(100, 1);\n"
        "e1 = GetLastError(); e2 = GetLastError();\n"
        "after = 1;\n",
        {"got", "gotText", "gotLine", "e1", "e2", "after"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["e1"], "14");
    EXPECT_EQ(outcome.globals["e2"], "0");
    EXPECT_EQ(outcome.globals["after"], "1");
    EXPECT_EQ(outcome.globals["got"], "14");
    EXPECT_EQ(outcome.globals["gotText"], "'Error #14'");
    EXPECT_EQ(outcome.globals["gotLine"], "4");  // the record's line, counted from 0

    // Errors of the evaluator itself do not pass through the hook.
    outcome = test::RunWithClasses("Function H(c) { }\nOnError = H;\nx = 1 / 0;\n");
    // 111 is the end code for division by zero; the handler is installed but the run still ends.
    EXPECT_EQ(outcome.code, 111);
    // Without a handler the error ends the run.
    outcome = test::RunWithClasses("b = New Binary();\nb.SetLong(100, 1);\n");
    EXPECT_EQ(outcome.code, 14);
    // The run's line is counted from 1 (SetLong is on the second line), unlike the handler's line,
    // which is counted from 0.
    EXPECT_EQ(outcome.line, 2);
}

TEST(ProgramClass, ApplicationDirectoryAsScriptsExpectIt) {
    // Host paths become drive-letter form: a C: prefix, backslashes for slashes, and the trailing
    // separator kept, so "/" maps to the drive's root.
    EXPECT_EQ(ScriptDirectory("/home/user/game/"), "C:\\home\\user\\game\\");
    EXPECT_EQ(ScriptDirectory("/"), "C:\\");
}

// With a 10 ms period over Wait(200), about 20 ticks are due; the range 15 to 21 leaves room for
// scheduling. After Stop, a further Wait(100) adds none.
TEST(TimerClass, EventsArriveWhileWaitingAndCoalesce) {
    auto outcome = test::RunWithClasses(
        "count = 0;\n"
        "Function Tick(t) { count++; }\n"
        "t = New Timer(10); t.OnTimeElapsed = Tick; t.Start(); started = t.IsStarted();\n"
        "Wait(200);\n"
        "t.Stop(); after = count; Wait(100); still = count;\n"
        "z = New Timer(); z.Start(); zero = z.IsStarted();\n",
        {"count", "after", "still", "started", "zero"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["started"], "1");
    EXPECT_EQ(outcome.globals["zero"], "0");  // an interval of 0 does not start
    // The count arrives as printed text, so it is parsed before the range checks.
    const int after = std::stoi(outcome.globals["after"]);
    EXPECT_GE(after, 15);
    EXPECT_LE(after, 21);
    EXPECT_EQ(outcome.globals["still"], outcome.globals["after"]);

    // Periods that pass while a handler waits give one event (delivered as soon as it returns).
    outcome = test::RunWithClasses(
        "count = 0;\n"
        "Function Tick(t) { count++; If (count == 1) Wait(100); }\n"
        "t = New Timer(10); t.OnTimeElapsed = Tick; t.Start();\n"
        "Wait(105); t.Stop();\n"
        "c1 = count; c2 = count; c3 = count; c4 = count;\n",
        {"c1", "c2", "c3", "c4"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // During the first handler's Wait(100), about ten periods pass but give one event, hence 2.
    // Reading count four times after Stop shows no event slips in between statements.
    EXPECT_EQ(outcome.globals["c1"], "2");
    EXPECT_EQ(outcome.globals["c4"], "2");
}

TEST(TimerClass, ThreeTimersAndOneStopped) {
    auto outcome = test::RunWithClasses(
        "a = 0; b = 0; c = 0;\n"
        "Function TickA(t) { a++; } Function TickB(t) { b++; } Function TickC(t) { c++; }\n"
        "ta = New Timer(20); ta.OnTimeElapsed = TickA; tb = New Timer(20); tb.OnTimeElapsed = TickB;\n"
        "tc = New Timer(20); tc.OnTimeElapsed = TickC;\n"
        "ta.Start(); tb.Start(); tc.Start(); ta.Stop();\n"
        "Wait(200);\n",
        {"a", "b", "c"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["a"], "0");
    // ta is stopped right after starting and never ticks. A 20 ms period over 200 ms should give
    // about 10 ticks to the others, so 5 is a loose floor.
    EXPECT_GE(std::stoi(outcome.globals["b"]), 5);
    EXPECT_GE(std::stoi(outcome.globals["c"]), 5);
}

// A timer deleted inside its own handler, by another timer's handler while its event waits, or
// by the arguments of one of its own members: the running code goes on safely, the timer reads
// 0 from then on, and a member whose object went on the way raises 41.
TEST(TimerClass, DeletedWhileItsCodeRuns) {
    // Case one: Tick deletes its timer, and n stays 1 through Wait(30), so no later event reaches
    // the deleted timer, and t reads 0 afterwards. Case two: TA deletes timerB while timerB's
    // event may be waiting. In the last three cases, arguments that delete t before its own member
    // runs end with 41.
    RunCases({
        {"Function Tick(t) { Delete t; n++; after = t; other = g; Wait(30); n2 = n; }\n"
         "g = 5; n = 0; n2 = -1; after = -1; other = -1; t = New Timer(10); t.OnTimeElapsed = Tick; t.Start(); Wait(150); gone = t == 0;",
         0, {{"n", "1"}, {"n2", "1"}, {"after", "0"}, {"other", "5"}, {"gone", "1"}}},
        {"Function TA(t) { If (timerB != 0) Delete timerB; a++; } Function TB(t) { b++; bArg = t; }\n"
         "a = 0; b = 0; bArg = -1; timerA = New Timer(10); timerA.OnTimeElapsed = TA; timerB = New Timer(10);\n"
         "timerB.OnTimeElapsed = TB; timerA.Start(); timerB.Start(); Wait(100); timerA.Stop(); gone = timerB == 0;",
         0, {{"gone", "1"}}},
        {"Function Kill() { Delete t; Return 5; } t = New Timer(); t.SetInterval(Kill());", 41, {}},
        {"Function Kill() { Delete t; Return 0; } t = New Timer(); t.OnTimeElapsed = Kill();", 41, {}},
        {"Function Kill() { Delete t; Return 1; } t = New Timer(); x = t.GetPrivateData(Kill()).y;", 41, {}},
    });
}

TEST(TimerClass, ConstructionArguments) {
    // GetInterval returns the interval as given (-1 or 1) even when the timer runs differently:
    // never within 100 ms for -1, and at most 10 ticks in 100 ms for 1. Code 21 covers both too
    // many arguments (New Timer(1, 2)) and too few (SetInterval()).
    RunCases({
        // A negative interval is a huge period, not one that has always passed; a period
        // shorter than 10 ms runs as 10 ms, as the host timers programs were written for do.
        {"Function Tick(o) { n++; } n = 0; t = New Timer(-1); t.OnTimeElapsed = Tick; t.Start(); Wait(100);"
         "s = t.IsStarted(); i = t.GetInterval();",
         0, {{"n", "0"}, {"s", "1"}, {"i", "-1"}}},
        {"Function Tick(o) { n++; } n = 0; t = New Timer(1); t.OnTimeElapsed = Tick; t.Start(); Wait(100); few = n <= 10; i = t.GetInterval();",
         0, {{"few", "1"}, {"i", "1"}}},
        {"t = New Timer(1, 2);", 21, {}},
        {"t = New Timer(\"x\");", 14, {}},
        {"t = New Timer(); t.SetInterval(5); i = t.GetInterval(); t.SetPrivateData(\"p\"); p = t.GetPrivateData();", 0,
         {{"i", "5"}, {"p", "'p'"}}},
        {"t = New Timer(); t.SetInterval();", 21, {}},
    });
}

}  // namespace
}  // namespace kestrel
