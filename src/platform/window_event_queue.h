// The queue between a window back end and its listeners: the back end turns the host's events
// into WindowEvent records and queues them; IEventPump::DispatchOne hands them out one at a
// time, so listeners only ever run from inside the pump. Both back ends (Qt and headless) use it.
#pragma once
#include <algorithm>
#include <deque>
#include <utility>

#include "platform/host_input_state.h"
#include "platform/window_system.h"

namespace kestrel {

class WindowEventQueue {
public:
    struct Entry {
        INativeWindow* window = nullptr;
        IWindowListener* listener = nullptr;
        WindowEvent event;
    };

    void Post(INativeWindow* window, IWindowListener* listener, WindowEvent event) {
        m_input.Follow(event);
        if (window == nullptr || listener == nullptr) return;
        m_entries.push_back(Entry{window, listener, std::move(event)});
    }
    // A window that goes away takes its waiting events with it.
    void Forget(INativeWindow* window) {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [window](const Entry& e) { return e.window == window; }),
                        m_entries.end());
    }
    bool Empty() const { return m_entries.empty(); }
    size_t Size() const { return m_entries.size(); }
    bool Take(Entry& out) {
        if (m_entries.empty()) return false;
        out = std::move(m_entries.front());
        m_entries.pop_front();
        return true;
    }

    // The keys and buttons held as the queued events tell.
    const CHostInputState& InputState() const { return m_input; }

private:
    std::deque<Entry> m_entries;
    CHostInputState m_input;
};

}  // namespace kestrel
