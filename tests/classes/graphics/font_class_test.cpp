// Font: defaults, the classification of construction arguments, the constants, the fonts that
// SetFont makes from its arguments, and what containers hold when a font is deleted.
#include <gtest/gtest.h>

#include "classes/core/class_registry.h"
#include "classes/graphics/font_class.h"
#include "graphics_script.h"

namespace kestrel {
namespace {

TEST(FontClass, TheTablesAreSound) {
    test::RunGraphics("x = 1;");  // registers the classes
    for (uint32_t code : {kClassFont, kClassSurface}) {
        const ClassInfo& info = RegistryEntry(code);
        ASSERT_NE(info.definition, nullptr) << info.name;
        EXPECT_EQ(CheckClassTable(*info.definition, info.name), "");
    }
}

TEST(FontClass, DefaultsAndConstructions) {
    test::RunGraphicsCases({
        {"f = New Font(); face = f.GetFaceName(); h = f.GetHeight(); normal = f.GetWeight() == Font.NORMAL;"
         "w = f.GetWeight(); i = f.IsItalic(); u = f.IsUnderline(); k = f.IsStrikeOut();",
         0,
         {{"face", "'Arial'"}, {"h", "16"}, {"normal", "1"}, {"w", std::to_string(int32_t(0x80000190))},
          {"i", "0"}, {"u", "0"}, {"k", "0"}}},
        {"f = New Font(12, \"Courier New\", Font.FIXEDPITCH); h = f.GetHeight(); face = f.GetFaceName();", 0,
         {{"h", "12"}, {"face", "'Courier New'"}}},
        // A font first: copied, then only the later arguments change it.
        {"g = New Font(\"Times New Roman\", 24, Font.BOLD, Font.ITALIC | Font.UNDERLINE); f = New Font(g, 30);"
         "bold = f.GetWeight() == Font.BOLD; i = f.IsItalic(); u = f.IsUnderline(); h = f.GetHeight();"
         "face = f.GetFaceName(); gh = g.GetHeight();",
         0,
         {{"bold", "1"}, {"i", "1"}, {"u", "1"}, {"h", "30"}, {"face", "'Times New Roman'"}, {"gh", "24"}}},
        {"f = New Font(Font.LIGHT, Font.HEAVY); heavy = f.GetWeight() == Font.HEAVY;", 0, {{"heavy", "1"}}},
        {"f = New Font(Font.STRIKEOUT, 20.9); k = f.IsStrikeOut(); h = f.GetHeight();", 0, {{"k", "1"}, {"h", "20"}}},
        {"f = New Font(\"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij\"); n = f.GetFaceName();", 0,
         {{"n", "'ABCDEFGHIJKLMNOPQRSTUVWXYZabcde'"}}},
        {"f = New Font(); g = New Font(12, f);", 18, {}},
        {"t = Font.ITALIC; s = Font.VARIABLEPITCH; b = Font.BOLD;", 0,
         {{"t", std::to_string(int32_t(0xC0000001))}, {"s", std::to_string(int32_t(0xC0000010))},
          {"b", std::to_string(int32_t(0x800002BC))}}},
    });
}

TEST(FontClass, StyleBitsAndPitchReachTheDescription) {
    FontDescription fixed, variable, smooth;
    auto outcome = test::RunGraphics(
        "a = New Font(Font.FIXEDPITCH); b = New Font(Font.FIXEDPITCH, Font.VARIABLEPITCH); c = New Font(0xC0000020);",
        {}, [&](CInterpretor& x) {
            fixed = static_cast<CIFont*>(x.FindGlobal("a")->value.Object())->Description();
            variable = static_cast<CIFont*>(x.FindGlobal("b")->value.Object())->Description();
            smooth = static_cast<CIFont*>(x.FindGlobal("c")->value.Object())->Description();
        });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(fixed.pitchAndFamily, 1);
    EXPECT_EQ(variable.pitchAndFamily, 2);
    EXPECT_EQ(smooth.quality, 4);
    EXPECT_EQ(fixed.quality, 3);  // non-antialiased by default
    EXPECT_EQ(fixed.height, -16);
}

TEST(FontClass, SetFontAndDeletedFonts) {
    test::RunGraphicsCases({
        {"s = New Surface(8, 8); s.SetFont(\"Courier New\", 20); f = s.GetFont(); face = f.GetFaceName();"
         "h = f.GetHeight();",
         0, {{"face", "'Courier New'"}, {"h", "20"}}},
        // A lone number is a height; a lone text a face of height 16.
        {"s = New Surface(8, 8); s.SetFont(20); h = s.GetFont().GetHeight(); face = s.GetFont().GetFaceName();"
         "s.SetFont(\"Courier New\"); h2 = s.GetFont().GetHeight();",
         0, {{"h", "20"}, {"face", "'Arial'"}, {"h2", "16"}}},
        {"s = New Surface(8, 8); f = New Font(\"Courier New\", 20); s.SetFont(f); same = s.GetFont() == f;", 0,
         {{"same", "1"}}},
        // Deleting a font in use: the surface gets the interpreter's default font back.
        {"s = New Surface(8, 8); t = New Surface(8, 8); f = New Font(\"Courier New\", 20); s.SetFont(f);"
         "Delete f; face = s.GetFont().GetFaceName(); h = s.GetFont().GetHeight(); same = s.GetFont() == t.GetFont();",
         0, {{"face", "'Arial'"}, {"h", "16"}, {"same", "1"}}},
        // Even the shared default font can be deleted: containers then get a new one.
        {"s = New Surface(8, 8); Delete s.GetFont(); face = s.GetFont().GetFaceName();", 0, {{"face", "'Arial'"}}},
    });
}

}  // namespace
}  // namespace kestrel
