// Script volume (0..1000) and pan (-1000..1000) in hundredths of a decibel, as sound devices
// take them, and the linear gains the mixer applies.
#pragma once
#include <cstdint>

namespace kestrel {

inline constexpr int32_t kSilenceCentibels = -10000;

// v < 1: silence; 1..999: log10(v / 1000) × 3333.33…, truncated toward zero; 1000 and above: 0.
int32_t VolumeToCentibels(int32_t volume);
// 0: 0; below -999: -10000; 1000 and above: 10000; otherwise sign(p) × log10(|p|) × 10000 / 3,
// truncated toward zero.
int32_t PanToCentibels(int32_t pan);
// The linear gain of an attenuation in hundredths of a decibel (0 at -10000 and below).
float CentibelsToGain(int32_t centibels);

// The left and right gains of a volume and pan: the pan attenuates the opposite side.
struct StereoGain {
    float left = 1.0f;
    float right = 1.0f;
};
StereoGain GainOf(int32_t volume, int32_t pan);

}  // namespace kestrel
