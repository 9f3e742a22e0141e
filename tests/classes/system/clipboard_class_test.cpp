// Clipboard on the headless platform (contents kept in memory for the run): texts, pictures as
// Surface objects, bytes under named formats, and refused calls that keep what it held.
#include "classes/system/clipboard_class.h"

#include "classes/system/system_script.h"

namespace kestrel {
namespace {

using test::RunSystemCases;

TEST(ClipboardClass, TextsPicturesAndBytesMakeTheRoundTrip) {
    // An empty clipboard gives '' and HasText 0. A 24-bit surface comes back with its size and
    // depth, the set pixel 0xFF8000 = 16744448, and the untouched pixel 16777215. Format names
    // match regardless of case, and an unknown format gives 0. Putting bytes or a picture leaves
    // no text. Cleanup empties everything.
    RunSystemCases({
        {"c = New Clipboard(); t0 = c.GetText(); h0 = c.HasText(); c.PutData(\"hello\"); h = c.HasText();"
         "t = c.GetText(); i = c.HasImage();",
         0, {{"t0", "''"}, {"h0", "0"}, {"h", "1"}, {"t", "'hello'"}, {"i", "0"}}},
        {"c = New Clipboard(); s = New Surface(5, 3, 24); s.SetPixel(1, 2, 0xFF8000); c.PutData(s);"
         "h = c.HasImage(); t = c.HasText(); g = c.GetImage(); w = g.GetPixelWidth(); ht = g.GetPixelHeight();"
         "d = g.GetDepth(); p = g.GetPixel(1, 2); q = g.GetPixel(0, 0);",
         0, {{"h", "1"}, {"t", "0"}, {"w", "5"}, {"ht", "3"}, {"d", "24"}, {"p", "16744448"}, {"q", "16777215"}}},
        {"c = New Clipboard(); b = New Binary(); b.AllocateData(3); b.SetByte(2, 77); c.PutData(b, \"My Format\");"
         "h = c.HasBinary(\"My Format\"); h2 = c.HasBinary(\"MY FORMAT\"); o = c.HasBinary(\"Other\");"
         "g = c.GetBinary(\"my format\"); n = g.GetDataSize(); v = g.GetByte(2); none = c.GetBinary(\"Other\");"
         "t = c.HasText();",
         0, {{"h", "1"}, {"h2", "1"}, {"o", "0"}, {"n", "3"}, {"v", "77"}, {"none", "0"}, {"t", "0"}}},
        {"c = New Clipboard(); c.PutData(\"x\"); c.Cleanup(); h = c.HasText(); g = c.GetImage();", 0,
         {{"h", "0"}, {"g", "0"}}},
        // Until the sound classes enter their bridge, sounds are never found.
        {"c = New Clipboard(); h = c.HasSound(); g = c.GetSound();", 0, {{"h", "0"}, {"g", "0"}}},
    });
}

TEST(ClipboardClass, ARefusedCallKeepsWhatTheClipboardHeld) {
    // K reads the text back after the refused calls, to prove "kept" is still there.
    const std::string keep = "c = New Clipboard(); c.PutData(\"kept\"); Function K() { return c.GetText(); }";
    // A Binary put without a format name ends the script with 14; with an OnError handler
    // installed, the same refused calls let the script go on, and the text remains.
    RunSystemCases({
        {keep + "b = New Binary(); b.AllocateData(1); c.PutData(b);", 14, {}},
        {keep + "Function E(code, text, m, l, col) { } Program.OnError = E;"
                "b = New Binary(); b.AllocateData(1); c.PutData(b); t = K();",
         0, {{"t", "'kept'"}}},
        {keep + "Function E(code, text, m, l, col) { } Program.OnError = E; c.PutData(5);"
                "c.PutData(); c.PutData(\"a\", \"b\", \"c\"); t = K();",
         0, {{"t", "'kept'"}}},
        {keep + "c.PutData(5);", 14, {}},
        {keep + "c.PutData();", 21, {}},
        {keep + "h = c.HasBinary(5);", 14, {}},
        {keep + "h = c.GetBinary();", 14, {}},
    });
}

TEST(ClipboardFormatType, NamesBecomeMimeTypes) {
    // Names outside the type/subtype form are lowercased, and each space, underscore, slash or
    // non-ASCII byte becomes "_" plus two lowercase hex digits, e.g. the space in "my format"
    // becomes "_20". Escaping "_" itself keeps "a_b" and "a b" apart. A name with exactly one
    // slash is only lowercased, and "" gives the bare prefix.
    EXPECT_EQ(ClipboardFormatType("My Format"), "application/x-kestrel-my_20format");
    EXPECT_EQ(ClipboardFormatType("my format"), ClipboardFormatType("MY FORMAT"));
    EXPECT_EQ(ClipboardFormatType("a_b"), "application/x-kestrel-a_5fb");
    EXPECT_NE(ClipboardFormatType("a_b"), ClipboardFormatType("a b"));
    EXPECT_EQ(ClipboardFormatType("Text/HTML"), "text/html");
    EXPECT_EQ(ClipboardFormatType("image/png"), "image/png");
    EXPECT_EQ(ClipboardFormatType("a/b/c"), "application/x-kestrel-a_2fb_2fc");
    EXPECT_EQ(ClipboardFormatType("\xE9t\xE9"), "application/x-kestrel-_e9t_e9");
    EXPECT_EQ(ClipboardFormatType(""), "application/x-kestrel-");
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// The sound classes' bridge, stood in for by the Font class: what it writes is put as wave
// audio, and what is there as wave audio is handed to its reader.
TEST(ClipboardClass, SoundsGoThroughTheBridgeOfTheSoundClasses) {
    ClipboardSoundBridge bridge;
    // Font objects are treated as sounds, so PutData(f) goes through `toWave`.
    bridge.soundClass = kClassFont;
    bridge.toWave = [](CIBaseClassImpl&, std::vector<uint8_t>& wave) {
        wave = {'R', 'I', 'F', 'F'};
        return true;
    };
    bridge.fromWave = [](CInterpretor& x, const std::vector<uint8_t>& wave, CValue& out) {
        // The reader sees the four bytes from `toWave`, so GetSound yields 4 * 1000 + 'R' (82) =
        // 4082.
        out.SetInt(static_cast<int32_t>(wave.size()) * 1000 + wave[0]);
        (void)x;
        return true;
    };
    SetClipboardSoundBridge(bridge);
    test::RunSystemCases({
        {"c = New Clipboard(); f = New Font(); c.PutData(f); h = c.HasSound(); g = c.GetSound(); t = c.HasText();", 0,
         {{"h", "1"}, {"g", "4082"}, {"t", "0"}}},
    });
    // The installed bridge stays in effect until replaced, so resetting it keeps later tests
    // seeing no sounds, as the first clipboard test expects.
    SetClipboardSoundBridge(ClipboardSoundBridge());
}

}  // namespace
}  // namespace kestrel
