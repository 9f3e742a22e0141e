// A window listener for tests: keeps every event record it is given and answers close requests
// as told.
#pragma once
#include <algorithm>
#include <vector>

#include "platform/window_system.h"

namespace kestrel::test {

struct WindowRecorder : IWindowListener {
    std::vector<WindowEvent> events;
    bool acceptClose = true;
    bool OnWindowEvent(INativeWindow&, const WindowEvent& e) override {
        events.push_back(e);
        return e.kind == WindowEventKind::kCloseRequest ? acceptClose : false;
    }
    // The records of one kind, in order.
    std::vector<WindowEvent> Of(WindowEventKind kind) const {
        std::vector<WindowEvent> out;
        std::copy_if(events.begin(), events.end(), std::back_inserter(out), [&](const WindowEvent& e) { return e.kind == kind; });
        return out;
    }
    int Count(WindowEventKind kind) const { return static_cast<int>(Of(kind).size()); }
};

}  // namespace kestrel::test
