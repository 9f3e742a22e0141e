// `kestrel run --audio-out`: what a program plays reaches a WAV file at the clock's real speed,
// so sound can be checked without a device; and the device path falls back to SDL's dummy
// driver without a sound server.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sound/sound_files.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

// The samples of a 16-bit stereo WAV file as written by the clocked output.
std::vector<int16_t> ReadStereoWav(const std::string& path, uint32_t& rate) {
    // The whole file is read into memory; a missing file yields no bytes and therefore no samples.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples;
    // Anything shorter than the 44-byte header returns no samples and leaves rate untouched.
    if (bytes.size() < 44) return samples;
    rate = bytes[24] | bytes[25] << 8 | bytes[26] << 16 | bytes[27] << 24;
    // The highest byte is widened before the shift of 24 so the size is built as an unsigned
    // value; it must equal exactly the bytes after the header.
    const uint32_t size = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | uint32_t(bytes[43]) << 24;
    EXPECT_EQ(size, bytes.size() - 44);
    // Samples are little-endian pairs taken in order, so left and right alternate; an odd trailing
    // byte is ignored.
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

TEST(AudioOut, ARunWritesWhatItPlayed) {
    test::TempDir dir;
    // A quarter-second mono tone at 600 Hz, 22050 / 4 = 5512 frames.
    const std::string tone = dir.Write("tone.wav", test::MakeWav(22050, 1, 16, 22050 / 4, 600));
    // The script takes the Program.GetChar(999) branch only when an extension check fails, and the
    // test expects status 0, so that branch must not run.
    const std::string script = dir.Write(
        "main.kst", "s = New Sound(\"" + tone + "\"); s.SetPan(1000); s.Play(); Program.Wait(400);"
                    "if (Program.IsModPlugInstalled() != 1 || Program.IsSpeechInstalled() != 1) { Program.GetChar(999); }");
    const std::string out = dir / "out.wav";
    auto r = test::Shell(std::string(KESTREL_EXE) + " run --headless --audio-out " + test::Quote(out) + " " +
                         test::Quote(script));
    ASSERT_EQ(r.status, 0) << r.out;
    uint32_t rate = 0;
    std::vector<int16_t> s = ReadStereoWav(out, rate);
    EXPECT_EQ(rate, 44100u);
    // The program waits 400 ms, so at 44100 Hz at least 0.35 × 44100 = 15435 frames are expected,
    // and fewer than 3 seconds' worth.
    EXPECT_GE(s.size() / 2, rate * 35 / 100);  // about the time the program waited
    EXPECT_LT(s.size() / 2, rate * 3);
    size_t first = 0;
    while (first < s.size() / 2 && std::abs(s[2 * first + 1]) < 64) ++first;
    const size_t end = test::AudibleLength(s);
    // The audible span should be a quarter of a second at the output rate, 11025 frames give or
    // take 100.
    EXPECT_NEAR(double(end - first), rate / 4.0, 100);
    EXPECT_NEAR(test::ZeroCrossingHz(s, 1, rate, first, end), 600, 3);
    // A pan of 1000 leaves the left channel completely silent over the tone.
    EXPECT_EQ(test::Rms(s, 0, first, end), 0);  // panned hard right
}

TEST(AudioOut, BankItemsByNameAndNumber) {
    test::TempDir dir;
    dir.Write("kestrel.ini", std::string("[Module]\nName = Game\nSources = Main.kst\n"));
    // 22050 / 5 = 4410 frames, 200 ms, which is the duration the script checks for both by name
    // and by number.
    dir.Write("Sounds/Beep.wav", test::MakeWav(22050, 1, 16, 22050 / 5, 700));
    const uint8_t midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
                            0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0, 0xFF, 0x2F};
    dir.Write("Musics/Tune.mid", std::vector<uint8_t>(midi, midi + sizeof midi));
    dir.Write("Sources/Main.kst",
              std::string("a = New Sound(\"Beep\"); b = New Sound(0); m = New Music(\"Tune\"); n = New Music(0);"
                          "if (a.GetDuration() != 200 || b.GetDuration() != 200) { Program.GetChar(999); }"
                          "b.Play(); Program.Wait(300); c = New Sound(1);"));
    const std::string out = dir / "out.wav";
    auto r = test::Shell(std::string(KESTREL_EXE) + " run --headless --audio-out " + test::Quote(out) + " " +
                         test::Quote(dir.path()));
    EXPECT_EQ(r.status, 1) << r.out;  // the last line: no second sound in the bank
    EXPECT_NE(r.out.find("Error #33 at line 1."), std::string::npos) << r.out;
    uint32_t rate = 0;
    std::vector<int16_t> s = ReadStereoWav(out, rate);
    // The beep is not panned, so it reaches the left channel with a root mean square above 1000.
    EXPECT_GT(test::Rms(s, 0), 1000);
}

TEST(AudioOut, BadArguments) {
    test::TempDir dir;
    const std::string script = dir.Write("main.kst", "x = 1;");
    // --audio-out with no path after it is a usage error, status 2.
    auto missing = test::Shell(std::string(KESTREL_EXE) + " run --audio-out");
    EXPECT_EQ(missing.status, 2);
    // A path inside a directory that does not exist cannot be created, which also ends with status
    // 2 before the script runs.
    auto unwritable = test::Shell(std::string(KESTREL_EXE) + " run --headless --audio-out " +
                                  test::Quote(dir / "no/such/dir/out.wav") + " " + test::Quote(script));
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(unwritable.out.find("cannot create"), std::string::npos) << unwritable.out;
}

TEST(AudioOut, WithoutASoundServerTheProgramStillRunsAndTimesOut) {
    test::TempDir dir;
    const std::string tone = dir.Write("tone.wav", test::MakeWav(22050, 1, 16, 22050 / 5, 600));
    const std::string script = dir.Write(
        "main.kst", "s = New Sound(\"" + tone + "\"); s.Play(); n = 0;"
                    "while (s.IsPlaying() && n < 100) { Program.Wait(20); n = n + 1; }"
                    "if (s.IsCompleted() != 1) { Program.GetChar(999); }");
    // The device path on SDL's dummy driver (as on a machine without a sound server).
    auto r = test::Shell("SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen " + std::string(KESTREL_EXE) + " run " +
                         test::Quote(script));
    EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
}  // namespace kestrel
