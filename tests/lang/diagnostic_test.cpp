// Errors as a person at a terminal reads them: the words of every error number, the position and
// the caret under it, and the chain of script calls of a run-time error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "io/code_page.h"
#include "lang/interpreter.h"
#include "support/script_runner.h"

namespace kestrel {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every error number the runtime defines, read from its sources, has words of its own: a new
// number without them fails here.
TEST(Diagnostics, EveryErrorNumberHasWords) {
    const std::regex defined(R"(\bkErr\w+\s*=\s*(\d+)\b)");
    const std::regex literal(R"(\bRaise(?:Error|At)?\((?:x, [^,()]+, )?(\d+)\b)");
    std::set<int> numbers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(KESTREL_SOURCE_DIR) + "/src")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (line.find("kErr") == std::string::npos && line.find("Raise") == std::string::npos) continue;
            for (const std::regex* r : {&defined, &literal}) {
                for (std::sregex_iterator it(line.begin(), line.end(), *r), end; it != end; ++it)
                    numbers.insert(std::stoi((*it)[1]));
            }
        }
    }
    ASSERT_GT(numbers.size(), 50u) << "the error numbers were not found in the sources";
    for (int code : numbers) {
        if (code == kErrEnd || code == kErrRestart) continue;
        EXPECT_TRUE(HasErrorDescription(code)) << "error " << code << " has no words";
        EXPECT_NE(ErrorDescription(code), "error") << code;
    }
    // An operating-system error speaks the system's words.
    EXPECT_EQ(ErrorDescription(static_cast<int>(0x80000002u)), "the system cannot find the file specified");
}

struct Shown {
    std::string header;  // the first line
    std::string text;    // the source line as shown, after the gutter
    int caret = -1;      // the caret's cell in that text
};

Shown Show(const CIError& error, int width = 0) {
    Shown shown;
    const std::vector<std::string> lines = Lines(FormatDiagnostic(error, "main.kst", {}, width));
    if (lines.size() < 3) return shown;
    shown.header = lines[0];
    const size_t bar = lines[1].find(" | ");
    if (bar != std::string::npos) shown.text = lines[1].substr(bar + 3);
    const size_t caretBar = lines[2].find("| ");
    if (caretBar != std::string::npos) shown.caret = static_cast<int>(lines[2].find('^') - caretBar - 2);
    return shown;
}

CIError CompileError(const std::string& text) {
    CLaunchContext context;
    CInterpretor interpreter(&context, nullptr);
    interpreter.AddModule("main.kst", text, kModuleMainBody | kModuleCopyText, 0);
    CIError error;
    EXPECT_FALSE(interpreter.CompileOnly(error, false)) << text;
    return error;
}

// The position names the line and the character, and the caret stands under that character
// however the line is written.
TEST(Diagnostics, CompileErrorsPointAtTheirCharacter) {
    struct Case {
        const char* name;
        std::string text;   // program bytes (code page 1252)
        const char* where;  // LINE:COL in the header
        std::string at;     // what the shown line holds from the caret on (UTF-8)
    };
    const std::vector<Case> cases = {
        {"missing parenthesis", "x = 1;\nIf (x == 1 { y = 2; }\n",
         "main.kst:2:12: error 16: expected ')' to close the condition of If (opened at 2:4), found '{'", "{ y = 2; }"},
        {"inner parentheses closed, the condition's not", "x = 1;\nWhile ((x == 1) && (x > 0) { }\n",
         "main.kst:2:28: error 16: expected ')' to close the condition of While (opened at 2:7), found '{'", "{ }"},
        {"a parameter list", "Function F(a, b {\n}\n",
         "main.kst:1:17: error 16: expected ')' to close the parameters of the function (opened at 1:11), found '{'", "{"},
        {"an argument list", "x = 1;\ny = F(x, 2;\n",
         "main.kst:2:11: error 16: expected ')' to close the arguments of the call (begun at 2:5), found ';'", ";"},
        {"an index", "a[1 = 2;\n", "main.kst:1:8: error 16: expected ']' to close the index (begun at 1:1), found ';'", ";"},
        {"an opener on an earlier line", "x = (1 +\n  2;\n",
         "main.kst:2:4: error 16: expected ')' to close the parenthesis (opened at 1:5), found ';'", ";"},
        {"no bracket open", "x = 1 y;\n", "main.kst:1:7: error 16: syntax error at 'y'", "y;"},
        {"tabs before the error", "x = 1;\n\tIf (x\t== 1 { y = 2; }\n", "main.kst:2:13: error ", "{ y = 2; }"},
        {"last line without a newline", "x = 1;\ny = (2 + ;", "main.kst:2:10: error 16: syntax error at ';'", ";"},  // no operand
        {"code-page text before the error", "t = \"\xE9t\xE9\"; If (t { }\n", "main.kst:1:18: error ", "{ }"},
        {"carriage returns end lines", "x = 1;\r\ny = 2;\r\nIf (x { }\r\n", "main.kst:3:7: error ", "{ }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = Show(CompileError(c.text));
        EXPECT_EQ(shown.header.rfind(c.where, 0), 0u) << shown.header;
        ASSERT_GE(shown.caret, 0);
        // The caret's cell, counted in characters of the shown (UTF-8) line.
        const std::u16string line = Utf8ToUtf16(shown.text);
        ASSERT_LE(static_cast<size_t>(shown.caret), line.size()) << shown.text;
        EXPECT_EQ(Utf16ToUtf8(line.substr(static_cast<size_t>(shown.caret))), c.at) << shown.text;
    }
}

// A two-byte code page: the column counts characters, and wide characters take two cells.
TEST(Diagnostics, WideCharactersMoveTheCaretTwoCells) {
    ASSERT_TRUE(SetProgramCodePage(932));
    const Shown shown = Show(CompileError("t = \"\x93\xFA\x96\x7B\"; If (t { }\n"));
    SetProgramCodePage(1252);
    EXPECT_EQ(shown.header.rfind("main.kst:1:17: error ", 0), 0u) << shown.header;
    EXPECT_EQ(shown.text, "t = \"\xE6\x97\xA5\xE6\x9C\xAC\"; If (t { }");
    EXPECT_EQ(shown.caret, 18);  // 14 narrow characters before it, two wide ones
}

// A line wider than the terminal is cut around the caret, which still stands under its character.
TEST(Diagnostics, ALongLineIsCutAroundTheColumn) {
    const std::string padding(300, 'a');
    for (const std::string& text : {"x = " + padding + " + (1;\n", "If (x { }    // " + padding + "\n"}) {
        const CIError error = CompileError(text);
        const Shown shown = Show(error, 60);
        SCOPED_TRACE(shown.text);
        EXPECT_LE(shown.text.size() + 8, 60u);
        EXPECT_NE(shown.text.find("..."), std::string::npos);
        ASSERT_GE(shown.caret, 0);
        const std::string from = shown.text.substr(static_cast<size_t>(shown.caret));
        const std::string expected = text.substr(static_cast<size_t>(error.ShownColumn()), 1);
        EXPECT_EQ(from.substr(0, 1), expected);
        // Without a width the whole line is shown.
        EXPECT_EQ(Show(error).text + "\n", text);
    }
}

// A run-time error lists the script calls that led to it, innermost first, each with the place
// of the call.
TEST(Diagnostics, RunTimeErrorsShowTheCallChain) {
    const std::string script =
        "Function H(v)\n"
        "{\n"
        "    Return v / 0;\n"
        "}\n"
        "Function G(v) { Return H(v); }\n"
        "Function F() { Return G(1); }\n"
        "x = F();\n";
    const test::ScriptOutcome outcome = test::RunScript(script);
    ASSERT_EQ(outcome.code, kErrDivideByZero);
    const std::vector<std::string> lines = Lines(FormatDiagnostic(outcome.error, "game.kst"));
    ASSERT_EQ(lines.size(), 6u) << FormatDiagnostic(outcome.error, "game.kst");
    // A run-time error stands at the last record of the statement that carries a position.
    EXPECT_EQ(lines[0], "game.kst:3:17: error 111: division by zero");
    EXPECT_EQ(lines[1], "    3 |     Return v / 0;");
    EXPECT_EQ(lines[2], "      |                 ^");
    EXPECT_EQ(lines[3], "  in function H, called from G at 5:24");
    EXPECT_EQ(lines[4], "  in function G, called from F at 6:23");
    EXPECT_EQ(lines[5], "  in function F, called from the main body at 7:5");
    // The message box text stays as it was.
    EXPECT_EQ(outcome.message, "Error #111 at line 3.");
}

// Deep recursion lists the innermost calls and counts the rest.
TEST(Diagnostics, DeepRecursionListsTheFirstCallsAndCountsTheRest) {
    const test::ScriptOutcome outcome =
        test::RunScript("Function R(n) { If (n == 0) Return 1 / 0; Return R(n - 1); }\nx = R(50);\n");
    ASSERT_EQ(outcome.code, kErrDivideByZero);
    const std::string text = FormatDiagnostic(outcome.error, "r.kst", {}, 0, 5);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 3u + 5u + 1u) << text;
    EXPECT_EQ(lines[3], "  in function R, called from R at 1:50");
    EXPECT_EQ(lines[8], "  ... 46 more");
    // A later run of the same interpreter starts with no calls left over: a plain error at the
    // top level has no chain.
    const test::ScriptOutcome top = test::RunScript("x = 1;\ny = x / 0;\n");
    EXPECT_TRUE(top.error.calls.empty());
    EXPECT_EQ(Lines(FormatDiagnostic(top.error, "t.kst")).size(), 3u);
}

}  // namespace
}  // namespace kestrel
