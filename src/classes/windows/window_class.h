// Window: the script's top-level window (class code 58). It owns a drawing surface whose
// drawing members it forwards (numbers 1 to 0x41), serves the common child-window members
// (0x42 to 0x66) and its own (0x67 to 0x92), and turns the host's window events into script
// events. The events reach it as WindowEvent records from inside the message pump; whatever
// must run script code or destroy windows (closing with auto close, the pending events that a
// close or a resize runs at once) happens right after the pump's dispatch returns.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/windows/child_window.h"
#include "classes/graphics/surface_class.h"
#include "lang/interpreter.h"

namespace kestrel {

class CIWindow;

// Kind flags of windows (the constants carry the tag 0xAAD2 and the flag's index).
enum WindowKind : uint32_t {
    kKindGame = 0x4,
    kKindDialog = 0x8,
    kKindResizable = 0x10,
    kKindTool = 0x20,
    kKindMessageBox = 0x40,
    kKindStandard = 0x80,
    kKindMaximized = 0x100,
    kKindNoSurface = 0x200,
    kKindFakeChild = 0x400,
    kKindNoSysMenu = 0x800,
    kKindNoCaption = 0x1000,
    kKindMinimizeBox = 0x2000,
    kKindMaximizeBox = 0x4000,
    kKindMinimized = 0x8000,
};

// A hook that controls and menus register with their window: offered every window event
// before the window handles it; true when it handled the event.
class IWindowHook {
public:
    virtual ~IWindowHook() = default;
    virtual bool HandleWindowEvent(CIWindow& window, const WindowEvent& event) = 0;
};

// What the Window class keeps per interpreter: the modal stack, the order in which windows
// were activated, and the work that runs right after each message the pump dispatches.
class CWindowManager final : public IService {
public:
    explicit CWindowManager(CInterpretor& x) : m_x(x) {}
    void Turn() override;

    // The pending events run at once after this dispatch.
    void RunEventsAfterDispatch() { m_runEvents = true; }
    // After this dispatch: run the pending events, then destroy the window (auto close).
    void CloseAfterDispatch(CIWindow* window);
    // After this dispatch: the host destroyed the window; the object goes with its dependents.
    void DeleteAfterDispatch(CIWindow* window);

    void Activated(CIWindow* window);
    void Forget(CIWindow* window);
    // The window activated last that still exists (other than `except`), or null.
    CIWindow* LastActive(const CIWindow* except) const;

    // Most recent first.
    std::vector<CIWindow*>& ModalStack() { return m_modal; }

private:
    CInterpretor& m_x;
    bool m_runEvents = false;
    struct Action {
        CValue window;  // reads 0 once the window is gone
        bool destroyedByHost;
    };
    std::vector<Action> m_actions;
    std::vector<CIWindow*> m_modal;
    std::vector<CIWindow*> m_activation;  // oldest first
};

CWindowManager& WindowManagerOf(CInterpretor& x);

class CIWindow final : public CIChildWindow, public ISurfaceOwner, public IWindowListener {
public:
    CIWindow(CInterpretor& x, ClassDescriptor& d);
    ~CIWindow() override;

    void Construct() override;
    void Invoke(uint32_t member) override;
    void Destroy(uint32_t flags) override;
    bool DependsOn(CIBaseClassImpl* object) override;

    // ---- the surface's owner ----
    INativeWindow* SurfaceWindow() override { return Native(); }
    CIBaseClassImpl* OwnerObject() override { return this; }
    void OwnerSetPenColor(uint32_t rgb) override;
    void OwnerSetBackgroundColor(uint32_t rgb) override;

    // ---- the host's events ----
    bool OnWindowEvent(INativeWindow& window, const WindowEvent& event) override;

    // ---- child-window operations ----
    void SetTextColorValue(uint32_t bgr) override;
    void SetBackColorValue(uint32_t bgr) override;
    void SetFontObject(CIBaseClassImpl* font) override;
    void ApplySize(int width, int height, bool now) override;

    CISurface* Surface() const { return static_cast<CISurface*>(m_surfaceRef.Object()); }
    bool AutoClose() const { return m_autoClose; }
    bool IsModal() const { return m_modal; }
    void AddHook(IWindowHook* hook) { m_hooks.push_back(hook); }
    void RemoveHook(IWindowHook* hook);
    void AddChild(CIChildWindow* child) { m_children.push_back(child); }
    void RemoveChild(CIChildWindow* child);
    // A menu bar came to the window or left it: the frame's top takes the bar's line or gives
    // it back (the window keeps its outer size; the host reports the client's new size).
    void MenuBarChanged(bool present);
    // The close box with auto close, after the pump's dispatch: the pending events have run;
    // the capture is released and the window destroyed with its dependents.
    void CloseNow();
    // The native window of the oldest top-level window that still exists (what a screenshot
    // of the program shows), or null.
    static INativeWindow* FirstTopLevelNative(CInterpretor& x);

protected:
    void Redraw() override;

private:
    void ComposeStyle(bool backgroundGiven);
    void CreateNative();
    void CreateSurface(int depth);
    void Post(FunctionInfo* handler, bool coalesced, std::initializer_list<CValue> args);
    bool ModalBlocks(WindowEventKind kind) const;
    void EndModal();
    void ApplySizeLimits();
    void ResizeSurfaceTo(int width, int height);
    void ScreenRect(int& x, int& y, int& w, int& h);
    void OuterSize(int& w, int& h) const;

    void MemberSetCursor();
    void MemberInput();
    void MemberSetIcon();
    void MemberCenter();
    void MemberSizeLimit(bool maximum);
    void MemberSetFullScreenMode();
    void MemberSetShape();
    // A temporary Surface made from an image argument (a bank image or an image file); errors
    // of reading it (9) come from the Surface class.
    CISurface* ImageArgument(int index);
    // Calls a drawing member of the surface with these arguments.
    void CallSurface(uint32_t member, std::initializer_list<CValue> args, CValue* result = nullptr);

    CValue m_menu;
    CValue m_hBar;  // the window's own scroll bars (ScrollBar objects), when its style has them
    CValue m_vBar;
    std::vector<IWindowHook*> m_hooks;
    bool m_autoClose = true;
    // line input
    bool m_inputActive = false;
    std::string m_inputChars;  // characters typed since the input loop last looked
    bool m_modal = false;
    int m_minWidth = 0;
    int m_minHeight = 0;
    uint32_t m_maxWidth = 0xFFFFFFFF;
    uint32_t m_maxHeight = 0xFFFFFFFF;
    std::vector<CIChildWindow*> m_children;
    CValue m_surfaceRef;
    bool m_resizing = false;
    bool m_fullScreen = false;
    bool m_activateOnShow = false;
    int m_reportedWidth = 0;   // the client size the host reported last
    int m_reportedHeight = 0;
    int m_reportedX = kAbsent;
    int m_reportedY = kAbsent;
    FunctionInfo* m_onDblClick = nullptr;
    FunctionInfo* m_onSetFocus = nullptr;
    FunctionInfo* m_onKillFocus = nullptr;
    FunctionInfo* m_onClose = nullptr;
    FunctionInfo* m_onSize = nullptr;
    FunctionInfo* m_onMove = nullptr;
    FunctionInfo* m_onDisplayChange = nullptr;
    FunctionInfo* m_onMinimize = nullptr;
    FunctionInfo* m_onMaximize = nullptr;
    FunctionInfo* m_onDropFile = nullptr;
    FunctionInfo* m_onMouseDown = nullptr;
    FunctionInfo* m_onMouseUp = nullptr;
    FunctionInfo* m_onMouseMove = nullptr;
    FunctionInfo* m_onMouseWheel = nullptr;
};

}  // namespace kestrel
