// Windows kept in memory: the headless back end's IWindowSystem. A window remembers what was
// asked of it (position, show state, styles, cursor, shape, ...) and keeps the picture that
// Present copied into it as 32-bit pixels, which Grab returns. Tests inject input with Inject;
// the events reach the listeners through the headless event pump, as real input would.
#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_pump.h"
#include "platform/native_controls.h"
#include "graphics/text_renderer.h"
#include "platform/window_event_queue.h"
#include "platform/window_system.h"

namespace kestrel {

class HeadlessWindowSystem;
class HeadlessNativeControl;
class IClock;

// The tray icons of the headless desktop: what each shows, for tests.
struct HeadlessTrayIcon {
    INativeWindow* owner = nullptr;
    int number = 0;
    std::string tip;
    int imageWidth = 0;  // the size of the picture given last (0: none)
    int imageHeight = 0;
};
using HeadlessTrayIcons = std::vector<HeadlessTrayIcon*>;

class HeadlessNativeWindow final : public INativeWindow {
public:
    HeadlessNativeWindow(HeadlessWindowSystem& system, const NativeWindowParams& params, IWindowListener* listener);
    ~HeadlessNativeWindow() override;

    void SetClientRect(int x, int y, int width, int height) override;
    cRect ClientRect() override { return m_rect; }
    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override;
    void Show(int showCommand) override;
    bool IsVisible() override { return m_visible && (m_parent == nullptr || m_parent->IsVisible()); }
    bool IsMinimized() override { return m_minimized; }
    bool IsMaximized() override { return m_maximized; }
    void SetTitle(std::string_view title) override { m_title = title; }
    std::string Title() override { return m_title; }
    void SetStyle(uint32_t style, uint32_t exStyle) override;
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() override { return m_enabled; }
    void SetFocus() override;
    bool HasFocus() override;
    void Activate() override;
    void SetZOrder(int where) override;
    void SetCursor(SystemCursor cursor) override {
        m_cursor = cursor;
        m_imageCursor = false;
    }
    void SetCursorImage(const cBitmap& image, uint32_t transparent, int hotX, int hotY) override;
    void SetIcon(const cBitmap& image, int size) override;
    void SetShape(const std::vector<cRect>& rectangles) override { m_shape = rectangles; }
    void CaptureMouse(bool capture) override;
    bool HasMouseCapture() override;
    void AcceptDrops(bool accept) override { m_acceptDrops = accept; }
    void Flash(bool) override { ++m_flashes; }
    void EnableCloseBox(bool enable) override { m_closeBox = enable; }
    void SetFullScreen(bool on) override { m_fullScreen = on; }
    void Present(const cBitmap& image, const cRect* rectangles, size_t count) override;
    void FillBackground(uint32_t color) override;
    bool Grab(std::vector<uint32_t>& pixels, int& width, int& height) override;
    void MousePosition(int& x, int& y) override;
    void ClientToScreen(int& x, int& y) override;
    void ScreenToClient(int& x, int& y) override;
    void SetMenuBar(INativeMenu* menu) override { m_menuBar = menu; }

    // ---- what tests look at ----
    INativeMenu* MenuBar() const { return m_menuBar; }
    uint32_t Style() const { return m_style; }
    uint32_t ExStyle() const { return m_exStyle; }
    HeadlessNativeWindow* Parent() const { return m_parent; }
    SystemCursor Cursor() const { return m_cursor; }
    bool HasImageCursor() const { return m_imageCursor; }
    int CursorHotX() const { return m_hotX; }
    int CursorHotY() const { return m_hotY; }
    const std::vector<cRect>& Shape() const { return m_shape; }
    bool AcceptsDrops() const { return m_acceptDrops; }
    int Flashes() const { return m_flashes; }
    bool CloseBoxEnabled() const { return m_closeBox; }
    bool FullScreen() const { return m_fullScreen; }
    int ZOrderRequest() const { return m_zOrder; }
    int IconSizes() const { return m_iconSizes; }  // bit 0: 16 × 16 set, bit 1: 32 × 32 set
    int Presents() const { return m_presents; }
    void SizeLimits(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) const;
    IWindowListener* Listener() const { return m_listener; }
    // The window's pixel at client (x, y) as it was last presented, 0x00RRGGBB.
    uint32_t PixelAt(int x, int y) const;
    // Marks the window destroyed by the host (what a close request the listener accepts does).
    void DestroyByHost();
    bool DestroyedByHost() const { return m_destroyed; }

private:
    friend class HeadlessWindowSystem;
    void ResizeImage(int width, int height);
    void Post(WindowEventKind kind);

    HeadlessWindowSystem& m_system;
    IWindowListener* m_listener;
    HeadlessNativeWindow* m_parent = nullptr;
    cRect m_rect;
    bool m_visible = false;
    bool m_minimized = false;
    bool m_maximized = false;
    bool m_enabled = true;
    bool m_destroyed = false;
    std::string m_title;
    uint32_t m_style = 0;
    uint32_t m_exStyle = 0;
    SystemCursor m_cursor = SystemCursor::kArrow;
    bool m_imageCursor = false;
    int m_hotX = 0;
    int m_hotY = 0;
    std::vector<cRect> m_shape;
    bool m_acceptDrops = false;
    int m_flashes = 0;
    bool m_closeBox = true;
    bool m_fullScreen = false;
    int m_zOrder = -1;
    int m_iconSizes = 0;
    int m_presents = 0;
    int m_minWidth = 0;
    int m_minHeight = 0;
    int m_maxWidth = INT_MAX;
    int m_maxHeight = INT_MAX;
    uint32_t m_background = 0xFFFFFF;  // 0x00RRGGBB
    std::vector<uint32_t> m_pixels;    // m_rect.w × m_rect.h, 0x00RRGGBB
    INativeMenu* m_menuBar = nullptr;
};

class HeadlessWindowSystem final : public IWindowSystem {
public:
    explicit HeadlessWindowSystem(int screenDepth = 32, int screenWidth = 1024, int screenHeight = 768);
    ~HeadlessWindowSystem() override;

    std::unique_ptr<INativeWindow> CreateNativeWindow(const NativeWindowParams& params, IWindowListener* listener) override;
    void FrameSizes(uint32_t style, uint32_t exStyle, bool hasMenu, int& left, int& top, int& right,
                    int& bottom) override;
    int ScreenWidth() override { return m_width; }
    int ScreenHeight() override { return m_height; }
    int ScreenDepth() override { return m_depth; }
    std::vector<ScreenMode> ScreenModes() override { return {ScreenMode{m_width, m_height, m_depth}}; }
    void CursorPosition(int& x, int& y) override {
        x = m_cursorX;
        y = m_cursorY;
    }
    void SetCursorPosition(int x, int y) override {
        m_cursorX = x;
        m_cursorY = y;
    }
    int ShowCursor(bool show) override { return m_cursorCount += show ? 1 : -1; }
    bool CaptureScreen(cBitmap& target, int x, int y) override;
    void SetVerticalSync(bool on) override { m_verticalSync = on; }
    ITextRenderer& TextRenderer() override { return m_text; }
    bool Offscreen() override { return true; }
    std::unique_ptr<INativeControl> CreateControl(const NativeControlParams& params, IWindowListener* listener) override;
    std::unique_ptr<INativeMenu> CreateMenu(bool menuBar) override;
    std::unique_ptr<ITrayIcon> CreateTrayIcon(INativeWindow* owner, int number) override;
    bool IsKeyDown(uint32_t virtualKey) override { return virtualKey < 256 && m_keys[virtualKey]; }
    bool InForeground() override { return m_foreground; }

    // ---- for the controls ----
    // The keyboard focus moves to `to` (null: nowhere); both sides hear of it.
    void MoveFocus(INativeWindow* to, IWindowListener* listener);
    INativeWindow* Focus() const { return m_focus; }
    // A window or control goes: its focus and its waiting events with it.
    void Forget(INativeWindow* window);
    std::vector<HeadlessNativeControl*>& Controls() { return m_controls; }
    HeadlessTrayIcons& TrayIcons() { return m_trays; }

    // ---- for tests ----
    // Key and mouse-button states as IsKeyDown reports them (injected key events set them too).
    void SetKeyDown(uint32_t virtualKey, bool down) {
        if (virtualKey < 256) m_keys[virtualKey] = down;
    }
    void SetForeground(bool on) { m_foreground = on; }
    // Whether the desktop has a notification area (none unless a test says so).
    void SetTrayAvailable(bool on) { m_trayAvailable = on; }
    // The controls that exist, oldest first.
    const std::vector<HeadlessNativeControl*>& ControlList() const { return m_controls; }
    // Frames that windows with a caption or a border get (Windows-like sizes); without this call
    // windows have no frame, as in Qt's offscreen platform.
    void SimulateFrames(bool on) { m_frames = on; }
    // Queues an event for a window, as if the user had caused it.
    void Inject(INativeWindow* window, WindowEvent event);
    // The windows that exist, oldest first.
    const std::vector<HeadlessNativeWindow*>& Windows() const { return m_windows; }
    int CursorCount() const { return m_cursorCount; }
    bool VerticalSync() const { return m_verticalSync; }
    WindowEventQueue& Queue() { return m_queue; }
    const CHostInputState* InputState() override { return &m_queue.InputState(); }

private:
    friend class HeadlessNativeWindow;

    int m_depth;
    int m_width;
    int m_height;
    int m_cursorX = 0;
    int m_cursorY = 0;
    int m_cursorCount = 0;
    bool m_verticalSync = false;
    bool m_frames = false;
    INativeWindow* m_focus = nullptr;
    IWindowListener* m_focusListener = nullptr;
    HeadlessTrayIcons m_trays;
    bool m_keys[256] = {};
    bool m_foreground = true;
    bool m_trayAvailable = false;
    std::vector<HeadlessNativeControl*> m_controls;
    HeadlessNativeWindow* m_active = nullptr;
    HeadlessNativeWindow* m_capture = nullptr;
    std::vector<HeadlessNativeWindow*> m_windows;
    WindowEventQueue m_queue;
    NullTextRenderer m_text;
};

// The headless message pump: hands out the events the headless windows queued; waiting sleeps
// on the clock (no input can arrive while it sleeps).
class HeadlessWindowPump final : public IEventPump {
public:
    HeadlessWindowPump(HeadlessWindowSystem* windows, IClock* clock) : m_windows(windows), m_clock(clock) {}
    bool HasPending() override { return m_windows != nullptr && !m_windows->Queue().Empty(); }
    bool DispatchOne() override;
    void WaitForInput(uint32_t ms) override;

private:
    HeadlessWindowSystem* m_windows;
    IClock* m_clock;
};

}  // namespace kestrel
