// The compiler on its own: the lexer's reading of tokens and pass two's syntax checks and
// compiled structure.
#include <gtest/gtest.h>

#include "lang/compiler.h"

namespace kestrel {
namespace {

struct Compiled {
    bool ok;
    CIError error;
    std::vector<uint16_t> codes;  // record codes of the compiled stream
    std::unique_ptr<CTokenInfos> infos;
};

Compiled Compile(const std::string& text) {
    Compiled c;
    c.infos = std::make_unique<CTokenInfos>();
    c.infos->AddModule("Main://Sources/Game", text, 10, 0);
    c.ok = c.infos->Compile();
    c.error = c.infos->Error();
    if (c.ok) {
        const auto& code = c.infos->Code();
        for (size_t at = 0; at < code.size();) {
            Record r{code.data() + at};
            c.codes.push_back(r.Code());
            if (r.Code() == REC_END) break;
            at += r.Size();
        }
    }
    return c;
}

// Codes without the main-body brackets at the start and end.
std::vector<uint16_t> Body(const Compiled& c) {
    std::vector<uint16_t> v(c.codes.begin() + 2, c.codes.end() - 3);
    return v;
}

TEST(Compiler, SyntaxErrors) {
    struct Case {
        const char* text;
        int code;
        int line;  // from 1
    } cases[] = {
        {"Var a, b;", 6, 1},
        {"x = 1, 2;", 6, 1},
        {"Break x;", 6, 1},
        {"x = 1", 16, 1},
        {"x = (1;", 16, 1},
        {"f(1;", 16, 1},
        {"If x) y = 1;", 16, 1},
        {"Switch (x) Case 1: y = 1;", 16, 1},
        {"For (x in a) y = 1;", 16, 1},
        {"x = +1;", 16, 1},
        {"/* x */", 16, 0},  // nothing with a position was written yet: no line
        {"Function F(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p) { }", 13, 1},
        {"x = F(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16);", 13, 1},
        {"a[1,2,3,4,5,6,7,8,9,10,11] = 1;", 13, 1},
        {"Function F() x = 1;", 4, 1},
        {"Function F() {\nx = 1;\n", 3, 2},
        {"{ x = 1;", 3, 1},
        {"x = New 5;", 30, 1},
        {"x = 1.2.3;", 16, 1},
        {"x = 1e5e3;", 16, 1},
        {"Function (a) { }", 40, 1},
        {"x = 1 @ 2;", 16, 1},
        {"Return 1 2;", 16, 1},
        {"Switch (x) { y = 1; }", 16, 1},
        {"Switch (x) { Case 1: Break; y = 1; }", 16, 1},
        {"Delete ;", 16, 1},
        {"x = 1;\n\n  y = 2 3;", 16, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Compiled compiled = Compile(c.text);
        EXPECT_FALSE(compiled.ok);
        EXPECT_EQ(compiled.error.code, c.code);
        EXPECT_EQ(compiled.error.line + 1, c.line);
    }
}

TEST(Compiler, TokensAsTheLexerReadsThem) {
    // Keywords and names without regard to case; numbers; strings; the longest operator.
    Compiled c = Compile("VAR myName = 1; var MYNAME = x2y; a+=b; a=-b; s = 'it\"s'; t = \"open\n;");
    ASSERT_TRUE(c.ok) << c.error.code;
    const SymbolTable& symbols = c.infos->Symbols();
    EXPECT_GE(symbols.Find("myname"), 0);
    EXPECT_EQ(symbols.Find("myName"), symbols.Find("MYNAME"));
    EXPECT_GE(symbols.Find("x2y"), 0);
    std::vector<uint16_t> expected = {REC_VAR, REC_NAME, REC_ASSIGN, REC_INT, REC_SEMICOLON,
                                      REC_VAR, REC_NAME, REC_ASSIGN, REC_NAME, REC_SEMICOLON,
                                      REC_NAME, REC_ADD_ASSIGN, REC_NAME, REC_SEMICOLON,
                                      REC_NAME, REC_ASSIGN, REC_MINUS, REC_NAME, REC_SEMICOLON,
                                      REC_NAME, REC_ASSIGN, REC_STRING, REC_SEMICOLON,
                                      REC_NAME, REC_ASSIGN, REC_STRING, REC_SEMICOLON};
    EXPECT_EQ(Body(c), expected);
    // No escape sequences; the unclosed literal ends at the line break.
    ASSERT_EQ(c.infos->Literals().size(), 2u);
    EXPECT_EQ(c.infos->Literals()[0], "it\"s");
    EXPECT_EQ(c.infos->Literals()[1], "open");

    // A name of more than 255 characters is read as two tokens.
    Compiled longName = Compile(std::string(300, 'n') + " = 1;");
    EXPECT_FALSE(longName.ok);
    EXPECT_EQ(longName.error.code, 16);

    // 2x is the number 2 followed by the name x.
    Compiled twoX = Compile("y = 2x;");
    EXPECT_FALSE(twoX.ok);
}

TEST(Compiler, BlocksAndLinks) {
    // A one-statement loop body is wrapped in braces of the loop.
    Compiled c = Compile("While (x) y();");
    ASSERT_TRUE(c.ok);
    std::vector<uint16_t> expected = {REC_WHILE, REC_LPAREN, REC_NAME, REC_RPAREN, REC_LBRACE,
                                      REC_NAME_CALL, REC_RPAREN, REC_SEMICOLON, REC_RBRACE};
    EXPECT_EQ(Body(c), expected);
    ASSERT_EQ(c.infos->Descriptors().size(), 1u);
    const BlockDescriptor& d = c.infos->Descriptors()[0];
    EXPECT_EQ(d.kind, kBlockWhile);
    Record open{c.infos->Code().data() + d.body};
    Record close{c.infos->Code().data() + d.end};
    EXPECT_EQ(open.Code(), REC_LBRACE);
    EXPECT_EQ(open.Operand(0), d.end);
    EXPECT_EQ(close.Operand(0), d.body);

    // For (;;): no condition and no step.
    Compiled f = Compile("For (;;) Break;");
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.infos->Descriptors()[0].condition, 0u);
    EXPECT_EQ(f.infos->Descriptors()[0].step, 0u);

    // If/Else chain: each record links to the end of its own statement.
    Compiled i = Compile("If (a) b(); Else If (c) d(); Else e();");
    ASSERT_TRUE(i.ok);
    const auto& code = i.infos->Code();
    for (size_t at = 0; at < code.size();) {
        Record r{code.data() + at};
        if (r.Code() == REC_IF || r.Code() == REC_ELSE) {
            Record target{code.data() + r.Operand(0)};
            EXPECT_TRUE(target.Code() == REC_ELSE || target.Code() == REC_MAIN_END) << std::hex << target.Code();
        }
        if (r.Code() == REC_END) break;
        at += r.Size();
    }

    // Case and Default in any order, each linking to the next and the last to the "}".
    Compiled s = Compile("Switch (x) { Default: a(); Case 1: b(); Case 2: c(); }");
    ASSERT_TRUE(s.ok);
    const BlockDescriptor& sd = s.infos->Descriptors()[0];
    EXPECT_EQ(sd.kind, kBlockSwitch);
    EXPECT_NE(sd.step, 0u);  // the Default record
    int links = 0;
    Record sw{s.infos->Code().data() + 8 + 4};  // after 0x54 and ";"
    ASSERT_EQ(sw.Code(), REC_SWITCH);
    for (uint32_t at = sw.Operand(0); at != sd.end; ++links) {
        Record r{s.infos->Code().data() + at};
        ASSERT_TRUE(r.Code() == REC_CASE || r.Code() == REC_DEFAULT);
        at = r.Operand(0);
    }
    EXPECT_EQ(links, 3);
}

TEST(Compiler, LineAndColumnCountCrLfOnce) {
    int line = 0, column = 0;
    CTokenInfos::LineAndColumn("a\r\nb\n\rc\rd\ne", 10, line, column);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(column, 0);
    CTokenInfos::LineAndColumn("ab\ncdef", 6, line, column);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 3);
}

}  // namespace
}  // namespace kestrel
