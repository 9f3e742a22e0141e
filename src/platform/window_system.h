// Windows of the host as the Window class and the surfaces use them. The back end (Qt, or the
// headless one that keeps its windows in memory) turns the host's events into WindowEvent
// records and hands them to the window's listener from inside IEventPump::DispatchOne, never
// while script code runs; listeners only post script events and record state.
//
// Windows concepts are mapped, not emulated: styles arrive as the Windows style words that the
// Window class composes (scripts can read them back), show requests as Windows show commands,
// keys as virtual-key codes, and every size is a client size unless it says otherwise.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/rect.h"
#include "graphics/font.h"

namespace kestrel {

class cBitmap;
class ITextRenderer;
class INativeWindow;
class INativeControl;
class INativeMenu;
class ITrayIcon;
struct NativeControlParams;
class CHostInputState;

// Windows style bits the back ends understand.
inline constexpr uint32_t kWsPopup = 0x80000000u;
inline constexpr uint32_t kWsChild = 0x40000000u;
inline constexpr uint32_t kWsMinimize = 0x20000000u;
inline constexpr uint32_t kWsVisible = 0x10000000u;
inline constexpr uint32_t kWsDisabled = 0x08000000u;
inline constexpr uint32_t kWsClipSiblings = 0x04000000u;
inline constexpr uint32_t kWsClipChildren = 0x02000000u;
inline constexpr uint32_t kWsMaximize = 0x01000000u;
inline constexpr uint32_t kWsCaption = 0x00C00000u;  // border and title bar
inline constexpr uint32_t kWsBorder = 0x00800000u;
inline constexpr uint32_t kWsDlgFrame = 0x00400000u;
inline constexpr uint32_t kWsVScroll = 0x00200000u;
inline constexpr uint32_t kWsHScroll = 0x00100000u;
inline constexpr uint32_t kWsSysMenu = 0x00080000u;
inline constexpr uint32_t kWsThickFrame = 0x00040000u;
inline constexpr uint32_t kWsMinimizeBox = 0x00020000u;
inline constexpr uint32_t kWsMaximizeBox = 0x00010000u;
inline constexpr uint32_t kWsTabStop = 0x00010000u;
inline constexpr uint32_t kWsExDlgModalFrame = 0x00000001u;
inline constexpr uint32_t kWsExTopMost = 0x00000008u;
inline constexpr uint32_t kWsExAcceptFiles = 0x00000010u;
inline constexpr uint32_t kWsExToolWindow = 0x00000080u;
inline constexpr uint32_t kWsExStaticEdge = 0x00020000u;
inline constexpr uint32_t kWsExControlParent = 0x00010000u;

// Windows show commands.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShowMaximized = 3;
inline constexpr int kSwShow = 5;
inline constexpr int kSwMinimize = 6;
inline constexpr int kSwRestore = 9;

// System cursors, numbered as the Window class's cursor constants (ARROW 0 ... WAIT 10).
enum class SystemCursor : int { kArrow = 0, kCross, kIBeam, kNo, kSizeAll, kSizeNeSw, kSizeNs, kSizeNwSe, kSizeWe, kUpArrow, kWait };

struct NativeWindowParams {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    // With kWsChild in the style: a child inside the parent's client area. Without it: an
    // owned top-level window (a fake child), or a free one when there is no parent.
    INativeWindow* parent = nullptr;
    // Client position (screen coordinates, or the parent's client coordinates for a child)
    // and client size.
    int x = 0;
    int y = 0;
    int width = 640;
    int height = 480;
    std::string title;  // Windows Latin-1 bytes
    bool hasMenu = false;
};

enum class WindowEventKind : uint8_t {
    kCloseRequest,   // the close box or the system menu's close: the listener's answer decides
    kDestroyed,      // the host destroyed the window (the object no longer owns it)
    kResized,        // width, height: the new client size (also while the user drags a border)
    kMoved,          // x, y: the new client position
    kMinimized,
    kMaximized,
    kRestored,
    kMouseDown,      // x, y (client), button: 1 left, 2 middle, 3 right
    kMouseUp,
    kDoubleClick,
    kMouseMove,      // x, y
    kMouseWheel,     // delta: multiples of 120, positive away from the user
    kKeyDown,        // key: virtual-key code, modifiers: 1 shift, 2 control, 4 alt
    kKeyUp,
    kCharacter,      // character: one Latin-1 byte (8 backspace, 13 return)
    kFocusIn,
    kFocusOut,
    kActivated,
    kDeactivated,
    kShown,
    kHidden,
    kDropFiles,      // files, x, y: the drop point in client coordinates
    kDisplayChange,  // x: bits per pixel, width, height: the screen's new size
    kNotify,         // a control's notification: key the code (ControlNotify), x and y its values
    kCommand,        // a menu item was chosen: key its identifier
    kTray,           // a tray icon of this window: key its number, x, y, button, delta the action
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::kMouseMove;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int button = 0;
    int delta = 0;
    uint32_t key = 0;
    uint32_t modifiers = 0;
    uint32_t character = 0;
    std::vector<std::string> files;
};

class IWindowListener {
public:
    virtual ~IWindowListener() = default;
    // The result matters for kCloseRequest only: true lets the back end destroy the window
    // (a kDestroyed event follows).
    virtual bool OnWindowEvent(INativeWindow& window, const WindowEvent& event) = 0;
};

// One host window. Destroying the object destroys the window without a kDestroyed event.
class INativeWindow {
public:
    virtual ~INativeWindow() = default;

    virtual void SetClientRect(int x, int y, int width, int height) = 0;
    virtual cRect ClientRect() = 0;
    // Outer size limits in client terms (0 and INT_MAX: none); the user's resizing stays within.
    virtual void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) = 0;
    virtual void Show(int showCommand) = 0;
    virtual bool IsVisible() = 0;
    virtual bool IsMinimized() = 0;
    virtual bool IsMaximized() = 0;
    virtual void SetTitle(std::string_view title) = 0;
    virtual std::string Title() = 0;
    virtual void SetStyle(uint32_t style, uint32_t exStyle) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() = 0;
    virtual void SetFocus() = 0;
    virtual bool HasFocus() = 0;
    virtual void Activate() = 0;
    // 0 top, 1 bottom, 2 top-most, 3 no longer top-most.
    virtual void SetZOrder(int where) = 0;
    virtual void SetCursor(SystemCursor cursor) = 0;
    // A cursor made from an image: pixels of the transparent colour (0x00BBGGRR) are see-through.
    virtual void SetCursorImage(const cBitmap& image, uint32_t transparent, int hotX, int hotY) = 0;
    virtual void SetIcon(const cBitmap& image, int size) = 0;
    // The window's shape as a union of rectangles in client coordinates; empty: no shape.
    virtual void SetShape(const std::vector<cRect>& rectangles) = 0;
    virtual void CaptureMouse(bool capture) = 0;
    virtual bool HasMouseCapture() = 0;
    virtual void AcceptDrops(bool accept) = 0;
    virtual void Flash(bool invert) = 0;
    virtual void EnableCloseBox(bool enable) = 0;
    // Full screen: the window covers the screen and shows its image scaled to fill it,
    // keeping the aspect; false returns to the window.
    virtual void SetFullScreen(bool on) = 0;
    // Copies the rectangles of the image (client coordinates; any depth, 8 bits through the
    // image's palette) to the window and shows them.
    virtual void Present(const cBitmap& image, const cRect* rectangles, size_t count) = 0;
    // Fills the rectangle of the client area with a colour (0x00BBGGRR), as an erased
    // background shows before the first image arrives.
    virtual void FillBackground(uint32_t color) = 0;
    // The client area as it is shown: 0x00RRGGBB pixels, rows top to bottom.
    virtual bool Grab(std::vector<uint32_t>& pixels, int& width, int& height) = 0;
    // The mouse position in client coordinates.
    virtual void MousePosition(int& x, int& y) = 0;
    virtual void ClientToScreen(int& x, int& y) = 0;
    virtual void ScreenToClient(int& x, int& y) = 0;
    // The menu bar shown above the client area (null: none). The window does not own it.
    virtual void SetMenuBar(INativeMenu* /*menu*/) {}
};

struct ScreenMode {
    int width = 0;
    int height = 0;
    int depth = 0;
};

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;
    // Null when the host refuses the window.
    virtual std::unique_ptr<INativeWindow> CreateNativeWindow(const NativeWindowParams& params, IWindowListener* listener) = 0;
    // The frame a window of these styles gets around its client area (left, top, right, bottom
    // thickness in pixels).
    virtual void FrameSizes(uint32_t style, uint32_t exStyle, bool hasMenu, int& left, int& top, int& right,
                            int& bottom) = 0;
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    virtual int ScreenDepth() = 0;
    virtual std::vector<ScreenMode> ScreenModes() = 0;
    virtual void CursorPosition(int& x, int& y) = 0;
    virtual void SetCursorPosition(int x, int y) = 0;
    // The keys and mouse buttons held in the program's windows; null when not followed.
    virtual const CHostInputState* InputState() { return nullptr; }
    // Changes the cursor's show count by +1 or -1 and answers the new count (shown at 0 and above).
    virtual int ShowCursor(bool show) = 0;
    // Copies a rectangle of the screen into the bitmap (at its top-left corner).
    virtual bool CaptureScreen(cBitmap& target, int x, int y) = 0;
    virtual void SetVerticalSync(bool on) = 0;
    virtual ITextRenderer& TextRenderer() = 0;
    // True when nothing reaches a real display (the offscreen or the headless back end).
    virtual bool Offscreen() = 0;

    // ---- controls, menus, tray icons (native_controls.h) ----
    // Null when the host refuses the control.
    virtual std::unique_ptr<INativeControl> CreateControl(const NativeControlParams& params,
                                                          IWindowListener* listener) = 0;
    virtual std::unique_ptr<INativeMenu> CreateMenu(bool menuBar) = 0;
    // Null when the desktop has no notification area. Events go to the owner's listener.
    virtual std::unique_ptr<ITrayIcon> CreateTrayIcon(INativeWindow* owner, int number) = 0;

    // ---- the keyboard and the mouse buttons ----
    // Whether the key (a virtual-key code; 1, 2 and 4 the mouse buttons) is down now.
    virtual bool IsKeyDown(uint32_t virtualKey) = 0;
    // Whether one of the program's windows is active (or the program has none).
    virtual bool InForeground() = 0;
};

}  // namespace kestrel
