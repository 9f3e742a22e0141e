// The Qt text renderer under Qt's offscreen platform: faces mapped to the machine's fonts, metrics,
// runs drawn into bitmaps of every depth through the draw modes, the rectangle formatter, and
// tagged text on a surface through the real pipeline. Checked for layout (where lines and ink
// fall), not for exact glyph pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "classes/core/class_support.h"
#include "classes/graphics/graphics_classes.h"
#include "classes/graphics/surface_class.h"
#include "graphics/bitmap.h"
#include "io/code_page.h"
#include "platform/qt/qt_session.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_system.h"
#include "support/qt_session.h"
#include "support/script_runner.h"

namespace kestrel {
namespace {

class QtText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string note;
        QtSession* session = test::OffscreenQtSession(note);
        ASSERT_NE(session, nullptr) << note;
    }
    QtTextRenderer renderer;

    FontDescription Face(const char* face, int height = -16) {
        FontDescription d;
        d.face = face;
        d.height = height;
        return d;
    }
};

// The box of the pixels that differ from `background`; empty when there are none.
cRect Ink(const cBitmap& b, uint32_t background) {
    int left = b.Width(), top = b.Height(), right = -1, bottom = -1;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            if (b.GetPixelColor(x, y) == background) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return cRect{};
    return cRect{left, top, right - left + 1, bottom - top + 1};
}

TEST_F(QtText, FacesOfScriptsMapToInstalledFamilies) {
    auto has = [](const std::string& s, const char* part) { return s.find(part) != std::string::npos; };
    const std::string arial = renderer.ResolveFamily(Face("Arial"));
    EXPECT_TRUE(arial == "Liberation Sans" || arial == "DejaVu Sans") << arial;
    EXPECT_TRUE(has(renderer.ResolveFamily(Face("Courier New")), "Mono"));
    EXPECT_TRUE(has(renderer.ResolveFamily(Face("COURIER NEW")), "Mono"));  // tag values come upper-cased
    EXPECT_TRUE(has(renderer.ResolveFamily(Face("Times New Roman")), "Serif"));
    EXPECT_EQ(renderer.ResolveFamily(Face("dejavu sans mono")), "DejaVu Sans Mono");
    FontDescription unknown = Face("No Such Face");
    unknown.pitchAndFamily = 1;  // fixed pitch
    EXPECT_TRUE(has(renderer.ResolveFamily(unknown), "Mono"));
    unknown.pitchAndFamily = 0x12;  // roman family
    EXPECT_TRUE(has(renderer.ResolveFamily(unknown), "Serif"));
    EXPECT_FALSE(renderer.ResolveFamily(Face("MS Shell Dlg")).empty());
}

TEST_F(QtText, MetricsAndMeasures) {
    const auto font = renderer.MakeFont(Face("Arial", -16));
    const FontMetrics m = font->Metrics();
    EXPECT_GE(m.height, 16);
    EXPECT_LE(m.height, 22);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_GT(m.ascent, 2 * m.descent);
    EXPECT_TRUE(m.hasOutlineMetrics);
    EXPECT_GT(m.subscriptHeight, 5);
    EXPECT_LT(m.subscriptHeight, 16);
    EXPECT_GT(m.superscriptOffset, m.subscriptOffset);
    int w1 = 0, w2 = 0, h = 0;
    font->Measure("abc", w1, h);
    font->Measure("abcabc", w2, h);
    EXPECT_GT(w1, 10);
    EXPECT_EQ(w2, 2 * w1);  // no kerning between runs of the same letters
    EXPECT_EQ(h, m.height);
    int wide = 0, narrow = 0;
    renderer.MakeFont(Face("Arial", -32))->Measure("abc", wide, h);
    EXPECT_GT(wide, w1 * 3 / 2);
    FontDescription bold = Face("Arial", -16);
    bold.weight = 700;
    renderer.MakeFont(bold)->Measure("abcdefgh", wide, h);
    font->Measure("abcdefgh", narrow, h);
    EXPECT_GT(wide, narrow);
    // A positive height is the cell height.
    EXPECT_NEAR(renderer.MakeFont(Face("Arial", 20))->Metrics().height, 20, 1);
}

TEST_F(QtText, TextIsMeasuredInTheProgramsCodePage) {
    // "日本語" in code page 932: three wide characters, not six Latin ones.
    const std::string japanese = "\x93\xFA\x96\x7B\x8C\xEA";
    const auto font = renderer.MakeFont(Face("Arial", -16));
    int latin = 0, wide = 0, h = 0;
    font->Measure(japanese, latin, h);
    ASSERT_TRUE(SetProgramCodePage(932));
    font->Measure(japanese, wide, h);
    int one = 0;
    font->Measure("\x93\xFA", one, h);
    SetProgramCodePage(1252);
    EXPECT_GT(one, 0);
    EXPECT_EQ(wide, 3 * one);  // three characters of one width each
    EXPECT_NE(wide, latin);
}

TEST_F(QtText, RunsLandWhereTheyAreDrawnInEveryDepth) {
    const auto font = renderer.MakeFont(Face("Arial", -16));
    int width = 0, height = 0;
    font->Measure("Hello", width, height);
    for (int depth : {8, 15, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        cBitmap b(120, 40, depth);
        if (depth == 8) {
            cPalette palette;
            palette[1] = PaletteEntry{255, 255, 255, 0};
            palette[2] = PaletteEntry{255, 0, 0, 0};
            b.SetPalette(palette);
        }
        b.FillRect(0, 0, 120, 40, 0xFFFFFF);
        cTextStyle style;
        style.font = font.get();
        style.color = 0x0000FF;  // red
        EXPECT_EQ(renderer.DrawTextRun(b, "Hello", 10, 8, style), width);
        const cRect ink = Ink(b, b.PixelToColor(b.ColorToPixel(0xFFFFFF)));
        ASSERT_FALSE(ink.Empty());
        EXPECT_GE(ink.x, 9);
        EXPECT_LE(ink.Right(), 10 + width + 1);
        EXPECT_GE(ink.y, 8);
        EXPECT_LE(ink.Bottom(), 8 + height);
        EXPECT_GT(ink.w, width / 2);
        // Without anti-aliasing only the two colours appear.
        std::set<uint32_t> colours;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) colours.insert(b.GetPixelColor(x, y));
        EXPECT_EQ(colours.size(), 2u);
        EXPECT_TRUE(colours.count(b.PixelToColor(b.ColorToPixel(0x0000FF))));
    }
}

TEST_F(QtText, DrawModesAndAntiAliasing) {
    const auto font = renderer.MakeFont(Face("Arial", -20));
    cBitmap b(120, 40, 32);
    b.FillRect(0, 0, 120, 40, 0x336699);
    cBitmap before(120, 40, 32);
    b.Copy(before, 0, 0, 0, 0, 120, 40);
    cTextStyle style;
    style.font = font.get();
    style.color = 0xFFFFFF;
    style.mode = 3;  // xor: twice gives the picture back
    renderer.DrawTextRun(b, "Xor text", 4, 4, style);
    EXPECT_FALSE(Ink(b, 0x336699).Empty());
    renderer.DrawTextRun(b, "Xor text", 4, 4, style);
    EXPECT_TRUE(Ink(b, 0x336699).Empty());

    style.mode = 0;
    style.antiAlias = true;
    style.color = 0;
    b.FillRect(0, 0, 120, 40, 0xFFFFFF);
    renderer.DrawTextRun(b, "Smooth", 4, 4, style);
    int partial = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            const uint32_t c = b.GetPixelColor(x, y);
            if (c != 0 && c != 0xFFFFFF) ++partial;
        }
    }
    EXPECT_GT(partial, 10);
}

TEST_F(QtText, TheFormatterBreaksWordsAndClips) {
    const auto font = renderer.MakeFont(Face("Arial", -16));
    const int line = font->Metrics().height;
    int word = 0, h = 0;
    font->Measure("wwww", word, h);
    cTextStyle style;
    style.font = font.get();
    cBitmap b(200, 120, 24);
    b.FillRect(0, 0, 200, 120, 0xFFFFFF);
    const uint32_t wrap = 0x28D0;
    cRect computed{10, 10, word + word / 2, 100};
    EXPECT_EQ(renderer.DrawFormattedText(b, "wwww wwww wwww", computed, wrap | kDtCalcRect, style, 0), 3 * line);
    EXPECT_EQ(computed, (cRect{10, 10, word, 3 * line}));
    EXPECT_TRUE(Ink(b, 0xFFFFFF).Empty());  // measuring draws nothing
    cRect target{10, 10, word + word / 2, 100};
    EXPECT_EQ(renderer.DrawFormattedText(b, "wwww wwww wwww", target, wrap, style, 0), 3 * line);
    const cRect ink = Ink(b, 0xFFFFFF);
    EXPECT_GE(ink.y, 10);
    EXPECT_GT(ink.Bottom(), 10 + 2 * line);  // the third line has ink
    EXPECT_LE(ink.Bottom(), 10 + 3 * line);
    // A single line is clipped to its rectangle.
    b.FillRect(0, 0, 200, 120, 0xFFFFFF);
    cRect small{10, 10, word / 2, line};
    renderer.DrawFormattedText(b, "wwwwwwww", small, 0x08E0, style, 0);
    const cRect clipped = Ink(b, 0xFFFFFF);
    EXPECT_FALSE(clipped.Empty());
    EXPECT_LE(clipped.Right(), 10 + word / 2);
    EXPECT_EQ(b.GetClip(), b.Bounds());  // the bitmap's own clip comes back
}

// ---- tagged text on a surface through the whole pipeline ----

struct SurfaceRun {
    test::ScriptOutcome outcome;
    std::unique_ptr<cBitmap> pixels;
    int penX = 0;
    int penY = 0;
};

SurfaceRun RunOnSurface(const std::string& script) {
    RegisterGraphicsClasses();
    SurfaceRun run;
    Platform platform = MakeHeadlessPlatform(true);
    std::string note;
    std::unique_ptr<QtSession> session = QtSession::Start(true, note);
    if (session) session->Install(platform);
    CCoreClassSupport classes;
    test::ScriptOptions options;
    options.platform = &platform;
    options.setup = [&](CInterpretor& x) { classes.Attach(x, {}, true); };
    options.atEnd = [&](CInterpretor& x) {
        Variable* v = x.FindGlobal("s");
        auto* s = v != nullptr ? dynamic_cast<CISurface*>(v->value.Object()) : nullptr;
        if (s == nullptr) return;
        run.pixels = s->Pixels()->CreateCompatible(s->Width(), s->Height());
        s->Pixels()->Copy(*run.pixels, 0, 0, 0, 0, s->Width(), s->Height());
        run.penX = s->PenX();
        run.penY = s->PenY();
    };
    run.outcome = test::RunScript(script, {}, options);
    return run;
}

TEST_F(QtText, TaggedTextWrapsAndScrollsOnASurface) {
    const auto font = renderer.MakeFont(Face("Arial", -16));
    const int line = font->Metrics().height;
    int hello = 0, h = 0;
    font->Measure("Hello ", hello, h);

    // Two lines of red text; the second starts at the left edge.
    SurfaceRun run = RunOnSurface(
        "s = New Surface(100, 80, 32); s.Write(\"<font color=#ff0000>Hello Hello Hello\");");
    ASSERT_EQ(run.outcome.code, 0) << run.outcome.message;
    ASSERT_TRUE(run.pixels);
    EXPECT_EQ(run.penY, line);
    const cRect ink = Ink(*run.pixels, 0xFFFFFF);
    EXPECT_LT(ink.x, 3);
    EXPECT_GT(ink.Bottom(), line);  // ink on the second line
    EXPECT_LE(ink.Bottom(), 2 * line);
    std::set<uint32_t> colours;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) colours.insert(run.pixels->GetPixelColor(x, y));
    EXPECT_EQ(colours, (std::set<uint32_t>{0xFFFFFF, 0x0000FF}));

    // Bold is wider, and the pen ends after the last character.
    run = RunOnSurface("s = New Surface(300, 40, 16); s.Write(\"Hello <b>Hello</b>\");");
    ASSERT_EQ(run.outcome.code, 0) << run.outcome.message;
    FontDescription bold = Face("Arial", -16);
    bold.weight = 700;
    int boldHello = 0;
    renderer.MakeFont(bold)->Measure("Hello", boldHello, h);
    EXPECT_EQ(run.penX, hello + boldHello);
    EXPECT_EQ(run.penY, 0);

    // Lines that reach the bottom scroll the surface: the first (green) line is gone, the
    // newest sits at the bottom.
    const int height = 3 * line;
    run = RunOnSurface("s = New Surface(100, " + std::to_string(height) +
                       ", 24); s.WriteLn(\"<font color=#00ff00>W\"); For (i = 0; i < 4; i++) s.WriteLn(\"<font color=#ff0000>W\");");
    ASSERT_EQ(run.outcome.code, 0) << run.outcome.message;
    EXPECT_EQ(run.penY, height);
    colours.clear();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 100; ++x) colours.insert(run.pixels->GetPixelColor(x, y));
    EXPECT_EQ(colours, (std::set<uint32_t>{0xFFFFFF, 0x0000FF}));
    EXPECT_GT(Ink(*run.pixels, 0xFFFFFF).Bottom(), 2 * line);
}

}  // namespace
}  // namespace kestrel
