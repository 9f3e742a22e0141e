// The sound classes through the real pipeline: members, errors, and what reached the mixer's
// output while the program waited.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <thread>

#include "classes/core/class_registry.h"
#include "classes/sound/sound_class.h"
#include "classes/sound/sound_support.h"
#include "classes/system/clipboard_class.h"
#include "classes/system/system_classes.h"
#include "sound/engines.h"
#include "sound_script.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::Quoted;

// Rate of most test tones, also used to turn captured frame counts into time; captured output is
// interleaved stereo, left at even indexes.
constexpr uint32_t kRate = 44100;

// A script runs first, then each class's member table is checked and must give an empty report;
// the class name labels any failure.
TEST(SoundClasses, TheTablesAreSound) {
    test::RunSound("x = 1;");
    for (uint32_t code : {13u, 14u, 23u, 51u, 53u}) {
        const ClassInfo& info = RegistryEntry(code);
        ASSERT_NE(info.definition, nullptr) << info.name;
        EXPECT_EQ(CheckClassTable(*info.definition, info.name), "");
    }
}

// The tone has 11025 frames at 22050 Hz, so its duration is 500 ms. New Sound gives 21 with no
// argument or one too many, 14 for a bad or missing file or a non-sound object, 33 for a number.
// Defaults are volume 1000, pan 0, frequency the file's rate and no looping.
TEST(SoundClass, ConstructionAndMembers) {
    test::TempDir dir;
    const std::string tone = Quoted(dir.Write("tone.wav", test::MakeWav(22050, 1, 16, 11025, 500)));
    const std::string bad = Quoted(dir.Write("bad.wav", std::string(200, 'x')));
    test::RunSoundCases({
        {"s = New Sound();", 21, {}},
        {"s = New Sound(" + tone + ", 1);", 21, {}},
        {"s = New Sound(" + bad + ");", 14, {}},
        {"s = New Sound(\"no such file.wav\");", 14, {}},
        {"s = New Sound(3);", 33, {}},
        {"s = New Sound(New Timer());", 14, {}},
        {"s = New Sound(" + tone + "); v = s.GetVolume(); p = s.GetPan(); f = s.GetFrequency(); d = s.GetDuration();"
         "l = s.IsLooping(); n = s.GetLoopCount(); c = s.IsCompleted(); pl = s.IsPlaying();",
         0,
         {{"v", "1000"}, {"p", "0"}, {"f", "22050"}, {"d", "500"}, {"l", "0"}, {"n", "0"}, {"c", "0"}, {"pl", "0"}}},
        // Omitted arguments take the defaults.
        {"s = New Sound(" + tone + "); s.SetVolume(10); s.SetVolume(); v = s.GetVolume(); s.SetPan(300); s.SetPan();"
         "p = s.GetPan(); s.SetFrequency(11025); f1 = s.GetFrequency(); s.SetFrequency(); f = s.GetFrequency();"
         "s.SetLoop(); l = s.IsLooping(); n = s.GetLoopCount(); s.SetLoop(0, 4); l2 = s.IsLooping(); n2 = s.GetLoopCount();",
         0,
         {{"v", "1000"}, {"p", "0"}, {"f1", "11025"}, {"f", "22050"}, {"l", "1"}, {"n", "0"}, {"l2", "0"}, {"n2", "4"}}},
        {"s = New Sound(" + tone + "); s.SetPos();", 21, {}},
        {"s = New Sound(" + tone + "); s.SetPos(1, 2);", 21, {}},
        // Playing, pausing, the end.
        {"s = New Sound(" + tone + "); s.Play(); a = s.IsPlaying(); Program.Wait(200); s.Pause(); b = s.IsPaused();"
         "pos = s.GetPos() >= 150; Program.Wait(200); pos2 = s.GetPos() >= 150 && s.GetPos() < 300; s.Resume();"
         "Program.Wait(600); c = s.IsCompleted(); d = s.IsPlaying();",
         0,
         {{"a", "1"}, {"b", "1"}, {"pos", "1"}, {"pos2", "1"}, {"c", "1"}, {"d", "0"}}},
        {"s = New Sound(" + tone + "); t = New Sound(" + tone + "); s.Play(); t.Play(); s.StopAllSamples();"
         "a = s.IsPlaying() + t.IsPlaying(); s.Play(); s.SetPos(250); p = s.GetPos();",
         0, {{"a", "0"}, {"p", "250"}}},
    });
}

// The tone is 4410 frames of 1000 Hz, 100 ms; played twice, the audible span should be about 8820
// frames, all on the left channel and none on the right, since pan -1000 puts it hard left.
TEST(SoundClass, ToneLevelPanAndLoopsReachTheOutput) {
    test::TempDir dir;
    const std::string tone = Quoted(dir.Write("tone.wav", test::MakeWav(kRate, 1, 16, kRate / 10, 1000)));
    // Two plays of 100 ms, panned hard left at full volume, then silence.
    auto run = test::RunSound("s = New Sound(" + tone + "); s.SetPan(-1000); s.SetLoop(1, 2); s.Play();"
                              "Program.Wait(500); done = s.IsCompleted();",
                              {"done"});
    ASSERT_EQ(run.outcome.code, 0) << run.outcome.message;
    EXPECT_EQ(run.outcome.globals["done"], "1");
    // 2 * 44100 / 5 = 17640 interleaved samples, that is 8820 frames, the length of the two plays.
    ASSERT_GT(run.captured.size(), 2u * kRate / 5);
    const size_t length = test::AudibleLength(run.captured);
    const size_t start = run.captured.size() / 2 - 1;  // where the first audible frame is
    size_t first = 0;
    while (first < start && std::abs(run.captured[2 * first]) < 64) ++first;
    EXPECT_NEAR(double(length - first), 2 * kRate / 10, 100);
    EXPECT_NEAR(test::ZeroCrossingHz(run.captured, 0, kRate, first, length), 1000, 3);
    EXPECT_NEAR(test::Rms(run.captured, 0, first, length), 0.5 * 32767 / std::sqrt(2.0), 300);
    EXPECT_EQ(test::Rms(run.captured, 1, first, length), 0);
}

// Sounds travel on the clipboard as wave files: what comes back plays the same samples, and
// wave data that is no sound gives no Sound.
TEST(SoundClass, SoundsMakeTheRoundTripThroughTheClipboard) {
    // The bridge lets the clipboard turn a Sound into wave data and back; it is reset at the end
    // so no later test finds it installed.
    RegisterSystemClasses();
    SetClipboardSoundBridge({kClassSoundCode, SoundToWave, SoundFromWave});
    test::TempDir dir;
    const std::string tone = Quoted(dir.Write("tone.wav", test::MakeWav(22050, 1, 16, 11025, 500)));
    test::RunSoundCases({
        {"s = New Sound(" + tone + "); s.Play(); Program.Wait(100); c = New Clipboard(); c.PutData(s); h = c.HasSound();"
         "g = c.GetSound(); d = g.GetDuration(); f = g.GetFrequency(); p = s.GetPos() >= 90; g.Play(); Program.Wait(50);"
         "gp = g.IsPlaying(); t = c.HasText();",
         0, {{"h", "1"}, {"d", "500"}, {"f", "22050"}, {"p", "1"}, {"gp", "1"}, {"t", "0"}}},
        {"c = New Clipboard(); b = New Binary(); b.AllocateData(64); c.PutData(b, \"audio/wav\"); h = c.HasSound();"
         "g = c.GetSound();",
         0, {{"h", "1"}, {"g", "0"}}},
    });
    SetClipboardSoundBridge(ClipboardSoundBridge());
}

// Starts loading MIDI, then polls every 50 ms for up to about ten seconds.
void WaitForSoundfont() {
    PreloadMidi();
    for (int i = 0; i < 200 && !MidiReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Music takes MIDI, plain or in a RIFF wrapper, and gives 14 for a wave file or a missing file. A
// second piece playing stops the first, and Stop leaves it not completed. In the final run, two
// plays of three 200 ms notes make about 1.2 s, and the bound of 2.0 s leaves room for the
// release.
TEST(MusicClass, PlaysMidiAndEnds) {
    WaitForSoundfont();
    ASSERT_TRUE(MidiReady()) << "no soundfont at " << MidiSoundfontPath();
    test::TempDir dir;
    const std::string midi = Quoted(dir.Write("tune.mid", test::MakeMidi({60, 64, 67}, 200)));
    const std::string wav = Quoted(dir.Write("tone.wav", test::MakeWav(kRate, 1, 16, 100, 440)));
    // The same piece in a RIFF MIDI file.
    std::vector<uint8_t> smf = test::MakeMidi({60, 64, 67}, 200), rmid;
    test::PutTag(rmid, "RIFF");
    // The RIFF size counts the "RMID" tag (4), the data chunk's header (8) and the SMF bytes that
    // follow.
    test::PutLE(rmid, 4 + 8 + smf.size(), 4);
    test::PutTag(rmid, "RMID");
    test::PutTag(rmid, "data");
    test::PutLE(rmid, smf.size(), 4);
    test::PutBytes(rmid, smf);
    const std::string riff = Quoted(dir.Write("tune.rmi", rmid));
    test::RunSoundCases({
        {"m = New Music();", 21, {}},
        {"m = New Music(" + wav + ");", 14, {}},
        {"m = New Music(\"missing.mid\");", 14, {}},
        {"m = New Music(2);", 33, {}},
        {"m = New Music(" + riff + "); m.Play(); a = m.IsPlaying(); Program.Wait(1500); c = m.IsCompleted();", 0,
         {{"a", "1"}, {"c", "1"}}},
        {"m = New Music(" + midi + "); a = m.IsPlaying(); m.SetLoop(); l = m.IsLooping(); n = m.GetLoopCount();"
         "m.SetLoop(1, 3); n3 = m.GetLoopCount();",
         0, {{"a", "0"}, {"l", "1"}, {"n", "0"}, {"n3", "3"}}},
        {"m = New Music(" + midi + "); m.Play(); a = m.IsPlaying(); m.Pause(); p = m.IsPaused(); m.Resume();"
         "p2 = m.IsPaused(); Program.Wait(3000); c = m.IsCompleted(); d = m.IsPlaying();",
         0, {{"a", "1"}, {"p", "1"}, {"p2", "0"}, {"c", "1"}, {"d", "0"}}},
        // A second piece takes the synthesizer from the first.
        {"m = New Music(" + midi + "); k = New Music(" + midi + "); m.Play(); k.Play(); a = m.IsPlaying();"
         "b = k.IsPlaying(); k.Stop(); c = k.IsPlaying(); e = k.IsCompleted();",
         0, {{"a", "0"}, {"b", "1"}, {"c", "0"}, {"e", "0"}}},
    });
    auto run = test::RunSound("m = New Music(" + midi + "); m.SetLoop(1, 2); m.Play(); Program.Wait(3000);");
    ASSERT_EQ(run.outcome.code, 0) << run.outcome.message;
    // Two plays of 600 ms of notes (and their release).
    const size_t length = test::AudibleLength(run.captured, 200);
    EXPECT_GT(test::Rms(run.captured, 0), 100);
    EXPECT_GT(length, kRate * 12 / 10);
    EXPECT_LT(length, kRate * 20 / 10);
}

TEST(MODPlayerClass, PlaysAModule) {
    test::TempDir dir;
    const std::string module = Quoted(dir.Write("tune.mod", test::MakeModule()));
    const std::string junk = Quoted(dir.Write("junk.mod", std::string(10, 'z')));
    const std::string tone = Quoted(dir.Write("tone.wav", test::MakeWav(kRate, 1, 16, kRate, 440)));
    // With no module, or with a junk file, Play and LoadModule give 0. A loaded module reports
    // duration 8 and maximum position 7680, and after 500 ms its position is 500. Stop clears both
    // playing and paused, and StopAllSamples leaves the module playing.
    test::RunSoundCases({
        {"p = New MODPlayer(); a = p.IsPlaying(); r = p.Play(); d = p.GetDuration();", 0,
         {{"a", "0"}, {"r", "0"}, {"d", "0"}}},
        {"p = New MODPlayer(" + junk + "); r = p.Play(); l = p.LoadModule(" + junk + ");", 0, {{"r", "0"}, {"l", "0"}}},
        {"p = New MODPlayer(" + module + "); r = p.Play(); a = p.IsPlaying(); d = p.GetDuration();"
         "m = p.GetMaxPosition(); Program.Wait(500); pos = p.GetPosition(); p.Pause(); b = p.IsPlaying();"
         "c = p.IsPaused(); p.Resume(); e = p.IsPlaying(); p.Stop(); f = p.IsPlaying() + p.IsPaused();",
         0,
         {{"r", "1"}, {"a", "1"}, {"d", "8"}, {"m", "7680"}, {"pos", "500"}, {"b", "0"}, {"c", "1"}, {"e", "1"},
          {"f", "0"}}},
        {"p = New MODPlayer(); r = p.Play(" + module + ");", 0, {{"r", "1"}}},
        // Stopping every sampled sound leaves the module alone.
        {"p = New MODPlayer(" + module + "); p.Play(); s = New Sound(" + tone + "); s.Play(); s.StopAllSamples();"
         "a = p.IsPlaying(); b = s.IsPlaying();",
         0, {{"a", "1"}, {"b", "0"}}},
    });
    auto run = test::RunSound("p = New MODPlayer(" + module + "); p.Play(); Program.Wait(1000);");
    EXPECT_GT(test::Rms(run.captured, 0), 500);
}

TEST(VoiceClass, SpeaksWithStartAndEndEvents) {
    ASSERT_TRUE(SpeechAvailable());
    // An empty text, and one of two single characters, are each accepted (1) without leaving the
    // voice speaking.
    test::RunSoundCases({
        {"v = New Voice(); a = v.Speak(\"\"); b = v.IsSpeaking();", 0, {{"a", "1"}, {"b", "0"}}},
        {"v = New Voice(); a = v.Speak(Program.GetChar(200) + Program.GetChar(233)); b = v.IsSpeaking();", 0,
         {{"a", "1"}, {"b", "0"}}},
    });
    // With 1 as the second argument, IsSpeaking reads 0 right after Speak; with 2, it reads 1.
    // Each of the two utterances fires one start and one done event, and the loop waits up to 2000
    // rounds of 50 ms for speech to end.
    auto run = test::RunSound(
        "started = 0; done = 0; function S(v) { started = started + 1; } function D(v) { done = done + 1; }"
        "v = New Voice(); v.OnStartSpeaking = S; v.OnSpeakingDone = D; a = v.Speak(\"Hello there\", 1);"
        "speaking = v.IsSpeaking(); Program.Wait(100);"
        "b = v.Speak(\"again\", 2); during = v.IsSpeaking(); n = 0; while (v.IsSpeaking() && n < 2000) { Program.Wait(50); n = n + 1; }"
        "Program.Wait(100); after = v.IsSpeaking();",
        {"a", "b", "started", "done", "speaking", "during", "after"});
    ASSERT_EQ(run.outcome.code, 0) << run.outcome.message;
    EXPECT_EQ(run.outcome.globals["a"], "1");
    EXPECT_EQ(run.outcome.globals["b"], "1");
    EXPECT_EQ(run.outcome.globals["speaking"], "0");
    EXPECT_EQ(run.outcome.globals["during"], "1");
    EXPECT_EQ(run.outcome.globals["after"], "0");
    EXPECT_EQ(run.outcome.globals["started"], "2");
    EXPECT_EQ(run.outcome.globals["done"], "2");
    EXPECT_GT(test::Rms(run.captured, 0), 100);
}

TEST(CDAudioClass, WithoutADiscOrTracks) {
    test::TempDir dir;
    // Pointing the track directory at an empty folder gives no disc: status not ready, error 276
    // with its message, zero lengths. The variable is cleared again afterwards so later tests do
    // not inherit it.
    setenv("KESTREL_CD_TRACKS", dir.path().c_str(), 1);
    test::RunSoundCases({
        {"c = New CDAudio(); n = c.GetNumberOfTracks(); d = c.IsDiscPresent(); s = c.GetStatus() == CDAudio.STATUS_NOT_READY;"
         "e = c.GetLastErrorCode(); t = c.GetErrorString(); l = c.GetTrackLength(1); p = c.PlayTrack(1); len = c.GetCDLength();",
         0,
         {{"n", "0"}, {"d", "0"}, {"s", "1"}, {"e", "276"}, {"t", "'The device is not ready.'"}, {"l", "0"},
          {"p", "0"}, {"len", "0"}}},
    });
    unsetenv("KESTREL_CD_TRACKS");
}

TEST(CDAudioClass, TracksKeptAsFiles) {
    test::TempDir dir;
    // File names are matched without regard to case, so all three count as tracks. Track 3 is no
    // sound, so it is not an audio track and adds nothing to the total: 44100 frames at 44100 Hz
    // give 1000 ms, plus 11025 frames at 22050 Hz give 500 ms, so the total is 1500.
    dir.Write("Track01.wav", test::MakeWav(kRate, 2, 16, kRate, 440));
    dir.Write("track02.WAV", test::MakeWav(22050, 1, 16, 11025, 880));
    dir.Write("track03.wav", std::string("not a sound"));
    setenv("KESTREL_CD_TRACKS", dir.path().c_str(), 1);
    test::RunSoundCases({
        {"c = New CDAudio(); n = c.GetNumberOfTracks(); l1 = c.GetTrackLength(1); l2 = c.GetTrackLength(2);"
         "a3 = c.IsAudioTrack(3); a2 = c.IsAudioTrack(2); len = c.GetCDLength(); d = c.IsDiscPresent();"
         "s = c.GetStatus() == CDAudio.STATUS_STOPPED; e = c.GetLastErrorCode(); l9 = c.GetTrackLength(9);"
         "e9 = c.GetLastErrorCode();",
         0,
         {{"n", "3"}, {"l1", "1000"}, {"l2", "500"}, {"a3", "0"}, {"a2", "1"}, {"len", "1500"}, {"d", "1"}, {"s", "1"},
          {"e", "0"}, {"l9", "0"}, {"e9", "282"}}},
        {"c = New CDAudio(); c.PlayTrack(2); s = c.GetStatus() == CDAudio.STATUS_PLAYING; Program.Wait(200);"
         "t = c.GetCurrentTrack(); p = c.GetPositionInTrack(); q = c.GetCDPosition(); c.Pause();"
         "ps = c.GetStatus() == CDAudio.STATUS_PAUSED; c.Resume(); Program.Wait(600);"
         "st = c.GetStatus() == CDAudio.STATUS_STOPPED;",
         0, {{"s", "1"}, {"t", "2"}, {"p", "200"}, {"q", "1200"}, {"ps", "1"}, {"st", "1"}}},
        {"c = New CDAudio(); c.PlayTrackFromTime(1, 900); Program.Wait(300); t = c.GetCurrentTrack();"
         "c.PreviousTrack(); t2 = c.GetCurrentTrack(); c.NextTrack(); t3 = c.GetCurrentTrack(); c.OpenDoor();"
         "o = c.GetStatus() == CDAudio.STATUS_OPENED; d = c.IsDiscPresent(); c.CloseDoor(); d2 = c.IsDiscPresent();",
         0, {{"t", "2"}, {"t2", "1"}, {"t3", "2"}, {"o", "1"}, {"d", "0"}, {"d2", "1"}}},
    });
    unsetenv("KESTREL_CD_TRACKS");
}

// Reads a whole data file; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/tests/data/sound/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CDAudioClass, CompressedTrackFiles) {
    test::TempDir dir;
    dir.Write("track1.flac", Fixture("tone.flac"));
    dir.Write("TRACK02.OGG", Fixture("tone.ogg"));
    dir.Write("track03.mp3", Fixture("tone.mp3"));
    setenv("KESTREL_CD_TRACKS", dir.path().c_str(), 1);
    // Dividing by 100 lets a length from 500 to 599 ms pass as 5, whatever each decoder's
    // rounding.
    auto run = test::RunSound(
        "c = New CDAudio(); n = c.GetNumberOfTracks(); l1 = c.GetTrackLength(1) / 100; l2 = c.GetTrackLength(2) / 100;"
        "l3 = c.GetTrackLength(3) / 100; c.PlayTrack(2); Program.Wait(100); t = c.GetCurrentTrack(); Program.Wait(3000);"
        "s = c.GetStatus() == CDAudio.STATUS_STOPPED;",
        {"n", "l1", "l2", "l3", "t", "s"});
    // Cleared before the asserts, which return early on failure and would otherwise leave it set.
    unsetenv("KESTREL_CD_TRACKS");
    ASSERT_EQ(run.outcome.code, 0) << run.outcome.message;
    EXPECT_EQ(run.outcome.globals["n"], "3");
    for (const char* name : {"l1", "l2", "l3"}) EXPECT_EQ(run.outcome.globals[name], "5") << name;
    EXPECT_EQ(run.outcome.globals["t"], "2");
    EXPECT_EQ(run.outcome.globals["s"], "1");
    // Tracks 2 and 3 played one after the other: about a second of the tone (track 3 is mono
    // at 22.05 kHz, converted).
    const size_t length = test::AudibleLength(run.captured, 200);
    size_t first = 0;
    while (first < length && std::abs(run.captured[2 * first]) < 200) ++first;
    EXPECT_NEAR(double(length - first), kRate * 1.0, kRate * 0.1);
    EXPECT_NEAR(test::ZeroCrossingHz(run.captured, 0, kRate, first, length), 1000, 10);
}

}  // namespace
}  // namespace kestrel
