/*
 * Keeps windows as plain records in memory so tests can drive and inspect them. Each
 * HeadlessNativeWindow adds itself to its HeadlessWindowSystem's list when it is made. When
 * deleted, it removes itself and every pointer to it that the system and other windows hold.
 * Changes of size, position, visibility, activation and focus are posted as events to the system's
 * shared queue. HeadlessWindowPump::DispatchOne hands these one at a time to each window's
 * listener, and destroys a window whose listener accepts a close request. The picture is a
 * 0x00RRGGBB buffer that Present fills and that Grab, PixelAt and CaptureScreen read back.
 */
#include "platform/headless/headless_windows.h"

#include <algorithm>

#include "graphics/bitmap.h"
#include "graphics/pixel.h"
#include "platform/clock.h"
#include "platform/frame_copy.h"
#include "platform/headless/headless_controls.h"

namespace kestrel {

// ---- HeadlessNativeWindow ----

HeadlessNativeWindow::HeadlessNativeWindow(HeadlessWindowSystem& system, const NativeWindowParams& params,
                                           IWindowListener* listener)
    : m_system(system), m_listener(listener), m_title(params.title), m_style(params.style), m_exStyle(params.exStyle) {
    // params.parent must be a window made by this back end, or null.
    m_parent = static_cast<HeadlessNativeWindow*>(params.parent);
    // Negative sizes are taken as 0.
    m_rect = cRect{params.x, params.y, std::max(0, params.width), std::max(0, params.height)};
    m_enabled = (params.style & kWsDisabled) == 0;
    // With no old pixels yet, this only fills the new buffer with the background.
    ResizeImage(m_rect.w, m_rect.h);
    // The system's list keeps windows in creation order, which CaptureScreen stacks oldest below.
    m_system.m_windows.push_back(this);
}

// Removes every pointer to this window that others hold. Children lose their parent, controls hear
// that theirs is gone, and focus, activation, capture and waiting events are dropped.
HeadlessNativeWindow::~HeadlessNativeWindow() {
    auto& windows = m_system.m_windows;
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    for (HeadlessNativeWindow* w : windows) {
        if (w->m_parent == this) w->m_parent = nullptr;
    }
    for (HeadlessNativeControl* c : m_system.m_controls) {
        if (c->Parent() == this) c->NoteParentGone();
    }
    m_system.Forget(this);
    if (m_system.m_active == this) m_system.m_active = nullptr;
    if (m_system.m_capture == this) m_system.m_capture = nullptr;
    m_system.m_queue.Forget(this);
}

void HeadlessNativeWindow::Post(WindowEventKind kind) {
    WindowEvent e;
    e.kind = kind;
    m_system.m_queue.Post(this, m_listener, std::move(e));
}

// Reads m_rect.w as the old width, so it must run before m_rect changes. The overlap of old and
// new is kept and the rest filled with the background: going from 4 × 3 to 2 × 5 keeps 2 pixels of
// each of rows 0 to 2 and fills rows 3 and 4.
void HeadlessNativeWindow::ResizeImage(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), m_background);
    const int oldWidth = m_rect.w;
    const int oldHeight = m_pixels.empty() ? 0 : static_cast<int>(m_pixels.size() / std::max(1, oldWidth));
    for (int y = 0; y < std::min(height, oldHeight); ++y) {
        std::copy_n(m_pixels.begin() + static_cast<ptrdiff_t>(y) * oldWidth, std::min(width, oldWidth),
                    pixels.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    m_pixels = std::move(pixels);
}

void HeadlessNativeWindow::SetClientRect(int x, int y, int width, int height) {
    // The limits are put in order before clamping, as std::clamp needs low ≤ high: with min 100
    // and max 50, the width is held to 50–100.
    width = std::clamp(width, std::min(m_minWidth, m_maxWidth), std::max(m_minWidth, m_maxWidth));
    height = std::clamp(height, std::min(m_minHeight, m_maxHeight), std::max(m_minHeight, m_maxHeight));
    width = std::max(0, width);
    height = std::max(0, height);
    const bool moved = x != m_rect.x || y != m_rect.y;
    const bool sized = width != m_rect.w || height != m_rect.h;
    if (sized) {
        // The old picture stays where it fits, as the pixels of a resized window do.
        ResizeImage(width, height);
    }
    m_rect = cRect{x, y, width, height};
    // Resized is queued before Moved, and an unchanged rectangle queues nothing.
    if (sized) {
        WindowEvent e;
        e.kind = WindowEventKind::kResized;
        e.width = width;
        e.height = height;
        m_system.m_queue.Post(this, m_listener, std::move(e));
    }
    if (moved) {
        WindowEvent e;
        e.kind = WindowEventKind::kMoved;
        e.x = x;
        e.y = y;
        m_system.m_queue.Post(this, m_listener, std::move(e));
    }
}

void HeadlessNativeWindow::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
    // Minimums below 0 become 0, and maximums are kept as given. The current size is not changed
    // until the next SetClientRect.
    m_minWidth = std::max(0, minWidth);
    m_minHeight = std::max(0, minHeight);
    m_maxWidth = maxWidth;
    m_maxHeight = maxHeight;
}

void HeadlessNativeWindow::SizeLimits(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) const {
    minWidth = m_minWidth;
    minHeight = m_minHeight;
    maxWidth = m_maxWidth;
    maxHeight = m_maxHeight;
}

// Only a change of visibility posts an event. Minimised and maximised states change silently, and
// commands not listed keep them as they were.
void HeadlessNativeWindow::Show(int showCommand) {
    const bool wasVisible = m_visible;
    switch (showCommand) {
        case kSwHide: m_visible = false; break;
        case kSwMinimize:
        case 2:   // show minimised
        case 7:   // show minimised, not active
            m_visible = true;
            m_minimized = true;
            m_maximized = false;
            break;
        case kSwShowMaximized:
            m_visible = true;
            m_minimized = false;
            m_maximized = true;
            break;
        case kSwShowNormal:
        case kSwRestore:
            m_visible = true;
            m_minimized = false;
            m_maximized = false;
            break;
        default: m_visible = true; break;
    }
    if (m_visible != wasVisible) Post(m_visible ? WindowEventKind::kShown : WindowEventKind::kHidden);
}

void HeadlessNativeWindow::SetStyle(uint32_t style, uint32_t exStyle) {
    m_style = style;
    m_exStyle = exStyle;
}

void HeadlessNativeWindow::SetFocus() { m_system.MoveFocus(this, m_listener); }

bool HeadlessNativeWindow::HasFocus() { return m_system.m_focus == this; }

// Deactivated for the old window is queued before Activated for this one; activating the window
// that is already active posts nothing.
void HeadlessNativeWindow::Activate() {
    HeadlessNativeWindow* old = m_system.m_active;
    if (old == this) return;
    m_system.m_active = this;
    if (old != nullptr) old->Post(WindowEventKind::kDeactivated);
    Post(WindowEventKind::kActivated);
}

// The request is recorded as given; only 2 and 3 change the style, setting or clearing the
// top-most bit.
void HeadlessNativeWindow::SetZOrder(int where) {
    m_zOrder = where;
    if (where == 2) m_exStyle |= kWsExTopMost;
    if (where == 3) m_exStyle &= ~kWsExTopMost;
}

// The picture is not kept, only the fact that an image cursor is set and its hot spot.
void HeadlessNativeWindow::SetCursorImage(const cBitmap&, uint32_t, int hotX, int hotY) {
    m_imageCursor = true;
    m_hotX = hotX;
    m_hotY = hotY;
}

// A size of 16 or less sets bit 0, and anything larger sets bit 1.
void HeadlessNativeWindow::SetIcon(const cBitmap&, int size) { m_iconSizes |= size <= 16 ? 1 : 2; }

// Capture is taken from any other window, but only the window holding it can release it.
void HeadlessNativeWindow::CaptureMouse(bool capture) {
    if (capture) {
        m_system.m_capture = this;
    } else if (m_system.m_capture == this) {
        m_system.m_capture = nullptr;
    }
}

bool HeadlessNativeWindow::HasMouseCapture() { return m_system.m_capture == this; }

// Each rectangle of image is copied into the stored pixels, whose rows are m_rect.w × 4 bytes
// apart; the call is counted even with no rectangles.
void HeadlessNativeWindow::Present(const cBitmap& image, const cRect* rectangles, size_t count) {
    ++m_presents;
    for (size_t i = 0; i < count; ++i) {
        CopyToRgb32(image, rectangles[i], reinterpret_cast<uint8_t*>(m_pixels.data()), m_rect.w * 4, m_rect.w,
                    m_rect.h, 0);
    }
}

void HeadlessNativeWindow::FillBackground(uint32_t color) {
    // The colour arrives with red and blue the other way round and is swapped to 0x00RRGGBB; later
    // resizes fill new area with it too.
    m_background = SwapRedBlue(color);
    std::fill(m_pixels.begin(), m_pixels.end(), m_background);
}

bool HeadlessNativeWindow::Grab(std::vector<uint32_t>& pixels, int& width, int& height) {
    if (!m_fullScreen) {
        // A window that is not full screen hands out a copy of its own pixels.
        pixels = m_pixels;
        width = m_rect.w;
        height = m_rect.h;
        return true;
    }
    // Full screen: the picture scaled to the screen, keeping its aspect, on black.
    width = m_system.m_width;
    height = m_system.m_height;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    if (m_rect.w <= 0 || m_rect.h <= 0) return true;
    // Nearest-neighbour scaling that keeps the aspect. A 200 × 100 window on a 1024 × 768 screen
    // becomes 1024 × 512, set 128 rows down, with 128 black rows above and below.
    const int64_t scaledW = std::min<int64_t>(width, int64_t{height} * m_rect.w / m_rect.h);
    const int64_t scaledH = std::min<int64_t>(height, int64_t{width} * m_rect.h / m_rect.w);
    const int64_t offX = (width - scaledW) / 2;
    const int64_t offY = (height - scaledH) / 2;
    for (int64_t y = 0; y < scaledH; ++y) {
        // Each target row and column picks its source in proportion, so row 256 of 512 reads
        // source row 50.
        const int64_t sy = y * m_rect.h / scaledH;
        for (int64_t x = 0; x < scaledW; ++x) {
            const int64_t sx = x * m_rect.w / scaledW;
            pixels[static_cast<size_t>((offY + y) * width + offX + x)] = m_pixels[static_cast<size_t>(sy * m_rect.w + sx)];
        }
    }
    return true;
}

uint32_t HeadlessNativeWindow::PixelAt(int x, int y) const {
    // Outside the client area, the answer is 0.
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return 0;
    return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_rect.w) + static_cast<size_t>(x)];
}

void HeadlessNativeWindow::MousePosition(int& x, int& y) {
    x = m_system.m_cursorX;
    y = m_system.m_cursorY;
    // The shared cursor position is in screen coordinates.
    ScreenToClient(x, y);
}

void HeadlessNativeWindow::ClientToScreen(int& x, int& y) {
    // Adds each window's position while climbing through the parents that are children; the first
    // window without kWsChild adds its own position and stops.
    for (HeadlessNativeWindow* w = this; w != nullptr; w = w->m_parent) {
        x += w->m_rect.x;
        y += w->m_rect.y;
        if ((w->m_style & kWsChild) == 0) break;  // a top-level window's position is on the screen
    }
}

// Subtracts the client origin on the screen, found by running ClientToScreen from 0, 0.
void HeadlessNativeWindow::ScreenToClient(int& x, int& y) {
    int ox = 0, oy = 0;
    ClientToScreen(ox, oy);
    x -= ox;
    y -= oy;
}

void HeadlessNativeWindow::DestroyByHost() {
    // A second call does nothing, which also ends the recursion through children.
    if (m_destroyed) return;
    m_destroyed = true;
    m_visible = false;
    // Children and owned windows go first, as the host destroys them with their parent.
    const std::vector<HeadlessNativeWindow*> windows = m_system.m_windows;
    // The list is walked as a copy, and the children's kDestroyed events are queued before this
    // window's.
    for (HeadlessNativeWindow* w : windows) {
        if (w->m_parent == this) w->DestroyByHost();
    }
    // Events still waiting for this window are dropped, so kDestroyed is the last it gets; the
    // window object itself stays until its owner deletes it.
    m_system.m_queue.Forget(this);
    Post(WindowEventKind::kDestroyed);
}

// ---- HeadlessWindowSystem ----

HeadlessWindowSystem::HeadlessWindowSystem(int screenDepth, int screenWidth, int screenHeight)
    : m_depth(screenDepth), m_width(screenWidth), m_height(screenHeight) {}

HeadlessWindowSystem::~HeadlessWindowSystem() = default;

std::unique_ptr<INativeWindow> HeadlessWindowSystem::CreateNativeWindow(const NativeWindowParams& params,
                                                                        IWindowListener* listener) {
    return std::make_unique<HeadlessNativeWindow>(*this, params, listener);
}

void HeadlessWindowSystem::FrameSizes(uint32_t style, uint32_t, bool hasMenu, int& left, int& top, int& right,
                                      int& bottom) {
    // There is no frame at all unless SimulateFrames was called. Edges are 4 for a thick frame, 3
    // for a full caption or dialog frame, and 1 for a border. A caption adds 19 to the top and a
    // menu another 19, so thick frame, caption and menu give 4, 42, 4, 4.
    left = top = right = bottom = 0;
    if (!m_frames) return;
    int edge = 0;
    if ((style & kWsThickFrame) != 0) {
        edge = 4;
    } else if ((style & kWsCaption) == kWsCaption || (style & kWsDlgFrame) != 0) {
        edge = 3;
    } else if ((style & kWsBorder) != 0) {
        edge = 1;
    }
    left = right = bottom = top = edge;
    if ((style & kWsCaption) == kWsCaption) top += 19;
    if (hasMenu) top += 19;
}

bool HeadlessWindowSystem::CaptureScreen(cBitmap& target, int x, int y) {
    // The screen is the desktop's black with the visible top-level windows on it, oldest below.
    target.FillRect(0, 0, target.Width(), target.Height(), 0);
    for (HeadlessNativeWindow* w : m_windows) {
        if (!w->IsVisible() || w->m_parent != nullptr || w->m_destroyed) continue;
        for (int row = 0; row < w->m_rect.h; ++row) {
            const int ty = w->m_rect.y + row - y;
            if (ty < 0 || ty >= target.Height()) continue;
            for (int col = 0; col < w->m_rect.w; ++col) {
                const int tx = w->m_rect.x + col - x;
                if (tx < 0 || tx >= target.Width()) continue;
                target.SetPixel(tx, ty, SwapRedBlue(w->PixelAt(col, row)));
            }
        }
    }
    return true;
}

void HeadlessWindowSystem::MoveFocus(INativeWindow* to, IWindowListener* listener) {
    INativeWindow* old = m_focus;
    // The old listener is saved before it is replaced, for the kFocusOut event.
    IWindowListener* oldListener = m_focusListener;
    // Moving focus to where it already is posts nothing; otherwise kFocusOut is queued before
    // kFocusIn.
    if (old == to) return;
    m_focus = to;
    m_focusListener = listener;
    if (old != nullptr) {
        WindowEvent e;
        e.kind = WindowEventKind::kFocusOut;
        m_queue.Post(old, oldListener, std::move(e));
    }
    if (to != nullptr) {
        WindowEvent e;
        e.kind = WindowEventKind::kFocusIn;
        m_queue.Post(to, listener, std::move(e));
    }
}

// Only the focus and waiting events are cleared here; activation and capture are not touched.
void HeadlessWindowSystem::Forget(INativeWindow* window) {
    if (m_focus == window) {
        m_focus = nullptr;
        m_focusListener = nullptr;
    }
    m_queue.Forget(window);
}

void HeadlessWindowSystem::Inject(INativeWindow* window, WindowEvent event) {
    // Key and button state changes even when the window is null or destroyed and no event is
    // queued.
    if (event.kind == WindowEventKind::kKeyDown || event.kind == WindowEventKind::kKeyUp) {
        SetKeyDown(event.key, event.kind == WindowEventKind::kKeyDown);
    }
    if ((event.kind == WindowEventKind::kMouseDown || event.kind == WindowEventKind::kMouseUp) && event.button >= 1 &&
        event.button <= 3) {
        // The buttons as the keys 1 (left), 4 (middle) and 2 (right).
        static constexpr uint32_t kButtonKeys[4] = {0, 1, 4, 2};
        SetKeyDown(kButtonKeys[event.button], event.kind == WindowEventKind::kMouseDown);
    }
    auto* w = static_cast<HeadlessNativeWindow*>(window);
    if (w == nullptr || w->m_destroyed) return;
    // Geometry and show state change before the event is queued, so a listener that asks sees the
    // new values. Unlike SetClientRect, an injected size ignores the size limits, and ResizeImage
    // runs first because it reads the old width.
    if (event.kind == WindowEventKind::kResized) {
        w->ResizeImage(event.width, event.height);
        w->m_rect.w = event.width;
        w->m_rect.h = event.height;
    } else if (event.kind == WindowEventKind::kMoved) {
        w->m_rect.x = event.x;
        w->m_rect.y = event.y;
    } else if (event.kind == WindowEventKind::kMinimized) {
        w->m_minimized = true;
        w->m_maximized = false;
    } else if (event.kind == WindowEventKind::kMaximized) {
        w->m_maximized = true;
        w->m_minimized = false;
    } else if (event.kind == WindowEventKind::kRestored) {
        w->m_maximized = w->m_minimized = false;
    }
    // The event goes to the window's own listener.
    m_queue.Post(w, w->m_listener, std::move(event));
}

// ---- HeadlessWindowPump ----

bool HeadlessWindowPump::DispatchOne() {
    // Always returns true; with no system or nothing queued, it does nothing.
    if (m_windows == nullptr) return true;
    WindowEventQueue::Entry entry;
    if (!m_windows->Queue().Take(entry)) return true;
    if (entry.event.kind != WindowEventKind::kCloseRequest) {
        entry.listener->OnWindowEvent(*entry.window, entry.event);
        return true;
    }
    // Only top-level windows are asked to close; a disabled close box does not ask.
    auto* w = static_cast<HeadlessNativeWindow*>(entry.window);
    // A close request is dropped when the close box is disabled; otherwise the window is destroyed
    // only when the listener returns true.
    if (!w->CloseBoxEnabled()) return true;
    if (entry.listener->OnWindowEvent(*entry.window, entry.event)) w->DestroyByHost();
    return true;
}

void HeadlessWindowPump::WaitForInput(uint32_t ms) {
    // Returns at once when events are waiting; otherwise it sleeps the whole ms on the clock.
    if (HasPending()) return;
    m_clock->SleepMs(ms);
}

}  // namespace kestrel
