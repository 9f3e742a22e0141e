// The Qt back end as a module the executable opens only when a program runs, so that the
// developer commands and the start of every process never load Qt's libraries. This header
// holds no Qt type: start-up includes it to call the module's one entry point.
#pragma once
#include <memory>
#include <string>

#include "platform/platform.h"

namespace kestrel {

// Starts Qt (the offscreen platform when `offscreen` is set or no display opens) and installs
// its services in `platform`. On success `session` holds the running application, which must
// outlive the platform's services; `note` says what the user should know either way.
using QtModuleStart = bool (*)(bool offscreen, Platform& platform, std::shared_ptr<void>& session,
                               std::string& note);

// The entry point's name and the version of this interface, which the module must answer.
inline constexpr const char* kQtModuleStartSymbol = "KestrelQtModuleStart";
inline constexpr const char* kQtModuleVersionSymbol = "KestrelQtModuleVersion";
inline constexpr int kQtModuleVersion = 1;

}  // namespace kestrel
