// Runs scripts with the sound classes on the headless platform with a fake clock; what the
// mixer produced while the clock moved is captured in memory for the test to measure.
#pragma once
#include <gtest/gtest.h>

#include "classes/class_script.h"
#include "classes/sound/sound_classes.h"
#include "sound/clocked_output.h"
#include "sound/sound_files.h"

namespace kestrel::test {

struct SoundRun {
    ScriptOutcome outcome;
    std::vector<int16_t> captured;  // interleaved stereo at 44100 Hz
};

inline SoundRun RunSound(const std::string& script, const std::vector<std::string>& names = {},
                         std::function<void(CInterpretor&)> atEnd = nullptr) {
    RegisterSoundClasses();
    Platform platform = MakeHeadlessPlatform(true);
    auto output = std::make_unique<CClockedAudioOutput>(platform.clock.get(), CClockedAudioOutput::Sink::kMemory);
    CClockedAudioOutput* capture = output.get();
    platform.audio = std::move(output);
    CCoreClassSupport classes(HostCapabilities{true, false, true});
    ScriptOptions options;
    options.platform = &platform;
    options.atEnd = std::move(atEnd);
    options.setup = [&](CInterpretor& x) { classes.Attach(x, {}, true); };
    SoundRun run;
    run.outcome = RunScript(script, names, options);
    run.captured = capture->Captured();
    return run;
}

// A script, the error code it ends with (0: normally) and globals with their described values.
struct SoundCase {
    std::string script;
    int code;
    std::vector<std::pair<std::string, std::string>> globals;
};

inline void RunSoundCases(const std::vector<SoundCase>& cases) {
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> names;
        for (const auto& g : c.globals) names.push_back(g.first);
        ScriptOutcome outcome = RunSound(c.script, names).outcome;
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
        for (const auto& g : c.globals) EXPECT_EQ(outcome.globals[g.first], g.second) << g.first;
    }
}

// A text literal of a path for a script.
inline std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// A standard MIDI file (format 0) with one note after another, each `ms` long, on piano.
inline std::vector<uint8_t> MakeMidi(const std::vector<int>& notes, int ms = 250) {
    std::vector<uint8_t> track;
    auto delta = [&](uint32_t ticks) {
        uint8_t bytes[4];
        int n = 0;
        bytes[n++] = ticks & 0x7F;
        while (ticks >>= 7) bytes[n++] = 0x80 | (ticks & 0x7F);
        while (n > 0) track.push_back(bytes[--n]);
    };
    // 480 ticks a quarter note at 120 beats a minute: a tick is 1000/960 ms.
    const uint32_t ticks = static_cast<uint32_t>(ms * 960 / 1000);
    delta(0);
    for (uint8_t b : {0xC0, 0x00}) track.push_back(b);
    for (int note : notes) {
        delta(0);
        for (int b : {0x90, note, 100}) track.push_back(static_cast<uint8_t>(b));
        delta(ticks);
        for (int b : {0x80, note, 0}) track.push_back(static_cast<uint8_t>(b));
    }
    delta(0);
    for (uint8_t b : {0xFF, 0x2F, 0x00}) track.push_back(b);
    std::vector<uint8_t> out;
    PutTag(out, "MThd");
    PutBE(out, 6, 4);
    PutBE(out, 0, 2);
    PutBE(out, 1, 2);
    PutBE(out, 480, 2);
    PutTag(out, "MTrk");
    PutBE(out, track.size(), 4);
    PutBytes(out, track);
    return out;
}

// A four-channel tracker module: one pattern whose first row strikes a looped square wave.
inline std::vector<uint8_t> MakeModule() {
    std::vector<uint8_t> out(20, 0);
    const char* title = "kestrel test";
    for (int i = 0; title[i] != '\0'; ++i) out[i] = static_cast<uint8_t>(title[i]);
    const uint32_t words = 32;  // a 64-byte square wave
    for (int s = 0; s < 31; ++s) {
        std::vector<uint8_t> header(30, 0);
        if (s == 0) {
            header[22] = 0;
            header[23] = words;  // length in words, big-endian
            header[25] = 64;     // volume
            header[29] = words;  // the loop covers the whole sample
        } else {
            header[29] = 1;  // an empty sample loops one word
        }
        PutBytes(out, header);
    }
    out.push_back(1);    // song length
    out.push_back(127);  // restart
    for (int i = 0; i < 128; ++i) out.push_back(0);
    PutTag(out, "M.K.");
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    const int period = 428;
    pattern[0] = static_cast<uint8_t>(period >> 8);
    pattern[1] = static_cast<uint8_t>(period & 0xFF);
    pattern[2] = 0x10;  // sample 1, no effect
    PutBytes(out, pattern);
    for (uint32_t i = 0; i < words * 2; ++i) out.push_back(i < words ? 0x60 : 0xA0);
    return out;
}

}  // namespace kestrel::test
