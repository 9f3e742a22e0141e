// The Qt session of a test program: started off screen on first use, one for the whole program,
// and left to the end of the process (destroying it among the static destructors would run after
// Qt's own globals are gone).
#pragma once
#include <cstdlib>
#include <string>

#include "platform/qt/qt_session.h"

namespace kestrel::test {

// Null when Qt cannot start; `note` then says why.
inline QtSession* OffscreenQtSession(std::string& note) {
    static std::string why;
    static QtSession* session = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return QtSession::Start(true, why).release();
    }();
    note = why;
    return session;
}

}  // namespace kestrel::test
