// Effect files of every kind read into the parameters a haptic device is given, and the
// numbered effects of a device.
#include <gtest/gtest.h>

#include "input/fake_haptic.h"
#include "input/force_feedback.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

// Parses text with a fresh device and expects effect number 0. If nothing was created, it returns
// default parameters rather than indexing an empty vector, so a failed parse shows up as failed
// field checks.
EffectParams Created(const std::string& text) {
    test::FakeHaptic haptic;
    CForceFeedback ff(&haptic);
    const int n = ff.CreateFromText(text);
    EXPECT_EQ(n, 0) << ff.LastError();
    return haptic.created.empty() ? EffectParams{} : haptic.created[0];
}

TEST(EffectFile, DefaultsAndGeneralValues) {
    // Only the name and one custom value are given. The expectations list the defaults: infinite
    // duration, gain 10000, no trigger button (-1), axes 0 and 1, and no envelope or direction.
    // The lower-case name still matches "Constant Force".
    EffectParams p = Created("[GeneralValues]\nEffectName=constant force\n[CustomValues]\nlMagnitude=-5000\n");
    EXPECT_EQ(p.effect.kind, kEffectConstant);
    EXPECT_EQ(p.magnitude, -5000);
    EXPECT_EQ(p.duration, kInfiniteDuration);
    EXPECT_EQ(p.gain, 10000u);
    EXPECT_EQ(p.triggerButton, -1);
    EXPECT_EQ(p.axes, (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(p.hasEnvelope);
    EXPECT_FALSE(p.hasDirection);

    // Shows that CRLF endings, a ';' comment line, a lower-case section name, spaces around '='
    // and a "GUID_" prefix on the name are all accepted. Axis takes a ';'-separated list.
    p = Created(
        "; a comment\r\n[generalvalues]\r\nEffectName = GUID_Sine\r\nDuration=2000000\r\nGain=5000\r\n"
        "SamplePeriod=10\r\nTriggerButton=2\r\nTriggerDelay=7\r\nTriggerInterval=300\r\nAxis=0;1;2\r\n"
        "[Envelope]\r\nAttackLevel=1\r\nAttackTime=2\r\nFadeLevel=3\r\nFadeTime=4\r\n"
        "[Direction]\r\nAxis=0;1\r\nAxisRotation=9000;-100\r\n"
        "[CustomValues]\r\ndwMagnitude=8000\r\nlOffset=-10\r\ndwPhase=18000\r\ndwPeriod=50000\r\n");
    EXPECT_EQ(p.effect.displayName, "Sine");
    EXPECT_EQ(p.duration, 2000000u);
    EXPECT_EQ(p.gain, 5000u);
    EXPECT_EQ(p.samplePeriod, 10u);
    EXPECT_EQ(p.triggerButton, 2);
    EXPECT_EQ(p.triggerDelay, 7u);
    EXPECT_EQ(p.triggerInterval, 300u);
    EXPECT_EQ(p.axes, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(p.hasEnvelope);
    EXPECT_EQ(p.fadeTime, 4u);
    EXPECT_TRUE(p.hasDirection);
    // Rotations are kept in file order, and negative values stay as they are.
    EXPECT_EQ(p.direction, (std::vector<int32_t>{9000, -100}));
    EXPECT_EQ(p.periodic.magnitude, 8000u);
    EXPECT_EQ(p.periodic.offset, -10);
    EXPECT_EQ(p.periodic.phase, 18000u);
    EXPECT_EQ(p.periodic.period, 50000u);
}

TEST(EffectFile, EveryKindsOwnKeys) {
    // Each effect kind reads its own CustomValues keys into its own part of the parameters, here
    // the condition block.
    EffectParams p = Created("[GeneralValues]\nEffectName=Spring\n[CustomValues]\nlOffset=1\nlPositiveCoefficient=2\n"
                             "lNegativeCoefficient=-3\ndwPositiveSaturation=4\ndwNegativeSaturation=5\nlDeadBand=6\n");
    EXPECT_EQ(p.effect.kind, kEffectCondition);
    EXPECT_EQ(p.condition.offset, 1);
    EXPECT_EQ(p.condition.positiveCoefficient, 2);
    EXPECT_EQ(p.condition.negativeCoefficient, -3);
    EXPECT_EQ(p.condition.positiveSaturation, 4u);
    EXPECT_EQ(p.condition.negativeSaturation, 5u);
    EXPECT_EQ(p.condition.deadBand, 6);

    p = Created("[GeneralValues]\nEffectName=RampForce\n[CustomValues]\nlStart=-100\nlEnd=200\n");
    EXPECT_EQ(p.rampStart, -100);
    EXPECT_EQ(p.rampEnd, 200);

    // cSamples=3 caps the samples at three, so rglForceData3=99 is ignored.
    p = Created("[GeneralValues]\nEffectName=Custom Force\n[CustomValues]\ncChannels=1\ndwSamplePeriod=1000\n"
                "cSamples=3\nrglForceData0=10\nrglForceData1=-20\nrglForceData2=30\nrglForceData3=99\n");
    EXPECT_EQ(p.custom.channels, 1u);
    EXPECT_EQ(p.custom.samplePeriod, 1000u);
    EXPECT_EQ(p.custom.samples, (std::vector<int32_t>{10, -20, 30}));
}

TEST(EffectFile, PartialEnvelopeAndDirectionAreLeftOut) {
    // The envelope lacks FadeTime, and the direction names two axes but gives one rotation. Both
    // are dropped entirely rather than filled in part.
    EffectParams p = Created("[GeneralValues]\nEffectName=Sine\n[Envelope]\nAttackLevel=1\nAttackTime=2\nFadeLevel=3\n"
                             "[Direction]\nAxis=0;1\nAxisRotation=100\n");
    EXPECT_FALSE(p.hasEnvelope);
    EXPECT_FALSE(p.hasDirection);
}

// Each case must fail with -1 and leave a LastError that contains the fragment. Empty text, a
// missing EffectName and binary text with a NUL all end as "names no effect". "Refused" fails in
// the device's Create. A cSamples that is too large or negative is reported by that key name, and
// text one byte over kMaxEffectFileBytes is refused with "larger than".
TEST(EffectFile, RejectedFilesSayWhy) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"", "names no effect"},
        {"[GeneralValues]\nDuration=5\n", "names no effect"},
        {"[GeneralValues]\nEffectName=Earthquake\n", "no effect named \"Earthquake\""},
        {"[GeneralValues]\nEffectName=Refused\n", "refused"},
        {"[GeneralValues]\nEffectName=Custom Force\n[CustomValues]\ncSamples=99999999\n", "cSamples"},
        {"[GeneralValues]\nEffectName=Custom Force\n[CustomValues]\ncSamples=-1\n", "cSamples"},
        {std::string(kMaxEffectFileBytes + 1, '['), "larger than"},
        {std::string("\0\xff[GeneralValues\n=\n\x01", 18), "names no effect"},
    };
    for (const Case& c : cases) {
        test::FakeHaptic haptic;
        CForceFeedback ff(&haptic);
        EXPECT_EQ(ff.CreateFromText(c.text), -1);
        EXPECT_NE(ff.LastError().find(c.error), std::string::npos) << ff.LastError();
    }
    // With no device at all, creation fails as well.
    CForceFeedback none(nullptr);
    EXPECT_EQ(none.CreateFromText("[GeneralValues]\nEffectName=Sine\n"), -1);
    test::TempDir dir;
    test::FakeHaptic haptic;
    CForceFeedback ff(&haptic);
    // A path that does not exist fails with "cannot open".
    EXPECT_EQ(ff.CreateFromFile(dir / "missing.ini"), -1);
    EXPECT_NE(ff.LastError().find("cannot open"), std::string::npos);
}

// Effect numbers count from 0 in creation order, whether the effect came from a file or from text.
// Number n drives device handle 100 + n. Numbers out of range (-1, 2, 5) return false, an invalid
// kind or an empty name, and never reach the device, as the log shows.
TEST(ForceFeedback, EffectsByNumber) {
    test::TempDir dir;
    const std::string path = dir.Write("sine.ini", "[GeneralValues]\nEffectName=Sine\n");
    test::FakeHaptic haptic;
    {
        CForceFeedback ff(&haptic);
        EXPECT_EQ(ff.CreateFromFile(path), 0);
        EXPECT_EQ(ff.CreateFromText("[GeneralValues]\nEffectName=Constant Force\n"), 1);
        EXPECT_EQ(ff.EffectName(1), "Constant Force");
        EXPECT_EQ(ff.EffectType(0), kEffectPeriodic);
        EXPECT_EQ(ff.EffectType(-1), kEffectInvalid);
        EXPECT_EQ(ff.EffectName(2), "");
        EXPECT_TRUE(ff.Start(0, 1, 1));
        EXPECT_FALSE(ff.Start(-1, 1, 1));
        EXPECT_FALSE(ff.Stop(5));
        EXPECT_TRUE(ff.Download(1));
        EXPECT_TRUE(ff.Stop(1));
        ff.DeviceCommand(IHapticDevice::Command::kStopAll);
    }
    // Leaving the block destroys ff, which releases both handles in creation order after the
    // earlier calls.
    EXPECT_EQ(haptic.log, (std::vector<std::string>{"start 100 1 1", "download 101", "stop 101", "command 3",
                                                    "release 100", "release 101"}));
}

}  // namespace
}  // namespace kestrel
