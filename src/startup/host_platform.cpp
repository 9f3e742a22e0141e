#include "startup/host_platform.h"

#include <ostream>
#include <string>

#include "platform/headless/headless.h"
#ifdef KESTREL_HAVE_QT
#include "platform/qt/qt_session.h"
#endif

namespace kestrel {

std::unique_ptr<HostPlatform> AssembleHostPlatform(const HostOptions& options, std::ostream& notes) {
    auto host = std::make_unique<HostPlatform>();
    host->platform = MakeHeadlessPlatform(false);
#ifdef KESTREL_HAVE_QT
    std::string note;
    std::unique_ptr<QtSession> session = QtSession::Start(options.headless, note);
    if (!note.empty()) notes << "kestrel: " << note << "\n";
    if (session) {
        session->Install(host->platform);
        host->session = std::shared_ptr<QtSession>(std::move(session));
    }
#else
    if (!options.headless) notes << "kestrel: built without Qt; windows are kept in memory\n";
#endif
    return host;
}

}  // namespace kestrel
