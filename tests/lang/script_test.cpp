// Whole scripts through pack, compile and run, each with the outcome it must have: how the run
// ended (normally, or error N at line L) and what some globals held at the end.
#include <gtest/gtest.h>

#include "support/script_runner.h"

namespace kestrel {
namespace {

// One script together with the ending it must reach. The name labels failures, code and line
// describe how the run ends, and globals lists the values that must remain afterwards.
struct Case {
    // Passed to SCOPED_TRACE, so every failed expectation reports which case produced it.
    const char* name;
    // Null in the cases of DeepNestingAndLongChains: there the text is built at run time and
    // travels beside the Case, because a const char* here could not own it.
    const char* script;
    int code;   // 0: the program ends normally
    // Compared only when code is nonzero, so cases that end normally write 0 here.
    int line;   // of the error, from 1
    // Pairs of a global's name and its expected rendering. In these cases texts are in single
    // quotes, floats carry an f: prefix, and the words absent, array, object and default stand for
    // values with no plain number or text form.
    std::vector<std::pair<std::string, std::string>> globals;
};

// Runs each case in turn: it collects the names of the globals to fetch, runs the script, and
// checks the ending and each listed global. A case that fails to load hits ASSERT_TRUE, which
// returns from this function, so the remaining cases of the same call are skipped.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The trace lasts for one loop pass, so each failure names its own case.
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        // The names keep the order the case lists them in; they tell the runner which globals to
        // report.
        for (const auto& g : c.globals) names.push_back(g.first);
        test::ScriptOutcome outcome = test::RunScript(c.script, names);
        ASSERT_TRUE(outcome.loaded);
        // The runner's message is streamed only on a mismatch, showing what actually ended the
        // run.
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
        // A normal end has no error line, so the line is checked only when an error code is
        // expected.
        if (c.code != 0) {
            EXPECT_EQ(outcome.line, c.line) << outcome.message;
        }
        // The global's name is streamed so a mismatch shows which variable differed.
        for (const auto& g : c.globals) EXPECT_EQ(outcome.globals[g.first], g.second) << g.first;
    }
}

// Worked signs from the division case: -7 / 2 expects -3 and -7 % 2 expects -1, while 7 % -2
// expects 1. So division truncates toward zero and a remainder takes the dividend's sign. In the
// shift case, 1 << 33 expects 2, which means the count is taken modulo 32: 33 becomes 1, and 1 <<
// 1 is 2.
TEST(Script, ValuesConversionsAndOperators) {
    // The literal cases show that 0x7FFFFFFF + 1 wraps to -2147483648 and 0xFFFFFFFF reads as -1,
    // while the decimal 2147483647 is expected as a float. In "text += sums", b = "b"; b += 1 +
    // "x" gives 'b1x', because the right side becomes the text '1x' before it is appended.
    RunCases({
        {"text plus number", "a = \"abc\" + 1; b = 1 + \"abc\"; c = 1.5 + \"x\";", 0, 0,
         {{"a", "'abc1'"}, {"b", "'1abc'"}, {"c", "'1.5x'"}}},
        {"division and remainder", "a = 7 / 2; b = -7 % 2; c = 7.0 / 2; d = 7 % -2; e = -7 / 2;", 0, 0,
         {{"a", "3"}, {"b", "-1"}, {"c", "f:3.5"}, {"d", "1"}, {"e", "-3"}}},
        {"division by zero", "x = 1;\ny = x / 0;", 111, 2, {}},
        {"float division by zero", "y = 1.5 / 0.0;", 111, 1, {}},
        {"remainder by zero", "y = 5 % 0;", 111, 1, {}},
        // Only an integer divisor of 0 is refused; a float one gives a remainder that is not a number.
        {"float remainder by 0.0", "a = 5.5 % 0.0; b = 5 % 0.0; c = a < 0 || a >= 0; d = b < 0 || b >= 0; e = 7.5; e %= 0.0; f = e == e;",
         0, 0, {{"c", "0"}, {"d", "0"}, {"f", "1"}}},
        {"float remainder by the integer 0", "x = 1;\ny = 5.5 % 0;", 111, 2, {}},
        {"the one quotient that overflows wraps", "m = 0 - 2147483646 - 2; a = m / -1; b = m % -1;", 0, 0,
         {{"a", "-2147483648"}, {"b", "0"}}},
        {"string order is by bytes", "a = \"abc\" < \"abd\"; b = \"B\" < \"a\"; c = \"b\" >= \"a\";", 0, 0,
         {{"a", "1"}, {"b", "1"}, {"c", "1"}}},
        {"integer and float compare", "a = 3 == 3.0; b = 2 < 2.5; c = 3 != 3;", 0, 0, {{"a", "1"}, {"b", "1"}, {"c", "0"}}},
        {"string minus removes every occurrence", "a = \"banana\" - \"an\"; b = \"aaa\" - \"aa\"; c = \"x\" - \"\";",
         0, 0, {{"a", "'ba'"}, {"b", "'a'"}, {"c", "'x'"}}},
        {"32-bit wrap and literals", "a = 0x7FFFFFFF + 1; b = 2147483647; c = 0b101; d = 1e3; e = 1d3; f = 0xFFFFFFFF;",
         0, 0, {{"a", "-2147483648"}, {"b", "f:2.14748e+09"}, {"c", "5"}, {"d", "f:1000"}, {"e", "f:1000"}, {"f", "-1"}}},
        {"shifts and bits", "a = 1 << 33; b = -8 >> 1; c = 6 & 3; d = 6 | 3; e = 6 ^ 3; f = ~0; g = 7.9 & 3;", 0, 0,
         {{"a", "2"}, {"b", "-4"}, {"c", "2"}, {"d", "7"}, {"e", "5"}, {"f", "-1"}, {"g", "3"}}},
        {"string in arithmetic", "x = \"3\" * 2;", 12, 1, {}},
        {"string in shift", "x = \"3\" << 2;", 12, 1, {}},
        {"unary operators", "a = -5; b = !0; c = !3; d = !0.0; e = - -2.5;", 0, 0,
         {{"a", "-5"}, {"b", "1"}, {"c", "0"}, {"d", "1"}, {"e", "f:2.5"}}},
        {"not of a string", "x = !\"a\";", 12, 1, {}},
        {"complement of a float", "x = ~1.5;", 41, 1, {}},
        {"text of numbers", "a = \"\" + 0.1; b = \"\" + 1e20; c = \"\" + -0;", 0, 0,
         {{"a", "'0.1'"}, {"b", "'1e+20'"}, {"c", "'0'"}}},
        {"compound assignments", "a = 5; a += 2; a *= 3; a -= 1; a /= 4; a %= 3; s = \"x\"; s += 1; s += \"y\"; t = \"banana\"; t -= \"a\";",
         0, 0, {{"a", "2"}, {"s", "'x1y'"}, {"t", "'bnn'"}}},
        {"increments", "a = 5; b = a++; c = ++a; d = a--; e = --a; f = 1.5; f++;", 0, 0,
         {{"a", "5"}, {"b", "5"}, {"c", "7"}, {"d", "7"}, {"e", "5"}, {"f", "f:2.5"}}},
        {"increment without a variable", "x = 3++;", 41, 1, {}},
        {"an unset value in an operation", "y = 1;\nx = zz + 1;", 41, 2, {}},
        {"an unset value as a statement is fine", "zz; y = 1;", 0, 0, {{"y", "1"}}},
        {"an unset value assigned", "x = zz;", 41, 1, {}},
        {"strings grow in place", "s = \"\"; For (i = 0; i < 1000; i++) s += \"ab\"; n = s < \"b\";", 0, 0, {{"n", "1"}}},
        // "text += a + b" appends in place; the sum is still formed first.
        {"text += sums",
         "a = \"a\"; a += 1 + 2; b = \"b\"; b += 1 + \"x\"; c = \"c\"; c += 1.5 + \"x\"; d = \"d\"; d += \"x\" + 2;"
         "e = \"e\"; e += \"x\" + e; f = \"f\"; f += f + \"x\"; g = \"g\"; h = g; g += h + \"x\";",
         0, 0, {{"a", "'a3'"}, {"b", "'b1x'"}, {"c", "'c1.5x'"}, {"d", "'dx2'"}, {"e", "'exe'"}, {"f", "'ffx'"},
                {"g", "'ggx'"}, {"h", "'g'"}}},
        {"text += a sum whose call changes the text",
         "Function F() { s = 5; Return \"x\"; } s = \"a\"; s += 1 + F();", 0, 0, {{"s", "'51x'"}}},
        {"text += a sum with an array", "a[0] = 1; s = \"t\";\ns += a + \"x\";", 44, 2, {}},
    });
}

// Expected results that fix the precedence. 8 / 2 * 2 is 8 / (2 * 2) = 2. 1 || 0 && 0 is (1 || 0)
// && 0 = 0. 1 + 6 & 3 is 1 + (6 & 3) = 3. In "both sides always run", F() && G() adds 11 to n and
// G() || F() adds 11 more, giving 22: neither operator short-circuits.
TEST(Script, PrecedenceByRecordCode) {
    // Since = associates to the left, a = b = 4 first assigns b to a. With b unset this fails with
    // 41; with b set, the result of (a = b) is no variable to take 4, so it fails with 16. In x +=
    // (x = 5), x is read after the right side runs, so the result is 5 + 5 = 10.
    RunCases({
        {"slash binds weaker than star", "a = 8 / 2 * 2; b = 8 * 2 / 2; c = 10 - 2 + 3; d = 8 - 4 - 2;", 0, 0,
         {{"a", "2"}, {"b", "8"}, {"c", "11"}, {"d", "2"}}},
        {"and is weaker than or", "a = 1 || 0 && 0; b = 0 && 1 || 1;", 0, 0, {{"a", "0"}, {"b", "0"}}},
        {"plus is weaker than and", "a = 1 + 6 & 3;", 0, 0, {{"a", "3"}}},
        {"comparisons", "a = 1 + 2 == 3; b = 2 < 3 == 1;", 0, 0, {{"a", "1"}, {"b", "1"}}},
        {"both sides always run",
         "n = 0; Function F() { n++; Return 0; } Function G() { n += 10; Return 1; } x = F() && G(); y = G() || F();",
         0, 0, {{"x", "0"}, {"y", "1"}, {"n", "22"}}},
        {"the conditional runs all three parts",
         "n = 0; Function F() { n++; Return 5; } Function G() { n += 10; Return 6; } x = 1 ? F() : G(); y = 0 ? F() : G() + 1;",
         0, 0, {{"x", "5"}, {"y", "7"}, {"n", "22"}}},
        {"truth of texts", "a = \"\" && 1; b = \"0abc\" || 0; c = \"x\" && 1;", 0, 0, {{"a", "1"}, {"b", "0"}, {"c", "1"}}},
        {"conditions use the integer value", "a = 0; If (0.5) a = 1; b = 0; If (\"abc\") b = 1; c = 0; If (\"12x\") c = 1;",
         0, 0, {{"a", "0"}, {"b", "0"}, {"c", "1"}}},
        {"assignment yields its value", "c = (d = 2) + 1;", 0, 0, {{"c", "3"}, {"d", "2"}}},
        // Equal codes associate to the left: a = b = 4 is (a = b) = 4.
        {"a chain of = reads the middle variable first", "a = b = 4;", 41, 1, {}},
        {"a chain of = has no variable to assign the last value to", "b = 0;\na = b = 4;", 16, 2, {}},
        {"compound assignment reads the variable when it applies", "x = 1; x += (x = 5);", 0, 0, {{"x", "10"}}},
        {"postfix must end the expression", "a = 1; b = 2; c = a++ + b;", 16, 1, {}},
        // The compiler accepts an operator after a postfix one; the evaluator fails there, before
        // the increment, when the statement runs.
        {"an operator after a postfix fails when it runs", "a = 1; b = 2;\nc = a++ - b;", 16, 2,
         {{"a", "1"}, {"b", "2"}, {"c", "absent"}}},
        {"an operator after a postfix in a branch never taken", "a = 1; If (0) c = a++ + 1; d = 1;", 0, 0,
         {{"a", "1"}, {"d", "1"}}},
        {"a postfix before ] and before the : of a conditional", "a[3] = 0; i = 1;\nx = a[i++] + 1;\ny = 1 ? i++ : 2;",
         16, 2, {{"i", "1"}}},
        {"a postfix before ! used as a binary operator", "a = 1;\nx = a++ ! 1;", 16, 2, {{"a", "1"}}},
        {"a unary plus", "a = +1;", 16, 1, {}},
    });
}

// F(20) is the 20th Fibonacci number, 6765. In the loop-variable case, k is made when i is 0 and
// survives the remaining passes, so n = 3 × 10 = 30. Once the loop ends k is gone, while i, which
// existed before the body, stays at 3.
TEST(Script, VariablesScopesAndFunctions) {
    RunCases({
        {"recursive function", "Function F(n) { If (n < 2) Return n; Return F(n - 1) + F(n - 2); } f = F(20);", 0, 0,
         {{"f", "6765"}}},
        {"functions may be called before their definition", "x = Later(2); Function Later(v) { Return v * 3; }", 0, 0,
         {{"x", "6"}}},
        {"assignment to an unknown name inside a function makes a local",
         "Function F() { t = 5; Return t; } r = F();", 0, 0, {{"r", "5"}, {"t", "absent"}}},
        {"assignment to a known global inside a function changes it", "g = 1; Function F() { g = 5; } F();", 0, 0,
         {{"g", "5"}}},
        {"Var makes a local even when a global exists", "x = 1; Function F() { Var x = 7; Return x; } r = F();", 0, 0,
         {{"x", "1"}, {"r", "7"}}},
        {"Var alone creates nothing", "Var v; w = 1;", 0, 0, {{"v", "absent"}, {"w", "1"}}},
        {"missing arguments are the default value", "Function F(a, b) { Return b; } x = F(1);", 0, 0,
         {{"x", "default"}}},
        {"extra arguments are ignored", "Function F(a) { Return a; } x = F(1, 2, 3);", 0, 0, {{"x", "1"}}},
        {"falling off the end returns 0", "Function F() { y = 1; } x = F();", 0, 0, {{"x", "0"}}},
        {"Return without a value returns 0", "Function F() { Return; } x = F();", 0, 0, {{"x", "0"}}},
        {"a local function value cannot be called by name",
         "Function A() { Return 1; } Function B() { Var f = A; Return f(); } x = B();", 42, 1, {}},
        {"a global function value can", "Function A() { Return 1; } f = A; x = f();", 0, 0, {{"x", "1"}}},
        {"calling a name that holds no function", "f = 3;\nx = f();", 128, 2, {}},
        {"calling an unknown function", "x = 1;\ny = Nothing(1);", 42, 2, {}},
        {"a variable made in a block goes at its end", "If (1) { y = 1; } z = 2;", 0, 0, {{"y", "absent"}, {"z", "2"}}},
        {"a variable that existed keeps the new value", "y = 0; If (1) { y = 1; }", 0, 0, {{"y", "1"}}},
        {"loop variables live until the loop ends",
         "n = 0; For (i = 0; i < 3; i++) { If (i == 0) k = 10; n += k; }", 0, 0, {{"n", "30"}, {"k", "absent"}, {"i", "3"}}},
        {"a function sees its caller's This", "Function P() { This.v = 4; Return Q(); } Function Q() { Return This.v; } o = New P(); ",
         0, 0, {{"o", "object"}}},
        {"deep recursion raises an error instead of crashing",
         "Function D(n) { If (n == 0) Return 0; Return D(n - 1) + 1; }\nx = D(100000);", 134, 1, {}},
        {"sixteen nested argument levels",
         "Function I(v) { Return v; }\nx = I(I(I(I(I(I(I(I(I(I(I(I(I(I(I(I(1))))))))))))))));", 0, 0, {{"x", "1"}}},
        {"seventeen nested argument levels",
         "Function I(v) { Return v; }\nx = I(I(I(I(I(I(I(I(I(I(I(I(I(I(I(I(I(1)))))))))))))))));", 13, 2, {}},
        {"fifteen parameters", "Function F(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o) { Return o; } x = F(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15);",
         0, 0, {{"x", "15"}}},
    });
}

// In the switch case, S(9) matches nothing, enters Default to add "d", then falls through into
// Case 3 to add "c", giving 'dc'. In "continue runs the step", only the even i are summed: 0 + 2 +
// 4 = 6.
TEST(Script, ControlFlow) {
    // In the While case, Break leaves only the Switch: i = 1 skips n++, while i = 0 and i = 2
    // reach Default, so n = 2. Return at the top level is error 43, but inside a top-level block
    // it ends the program normally with x still 1.
    RunCases({
        {"if else chain", "Function T(v) { If (v == 1) Return 10; Else If (v == 2) Return 20; Else Return 30; } a = T(1); b = T(2); c = T(3);",
         0, 0, {{"a", "10"}, {"b", "20"}, {"c", "30"}}},
        {"for with empty parts loops until Break", "i = 0; For (;;) { i++; If (i == 5) Break; }", 0, 0, {{"i", "5"}}},
        {"while with one statement", "i = 0; While (i < 4) i++;", 0, 0, {{"i", "4"}}},
        {"continue runs the step", "n = 0; For (i = 0; i < 6; i++) { If (i % 2) Continue; n += i; }", 0, 0, {{"n", "6"}}},
        {"switch falls through until Break",
         "Function S(v) { r = \"\"; Switch (v) { Case 1: r += \"a\"; Case 2: r += \"b\"; Break; Default: r += \"d\"; Case 3: r += \"c\"; } Return r; }"
         " a = S(1); b = S(2); c = S(3); d = S(9);",
         0, 0, {{"a", "'ab'"}, {"b", "'b'"}, {"c", "'c'"}, {"d", "'dc'"}}},
        {"switch compares by identity coercion", "x = 0; Switch (\"2\") { Case 2: x = 1; Break; Default: x = 2; }", 0, 0,
         {{"x", "1"}}},
        {"variables made in a switch go with it", "Switch (1) { Case 1: y = 1; }", 0, 0, {{"y", "absent"}}},
        {"switch without a match or default", "x = 0; Switch (5) { Case 1: x = 1; }", 0, 0, {{"x", "0"}}},
        {"Break in a Switch in a While leaves only the switch",
         "i = 0; n = 0; While (i < 3) { Switch (i) { Case 1: Break; Default: n++; } i++; }", 0, 0, {{"n", "2"}, {"i", "3"}}},
        {"Continue through a Switch reaches the loop",
         "n = 0; For (i = 0; i < 4; i++) { Switch (i) { Case 1: Continue; } n++; }", 0, 0, {{"n", "3"}}},
        {"Break outside a loop", "x = 1;\nBreak;", 25, 2, {}},
        {"Continue outside a loop", "Continue;", 26, 1, {}},
        {"Break does not leave a function", "Function F() { Break; } For (;;) { F(); }", 25, 1, {}},
        {"Continue at a function's block", "Function F() { Continue; } While (1) F();", 26, 1, {}},
        {"Return at the top level", "x = 1;\nReturn 3;", 43, 2, {}},
        {"Return in a top-level block ends the program", "x = 1; { Return 2; } x = 3;", 0, 0, {{"x", "1"}}},
        {"the program ends at the end of its main body", "x = 1;", 0, 0, {{"x", "1"}}},
    });
}

// The limit cases expect error 15 both for a two-dimensional array of 100000 by 100000 and for one
// dimension of index 70000000. In the Delete cases, every name that held the object reads 0
// afterwards.
TEST(Script, ArraysAndObjects) {
    // Deleting the same object twice: the first Delete makes o the integer 0, so the second is
    // treated as deleting a number and gives the same error 18 as "deleting a number".
    RunCases({
        {"arrays grow to the largest index", "a[5] = 1; a[9] = 2; x = a[5] + a[9]; a[1] = 3;", 0, 0, {{"x", "3"}, {"a", "array"}}},
        {"reading an unset element", "a[5] = 1;\nx = a[20] + 1;", 41, 2, {}},
        {"two dimensions", "m[2, 3] = 7; m[0, 0] = 1; m[4, 1] = 5; x = m[2, 3] + m[4, 1];", 0, 0, {{"x", "12"}}},
        {"two dimensions read with one index", "m[1, 1] = 1;\nx = m[1];", 66, 2, {}},
        {"negative index", "a[1] = 1;\nx = a[-1];", 45, 2, {}},
        {"ten dimensions", "a[1,1,1,1,1,1,1,1,1,1] = 3; x = a[1,1,1,1,1,1,1,1,1,1];", 0, 0, {{"x", "3"}}},
        {"arrays are shared by reference", "a[0] = 1; b = a; b[0] = 5; x = a[0];", 0, 0, {{"x", "5"}}},
        {"an array in arithmetic", "a[0] = 1;\nx = a + 1;", 130, 2, {}},
        {"indexing a number", "n = 1;\nx = n[0];", 46, 2, {}},
        {"an array past its element limit", "a[1, 1] = 1;\na[100000, 100000] = 2;", 15, 2, {}},
        {"a single dimension past the limit", "a[70000000] = 1;", 15, 1, {}},
        {"elements of a new local array", "Function F() { v[2] = 4; Return v[2]; } x = F();", 0, 0, {{"x", "4"}}},
        {"script objects and methods",
         "Function P(x) { This.x = x; This.Get = GetX; } Function GetX() { Return This.x; } o = New P(5); v = o.Get(); o.y = 3; w = o.y;",
         0, 0, {{"v", "5"}, {"w", "3"}, {"o", "object"}}},
        {"member arrays", "Function P() { This.list[2] = 9; } o = New P(); x = o.list[2];", 0, 0, {{"x", "9"}}},
        {"a missing member", "Function P() { } o = New P();\nx = o.nothing;", 41, 2, {}},
        {"a missing method", "Function P() { } o = New P();\nx = o.Nothing();", 42, 2, {}},
        {"a member that holds no function", "Function P() { This.v = 1; } o = New P();\nx = o.v();", 40, 2, {}},
        {"New of an unknown function", "o = New Nothing();", 42, 1, {}},
        {"deleting an object turns every reference into 0",
         "Function P() { } o = New P(); b = o; Delete b; x = o == 0; a[0] = o;", 0, 0, {{"o", "0"}, {"x", "1"}}},
        // Beside an array, the default value or an unset value, an object or a function is no
        // identity to compare: the array's error, else the unset one.
        {"an object compared with an array", "Function P() { } o = New P(); a[0] = 1;\nx = o == a;", 130, 2, {}},
        {"a function compared with the default value", "Function F() { }\nFunction G(p, d) { Return d == F; } x = G(1);",
         41, 2, {}},
        {"an object compared with an unset name", "Function P() { } o = New P();\nx = zz != o;", 41, 2, {}},
        {"objects compare by identity", "Function P() { } a = New P(); b = New P(); c = a; x = a == b; y = a == c; z = a != 0;",
         0, 0, {{"x", "0"}, {"y", "1"}, {"z", "1"}}},
        {"deleting the program itself", "Delete This;", 133, 1, {}},
        {"deleting a number", "x = 1;\nDelete x;", 18, 2, {}},
        {"deleting an object twice: the second time it is the integer 0", "Function P() { } o = New P(); Delete o;\nDelete o;",
         18, 2, {}},
        {"This at the top level is the global scope", "This.g = 3; x = g;", 0, 0, {{"x", "3"}}},
        {"a member of a number", "n = 1;\nx = n.v;", 16, 2, {}},
        {"an object in a condition", "Function P() { } o = New P();\nIf (o) x = 1;", 18, 2, {}},
    });
}

// Deep and long texts, generated here: nesting beyond the compiler's limit ends with error 134
// at its line, never with a crash, and a flat chain of any length runs to its result.
TEST(Script, DeepNestingAndLongChains) {
    // Joins n copies of piece, and gives an empty text when n is 0. The reserve allocates once, up
    // front, for runs as long as 300001 pieces.
    auto repeat = [](const std::string& piece, int n) {
        std::string text;
        text.reserve(piece.size() * n);
        for (int i = 0; i < n; ++i) text += piece;
        return text;
    };
    const int deep = 20000;
    // The length of the flat chains. For example, "x = 1" followed by longChain copies of " + 1"
    // must give longChain + 1 = 200001.
    const int longChain = 200000;
    // Each recursion level wraps the call in 100 leading and 100 trailing + 1 terms, and F(0) is
    // 0. So F(5) = 5 × 200 = 1000.
    std::string recursiveChain = "Function F(n) { If (n == 0) Return 0; Return " + repeat("1 + ", 100) + "F(n - 1)" +
                                 repeat(" + 1", 100) + "; }\nx = F(5);";
    // A 3000-branch If / Else If chain in which branch i returns 2i. So T(2999) = 5998 and T(1234)
    // = 2468, while T(5000) falls through to the final Else and returns -1.
    std::string ifChain = "Function T(v) { ";
    // Only the first branch opens with If; every later one is an Else If, so the whole chain is a
    // single statement.
    for (int i = 0; i < 3000; ++i) ifChain += (i == 0 ? "If (v == " : "Else If (v == ") + std::to_string(i) + ") Return " + std::to_string(i * 2) + "; ";
    ifChain += "Else Return -1; }\na = T(0); b = T(2999); c = T(1234); d = T(5000);";
    // Each pair holds the built script text and its Case, whose script stays null. In the prefix
    // case, 300001 minus signs is an odd count, so x = -1. For y, 100000 nots of 5 is an even
    // count: the first gives 0 and each following pair restores the truth, so y = 1. The
    // assignment chain fails with 16 because = associates to the left.
    const std::vector<std::pair<std::string, Case>> cases = {
        {"x = 1;\ny = " + repeat("(", deep) + "1" + repeat(")", deep) + ";", {"nested parentheses", nullptr, 134, 2, {}}},
        {"x = 1;\n" + repeat("If (1) {", deep) + repeat("}", deep), {"nested If blocks", nullptr, 134, 2, {}}},
        {"x = 1;\n" + repeat("While (0) ", deep) + ";", {"nested loops without braces", nullptr, 134, 2, {}}},
        {"Function I(v) { Return v; }\nx = " + repeat("I(", deep) + "1" + repeat(")", deep) + ";",
         {"nested calls", nullptr, 134, 2, {}}},
        {"x = 1;\ny = " + repeat("1 ? 2 : ", deep) + "3;", {"a chain of ?: nests its third parts", nullptr, 134, 2, {}}},
        {"x = " + repeat("(", 200) + "7" + repeat(")", 200) + ";", {"nesting below the limit", nullptr, 0, 0, {{"x", "7"}}}},
        {"x = 1" + repeat(" + 1", longChain) + ";", {"a long sum", nullptr, 0, 0, {{"x", std::to_string(longChain + 1)}}}},
        {"x = " + repeat("- ", 300001) + "1; y = " + repeat("!", 100000) + "5;",
         {"long runs of prefix operators", nullptr, 0, 0, {{"x", "-1"}, {"y", "1"}}}},
        {"s = \"\"" + repeat(" + \"ab\"", 50000) + "; t = s - \"ab\"; e = s == \"\"; f = s > \"abab\";",
         {"a long text sum", nullptr, 0, 0, {{"t", "''"}, {"e", "0"}, {"f", "1"}}}},
        {"a = 1" + repeat(" && 1", longChain) + "; b = 2.5" + repeat(" * 1.0", longChain) + ";",
         {"long logic and float chains", nullptr, 0, 0, {{"a", "1"}, {"b", "f:2.5"}}}},
        {"x = 1;\ny = 2" + repeat(" = 3", longChain) + ";", {"a long chain of assignments", nullptr, 16, 2, {}}},
        {recursiveChain, {"a recursive call inside a long chain", nullptr, 0, 0, {{"x", "1000"}}}},
        {ifChain, {"a long Else If chain", nullptr, 0, 0, {{"a", "0"}, {"b", "5998"}, {"c", "2468"}, {"d", "-1"}}}},
    };
    // The same checks as RunCases, but the script comes from the pair's first member, since
    // c.script is null here.
    for (const auto& [script, c] : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        for (const auto& g : c.globals) names.push_back(g.first);
        test::ScriptOutcome outcome = test::RunScript(script, names);
        // As in RunCases, a script that fails to load skips the remaining cases of this test.
        ASSERT_TRUE(outcome.loaded);
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
        if (c.code != 0) {
            EXPECT_EQ(outcome.line, c.line) << outcome.message;
        }
        for (const auto& g : c.globals) EXPECT_EQ(outcome.globals[g.first], g.second) << g.first;
    }
}

// An object deleted while its own method runs stays in memory until the method returns: the
// running code keeps its members, every value that held the object (This included) reads 0.
TEST(Script, ObjectsDeletedWhileTheirCodeRuns) {
    // In "Delete This, then globals", Kill still returns 7 from the retired object's v, and g and
    // h are written as globals. In the constructor case, w reads v = 1 after the Delete, yet o
    // ends as 0. In the nested case, r = 2 + 3 = 5, because Outer still reads v after Inner has
    // deleted the object.
    RunCases({
        {"Delete This, then globals and members",
         "Function Kill() { Delete This; g = 5; h = g + 1; t = This; Return v; }"
         " Function Make() { This.v = 7; This.Kill = Kill; } g = 0; h = 0; t = 1; o = New Make(); r = o.Kill(); z = o;",
         0, 0, {{"r", "7"}, {"g", "5"}, {"h", "6"}, {"t", "0"}, {"z", "0"}}},
        {"Delete This in the constructor", "Function Make() { This.v = 1; Delete This; w = v; } w = 0; o = New Make();", 0, 0,
         {{"o", "0"}, {"w", "1"}}},
        {"a method deletes its object through another name, then writes a member",
         "Function Kill() { Delete self; v = 9; Return v; } Function Make() { This.v = 1; This.Kill = Kill; }"
         " self = New Make(); o = self; r = o.Kill();",
         0, 0, {{"r", "9"}, {"o", "0"}}},
        {"a nested method of the same object deletes it",
         "Function Inner() { Delete This; Return 2; } Function Outer() { a = This.Inner(); Return a + v; }"
         " Function Make() { This.v = 3; This.Inner = Inner; This.Outer = Outer; } o = New Make(); r = o.Outer();",
         0, 0, {{"r", "5"}, {"o", "0"}}},
        {"an index deletes the object whose member array is read",
         "Function K() { Delete o; Return 0; } Function Make() { This.list[0] = 4; } o = New Make();\nx = o.list[K()];", 16, 2,
         {}},
        {"an index replaces the array written with a number", "a[5] = 1;\na[a = \"\" + 9] = 2;", 46, 2, {}},
        {"an index replaces the array written with a text", "a[5] = 1;\na[a = 9] = \"t\";", 46, 2, {}},
        {"an assignment's right side deletes the target's object",
         "Function K() { Delete o; Return 1; } Function Make() { This.v = 0; } o = New Make(); p = o;\np.v = K();", 32, 2, {}},
        {"a method's argument deletes its object: the method runs on the retired object",
         "Function K() { Delete o; Return 1; } Function F(a) { v = v + a + 5; Return v + a; }"
         " Function Make() { This.v = 1; This.F = F; } o = New Make(); r = o.F(K());"
         " list[0] = New Make(); Function L() { Delete list[0]; Return 2; } s = list[0].F(L()); z = list[0];",
         0, 0, {{"r", "8"}, {"o", "0"}, {"s", "10"}, {"z", "0"}}},
    });
}

// Members of a name or of This and numbers assigned to them run on fast paths; each case must
// end exactly as the general path ends it.
TEST(Script, MemberFastPathsMatchTheGeneralPath) {
    // Worked numbers: o.x becomes 1 + 2.5 = f:3.5; o.t first holds a text and is then replaced by
    // the number 6; setting it back to "cd" makes o.t + 1 = 'cd1'. Step adds d = 2 each time, so
    // two calls give n = 4.
    RunCases({
        {"numeric members read, made and overwritten",
         "Function Make() { This.x = 1; This.t = \"ab\"; } o = New Make(); o.x = o.x + 2.5; o.y = 3; o.t = o.y * 2;"
         " a = o.x; b = o.y; c = o.t; o.t = \"cd\"; d = o.t + 1; e = o.x < 4 && o.y > 2;",
         0, 0, {{"a", "f:3.5"}, {"b", "3"}, {"c", "6"}, {"d", "'cd1'"}, {"e", "1"}}},
        {"This members in a method", "Function Step() { This.n = This.n + This.d; }"
         " Function Make() { This.n = 0; This.d = 2; This.Step = Step; } o = New Make(); o.Step(); o.Step(); n = o.n;",
         0, 0, {{"n", "4"}}},
        {"a member of a name that holds no object", "n = 5;\nx = n.v + 1;", 16, 2, {}},
        {"a missing member read as a number", "Function Make() { This.x = 1; } o = New Make();\nx = o.y + 1;", 41, 2,
         {}},
        {"a member assigned on a name that holds no object", "n = 5;\nn.v = 1;", 16, 2, {}},
    });
}

// Counting loops run on fast paths (a fill "a[i] = number;" without per-statement checks); each
// case must end exactly as the general path ends it.
TEST(Script, CountingLoopsAndFillsMatchTheGeneralPath) {
    // In the strided fill, the first loop sets a[0] to a[9] to 5 and the second zeroes j = 1, 4
    // and 7. So x = 5 + 0 + 0 + 0 + 5 = 10, and j stops at 10. In "a step that is the counter", j
    // doubles through 1, 2, 4, 8, 16, 32 and 64, so n = 7. The division error comes at j = 2 and
    // is reported on the body's own line, 3.
    RunCases({
        {"a strided fill", "a[9] = 0; For (j = 0; j <= 9; j++) { a[j] = 5; } For (j = 1; j <= 9; j += 3) a[j] = 0; x = a[0] + a[1] + a[4] + a[7] + a[9]; k = j;", 0, 0,
         {{"x", "10"}, {"k", "10"}}},
        {"a fill that grows the array", "a[3] = 1; For (j = 0; j < 10; j++) a[j] = j * 2; x = a[9] + a[3];", 0, 0, {{"x", "24"}}},
        {"a fill counting down", "a[5] = 1; For (j = 5; j >= 0; j -= 1) a[j] = 5 - j; x = a[0] * 10 + a[5];", 0, 0, {{"x", "50"}}},
        {"floats", "a[3] = 0; For (j = 0; j <= 3; j++) a[j] = 1.5; x = a[0] + a[3];", 0, 0, {{"x", "f:3"}}},
        {"an array that holds a text", "a[3] = \"t\"; For (j = 0; j <= 3; j++) a[j] = 2; x = a[3] + a[0];", 0, 0, {{"x", "4"}}},
        {"a step that is the counter", "a[100] = 0; For (j = 0; j <= 100; j++) { a[j] = 0; } n = 0; For (j = 1; j < 100; j += j) a[j] = 1; For (j = 0; j <= 100; j++) n += a[j];",
         0, 0, {{"n", "7"}}},
        {"a bound that is the counter", "For (j = 0; j <= j; j++) { If (j == 5) Break; }", 0, 0, {{"j", "5"}}},
        {"an error in the filled value", "a[5] = 0;\nFor (j = 0; j < 5; j++)\n  a[j] = 1 / (j - 2);", 111, 3, {}},
        {"an error in the filled value, general path", "a[5] = 0;\nFor (j = 0; j < 5; j++) {\n  a[j] = 1 / (j - 2); }", 111, 3,
         {}},
    });
}

// Expression statements in blocks, loop bodies and function bodies run their commonest shapes
// ("name op= number", "name = number") inline; anything those paths decline must end exactly
// as the general path ends it, with the error on the statement's own line.
TEST(Script, InlineStatementsMatchTheGeneralPath) {
    // In the first case each of the two passes adds an element once: s = 1 + 4 + 4 = 9, f = 1 +
    // 2.5 + 2.5 = f:6, t = '1tt' and g = 2.5 + 4 + 4 = f:10.5. In the second case, s adds b[i, 9]
    // = i + 9 over i from 0 to 9, which is 45 + 90 = 135.
    RunCases({
        {"op= with elements of each kind",
         "a[3] = 4; a[1] = 2.5; a[0] = \"t\"; s = 1; f = 1; t = 1; g = 2.5;\n"
         "For (i = 0; i < 2; i++) { s += a[3]; f += a[1]; t += a[0]; g += a[3]; }",
         0, 0, {{"s", "9"}, {"f", "f:6"}, {"t", "'1tt'"}, {"g", "f:10.5"}}},
        {"op= in a one-statement loop body",
         "b[9, 9] = 0; For (i = 0; i < 10; i++) For (j = 0; j < 10; j++) b[i, j] = i + j; s = 0; For (i = 0; i < 10; i++) s += b[i, 9];",
         0, 0, {{"s", "135"}}},
        {"op= reading an element never written", "a[3] = 1; s = 0;\nIf (1) {\n  s += a[7]; }", 41, 3, {}},
        {"a number assigned to a name, then to a new one", "Function F(n) { x = n * 2; y = x + 0.5; Return y; } r = F(3);",
         0, 0, {{"r", "f:6.5"}}},
        {"a name read before it exists", "x = 1;\nIf (x) {\n  y = 1;\n  z = w + 1; }", 41, 4, {}},
        {"division by zero in an inline statement", "x = 1; y = 0;\nFor (i = 0; i < 3; i++) {\n  x = 1;\n  x = x / y; }",
         111, 4, {}},
    });
}

// Checks the error fields that RunCases leaves unchecked: the formatted message and the caption
// naming the module in which the error arose.
TEST(Script, ErrorsCarryTheLineAndTheCaption) {
    test::ScriptOutcome outcome = test::RunScript("x = 1;\r\ny = 2;\r\n\r\nz = x / 0;\n");
    EXPECT_EQ(outcome.code, 111);
    EXPECT_EQ(outcome.line, 4);
    // The message carries both the code and the line in this fixed wording.
    EXPECT_EQ(outcome.message, "Error #111 at line 4.");
    // The caption of an error raised in the main script.
    EXPECT_EQ(outcome.caption, "Main - Game");

    // An error in the start-up text names that module.
    test::ScriptOptions options;
    // Startup text that fails on its own second line: the line is counted inside that text, not in
    // the main script.
    options.initSource = "a = 1;\nb = a / 0;";
    outcome = test::RunScript("x = 1;", {}, options);
    EXPECT_EQ(outcome.code, 111);
    EXPECT_EQ(outcome.line, 2);
    // The caption now names the startup text rather than the main script.
    EXPECT_EQ(outcome.caption, "InitSource");

    // Compile errors stop everything before it runs.
    outcome = test::RunScript("x = 1;\ny = (2;\n", {"x"});
    // The unclosed parenthesis is caught at compile time with 16, on the line where it stands.
    EXPECT_EQ(outcome.code, 16);
    EXPECT_EQ(outcome.line, 2);
    // Nothing ran, so no globals are reported, not even x, which the call asked for.
    EXPECT_TRUE(outcome.globals.empty());
}

// An error is placed at the last record the program had read when it arose: an operand read on
// a later line than its operator or its statement moves the error to that line.
TEST(Script, ErrorsInMultiLineStatementsStandWhereTheOperandWasRead) {
    RunCases({
        {"an unset argument", "Function F(a, b) { Return a; }\nx = F(1,\n  zz);", 41, 3, {}},
        {"an unset argument of a method", "Function M(a) { Return a; } Function P() { This.M = M; } o = New P();\nx = o.M(\n  zz);",
         41, 3, {}},
        {"an unset value returned", "Function F() { Return\n  zz; }\nx = F();", 41, 2, {}},
        {"a unary operator's operand", "c = \"s\";\nx = 1 + -\n  c;", 12, 3, {}},
        {"a case that cannot be compared", "a[0] = 1;\nSwitch (1) {\n  Case\n    a: x = 1; }", 130, 4, {}},
    });
}

// The startup text and the main script share globals: order is set to 'init' first, then extended
// by the main body to 'init,main'.
TEST(Script, StartupTextRunsBeforeTheMainBody) {
    test::ScriptOptions options;
    options.initSource = "order = \"init\";";
    // Only order is requested, and the run must end normally before its value is compared.
    test::ScriptOutcome outcome = test::RunScript("order += \",main\";", {"order"}, options);
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["order"], "'init,main'");
}

}  // namespace
}  // namespace kestrel
