// The Qt back end of the controls, menus and tray icons: each control is the Qt widget that
// fits its kind (QPushButton, QCheckBox, QLineEdit or QPlainTextEdit, QListWidget, QComboBox,
// QSlider, QTextEdit, ...) placed in its parent window's widget; menus are QMenu and QMenuBar
// with one QAction per item; tray icons are QSystemTrayIcon. The widgets' signals become
// WindowEvent records queued for the pump, as the windows' events are.
#pragma once
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/native_controls.h"

class QMenu;
class QMenuBar;
class QAction;
class QTextDocument;

namespace kestrel {

class QtWindowSystem;
class QtNativeWindow;

class QtNativeControl final : public INativeControl {
public:
    QtNativeControl(QtWindowSystem& system, const NativeControlParams& params, IWindowListener* listener);
    ~QtNativeControl() override;

    void SetClientRect(int x, int y, int width, int height) override;
    cRect ClientRect() override;
    void Show(int showCommand) override;
    bool IsVisible() override;
    void SetTitle(std::string_view title) override;
    std::string Title() override;
    void SetStyle(uint32_t style, uint32_t exStyle) override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() override;
    void SetFocus() override;
    bool HasFocus() override;
    void SetZOrder(int where) override;
    bool Grab(std::vector<uint32_t>& pixels, int& width, int& height) override;
    void MousePosition(int& x, int& y) override;
    void ClientToScreen(int& x, int& y) override;
    void ScreenToClient(int& x, int& y) override;

    ControlKind Kind() const override { return m_kind; }
    void SetColors(uint32_t text, uint32_t back) override;
    void SetFont(const FontDescription& font) override;
    void SetFaces(const cBitmap* normal, const cBitmap* pressed, const cBitmap* disabled) override;
    void SetCheck(int check) override;
    int Check() override;
    void InsertItem(int index, std::string_view text) override;
    void RemoveItem(int index) override;
    void ClearItems() override;
    int ItemCount() override;
    void SetCurrent(int index) override;
    int Current() override;
    void SetItemSelected(int index, bool selected) override;
    bool ItemSelected(int index) override;
    int TopIndex() override;
    void SetTopIndex(int index) override;
    int ItemHeight() override;
    void SetItemHeight(int height) override;
    cRect ItemRect(int index) override;
    int ItemAt(int x, int y) override;
    void ShowDropDown(bool show) override;
    bool DroppedDown() override;
    void SetDroppedWidth(int width) override;
    int DroppedWidth() override;
    void SetRange(int minimum, int maximum) override;
    void SetPosition(int position) override;
    int Position() override;
    void SetSteps(int line, int page) override;
    void SetTickInterval(int interval) override;
    void SetThumbLength(int length) override;
    void SetSelectionRange(int start, int end) override;
    void SetAccelerations(const std::vector<std::pair<int, int>>& steps) override;
    void SetHorizontalExtent(int width) override;
    void SetSelection(int start, int end) override;
    void Selection(int& start, int& end) override;
    void ReplaceSelection(std::string_view text) override;
    void Edit(EditAction action) override;
    bool CanUndo() override;
    void SetReadOnly(bool readOnly) override;
    void SetMaxLength(int length) override;
    int FirstVisibleLine() override;
    void ScrollLines(int columns, int lines) override;
    void SetTabStops(const std::vector<int>& stops) override;
    void SetMargins(int left, int right) override;
    void SetCharFormat(const CharFormat& format, uint32_t fields) override;
    CharFormat SelectionCharFormat() override;
    void SetRichBackground(uint32_t color) override;
    void HideSelection(bool hide) override;
    std::string RichText() override;
    void SetRichText(std::string_view rtf) override;

    // ---- for the widget's signals and tests ----
    QWidget* Widget() const { return m_widget.data(); }
    void Notify(ControlNotify code, int x = 0, int y = 0);
    void PostKey(WindowEventKind kind, uint32_t key, uint32_t modifiers);
    bool Programmatic() const { return m_programmatic > 0; }
    int MaxLength() const { return m_maxLength; }
    bool MultiLine() const;
    // A window's own bar keeps to the edge of its window.
    void PlaceWindowBar();

private:
    void Build(const NativeControlParams& params, QWidget* parent);
    void Connect();
    void ApplyStyle();
    // Character positions of the script's text (CR LF ends a line) and of Qt's (one character).
    int ToQt(int index) const;
    int FromQt(int index) const;

    QtWindowSystem& m_system;
    IWindowListener* m_listener;
    ControlKind m_kind;
    uint32_t m_style;
    uint32_t m_exStyle;
    bool m_windowBar;
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_parent;
    std::unique_ptr<QObject> m_filter;
    int m_programmatic = 0;  // > 0 while the program (not the user) changes the widget
    int m_maxLength = 0;
    int m_dropWidth = 0;
};

class QtMenu final : public INativeMenu {
public:
    QtMenu(QtWindowSystem& system, bool menuBar);
    ~QtMenu() override;
    void InsertItem(int position, uint32_t id, std::string_view text) override;
    void InsertSubMenu(int position, INativeMenu* subMenu, std::string_view text) override;
    void InsertSeparator(int position) override;
    void RemoveItem(int position) override;
    void SetItemText(int position, std::string_view text) override;
    void SetChecked(int position, bool checked, bool radio) override;
    void SetItemEnabled(int position, bool enabled) override;
    uint32_t TrackPopup(int x, int y, uint32_t flags, INativeWindow* owner) override;

    // ---- for windows and tests ----
    QWidget* Widget() const { return m_widget.data(); }
    QMenuBar* Bar() const;
    QMenu* Menu() const;
    // The window whose bar shows this menu (for a bar), or null.
    void SetOwner(QtNativeWindow* owner) { m_owner = owner; }
    QtNativeWindow* Owner() const { return m_owner; }
    // The action of the item at a position, or null.
    QAction* ActionAt(int position) const;

private:
    void Insert(int position, QAction* action);
    void Chosen(uint32_t id);

    QtWindowSystem& m_system;
    bool m_bar;
    QPointer<QWidget> m_widget;
    QtMenu* m_parentMenu = nullptr;
    QtNativeWindow* m_owner = nullptr;
    bool m_tracking = false;
};

// What a tray icon reports for one of Qt's activations: the mouse messages a click, a double
// click, a right or middle click make on an icon (button 1 left, 2 middle, 3 right), in order.
// Qt tells no presses apart from their releases, so each click gives a press and a release; a
// double click follows the first click's press and release with the double click and its
// release. A hover (the icon's tool-tip request, where the tray sends one) is a move.
// Reads a small rich-text document (what RichText writes: character runs with bold, italic,
// underline, strike-out and size, and paragraphs) into a text document, after what it holds.
void ReadRichText(std::string_view rtf, QTextDocument& document);

struct TrayMouse {
    TrayAction action;
    int button;
};
std::vector<TrayMouse> TrayMiceFor(QSystemTrayIcon::ActivationReason reason);

}  // namespace kestrel
