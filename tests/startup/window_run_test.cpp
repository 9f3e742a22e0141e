// Programs with windows run as a user runs them: `kestrel run` on a machine without a display,
// with and without --headless, the --screenshot option, and the stand-alone runtime's error box.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "graphics/bitmap.h"
#include "graphics/image_codec.h"
#include "io/stream.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::Quote;
using test::Shell;

// No display: start-up must pick Qt's offscreen platform by itself.
std::string NoDisplay() { return "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quote(KESTREL_EXE); }

constexpr const char* kDrawing =
    "w = New Window(\"Shot\", 64, 48); w.SetBackgroundColor(0x0000FF); w.Clear(0x0000FF); w.SetFillColor(0xFF0000);"
    "w.SetPenColor(0xFF0000); w.Rectangle(0, 0, 32, 24); Program.Wait(WAIT);\n";

std::unique_ptr<cBitmap> ReadPng(const std::string& path) {
    cImageCodecRegistry codecs;
    cImageReader reader(codecs);
    auto stream = std::make_unique<CFileStream>();
    if (stream->Open(path) != kOk || reader.Open(std::move(stream)) != kImageOk) return nullptr;
    auto image = std::make_unique<cBitmap>(reader.Width(), reader.Height(), 32);
    if (reader.Decode(*image) != kImageOk) return nullptr;
    return image;
}

std::string Script(int wait) {
    std::string s = kDrawing;
    s.replace(s.find("WAIT"), 4, std::to_string(wait));
    return s;
}

TEST(WindowRun, ScreenshotOfTheFirstWindowAtTheEndOrAfterADelay) {
    test::TempDir dir;
    const std::string script = dir.Write("draw.kst", Script(200));
    for (const std::string& params : {std::string("end.png"), std::string("early.png@100")}) {
        SCOPED_TRACE(params);
        const std::string file = dir / params.substr(0, params.find('@'));
        const auto run = Shell(NoDisplay() + " run --headless --screenshot " + Quote(dir / params) + " " + Quote(script));
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("screenshot saved: " + file), std::string::npos) << run.out;
        auto image = ReadPng(file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), 64);
        EXPECT_EQ(image->Height(), 48);
        EXPECT_EQ(image->GetPixelColor(5, 5), 0x000000FFu);   // red, as 0x00BBGGRR
        EXPECT_EQ(image->GetPixelColor(50, 40), 0x00FF0000u);  // blue
    }
    // A program without windows leaves no picture and says so.
    const std::string plain = dir.Write("plain.kst", "x = 1;\n");
    const auto none = Shell(NoDisplay() + " run --screenshot " + Quote(dir / "none.png") + " " + Quote(plain));
    EXPECT_EQ(none.status, 0) << none.out;
    EXPECT_NE(none.out.find("no window"), std::string::npos) << none.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
    EXPECT_EQ(Shell(Quote(KESTREL_EXE) + " run --screenshot").status, 2);
}

TEST(WindowRun, WithoutADisplayWindowsOpenOffScreen) {
    test::TempDir dir;
    const std::string script = dir.Write("draw.kst", Script(50) + "x = Display.GetScreenModeCount();\n");
    const auto run = Shell(NoDisplay() + " run " + Quote(script));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("QStandardPaths"), std::string::npos) << run.out;
}

TEST(WindowRun, TheStandaloneRuntimeShowsItsErrorInAMessageBox) {
    test::TempDir dir;
    dir.Write("game/kestrel.ini", "[Module]\nName = Demo\nSources = Main.kst\n");
    dir.Write("game/Sources/Main.kst", "w = New Window(); w.NoSuchMember();\n");
    const std::string exe = dir / "demo";
    ASSERT_EQ(Shell(Quote(KESTREL_EXE) + " pack " + Quote(dir / "game") + " -o " + Quote(exe)).status, 0);
    const auto run = Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quote(exe));
    EXPECT_EQ(run.status, 0);
    // Off screen the box is said on standard error as "CAPTION: TEXT".
    EXPECT_NE(run.out.find("Demo - Main: Error #11 at line 1."), std::string::npos) << run.out;
}

// The bundled demo, as the README's first command runs it without a display: it packs, plays
// by itself, ends normally and leaves a picture with its drawing in it.
TEST(WindowRun, TheBundledDemoPlaysByItselfOffScreen) {
    test::TempDir dir;
    const std::string exe = dir / "demo";
    ASSERT_EQ(Shell(Quote(KESTREL_EXE) + " pack " + Quote(std::string(KESTREL_SOURCE_DIR) + "/examples/demo") + " -o " +
                    Quote(exe)).status,
              0);
    const auto run = Shell(NoDisplay() + " run --screenshot " + Quote(dir / "demo.png") + " " + Quote(exe) + " auto");
    ASSERT_EQ(run.status, 0) << run.out;
    auto image = ReadPng(dir / "demo.png");
    ASSERT_NE(image, nullptr) << run.out;
    std::set<uint32_t> colours;
    for (int y = 0; y < image->Height(); y += 4) {
        for (int x = 0; x < image->Width(); x += 4) colours.insert(image->GetPixelColor(x, y));
    }
    EXPECT_GT(colours.size(), 100u);  // sky, picture, text and shapes, not an empty window
}

// The sprites example plays by itself: the turning star is drawn in front of the landscape.
TEST(WindowRun, TheSpritesExamplePlaysByItselfOffScreen) {
    test::TempDir dir;
    const std::string exe = dir / "sprites";
    ASSERT_EQ(Shell(Quote(KESTREL_EXE) + " pack " + Quote(std::string(KESTREL_SOURCE_DIR) + "/examples/sprites") +
                    " -o " + Quote(exe)).status,
              0);
    const auto run = Shell(NoDisplay() + " run --screenshot " + Quote(dir / "sprites.png") + " " + Quote(exe) + " auto");
    ASSERT_EQ(run.status, 0) << run.out;
    auto image = ReadPng(dir / "sprites.png");
    ASSERT_NE(image, nullptr) << run.out;
    ASSERT_GE(image->Width(), 330);
    ASSERT_GE(image->Height(), 250);
    EXPECT_EQ(image->GetPixelColor(320, 240) & 0xFFFFFF, 0x40D0FFu);  // the star (0x00BBGGRR)
}

// The arcade game plays itself without a display for a fixed time and ends: the picture has the
// game in it, the sound it played is not silence, and the high-score table was written.
TEST(WindowRun, TheArcadeGamePlaysItselfAndKeepsItsScores) {
    test::TempDir dir;
    const std::string exe = dir / "arcade";
    ASSERT_EQ(Shell(Quote(KESTREL_EXE) + " pack " + Quote(std::string(KESTREL_SOURCE_DIR) + "/examples/arcade") +
                    " -o " + Quote(exe)).status,
              0);
    const auto run = Shell("env KESTREL_WINDOWS_DIR=" + Quote(dir / "windows") + " " + NoDisplay() +
                           " run --headless --screenshot " + Quote(dir / "arcade.png") + " --audio-out " +
                           Quote(dir / "arcade.wav") + " " + Quote(exe) + " auto");
    ASSERT_EQ(run.status, 0) << run.out;
    auto image = ReadPng(dir / "arcade.png");
    ASSERT_NE(image, nullptr) << run.out;
    std::set<uint32_t> colours;
    for (int y = 0; y < image->Height(); y += 4) {
        for (int x = 0; x < image->Width(); x += 4) colours.insert(image->GetPixelColor(x, y));
    }
    EXPECT_GT(colours.size(), 50u);  // sky, stars, rocks, ship and text

    std::ifstream wav(dir / "arcade.wav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    int loudest = 0;
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
        const int sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
        loudest = std::max(loudest, std::abs(sample));
    }
    EXPECT_GT(loudest, 1000) << "the game's audio is silent";

    std::ifstream ini(dir / "windows/kestrel-rockrain.ini");
    const std::string table((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(table.find("[Scores]"), std::string::npos) << run.out;
}

TEST(WindowRun, HeadlessDocumentsBecomePdfFiles) {
    // A headless run prints as any run without a printer: a PDF of what was drawn.
    test::TempDir dir;
    const std::string script = dir.Write(
        "print.kst",
        "p = New Printer(); p.InitDocument(\"Drawn\"); s = p.GetPrinterSurface(); p.NewPage();"
        "s.SetFillColor(0xFF0000); s.SetPenColor(0xFF0000); s.Rectangle(0, 0, 300, 300); p.EndPage(); p.SendDocument();"
        "p.Print(\"Said\", \"Printed headless\");\n");
    const auto run = Shell("env KESTREL_PRINT_DIR=" + Quote(dir.path()) + " " + NoDisplay() + " run --headless " + Quote(script));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("printed to " + (dir / "Drawn-1.pdf")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("printed to " + (dir / "Said-1.pdf")), std::string::npos) << run.out;
    const auto text = Shell("pdftotext " + Quote(dir / "Said-1.pdf") + " -");
    EXPECT_NE(text.out.find("Printed headless"), std::string::npos) << text.out;
    const auto pixels = Shell("pdftoppm -r 10 -singlefile " + Quote(dir / "Drawn-1.pdf") + " " + Quote(dir / "page"));
    ASSERT_EQ(pixels.status, 0) << pixels.out;
    std::ifstream in(dir / "page.ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    const std::string rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(width, 10);
    // 300 dots of the 300-dot-per-inch page: the first inch is red, at 10 dots per inch.
    const size_t at = (static_cast<size_t>(5) * width + 5) * 3;
    ASSERT_GT(rgb.size(), at + 2);
    EXPECT_GT(static_cast<unsigned char>(rgb[at]), 200);
    EXPECT_LT(static_cast<unsigned char>(rgb[at + 2]), 60);
}

}  // namespace
}  // namespace kestrel
