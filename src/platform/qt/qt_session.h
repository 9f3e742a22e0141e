// Starting Qt for a run: the QApplication is made once per process with the platform plugin
// that fits the machine (a real display when there is one, Qt's offscreen platform when there
// is none or when asked), and Qt's services are handed to the platform object. This header
// holds no Qt type, so start-up can include it anywhere.
#pragma once
#include <memory>
#include <string>

#include "platform/platform.h"

namespace kestrel {

class QtWindowSystem;

class QtSession {
public:
    // Starts Qt (or takes the application that already runs). `offscreen` asks for the
    // offscreen platform even with a display. Null when Qt cannot start; `note` then says why.
    // `note` also tells when a display was expected but could not be opened.
    static std::unique_ptr<QtSession> Start(bool offscreen, std::string& note);
    ~QtSession();
    QtSession(const QtSession&) = delete;
    QtSession& operator=(const QtSession&) = delete;

    // Qt's platform plugin in use ("xcb", "wayland", "offscreen", ...).
    const std::string& PlatformName() const { return m_platformName; }
    bool Offscreen() const { return m_offscreen; }

    // Gives the platform Qt's window system, event pump, message boxes and screen; the clock
    // stays. The platform must go before the session.
    void Install(Platform& platform);

private:
    QtSession() = default;

    bool m_ownsApplication = false;
    bool m_offscreen = true;
    std::string m_platformName;
};

}  // namespace kestrel
