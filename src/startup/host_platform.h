// The platform of a run, assembled from the back ends that start on this machine: Qt for
// windows, the pump and message boxes (on a display, or off screen when there is none or when
// asked), the headless pieces for whatever cannot start, the POSIX clock.
#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace kestrel {

struct HostPlatform {
    std::shared_ptr<void> session;  // the window back end's application; outlives the platform
    Platform platform;              // declared after it, so destroyed first
};

struct HostOptions {
    bool headless = false;  // nothing reaches a display (Qt's offscreen platform)
    std::string audioOut;   // a WAV file that takes the sound instead of a device
};

// Never fails but for a sound file that cannot be created (null, with a note): a back end that
// cannot start is replaced by its headless piece, with a note on `notes` saying so.
std::unique_ptr<HostPlatform> AssembleHostPlatform(const HostOptions& options, std::ostream& notes);

}  // namespace kestrel
