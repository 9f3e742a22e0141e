// Random expressions over integers, floats and texts, run by the interpreter in every setting
// that has a path of its own (names, one- and two-index elements, members of a name and of This;
// top level, function body, loop body, compound assignment), against a small model of the value
// rules: operator precedence by record code, the coercions, 32-bit wrap-around, "%g" texts and
// the error codes with their line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/script_runner.h"

namespace kestrel {
namespace {

// Holds one model value, an int32, a double or a text; the functions below compute results on
// these values alone. Generate builds a random token list, Model parses it into a Node tree by
// record-code precedence, and Eval folds the tree through Unary and Binary. Eval throws ModelError
// with the expected code, or NotFinite when the result's text is not predicted. The first test
// prints the tokens into a script for a chosen Place and Setting, runs it and compares the code,
// error line or Describe text of r. The second test checks ExpectedError's table for every
// operator and operand-kind pair.
struct V {
    enum Kind { kInt, kFloat, kText } kind = kInt;
    int32_t i = 0;
    double d = 0;
    std::string s;
};
// Keeps the low 32 bits, so 64-bit results wrap: 2147483646 + 2 becomes -2147483648, and 65536 *
// 65536 becomes 0.
V Int(int64_t i) { return V{V::kInt, static_cast<int32_t>(static_cast<uint32_t>(i)), 0, {}}; }
V Float(double d) { return V{V::kFloat, 0, d, {}}; }
V Text(std::string s) { return V{V::kText, 0, 0, std::move(s)}; }

struct ModelError {
    int code;
};
struct NotFinite {};  // a result whose text the model does not predict

// Six significant digits, as "%g" gives: 1e10 prints as 1e+10 and 3.25 as 3.25. Infinity and NaN
// throw, so such cases are skipped.
std::string G(double d) {
    if (!std::isfinite(d)) throw NotFinite{};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", d);
    return buffer;
}

// Ints print in decimal and floats through G; texts pass unchanged.
V AsText(const V& v) {
    if (v.kind == V::kInt) return Text(std::to_string(v.i));
    if (v.kind == V::kFloat) return Text(G(v.d));
    return v;
}

// NaN and values outside the int32 range all map to INT32_MIN, e.g. 1e10. In range, the value
// truncates toward zero, so -2.5 gives -2.
int32_t Truncate(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Reads an optional sign and the leading digits, stopping at the first other character: "12" gives
// 12, "1.5" gives 1, "-3" gives -3, and "abc" or "" gives 0.
int32_t LeadingInt(const std::string& s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = std::min<int64_t>(v * 10 + (s[i++] - '0'), 0x80000000ll);
    // The magnitude is capped at 2^31 while reading, and the signed result at INT32_MAX, so
    // "99999999999" gives 2147483647 and "-99999999999" gives INT32_MIN.
    return static_cast<int32_t>(std::min<int64_t>(negative ? -v : v, 0x7FFFFFFF));
}

// A text counts as true when it is empty or its first character is not '0', so "0x" is false while
// "abc" and "" are true.
bool Truth(const V& v) {
    if (v.kind == V::kInt) return v.i != 0;
    if (v.kind == V::kFloat) return v.d != 0.0;
    return v.s.empty() || v.s[0] != '0';
}

V Finite(double d) {
    if (!std::isfinite(d)) throw NotFinite{};
    return Float(d);
}

V Binary(const std::string& op, V l, V r) {
    // Both operands are already evaluated by Eval, so an error on the right of && or || is
    // expected even when the left alone decides.
    if (op == "&&") return Int(Truth(l) && Truth(r));
    if (op == "||") return Int(Truth(l) || Truth(r));
    if (op == "*" || op == "/" || op == "%") {
        if (l.kind == V::kText || r.kind == V::kText) throw ModelError{12};
        // An integer zero divisor gives 111 even for a float left side: 2.5 % 0 is 111, while 2.5
        // % 0.0 falls through to NotFinite below.
        if (op == "%" && r.kind == V::kInt && r.i == 0) throw ModelError{111};
        if (l.kind == V::kInt && r.kind == V::kInt) {
            const int64_t a = l.i, b = r.i;
            if (op == "*") return Int(a * b);
            if (b == 0) throw ModelError{111};
            // The 64-bit quotient wraps back: INT32_MIN / -1 is 2147483648, which Int turns into
            // INT32_MIN. Division truncates toward zero, so -7 / 2 is -3 and -7 % 2 is -1.
            return op == "/" ? Int(a / b) : Int(a % b);
        }
        const double a = l.kind == V::kInt ? l.i : l.d, b = r.kind == V::kInt ? r.i : r.d;
        if (op == "*") return Finite(a * b);
        // A float division by zero is error 111. A float remainder by zero leaves the case
        // unpredicted.
        if (b == 0.0) {
            if (op == "/") throw ModelError{111};
            throw NotFinite{};
        }
        return Finite(op == "/" ? a / b : std::fmod(a, b));
    }
    if (op == "&" || op == "|" || op == "^" || op == "<<" || op == ">>") {
        if (l.kind == V::kText || r.kind == V::kText) throw ModelError{12};
        // Float operands truncate to int32 first, so 2.5 & 3 is 2, and 1e10 | 0 is INT32_MIN.
        const int32_t a = l.kind == V::kInt ? l.i : Truncate(l.d), b = r.kind == V::kInt ? r.i : Truncate(r.d);
        if (op == "&") return Int(a & b);
        if (op == "|") return Int(a | b);
        if (op == "^") return Int(a ^ b);
        // Only the low five bits of the count are used, so 1 << 32 is 1. The shift is done
        // unsigned so bits pass the sign bit, and 1 << 31 is INT32_MIN.
        if (op == "<<") return Int(static_cast<uint32_t>(a) << (b & 31));
        return Int(a >> (b & 31));
    }
    if (op == "==" || op == "!=") {
        bool equal;
        if (l.kind == V::kText || r.kind == V::kText) {
            // With a text on either side both sides compare as text, so 12 == "12" and 1.5 ==
            // "1.5" are both 1.
            equal = AsText(l).s == AsText(r).s;
        } else if (l.kind == V::kInt && r.kind == V::kInt) {
            equal = l.i == r.i;
        } else {
            const double a = l.kind == V::kInt ? l.i : l.d, b = r.kind == V::kInt ? r.i : r.d;
            // Int against float compares as doubles, so 3 == 3.0 is 1.
            equal = !(a < b) && !(b < a);
        }
        return Int(op == "==" ? equal : !equal);
    }
    // + - and the orderings: the text coercion.
    if (l.kind == V::kText || r.kind == V::kText) {
        const std::string a = AsText(l).s, b = AsText(r).s;
        if (op == "+") return Text(a + b);
        // Removes each non-overlapping match of b, scanning left to right: "abcabc" - "b" is
        // "acac". Subtracting "" leaves a unchanged, and 12 - "1" is "2".
        if (op == "-") {
            if (b.empty()) return Text(a);
            std::string out;
            for (size_t at = 0;;) {
                size_t hit = a.find(b, at);
                out += a.substr(at, hit == std::string::npos ? std::string::npos : hit - at);
                if (hit == std::string::npos) break;
                at = hit + b.size();
            }
            return Text(out);
        }
        // Byte-wise ordering of the texts, so "12" < "3" is 1, and so is 12 < "3" once 12 becomes
        // "12".
        const int c = std::strcmp(a.c_str(), b.c_str());
        return Int(op == "<" ? c < 0 : op == "<=" ? c <= 0 : op == ">" ? c > 0 : c >= 0);
    }
    if (l.kind == V::kInt && r.kind == V::kInt) {
        const int64_t a = l.i, b = r.i;
        if (op == "+") return Int(a + b);
        if (op == "-") return Int(a - b);
        return Int(op == "<" ? a < b : op == "<=" ? a <= b : op == ">" ? a > b : a >= b);
    }
    const double a = l.kind == V::kInt ? l.i : l.d, b = r.kind == V::kInt ? r.i : r.d;
    if (op == "+") return Finite(a + b);
    if (op == "-") return Finite(a - b);
    return Int(op == "<" ? a < b : op == "<=" ? a <= b : op == ">" ? a > b : a >= b);
}

V Unary(char op, const V& v) {
    if (v.kind == V::kText) throw ModelError{12};
    // Negation in 64 bits then wraps, so -INT32_MIN stays INT32_MIN.
    if (op == '-') return v.kind == V::kInt ? Int(-static_cast<int64_t>(v.i)) : Float(-v.d);
    if (op == '!') return Int(v.kind == V::kInt ? v.i == 0 : v.d == 0.0);
    // The ! prefix yields 1 or 0; the ~ prefix on a float is error 41.
    if (v.kind == V::kFloat) throw ModelError{41};  // ~ takes integers only
    return Int(~v.i);
}

// A larger code binds tighter, and "?" binds loosest. In a - b + c, + (0x81) is not above -
// (0x82), giving (a - b) + c. In a + b - c, - is above +, giving a + (b - c).
int Precedence(const std::string& op) {  // the record codes
    static const std::map<std::string, int> codes = {
        {"?", 0x74},  {"&&", 0x75}, {"||", 0x76}, {">=", 0x77}, {"<=", 0x78}, {"==", 0x79}, {"<", 0x7a},
        {">", 0x7b},  {"!=", 0x7c}, {"+", 0x81},  {"-", 0x82},  {"/", 0x83},  {"*", 0x84},  {"&", 0x85},
        {"|", 0x86},  {"^", 0x87},  {"%", 0x88},  {"<<", 0x89}, {">>", 0x8a}};
    return codes.at(op);
}

// An expression as the text holds it: operands, prefix operators, binary operators, brackets.
struct Token {
    // kColon separates the branches of "?", and "?" itself is stored as kBinary so Expression
    // reads it like any operator.
    enum Type { kValue, kVariable, kPrefix, kBinary, kOpen, kClose, kColon } type;
    std::string text;  // the spelling of a value or an operator
    V value;
    // An index 0 to 5 into kVariables and the names a to f.
    int variable = 0;
};

// Each spelling as written in a script, paired with the value the model gives it.
const std::pair<const char*, V> kLiterals[] = {
    {"0", Int(0)},        {"1", Int(1)},          {"2", Int(2)},         {"3", Int(3)},      {"7", Int(7)},
    {"31", Int(31)},      {"32", Int(32)},        {"255", Int(255)},     {"65536", Int(65536)},
    {"2147483646", Int(2147483646)},              {"0.0", Float(0.0)},   {"0.5", Float(0.5)}, {"1.5", Float(1.5)},
    {"2.0", Float(2.0)},  {"3.25", Float(3.25)},  {"1e10", Float(1e10)}, {"1e-3", Float(1e-3)},
    {"\"\"", Text("")},   {"\"a\"", Text("a")},   {"\"abc\"", Text("abc")}, {"\"12\"", Text("12")},
    {"\"0x\"", Text("0x")}, {"\"1.5\"", Text("1.5")}, {"\"an\"", Text("an")}, {"\"-3\"", Text("-3")}};
// "?" is absent: Generate adds it only inside brackets together with its ":" part.
const char* const kBinaryOps[] = {"&&", "||", ">=", "<=", "==", "<", ">", "!=", "+", "-",
                                  "/",  "*",  "&",  "|",  "^",  "%", "<<", ">>"};
// The variables a to f and what they hold.
const char* const kVariableTexts[] = {"3", "2.5", "\"abc\"", "0", "\"12\"", "-7"};
// The same order as kVariableTexts, index for index.
const V kVariables[] = {Int(3), Float(2.5), Text("abc"), Int(0), Text("12"), Int(-7)};

// Builds one expression into out. At depth 0, or on a 15% draw, it emits a leaf, a variable or
// literal with equal odds. Otherwise it emits a prefix (10%), a bracketed operand (10%), a
// bracketed conditional (5%) or a binary pair (60%), each part one level shallower.
void Generate(std::mt19937& random, int depth, std::vector<Token>& out) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    const int k = pick(100);
    if (depth <= 0 || k < 15) {
        if (pick(2) == 0) {
            out.push_back(Token{Token::kVariable, "", {}, pick(6)});
        } else {
            const auto& literal = kLiterals[pick(static_cast<int>(std::size(kLiterals)))];
            out.push_back(Token{Token::kValue, literal.first, literal.second});
        }
    } else if (k < 25) {
        out.push_back(Token{Token::kPrefix, std::string(1, "-!~"[pick(3)]), {}});
        Generate(random, depth - 1, out);
    } else if (k < 35) {
        out.push_back(Token{Token::kOpen, "(", {}});
        Generate(random, depth - 1, out);
        out.push_back(Token{Token::kClose, ")", {}});
    } else if (k < 40) {
        out.push_back(Token{Token::kOpen, "(", {}});
        Generate(random, depth - 1, out);
        out.push_back(Token{Token::kBinary, "?", {}});
        Generate(random, depth - 1, out);
        out.push_back(Token{Token::kColon, ":", {}});
        Generate(random, depth - 1, out);
        out.push_back(Token{Token::kClose, ")", {}});
    } else {
        Generate(random, depth - 1, out);
        out.push_back(Token{Token::kBinary, kBinaryOps[pick(static_cast<int>(std::size(kBinaryOps)))], {}});
        Generate(random, depth - 1, out);
    }
}

// The model evaluates in the order the interpreter does: an operator binds tighter than every
// operator with a smaller record code, equal codes associate to the left, and an operator is
// applied once both of its operands are complete (so the first error met is the same).
struct Model {
    // The tokens must outlive the parse, since leaves point into them; at is the next token to
    // read.
    const std::vector<Token>& tokens;
    size_t at = 0;

    // A binary node has op and two parts, "?" has three, a prefix node has one part, and a leaf
    // has only leaf.
    struct Node {
        std::string op;  // empty for an operand
        char prefix = 0;
        std::vector<Node> parts;
        const Token* leaf = nullptr;
    };

    // A prefix takes only the operand after it, so - a + b parses as (-a) + b.
    Node Operand() {
        const Token& t = tokens[at++];
        if (t.type == Token::kPrefix) {
            Node n;
            n.prefix = t.text[0];
            n.parts.push_back(Operand());
            return n;
        }
        if (t.type == Token::kOpen) {
            Node inner = Expression();
            ++at;  // ")"
            return inner;
        }
        Node n;
        n.leaf = &t;
        return n;
    }

    // Operator-precedence parsing with a value stack and an operator stack, stopping at the first
    // token that is not an operator, such as ":" or ")".
    Node Expression() {
        std::vector<Node> values{Operand()};
        std::vector<std::string> ops;
        auto reduce = [&] {
            Node n;
            n.op = ops.back();
            ops.pop_back();
            Node right = std::move(values.back());
            values.pop_back();
            n.parts.push_back(std::move(values.back()));
            values.pop_back();
            n.parts.push_back(std::move(right));
            // When "?" is reduced, the next token is its ":", and the third part is parsed up to
            // the closing bracket. For (c ? x + y : z), + is reduced first, giving c ? (x + y) :
            // z.
            if (n.op == "?") {
                ++at;  // ":"; the third part is everything after it
                n.parts.push_back(Expression());
            }
            values.push_back(std::move(n));
        };
        while (at < tokens.size() && tokens[at].type == Token::kBinary) {
            const std::string& op = tokens[at].text;
            while (!ops.empty() && Precedence(op) <= Precedence(ops.back())) reduce();
            // Reducing while the incoming code is not above the top gives left association for
            // equal codes: 1 - 2 - 3 is (1 - 2) - 3 = -4.
            ops.push_back(op);
            ++at;
            values.push_back(Operand());
        }
        while (!ops.empty()) reduce();
        return std::move(values.back());
    }

    static V Eval(const Node& n) {
        if (n.leaf != nullptr) return n.leaf->type == Token::kVariable ? kVariables[n.leaf->variable] : n.leaf->value;
        if (n.prefix != 0) return Unary(n.prefix, Eval(n.parts[0]));
        if (n.op == "?") {
            // All three parts are evaluated before the choice, so an error in either branch is
            // expected whatever the condition.
            const V c = Eval(n.parts[0]), a = Eval(n.parts[1]), b = Eval(n.parts[2]);
            // The condition goes to int32: 0.5 truncates to 0 and is false; "abc" reads as 0 and
            // is false, though Truth calls it true; "12" is true.
            const int32_t test = c.kind == V::kInt ? c.i : c.kind == V::kFloat ? Truncate(c.d) : LeadingInt(c.s);
            return test != 0 ? a : b;
        }
        const V l = Eval(n.parts[0]), r = Eval(n.parts[1]);
        return Binary(n.op, l, r);
    }
};

// Spelled as the runner's globals are compared: ints bare, floats with an "f:" prefix, texts in
// single quotes.
std::string Describe(const V& v) {
    if (v.kind == V::kInt) return std::to_string(v.i);
    if (v.kind == V::kFloat) return "f:" + G(v.d);
    return "'" + v.s + "'";
}

enum class Place { kName, kElement, kElement2, kMember, kThisMember };
enum class Setting { kTopLevel, kFunction, kLoop, kCompound };

// A variable's spelling in each place; a two-index element always uses 1 as the second index.
std::string VariableText(Place place, int i) {
    const std::string name(1, static_cast<char>('a' + i));
    switch (place) {
        case Place::kName: return name;
        case Place::kElement: return "g[" + std::to_string(i) + "]";
        case Place::kElement2: return "h[" + std::to_string(i) + ", 1]";
        case Place::kMember: return "o." + name;
        case Place::kThisMember: return "This." + name;
    }
    return name;
}

// Statements that give a to f their values. Member places put them in constructor P through This,
// and P also attaches M as a method.
std::string Assignments(Place place) {
    std::string text;
    for (int i = 0; i < 6; ++i) {
        const std::string value = kVariableTexts[i];
        switch (place) {
            case Place::kName: text += std::string(1, static_cast<char>('a' + i)) + " = " + value + "; "; break;
            case Place::kElement: text += "g[" + std::to_string(i) + "] = " + value + "; "; break;
            case Place::kElement2: text += "h[" + std::to_string(i) + ", 1] = " + value + "; "; break;
            default: text += "This." + std::string(1, static_cast<char>('a' + i)) + " = " + value + "; "; break;
        }
    }
    // For kMember the script prefix defines M as an empty function; for kThisMember, M is the
    // method holding the expression.
    if (place == Place::kMember || place == Place::kThisMember) text = "Function P() { " + text + "This.M = M; } ";
    return text;
}

TEST(ExpressionModel, RandomExpressionsMatchTheValueRules) {
    // A fixed seed, so every run tries the same expressions.
    std::mt19937 random(20261213);
    const char* const compoundOps[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"};
    int compared = 0, results = 0;
    for (int n = 0; n < 2400; ++n) {
        std::vector<Token> tokens;
        // The depth is 2 to 7.
        Generate(random, 2 + static_cast<int>(random() % 6), tokens);
        const auto place = static_cast<Place>(random() % 5);
        // Settings cycle with n, so each gets 600 of the 2400 attempts.
        const auto setting = static_cast<Setting>(n % 4);
        const int start = static_cast<int>(random() % 4);
        const char* compoundOp = compoundOps[random() % std::size(compoundOps)];

        std::string expression;
        for (const Token& t : tokens) {
            if (t.type == Token::kVariable) {
                expression += VariableText(place, t.variable);
            } else if (t.type == Token::kPrefix) {
                expression += t.text + " ";  // "- -" is no decrement
            } else if (t.type == Token::kBinary || t.type == Token::kColon) {
                expression += " " + t.text + " ";
            } else {
                expression += t.text;
            }
        }
        std::string want;
        int wantCode = 0;
        try {
            Model model{tokens};
            V v = Model::Eval(model.Expression());
            // The compound form combines the start variable's value, on the left, with the whole
            // expression.
            if (setting == Setting::kCompound) v = Binary(compoundOp, kVariables[start], v);
            want = Describe(v);
        } catch (const ModelError& e) {
            wantCode = e.code;
        } catch (const NotFinite&) {
            // Unpredicted cases are dropped before counting.
            continue;
        }

        // The expression stands alone on line 2 (line 3 in a function or a loop body).
        const std::string setup = Assignments(place);
        // Inside the method, plain names read the members, so the start value uses the plain name.
        const std::string startText = VariableText(place == Place::kThisMember ? Place::kName : place, start);
        std::string script;
        int line = 2;
        if (place == Place::kThisMember) {
            // A method of an object whose members are a to f: the plain names read them too.
            const std::string body = setting == Setting::kCompound
                                         ? "rr = " + startText + ";\nrr " + compoundOp + "= " + expression + ";\nReturn rr;"
                                         : "Return " + expression + ";";
            script = "Function M() {\n" + body + "\n}\n" + setup + "o = New P(); r = o.M();";
            if (setting == Setting::kCompound) line = 3;
        } else {
            const std::string prefix = setup + (place == Place::kMember ? "Function M() { } o = New P(); " : "");
            switch (setting) {
                case Setting::kTopLevel: script = prefix + "\nr = " + expression + ";"; break;
                case Setting::kFunction:
                    // Names are the function's parameters here, bound from the arguments.
                    script = prefix + "\nFunction Calc" + (place == Place::kName ? "(a, b, c, d, e, f)" : "()") + " {\nReturn " +
                             expression + ";\n}\nr = Calc" +
                             (place == Place::kName ? "(3, 2.5, \"abc\", 0, \"12\", -7)" : "()") + ";";
                    line = 3;
                    break;
                case Setting::kLoop:
                    script = prefix + "r = 0;\nFor (i = 0; i < 1; i++) {\nr = " + expression + ";\n}";
                    line = 3;
                    break;
                case Setting::kCompound:
                    script = prefix + "r = " + startText + ";\nr " + compoundOp + "= " + expression + ";";
                    break;
            }
        }
        SCOPED_TRACE(script);
        test::ScriptOutcome outcome = test::RunScript(script, {"r"});
        ASSERT_TRUE(outcome.loaded);
        ASSERT_EQ(outcome.code, wantCode) << outcome.message;
        if (wantCode != 0) {
            ASSERT_EQ(outcome.line, line) << outcome.message;
        } else {
            ASSERT_EQ(outcome.globals["r"], want);
            ++results;
        }
        ++compared;
    }
    // The generator must keep producing both outcomes, or the comparison proves little.
    EXPECT_GT(compared, 2000);
    // More than a quarter of the compared cases must end with a value rather than an error.
    EXPECT_GT(results, compared / 4);
}

// Every operator over every pair of operand kinds, numbers and texts beside objects, functions,
// arrays, the default value and an unset name: which error the coercion steps raise, in their
// order (texts first, then objects and functions, then arrays, then the rest).
enum Kind { kIntK, kFloatK, kTextK, kObjectK, kFunctionK, kArrayK, kDefaultK, kUnsetK, kKindCount };
const char* const kKindTexts[] = {"3", "2.5", "\"ab\"", "o", "F", "a", "d", "zz"};

bool Numeric(Kind k) { return k == kIntK || k == kFloatK; }
bool ObjectLike(Kind k) { return k == kObjectK || k == kFunctionK; }

// The error of a text conversion in place.
int TextError(Kind k) {
    if (Numeric(k) || k == kTextK) return 0;
    // Objects and functions give 18, arrays 44, and the default value and an unset name 41.
    return ObjectLike(k) ? 18 : k == kArrayK ? 44 : 41;
}

// Both sides numbers never fail. Same kinds: texts need a text or identity operator (else 12);
// objects and functions need identity (else 18); arrays give 130; the rest give 41. A text beside
// another kind: non-text operators give 12, otherwise the left side's conversion error comes
// before the right's, so o + "ab" is 18. Identity accepts numbers beside objects and functions.
int ExpectedError(const std::string& op, Kind l, Kind r) {
    if (Numeric(l) && Numeric(r)) return 0;
    const bool identity = op == "==" || op == "!=";
    const bool text = op == "+" || op == "-" || op == "<" || op == "<=" || op == ">" || op == ">=";
    if (l == r) {
        if (l == kTextK) return text || identity ? 0 : 12;
        if (ObjectLike(l)) return identity ? 0 : 18;
        return l == kArrayK ? 130 : 41;
    }
    if (l == kTextK || r == kTextK) {
        if (!text && !identity) return 12;
        return TextError(l) != 0 ? TextError(l) : TextError(r);
    }
    if (identity) {
        auto identityPartner = [](Kind k) { return Numeric(k) || ObjectLike(k); };
        if (identityPartner(l) && identityPartner(r)) return 0;
        return l == kArrayK || r == kArrayK ? 130 : 41;
    }
    // Outside identity, an object or function gives 18 before an array's 130: o * a is 18 and 3 *
    // a is 130.
    if (ObjectLike(l) || ObjectLike(r)) return 18;
    return l == kArrayK || r == kArrayK ? 130 : 41;
}

TEST(ExpressionModel, OperandKindsRaiseTheCoercionErrors) {
    const char* const ops[] = {"*", "/", "%", "<<", ">>", "&", "|", "^", "+", "-", "<", "<=", ">", ">=", "==", "!="};
    // o an object, F a function, a an array, d the default value (a missing parameter), zz unset.
    const std::string setup = "Function P() { } o = New P(); Function F() { } a[0] = 1;\nFunction G(p, d) {\n";
    for (const std::string op : ops) {
        // Only arithmetic and bitwise operators have an assignment form.
        const bool compound = op != "<" && op != "<=" && op != ">" && op != ">=" && op != "==" && op != "!=";
        for (int l = 0; l < kKindCount; ++l) {
            for (int r = 0; r < kKindCount; ++r) {
                const int want = ExpectedError(op, static_cast<Kind>(l), static_cast<Kind>(r));
                std::string script = setup + "x = " + kKindTexts[l] + " " + op + " " + kKindTexts[r] + ";\n}\nG(1);";
                SCOPED_TRACE(script);
                test::ScriptOutcome outcome = test::RunScript(script);
                EXPECT_EQ(outcome.code, want) << outcome.message;
                if (want != 0) {
                    EXPECT_EQ(outcome.line, 3);
                }
                if (!compound) continue;
                // The compound form: the same, except that an unset left side has no variable.
                script = setup + (l == kUnsetK ? std::string() : std::string("y = ") + kKindTexts[l] + "; ") + "y " + op + "= " +
                         kKindTexts[r] + ";\n}\nG(1);";
                SCOPED_TRACE(script);
                outcome = test::RunScript(script);
                // With an unset left side the script never assigns y, so y is itself unset and the
                // expected code is 41 for every right side.
                EXPECT_EQ(outcome.code, l == kUnsetK ? 41 : want) << outcome.message;
            }
        }
    }
}

}  // namespace
}  // namespace kestrel
