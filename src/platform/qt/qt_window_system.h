// The Qt back end of the window system: each INativeWindow is a QWidget that paints the
// window's picture (a 32-bit image the presented surfaces are copied into) and turns Qt's
// events into WindowEvent records queued for the event pump. Qt headers stay in this folder
// and in start-up.
#pragma once
#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/event_pump.h"
#include "platform/message_box.h"
#include "platform/screen.h"
#include "graphics/text_renderer.h"
#include "platform/window_event_queue.h"
#include "platform/window_system.h"

class QTimer;
class QWindow;

namespace kestrel {

class QtWindowSystem;
class QtNativeWindow;

// Qt window flags for Windows style words: `child` for a window inside its parent's client
// area, `closeBox` for whether the close button is offered.
Qt::WindowFlags QtWindowFlags(uint32_t style, uint32_t exStyle, bool child, bool closeBox);

// The widget of one window.
class QtWindowWidget final : public QWidget {
public:
    QtWindowWidget(QtNativeWindow& owner, QWidget* parent, Qt::WindowFlags flags);
    QtNativeWindow& Owner() const { return m_owner; }
    QImage& Picture() { return m_picture; }
    // Where the picture is shown inside the widget (all of it, or letterboxed in full screen).
    QRect PictureRect() const;
    // A 32-bit surface is shown from its own pixels, which the widget keeps alive while it shows
    // them; without one the picture (a copy of what was presented) is shown.
    void ShowSource(const uint8_t* pixels, int width, int height, int pitch, std::shared_ptr<const uint8_t> keep);
    void DropSource() { m_source = QImage(); }
    bool HasSource() const { return !m_source.isNull(); }
    const QImage& Shown() const { return m_source.isNull() ? m_picture : m_source; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void PostMouse(WindowEventKind kind, QMouseEvent* e);

    QtNativeWindow& m_owner;
    QImage m_picture;
    QImage m_source;
    int m_wheel = 0;  // wheel movement not yet reported (less than a notch of 120)
};

class QtNativeWindow final : public INativeWindow {
public:
    QtNativeWindow(QtWindowSystem& system, const NativeWindowParams& params, IWindowListener* listener);
    ~QtNativeWindow() override;

    void SetClientRect(int x, int y, int width, int height) override;
    cRect ClientRect() override;
    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override;
    void Show(int showCommand) override;
    bool IsVisible() override;
    bool IsMinimized() override;
    bool IsMaximized() override;
    void SetTitle(std::string_view title) override;
    std::string Title() override;
    void SetStyle(uint32_t style, uint32_t exStyle) override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() override;
    void SetFocus() override;
    bool HasFocus() override;
    void Activate() override;
    void SetZOrder(int where) override;
    void SetCursor(SystemCursor cursor) override;
    void SetCursorImage(const cBitmap& image, uint32_t transparent, int hotX, int hotY) override;
    void SetIcon(const cBitmap& image, int size) override;
    void SetShape(const std::vector<cRect>& rectangles) override;
    void CaptureMouse(bool capture) override;
    bool HasMouseCapture() override;
    void AcceptDrops(bool accept) override;
    void Flash(bool invert) override;
    void EnableCloseBox(bool enable) override;
    void SetFullScreen(bool on) override;
    void Present(const cBitmap& image, const cRect* rectangles, size_t count) override;
    void FillBackground(uint32_t color) override;
    bool Grab(std::vector<uint32_t>& pixels, int& width, int& height) override;
    void MousePosition(int& x, int& y) override;
    void ClientToScreen(int& x, int& y) override;
    void ScreenToClient(int& x, int& y) override;
    void SetMenuBar(INativeMenu* menu) override;

    // ---- for the widget, the pump and tests ----
    QWidget* MenuBarWidget() const { return m_menuBar.data(); }
    // The strip along the top of the widget that the menu bar takes: the client area (the
    // picture, mouse positions, the places of child windows and controls) starts below it.
    int Strip() const { return m_fullScreen ? 0 : m_strip; }
    QtWindowWidget* Widget() const { return m_widget.data(); }
    bool IsChild() const { return m_child; }
    bool FullScreen() const { return m_fullScreen; }
    bool CloseBoxEnabled() const { return m_closeBox; }
    bool DropsAccepted() const { return m_acceptDrops; }
    uint32_t BackgroundRgb() const { return m_backgroundRgb; }
    // A point of the widget in client coordinates of the picture (full screen maps back).
    QPoint ToClient(QPointF widgetPoint) const;
    void Post(WindowEvent event);
    // The close request was accepted: the widget goes and kDestroyed follows.
    void DestroyByHost();
    // Qt told the widget that its size changed (not in full screen).
    void WidgetResized(int width, int height);
    // The window manager placed the window: its frame serves as the frame of later windows.
    void NoteFrame();
    // With vertical sync: paints what Present left for the display's next frame.
    void FlushFrame();
    bool FramePending() const { return !m_pendingUpdate.isEmpty(); }

private:
    void ApplyFlags();
    void ApplyLimits(int width, int height);
    // The widget's rectangle in its parent for a client rectangle, and back (the strip at its
    // top, the parent's strip when it is a child).
    QRect WidgetRect(int x, int y, int width, int height, int strip) const;
    cRect ClientOf(const QRect& widgetRect, int strip) const;
    // The menu bar's strip grows or shrinks: the client area keeps its place in the widget's
    // bottom part, and what lies in it moves with it.
    void ChangeStrip(int strip);

    QtWindowSystem& m_system;
    IWindowListener* m_listener;
    QPointer<QtWindowWidget> m_widget;
    bool m_child = false;
    uint32_t m_style = 0;
    uint32_t m_exStyle = 0;
    bool m_closeBox = true;
    bool m_fullScreen = false;
    bool m_acceptDrops = false;
    bool m_destroyedByHost = false;
    bool m_deleting = false;
    QRect m_normalGeometry;  // the client rectangle while full screen
    int m_minWidth = 0;
    int m_minHeight = 0;
    int m_maxWidth = QWIDGETSIZE_MAX;
    int m_maxHeight = QWIDGETSIZE_MAX;
    uint32_t m_backgroundRgb = 0xFFFFFF;
    std::unique_ptr<QPixmap> m_smallIcon;
    std::unique_ptr<QPixmap> m_bigIcon;
    QRegion m_pendingUpdate;  // with vertical sync: what the next frame shows
    QPointer<QWidget> m_menuBar;
    int m_strip = 0;
};

// The top of the client area in a widget that holds windows and controls: below the menu bar
// of a window's widget, else 0.
int ClientTop(const QWidget* widget);

class QtWindowSystem final : public IWindowSystem {
public:
    QtWindowSystem();
    ~QtWindowSystem() override;

    std::unique_ptr<INativeWindow> CreateNativeWindow(const NativeWindowParams& params, IWindowListener* listener) override;
    void FrameSizes(uint32_t style, uint32_t exStyle, bool hasMenu, int& left, int& top, int& right,
                    int& bottom) override;
    int ScreenWidth() override;
    int ScreenHeight() override;
    int ScreenDepth() override;
    std::vector<ScreenMode> ScreenModes() override;
    void CursorPosition(int& x, int& y) override;
    void SetCursorPosition(int x, int y) override;
    int ShowCursor(bool show) override;
    bool CaptureScreen(cBitmap& target, int x, int y) override;
    void SetVerticalSync(bool on) override { m_verticalSync = on; }
    ITextRenderer& TextRenderer() override { return m_text ? *m_text : m_nullText; }
    bool Offscreen() override { return m_offscreen; }
    std::unique_ptr<INativeControl> CreateControl(const NativeControlParams& params, IWindowListener* listener) override;
    std::unique_ptr<INativeMenu> CreateMenu(bool menuBar) override;
    std::unique_ptr<ITrayIcon> CreateTrayIcon(INativeWindow* owner, int number) override;
    bool IsKeyDown(uint32_t virtualKey) override;
    bool InForeground() override;

    // The height of a menu bar of one line: the strip it takes at the top of a window.
    int MenuBarHeight();
    // The menus that exist (QtMenu), for their sub-menu links.
    std::vector<class QtMenu*>& Menus() { return m_menus; }
    // Keys seen going down and up anywhere in the program.
    void NoteKey(uint32_t virtualKey, bool down) {
        if (virtualKey < 256) m_keys[virtualKey] = down;
    }
    void ClearKeys() { std::fill(std::begin(m_keys), std::end(m_keys), false); }

    // The renderer with real fonts, once the Qt text renderer exists.
    void SetTextRenderer(std::unique_ptr<ITextRenderer> renderer) { m_text = std::move(renderer); }
    bool VerticalSync() const { return m_verticalSync; }
    int CursorCount() const { return m_cursorCount; }
    WindowEventQueue& Queue() { return m_queue; }
    const CHostInputState* InputState() override { return &m_queue.InputState(); }
    const std::vector<QtNativeWindow*>& Windows() const { return m_windows; }
    // A framed window was shown: the margins the window manager gave it serve later windows.
    void LearnFrame(const QMargins& margins);
    // Windows with vertical sync paint when this top-level window gets its update request.
    void WatchFrames(QWindow* window);

private:
    friend class QtNativeWindow;

    bool m_offscreen = true;
    bool m_verticalSync = false;
    int m_cursorCount = 0;
    bool m_cursorHidden = false;
    std::unique_ptr<QObject> m_frames;  // the update-request filter of vertical sync
    QMargins m_frame;
    bool m_frameKnown = false;
    std::vector<QtNativeWindow*> m_windows;
    WindowEventQueue m_queue;
    NullTextRenderer m_nullText;
    std::unique_ptr<ITextRenderer> m_text;
    std::unique_ptr<QObject> m_context;  // receiver of the screens' signals
    std::unique_ptr<QObject> m_keyFilter;
    bool m_keys[256] = {};
    std::vector<class QtMenu*> m_menus;
    int m_menuBarHeight = 0;
};

// The message pump over Qt's event loop: Qt's events are turned into records as Qt delivers
// them; DispatchOne hands out one record at a time to its window's listener.
class QtEventPump final : public IEventPump {
public:
    explicit QtEventPump(QtWindowSystem& windows);
    ~QtEventPump() override;
    bool HasPending() override;
    bool DispatchOne() override;
    void WaitForInput(uint32_t ms) override;

private:
    QtWindowSystem& m_windows;
    std::unique_ptr<QTimer> m_timer;
};

// Message boxes with Qt's QMessageBox; off screen they print "CAPTION: TEXT" on standard
// error and answer the default button.
class QtMessageBoxes final : public IMessageBoxes {
public:
    explicit QtMessageBoxes(bool offscreen) : m_offscreen(offscreen) {}
    int Show(std::string_view text, std::string_view caption, uint32_t style) override;
    int ShowOwned(INativeWindow* owner, std::string_view text, std::string_view caption, uint32_t style) override;

private:
    bool m_offscreen;
};

// The screen as Qt reports it (depth, size); the 15-bit probe is answered from the depth.
class QtScreen final : public IScreen {
public:
    bool Available() override;
    int ReportedBits() override;
    uint32_t GetPixel(int x, int y) override;
    void SetPixel(int x, int y, uint32_t color) override;
    int Width() override;
    int Height() override;

private:
    uint32_t m_origin = 0;
};

}  // namespace kestrel
