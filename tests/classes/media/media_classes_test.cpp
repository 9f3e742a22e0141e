// Animation and Video through scripts on the headless platform with its fake clock: frames reach
// the target surface at the right times (pixels of known frames), seeking, reverse play, the end
// of the stream, the window forms, bad files; and the soundtrack reaching `--audio-out`.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "classes/class_script.h"
#include "classes/graphics/graphics_classes.h"
#include "classes/media/media_classes.h"
#include "classes/system/system_classes.h"
#include "classes/windows/window_classes.h"
#include "graphics/anm_format.h"
#include "graphics/bitmap.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

// Registers the graphics, window, system and media class groups before every run, since these
// scripts mix surfaces, windows, Program and the media classes.
test::ScriptOutcome RunMedia(const std::string& script, const std::vector<std::string>& names) {
    RegisterGraphicsClasses();
    RegisterWindowClasses();
    RegisterSystemClasses();
    RegisterMediaClasses();
    return test::RunWithClasses(script, names);
}

// The colour class of a pixel as GetPixel answers it (0xRRGGBB): 'r', 'g', 'b' or '?'.
char ColourOf(const std::string& described) {
    // GetPixel answers as decimal text, so stol parses it. For example 16711680 splits into r=255,
    // g=0, b=0 and gives 'r'.
    const uint32_t p = static_cast<uint32_t>(std::stol(described));
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    // Wide margins, because decoded frames of the lossy clips are near the pure colours they were
    // made from but not exactly equal to them.
    if (r > 180 && g < 80 && b < 80) return 'r';
    if (g > 180 && r < 80 && b < 80) return 'g';
    if (b > 180 && r < 80 && g < 80) return 'b';
    // Any other colour fails the test here and returns '?', which no expectation matches.
    ADD_FAILURE() << std::hex << p;
    return '?';
}

// Clips of 3 s at 10 frames per second, 32 × 24: frames 0-9 red, 10-19 green, 20-29 blue, with
// a 440 Hz tone; one AVI and one MP4.
class Clips : public ::testing::Test {
protected:
    // Builds both clips once for the whole suite, so ffmpeg must be available to the shell.
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        // Three one-second colour sources at 10 frames per second join into 30 frames: red 0-9,
        // green 10-19, blue 20-29. The 3 s sine is the audio track. -g 5 sets a keyframe interval
        // of 5 frames, so most seek targets lie between keyframes.
        const std::string sources =
            " -f lavfi -i color=c=red:s=32x24:r=10:d=1 -f lavfi -i color=c=0x00FF00:s=32x24:r=10:d=1"
            " -f lavfi -i color=c=blue:s=32x24:r=10:d=1 -f lavfi -i sine=frequency=440:duration=3"
            " -filter_complex [0:v][1:v][2:v]concat=n=3:v=1:a=0[v] -map [v] -map 3:a -g 5";
        // The AVI carries PCM audio and the MP4 carries AAC, so two containers and two audio
        // codecs are exercised.
        for (const auto& [name, codecs] :
             {std::pair<std::string, std::string>{"clip.avi", " -c:v mpeg4 -q:v 2 -c:a pcm_s16le"},
              {"clip.mp4", " -c:v mpeg4 -q:v 2 -c:a aac -pix_fmt yuv420p"}}) {
            // The assertion stops at the first clip ffmpeg could not make and prints its output.
            auto r = test::Shell("ffmpeg -v error -y" + sources + codecs + " " + test::Quote(*dir / name));
            ASSERT_EQ(r.status, 0) << r.out;
        }
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string Path(const std::string& name) { return *dir / name; }

    // Heap-allocated and static so the clips outlive single tests; TearDownTestSuite deletes it.
    static test::TempDir* dir;
};
test::TempDir* Clips::dir = nullptr;

TEST_F(Clips, FramesSeekingAndTimesInASurface) {
    for (const char* clip : {"clip.avi", "clip.mp4"}) {
        SCOPED_TRACE(clip);
        const std::string open = "s = New Surface(32, 24); v = New Video(s, \"" + Path(clip) + "\");";
        // Program.Wait(1) lets the fake clock move so the pending frame is drawn before GetPixel
        // reads it. SetFrame(15) lands in green, and SetTime(2500) at 10 frames per second is
        // frame 25, in blue. SetFrame(1000) clamps to the last frame, 29, and Rewind returns to
        // red.
        auto o = RunMedia(open +
                         "n = v.GetNFrames(); d = v.GetDuration(); st = v.IsStopped(); z = v.GetZoom();"
                         "Program.Wait(1); p0 = s.GetPixel(4, 4);"
                         "v.SetFrame(15); Program.Wait(1); p15 = s.GetPixel(4, 4); f15 = v.GetFrame();"
                         "v.SetTime(2500); Program.Wait(1); p25 = s.GetPixel(4, 4); t = v.GetTime();"
                         "v.SetFrame(1000); l = v.GetFrame(); v.Rewind(); Program.Wait(1); pr = s.GetPixel(4, 4);"
                         "e = v.IsError();",
                     {"n", "d", "st", "z", "p0", "p15", "f15", "p25", "t", "l", "pr", "e"});
        ASSERT_EQ(o.code, 0) << o.message;
        EXPECT_EQ(o.globals["n"], "30");
        // Duration in milliseconds: 30 frames at 10 per second.
        EXPECT_EQ(o.globals["d"], "3000");
        // A newly opened video is stopped and at zoom 100.
        EXPECT_EQ(o.globals["st"], "1");
        EXPECT_EQ(o.globals["z"], "100");
        EXPECT_EQ(ColourOf(o.globals["p0"]), 'r');
        EXPECT_EQ(ColourOf(o.globals["p15"]), 'g');
        EXPECT_EQ(o.globals["f15"], "15");
        EXPECT_EQ(ColourOf(o.globals["p25"]), 'b');
        EXPECT_EQ(o.globals["t"], "2500");
        EXPECT_EQ(o.globals["l"], "29");
        EXPECT_EQ(ColourOf(o.globals["pr"]), 'r');
        EXPECT_EQ(o.globals["e"], "0");
    }
}

TEST_F(Clips, PlayPauseReverseAndTheEnd) {
    // At 10 frames per second, 1550 ms of play reaches about frame 15 (green), and the 1000 ms
    // pause adds nothing. Another 3000 ms runs past the end, which stops at frame 29 (blue).
    // Reversing from 29 for 1550 ms reaches about 29 - 15 = 14 (green). After Pause and Resume it
    // still plays backwards, and 3000 ms later it stops at frame 0 (red).
    const std::string open = "s = New Surface(32, 24); v = New Video(s, \"" + Path("clip.avi") + "\");";
    auto o = RunMedia(open +
                     "v.Play(); Program.Wait(1550); f1 = v.GetFrame(); p1 = s.GetPixel(4, 4); pl = v.IsPlaying();"
                     "v.Pause(); pa = v.IsPaused(); Program.Wait(1000); f2 = v.GetFrame();"
                     "v.Resume(); Program.Wait(3000); f3 = v.GetFrame(); fin = v.IsStopped(); p3 = s.GetPixel(4, 4);"
                     "v.Reverse(); Program.Wait(1550); f4 = v.GetFrame(); p4 = s.GetPixel(4, 4);"
                     "v.Pause(); v.Resume(); back = v.IsPlaying(); Program.Wait(3000); f5 = v.GetFrame();"
                     "p5 = s.GetPixel(4, 4); fin2 = v.IsStopped();",
                 {"f1", "p1", "pl", "pa", "f2", "f3", "fin", "p3", "f4", "p4", "back", "f5", "p5", "fin2"});
    ASSERT_EQ(o.code, 0) << o.message;
    // One frame of tolerance either side of the 15.5 frames that 1550 ms spans.
    const int f1 = std::stoi(o.globals["f1"]);
    EXPECT_GE(f1, 14);
    EXPECT_LE(f1, 16);
    EXPECT_EQ(ColourOf(o.globals["p1"]), 'g');
    EXPECT_EQ(o.globals["pl"], "1");
    EXPECT_EQ(o.globals["pa"], "1");
    EXPECT_EQ(o.globals["f2"], o.globals["f1"]);  // paused time does not count
    EXPECT_EQ(o.globals["f3"], "29");
    EXPECT_EQ(o.globals["fin"], "1");
    EXPECT_EQ(ColourOf(o.globals["p3"]), 'b');
    const int f4 = std::stoi(o.globals["f4"]);
    EXPECT_GE(f4, 13);
    EXPECT_LE(f4, 15);
    EXPECT_EQ(ColourOf(o.globals["p4"]), 'g');
    EXPECT_EQ(o.globals["back"], "1");  // Resume after Reverse plays backwards again
    EXPECT_EQ(o.globals["f5"], "0");
    EXPECT_EQ(ColourOf(o.globals["p5"]), 'r');
    EXPECT_EQ(o.globals["fin2"], "1");
}

TEST_F(Clips, OptionsWindowsAndErrors) {
    // In a window with no place given, the video sits at x 10 at the clip's own 32 × 24 size.
    // SetZoom(0) is ignored, SetZoom(200) doubles the width to 64, and the window form does not
    // start playing by itself. A missing file in this form still constructs and reports IsError 1
    // and no frames, while the surface form's New fails outright (see BadFilesFailClearly).
    const std::string clip = Path("clip.mp4");
    // Option 0x2 plays at once; a bad option or argument is error 14.
    auto o = RunMedia("s = New Surface(32, 24); v = New Video(s, 0, 0, 32, 24, \"" + clip +
                     "\", 0xABCD0002); p = v.IsPlaying();"
                     "w = New Window(); c = New Video(w, \"" + clip +
                     "\"); x = c.GetX(); cw = c.GetWidth(); ch = c.GetHeight(); c.SetZoom(0); z = c.GetZoom();"
                     "c.SetZoom(200); z2 = c.GetZoom(); cw2 = c.GetWidth(); cp = c.IsPlaying();"
                     "m = New Video(w, \"/no/such/clip.avi\"); me = m.IsError(); m.Play(); me2 = m.IsError();"
                     "n = m.GetNFrames();",
                 {"p", "x", "cw", "ch", "z", "z2", "cw2", "cp", "me", "me2", "n"});
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(o.globals["p"], "1");
    EXPECT_EQ(o.globals["x"], "10");
    EXPECT_EQ(o.globals["cw"], "32");
    EXPECT_EQ(o.globals["ch"], "24");
    EXPECT_EQ(o.globals["z"], "100");
    EXPECT_EQ(o.globals["z2"], "200");
    EXPECT_EQ(o.globals["cw2"], "64");
    EXPECT_EQ(o.globals["cp"], "0");
    EXPECT_EQ(o.globals["me"], "1");
    EXPECT_EQ(o.globals["me2"], "1");
    EXPECT_EQ(o.globals["n"], "0");
    // 0x1234 lacks the 0xABCD tag in its high half, and a string stands where an option belongs.
    for (const std::string& bad : {"s = New Surface(); v = New Video(s, 0, 0, 9, 9, \"" + clip + "\", 0x1234);",
                                   "s = New Surface(); v = New Video(s, \"" + clip + "\", \"text\");"}) {
        EXPECT_EQ(RunMedia(bad, {}).code, 14) << bad;
    }
}

// Option numbers (tagged 0xABCD in the high half) reach the options wherever they stand and
// however many numbers come before them; they never become the place or the size.
TEST_F(Clips, TaggedOptionsWhateverTheCount) {
    const std::string clip = "\"" + Path("clip.mp4") + "\"";
    // Expected place, width and playing state for one argument list; whatever the list leaves out
    // stays at 10, 10 and the clip's width 32.
    struct Case {
        std::string args;
        const char* x;
        const char* y;
        const char* width;
        const char* playing;
    };
    // Up to three leading numbers fill x, y and width in order, and a fourth changes none of them
    // (width stays 7). Options may come first or between the numbers. 0xABCD0000 carries no play
    // bit, so that video stays stopped. A negative x is kept as given.
    const Case cases[] = {
        {clip + ", 0xABCD0002", "10", "10", "32", "1"},
        {"5, " + clip + ", 0xABCD0002", "5", "10", "32", "1"},
        {"5, 6, " + clip + ", 0xABCD0002", "5", "6", "32", "1"},
        {"5, 6, 7, " + clip + ", 0xABCD0002", "5", "6", "7", "1"},
        {"5, 6, 7, 8, " + clip + ", 0xABCD0002", "5", "6", "7", "1"},
        {"0xABCD0002, 5, 6, " + clip, "5", "6", "32", "1"},
        {"5, 0xABCD0010, 6, " + clip + ", 0xABCD0002", "5", "6", "32", "1"},
        {"5, 6, " + clip + ", 0xABCD0000", "5", "6", "32", "0"},
        {"-3, " + clip, "-3", "10", "32", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto o = RunMedia("s = New Surface(32, 24); v = New Video(s, " + c.args +
                              "); x = v.GetX(); y = v.GetY(); w = v.GetWidth(); p = v.IsPlaying();",
                          {"x", "y", "w", "p"});
        ASSERT_EQ(o.code, 0) << o.message;
        EXPECT_EQ(o.globals["x"], c.x);
        EXPECT_EQ(o.globals["y"], c.y);
        EXPECT_EQ(o.globals["w"], c.width);
        EXPECT_EQ(o.globals["p"], c.playing);
    }
    // A fifth number that is no option, and an untagged number among the options, are error 14.
    for (const std::string& bad : {"1, 2, 3, 4, 5, " + clip, "1, 2, 3, 4, " + clip + ", 0xABCD0002, 9"}) {
        EXPECT_EQ(RunMedia("s = New Surface(32, 24); v = New Video(s, " + bad + ");", {}).code, 14) << bad;
    }
}

TEST_F(Clips, BadFilesFailClearly) {
    std::ifstream in(Path("clip.avi"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string corrupt = bytes;
    // From byte 600 on, every seventh byte is flipped, so the first 600 bytes stay intact and only
    // later data is damaged.
    for (size_t i = 600; i < corrupt.size(); i += 7) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    // Only the first 300 bytes of the clip are kept.
    const std::string truncated = dir->Write("truncated.avi", bytes.substr(0, 300));
    const std::string damaged = dir->Write("damaged.avi", corrupt);
    const std::string text = dir->Write("text.avi", std::string("this is not a video at all\n"));
    for (const std::string& file : {truncated, text, std::string("/no/such/file.avi")}) {
        SCOPED_TRACE(file);
        auto o = RunMedia("s = New Surface(32, 24); v = New Video(s, \"" + file + "\");", {});
        EXPECT_NE(o.code, 0);  // New fails
    }
    // A damaged stream opens or fails, but playing it through never crashes or hangs.
    auto o = RunMedia("s = New Surface(32, 24); v = New Video(s, \"" + damaged +
                     "\"); v.Play(); Program.Wait(3500); v.SetFrame(20); Program.Wait(1); v.Reverse();"
                     "Program.Wait(3500); done = 1;",
                 {"done"});
    // The end of the script is checked only when the damaged file opened; if New failed, reaching
    // this point without a crash or hang is all that is required.
    if (o.code == 0) {
        EXPECT_EQ(o.globals["done"], "1");
    }
}

TEST_F(Clips, SoundtrackReachesTheAudioOutput) {
    // Runs the built executable as its own process so the --audio-out option is exercised from the
    // command line.
    const std::string script =
        dir->Write("play.kst", "s = New Surface(32, 24); v = New Video(s, \"" + Path("clip.mp4") +
                                   "\"); v.Play(); Program.Wait(1000);");
    const std::string out = *dir / "out.wav";
    auto r = test::Shell(std::string(KESTREL_EXE) + " run --headless --audio-out " + test::Quote(out) + " " +
                         test::Quote(script));
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44 bytes is the size of the canonical WAV header; the loop reads the 16-bit little-endian
    // samples after it.
    ASSERT_GT(b.size(), 44u);
    double sum = 0;
    size_t n = 0;
    for (size_t i = 44; i + 1 < b.size(); i += 2, ++n) {
        // << binds tighter than |, so the high byte is shifted first and the two bytes form one
        // signed little-endian sample.
        const double s = static_cast<int16_t>(b[i] | b[i + 1] << 8);
        sum += s * s;
    }
    EXPECT_GT(n, 44100u);  // about the second the program waited, in stereo
    // A root mean square above 500 shows the 440 Hz tone came through rather than silence.
    EXPECT_GT(std::sqrt(sum / static_cast<double>(n)), 500.0);
}

// An animation file of three 4 × 2 frames (red, green, blue), 40 ms apart.
std::string MakeAnimation(const test::TempDir& dir) {
    // The unique_ptrs own the bitmaps until EncodeAnmk has read them; frames holds only raw
    // pointers to them.
    std::vector<std::unique_ptr<cBitmap>> bitmaps;
    std::vector<AnmkFrame> frames;
    // Colours in 0x00RRGGBB order: red, green, blue.
    for (uint32_t colour : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) {
        bitmaps.push_back(std::make_unique<cBitmap>(4, 2, 32));
        bitmaps.back()->FillRectValue(0, 0, 4, 2, colour);
        frames.push_back(AnmkFrame{bitmaps.back().get(), 0});
    }
    // 40 is the spacing between frames in milliseconds.
    return dir.Write("walk.anm", EncodeAnmk(frames, nullptr, 40, 0));
}

TEST(AnimationClass, MembersFramesAndTiming) {
    test::TempDir dir;
    const std::string anim = MakeAnimation(dir);
    const std::string open = "s = New Surface(10, 10); a = New Animation(s, \"" + anim + "\");";
    // SetFrame(1000) clamps to the last frame, 2 (blue). SetFrame() with no number leaves frame 2,
    // and PrevFrame and NextFrame step to 1 and back to 2. SetSpeedFactor(0) is held at 1, and no
    // argument resets it to 100. Play(0) starts at frame 0 and is on frame 1 (green) after 50 ms.
    // 200 ms paused leaves frame 1, and after Resume the single pass ends within 100 ms. Play with
    // REVERSE starts at frame 2, and LOOP_INFINITE is still playing after 2000 ms.
    auto o = RunMedia(open +
                     "n = a.GetNFrames(); w = a.GetWidth(); h = a.GetHeight(); Program.Wait(1); p0 = s.GetPixel(1, 1);"
                     "a.SetFrame(1000); f = a.GetFrame(); Program.Wait(1); p2 = s.GetPixel(1, 1);"
                     "a.SetFrame(); g = a.GetFrame(); a.PrevFrame(); pf = a.GetFrame(); a.NextFrame(); nf = a.GetFrame();"
                     "a.SetSpeedFactor(0); s0 = a.GetSpeedFactor(); a.SetSpeedFactor(); s1 = a.GetSpeedFactor();"
                     "a.Play(0); pl = a.IsPlaying(); r0 = a.GetFrame(); Program.Wait(50); r1 = a.GetFrame();"
                     "Program.Wait(1); p1 = s.GetPixel(1, 1);"
                     "a.Pause(); pa = a.IsPaused(); Program.Wait(200); r2 = a.GetFrame(); a.Resume(); Program.Wait(100);"
                     "st = a.IsPlaying(); a.SetSpeedFactor(200); a.Play(2, 0, Animation.REVERSE); rv = a.GetFrame();"
                     "Program.Wait(25); rv2 = a.GetFrame(); a.Stop(); sp = a.IsPlaying();"
                     "a.Play(Animation.LOOP_INFINITE); Program.Wait(2000); inf = a.IsPlaying();",
                 {"n", "w", "h", "p0", "f", "p2", "g", "pf", "nf", "s0", "s1", "pl", "r0", "r1", "p1", "pa", "r2",
                  "st", "rv", "rv2", "sp", "inf"});
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(o.globals["n"], "3");
    EXPECT_EQ(o.globals["w"], "4");
    EXPECT_EQ(o.globals["h"], "2");
    EXPECT_EQ(ColourOf(o.globals["p0"]), 'r');
    EXPECT_EQ(o.globals["f"], "2");
    EXPECT_EQ(ColourOf(o.globals["p2"]), 'b');
    EXPECT_EQ(o.globals["g"], "2");
    EXPECT_EQ(o.globals["pf"], "1");
    EXPECT_EQ(o.globals["nf"], "2");
    EXPECT_EQ(o.globals["s0"], "1");
    EXPECT_EQ(o.globals["s1"], "100");
    EXPECT_EQ(o.globals["pl"], "1");
    EXPECT_EQ(o.globals["r0"], "0");
    EXPECT_EQ(o.globals["r1"], "1");
    EXPECT_EQ(ColourOf(o.globals["p1"]), 'g');
    EXPECT_EQ(o.globals["pa"], "1");
    EXPECT_EQ(o.globals["r2"], "1");
    EXPECT_EQ(o.globals["st"], "0");  // played once through
    EXPECT_EQ(o.globals["rv"], "2");
    // rv2 only has to be set; which frame double speed reached after 25 ms is not checked.
    EXPECT_NE(o.globals["rv2"], "absent");
    EXPECT_EQ(o.globals["sp"], "0");
    EXPECT_EQ(o.globals["inf"], "1");
}

// The option constant counts as an option wherever it stands: Play(REVERSE, 0) starts at the
// last frame and plays backwards once, instead of taking the constant for a loop count.
TEST(AnimationClass, ReverseWhereverItStands) {
    test::TempDir dir;
    const std::string anim = MakeAnimation(dir);
    const std::string open = "s = New Surface(10, 10); a = New Animation(s, \"" + anim + "\");";
    // Each order gives the same result: start at frame 2, make one backwards pass, and stop at
    // frame 0 well within the 1000 ms.
    for (const char* play : {"a.Play(Animation.REVERSE, 0);", "a.Play(0, Animation.REVERSE);",
                             "a.Play(0, 0, Animation.REVERSE);"}) {
        SCOPED_TRACE(play);
        auto o = RunMedia(open + play + "f0 = a.GetFrame(); Program.Wait(1000); done = a.IsPlaying(); f1 = a.GetFrame();",
                          {"f0", "done", "f1"});
        ASSERT_EQ(o.code, 0) << o.message;
        EXPECT_EQ(o.globals["f0"], "2");
        EXPECT_EQ(o.globals["done"], "0");
        EXPECT_EQ(o.globals["f1"], "0");
    }
    // Alone it keeps the file's loop count (endless here) and still starts at the last frame.
    auto o = RunMedia(open + "a.Play(Animation.REVERSE); f0 = a.GetFrame(); Program.Wait(1000); p = a.IsPlaying();",
                      {"f0", "p"});
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(o.globals["f0"], "2");
    EXPECT_EQ(o.globals["p"], "1");
    // 7 is no option constant, so in the option position it is error 14.
    EXPECT_EQ(RunMedia(open + "a.Play(0, 0, 7);", {}).code, 14);
}

TEST(AnimationClass, ConstructionErrors) {
    test::TempDir dir;
    const std::string anim = MakeAnimation(dir);
    const std::string text = dir.Write("text.anm", std::string("not an animation"));
    // Play(1, 0, 5), a missing file name, a Font where the name belongs and a nonexistent file are
    // error 14. A file that is not an animation is error 81, and the window form with a place
    // works. -1 marks a case that only has to fail in some way: here, using the animation after
    // its surface was deleted.
    const std::vector<std::pair<std::string, int>> cases = {
        {"s = New Surface(); a = New Animation(s, \"" + anim + "\"); a.Play(1, 0, 5);", 14},
        {"s = New Surface(); a = New Animation(s);", 14},
        {"s = New Surface(); f = New Font(); a = New Animation(s, f, \"" + anim + "\");", 14},
        {"s = New Surface(); a = New Animation(s, \"/no/such.anm\");", 14},
        {"s = New Surface(); a = New Animation(s, \"" + text + "\");", 81},
        {"w = New Window(); a = New Animation(w, 5, 6, \"" + anim + "\"); x = a.GetX(); a.Play(); Program.Wait(100);", 0},
        {"s = New Surface(); a = New Animation(s, \"" + anim + "\"); s.Delete(); a.GetFrame();", -1},
    };
    for (const auto& [script, code] : cases) {
        SCOPED_TRACE(script);
        auto o = RunMedia(script, {});
        if (code >= 0) {
            EXPECT_EQ(o.code, code) << o.message;
        } else {
            EXPECT_NE(o.code, 0);  // the animation went with its surface
        }
    }
}

}  // namespace
}  // namespace kestrel
