// Tagged text: the tokenizer, character references, the styles and line breaks of the layout
// (with the fixed metrics of the null renderer: a byte is half the font's height wide), and the
// console-like output of Write, WriteLn and DrawText through scripts.
#include <gtest/gtest.h>

#include "classes/graphics/surface_class.h"
#include "classes/graphics/tagged_text.h"
#include "graphics_script.h"
#include "graphics/text_renderer.h"

namespace kestrel {
namespace {

std::vector<TextToken> Tokens(std::string_view text, int32_t height = -16) {
    std::vector<TextToken> out;
    size_t p = 0;
    while (p < text.size()) {
        const size_t before = p;
        out.push_back(NextTextToken(text, p, height));
        EXPECT_GT(p, before) << "the tokenizer must always advance";
        if (p <= before) break;
    }
    return out;
}

TEST(TaggedTextTokens, TagsTextAndMalformedTags) {
    struct Case {
        const char* text;
        std::vector<std::pair<uint32_t, std::string>> tokens;  // kind (with flags), text
    };
    const std::vector<Case> cases = {
        {"abc<B>def", {{kTokenText, "abc"}, {kTokenBold, ""}, {kTokenText, "def"}}},
        {"<b><Strong></STRONG></b>", {{4, ""}, {4, ""}, {4100, ""}, {4100, ""}}},
        {"<em><i></I><u></u><strike></strike><tt></tt><small></small><big></big><sup></sup><sub></sub>",
         {{5, ""}, {5, ""}, {4101, ""}, {3, ""}, {4099, ""}, {6, ""}, {4102, ""}, {10, ""}, {4106, ""}, {11, ""},
          {4107, ""}, {12, ""}, {4108, ""}, {13, ""}, {4109, ""}, {14, ""}, {4110, ""}}},
        {"< \t\nB>x", {{kTokenBold, ""}, {kTokenText, "x"}}},
        {"<\"b\">x", {{kTokenBold, ""}, {kTokenText, "x"}}},
        {"<BR>x<P>", {{kTokenEnd, ""}, {kTokenText, "x"}, {kTokenEnd, ""}}},
        // Not closed where required: text up to the next '<'.
        {"a< b and c<B>d", {{kTokenText, "a"}, {kTokenText, "< b and c"}, {kTokenBold, ""}, {kTokenText, "d"}}},
        {"<B x>y", {{kTokenText, "<B x>y"}}},
        {"<B", {{kTokenText, "<B"}}},
        {"<FONT COLOR=red", {{kTokenText, "<FONT COLOR=red"}}},
        {"<FONT", {{kTokenText, "<FONT"}}},
        {"</FONT >x", {{kTokenText, "</FONT >x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TextToken> tokens = Tokens(c.text);
        ASSERT_EQ(tokens.size(), c.tokens.size());
        for (size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].kind, c.tokens[i].first) << i;
            EXPECT_EQ(tokens[i].text, c.tokens[i].second) << i;
        }
    }
}

TEST(TaggedTextTokens, FontAttributes) {
    struct Case {
        const char* text;
        int32_t height;
        uint32_t kind;
        uint32_t color;
        int32_t size;
        const char* face;
    };
    const std::vector<Case> cases = {
        {"<FONT COLOR=#ff0000>", -16, 9 | kTokenHasColor, 0x0000FF, 0, ""},
        {"<font color=ff0000>", -16, 9 | kTokenHasColor, 0x0000FF, 0, ""},
        {"<FONT COLOR=\"#0000FF\" SIZE=+4 FACE=\"Courier New\">", -12, 9 | kTokenHasColor | kTokenHasSize | kTokenHasFace,
         0xFF0000, -16, "COURIER NEW"},
        {"<FONT SIZE=-20>", -12, 9, 0, 0, ""},  // 12 - 20 is floored at 0, which is ignored
        {"<FONT SIZE=-4>", -12, 9 | kTokenHasSize, 0, -8, ""},
        {"<FONT SIZE=24>", -12, 9 | kTokenHasSize, 0, -24, ""},
        {"<FONT SIZE=0>", -12, 9, 0, 0, ""},
        {"<FONT COLOR=zz0000>", -16, 9, 0, 0, ""},  // not three hex pairs: ignored
        {"<FONT COLOR=F00>", -16, 9, 0, 0, ""},
        {"<FONT ALIGN=left COLOR = 00ff00 WIDTH>", -16, 9 | kTokenHasColor, 0x00FF00, 0, ""},
        {"<FONT COLOR=>", -16, 9, 0, 0, ""},  // an empty value ends the attributes
        {"<FONT>", -16, 9, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<TextToken> tokens = Tokens(c.text, c.height);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].kind, c.kind);
        if (c.kind & kTokenHasColor) {
            EXPECT_EQ(tokens[0].color, c.color);
        }
        if (c.kind & kTokenHasSize) {
            EXPECT_EQ(tokens[0].size, c.size);
        }
        if (c.kind & kTokenHasFace) {
            EXPECT_EQ(tokens[0].face, c.face);
        }
    }
}

TEST(TaggedTextReferences, RowsApplyInTableOrder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&amp;lt;", "<"},  // &amp; gives &, and the later row for &lt; decodes it again
        {"a &lt;b&gt; &quot;c&quot;", "a <b> \"c\""},
        {"&#65;&#097;&#126;&#127;", "A&#097;~&#127;"},  // no leading zeros, 33 to 126
        {"&#09;&#10;&#13;&#32;", "\t\n\r "},
        {"&eacute;&Eacute;&#233;&copy;&yen;", "\xE9\xC9\xE9\xA9\xA5"},
        {"&brkbar;&die;&hibar;&nbsp;", "\xA6\xA8\xAF\xA0"},
        {"&notit;&not;", "\xACit;\xAC;"},  // "&not" has no semicolon
        {"&AMP; &amp", "&AMP; &amp"},      // case-sensitive, and the semicolon belongs to the name
        {"no references", "no references"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DecodeCharacterReferences(in), out) << in;
}

// Runs of every line: (text, style index) pairs.
struct Laid {
    TaggedTextLayout layout;
    std::vector<std::vector<std::string>> texts;
};

Laid Layout(std::string_view text, int startX = 0, int limit = 1000, bool wrap = true, int32_t height = -16) {
    NullTextRenderer renderer;
    CFontCache fonts(renderer);
    FontDescription base;
    base.height = height;
    Laid out;
    out.layout = LayoutTaggedText(text, base, 0x123456, startX, limit, wrap, fonts);
    for (const TextLineLayout& line : out.layout.lines) {
        out.texts.emplace_back();
        for (const TextRunLayout& run : line.runs) out.texts.back().push_back(run.text);
    }
    return out;
}

const TextRunStyle& StyleOf(const Laid& l, size_t line, size_t run) {
    return l.layout.styles[l.layout.lines[line].runs[run].style];
}

TEST(TaggedTextLayout, StylesOfTheMarkup) {
    {
        const Laid l = Layout("a<b>c");  // a tag in lower case
        ASSERT_EQ(l.texts, (std::vector<std::vector<std::string>>{{"a", "c"}}));
        EXPECT_EQ(StyleOf(l, 0, 0).font.weight, 400);
        EXPECT_EQ(StyleOf(l, 0, 1).font.weight, 700);
    }
    {
        const Laid l = Layout("<BIG><BIG>x</BIG>y</BIG>z");
        ASSERT_EQ(l.texts[0].size(), 3u);
        EXPECT_EQ(StyleOf(l, 0, 0).font.height, -49);  // -16 × 1.75 = -28, × 1.75 = -49
        EXPECT_EQ(StyleOf(l, 0, 1).font.height, -28);
        EXPECT_EQ(StyleOf(l, 0, 2).font.height, -16);
        // Runs of different sizes share a baseline.
        const TextLineLayout& line = l.layout.lines[0];
        EXPECT_EQ(line.height, 49);
        EXPECT_EQ(line.ascent, line.runs[0].ascent);
        EXPECT_LT(line.runs[2].ascent, line.ascent);
    }
    {
        const Laid l = Layout("<FONT COLOR=#ff0000>r</FONT>k<FONT COLOR=ff0000>s");
        EXPECT_EQ(StyleOf(l, 0, 0).color, 0x0000FFu);
        EXPECT_EQ(StyleOf(l, 0, 1).color, 0x123456u);
        EXPECT_EQ(StyleOf(l, 0, 2).color, 0x0000FFu);
    }
    {
        const Laid l = Layout("<FONT SIZE=+4>a<FONT SIZE=-20>b", 0, 1000, true, -12);
        EXPECT_EQ(StyleOf(l, 0, 0).font.height, -16);
        ASSERT_EQ(l.texts[0].size(), 1u);  // SIZE=-20 gives 0 and is ignored: same style
    }
    {
        // A closing tag restores what its own kind of tag saved, even past newer entries.
        const Laid l = Layout("<TT>a</TT><SMALL>b<BIG>c</SMALL>d</BIG>e<I><U><STRIKE>f</STRIKE></U></I>");
        EXPECT_EQ(StyleOf(l, 0, 0).font.face, "Courier New");
        EXPECT_EQ(StyleOf(l, 0, 1).font.height, -9);   // -16 × 4/7
        EXPECT_EQ(StyleOf(l, 0, 2).font.height, -15);  // -9 × 1.75
        EXPECT_EQ(StyleOf(l, 0, 3).font.height, -16);  // what SMALL saved
        EXPECT_EQ(StyleOf(l, 0, 4).font.height, -9);   // what BIG saved
        const TextRunStyle& f = StyleOf(l, 0, 5);
        EXPECT_TRUE(f.font.italic && f.font.underline && f.font.strikeOut);
        EXPECT_EQ(f.font.face, "Arial");
    }
    {
        const Laid l = Layout("<BIG>a</SMALL>b");  // /SMALL only closes SMALL
        EXPECT_EQ(l.texts[0], std::vector<std::string>{"ab"});
        EXPECT_EQ(StyleOf(l, 0, 0).font.height, -28);
    }
    {
        // The fixed metrics' outline values: subscript 3/5 of the height, 1/7 down; superscript
        // 3/5, 2/5 up.
        const Laid l = Layout("x<SUB>1</SUB>y<SUP>2</SUP>");
        EXPECT_EQ(StyleOf(l, 0, 1).font.height, -9);
        EXPECT_EQ(StyleOf(l, 0, 1).baseline, 2);
        EXPECT_EQ(StyleOf(l, 0, 2).baseline, 0);
        EXPECT_EQ(StyleOf(l, 0, 3).font.height, -9);
        EXPECT_EQ(StyleOf(l, 0, 3).baseline, -6);
    }
    {
        const Laid l = Layout("<FONT FACE=\"times new roman\">&lt;B&gt;");
        EXPECT_EQ(l.texts[0], std::vector<std::string>{"<B>"});  // decoded references are text, not tags
        EXPECT_EQ(StyleOf(l, 0, 0).font.face, "TIMES NEW ROMAN");
    }
    EXPECT_TRUE(Layout("<B></B><FONT COLOR=00ff00>").layout.lines.empty());
}

TEST(TaggedTextLayout, LineBreaks) {
    using Lines = std::vector<std::vector<std::string>>;
    // 8 pixels a character, 40 pixels to the edge.
    EXPECT_EQ(Layout("hello world", 0, 40).texts, (Lines{{"hello "}, {"world"}}));
    EXPECT_EQ(Layout("abcdefgh", 0, 40).texts, (Lines{{"abcde"}, {"fgh"}}));  // no space: before the overflow
    EXPECT_EQ(Layout("abc", 30, 40).texts, (Lines{{"a"}, {"bc"}}));
    const Laid empty = Layout("abc", 36, 40);  // nothing fits after the pen: an empty first line
    EXPECT_EQ(empty.texts, (Lines{{}, {"abc"}}));
    EXPECT_EQ(empty.layout.lines[0].height, 16);
    EXPECT_EQ(Layout("abcdefgh", 0, 4).texts, (Lines{{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}, {"h"}}));
    EXPECT_EQ(Layout("hello world", 0, 40, false).texts, (Lines{{"hello world"}}));
    // The markup's state carries over a break.
    const Laid bold = Layout("<B>aaa bbb</B> c", 0, 40);
    EXPECT_EQ(bold.texts, (Lines{{"aaa "}, {"bbb", " c"}}));
    EXPECT_EQ(StyleOf(bold, 1, 0).font.weight, 700);
    EXPECT_EQ(StyleOf(bold, 1, 1).font.weight, 400);
    EXPECT_EQ(bold.layout.lines[1].width, 40);
}

TEST(TaggedTextOutput, PenMovesLikeAConsole) {
    // An 80 × 48 surface: ten characters a line, three lines of 16.
    test::RunGraphicsCases({
        {"s = New Surface(80, 48); s.Write(\"abc\", 12); x = s.GetXPos(); y = s.GetYPos();", 0, {{"x", "40"}, {"y", "0"}}},
        {"s = New Surface(80, 48); s.Write(\"a<B>b</B>c\"); x = s.GetXPos();", 0, {{"x", "24"}}},
        {"s = New Surface(80, 48); s.WriteLn(\"abc\"); x = s.GetXPos(); y = s.GetYPos(); s.WriteLn(); y2 = s.GetYPos();"
         "s.WriteLn(\"a\", \"b\"); y3 = s.GetYPos();",
         0, {{"x", "0"}, {"y", "16"}, {"y2", "32"}, {"y3", "48"}}},
        {"s = New Surface(80, 48); s.Write(\"abcdefghij\"); x = s.GetXPos(); y = s.GetYPos();", 0,
         {{"x", "0"}, {"y", "16"}}},
        {"s = New Surface(80, 48); s.Write(\"hello world!\"); x = s.GetXPos(); y = s.GetYPos();", 0,
         {{"x", "48"}, {"y", "16"}}},
        {"s = New Surface(80, 48); s.SetWrapping(0); s.Write(\"hello world!\"); x = s.GetXPos(); y = s.GetYPos();"
         "w = s.IsWrapping();",
         0, {{"x", "80"}, {"y", "0"}, {"w", "0"}}},
        // A line with taller runs is not overlapped by the next.
        {"s = New Surface(80, 200); s.WriteLn(\"<big>x</big>\"); y = s.GetYPos(); s.WriteLn(\"x\"); y2 = s.GetYPos();", 0,
         {{"y", "28"}, {"y2", "44"}}},
        // At the top a line break does not scroll, however small the surface.
        {"s = New Surface(80, 10); s.WriteLn(); y = s.GetYPos();", 0, {{"y", "10"}}},
        // The pen colour comes back after the call.
        {"s = New Surface(8, 8); s.Write(\"<FONT COLOR=#FF0000>x\"); s.SetPixel(0, 0); a = s.GetPixel(0, 0);", 0,
         {{"a", "0"}}},
    });
}

TEST(TaggedTextOutput, TextAtTheBottomScrollsTheSurface) {
    test::RunGraphicsCases({
        {"s = New Surface(80, 48); s.SetPixel(0, 20, Surface.RED); s.SetPixel(0, 47, Surface.GREEN);"
         "s.WriteLn(\"a\"); s.WriteLn(\"b\"); s.WriteLn(\"c\"); y = s.GetYPos(); moved = s.GetPixel(0, 20);"
         "s.WriteLn(\"d\"); y2 = s.GetYPos(); r = s.GetPixel(0, 4); g = s.GetPixel(0, 31); bottom = s.GetPixel(0, 47);"
         "s.Write(\"e\"); y3 = s.GetYPos(); x3 = s.GetXPos(); r2 = s.GetPixel(0, 4);",
         0,
         {{"y", "48"}, {"moved", test::Int(0xFF0000)}, {"y2", "48"}, {"r", test::Int(0xFF0000)}, {"g", test::Int(0x00FF00)},
          {"bottom", test::Int(0xFFFFFF)}, {"y3", "32"}, {"x3", "8"}, {"r2", test::Int(0xFFFFFF)}}},
    });
}

TEST(TaggedTextOutput, DrawTextInARectangle) {
    test::RunGraphicsCases({
        {"s = New Surface(100, 100); s.DrawText(\"abc\", 10, 20, 50, 30); x = s.GetXPos(); y = s.GetYPos();", 0,
         {{"x", "34"}, {"y", "36"}}},
        {"s = New Surface(100, 100); s.DrawText(\"aaaa bbbb cccc\", 0, 0, 50, 100, 1); x = s.GetXPos(); y = s.GetYPos();",
         0, {{"x", "32"}, {"y", "48"}}},
        {"s = New Surface(100, 100); s.DrawText(\"abc\", 90, 95, 50, 30); x = s.GetXPos(); y = s.GetYPos();", 0,
         {{"x", "0"}, {"y", "0"}}},
        {"s = New Surface(100, 100); s.MoveTo(7, 9); s.DrawText(\"\", 10, 20, 50, 30); x = s.GetXPos(); y = s.GetYPos();",
         0, {{"x", "7"}, {"y", "9"}}},
        {"s = New Surface(100, 100); s.DrawText(5, 10, 20, 50, 30);", 14, {}},
    });
}

}  // namespace
}  // namespace kestrel
