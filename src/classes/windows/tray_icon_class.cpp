// TrayIcon: an icon with a tool tip in the desktop's notification area (class code 55) that
// reports mouse actions on it. The actions arrive at the owner window, whose hook finds the icon
// by its number. A desktop without a notification area (off screen, or none offered) leaves the
// object without an icon, said once on standard error.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/graphics/surface_class.h"
#include "classes/windows/control_members.h"
#include "classes/windows/window_class.h"
#include "platform/native_controls.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// Creates one notification-area icon per object, numbered from a shared counter, and hooks itself
// onto its owner window. The window's tray events come back to HandleWindowEvent, which matches
// the number and queues the script handler for that action. Construct sorts its arguments into
// owner, picture, tip and image to load, falling back to the last live top-level window as owner.
// It destroys any image it loaded before returning or raising. Destroy removes the hook before
// dropping the owner and the native icon. Without a native icon the object still keeps its tip and
// handlers, but nothing is shown.
enum TrayIconMember : uint32_t {
    kOnMouseMove = 1, kOnMouseDown, kOnMouseUp, kOnMouseDblClick, kSetIcon, kSetTip,
    kTrayIconSplit,
};

// kButtons repeats the three values of kTrayIconConstants after a 0 for no button, so handlers
// receive the same numbers that scripts read from these constants.
constexpr MemberEntry kTrayIconTable[] = {
    {kClassTrayIcon, "TrayIcon", 0, 0},
    {kOnMouseMove, "OnMouseMove", 0, 7},
    {kOnMouseDown, "OnMouseDown", 0, 7},
    {kOnMouseUp, "OnMouseUp", 0, 7},
    {kOnMouseDblClick, "OnMouseDblClick", 0, 7},
    {kSetIcon, "SetIcon", 0, 7},
    {kSetTip, "SetTip", 0, 7},
    {0x8, "LEFTBUTTON", 0, kMemberConstant | 7},
    {0x9, "MIDDLEBUTTON", 0, kMemberConstant | 7},
    {0xA, "RIGHTBUTTON", 0, kMemberConstant | 7},
};

constexpr ConstantFn kTrayIconConstants[] = {
    ConstantInt<static_cast<int32_t>(0x89AF0001u)>,
    ConstantInt<static_cast<int32_t>(0x89AF0002u)>,
    ConstantInt<static_cast<int32_t>(0x89AF0003u)>,
};

constexpr int kErrImage = 9;
// Tips longer than 63 bytes are cut, both in Construct and in SetTip.
constexpr size_t kMaxTip = 63;
constexpr int32_t kButtons[4] = {0, static_cast<int32_t>(0x89AF0001u), static_cast<int32_t>(0x89AF0002u),
                                 static_cast<int32_t>(0x89AF0003u)};

// Shared by all tray icons: numbers start at 1 and each Construct takes the next one. The flag
// lets the missing-area message appear at most once per process.
std::atomic<int> g_lastNumber{0};
std::atomic<bool> g_noAreaSaid{false};

class CITrayIcon final : public CIBaseClassImpl, public IWindowHook {
public:
    CITrayIcon(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}

    void Construct() override {
        CInterpretor& x = *m_interpreter;
        CIWindow* owner = nullptr;
        CISurface* picture = nullptr;
        bool temporary = false;
        bool tipGiven = false;
        for (int i = 0; i < x.ArgCount(); ++i) {
            const CValue& a = x.Arg(i);
            // Default arguments are skipped and do not count as the tip.
            if (a.IsDefault()) continue;
            if (a.IsObjectOfClass(kClassWindow)) {
                // A second window, or a second picture of either kind, raises.
                if (owner != nullptr) Raise(kErrArgumentType);
                owner = static_cast<CIWindow*>(a.Object());
            } else if (a.IsObjectOfClass(kClassSurface)) {
                if (picture != nullptr) Raise(kErrArgumentType);
                picture = static_cast<CISurface*>(a.Object());
            } else if (a.Type() == VALUE_STRING && !tipGiven) {
                // The first text is the tip; a later one names an image of the banks.
                m_tip = x.ArgText(i);
                if (m_tip.size() > kMaxTip) m_tip.resize(kMaxTip);
                tipGiven = true;
            } else if (a.Type() == VALUE_STRING || a.Type() == VALUE_INTEGER) {
                if (picture != nullptr) Raise(kErrArgumentType);
                picture = LoadImage(i);
                temporary = true;
            } else {
                Raise(kErrArgumentType);
            }
        }
        try {
            // Without an owner argument, the last live top-level window with a native window is
            // used; if there is none, construction raises.
            if (owner == nullptr) owner = MainWindow();
            if (owner == nullptr) Raise(kErrArgumentType);
            m_owner.SetObject(owner);
            // A number is taken even when no icon is made.
            m_number = ++g_lastNumber;
            Platform* host = x.Host();
            // Without a host, a window service or the owner's native window, m_icon stays empty.
            if (host != nullptr && host->windows && owner->Native() != nullptr) {
                m_icon = host->windows->CreateTrayIcon(owner->Native(), m_number);
            }
            if (!m_icon) {
                if (!g_noAreaSaid.exchange(true)) {
                    std::fprintf(stderr, "kestrel: the desktop has no notification area: tray icons are not shown\n");
                }
            } else {
                if (tipGiven) m_icon->SetTip(m_tip);
                // An empty picture leaves the icon without an image.
                if (picture != nullptr && !picture->Pixels().IsEmpty()) m_icon->SetImage(*picture->Pixels());
            }
            // The hook is added even when there is no icon.
            owner->AddHook(this);
        } catch (...) {
            // Only an image loaded here is destroyed, on both paths; a Surface passed in by the
            // script is left alone.
            if (temporary) picture->Destroy(0);
            throw;
        }
        if (temporary) picture->Destroy(0);
        Register();
    }

    void Destroy(uint32_t flags) override {
        // Unhooking comes first, so the window no longer reaches this object once its owner and
        // icon are dropped.
        if (auto* owner = static_cast<CIWindow*>(m_owner.Object())) owner->RemoveHook(this);
        m_owner.Release();
        m_icon.reset();
        CIBaseClassImpl::Destroy(flags);
    }
    bool IsKeptAlive() override { return true; }
    bool DependsOn(CIBaseClassImpl* object) override {
        // Reports the dependency on its owner only once, while m_mark is 0, and then sets it. Any
        // other object, or a repeat, answers false.
        if (object == nullptr || object != m_owner.Object() || m_mark != 0) return false;
        m_mark = 1;
        return true;
    }

    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        switch (member) {
            case kOnMouseMove: m_onMove = x.TakeHandlerAssignment(); return;
            case kOnMouseDown: m_onDown = x.TakeHandlerAssignment(); return;
            case kOnMouseUp: m_onUp = x.TakeHandlerAssignment(); return;
            case kOnMouseDblClick: m_onDblClick = x.TakeHandlerAssignment(); return;
            case kSetIcon: {
                const CValue& a = x.Arg(0);
                // Anything but a Surface raises. With no native icon, or an empty surface, the
                // call changes nothing.
                if (!a.IsObjectOfClass(kClassSurface)) Raise(kErrArgumentType);
                auto* s = static_cast<CISurface*>(a.Object());
                if (m_icon && !s->Pixels().IsEmpty()) m_icon->SetImage(*s->Pixels());
                return;
            }
            case kSetTip:
                // No argument clears the tip. The tip is stored even without an icon, so Tip still
                // reports it.
                if (x.ArgIsDefault(0)) {
                    m_tip.clear();
                } else if (ArgIsText(x, 0)) {
                    m_tip = x.ArgText(0);
                    if (m_tip.size() > kMaxTip) m_tip.resize(kMaxTip);
                } else {
                    Raise(kErrArgumentType);
                }
                if (m_icon) m_icon->SetTip(m_tip);
                return;
            default: return;
        }
    }

    // The owner window's hook: the mouse on this icon.
    bool HandleWindowEvent(CIWindow&, const WindowEvent& e) override {
        // Answers false for events of other kinds and for other icons' numbers. The icon number
        // travels in e.key and the action in e.delta.
        if (e.kind != WindowEventKind::kTray || static_cast<int>(e.key) != m_number) return false;
        const auto action = static_cast<TrayAction>(e.delta);
        // Any action other than move, down or up is taken as a double click.
        FunctionInfo* handler = action == TrayAction::kMove   ? m_onMove
                                : action == TrayAction::kDown ? m_onDown
                                : action == TrayAction::kUp   ? m_onUp
                                                              : m_onDblClick;
        // An event for this icon counts as handled even when no handler is set.
        if (handler == nullptr) return true;
        CValue self, px, py, button;
        self.SetObject(this);
        px.SetInt(e.x);
        py.SetInt(e.y);
        // Button codes outside 0..3 are clamped, so a stray 5 reports the same value as 3.
        button.SetInt(kButtons[std::clamp(e.button, 0, 3)]);
        const CValue* args[4] = {&self, &px, &py, &button};
        // Move handlers get three arguments (icon, x, y); the others also get the button.
        m_interpreter->PostEvent(handler, this, args, action == TrayAction::kMove ? 3 : 4);
        return true;
    }

    const std::string& Tip() const { return m_tip; }
    bool HasIcon() const { return m_icon != nullptr; }

private:
    // Walks every Window and keeps the last one that matches, so the last qualifying window in
    // class order wins.
    CIWindow* MainWindow() {
        CInterpretor& x = *m_interpreter;
        CIWindow* found = nullptr;
        for (CIBaseClassImpl* o = x.FirstObject(kClassWindow); o != nullptr; o = o->m_nextInClass) {
            auto* w = static_cast<CIWindow*>(o);
            if (w->Alive() && w->ParentWindow() == nullptr && w->Native() != nullptr) found = w;
        }
        return found;
    }

    // An image of the program's banks, loaded as a Surface for the time it takes to make the icon.
    CISurface* LoadImage(int index) {
        CInterpretor& x = *m_interpreter;
        ClassDescriptor* d = x.Descriptor(kClassSurface);
        if (d == nullptr || d->create == nullptr) Raise(kErrImage);
        // Rewrites the current argument frame so the Surface constructor sees the image as its
        // only argument, then restores the first slot and the count.
        CValue* frame = x.ArgFrame(x.m_argLevel);
        const int savedCount = x.ArgCount();
        CValue saved;
        saved.CopyFrom(frame[0]);
        frame[0].CopyFrom(frame[index]);
        x.SetArgCount(x.m_argLevel, 1);
        auto* surface = static_cast<CISurface*>(d->create(x, *d));
        auto restore = [&] {
            frame[0].CopyFrom(saved);
            x.SetArgCount(x.m_argLevel, savedCount);
        };
        try {
            surface->Construct();
        } catch (...) {
            restore();
            surface->Destroy(0);
            Raise(kErrImage);
        }
        restore();
        return surface;
    }

    CValue m_owner;
    std::unique_ptr<ITrayIcon> m_icon;
    // Matched against e.key in HandleWindowEvent; it stays 0 until Construct takes a number.
    int m_number = 0;
    std::string m_tip;
    FunctionInfo* m_onMove = nullptr;
    FunctionInfo* m_onDown = nullptr;
    FunctionInfo* m_onUp = nullptr;
    FunctionInfo* m_onDblClick = nullptr;
};

}  // namespace

extern const ClassDefinition kTrayIconClass = {
    kClassTrayIcon, kTrayIconTable, std::size(kTrayIconTable), kTrayIconSplit, kTrayIconConstants,
    std::size(kTrayIconConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITrayIcon(x, d); },
};

}  // namespace kestrel
