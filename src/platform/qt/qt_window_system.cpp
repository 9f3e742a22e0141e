#include "platform/qt/qt_window_system.h"
#include "platform/qt/qt_controls.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/bitmap.h"
#include "graphics/pixel.h"
#include "platform/frame_copy.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_strings.h"

namespace kestrel {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

QImage BitmapToImage(const cBitmap& bitmap) {
    QImage image(std::max(1, bitmap.Width()), std::max(1, bitmap.Height()), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    CopyToRgb32(bitmap, bitmap.Bounds(), image.bits(), static_cast<int>(image.bytesPerLine()), image.width(),
                image.height(), kOpaque);
    return image;
}

Qt::CursorShape CursorShapeOf(SystemCursor cursor) {
    switch (cursor) {
        case SystemCursor::kCross: return Qt::CrossCursor;
        case SystemCursor::kIBeam: return Qt::IBeamCursor;
        case SystemCursor::kNo: return Qt::ForbiddenCursor;
        case SystemCursor::kSizeAll: return Qt::SizeAllCursor;
        case SystemCursor::kSizeNeSw: return Qt::SizeBDiagCursor;
        case SystemCursor::kSizeNs: return Qt::SizeVerCursor;
        case SystemCursor::kSizeNwSe: return Qt::SizeFDiagCursor;
        case SystemCursor::kSizeWe: return Qt::SizeHorCursor;
        case SystemCursor::kUpArrow: return Qt::UpArrowCursor;
        case SystemCursor::kWait: return Qt::WaitCursor;
        case SystemCursor::kArrow:
        default: return Qt::ArrowCursor;
    }
}

// X11 reports the depth of its visuals (24 for true colour in 32-bit pixels); scripts know the
// bits of a pixel.
int BitsPerPixel(int depth) { return depth == 24 ? 32 : depth; }

// Presents the frames that wait for the display: a window with vertical sync paints when Qt
// delivers the update request of its top-level window (in step with the display where the
// platform can do that).
class FrameFilter final : public QObject {
public:
    explicit FrameFilter(QtWindowSystem& system) : m_system(system) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            for (QtNativeWindow* w : m_system.Windows()) {
                QtWindowWidget* widget = w->Widget();
                if (widget != nullptr && widget->window()->windowHandle() == watched) w->FlushFrame();
            }
        }
        return false;
    }

private:
    QtWindowSystem& m_system;
};

}  // namespace

Qt::WindowFlags QtWindowFlags(uint32_t style, uint32_t exStyle, bool child, bool closeBox) {
    if (child) return Qt::Widget;
    Qt::WindowFlags flags = Qt::Window;
    if ((exStyle & kWsExToolWindow) != 0) {
        flags = Qt::Tool;
    } else if ((exStyle & kWsExDlgModalFrame) != 0) {
        flags = Qt::Dialog;
    }
    if ((style & kWsCaption) != kWsCaption) {
        // No title bar: Qt has no thin border of its own, so the window has no frame.
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if ((style & kWsSysMenu) != 0) {
            flags |= Qt::WindowSystemMenuHint;
            if (closeBox) flags |= Qt::WindowCloseButtonHint;
            if ((style & kWsMinimizeBox) != 0) flags |= Qt::WindowMinimizeButtonHint;
            if ((style & kWsMaximizeBox) != 0) flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    if ((exStyle & kWsExTopMost) != 0) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

// ---- QtWindowWidget ----

QtWindowWidget::QtWindowWidget(QtNativeWindow& owner, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_owner(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

QRect QtWindowWidget::PictureRect() const {
    if (!m_owner.FullScreen() || m_picture.isNull()) return QRect(QPoint(0, 0), m_picture.size());
    // Scaled to fill the screen, keeping the aspect, centred.
    const int64_t w = width(), h = height(), pw = m_picture.width(), ph = m_picture.height();
    const int64_t sw = std::min<int64_t>(w, h * pw / std::max<int64_t>(1, ph));
    const int64_t sh = std::min<int64_t>(h, w * ph / std::max<int64_t>(1, pw));
    return QRect(static_cast<int>((w - sw) / 2), static_cast<int>((h - sh) / 2), static_cast<int>(sw),
                 static_cast<int>(sh));
}

void QtWindowWidget::ShowSource(const uint8_t* pixels, int width, int height, int pitch,
                                std::shared_ptr<const uint8_t> keep) {
    if (m_source.constBits() == pixels && m_source.width() == width && m_source.height() == height &&
        m_source.bytesPerLine() == pitch)
        return;
    // The image holds the pixels' owner until Qt lets go of its last copy of the image.
    auto* holder = new std::shared_ptr<const uint8_t>(std::move(keep));
    m_source = QImage(
        pixels, width, height, pitch, QImage::Format_RGB32,
        [](void* info) { delete static_cast<std::shared_ptr<const uint8_t>*>(info); }, holder);
}

void QtWindowWidget::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QImage& shown = Shown();
    if (m_owner.FullScreen()) {
        const QRect target = PictureRect();
        const QRegion outside = QRegion(rect()).subtracted(target);
        for (const QRect& r : outside) painter.fillRect(r, Qt::black);
        painter.drawImage(target, shown, QRect(QPoint(0, 0), m_picture.size()));
        return;
    }
    // The picture starts below the menu bar's strip.
    const int top = m_owner.Strip();
    const QRect picture(QPoint(0, top), shown.size());
    for (const QRect& r : e->region()) {
        if (picture.contains(r)) {
            painter.drawImage(r.topLeft(), shown, r.translated(0, -top));
            continue;
        }
        // Beyond the picture (a size not reported yet, the strip under the bar): the background.
        const QRect inside = r.intersected(picture);
        if (!inside.isEmpty()) painter.drawImage(inside.topLeft(), shown, inside.translated(0, -top));
        for (const QRect& rest : QRegion(r).subtracted(QRegion(inside)))
            painter.fillRect(rest, QColor::fromRgb(m_owner.BackgroundRgb()));
    }
}

bool QtWindowWidget::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::WindowActivate: {
            WindowEvent ev;
            ev.kind = WindowEventKind::kActivated;
            m_owner.Post(ev);
            break;
        }
        case QEvent::WindowDeactivate: {
            WindowEvent ev;
            ev.kind = WindowEventKind::kDeactivated;
            m_owner.Post(ev);
            break;
        }
        default: break;
    }
    return QWidget::event(e);
}

void QtWindowWidget::resizeEvent(QResizeEvent*) {
    if (QWidget* bar = m_owner.MenuBarWidget()) bar->setGeometry(0, 0, width(), m_owner.Strip());
    if (!m_owner.FullScreen()) m_owner.WidgetResized(width(), std::max(0, height() - m_owner.Strip()));
    if (isWindow() && isVisible()) m_owner.NoteFrame();
}

void QtWindowWidget::moveEvent(QMoveEvent*) {
    if (m_owner.FullScreen()) return;
    WindowEvent ev;
    ev.kind = WindowEventKind::kMoved;
    const cRect client = m_owner.ClientRect();
    ev.x = client.x;
    ev.y = client.y;
    m_owner.Post(ev);
    if (isWindow() && isVisible()) m_owner.NoteFrame();
}

void QtWindowWidget::closeEvent(QCloseEvent* e) {
    // The runtime never closes a widget itself: this is the user or the system asking. The
    // listener answers when the pump hands the request out.
    e->ignore();
    if (!m_owner.CloseBoxEnabled()) return;
    WindowEvent ev;
    ev.kind = WindowEventKind::kCloseRequest;
    m_owner.Post(ev);
}

void QtWindowWidget::PostMouse(WindowEventKind kind, QMouseEvent* e) {
    WindowEvent ev;
    ev.kind = kind;
    const QPoint p = m_owner.ToClient(e->position());
    ev.x = p.x();
    ev.y = p.y();
    if (kind != WindowEventKind::kMouseMove) {
        switch (e->button()) {
            case Qt::LeftButton: ev.button = 1; break;
            case Qt::MiddleButton: ev.button = 2; break;
            case Qt::RightButton: ev.button = 3; break;
            default: return;
        }
    }
    ev.modifiers = ModifierFlagsFromQt(e->modifiers());
    m_owner.Post(ev);
}

void QtWindowWidget::mousePressEvent(QMouseEvent* e) { PostMouse(WindowEventKind::kMouseDown, e); }
void QtWindowWidget::mouseReleaseEvent(QMouseEvent* e) { PostMouse(WindowEventKind::kMouseUp, e); }
// The second press of a double click is reported as the double click alone.
void QtWindowWidget::mouseDoubleClickEvent(QMouseEvent* e) { PostMouse(WindowEventKind::kDoubleClick, e); }
void QtWindowWidget::mouseMoveEvent(QMouseEvent* e) { PostMouse(WindowEventKind::kMouseMove, e); }

void QtWindowWidget::wheelEvent(QWheelEvent* e) {
    // Whole notches of 120; finer movement adds up until it makes one.
    m_wheel += e->angleDelta().y();
    const int notches = m_wheel / 120;
    if (notches == 0) return;
    m_wheel -= notches * 120;
    WindowEvent ev;
    ev.kind = WindowEventKind::kMouseWheel;
    ev.delta = notches * 120;
    const QPoint p = m_owner.ToClient(e->position());
    ev.x = p.x();
    ev.y = p.y();
    ev.modifiers = ModifierFlagsFromQt(e->modifiers());
    m_owner.Post(ev);
}

void QtWindowWidget::keyPressEvent(QKeyEvent* e) {
    const uint32_t vk = VirtualKeyFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    if (vk != 0) {
        WindowEvent ev;
        ev.kind = WindowEventKind::kKeyDown;
        ev.key = vk;
        ev.modifiers = ModifierFlagsFromQt(e->modifiers());
        m_owner.Post(ev);
    }
    // The characters the key typed, as Latin-1 bytes.
    const QString text = e->text();
    for (QChar c : text) {
        if (c.unicode() > 0xFF) continue;
        WindowEvent ev;
        ev.kind = WindowEventKind::kCharacter;
        ev.character = c.unicode();
        m_owner.Post(ev);
    }
}

void QtWindowWidget::keyReleaseEvent(QKeyEvent* e) {
    // A key held down repeats its key-down only, as on Windows.
    if (e->isAutoRepeat()) return;
    const uint32_t vk = VirtualKeyFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    if (vk == 0) return;
    WindowEvent ev;
    ev.kind = WindowEventKind::kKeyUp;
    ev.key = vk;
    ev.modifiers = ModifierFlagsFromQt(e->modifiers());
    m_owner.Post(ev);
}

void QtWindowWidget::focusInEvent(QFocusEvent*) {
    WindowEvent ev;
    ev.kind = WindowEventKind::kFocusIn;
    m_owner.Post(ev);
}

void QtWindowWidget::focusOutEvent(QFocusEvent*) {
    WindowEvent ev;
    ev.kind = WindowEventKind::kFocusOut;
    m_owner.Post(ev);
}

void QtWindowWidget::showEvent(QShowEvent* e) {
    if (e->spontaneous()) return;  // coming back from the task bar: not a show of the program's
    WindowEvent ev;
    ev.kind = WindowEventKind::kShown;
    m_owner.Post(ev);
}

void QtWindowWidget::hideEvent(QHideEvent* e) {
    if (e->spontaneous()) return;  // minimised by the user
    WindowEvent ev;
    ev.kind = WindowEventKind::kHidden;
    m_owner.Post(ev);
}

void QtWindowWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || !e->spontaneous()) return;
    // Only the user's own minimising, maximising and restoring are reported; the program's
    // requests are not.
    const auto* change = static_cast<QWindowStateChangeEvent*>(e);
    WindowEvent ev;
    if (isMinimized()) {
        ev.kind = WindowEventKind::kMinimized;
    } else if (isMaximized()) {
        ev.kind = WindowEventKind::kMaximized;
    } else if (change->oldState() & (Qt::WindowMinimized | Qt::WindowMaximized)) {
        ev.kind = WindowEventKind::kRestored;
    } else {
        return;
    }
    m_owner.Post(ev);
}

namespace {

std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        // The name in the file system's own encoding, so that the script can open it again.
        const QByteArray name = QFile::encodeName(url.toLocalFile());
        files.emplace_back(name.constData(), static_cast<size_t>(name.size()));
    }
    return files;
}

}  // namespace

void QtWindowWidget::dragEnterEvent(QDragEnterEvent* e) {
    if (m_owner.DropsAccepted() && !LocalFiles(e->mimeData()).empty()) {
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

void QtWindowWidget::dragMoveEvent(QDragMoveEvent* e) {
    if (m_owner.DropsAccepted()) {
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

void QtWindowWidget::dropEvent(QDropEvent* e) {
    std::vector<std::string> files = LocalFiles(e->mimeData());
    if (!m_owner.DropsAccepted() || files.empty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    WindowEvent ev;
    ev.kind = WindowEventKind::kDropFiles;
    const QPoint p = m_owner.ToClient(e->position());
    ev.x = p.x();
    ev.y = p.y();
    ev.files = std::move(files);
    m_owner.Post(ev);
}

// ---- QtNativeWindow ----

QtNativeWindow::QtNativeWindow(QtWindowSystem& system, const NativeWindowParams& params, IWindowListener* listener)
    : m_system(system), m_listener(listener), m_style(params.style), m_exStyle(params.exStyle) {
    auto* parent = static_cast<QtNativeWindow*>(params.parent);
    QWidget* parentWidget = parent != nullptr ? parent->Widget() : nullptr;
    m_child = (params.style & kWsChild) != 0 && parentWidget != nullptr;
    // A window made with a menu keeps the bar's strip above its client area from the start.
    if (params.hasMenu) m_strip = system.MenuBarHeight();
    auto* widget = new QtWindowWidget(*this, parentWidget, QtWindowFlags(m_style, m_exStyle, m_child, m_closeBox));
    m_widget = widget;
    widget->setWindowTitle(ProgramText(params.title));
    const int w = std::max(0, params.width), h = std::max(0, params.height);
    widget->Picture() = QImage(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    widget->Picture().fill(QColor::fromRgb(m_backgroundRgb));
    ApplyLimits(w, h);
    widget->setGeometry(WidgetRect(params.x, params.y, w, h, m_strip));
    widget->setEnabled((params.style & kWsDisabled) == 0);
    // A widget that goes with its parent's is destroyed by the host.
    QObject::connect(widget, &QObject::destroyed, widget, [this] {
        if (m_deleting || m_destroyedByHost) return;
        m_destroyedByHost = true;
        WindowEvent ev;
        ev.kind = WindowEventKind::kDestroyed;
        Post(ev);
    });
    m_system.m_windows.push_back(this);
}

QtNativeWindow::~QtNativeWindow() {
    m_deleting = true;
    // The menu bar belongs to its Menu object: it leaves the window, not with it; no menu
    // reports to this window any more.
    SetMenuBar(nullptr);
    for (QtMenu* m : m_system.Menus()) {
        if (m->Owner() == this) m->SetOwner(nullptr);
    }
    auto& windows = m_system.m_windows;
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    if (QtWindowWidget* widget = m_widget.data()) {
        if (QWidget::mouseGrabber() == widget) widget->releaseMouse();
        delete widget;
    }
    // After the widget: taking it down (focus, hiding) may still report, and nothing may stay
    // queued for a listener that is going away.
    m_system.m_queue.Forget(this);
}

void QtNativeWindow::Post(WindowEvent event) {
    if (m_deleting) return;
    m_system.m_queue.Post(this, m_listener, std::move(event));
}

void QtNativeWindow::DestroyByHost() {
    if (m_destroyedByHost) return;
    m_destroyedByHost = true;
    if (QtWindowWidget* widget = m_widget.data()) {
        if (QWidget::mouseGrabber() == widget) widget->releaseMouse();
        delete widget;  // child windows go with it and report their own destruction
    }
    m_system.m_queue.Forget(this);
    WindowEvent ev;
    ev.kind = WindowEventKind::kDestroyed;
    Post(ev);
}

void QtNativeWindow::WidgetResized(int width, int height) {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return;
    QImage& picture = widget->Picture();
    if (picture.width() != width || picture.height() != height) {
        // The old picture stays where it fits; the rest shows the background.
        QImage resized(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
        resized.fill(QColor::fromRgb(m_backgroundRgb));
        const int rows = std::min(resized.height(), picture.height());
        const qsizetype bytes = std::min(resized.bytesPerLine(), picture.bytesPerLine());
        for (int y = 0; y < rows; ++y) std::memcpy(resized.scanLine(y), picture.constScanLine(y), static_cast<size_t>(bytes));
        picture = std::move(resized);
    }
    WindowEvent ev;
    ev.kind = WindowEventKind::kResized;
    ev.width = width;
    ev.height = height;
    Post(ev);
}

void QtNativeWindow::NoteFrame() {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr || m_child || m_fullScreen || (m_style & kWsCaption) != kWsCaption) return;
    const QRect frame = widget->frameGeometry();
    const QRect client = widget->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    if (!margins.isNull()) m_system.LearnFrame(margins);
}

void QtNativeWindow::ApplyLimits(int width, int height) {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return;
    if (m_child) return;
    if (m_fullScreen) {
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return;
    }
    // Sizes are of the client area; the widget holds the menu bar's strip besides.
    const int strip = m_strip;
    if ((m_style & kWsThickFrame) == 0) {
        // Without a sizing border the user cannot resize the window: its size is fixed.
        widget->setMinimumSize(width, height + strip);
        widget->setMaximumSize(width, height + strip);
        return;
    }
    auto tall = [strip](int h) { return static_cast<int>(std::clamp<int64_t>(int64_t{h} + strip, 0, QWIDGETSIZE_MAX)); };
    widget->setMinimumSize(std::min(m_minWidth, QWIDGETSIZE_MAX), tall(std::min(m_minHeight, QWIDGETSIZE_MAX)));
    widget->setMaximumSize(std::clamp(m_maxWidth, 0, QWIDGETSIZE_MAX), tall(std::clamp(m_maxHeight, 0, QWIDGETSIZE_MAX)));
}

void QtNativeWindow::ApplyFlags() {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return;
    const Qt::WindowFlags flags = QtWindowFlags(m_style, m_exStyle, m_child, m_closeBox);
    if (flags == widget->windowFlags()) return;
    const bool visible = widget->isVisible();
    const QRect geometry = widget->geometry();
    widget->setWindowFlags(flags);  // hides the window
    widget->setGeometry(geometry);
    if (visible) widget->show();
}

void QtNativeWindow::SetClientRect(int x, int y, int width, int height) {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return;
    width = std::max(0, width);
    height = std::max(0, height);
    if (m_fullScreen) {
        // The picture takes the new size; the screen keeps showing it scaled.
        m_normalGeometry = WidgetRect(x, y, width, height, m_strip);
        WidgetResized(width, height);
        widget->update();
        return;
    }
    ApplyLimits(width, height);
    widget->setGeometry(WidgetRect(x, y, width, height, m_strip));
}

cRect QtNativeWindow::ClientRect() {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return cRect{};
    return ClientOf(m_fullScreen ? m_normalGeometry : widget->geometry(), m_strip);
}

QRect QtNativeWindow::WidgetRect(int x, int y, int width, int height, int strip) const {
    // A child's place is in its parent's client area, below the parent's own strip.
    const int parentTop = m_child && m_widget ? ClientTop(m_widget->parentWidget()) : 0;
    return QRect(x, y + parentTop - strip, width, height + strip);
}

cRect QtNativeWindow::ClientOf(const QRect& r, int strip) const {
    const int parentTop = m_child && m_widget ? ClientTop(m_widget->parentWidget()) : 0;
    return cRect{r.x(), r.y() + strip - parentTop, r.width(), std::max(0, r.height() - strip)};
}

int ClientTop(const QWidget* widget) {
    const auto* window = dynamic_cast<const QtWindowWidget*>(widget);
    return window != nullptr ? window->Owner().Strip() : 0;
}

void QtNativeWindow::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
    m_minWidth = std::max(0, minWidth);
    m_minHeight = std::max(0, minHeight);
    m_maxWidth = maxWidth;
    m_maxHeight = maxHeight;
    if (QtWindowWidget* widget = m_widget.data()) ApplyLimits(widget->width(), std::max(0, widget->height() - m_strip));
}

void QtNativeWindow::Show(int showCommand) {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return;
    switch (showCommand) {
        case kSwHide: widget->hide(); break;
        case kSwShowNormal:
        case kSwRestore:
            if (m_fullScreen) {
                widget->showFullScreen();
            } else {
                widget->showNormal();
            }
            break;
        case kSwShowMaximized: widget->showMaximized(); break;
        case 2:  // show minimised
        case kSwMinimize:
        case 7:  // show minimised without activating
            widget->showMinimized();
            break;
        default: widget->show(); break;
    }
}

bool QtNativeWindow::IsVisible() { return m_widget && m_widget->isVisible(); }
bool QtNativeWindow::IsMinimized() { return m_widget && m_widget->isMinimized(); }
bool QtNativeWindow::IsMaximized() { return m_widget && m_widget->isMaximized(); }

void QtNativeWindow::SetTitle(std::string_view title) {
    if (m_widget) m_widget->setWindowTitle(ProgramText(title));
}

void QtNativeWindow::SetMenuBar(INativeMenu* menu) {
    QtWindowWidget* widget = m_widget.data();
    if (QWidget* old = m_menuBar.data(); old != nullptr && (menu == nullptr || static_cast<QtMenu*>(menu)->Widget() != old)) {
        old->hide();
        old->setParent(nullptr);
        static_cast<QMenuBar*>(old)->setNativeMenuBar(false);
        for (QtMenu* m : m_system.Menus()) {
            if (m->Widget() == old) m->SetOwner(nullptr);
        }
    }
    m_menuBar = nullptr;
    auto* qtMenu = static_cast<QtMenu*>(menu);
    if (qtMenu == nullptr || qtMenu->Bar() == nullptr || widget == nullptr) {
        // Without a bar the client area takes the whole widget again.
        if (!m_deleting) ChangeStrip(0);
        return;
    }
    QMenuBar* bar = qtMenu->Bar();
    bar->setNativeMenuBar(false);
    bar->setParent(widget);
    qtMenu->SetOwner(this);
    m_menuBar = bar;
    // The bar lies above the client area, which gives up the strip (the window keeps its size),
    // unless the window was made with the strip kept for it.
    if (m_strip == 0) ChangeStrip(m_system.MenuBarHeight());
    bar->setGeometry(0, 0, widget->width(), m_strip);
    bar->setVisible(!m_fullScreen);
    bar->raise();
}

void QtNativeWindow::ChangeStrip(int strip) {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr || strip == m_strip) return;
    const int delta = strip - m_strip;
    m_strip = strip;
    if (m_fullScreen) return;  // full screen shows no bar; the strip counts again when it ends
    // Child windows and controls keep their places in the client area, which moves.
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == m_menuBar.data() || child->isWindow()) continue;
        child->move(child->x(), child->y() + delta);
    }
    ApplyLimits(widget->width(), std::max(0, widget->height() - m_strip));
    // The client size changes with the widget's unchanged: reported as a resize, which also
    // places the window's scroll bars again.
    QResizeEvent resize(widget->size(), widget->size());
    QCoreApplication::sendEvent(widget, &resize);
    widget->update();
}

std::string QtNativeWindow::Title() {
    if (!m_widget) return {};
    return ProgramBytes(m_widget->windowTitle());
}

void QtNativeWindow::SetStyle(uint32_t style, uint32_t exStyle) {
    const bool resizableChanged = ((style ^ m_style) & kWsThickFrame) != 0;
    m_style = style;
    m_exStyle = exStyle;
    if (!m_widget) return;
    m_widget->setEnabled((style & kWsDisabled) == 0);
    ApplyFlags();
    if (resizableChanged) ApplyLimits(m_widget->width(), std::max(0, m_widget->height() - m_strip));
}

void QtNativeWindow::SetEnabled(bool enabled) {
    if (enabled) {
        m_style &= ~kWsDisabled;
    } else {
        m_style |= kWsDisabled;
    }
    if (m_widget) m_widget->setEnabled(enabled);
}

bool QtNativeWindow::IsEnabled() { return m_widget && m_widget->isEnabled(); }

void QtNativeWindow::SetFocus() {
    if (m_widget) m_widget->setFocus(Qt::OtherFocusReason);
}

bool QtNativeWindow::HasFocus() { return m_widget && m_widget->hasFocus(); }

void QtNativeWindow::Activate() {
    if (!m_widget || m_child) return;
    m_widget->raise();
    m_widget->activateWindow();
}

void QtNativeWindow::SetZOrder(int where) {
    if (!m_widget) return;
    switch (where) {
        case 0: m_widget->raise(); break;
        case 1: m_widget->lower(); break;
        case 2:
            m_exStyle |= kWsExTopMost;
            ApplyFlags();
            m_widget->raise();
            break;
        case 3:
            m_exStyle &= ~kWsExTopMost;
            ApplyFlags();
            break;
        default: break;
    }
}

void QtNativeWindow::SetCursor(SystemCursor cursor) {
    if (m_widget) m_widget->setCursor(QCursor(CursorShapeOf(cursor)));
}

void QtNativeWindow::SetCursorImage(const cBitmap& image, uint32_t transparent, int hotX, int hotY) {
    if (!m_widget) return;
    QImage picture = BitmapToImage(image);
    const QRgb key = SwapRedBlue(transparent) & 0xFFFFFF;
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == key) row[x] = 0;
        }
    }
    m_widget->setCursor(QCursor(QPixmap::fromImage(picture), hotX, hotY));
}

void QtNativeWindow::SetIcon(const cBitmap& image, int size) {
    if (!m_widget) return;
    const int side = size <= 16 ? 16 : 32;
    auto pixmap = std::make_unique<QPixmap>(QPixmap::fromImage(
        BitmapToImage(image).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    (side == 16 ? m_smallIcon : m_bigIcon) = std::move(pixmap);
    QIcon icon;
    if (m_smallIcon) icon.addPixmap(*m_smallIcon);
    if (m_bigIcon) icon.addPixmap(*m_bigIcon);
    m_widget->setWindowIcon(icon);
}

void QtNativeWindow::SetShape(const std::vector<cRect>& rectangles) {
    if (!m_widget) return;
    if (rectangles.empty()) {
        m_widget->clearMask();
        return;
    }
    // The shape is of the client area; the menu bar's strip stays whole above it.
    QRegion region;
    if (Strip() > 0) region += QRect(0, 0, m_widget->width(), Strip());
    for (const cRect& r : rectangles) region += QRect(r.x, r.y + Strip(), r.w, r.h);
    m_widget->setMask(region);
}

void QtNativeWindow::CaptureMouse(bool capture) {
    if (!m_widget) return;
    if (capture) {
        m_widget->grabMouse();
    } else if (QWidget::mouseGrabber() == m_widget) {
        m_widget->releaseMouse();
    }
}

bool QtNativeWindow::HasMouseCapture() { return m_widget && QWidget::mouseGrabber() == m_widget; }

void QtNativeWindow::AcceptDrops(bool accept) {
    m_acceptDrops = accept;
    if (m_widget) m_widget->setAcceptDrops(accept);
}

void QtNativeWindow::Flash(bool invert) {
    // Qt can ask for attention but cannot stop asking: a flash with invert off does nothing.
    if (m_widget && invert && !m_child) QApplication::alert(m_widget);
}

void QtNativeWindow::EnableCloseBox(bool enable) {
    if (m_closeBox == enable) return;
    m_closeBox = enable;
    ApplyFlags();
}

void QtNativeWindow::SetFullScreen(bool on) {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr || m_child || on == m_fullScreen) return;
    const int strip = m_strip;
    if (on) {
        m_normalGeometry = widget->geometry();
        m_fullScreen = true;
        // Full screen shows the picture alone: the menu bar waits until it ends, and what lies
        // in the client area moves up with it.
        if (m_menuBar) m_menuBar->hide();
        for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != m_menuBar.data() && !child->isWindow()) child->move(child->x(), child->y() - strip);
        }
        ApplyLimits(0, 0);
        widget->showFullScreen();
    } else {
        m_fullScreen = false;
        for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != m_menuBar.data() && !child->isWindow()) child->move(child->x(), child->y() + strip);
        }
        widget->showNormal();
        const cRect client = ClientOf(m_normalGeometry, strip);
        ApplyLimits(client.w, client.h);
        widget->setGeometry(m_normalGeometry);
        if (m_menuBar) {
            m_menuBar->setGeometry(0, 0, m_normalGeometry.width(), strip);
            m_menuBar->show();
        }
        if (widget->Picture().size() != QSize(client.w, client.h)) WidgetResized(client.w, client.h);
    }
    widget->update();
}

void QtNativeWindow::Present(const cBitmap& image, const cRect* rectangles, size_t count) {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr || count == 0) return;
    QImage& picture = widget->Picture();
    // Without vertical sync a 32-bit surface that owns its pixels is painted from them at once:
    // Qt's one copy into the window is the only one. Otherwise the dirty rectangles are copied
    // into the picture, which is painted when Qt asks for the next frame.
    std::shared_ptr<const uint8_t> own;
    if (!m_system.m_verticalSync && image.Depth() == 32) own = image.SharedPixels();
    const cRect whole = image.Bounds();
    if (own) {
        widget->ShowSource(image.Row(0), image.Width(), image.Height(), image.Pitch(), std::move(own));
    } else if (widget->HasSource()) {
        // Back to copies: the picture takes the whole surface once.
        widget->DropSource();
        rectangles = &whole;
        count = 1;
    }
    const bool direct = widget->HasSource();
    uint8_t* bits = picture.bits();
    const int pitch = static_cast<int>(picture.bytesPerLine());
    std::vector<QRegion> parts;
    parts.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const cRect r = rectangles[i].Intersect(cRect{0, 0, picture.width(), picture.height()});
        if (r.Empty()) continue;
        // Qt's RGB32 pictures ignore the alpha byte: a 32-bit surface is one plain copy.
        if (!direct) CopyToRgb32(image, r, bits, pitch, picture.width(), picture.height(), image.Depth() == 32 ? 0 : kOpaque);
        parts.emplace_back(r.x, r.y, r.w, r.h);
    }
    if (parts.empty()) return;
    // Unions in pairs: adding many rectangles one by one to a region costs the square of their
    // number.
    while (parts.size() > 1) {
        size_t out = 0;
        for (size_t i = 0; i < parts.size(); i += 2) {
            parts[out++] = i + 1 < parts.size() ? parts[i].united(parts[i + 1]) : parts[i];
        }
        parts.resize(out);
    }
    QRegion region = std::move(parts[0]);
    if (m_fullScreen) {
        region = QRegion(widget->PictureRect());
    } else {
        region.translate(0, Strip());
    }
    QWindow* handle = widget->window()->windowHandle();
    if (m_system.m_verticalSync && handle != nullptr && widget->isVisible()) {
        m_pendingUpdate += region;
        m_system.WatchFrames(handle);
        handle->requestUpdate();
        return;
    }
    // Painted now, while the surface holds the frame that was presented.
    if (direct && widget->isVisible()) {
        widget->repaint(region);
    } else {
        widget->update(region);
    }
}

void QtNativeWindow::FlushFrame() {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr || m_pendingUpdate.isEmpty()) return;
    const QRegion region = m_pendingUpdate;
    m_pendingUpdate = QRegion();
    widget->repaint(region);
}

void QtNativeWindow::FillBackground(uint32_t color) {
    m_backgroundRgb = SwapRedBlue(color) & 0xFFFFFF;
    if (QtWindowWidget* widget = m_widget.data()) {
        widget->DropSource();
        widget->Picture().fill(QColor::fromRgb(m_backgroundRgb));
        widget->update();
    }
}

bool QtNativeWindow::Grab(std::vector<uint32_t>& pixels, int& width, int& height) {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return false;
    // What reached the window: the paints still waiting are done first, then the window's pixels
    // are read back from the platform (the backing store off screen, the window on X11). Where
    // the platform cannot read a window back (Wayland), the widget is painted anew.
    FlushFrame();
    QCoreApplication::processEvents();
    // The client area: below the menu bar.
    const int strip = Strip();
    const QRect client(0, strip, widget->width(), std::max(0, widget->height() - strip));
    QImage image;
    QWidget* top = widget->window();
    if (QScreen* screen = widget->screen(); screen != nullptr && widget->isVisible() && top->windowHandle() != nullptr) {
        const QPoint at = widget->mapTo(top, QPoint(0, strip));
        image = screen->grabWindow(top->winId(), at.x(), at.y(), client.width(), client.height()).toImage();
    }
    if (image.isNull() || image.size() != client.size()) image = widget->grab(client).toImage();
    image = image.convertToFormat(QImage::Format_RGB32);
    width = image.width();
    height = image.height();
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = row[x] & 0xFFFFFF;
    }
    return true;
}

QPoint QtNativeWindow::ToClient(QPointF point) const {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return point.toPoint();
    if (!m_fullScreen) return point.toPoint() - QPoint(0, m_strip);
    const QRect target = widget->PictureRect();
    const QSize size = widget->Picture().size();
    if (target.width() <= 0 || target.height() <= 0) return QPoint();
    return QPoint(static_cast<int>(std::floor((point.x() - target.x()) * size.width() / target.width())),
                  static_cast<int>(std::floor((point.y() - target.y()) * size.height() / target.height())));
}

void QtNativeWindow::MousePosition(int& x, int& y) {
    x = y = 0;
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return;
    const QPoint p = ToClient(widget->mapFromGlobal(QCursor::pos()));
    x = p.x();
    y = p.y();
}

void QtNativeWindow::ClientToScreen(int& x, int& y) {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return;
    QPoint p(x, y + Strip());
    if (m_fullScreen) {
        const QRect target = widget->PictureRect();
        const QSize size = widget->Picture().size();
        p = QPoint(target.x() + x * target.width() / std::max(1, size.width()),
                   target.y() + y * target.height() / std::max(1, size.height()));
    }
    p = widget->mapToGlobal(p);
    x = p.x();
    y = p.y();
}

void QtNativeWindow::ScreenToClient(int& x, int& y) {
    QtWindowWidget* widget = m_widget.data();
    if (widget == nullptr) return;
    const QPoint p = ToClient(widget->mapFromGlobal(QPoint(x, y)));
    x = p.x();
    y = p.y();
}

// ---- QtWindowSystem ----

namespace {

// Follows the keys as they go down and up anywhere in the program, for IsKeyDown. Left and
// right shift, control and alt are told apart by the host's key symbols where it gives them.
class KeyStateFilter final : public QObject {
public:
    explicit KeyStateFilter(QtWindowSystem& system) : m_system(system) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::ApplicationDeactivate) m_system.ClearKeys();
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || !watched->isWidgetType()) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // Each key event reaches the filter once per widget it is offered to: the first counts.
        if (k == m_last && e->type() == m_lastType) return false;
        m_last = k;
        m_lastType = e->type();
        const bool down = e->type() == QEvent::KeyPress;
        if (!down && k->isAutoRepeat()) return false;
        const uint32_t vk = VirtualKeyFromQt(k->key(), (k->modifiers() & Qt::KeypadModifier) != 0);
        if (vk == 0) return false;
        m_system.NoteKey(vk, down);
        uint32_t side = 0;
        switch (k->nativeVirtualKey()) {
            case 0xFFE1: side = 160; break;  // left shift
            case 0xFFE2: side = 161; break;  // right shift
            case 0xFFE3: side = 162; break;  // left control
            case 0xFFE4: side = 163; break;  // right control
            case 0xFFE9: side = 164; break;  // left alt
            case 0xFFEA: side = 165; break;  // right alt
            default: break;
        }
        if (side == 0 && vk >= 16 && vk <= 18) side = 160 + (vk - 16) * 2;  // the host does not say: the left one
        if (side != 0) m_system.NoteKey(side, down);
        return false;
    }

private:
    QtWindowSystem& m_system;
    const QKeyEvent* m_last = nullptr;
    QEvent::Type m_lastType = QEvent::None;
};

}  // namespace

bool QtWindowSystem::IsKeyDown(uint32_t virtualKey) {
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    switch (virtualKey) {
        case 1: return (buttons & Qt::LeftButton) != 0;
        case 2: return (buttons & Qt::RightButton) != 0;
        case 4: return (buttons & Qt::MiddleButton) != 0;
        default: return virtualKey < 256 && m_keys[virtualKey];
    }
}

bool QtWindowSystem::InForeground() {
    bool anyWindow = false;
    for (QtNativeWindow* w : m_windows) anyWindow = anyWindow || (!w->IsChild() && w->IsVisible());
    return !anyWindow || QGuiApplication::applicationState() == Qt::ApplicationActive ||
           QApplication::activeWindow() != nullptr;
}

QtWindowSystem::QtWindowSystem() : m_context(std::make_unique<QObject>()) {
    m_keyFilter = std::make_unique<KeyStateFilter>(*this);
    qApp->installEventFilter(m_keyFilter.get());
    const QString name = QGuiApplication::platformName();
    m_offscreen = name == QLatin1String("offscreen") || name == QLatin1String("minimal");
    m_frames = std::make_unique<FrameFilter>(*this);
    // A screen that changes its size tells every top-level window.
    auto watch = [this](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, m_context.get(), [this](const QRect& geometry) {
            for (QtNativeWindow* w : m_windows) {
                if (w->IsChild()) continue;
                WindowEvent ev;
                ev.kind = WindowEventKind::kDisplayChange;
                ev.x = ScreenDepth();
                ev.width = geometry.width();
                ev.height = geometry.height();
                w->Post(ev);
            }
        });
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, m_context.get(), watch);
}

QtWindowSystem::~QtWindowSystem() {
    if (qApp != nullptr) qApp->removeEventFilter(m_keyFilter.get());
    if (m_cursorHidden) QGuiApplication::restoreOverrideCursor();
}

std::unique_ptr<INativeWindow> QtWindowSystem::CreateNativeWindow(const NativeWindowParams& params,
                                                                  IWindowListener* listener) {
    return std::make_unique<QtNativeWindow>(*this, params, listener);
}

void QtWindowSystem::FrameSizes(uint32_t style, uint32_t, bool hasMenu, int& left, int& top, int& right, int& bottom) {
    left = top = right = bottom = 0;
    // The menu bar lies between the frame and the client area.
    const int bar = hasMenu ? MenuBarHeight() : 0;
    // Off screen windows have no frame; on a display only titled windows have one, and its
    // size is what the window manager gave the last titled window (unknown until one is shown).
    if (m_offscreen || (style & kWsChild) != 0 || (style & kWsCaption) != kWsCaption || !m_frameKnown) {
        top = bar;
        return;
    }
    left = m_frame.left();
    top = m_frame.top() + bar;
    right = m_frame.right();
    bottom = m_frame.bottom();
}

int QtWindowSystem::MenuBarHeight() {
    if (m_menuBarHeight == 0) {
        // A bar of one item measures the line every bar takes.
        QMenuBar bar;
        bar.setNativeMenuBar(false);
        bar.addMenu(QStringLiteral("File"));
        m_menuBarHeight = std::max(1, bar.sizeHint().height());
    }
    return m_menuBarHeight;
}

void QtWindowSystem::LearnFrame(const QMargins& margins) {
    m_frame = margins;
    m_frameKnown = true;
}

void QtWindowSystem::WatchFrames(QWindow* window) {
    if (window->property("kestrelFrames").toBool()) return;
    window->setProperty("kestrelFrames", true);
    window->installEventFilter(m_frames.get());
}

int QtWindowSystem::ScreenWidth() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s != nullptr ? s->geometry().width() : 640;
}

int QtWindowSystem::ScreenHeight() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s != nullptr ? s->geometry().height() : 480;
}

int QtWindowSystem::ScreenDepth() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s != nullptr ? BitsPerPixel(s->depth()) : 32;
}

std::vector<ScreenMode> QtWindowSystem::ScreenModes() {
    // Qt reports the screens as they are; it cannot list or switch video modes.
    std::vector<ScreenMode> modes;
    for (QScreen* s : QGuiApplication::screens()) {
        const ScreenMode mode{s->geometry().width(), s->geometry().height(), BitsPerPixel(s->depth())};
        const bool known = std::any_of(modes.begin(), modes.end(), [&](const ScreenMode& m) {
            return m.width == mode.width && m.height == mode.height && m.depth == mode.depth;
        });
        if (!known) modes.push_back(mode);
    }
    return modes;
}

void QtWindowSystem::CursorPosition(int& x, int& y) {
    const QPoint p = QCursor::pos();
    x = p.x();
    y = p.y();
}

void QtWindowSystem::SetCursorPosition(int x, int y) { QCursor::setPos(x, y); }

int QtWindowSystem::ShowCursor(bool show) {
    m_cursorCount += show ? 1 : -1;
    const bool hide = m_cursorCount < 0;
    if (hide && !m_cursorHidden) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        m_cursorHidden = true;
    } else if (!hide && m_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
    return m_cursorCount;
}

bool QtWindowSystem::CaptureScreen(cBitmap& target, int x, int y) {
    QScreen* s = QGuiApplication::primaryScreen();
    if (s == nullptr || target.Width() <= 0 || target.Height() <= 0) return false;
    // Some platforms (Wayland) refuse to hand out the screen's pixels.
    const QPixmap shot = s->grabWindow(0, x, y, target.Width(), target.Height());
    if (shot.isNull()) return false;
    QImage image = shot.toImage().convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < image.height(); ++row) {
        auto* p = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < image.width(); ++col) p[col] &= 0xFFFFFF;
    }
    cBitmap source(image.bits(), image.width(), image.height(), 32, static_cast<int>(image.bytesPerLine()));
    source.Copy(target, 0, 0, 0, 0, image.width(), image.height());
    return true;
}

// ---- QtEventPump ----

QtEventPump::QtEventPump(QtWindowSystem& windows) : m_windows(windows), m_timer(std::make_unique<QTimer>()) {
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
}

QtEventPump::~QtEventPump() = default;

bool QtEventPump::HasPending() {
    // Qt delivers what the host has for it (input, painting, timers); input becomes records.
    if (m_windows.Queue().Empty()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !m_windows.Queue().Empty();
}

bool QtEventPump::DispatchOne() {
    WindowEventQueue::Entry entry;
    if (!m_windows.Queue().Take(entry)) return true;
    // Controls post through the same queue; only a window has a close box.
    auto* window = entry.event.kind == WindowEventKind::kCloseRequest ? dynamic_cast<QtNativeWindow*>(entry.window)
                                                                        : nullptr;
    if (window != nullptr && !window->CloseBoxEnabled()) return true;
    const bool answer = entry.listener->OnWindowEvent(*entry.window, entry.event);
    if (window != nullptr && answer) window->DestroyByHost();
    return true;
}

void QtEventPump::WaitForInput(uint32_t ms) {
    if (!m_windows.Queue().Empty()) return;
    // Sleeps in Qt's event loop until input became a record or the time is over; the timer
    // wakes the loop at the end.
    QDeadlineTimer deadline(static_cast<qint64>(ms), Qt::PreciseTimer);
    m_timer->start(static_cast<int>(ms));
    while (m_windows.Queue().Empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    m_timer->stop();
}

// ---- QtScreen ----

bool QtScreen::Available() { return QGuiApplication::primaryScreen() != nullptr; }

int QtScreen::ReportedBits() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (s == nullptr) return 8;
    const int depth = BitsPerPixel(s->depth());
    return depth == 15 ? 16 : depth;
}

uint32_t QtScreen::GetPixel(int x, int y) { return x == 0 && y == 0 ? m_origin : 0; }

void QtScreen::SetPixel(int x, int y, uint32_t color) {
    // Qt cannot write to the screen: the probe's pixel keeps what a screen of the reported
    // depth would keep of it.
    if (x != 0 || y != 0) return;
    QScreen* s = QGuiApplication::primaryScreen();
    const int depth = s != nullptr ? s->depth() : 32;
    if (depth == 15) color &= 0x00F8F8F8;
    if (depth == 16) color &= 0x00F8FCF8;
    m_origin = color;
}

int QtScreen::Width() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s != nullptr ? s->geometry().width() : 0;
}

int QtScreen::Height() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s != nullptr ? s->geometry().height() : 0;
}

}  // namespace kestrel
