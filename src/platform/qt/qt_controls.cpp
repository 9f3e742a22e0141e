/*
 * Puts the runtime's controls, menus and tray icons on Qt widgets. QtNativeControl builds one
 * widget for its kind, and each program call finds out what that widget is by casting it. Input
 * from the user comes back through Qt signals and an event filter, and each is posted as a
 * WindowEvent on the window system's queue by Notify or PostKey. While the program itself changes
 * a widget, a ProgramChange scope raises m_programmatic, so the signals this fires are dropped or
 * marked as the program's own. QtMenu objects are registered in the system's Menus list and linked
 * to their parent menus; a chosen item travels up these links to the root menu's owner window, and
 * tray icons post to their owner only while it is still among the live windows.
 */
#include "platform/qt/qt_controls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "graphics/bitmap.h"
#include "graphics/pixel.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_strings.h"
#include "platform/qt/qt_window_system.h"

namespace kestrel {

namespace {

// Colours hold red in the low byte and blue in bits 16 to 23, so 0x0000FF is pure red and 0xFF0000
// pure blue; ToBgr packs a QColor back the same way and drops its alpha.
QColor FromBgr(uint32_t bgr) { return QColor((bgr) & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
uint32_t ToBgr(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

// Copies the bitmap pixel by pixel. Each GetPixelColor value goes through SwapRedBlue and gets
// 0xFF in its top byte, because Format_RGB32 wants opaque pixels, so whatever alpha the bitmap has
// is not kept.
QPixmap PixmapOf(const cBitmap& image) {
    QImage picture(image.Width(), image.Height(), QImage::Format_RGB32);
    for (int y = 0; y < image.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < image.Width(); ++x) row[x] = 0xFF000000u | SwapRedBlue(image.GetPixelColor(x, y));
    }
    return QPixmap::fromImage(picture);
}

// A list box whose items can be scrolled across at least the horizontal extent the program set;
// Qt measures the items' own width, the extent only widens the reach.
class ExtentList final : public QListWidget {
public:
    using QListWidget::QListWidget;
    // Runs the geometry update at once, so a new extent takes effect without waiting for a resize.
    // A value of zero or below turns the widening off at the next update.
    void SetExtent(int extent) {
        m_extent = extent;
        updateGeometries();
    }

protected:
    // Qt sets the scroll range first, and the extent can then only widen it. With an extent of 500
    // and a 200-pixel viewport the reach is 300; if Qt's own maximum is already 350, that maximum
    // stays. The page step is set to the viewport width, so one page click moves one view.
    void updateGeometries() override {
        QListWidget::updateGeometries();
        if (m_extent <= 0) return;
        QScrollBar* bar = horizontalScrollBar();
        const int reach = m_extent - viewport()->width();
        if (reach > bar->maximum()) {
            bar->setRange(0, reach);
            bar->setPageStep(viewport()->width());
        }
    }

private:
    int m_extent = 0;
};

// A spin box whose step grows the longer an arrow (button or key) is held, by the program's
// accelerations: (seconds held, increment) sorted by the seconds.
class AcceleratedSpin final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Stored as given. The loop in stepBy keeps the last entry whose seconds have passed, so the
    // entries must be sorted by seconds, ascending.
    void SetAccelerations(const std::vector<std::pair<int, int>>& steps) { m_steps = steps; }
    // Multiplies each step by the increment that matches how long the arrow has been held, in
    // whole seconds. With entries (0,1), (2,5), (5,20) and an arrow held for 3 seconds, the
    // increment is 5. QSpinBox then multiplies again by its single step. The product is clamped to
    // the int range, so large increments cannot overflow.
    void stepBy(int steps) override {
        int increment = 1;
        if (!m_steps.empty()) {
            // Before the first entry's time its increment counts too.
            const qint64 held = m_held.isValid() ? m_held.elapsed() / 1000 : 0;
            increment = m_steps.front().second;
            for (const auto& [seconds, step] : m_steps) {
                if (held >= seconds) increment = step;
            }
        }
        const int64_t by = std::clamp<int64_t>(int64_t{steps} * increment, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max());
        QSpinBox::stepBy(static_cast<int>(by));
    }

protected:
    // A press on an arrow button restarts the hold timer. While the button stays down,
    // QAbstractSpinBox's auto-repeat keeps calling stepBy, so the elapsed time grows and later
    // steps grow with it.
    void mousePressEvent(QMouseEvent* e) override {
        m_held.start();
        QSpinBox::mousePressEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Auto-repeated presses leave the timer running, which is what lets a held arrow key speed
        // up; only a fresh key press starts it again.
        if (!e->isAutoRepeat()) m_held.start();
        QSpinBox::keyPressEvent(e);
    }
    void wheelEvent(QWheelEvent* e) override {
        // An invalid timer makes stepBy count zero seconds held, so the wheel always uses the
        // first entry's increment.
        m_held.invalidate();  // each notch is a step of its own
        QSpinBox::wheelEvent(e);
    }

private:
    // Pairs of (seconds held, increment). When empty, every step is 1 times the spin box's single
    // step.
    std::vector<std::pair<int, int>> m_steps;
    // Started by a press, and invalid before any press or after a wheel turn.
    QElapsedTimer m_held;
};

// A slider that shows its selection range as a band along the groove, under the handle.
class RangeSlider final : public QSlider {
public:
    using QSlider::QSlider;
    // The two ends may arrive in either order; sorting them here lets paintEvent rely on m_start
    // <= m_end.
    void SetSelectionRange(int start, int end) {
        m_start = std::min(start, end);
        m_end = std::max(start, end);
        update();
    }

protected:
    // Draws the normal slider first, then a 5-pixel band along the groove between the two values,
    // then draws the handle again on top. Positions are spread over the groove length minus the
    // handle length and moved on by half a handle, so each end of the band sits at the handle's
    // centre for that value.
    void paintEvent(QPaintEvent* e) override {
        QSlider::paintEvent(e);
        // An empty selection, including the default 0..0, or a range with no width draws no band.
        if (m_end <= m_start || maximum() <= minimum()) return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const bool horizontal = orientation() == Qt::Horizontal;
        const int thumb = horizontal ? handle.width() : handle.height();
        const int span = std::max(0, (horizontal ? groove.width() : groove.height()) - thumb);
        // Values outside the range are clamped first. With range 0..100, span 180 and a 20-pixel
        // thumb, the value 50 maps to 90 + 10 = 100 pixels from the start of the groove.
        auto at = [&](int value) {
            return QStyle::sliderPositionFromValue(minimum(), maximum(), std::clamp(value, minimum(), maximum()), span,
                                                   option.upsideDown) +
                   thumb / 2;
        };
        int a = at(m_start), b = at(m_end);
        // On an upside-down slider the start maps past the end, so the two are put back in order
        // before the band is built.
        if (a > b) std::swap(a, b);
        // The band is centred on the groove's middle line and runs b - a + 1 pixels long, so the
        // pixels at both ends are included.
        const QRect band = horizontal ? QRect(groove.x() + a, groove.center().y() - 2, b - a + 1, 5)
                                      : QRect(groove.center().x() - 2, groove.y() + a, 5, b - a + 1);
        QPainter painter(this);
        painter.fillRect(band, palette().color(QPalette::Highlight));
        option.subControls = QStyle::SC_SliderHandle;  // the handle stays on top of the band
        style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    }

private:
    int m_start = 0;
    int m_end = 0;
};

// Turns the widget's input into the control's notifications and key events.
class ControlFilter final : public QObject {
public:
    // Installed on the widget, on each child the widget had when it was built, and, for a window
    // bar, on the parent window. The owner outlives the filter because it holds the filter in
    // m_filter.
    explicit ControlFilter(QtNativeControl& owner) : m_owner(owner) {}

protected:
    // Returns false in every case, so Qt still handles every event; the filter only watches and
    // reports.
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* k = static_cast<QKeyEvent*>(e);
                // Auto-repeat sends pairs of release and press. Dropping the repeated releases
                // leaves a run of key-downs that ends with a single key-up.
                if (e->type() == QEvent::KeyRelease && k->isAutoRepeat()) break;
                // The keypad modifier is passed on so that keypad keys can map to their own
                // virtual keys. A key with no mapping (0) posts nothing but still goes through the
                // full-field check below.
                const uint32_t vk = VirtualKeyFromQt(k->key(), (k->modifiers() & Qt::KeypadModifier) != 0);
                if (vk != 0) {
                    m_owner.PostKey(e->type() == QEvent::KeyPress ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp,
                                    vk, ModifierFlagsFromQt(k->modifiers()));
                }
                // Only printable text counts as typing. The watched object may also be a combo
                // box's own field, which SetMaxLength limits as well.
                if (e->type() == QEvent::KeyPress && m_owner.MaxLength() > 0 && !k->text().isEmpty() &&
                    k->text().at(0).isPrint()) {
                    // Typing into a full field.
                    if (auto* line = qobject_cast<QLineEdit*>(watched);
                        line != nullptr && line->text().size() >= line->maxLength() && !line->hasSelectedText()) {
                        m_owner.Notify(ControlNotify::kMaxText);
                    }
                }
                break;
            }
            case QEvent::FocusIn:
                // Focus events come from the widget and from each of its children, so m_focused
                // makes sure one entry into the control gives a single set-focus notification.
                if (!m_focused) m_owner.Notify(ControlNotify::kSetFocus);
                m_focused = true;
                break;
            case QEvent::FocusOut:
                // Focus moving between the parts of one control (a combo box's field) stays inside.
                if (QWidget* w = m_owner.Widget(); w != nullptr && w->isAncestorOf(QApplication::focusWidget())) break;
                // Paired with FocusIn: a kill-focus is posted only when a set-focus was posted
                // before it.
                if (m_focused) m_owner.Notify(ControlNotify::kKillFocus);
                m_focused = false;
                break;
            case QEvent::MouseButtonRelease:
                // QLabel has no clicked signal, so clicks on static text are seen here, and only
                // when they land on the label itself.
                if (m_owner.Kind() == ControlKind::kStaticText && watched == m_owner.Widget()) {
                    m_owner.Notify(ControlNotify::kClicked);
                }
                break;
            case QEvent::MouseButtonDblClick:
                if (m_owner.Kind() == ControlKind::kStaticText && watched == m_owner.Widget()) {
                    m_owner.Notify(ControlNotify::kDoubleClicked);
                }
                // Buttons report single clicks through the clicked signal connected in Connect;
                // only double clicks are caught here.
                if (m_owner.Kind() == ControlKind::kButton || m_owner.Kind() == ControlKind::kCheckBox ||
                    m_owner.Kind() == ControlKind::kRadioButton) {
                    m_owner.Notify(ControlNotify::kDoubleClicked);
                }
                break;
            case QEvent::Resize:
                // For a window bar, the object resized here is the parent window, and the bar
                // moves to follow its edges. For any other control it is one of the widget's
                // children, and PlaceWindowBar returns at once.
                if (watched != m_owner.Widget()) m_owner.PlaceWindowBar();
                break;
            default: break;
        }
        return false;
    }

private:
    QtNativeControl& m_owner;
    bool m_focused = false;
};

// The scroll code of a slider or scroll bar action.
int ScrollCode(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: return kScrollLineDown;
        case QAbstractSlider::SliderSingleStepSub: return kScrollLineUp;
        case QAbstractSlider::SliderPageStepAdd: return kScrollPageDown;
        case QAbstractSlider::SliderPageStepSub: return kScrollPageUp;
        case QAbstractSlider::SliderToMinimum: return kScrollTop;
        case QAbstractSlider::SliderToMaximum: return kScrollBottom;
        case QAbstractSlider::SliderMove: return kScrollThumbTrack;
        // SliderNoAction and any unknown action give -1, which the actionTriggered handler drops.
        default: return -1;
    }
}

// The script's lines end with CR LF; Qt's with LF.
QString ToQtLines(std::string_view text) {
    // Each CR LF pair becomes one LF; a CR on its own is left as it is.
    QString s = ProgramText(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}
std::string FromQtLines(QString s) {
    // Any U+2029 paragraph separator becomes LF first, so every line break comes out as CR LF:
    // Qt's "a\nb" gives "a\r\nb".
    s.replace(QChar(0x2029), QChar('\n'));
    s.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return ProgramBytes(s);
}

// A scope in which the program changes the widget: its signals are not the user's.
struct ProgramChange {
    // Uses a counter rather than a flag so that scopes can nest; the signal handlers in Connect
    // test Programmatic() while any scope is open.
    explicit ProgramChange(int& counter) : c(counter) { ++c; }
    ~ProgramChange() { --c; }
    int& c;
};

}  // namespace

// ---- QtNativeControl ----

QtNativeControl::QtNativeControl(QtWindowSystem& system, const NativeControlParams& params, IWindowListener* listener)
    : m_system(system), m_listener(listener), m_kind(params.kind), m_style(params.style), m_exStyle(params.exStyle),
      m_windowBar(params.windowBar) {
    // The parent is taken to be a QtNativeWindow. With no parent, Qt makes the widget a window of
    // its own.
    auto* parent = static_cast<QtNativeWindow*>(params.parent);
    QWidget* parentWidget = parent != nullptr ? parent->Widget() : nullptr;
    m_parent = parentWidget;
    // Build must create m_widget before any of the lines below use it.
    Build(params, parentWidget);
    m_filter = std::make_unique<ControlFilter>(*this);
    m_widget->installEventFilter(m_filter.get());
    // Only children that exist now, such as a combo box's field or a scroll area's viewport, get
    // the filter; children Qt adds later do not.
    for (QWidget* child : m_widget->findChildren<QWidget*>()) child->installEventFilter(m_filter.get());
    // A window bar also watches its parent, so that Resize events keep it along the parent's edge.
    if (m_windowBar && parentWidget != nullptr) parentWidget->installEventFilter(m_filter.get());
    // Places are in the window's client area, below its menu bar.
    m_widget->setGeometry(params.x, params.y + ClientTop(parentWidget), std::max(0, params.width),
                          std::max(0, params.height));
    m_widget->setEnabled((params.style & kWsDisabled) == 0);
    // Edits, rich edits, list boxes and combo boxes take keyboard focus even without the tab-stop
    // style; other controls take focus only when clicked, unless tab-stop is set.
    m_widget->setFocusPolicy((params.style & kWsTabStop) != 0 || m_kind == ControlKind::kEdit ||
                                     m_kind == ControlKind::kRichEdit || m_kind == ControlKind::kListBox ||
                                     m_kind == ControlKind::kComboBox
                                 ? Qt::StrongFocus
                                 : Qt::ClickFocus);
    // The control starts hidden; only Show makes it visible.
    m_widget->hide();
    // For a window bar this replaces the geometry just set with a place along the parent's edge.
    PlaceWindowBar();
    // Signals are connected only after Build, so setting up the initial texts and ranges reports
    // nothing.
    Connect();
}

QtNativeControl::~QtNativeControl() {
    // The parent window may outlive this control, so its filter must be taken off before m_filter
    // is destroyed.
    if (m_parent && m_windowBar) m_parent->removeEventFilter(m_filter.get());
    m_listener = nullptr;  // what taking the widget down reports goes nowhere
    // Deleting the widget also deletes its children, including the field and viewport the filter
    // was installed on.
    delete m_widget.data();
    // The queue is told to forget this control, whose address goes with each event it posted.
    m_system.Queue().Forget(this);
}

// Every text and range set in Build runs under ProgramChange. The widget is parented to the parent
// window's widget, so Qt deletes it along with that window.
void QtNativeControl::Build(const NativeControlParams& params, QWidget* parent) {
    const QString text = ProgramText(params.text);
    ProgramChange change(m_programmatic);
    switch (m_kind) {
        case ControlKind::kButton: m_widget = new QPushButton(text, parent); break;
        case ControlKind::kCheckBox: m_widget = new QCheckBox(text, parent); break;
        case ControlKind::kRadioButton: {
            auto* radio = new QRadioButton(text, parent);
            radio->setAutoExclusive(false);  // the class groups radio buttons by their numbers
            m_widget = radio;
            break;
        }
        case ControlKind::kGroupBox: m_widget = new QGroupBox(text, parent); break;
        case ControlKind::kEdit:
            // A multi-line edit is a QPlainTextEdit. The auto-horizontal-scroll style turns
            // wrapping off; without it, lines wrap at the widget's width.
            if ((m_style & kEsMultiLine) != 0) {
                auto* edit = new QPlainTextEdit(parent);
                edit->setPlainText(ToQtLines(params.text));
                edit->setLineWrapMode((m_style & kEsAutoHScroll) != 0 ? QPlainTextEdit::NoWrap
                                                                        : QPlainTextEdit::WidgetWidth);
                m_widget = edit;
            } else {
                auto* line = new QLineEdit(parent);
                line->setMaxLength(std::numeric_limits<int>::max());  // typing is limited by SetMaxLength only
                line->setText(text);
                m_widget = line;
            }
            break;
        case ControlKind::kRichEdit: {
            auto* edit = new QTextEdit(parent);
            // The rich edit starts out with plain text; formatting arrives later through
            // SetRichText or SetCharFormat.
            edit->setAcceptRichText(true);
            edit->setPlainText(ToQtLines(params.text));
            m_widget = edit;
            break;
        }
        case ControlKind::kListBox: {
            auto* list = new ExtentList(parent);
            // Uniform sizes let Qt measure one row and use it for every row, which fits the single
            // height that SetItemHeight sets for all items.
            list->setUniformItemSizes(true);
            list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
            const uint32_t s = m_style;
            // The modes are checked in turn: no-selection first, then extended, then multiple, and
            // single selection when none of these is set.
            list->setSelectionMode((s & kLbsNoSel) != 0          ? QAbstractItemView::NoSelection
                                   : (s & kLbsExtendedSel) != 0  ? QAbstractItemView::ExtendedSelection
                                   : (s & kLbsMultipleSel) != 0  ? QAbstractItemView::MultiSelection
                                                                 : QAbstractItemView::SingleSelection);
            m_widget = list;
            break;
        }
        case ControlKind::kComboBox: {
            auto* combo = new QComboBox(parent);
            // The low two style bits pick the combo type; only the drop-down-list type gets no
            // editable field.
            combo->setEditable((m_style & 3) != kCbsDropDownList);
            // With NoInsert, pressing Enter in the field does not add the typed text as a new
            // item.
            combo->setInsertPolicy(QComboBox::NoInsert);
            if (combo->isEditable()) combo->setEditText(text);
            m_widget = combo;
            break;
        }
        case ControlKind::kStaticText: {
            auto* label = new QLabel(text, parent);
            // The type field picks alignment and what is drawn. Types up to kSsRight are text that
            // wraps. Types 4 to 9 take turns through black, grey and white: 4 to 6 as filled
            // rectangles and 7 to 9 as frames. Types 0x10 to 0x12 are a sunken horizontal line, a
            // sunken vertical line or a sunken box.
            const uint32_t type = m_style & kSsTypeMask;
            label->setAlignment(Qt::AlignTop | (type == kSsCenter ? Qt::AlignHCenter : type == kSsRight ? Qt::AlignRight : Qt::AlignLeft));
            label->setWordWrap(type <= kSsRight);
            if (type >= 4 && type <= 9) {
                // Rectangles and frames in black, grey or white.
                static const char* const kColours[3] = {"black", "gray", "white"};
                const bool frame = type >= 7;
                label->setText(QString());
                label->setStyleSheet(QStringLiteral("QLabel { %1: %2; }")
                                         .arg(frame ? QStringLiteral("border: 1px solid") : QStringLiteral("background"))
                                         .arg(QLatin1String(kColours[(type - 4) % 3])));
            } else if (type >= 0x10 && type <= 0x12) {
                label->setText(QString());
                label->setFrameStyle((type == 0x10 ? QFrame::HLine : type == 0x11 ? QFrame::VLine : QFrame::Box) | QFrame::Sunken);
            }
            // The sunken style replaces any frame chosen above with a sunken panel.
            if ((m_style & kSsSunken) != 0) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // Plain format makes characters such as < in a title show exactly as given, instead of
            // being read as markup.
            label->setTextFormat(Qt::PlainText);
            m_widget = label;
            break;
        }
        case ControlKind::kProgressBar: {
            auto* bar = new QProgressBar(parent);
            // A progress bar starts at 0 in 0..100 with no percentage text; SetRange and
            // SetPosition change this later.
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            if ((m_style & kPbsVertical) != 0) bar->setOrientation(Qt::Vertical);
            m_widget = bar;
            break;
        }
        case ControlKind::kSlider: {
            auto* slider = new RangeSlider((m_style & kTbsVert) != 0 ? Qt::Vertical : Qt::Horizontal, parent);
            slider->setRange(0, 100);
            slider->setPageStep(20);
            // Ticks appear only when auto-ticks is set and no-ticks is not. They go on both sides,
            // or on top, or by default below, one tick for every value.
            if ((m_style & kTbsNoTicks) == 0 && (m_style & kTbsAutoTicks) != 0) {
                slider->setTickPosition((m_style & kTbsBoth) != 0   ? QSlider::TicksBothSides
                                        : (m_style & kTbsTop) != 0  ? QSlider::TicksAbove
                                                                    : QSlider::TicksBelow);
                slider->setTickInterval(1);
            }
            m_widget = slider;
            break;
        }
        case ControlKind::kSpin: {
            auto* spin = new AcceleratedSpin(parent);
            spin->setRange(0, 100);
            // The wrap style lets stepping past one end of the range come in at the other end.
            spin->setWrapping((m_style & kUdsWrap) != 0);
            m_widget = spin;
            break;
        }
        case ControlKind::kScrollBar: {
            auto* bar = new QScrollBar((m_style & kSbsVert) != 0 ? Qt::Vertical : Qt::Horizontal, parent);
            bar->setRange(0, 100);
            m_widget = bar;
            break;
        }
    }
    // Runs last so that the settings Build shares with SetStyle are made in one place.
    ApplyStyle();
}

// Applies only what the style bits can change after creation: echo, read-only, alignment, frame
// and scroll bar policies. The kind of widget is fixed by Build, so a later change to bits such as
// multi-line leaves the widget as it is.
void QtNativeControl::ApplyStyle() {
    QWidget* w = m_widget.data();
    if (w == nullptr) return;
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setEchoMode((m_style & kEsPassword) != 0 ? QLineEdit::Password : QLineEdit::Normal);
        line->setReadOnly((m_style & kEsReadOnly) != 0);
        // The low two bits pick centre or right alignment; any other value gives left.
        line->setAlignment((m_style & 3) == kEsCenter ? Qt::AlignHCenter : (m_style & 3) == kEsRight ? Qt::AlignRight : Qt::AlignLeft);
        // A frame is drawn when there is a border or a static edge.
        line->setFrame((m_style & kWsBorder) != 0 || (m_exStyle & kWsExStaticEdge) != 0);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setReadOnly((m_style & kEsReadOnly) != 0);
        plain->setVerticalScrollBarPolicy((m_style & kWsVScroll) != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        plain->setHorizontalScrollBarPolicy((m_style & kWsHScroll) != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        rich->setReadOnly((m_style & kEsReadOnly) != 0);
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->setFrameShape((m_style & kWsBorder) != 0 ? QFrame::StyledPanel : QFrame::NoFrame);
    }
}

// Each widget kind gets the signals that turn into notifications. The user() helper builds
// handlers that post nothing while a ProgramChange is open, so only what the user does is
// reported.
void QtNativeControl::Connect() {
    QWidget* w = m_widget.data();
    auto user = [this](ControlNotify code) {
        return [this, code] {
            if (!Programmatic()) Notify(code);
        };
    };
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QObject::connect(button, &QAbstractButton::clicked, w, user(ControlNotify::kClicked));
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // textChanged also fires when the program sets the text. The handler reports every change
        // and puts 1 in y for a change by the user and 0 for one by the program.
        QObject::connect(line, &QLineEdit::textChanged, w, [this, line] {
            // Upper- and lower-case fields convert what is typed.
            if ((m_style & (kEsUpperCase | kEsLowerCase)) != 0 && !Programmatic()) {
                const QString t = line->text();
                const QString converted = (m_style & kEsUpperCase) != 0 ? t.toUpper() : t.toLower();
                if (converted != t) {
                    const int caret = line->cursorPosition();
                    // Setting the converted text fires textChanged again. That second call finds
                    // nothing left to convert and posts the single notification, so the early
                    // return keeps it from being posted twice. The caret is put back where it was.
                    line->setText(converted);
                    line->setCursorPosition(caret);
                    return;
                }
            }
            Notify(ControlNotify::kTextChanged, 0, Programmatic() ? 0 : 1);
        });
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        // Text changes from either side are posted, with y telling a change by the user (1) from
        // one by the program (0). Scroll bar movements are reported only when the user makes them.
        QObject::connect(plain, &QPlainTextEdit::textChanged, w, [this] { Notify(ControlNotify::kTextChanged, 0, Programmatic() ? 0 : 1); });
        QObject::connect(plain->verticalScrollBar(), &QScrollBar::valueChanged, w, user(ControlNotify::kVScroll));
        QObject::connect(plain->horizontalScrollBar(), &QScrollBar::valueChanged, w, user(ControlNotify::kHScroll));
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        QObject::connect(rich, &QTextEdit::textChanged, w, [this] { Notify(ControlNotify::kTextChanged, 0, Programmatic() ? 0 : 1); });
        QObject::connect(rich->verticalScrollBar(), &QScrollBar::valueChanged, w, user(ControlNotify::kVScroll));
        QObject::connect(rich->horizontalScrollBar(), &QScrollBar::valueChanged, w, user(ControlNotify::kHScroll));
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        QObject::connect(list, &QListWidget::itemSelectionChanged, w, user(ControlNotify::kSelChanged));
        QObject::connect(list, &QListWidget::itemDoubleClicked, w, user(ControlNotify::kDoubleClicked));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // activated fires only for a choice the user makes, never for setCurrentIndex.
        QObject::connect(combo, &QComboBox::activated, w, user(ControlNotify::kSelChanged));
        if (QLineEdit* field = combo->lineEdit()) {
            // textEdited fires only for typing, so text set by the program does not show up as an
            // edit change.
            QObject::connect(field, &QLineEdit::textEdited, w, user(ControlNotify::kEditChanged));
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        // Every change of value by the user is reported as a thumb position, with the new value in
        // x.
        QObject::connect(spin, &QSpinBox::valueChanged, w, [this](int value) {
            if (!Programmatic()) Notify(ControlNotify::kScroll, value, kScrollThumbPosition);
        });
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        // sliderPosition is read rather than value: when actionTriggered fires, the position
        // already shows the action's effect, but the value has not yet been updated.
        QObject::connect(slider, &QAbstractSlider::actionTriggered, w, [this, slider](int action) {
            const int code = ScrollCode(action);
            if (code >= 0 && !Programmatic()) Notify(ControlNotify::kScroll, slider->sliderPosition(), code);
        });
        // Letting go of the thumb reports its final position first and then the end of scrolling,
        // in that order.
        QObject::connect(slider, &QAbstractSlider::sliderReleased, w, [this, slider] {
            if (Programmatic()) return;
            Notify(ControlNotify::kScroll, slider->sliderPosition(), kScrollThumbPosition);
            Notify(ControlNotify::kScroll, slider->sliderPosition(), kScrollEnd);
        });
    }
}

// The notification code travels in key and its two values in x and y. The listener is the one
// captured now, which the destructor sets to null.
void QtNativeControl::Notify(ControlNotify code, int x, int y) {
    WindowEvent e;
    e.kind = WindowEventKind::kNotify;
    e.key = static_cast<uint32_t>(code);
    e.x = x;
    e.y = y;
    m_system.Queue().Post(this, m_listener, std::move(e));
}

// Key events carry the virtual key and the modifier flags, and reach the listener through the same
// queue as notifications.
void QtNativeControl::PostKey(WindowEventKind kind, uint32_t key, uint32_t modifiers) {
    WindowEvent e;
    e.kind = kind;
    e.key = key;
    e.modifiers = modifiers;
    m_system.Queue().Post(this, m_listener, std::move(e));
}

// Only these two edit kinds store their lines with LF, so only they need the position mapping done
// by ToQt and FromQt.
bool QtNativeControl::MultiLine() const { return m_kind == ControlKind::kRichEdit || qobject_cast<QPlainTextEdit*>(m_widget.data()) != nullptr; }

// A vertical window bar lies along the parent's right edge, from below its menu bar down to the
// bottom. A horizontal one lies along the bottom edge across the full width. Its thickness is the
// style's scroll bar extent. top is capped at the parent's height, so a very short window gives a
// bar of zero length rather than a negative one.
void QtNativeControl::PlaceWindowBar() {
    if (!m_windowBar || !m_widget || !m_parent) return;
    const int thickness = m_widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QRect r = m_parent->rect();
    const int top = std::min(ClientTop(m_parent), r.height());
    if ((m_style & kSbsVert) != 0) {
        m_widget->setGeometry(r.width() - thickness, top, thickness, r.height() - top);
    } else {
        m_widget->setGeometry(0, r.height() - thickness, r.width(), thickness);
    }
}

// ---- the window part ----

void QtNativeControl::SetClientRect(int x, int y, int width, int height) {
    // A window bar's place follows its parent, so the program cannot move it.
    if (m_windowBar) return;
    // Client y is measured from below the parent's menu bar. ClientTop is added here and taken
    // away again in ClientRect, so a rect set and then read back is the same: with ClientTop 22, a
    // y of 10 puts the widget at 32.
    if (m_widget) m_widget->setGeometry(x, y + ClientTop(m_parent), std::max(0, width), std::max(0, height));
}

cRect QtNativeControl::ClientRect() {
    if (!m_widget) return cRect{};
    const QRect r = m_widget->geometry();
    return cRect{r.x(), r.y() - ClientTop(m_parent), r.width(), r.height()};
}

void QtNativeControl::Show(int showCommand) {
    if (!m_widget) return;
    // Only kSwHide hides the control; every other show command shows it.
    m_widget->setVisible(showCommand != kSwHide);
}

bool QtNativeControl::IsVisible() { return m_widget && m_widget->isVisible(); }

void QtNativeControl::SetTitle(std::string_view title) {
    QWidget* w = m_widget.data();
    if (w == nullptr) return;
    ProgramChange change(m_programmatic);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(ProgramText(title));
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // A text set by the program is kept whole, even beyond the typing limit.
        const QString text = ProgramText(title);
        // The limit grows to fit the text instead of cutting it: a limit of 5 and a text of 8
        // characters give a limit of 8.
        if (text.size() > line->maxLength()) line->setMaxLength(static_cast<int>(text.size()));
        line->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setPlainText(ToQtLines(title));
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        rich->setPlainText(ToQtLines(title));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) {
            combo->setEditText(ProgramText(title));
        } else {
            // A drop-down list can only show one of its items. The title picks the first item
            // whose text matches it without regard to case, or none (-1) when no item matches.
            combo->setCurrentIndex(combo->findText(ProgramText(title), Qt::MatchFixedString));
        }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        const uint32_t type = m_style & kSsTypeMask;
        // Shape types (4 to 9 and 0x10 to 0x12) keep no text; every other type takes the title.
        if (type < 4 || type > 0x12 || (type > 9 && type < 0x10)) label->setText(ProgramText(title));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(ProgramText(title));
    } else {
        // Progress bars, sliders, spin boxes and scroll bars keep the title as their window title,
        // where Title reads it back.
        w->setWindowTitle(ProgramText(title));
    }
}

// Multi-line texts come back with CR LF line ends, every other text as the widget holds it. A
// combo box gives its field's text or its chosen item.
std::string QtNativeControl::Title() {
    QWidget* w = m_widget.data();
    if (w == nullptr) return {};
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return ProgramBytes(button->text());
    if (auto* line = qobject_cast<QLineEdit*>(w)) return ProgramBytes(line->text());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return FromQtLines(plain->toPlainText());
    if (auto* rich = qobject_cast<QTextEdit*>(w)) return FromQtLines(rich->toPlainText());
    if (auto* combo = qobject_cast<QComboBox*>(w)) return ProgramBytes(combo->currentText());
    if (auto* label = qobject_cast<QLabel*>(w)) return ProgramBytes(label->text());
    if (auto* group = qobject_cast<QGroupBox*>(w)) return ProgramBytes(group->title());
    return ProgramBytes(w->windowTitle());
}

void QtNativeControl::SetStyle(uint32_t style, uint32_t exStyle) {
    m_style = style;
    m_exStyle = exStyle;
    ApplyStyle();
}

void QtNativeControl::SetEnabled(bool enabled) {
    if (m_widget) m_widget->setEnabled(enabled);
}

bool QtNativeControl::IsEnabled() { return m_widget && m_widget->isEnabled(); }

void QtNativeControl::SetFocus() {
    if (m_widget) m_widget->setFocus(Qt::OtherFocusReason);
}

// Focus on a child, such as a combo box's field, counts as focus on the control.
bool QtNativeControl::HasFocus() {
    QWidget* focus = QApplication::focusWidget();
    return m_widget && focus != nullptr && (focus == m_widget || m_widget->isAncestorOf(focus));
}

// 1 lowers the widget below its siblings; any other value raises it above them.
void QtNativeControl::SetZOrder(int where) {
    if (!m_widget) return;
    if (where == 1) {
        m_widget->lower();
    } else {
        m_widget->raise();
    }
}

// Renders the widget into an RGB32 image and keeps the low 24 bits of each pixel as 0x00RRGGBB.
// Rows are stored one after another, each width pixels long. Returns false only when there is no
// widget.
bool QtNativeControl::Grab(std::vector<uint32_t>& pixels, int& width, int& height) {
    if (!m_widget) return false;
    const QImage image = m_widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    width = image.width();
    height = image.height();
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = row[x] & 0xFFFFFF;
    }
    return true;
}

void QtNativeControl::MousePosition(int& x, int& y) {
    // The pointer's position is given relative to the widget's top-left corner; without a widget
    // the result is 0, 0.
    const QPoint p = m_widget ? m_widget->mapFromGlobal(QCursor::pos()) : QPoint();
    x = p.x();
    y = p.y();
}

void QtNativeControl::ClientToScreen(int& x, int& y) {
    // Without a widget, x and y are left as they were.
    if (!m_widget) return;
    const QPoint p = m_widget->mapToGlobal(QPoint(x, y));
    x = p.x();
    y = p.y();
}

void QtNativeControl::ScreenToClient(int& x, int& y) {
    if (!m_widget) return;
    const QPoint p = m_widget->mapFromGlobal(QPoint(x, y));
    x = p.x();
    y = p.y();
}

// ---- colours, fonts, faces ----

void QtNativeControl::SetColors(uint32_t text, uint32_t back) {
    // The text colour goes to the three text roles and the back colour to the three background
    // roles. Labels, check boxes, radio buttons and group boxes do not fill their own background
    // unless auto-fill is on, so it is turned on for them.
    if (!m_widget) return;
    QPalette palette = m_widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, FromBgr(text));
    }
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        palette.setColor(role, FromBgr(back));
    }
    m_widget->setPalette(palette);
    if (m_kind == ControlKind::kStaticText || m_kind == ControlKind::kCheckBox || m_kind == ControlKind::kRadioButton ||
        m_kind == ControlKind::kGroupBox) {
        m_widget->setAutoFillBackground(true);
    }
}

void QtNativeControl::SetFont(const FontDescription& font) {
    if (!m_widget) return;
    // The face name's bytes are read as Latin-1.
    QFont f(QString::fromLatin1(font.face.c_str()));
    // A negative height is used as a pixel size; a positive one is scaled by 3/4. So -16 gives 16
    // pixels and 16 gives 12, and the result is always at least 1.
    f.setPixelSize(std::max(1, font.height < 0 ? -font.height : font.height * 3 / 4));
    // The weight comes out as only bold or normal: it is rounded down to tens, clamped to
    // 100..900, and bold from 700 up. So 650 is normal and 700 is bold.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight / 10 * 10, 100, 900) / 10 * 10 >= 700 ? QFont::Bold : QFont::Normal));
    f.setItalic(font.italic != 0);
    f.setUnderline(font.underline != 0);
    f.setStrikeOut(font.strikeOut != 0);
    m_widget->setFont(f);
}

// A null normal face removes the icon. The icon size comes from the normal face. With a pressed
// face, the button shows it alone while held down and gets the full icon back when released.
void QtNativeControl::SetFaces(const cBitmap* normal, const cBitmap* pressed, const cBitmap* disabled) {
    auto* button = qobject_cast<QPushButton*>(m_widget.data());
    if (button == nullptr) return;
    if (normal == nullptr) {
        button->setIcon(QIcon());
        return;
    }
    QIcon icon;
    icon.addPixmap(PixmapOf(*normal), QIcon::Normal);
    if (pressed != nullptr) icon.addPixmap(PixmapOf(*pressed), QIcon::Selected);
    if (disabled != nullptr) icon.addPixmap(PixmapOf(*disabled), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(normal->Width(), normal->Height()));
    if (pressed != nullptr) {
        // The handlers hold their own copies of the pixmap and the icon, so the bitmaps passed in
        // are not needed after this call.
        QObject::connect(button, &QPushButton::pressed, button, [button, p = PixmapOf(*pressed)] {
            button->setIcon(QIcon(p));
        });
        QObject::connect(button, &QPushButton::released, button, [button, icon] { button->setIcon(icon); });
    }
}

// ---- check marks ----

void QtNativeControl::SetCheck(int check) {
    // Any nonzero value checks the box. Check reads back only 1 or 0, and for a widget that is not
    // a button it gives 0.
    ProgramChange change(m_programmatic);
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget.data())) button->setChecked(check != 0);
}

int QtNativeControl::Check() {
    auto* button = qobject_cast<QAbstractButton*>(m_widget.data());
    return button != nullptr && button->isChecked() ? 1 : 0;
}

// ---- items ----

void QtNativeControl::InsertItem(int index, std::string_view text) {
    // The index is clamped to 0..count, so 99 in a list of 3 items inserts at 3, the end.
    ProgramChange change(m_programmatic);
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        list->insertItem(std::clamp(index, 0, list->count()), ProgramText(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(m_widget.data())) {
        // The field's text is saved first, because inserting the first item would otherwise put
        // that item's text in the field.
        const QString editText = combo->isEditable() ? combo->currentText() : QString();
        combo->insertItem(std::clamp(index, 0, combo->count()), ProgramText(text));
        // An item added to an empty list does not become the choice.
        if (combo->count() == 1) combo->setCurrentIndex(-1);
        // Puts back the text the user or program had in the field.
        if (combo->isEditable()) combo->setEditText(editText);
    }
}

void QtNativeControl::RemoveItem(int index) {
    ProgramChange change(m_programmatic);
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        // takeItem gives null for an index outside the list, and deleting null does nothing.
        delete list->takeItem(index);
    } else if (auto* combo = qobject_cast<QComboBox*>(m_widget.data())) {
        combo->removeItem(index);
    }
}

void QtNativeControl::ClearItems() {
    ProgramChange change(m_programmatic);
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        list->clear();
    } else if (auto* combo = qobject_cast<QComboBox*>(m_widget.data())) {
        // Clearing the items would also empty an editable field, so its text is saved and put
        // back.
        const QString editText = combo->isEditable() ? combo->currentText() : QString();
        combo->clear();
        if (combo->isEditable()) combo->setEditText(editText);
    }
}

int QtNativeControl::ItemCount() {
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) return list->count();
    if (auto* combo = qobject_cast<QComboBox*>(m_widget.data())) return combo->count();
    return 0;
}

// An index outside the list clears the choice. A single-selection list loses its selection; other
// lists only lose their current row. For a valid index, the current row is also the selection in
// single-selection mode; in the other modes only the focus row moves.
void QtNativeControl::SetCurrent(int index) {
    ProgramChange change(m_programmatic);
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        if (index < 0 || index >= list->count()) {
            if (list->selectionMode() == QAbstractItemView::SingleSelection) list->clearSelection();
            list->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
            return;
        }
        const bool single = list->selectionMode() == QAbstractItemView::SingleSelection;
        list->setCurrentRow(index, single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
    } else if (auto* combo = qobject_cast<QComboBox*>(m_widget.data())) {
        // Any index outside the items gives -1; only a negative index also empties the field.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        if (index < 0 && combo->isEditable()) combo->setEditText(QString());
    }
}

// A single-selection list reports its selected row, or -1. Lists that allow more than one
// selection report their focus row instead.
int QtNativeControl::Current() {
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        if (list->selectionMode() == QAbstractItemView::SingleSelection) {
            const QList<QListWidgetItem*> selected = list->selectedItems();
            return selected.isEmpty() ? -1 : list->row(selected.first());
        }
        return list->currentRow();
    }
    if (auto* combo = qobject_cast<QComboBox*>(m_widget.data())) return combo->currentIndex();
    return -1;
}

void QtNativeControl::SetItemSelected(int index, bool selected) {
    ProgramChange change(m_programmatic);
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        if (QListWidgetItem* item = list->item(index)) item->setSelected(selected);
    }
}

bool QtNativeControl::ItemSelected(int index) {
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        QListWidgetItem* item = list->item(index);
        return item != nullptr && item->isSelected();
    }
    // For a combo box, being selected means being the current item; a negative index is never
    // selected.
    if (auto* combo = qobject_cast<QComboBox*>(m_widget.data())) return combo->currentIndex() == index && index >= 0;
    return false;
}

// The top item is the one under a point 2 pixels into the viewport; an empty list or a gap there
// gives 0.
int QtNativeControl::TopIndex() {
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        QListWidgetItem* item = list->itemAt(2, 2);
        return item != nullptr ? list->row(item) : 0;
    }
    return 0;
}

void QtNativeControl::SetTopIndex(int index) {
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        if (QListWidgetItem* item = list->item(index)) list->scrollToItem(item, QAbstractItemView::PositionAtTop);
    }
}

int QtNativeControl::ItemHeight() {
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        // Uses the first item's drawn height, and falls back to the font's height when the list is
        // empty or that height is 0.
        const int h = list->count() > 0 ? list->visualItemRect(list->item(0)).height() : 0;
        return h > 0 ? h : list->fontMetrics().height();
    }
    if (auto* combo = qobject_cast<QComboBox*>(m_widget.data())) return combo->fontMetrics().height();
    return 0;
}

void QtNativeControl::SetItemHeight(int height) {
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        // Style sheets set one height for every item, with a minimum of 1. This replaces the
        // list's whole style sheet.
        list->setStyleSheet(QStringLiteral("QListWidget::item { height: %1px; }").arg(std::max(1, height)));
    }
}

cRect QtNativeControl::ItemRect(int index) {
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        if (QListWidgetItem* item = list->item(index)) {
            // Given in viewport coordinates; an unknown index gives an empty rect.
            const QRect r = list->visualItemRect(item);
            return cRect{r.x(), r.y(), r.width(), r.height()};
        }
    }
    return cRect{};
}

int QtNativeControl::ItemAt(int x, int y) {
    if (auto* list = qobject_cast<QListWidget*>(m_widget.data())) {
        QListWidgetItem* item = list->itemAt(x, y);
        return item != nullptr ? list->row(item) : -1;
    }
    return -1;
}

void QtNativeControl::ShowDropDown(bool show) {
    if (auto* combo = qobject_cast<QComboBox*>(m_widget.data())) {
        if (show) {
            combo->showPopup();
        } else {
            combo->hidePopup();
        }
    }
}

bool QtNativeControl::DroppedDown() {
    auto* combo = qobject_cast<QComboBox*>(m_widget.data());
    // Counts as dropped down while the popup's view is visible.
    return combo != nullptr && combo->view() != nullptr && combo->view()->isVisible();
}

void QtNativeControl::SetDroppedWidth(int width) {
    // The width is remembered as given. DroppedWidth reports it when it is positive, and the
    // control's own width otherwise.
    m_dropWidth = width;
    if (auto* combo = qobject_cast<QComboBox*>(m_widget.data())) combo->view()->setMinimumWidth(std::max(0, width));
}

int QtNativeControl::DroppedWidth() { return m_dropWidth > 0 ? m_dropWidth : (m_widget ? m_widget->width() : 0); }

// ---- ranges ----

void QtNativeControl::SetRange(int minimum, int maximum) {
    // The ends are put in order, so (10, 0) becomes 0..10. Qt pulls the current value into the new
    // range, and the open ProgramChange keeps that move from being reported.
    ProgramChange change(m_programmatic);
    const int lo = std::min(minimum, maximum), hi = std::max(minimum, maximum);
    if (auto* bar = qobject_cast<QProgressBar*>(m_widget.data())) {
        bar->setRange(lo, hi);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(m_widget.data())) {
        slider->setRange(lo, hi);
    } else if (auto* spin = qobject_cast<QSpinBox*>(m_widget.data())) {
        spin->setRange(lo, hi);
    }
}

void QtNativeControl::SetPosition(int position) {
    ProgramChange change(m_programmatic);
    if (auto* bar = qobject_cast<QProgressBar*>(m_widget.data())) {
        // Progress bars clamp here; sliders, scroll bars and spin boxes clamp the value to their
        // range themselves.
        bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(m_widget.data())) {
        slider->setValue(position);
    } else if (auto* spin = qobject_cast<QSpinBox*>(m_widget.data())) {
        spin->setValue(position);
    }
}

int QtNativeControl::Position() {
    if (auto* bar = qobject_cast<QProgressBar*>(m_widget.data())) return bar->value();
    if (auto* slider = qobject_cast<QAbstractSlider*>(m_widget.data())) return slider->value();
    if (auto* spin = qobject_cast<QSpinBox*>(m_widget.data())) return spin->value();
    return 0;
}

void QtNativeControl::SetSteps(int line, int page) {
    if (auto* slider = qobject_cast<QAbstractSlider*>(m_widget.data())) {
        // Both steps are at least 1. A spin box takes only the line step, as it has no page step.
        slider->setSingleStep(std::max(1, line));
        slider->setPageStep(std::max(1, page));
    } else if (auto* spin = qobject_cast<QSpinBox*>(m_widget.data())) {
        spin->setSingleStep(std::max(1, line));
    }
}

void QtNativeControl::SetTickInterval(int interval) {
    if (auto* slider = qobject_cast<QSlider*>(m_widget.data())) {
        slider->setTickInterval(std::max(0, interval));
        // A positive interval on a slider built without ticks adds ticks below, unless the
        // no-ticks style is set.
        if (slider->tickPosition() == QSlider::NoTicks && interval > 0 && (m_style & kTbsNoTicks) == 0) {
            slider->setTickPosition(QSlider::TicksBelow);
        }
    }
}

void QtNativeControl::SetSelectionRange(int start, int end) {
    // Shown only by a slider made to show it.
    if (auto* slider = dynamic_cast<RangeSlider*>(m_widget.data()); slider != nullptr && (m_style & kTbsEnableSelRange) != 0) {
        slider->SetSelectionRange(start, end);
    }
}

void QtNativeControl::SetAccelerations(const std::vector<std::pair<int, int>>& steps) {
    // dynamic_cast for the same reason: AcceleratedSpin declares no Q_OBJECT.
    if (auto* spin = dynamic_cast<AcceleratedSpin*>(m_widget.data())) spin->SetAccelerations(steps);
}

void QtNativeControl::SetHorizontalExtent(int width) {
    // ExtentList is also found with dynamic_cast, as it declares no Q_OBJECT either.
    if (auto* list = dynamic_cast<ExtentList*>(m_widget.data())) list->SetExtent(width);
}

void QtNativeControl::SetThumbLength(int length) {
    if (auto* slider = qobject_cast<QSlider*>(m_widget.data())) {
        // The length is set through the handle's style sheet width; zero or less removes the sheet
        // again.
        slider->setStyleSheet(length > 0 ? QStringLiteral("QSlider::handle { width: %1px; }").arg(length) : QString());
    }
}

// ---- editing ----

int QtNativeControl::ToQt(int index) const {
    // The program counts CR LF as two characters, Qt as one. The whole text is read again on each
    // call. In "ab\r\ncd", program position 5 ('d') has one CR LF before it and maps to 4, which
    // is 'd' in Qt's "ab\ncd". A position between the CR and the LF maps to just after Qt's LF.
    if (!MultiLine()) return index;
    // Each CR LF before the position is one character in Qt.
    const std::string text = const_cast<QtNativeControl*>(this)->Title();
    int crlf = 0;
    for (int i = 0; i + 1 < index && i + 1 < static_cast<int>(text.size()); ++i) {
        if (text[static_cast<size_t>(i)] == '\r' && text[static_cast<size_t>(i) + 1] == '\n') ++crlf;
    }
    return index - crlf;
}

// Walks the text one Qt character at a time and skips the LF of each CR LF pair. In "ab\r\ncd", Qt
// position 4 comes back as 5. Positions past the end stop at the text's length.
int QtNativeControl::FromQt(int index) const {
    if (!MultiLine()) return index;
    const std::string text = const_cast<QtNativeControl*>(this)->Title();
    int qt = 0;
    size_t i = 0;
    for (; i < text.size() && qt < index; ++i, ++qt) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return static_cast<int>(i);
}

void QtNativeControl::SetSelection(int start, int end) {
    QWidget* w = m_widget.data();
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    // A combo box works through its field. A drop-down list has no field, so it falls through to
    // the text-edit checks below and nothing happens.
    if (auto* combo = qobject_cast<QComboBox*>(w)) line = combo->lineEdit();
    if (line != nullptr) {
        const int length = static_cast<int>(line->text().size());
        if (start < 0) {
            line->deselect();
            return;
        }
        // An end below zero or past the text means the end of the text. The start is capped at the
        // length, and an end before the start gives a negative length, which Qt selects backwards.
        if (end < 0 || end > length) end = length;
        start = std::min(start, length);
        line->setSelection(start, end - start);
        return;
    }
    QTextCursor cursor;
    auto* plain = qobject_cast<QPlainTextEdit*>(w);
    auto* rich = qobject_cast<QTextEdit*>(w);
    if (plain == nullptr && rich == nullptr) return;
    cursor = plain != nullptr ? plain->textCursor() : rich->textCursor();
    // characterCount includes the document's final paragraph separator, so 1 is taken away to get
    // the last position the cursor can reach.
    const int length = cursor.document()->characterCount() - 1;
    if (start < 0) {
        cursor.clearSelection();
    } else {
        // Program positions are first turned into Qt positions, then capped at the document's
        // length.
        int qs = std::min(ToQt(start), length);
        int qe = end < 0 ? length : std::min(ToQt(end), length);
        cursor.setPosition(qs);
        cursor.setPosition(qe, QTextCursor::KeepAnchor);
    }
    if (plain != nullptr) {
        plain->setTextCursor(cursor);
    } else {
        rich->setTextCursor(cursor);
    }
}

void QtNativeControl::Selection(int& start, int& end) {
    start = end = 0;
    QWidget* w = m_widget.data();
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    if (auto* combo = qobject_cast<QComboBox*>(w)) line = combo->lineEdit();
    if (line != nullptr) {
        // With nothing selected, both ends report the caret's position.
        if (line->hasSelectedText()) {
            start = line->selectionStart();
            end = line->selectionEnd();
        } else {
            start = end = line->cursorPosition();
        }
        return;
    }
    QTextCursor cursor;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        cursor = plain->textCursor();
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        cursor = rich->textCursor();
    } else {
        return;
    }
    // Qt positions are turned back into program positions that count CR LF as two characters.
    start = FromQt(cursor.selectionStart());
    end = FromQt(cursor.selectionEnd());
}

// The text replaces the selection, or is inserted at the caret when nothing is selected. No
// ProgramChange is opened here, so the text change that results is reported as the user's (y = 1).
void QtNativeControl::ReplaceSelection(std::string_view text) {
    QWidget* w = m_widget.data();
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    if (auto* combo = qobject_cast<QComboBox*>(w)) line = combo->lineEdit();
    if (line != nullptr) {
        line->insert(ProgramText(text));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->insertPlainText(ToQtLines(text));
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        rich->insertPlainText(ToQtLines(text));
    }
}

void QtNativeControl::Edit(EditAction action) {
    QWidget* w = m_widget.data();
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    if (auto* combo = qobject_cast<QComboBox*>(w)) line = combo->lineEdit();
    // A generic lambda, because line edits, plain-text edits and rich edits all have copy, cut,
    // paste and undo under the same names.
    auto run = [action](auto* edit) {
        switch (action) {
            case EditAction::kCopy: edit->copy(); break;
            case EditAction::kCut: edit->cut(); break;
            case EditAction::kPaste: edit->paste(); break;
            case EditAction::kUndo: edit->undo(); break;
            case EditAction::kClearUndo: break;
        }
    };
    if (line != nullptr) {
        if (action == EditAction::kClearUndo) {
            // A line edit forgets its history when its text is set again.
            const QString t = line->text();
            const int caret = line->cursorPosition();
            // Setting the same text again must not be reported as the user's change, nor run the
            // case conversion; the ProgramChange covers both.
            ProgramChange change(m_programmatic);
            line->setText(t);
            line->setCursorPosition(caret);
            return;
        }
        run(line);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        if (action == EditAction::kClearUndo) {
            plain->document()->clearUndoRedoStacks();
            return;
        }
        run(plain);
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        if (action == EditAction::kClearUndo) {
            rich->document()->clearUndoRedoStacks();
            return;
        }
        run(rich);
    }
}

bool QtNativeControl::CanUndo() {
    QWidget* w = m_widget.data();
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    if (auto* combo = qobject_cast<QComboBox*>(w)) line = combo->lineEdit();
    if (line != nullptr) return line->isUndoAvailable();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->document()->isUndoAvailable();
    if (auto* rich = qobject_cast<QTextEdit*>(w)) return rich->document()->isUndoAvailable();
    return false;
}

void QtNativeControl::SetReadOnly(bool readOnly) {
    // Only the read-only bit changes; ApplyStyle then applies it to whichever edit widget this is.
    m_style = readOnly ? (m_style | kEsReadOnly) : (m_style & ~kEsReadOnly);
    ApplyStyle();
}

// 0 means no limit. The Qt limit is never set below the current length, so existing text is kept:
// a limit of 5 on 8 characters sets 8 in Qt, while m_maxLength still holds 5.
void QtNativeControl::SetMaxLength(int length) {
    m_maxLength = std::max(0, length);
    QWidget* w = m_widget.data();
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    if (auto* combo = qobject_cast<QComboBox*>(w)) line = combo->lineEdit();
    if (line != nullptr) {
        const int current = static_cast<int>(line->text().size());
        line->setMaxLength(m_maxLength > 0 ? std::max(m_maxLength, current) : std::numeric_limits<int>::max());
    }
}

int QtNativeControl::FirstVisibleLine() {
    // In a plain-text edit the vertical scroll value counts lines. In a rich edit, the number of
    // the paragraph under the top-left corner is reported instead.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_widget.data())) return plain->verticalScrollBar()->value();
    if (auto* rich = qobject_cast<QTextEdit*>(m_widget.data())) {
        const QTextCursor top = rich->cursorForPosition(QPoint(1, 1));
        return top.blockNumber();
    }
    return 0;
}

void QtNativeControl::ScrollLines(int columns, int lines) {
    QAbstractScrollArea* area = qobject_cast<QPlainTextEdit*>(m_widget.data());
    if (area == nullptr) area = qobject_cast<QTextEdit*>(m_widget.data());
    if (area == nullptr) return;
    ProgramChange change(m_programmatic);
    QScrollBar* v = area->verticalScrollBar();
    // Plain-text edits scroll in lines, rich edits in pixels, so a rich edit moves one line
    // spacing per line. Columns move by the average character width in both.
    const int lineStep = qobject_cast<QPlainTextEdit*>(area) != nullptr ? 1 : area->fontMetrics().lineSpacing();
    v->setValue(v->value() + lines * lineStep);
    QScrollBar* h = area->horizontalScrollBar();
    h->setValue(h->value() + columns * area->fontMetrics().averageCharWidth());
}

void QtNativeControl::SetTabStops(const std::vector<int>& stops) {
    // Dialog units: a quarter of the average character width each.
    const int unit = m_widget ? std::max(1, m_widget->fontMetrics().averageCharWidth() / 4) : 2;
    // Only the first stop is used, as one fixed distance; with no stops it is 32 units. With an
    // average character width of 8 the unit is 2, so a stop of 16 gives 32 pixels.
    const int distance = stops.empty() ? 32 * unit : std::max(1, stops.front()) * unit;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_widget.data())) plain->setTabStopDistance(distance);
    if (auto* rich = qobject_cast<QTextEdit*>(m_widget.data())) rich->setTabStopDistance(distance);
}

void QtNativeControl::SetMargins(int left, int right) {
    if (auto* line = qobject_cast<QLineEdit*>(m_widget.data())) line->setTextMargins(left, 0, right, 0);
    // A document has one margin for every side, so multi-line edits take the larger of left and
    // right.
    if (auto* rich = qobject_cast<QTextEdit*>(m_widget.data())) rich->document()->setDocumentMargin(std::max(left, right));
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_widget.data())) plain->document()->setDocumentMargin(std::max(left, right));
}

// ---- rich text ----

void QtNativeControl::SetCharFormat(const CharFormat& format, uint32_t fields) {
    // Only the fields flagged in fields are set. A height of 16 becomes 12 points. With a
    // selection, the format is merged into it; without one, it applies to the text typed next.
    auto* rich = qobject_cast<QTextEdit*>(m_widget.data());
    if (rich == nullptr) return;
    QTextCharFormat f;
    if (fields & kCharFace) f.setFontFamilies({ProgramText(format.face)});
    if (fields & kCharHeight) f.setFontPointSize(std::max(1, format.height) * 0.75);
    if (fields & kCharBold) f.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    if (fields & kCharItalic) f.setFontItalic(format.italic);
    if (fields & kCharUnderline) f.setFontUnderline(format.underline);
    if (fields & kCharStrikeOut) f.setFontStrikeOut(format.strikeOut);
    if (fields & kCharColor) f.setForeground(FromBgr(format.color));
    QTextCursor cursor = rich->textCursor();
    if (cursor.hasSelection()) {
        cursor.mergeCharFormat(f);
    } else {
        rich->mergeCurrentCharFormat(f);
    }
}

CharFormat QtNativeControl::SelectionCharFormat() {
    CharFormat out;
    auto* rich = qobject_cast<QTextEdit*>(m_widget.data());
    if (rich == nullptr) return out;
    QTextCursor cursor = rich->textCursor();
    // charFormat gives the format of the character just before the cursor, so the cursor is moved
    // to just after the first selected character. Both branches do this, whichever end of the
    // selection the cursor is on.
    if (cursor.hasSelection() && cursor.position() == cursor.selectionStart()) {
        cursor.setPosition(cursor.selectionStart() + 1);  // the first selected character's format
    } else if (cursor.hasSelection()) {
        cursor.setPosition(cursor.selectionStart() + 1);
    }
    const QTextCharFormat f = cursor.charFormat();
    const QFont font = f.font();
    out.face = ProgramBytes(font.family());
    // Points are turned back into the program's height and rounded: 12 points give 16. When the
    // size is in pixels, that size is used as it is.
    out.height = static_cast<int>(font.pointSizeF() > 0 ? font.pointSizeF() / 0.75 + 0.5 : font.pixelSize());
    out.bold = font.weight() >= QFont::Bold;
    out.italic = font.italic();
    out.underline = font.underline();
    out.strikeOut = font.strikeOut();
    // A format with no foreground brush of its own reports colour 0.
    out.color = f.foreground().style() == Qt::NoBrush ? 0 : ToBgr(f.foreground().color());
    return out;
}

void QtNativeControl::SetRichBackground(uint32_t color) {
    if (auto* rich = qobject_cast<QTextEdit*>(m_widget.data())) {
        QPalette palette = rich->palette();
        palette.setColor(QPalette::Base, FromBgr(color));
        rich->setPalette(palette);
    }
}

void QtNativeControl::HideSelection(bool hide) {
    if (auto* rich = qobject_cast<QTextEdit*>(m_widget.data())) {
        QPalette palette = rich->palette();
        // Hiding makes the highlight the same as the base colour and highlighted text the same as
        // normal text, so the selection cannot be seen. Showing takes both colours from the
        // application's palette again.
        palette.setColor(QPalette::Highlight, hide ? palette.color(QPalette::Base) : QApplication::palette().color(QPalette::Highlight));
        palette.setColor(QPalette::HighlightedText, hide ? palette.color(QPalette::Text) : QApplication::palette().color(QPalette::HighlightedText));
        rich->setPalette(palette);
    }
}

// A control that is not a rich edit gives its plain title. Each text fragment becomes a group of
// its own with its toggles, and its size in half points: 12 points become \fs24.
std::string QtNativeControl::RichText() {
    auto* rich = qobject_cast<QTextEdit*>(m_widget.data());
    if (rich == nullptr) return Title();
    // A small rich-text document: the character runs with bold, italic, underline, strike-out
    // and size, paragraphs with \par; characters beyond ASCII as \'hh of the code page.
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 " + ProgramBytes(rich->font().family()) + ";}}\n";
    for (QTextBlock block = rich->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            std::string run = "{";
            if (f.fontWeight() >= QFont::Bold) run += "\\b";
            if (f.fontItalic()) run += "\\i";
            if (f.fontUnderline()) run += "\\ul";
            if (f.fontStrikeOut()) run += "\\strike";
            if (f.fontPointSize() > 0) run += "\\fs" + std::to_string(static_cast<int>(f.fontPointSize() * 2 + 0.5));
            if (run.size() > 1) run += ' ';  // the space that ends the last control word
            for (char c : ProgramBytes(fragment.text())) {
                const auto b = static_cast<uint8_t>(c);
                if (c == '\\' || c == '{' || c == '}') {
                    run += '\\';
                    run += c;
                } else if (b >= 0x80 || b < 0x20) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\'%02x", b);
                    run += hex;
                } else {
                    run += c;
                }
            }
            out += run + "}";
        }
        // \par goes between paragraphs and not after the last one, so reading the text back gives
        // the same number of blocks.
        if (block.next().isValid()) out += "\\par\n";
    }
    out += "}";
    return out;
}

// On a control that is not a rich edit, the string is simply set as the title. Otherwise the whole
// document is replaced, and the change counts as the program's.
void QtNativeControl::SetRichText(std::string_view rtf) {
    auto* rich = qobject_cast<QTextEdit*>(m_widget.data());
    if (rich == nullptr) {
        SetTitle(rtf);
        return;
    }
    ProgramChange change(m_programmatic);
    rich->clear();
    ReadRichText(rtf, *rich->document());
}

void ReadRichText(std::string_view rtf, QTextDocument& document) {
    // Reads the words this runtime writes (and the common ones of other writers): groups that are
    // tables or destinations are skipped, \b \i \ul \strike \fs set the format, \par ends a paragraph.
    QTextCursor cursor(&document);
    struct State {
        QTextCharFormat format;
        bool skip = false;
    };
    // Each opening brace copies the state of its enclosing group, so a format or skip set inside a
    // group ends with that group's closing brace.
    std::vector<State> stack{State{}};
    std::string pending;
    // Text builds up in pending and is inserted with the current format just before anything that
    // can change the format or the position.
    auto flush = [&] {
        if (pending.empty()) return;
        cursor.insertText(ProgramText(pending), stack.back().format);
        pending.clear();
    };
    size_t i = 0;
    const size_t n = rtf.size();
    while (i < n) {
        const char c = rtf[i];
        if (c == '{') {
            flush();
            stack.push_back(stack.back());
            ++i;
            // Nesting deeper than 256 groups stops reading; the text read so far is still inserted
            // by the final flush.
            if (stack.size() > 256) break;  // nesting beyond any document's
            continue;
        }
        if (c == '}') {
            flush();
            // A closing brace with no opening brace is ignored, so the outermost state is never
            // popped.
            if (stack.size() > 1) stack.pop_back();
            ++i;
            continue;
        }
        // Raw line breaks in the source are ignored; only \par and \line start a new paragraph.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (!stack.back().skip) pending += c;
            ++i;
            continue;
        }
        // A control word or symbol.
        ++i;
        if (i >= n) break;
        const char d = rtf[i];
        if (d == '\\' || d == '{' || d == '}') {
            if (!stack.back().skip) pending += d;
            ++i;
            continue;
        }
        if (d == '\'') {
            // \'hh gives one byte of the code page, which ProgramText converts at the next flush:
            // \'e9 adds the byte 0xE9. The quote and both hex digits are passed over.
            if (i + 2 < n + 0 && !stack.back().skip) {
                const std::string hex(rtf.substr(i + 1, 2));
                pending += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
            }
            i += 3;
            continue;
        }
        if (d == '*') {
            // \* marks the group as a destination, so everything up to its closing brace is
            // skipped.
            stack.back().skip = true;
            ++i;
            continue;
        }
        std::string word;
        while (i < n && std::isalpha(static_cast<unsigned char>(rtf[i]))) word += rtf[i++];
        std::string number;
        if (i < n && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
            number += rtf[i++];
            while (i < n && std::isdigit(static_cast<unsigned char>(rtf[i]))) number += rtf[i++];
        }
        // One space after a control word only ends the word, so it is eaten rather than kept as
        // text.
        if (i < n && rtf[i] == ' ') ++i;
        // A parameter of 0 turns a toggle off, as in \b0 or \i0.
        const bool off = number == "0";
        State& s = stack.back();
        // Tables and destinations skip the rest of their group. This check comes before the skip
        // test, so it applies inside skipped groups too.
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict") {
            s.skip = true;
        } else if (s.skip) {
            // Inside a skipped group every other control word is ignored.
            continue;
        } else if (word == "par" || word == "line") {
            flush();
            cursor.insertBlock();
        } else if (word == "tab") {
            pending += '\t';
        } else if (word == "u" && !number.empty()) {
            flush();
            cursor.insertText(QString(QChar(static_cast<char16_t>(std::atoi(number.c_str())))), s.format);
            if (i < n && rtf[i] == '?') ++i;
        } else {
            flush();
            if (word == "b") s.format.setFontWeight(off ? QFont::Normal : QFont::Bold);
            if (word == "i") s.format.setFontItalic(!off);
            if (word == "ul") s.format.setFontUnderline(!off);
            if (word == "ulnone") s.format.setFontUnderline(false);
            if (word == "strike") s.format.setFontStrikeOut(!off);
            // \fs is in half points: \fs24 gives 12 points, and at least 0.5.
            if (word == "fs" && !number.empty()) s.format.setFontPointSize(std::max(1, std::atoi(number.c_str())) / 2.0);
            // \plain goes back to the default format; any unknown word only flushes the pending
            // text.
            if (word == "plain") s.format = QTextCharFormat();
        }
    }
    flush();
}

// ---- menus ----

QtMenu::QtMenu(QtWindowSystem& system, bool menuBar) : m_system(system), m_bar(menuBar) {
    if (menuBar) {
        m_widget = new QMenuBar();
    } else {
        m_widget = new QMenu();
    }
}

QtMenu::~QtMenu() {
    // Sub-menus belong to their own objects: they are detached, not destroyed.
    if (QWidget* w = m_widget.data()) {
        for (QAction* a : w->actions()) {
            // Removing each sub-menu's action detaches it, so deleting this widget leaves the
            // sub-menus alone.
            if (QMenu* sub = a->menu()) w->removeAction(a), (void)sub;
        }
    }
    for (QtMenu* m : m_system.Menus()) {
        // Child menus lose their link to this menu, so Chosen never walks up into a menu that has
        // been destroyed.
        if (m->m_parentMenu == this) m->m_parentMenu = nullptr;
    }
    auto& menus = m_system.Menus();
    menus.erase(std::remove(menus.begin(), menus.end(), this), menus.end());
    // Deletes the widget along with the item and separator actions parented to it.
    delete m_widget.data();
}

QMenuBar* QtMenu::Bar() const { return qobject_cast<QMenuBar*>(m_widget.data()); }
QMenu* QtMenu::Menu() const { return qobject_cast<QMenu*>(m_widget.data()); }

// A position outside the items gives null, which Insert takes as the end, so -1 or a position past
// the last item appends.
QAction* QtMenu::ActionAt(int position) const {
    if (!m_widget) return nullptr;
    const QList<QAction*> actions = m_widget->actions();
    return position >= 0 && position < actions.size() ? actions[position] : nullptr;
}

void QtMenu::Insert(int position, QAction* action) {
    if (!m_widget) return;
    m_widget->insertAction(ActionAt(position), action);  // null: at the end
}

// A command reaches the root menu's owner window as a kCommand event. It is dropped when the root
// has no owner, or when this menu or any menu above it is inside TrackPopup; in that case exec
// returns the chosen action and TrackPopup reports it, so it is not also posted.
void QtMenu::Chosen(uint32_t id) {
    if (m_tracking) return;
    QtMenu* root = this;
    while (root->m_parentMenu != nullptr) {
        if (root->m_tracking) return;
        root = root->m_parentMenu;
    }
    if (root->m_tracking || root->m_owner == nullptr) return;
    WindowEvent e;
    e.kind = WindowEventKind::kCommand;
    e.key = id;
    root->m_owner->Post(e);
}

void QtMenu::InsertItem(int position, uint32_t id, std::string_view text) {
    auto* action = new QAction(ProgramText(text), m_widget.data());
    // The id is kept in the action so that TrackPopup can read it back from the action exec
    // returns.
    action->setData(static_cast<uint>(id));
    QObject::connect(action, &QAction::triggered, action, [this, id] { Chosen(id); });
    Insert(position, action);
}

// Only a popup can be a sub-menu; a bar has no QMenu and is refused. The sub-menu's own menuAction
// is used, and the parent link is set so that Chosen can walk up to the root.
void QtMenu::InsertSubMenu(int position, INativeMenu* subMenu, std::string_view text) {
    auto* sub = static_cast<QtMenu*>(subMenu);
    QMenu* menu = sub != nullptr ? sub->Menu() : nullptr;
    if (menu == nullptr) return;
    sub->m_parentMenu = this;
    QAction* action = menu->menuAction();
    action->setText(ProgramText(text));
    Insert(position, action);
}

void QtMenu::InsertSeparator(int position) {
    auto* action = new QAction(m_widget.data());
    action->setSeparator(true);
    Insert(position, action);
}

// Removing a sub-menu only detaches its action and clears its parent link; only an action this
// menu made itself is deleted.
void QtMenu::RemoveItem(int position) {
    QAction* action = ActionAt(position);
    if (action == nullptr) return;
    m_widget->removeAction(action);
    if (QMenu* sub = action->menu()) {
        for (QtMenu* m : m_system.Menus()) {
            if (m->Menu() == sub && m->m_parentMenu == this) m->m_parentMenu = nullptr;
        }
        return;  // the sub-menu's action belongs to the sub-menu
    }
    delete action;
}

void QtMenu::SetItemText(int position, std::string_view text) {
    if (QAction* action = ActionAt(position)) action->setText(ProgramText(text));
}

void QtMenu::SetChecked(int position, bool checked, bool radio) {
    QAction* action = ActionAt(position);
    if (action == nullptr || action->isSeparator()) return;
    // An item stays checkable once it has been made so, even after it is unchecked.
    action->setCheckable(checked || action->isCheckable());
    action->setChecked(checked);
    // A radio mark shows as a round mark: an exclusive group of one.
    if (radio && checked && action->actionGroup() == nullptr) {
        // The group is parented to the action, so it goes when the action goes. A new group is
        // exclusive by default, which is what draws the round mark.
        auto* group = new QActionGroup(action);
        group->addAction(action);
    } else if (!radio && action->actionGroup() != nullptr) {
        action->actionGroup()->removeAction(action);
    }
}

void QtMenu::SetItemEnabled(int position, bool enabled) {
    if (QAction* action = ActionAt(position)) action->setEnabled(enabled);
}

// Places the menu by the flags, using its size hint: 0x4 centres it on x, 0x8 puts its right edge
// at x, 0x10 centres it on y, and 0x20 puts its bottom at y. With a width of 120, flag 0x8 and x
// of 500, the left edge is at 380. Returns the chosen item's id, or 0 when nothing was chosen or a
// sub-menu was picked.
uint32_t QtMenu::TrackPopup(int x, int y, uint32_t flags, INativeWindow* owner) {
    QMenu* menu = Menu();
    if (menu == nullptr) return 0;
    (void)owner;
    QPoint at(x, y);
    const QSize size = menu->sizeHint();
    if (flags & 0x4) at.rx() -= size.width() / 2;
    if (flags & 0x8) at.rx() -= size.width();
    if (flags & 0x10) at.ry() -= size.height() / 2;
    if (flags & 0x20) at.ry() -= size.height();
    m_tracking = true;
    // Offscreen, no menu is shown and nothing is chosen.
    QAction* chosen = m_system.Offscreen() ? nullptr : menu->exec(at);
    m_tracking = false;
    if (chosen == nullptr || chosen->menu() != nullptr) return 0;
    return chosen->data().toUInt();
}

// ---- tray icons ----

namespace {

// Also a QObject so that it can filter its own icon's events.
class QtTrayIcon final : public ITrayIcon, public QObject {
public:
    QtTrayIcon(QtWindowSystem& system, QtNativeWindow* owner, int number) : m_system(system), m_owner(owner), m_number(number) {
        // Each activation becomes the button down and up events that TrayMiceFor lists for it.
        QObject::connect(&m_icon, &QSystemTrayIcon::activated, &m_icon, [this](QSystemTrayIcon::ActivationReason reason) {
            for (const TrayMouse& m : TrayMiceFor(reason)) Post(m.action, m.button);
        });
        // Where the tray passes the pointer's hovering on (as the tool-tip request), it is a move.
        m_icon.installEventFilter(this);
        // The icon is shown as soon as it is created; SetImage and SetTip change it later.
        m_icon.show();
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == &m_icon && e->type() == QEvent::ToolTip) Post(TrayAction::kMove, 0);
        return false;
    }
    void SetImage(const cBitmap& image) override {
        // Scaled to 16 by 16 pixels regardless of the image's shape.
        m_icon.setIcon(QIcon(PixmapOf(image).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    void SetTip(std::string_view tip) override { m_icon.setToolTip(ProgramText(tip)); }

private:
    // Sends the pointer's screen position, the icon's number in key, the button (1 left, 2 middle,
    // 3 right) and the action in delta. The owner is checked against the system's live windows
    // before each post.
    void Post(TrayAction action, int button) {
        // The owner window may have gone before the icon: then nobody hears of the click.
        const auto& windows = m_system.Windows();
        if (m_owner == nullptr || std::find(windows.begin(), windows.end(), m_owner) == windows.end()) return;
        const QPoint p = QCursor::pos();
        WindowEvent e;
        e.kind = WindowEventKind::kTray;
        e.key = static_cast<uint32_t>(m_number);
        e.x = p.x();
        e.y = p.y();
        e.button = button;
        e.delta = static_cast<int>(action);
        m_owner->Post(e);
    }

    QSystemTrayIcon m_icon;
    QtWindowSystem& m_system;
    QtNativeWindow* m_owner;
    int m_number;
};

}  // namespace

std::vector<TrayMouse> TrayMiceFor(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        // A single click is reported as a left-button down followed by an up.
        case QSystemTrayIcon::Trigger: return {{TrayAction::kDown, 1}, {TrayAction::kUp, 1}};
        // The first click of the pair came as a Trigger before.
        case QSystemTrayIcon::DoubleClick: return {{TrayAction::kDoubleClick, 1}, {TrayAction::kUp, 1}};
        // A context request is reported as a right-button down and up, and a middle click as a
        // middle-button down and up.
        case QSystemTrayIcon::Context: return {{TrayAction::kDown, 3}, {TrayAction::kUp, 3}};
        case QSystemTrayIcon::MiddleClick: return {{TrayAction::kDown, 2}, {TrayAction::kUp, 2}};
        case QSystemTrayIcon::Unknown:
        default: return {};  // nothing known happened: nothing is reported
    }
}

// ---- the window system's factories ----

std::unique_ptr<INativeControl> QtWindowSystem::CreateControl(const NativeControlParams& params, IWindowListener* listener) {
    // Each control gets its own widget at once; its parent comes from the params.
    return std::make_unique<QtNativeControl>(*this, params, listener);
}

std::unique_ptr<INativeMenu> QtWindowSystem::CreateMenu(bool menuBar) {
    auto menu = std::make_unique<QtMenu>(*this, menuBar);
    // Every menu is registered so that parent links can be found and cleared; the QtMenu
    // destructor takes the menu out again.
    m_menus.push_back(menu.get());
    return menu;
}

std::unique_ptr<ITrayIcon> QtWindowSystem::CreateTrayIcon(INativeWindow* owner, int number) {
    // Gives null offscreen, or when the desktop has no system tray.
    if (m_offscreen || !QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
    return std::make_unique<QtTrayIcon>(*this, static_cast<QtNativeWindow*>(owner), number);
}

}  // namespace kestrel
