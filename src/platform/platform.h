// The platform object: one instance of each host service, assembled by start-up from the back
// ends that could start and handed down to everything that needs the host. No globals.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/common_dialogs.h"
#include "platform/desktop.h"
#include "platform/event_pump.h"
#include "platform/game_input_setup.h"
#include "platform/message_box.h"
#include "platform/printing.h"
#include "platform/screen.h"
#include "platform/window_system.h"

namespace kestrel {

// The parts of a platform that the window back end replaces when it starts.
#define KESTREL_REPLACED_PARTS_(X) \
    X(screen) X(messageBoxes) X(eventPump) X(windows) X(clipboard) X(desktop) X(gameInputSetup) X(dialogs) X(printing)

struct Platform {
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IScreen> screen;
    std::unique_ptr<IMessageBoxes> messageBoxes;
    std::unique_ptr<IEventPump> eventPump;
    std::unique_ptr<IWindowSystem> windows;  // null: the run has no windows
    std::unique_ptr<IClipboard> clipboard;   // null: no clipboard can be reached
    std::unique_ptr<IDesktop> desktop;       // null: no desktop services
    std::unique_ptr<IAudioOutput> audio;     // null: sound is rendered by the clock and dropped
    std::unique_ptr<IGameInputSetup> gameInputSetup;  // null: the setup dialog answers as cancelled
    std::unique_ptr<ICommonDialogs> dialogs;  // null: the standard dialogs answer as cancelled
    std::unique_ptr<IPrinting> printing;      // null: nothing can be printed
    // Which back end serves the windows ("headless", "qt"), for messages and tests.
    std::string displayBackEnd = "headless";

    // Starts the window back end, which replaces the headless windows, screen, pump, message
    // boxes, clipboard and desktop above; set by start-up and run once, at the first need
    // (NeedWindows), so that a program that never opens a window or asks about the screen
    // never starts it.
    std::function<void(Platform&)> startWindows;
    // The parts it replaces are kept until the platform goes: the code that asked (a handler
    // run from the pump's dispatch, the wait loop) may still hold them.
    void NeedWindows() {
        if (!startWindows) return;
        std::function<void(Platform&)> start = std::move(startWindows);
        startWindows = nullptr;
        auto before = std::make_unique<ReplacedParts>();
#define KESTREL_REPLACED_PART_(part) before->part = std::move(part);
        KESTREL_REPLACED_PARTS_(KESTREL_REPLACED_PART_)
#undef KESTREL_REPLACED_PART_
        start(*this);
        // What the back end did not replace comes back.
#define KESTREL_REPLACED_PART_(part) \
    if (!part) part = std::move(before->part);
        KESTREL_REPLACED_PARTS_(KESTREL_REPLACED_PART_)
#undef KESTREL_REPLACED_PART_
        m_replaced = std::move(before);
    }

    struct ReplacedParts {
        std::unique_ptr<IScreen> screen;
        std::unique_ptr<IMessageBoxes> messageBoxes;
        std::unique_ptr<IEventPump> eventPump;
        std::unique_ptr<IWindowSystem> windows;
        std::unique_ptr<IClipboard> clipboard;
        std::unique_ptr<IDesktop> desktop;
        std::unique_ptr<IGameInputSetup> gameInputSetup;
        std::unique_ptr<ICommonDialogs> dialogs;
        std::unique_ptr<IPrinting> printing;
    };
    // Declared last: goes before the parts that replaced it.
    std::unique_ptr<ReplacedParts> m_replaced;
};

}  // namespace kestrel
