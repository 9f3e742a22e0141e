/*
 * Converts script volume and pan to attenuations in hundredths of a decibel, then to linear gains.
 * GainOf chains the two: the volume gain goes to both sides, and the pan's attenuation goes to the
 * side opposite the pan.
 */
#include "sound/volume.h"

#include <cmath>
#include <cstdlib>

namespace kestrel {

int32_t VolumeToCentibels(int32_t volume) {
    if (volume < 1) return kSilenceCentibels;
    if (volume >= 1000) return 0;
    // For 500: log10(0.5) × 3333.33 ≈ -1003.4, truncated to -1003, which CentibelsToGain turns
    // into 10^(-0.5015), about 0.315.
    return static_cast<int32_t>(std::log10(volume / 1000.0) * 3333.3333333333335);
}

int32_t PanToCentibels(int32_t pan) {
    if (pan == 0) return 0;
    if (pan < -999) return -10000;
    if (pan >= 1000) return 10000;
    // The scale maps |pan| 1000 to 10000. For pan 100: log10(100) = 2, times 3333.33 is 6666.67,
    // truncated to 6666.
    const double magnitude = std::log10(std::abs(static_cast<double>(pan))) * (10000.0 / std::log10(1000.0));
    return static_cast<int32_t>(pan < 0 ? -magnitude : magnitude);
}

float CentibelsToGain(int32_t centibels) {
    if (centibels <= kSilenceCentibels) return 0.0f;
    if (centibels >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, centibels / 2000.0));
}

StereoGain GainOf(int32_t volume, int32_t pan) {
    const float g = CentibelsToGain(VolumeToCentibels(volume));
    const int32_t p = PanToCentibels(pan);
    StereoGain out{g, g};
    if (p > 0) out.left *= CentibelsToGain(-p);
    if (p < 0) out.right *= CentibelsToGain(p);
    return out;
}

}  // namespace kestrel
