// The entry points of the Qt module (see qt_module.h).
#include "platform/qt/qt_module.h"

#include <type_traits>

#include "platform/qt/qt_session.h"

extern "C" __attribute__((visibility("default"))) int KestrelQtModuleVersion() { return kestrel::kQtModuleVersion; }

extern "C" __attribute__((visibility("default"))) bool KestrelQtModuleStart(bool offscreen, kestrel::Platform& platform,
                                                                           std::shared_ptr<void>& session,
                                                                           std::string& note) {
    std::unique_ptr<kestrel::QtSession> started = kestrel::QtSession::Start(offscreen, note);
    if (!started) return false;
    started->Install(platform);
    session = std::shared_ptr<kestrel::QtSession>(std::move(started));
    return true;
}

// The module's signature must stay the one start-up calls.
static_assert(std::is_same_v<decltype(&KestrelQtModuleStart), kestrel::QtModuleStart>);
