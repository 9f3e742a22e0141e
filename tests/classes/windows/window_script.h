// Runs scripts with the window classes (and the graphics classes they draw with) through the
// real pipeline, on a platform the test gives: the headless window system, or Qt's offscreen
// one. A driver acts on the windows while the script waits: its steps run one per turn of the
// run loop's services, once `ready` holds.
#pragma once
#include <functional>
#include <vector>

#include "classes/class_script.h"
#include "classes/windows/window_class.h"
#include "classes/windows/window_classes.h"
#include "classes/graphics/graphics_classes.h"
#include "platform/headless/headless_windows.h"
#include "platform/screen_depth.h"

namespace kestrel::test {

// A step answers true when it is done; the next one runs at a later turn.
using Step = std::function<bool(CInterpretor&)>;

struct WindowDriver final : IService {
    CInterpretor* x = nullptr;
    std::vector<Step> steps;
    size_t next = 0;
    void Turn() override {
        if (next < steps.size() && steps[next](*x)) ++next;
    }
};

// The integer a global holds (0 when it does not exist or holds something else).
inline int Global(CInterpretor& x, const char* name) {
    Variable* v = x.FindGlobal(name);
    return v != nullptr && v->value.Type() == VALUE_INTEGER ? v->value.Int() : 0;
}

// A step that runs once the script has set the global `phase` to `n`.
inline Step AtPhase(int n, std::function<void(CInterpretor&)> action) {
    return [n, action = std::move(action)](CInterpretor& x) {
        if (Global(x, "phase") != n) return false;
        action(x);
        return true;
    };
}

inline ScriptOutcome RunWindows(const std::string& script, const std::vector<std::string>& names, Platform& platform,
                                std::vector<Step> steps = {}, std::function<void(CInterpretor&)> atEnd = nullptr) {
    RegisterGraphicsClasses();
    RegisterWindowClasses();
    CCoreClassSupport classes;
    WindowDriver driver;
    driver.steps = std::move(steps);
    ScriptOptions options;
    options.platform = &platform;
    options.atEnd = std::move(atEnd);
    options.setup = [&](CInterpretor& x) {
        classes.Attach(x, {}, true);
        x.SetScreenDepth(ProbeScreenDepth(platform.screen.get()));
        driver.x = &x;
        x.AddService(&driver);
    };
    return RunScript(script, names, options);
}

// The window objects of a run, oldest first.
inline std::vector<CIWindow*> Windows(CInterpretor& x) {
    std::vector<CIWindow*> windows;
    for (CIBaseClassImpl* o = x.FirstObject(kClassWindow); o != nullptr; o = o->m_nextInClass) {
        windows.insert(windows.begin(), static_cast<CIWindow*>(o));
    }
    return windows;
}

inline WindowEvent Event(WindowEventKind kind, int x = 0, int y = 0, int button = 0) {
    WindowEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
}

inline std::string Int(uint32_t v) { return std::to_string(static_cast<int32_t>(v)); }

}  // namespace kestrel::test
