// Controls, menus and tray icons of the host, as the control classes, Menu and TrayIcon use
// them. A control is a native window inside its parent window's client area with the state of
// its kind (text, check mark, items, range, selection); its notifications travel as WindowEvent
// records of kind kNotify to the control's listener, through the same queue and pump as the
// window events. Styles arrive as the Windows style words the classes compose, so a back end
// reads what the script asked for (ES_MULTILINE, LBS_SORT, CBS_DROPDOWNLIST, ...) from them.
//
// Texts are bytes in the program's code page. Character positions count characters of that
// text; the lines of a multi-line edit end with CR LF, as the script sees them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/font.h"
#include "graphics/rect.h"
#include "platform/window_system.h"

namespace kestrel {

class cBitmap;

enum class ControlKind : uint8_t {
    kButton,
    kCheckBox,
    kRadioButton,
    kGroupBox,
    kEdit,
    kListBox,
    kComboBox,
    kStaticText,
    kProgressBar,
    kSlider,
    kSpin,
    kScrollBar,
    kRichEdit,
};

// Style bits of the control kinds that the back ends read.
inline constexpr uint32_t kBsRightButton = 0x20;
inline constexpr uint32_t kBsLeft = 0x100;
inline constexpr uint32_t kBsRight = 0x200;
inline constexpr uint32_t kEsCenter = 0x1;
inline constexpr uint32_t kEsRight = 0x2;
inline constexpr uint32_t kEsMultiLine = 0x4;
inline constexpr uint32_t kEsUpperCase = 0x8;
inline constexpr uint32_t kEsLowerCase = 0x10;
inline constexpr uint32_t kEsPassword = 0x20;
inline constexpr uint32_t kEsAutoVScroll = 0x40;
inline constexpr uint32_t kEsAutoHScroll = 0x80;
inline constexpr uint32_t kEsReadOnly = 0x800;
inline constexpr uint32_t kLbsSort = 0x2;
inline constexpr uint32_t kLbsMultipleSel = 0x8;
inline constexpr uint32_t kLbsExtendedSel = 0x800;
inline constexpr uint32_t kLbsNoSel = 0x4000;
inline constexpr uint32_t kCbsSimple = 0x1;
inline constexpr uint32_t kCbsDropDown = 0x2;
inline constexpr uint32_t kCbsDropDownList = 0x3;
inline constexpr uint32_t kCbsSort = 0x100;
inline constexpr uint32_t kSsTypeMask = 0x1F;
inline constexpr uint32_t kSsCenter = 0x1;
inline constexpr uint32_t kSsRight = 0x2;
inline constexpr uint32_t kSsSunken = 0x1000;
inline constexpr uint32_t kPbsVertical = 0x4;
inline constexpr uint32_t kTbsAutoTicks = 0x1;
inline constexpr uint32_t kTbsVert = 0x2;
inline constexpr uint32_t kTbsTop = 0x4;
inline constexpr uint32_t kTbsBoth = 0x8;
inline constexpr uint32_t kTbsNoTicks = 0x10;
inline constexpr uint32_t kTbsEnableSelRange = 0x20;
inline constexpr uint32_t kUdsWrap = 0x1;
inline constexpr uint32_t kUdsHorz = 0x40;
inline constexpr uint32_t kSbsVert = 0x1;

struct NativeControlParams {
    ControlKind kind = ControlKind::kButton;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    INativeWindow* parent = nullptr;  // the window whose client area holds the control
    int x = 0;                        // client coordinates of the parent
    int y = 0;
    int width = 100;
    int height = 30;
    std::string text;
    // A scroll bar that stands for a window's own bar: it keeps to the window's edge.
    bool windowBar = false;
};

// The notifications a control sends (WindowEvent kind kNotify, the code in `key`).
enum class ControlNotify : uint32_t {
    kClicked = 1,
    kDoubleClicked,
    kSetFocus,
    kKillFocus,
    kTextChanged,   // the user changed the text of an edit
    kSelChanged,    // the user chose another item
    kEditChanged,   // the user changed the text of a combo box's field
    kMaxText,       // typing stopped at the text limit
    kHScroll,       // an edit scrolled sideways
    kVScroll,       // an edit scrolled up or down
    kScroll,        // a slider, spin or scroll bar moved: x the new position, y the scroll code
};

// Scroll codes of kScroll (those of the scroll bars and sliders scripts know).
inline constexpr int kScrollLineUp = 0;
inline constexpr int kScrollLineDown = 1;
inline constexpr int kScrollPageUp = 2;
inline constexpr int kScrollPageDown = 3;
inline constexpr int kScrollThumbPosition = 4;
inline constexpr int kScrollThumbTrack = 5;
inline constexpr int kScrollTop = 6;
inline constexpr int kScrollBottom = 7;
inline constexpr int kScrollEnd = 8;

enum class EditAction : uint8_t { kCopy, kCut, kPaste, kUndo, kClearUndo };

// Character formatting of rich text: what SetChar... asks and what the selection has.
struct CharFormat {
    std::string face;
    int height = 0;          // pixels
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint32_t color = 0;      // 0x00BBGGRR
};
enum CharFormatField : uint32_t {
    kCharFace = 0x1, kCharHeight = 0x2, kCharBold = 0x4, kCharItalic = 0x8, kCharUnderline = 0x10,
    kCharStrikeOut = 0x20, kCharColor = 0x40,
};

// One control. The window operations a control has no use for (icons, pictures, full screen)
// do nothing; the others act on the control inside its parent. The operations of the other
// kinds do nothing and answer neutral values, so a class may call what its kind supports only.
class INativeControl : public INativeWindow {
public:
    // ---- window operations without meaning for a control ----
    void SetSizeLimits(int, int, int, int) override {}
    bool IsMinimized() override { return false; }
    bool IsMaximized() override { return false; }
    void Activate() override {}
    void SetCursor(SystemCursor) override {}
    void SetCursorImage(const cBitmap&, uint32_t, int, int) override {}
    void SetIcon(const cBitmap&, int) override {}
    void SetShape(const std::vector<cRect>&) override {}
    void CaptureMouse(bool) override {}
    bool HasMouseCapture() override { return false; }
    void AcceptDrops(bool) override {}
    void Flash(bool) override {}
    void EnableCloseBox(bool) override {}
    void SetFullScreen(bool) override {}
    void Present(const cBitmap&, const cRect*, size_t) override {}
    void FillBackground(uint32_t) override {}

    virtual ControlKind Kind() const = 0;
    // Colours as 0x00BBGGRR, the font as a logical font.
    virtual void SetColors(uint32_t text, uint32_t back) = 0;
    virtual void SetFont(const FontDescription& font) = 0;
    // Faces of a button drawn by the program: normal, pressed, disabled (null: none).
    virtual void SetFaces(const cBitmap* /*normal*/, const cBitmap* /*pressed*/, const cBitmap* /*disabled*/) {}

    // ---- check boxes and radio buttons: 0 or 1 ----
    virtual void SetCheck(int) {}
    virtual int Check() { return 0; }

    // ---- list and combo boxes (indexes from 0; the item text is the script's) ----
    virtual void InsertItem(int /*index*/, std::string_view /*text*/) {}
    virtual void RemoveItem(int /*index*/) {}
    virtual void ClearItems() {}
    virtual int ItemCount() { return 0; }
    // The current item (the caret of a list box, the chosen item of a combo box), -1 for none.
    // Setting it selects it in a single-selection list.
    virtual void SetCurrent(int /*index*/) {}
    virtual int Current() { return -1; }
    virtual void SetItemSelected(int /*index*/, bool /*selected*/) {}
    virtual bool ItemSelected(int /*index*/) { return false; }
    virtual int TopIndex() { return 0; }
    virtual void SetTopIndex(int /*index*/) {}
    virtual int ItemHeight() { return 16; }
    virtual void SetItemHeight(int /*height*/) {}
    virtual cRect ItemRect(int /*index*/) { return cRect{}; }
    virtual int ItemAt(int /*x*/, int /*y*/) { return -1; }
    virtual void ShowDropDown(bool /*show*/) {}
    virtual bool DroppedDown() { return false; }
    virtual void SetDroppedWidth(int /*width*/) {}
    virtual int DroppedWidth() { return 0; }

    // ---- progress bars, sliders, spins and scroll bars ----
    virtual void SetRange(int /*minimum*/, int /*maximum*/) {}
    virtual void SetPosition(int /*position*/) {}
    virtual int Position() { return 0; }
    virtual void SetSteps(int /*line*/, int /*page*/) {}
    virtual void SetTickInterval(int /*interval*/) {}
    virtual void SetThumbLength(int /*length*/) {}
    // A slider's selection range (shown with kTbsEnableSelRange); start == end: none.
    virtual void SetSelectionRange(int /*start*/, int /*end*/) {}
    // A spin's accelerations: (seconds held, increment) sorted by the seconds; empty: steps of 1.
    virtual void SetAccelerations(const std::vector<std::pair<int, int>>& /*steps*/) {}
    // A list box's horizontal extent: the width its items can be scrolled across (0: their own).
    virtual void SetHorizontalExtent(int /*width*/) {}

    // ---- edits (and the field of a combo box) ----
    virtual void SetSelection(int /*start*/, int /*end*/) {}
    virtual void Selection(int& start, int& end) { start = end = 0; }
    virtual void ReplaceSelection(std::string_view /*text*/) {}
    virtual void Edit(EditAction /*action*/) {}
    virtual bool CanUndo() { return false; }
    virtual void SetReadOnly(bool /*readOnly*/) {}
    virtual void SetMaxLength(int /*length*/) {}  // characters; 0: no limit
    virtual int FirstVisibleLine() { return 0; }
    virtual void ScrollLines(int /*columns*/, int /*lines*/) {}
    virtual void SetTabStops(const std::vector<int>& /*stops*/) {}
    virtual void SetMargins(int /*left*/, int /*right*/) {}

    // ---- rich edits ----
    virtual void SetCharFormat(const CharFormat& /*format*/, uint32_t /*fields*/) {}
    virtual CharFormat SelectionCharFormat() { return CharFormat{}; }
    virtual void SetRichBackground(uint32_t /*color*/) {}
    virtual void HideSelection(bool /*hide*/) {}
    // The text with its formatting as a small rich-text document, and back.
    virtual std::string RichText() { return {}; }
    virtual void SetRichText(std::string_view /*rtf*/) {}
};

// A menu bar or pop-up menu. Positions count the items from 0; an item carries the identifier
// that a kCommand event reports when the user chooses it. A sub-menu is owned by its own
// object: removing its item or destroying the parent menu only detaches it.
class INativeMenu {
public:
    virtual ~INativeMenu() = default;
    virtual void InsertItem(int position, uint32_t id, std::string_view text) = 0;
    virtual void InsertSubMenu(int position, INativeMenu* subMenu, std::string_view text) = 0;
    virtual void InsertSeparator(int position) = 0;
    virtual void RemoveItem(int position) = 0;
    virtual void SetItemText(int position, std::string_view text) = 0;
    virtual void SetChecked(int position, bool checked, bool radio) = 0;
    virtual void SetItemEnabled(int position, bool enabled) = 0;
    // Shows the menu at the screen point and tracks it; the chosen item's identifier, or 0.
    virtual uint32_t TrackPopup(int x, int y, uint32_t flags, INativeWindow* owner) = 0;
};

// An icon in the desktop's notification area. Mouse actions on it arrive as WindowEvent records
// of kind kTray at the owner window's listener: key the icon's number, x and y the cursor on the
// screen, button 1 left, 2 middle, 3 right, and delta the action (TrayAction).
enum class TrayAction : int { kMove = 0, kDown, kUp, kDoubleClick };

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    virtual void SetImage(const cBitmap& image) = 0;  // made into a 16 × 16 icon
    virtual void SetTip(std::string_view tip) = 0;
};

}  // namespace kestrel
