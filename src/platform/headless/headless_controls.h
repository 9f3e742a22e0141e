// Controls, menus and tray icons kept in memory: the headless back end's widgets. A control
// keeps its state (text, check mark, items and selection, range and position, edit selection,
// character format) so that scripts that build forms run without a display; tests act on it as
// a user would (User... members), which changes the state and queues the notifications the
// user's action causes, in the order a real control sends them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless_windows.h"
#include "platform/native_controls.h"

namespace kestrel {

class HeadlessNativeControl final : public INativeControl {
public:
    HeadlessNativeControl(HeadlessWindowSystem& system, const NativeControlParams& params, IWindowListener* listener);
    ~HeadlessNativeControl() override;

    // ---- the window part ----
    void SetClientRect(int x, int y, int width, int height) override { m_rect = cRect{x, y, width, height}; }
    cRect ClientRect() override { return m_rect; }
    void Show(int showCommand) override { m_visible = showCommand != kSwHide; }
    bool IsVisible() override;
    void SetTitle(std::string_view title) override;
    std::string Title() override { return m_text; }
    void SetStyle(uint32_t style, uint32_t exStyle) override {
        m_style = style;
        m_exStyle = exStyle;
    }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() override { return m_enabled; }
    void SetFocus() override { m_system.MoveFocus(this, m_listener); }
    bool HasFocus() override { return m_system.Focus() == this; }
    void SetZOrder(int where) override { m_zOrder = where; }
    bool Grab(std::vector<uint32_t>&, int&, int&) override { return false; }
    void MousePosition(int& x, int& y) override;
    void ClientToScreen(int& x, int& y) override;
    void ScreenToClient(int& x, int& y) override;

    // ---- the control part ----
    ControlKind Kind() const override { return m_kind; }
    void SetColors(uint32_t text, uint32_t back) override {
        m_textColor = text;
        m_backColor = back;
    }
    void SetFont(const FontDescription& font) override { m_font = font; }
    void SetFaces(const cBitmap* normal, const cBitmap* pressed, const cBitmap* disabled) override;
    void SetCheck(int check) override { m_check = check; }
    int Check() override { return m_check; }
    void InsertItem(int index, std::string_view text) override;
    void RemoveItem(int index) override;
    void ClearItems() override;
    int ItemCount() override { return static_cast<int>(m_items.size()); }
    void SetCurrent(int index) override;
    int Current() override { return m_current; }
    void SetItemSelected(int index, bool selected) override;
    bool ItemSelected(int index) override;
    int TopIndex() override { return m_top; }
    void SetTopIndex(int index) override;
    int ItemHeight() override { return m_itemHeight; }
    void SetItemHeight(int height) override { m_itemHeight = std::max(1, height); }
    cRect ItemRect(int index) override;
    int ItemAt(int x, int y) override;
    void ShowDropDown(bool show) override { m_dropped = show; }
    bool DroppedDown() override { return m_dropped; }
    void SetDroppedWidth(int width) override { m_droppedWidth = width; }
    int DroppedWidth() override { return m_droppedWidth > 0 ? m_droppedWidth : m_rect.w; }
    void SetRange(int minimum, int maximum) override;
    void SetPosition(int position) override;
    int Position() override { return m_position; }
    void SetSteps(int line, int page) override {
        m_line = line;
        m_page = page;
    }
    void SetSelection(int start, int end) override;
    void Selection(int& start, int& end) override {
        start = m_selStart;
        end = m_selEnd;
    }
    void ReplaceSelection(std::string_view text) override;
    void Edit(EditAction action) override;
    bool CanUndo() override { return m_canUndo; }
    void SetReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    void SetMaxLength(int length) override { m_maxLength = length; }
    int FirstVisibleLine() override { return m_firstLine; }
    void ScrollLines(int columns, int lines) override;
    void SetCharFormat(const CharFormat& format, uint32_t fields) override;
    CharFormat SelectionCharFormat() override;
    std::string RichText() override;
    void SetRichText(std::string_view rtf) override;

    // ---- what tests look at and do ----
    uint32_t Style() const { return m_style; }
    uint32_t ExStyle() const { return m_exStyle; }
    INativeWindow* Parent() const { return m_parent; }
    uint32_t TextColor() const { return m_textColor; }
    uint32_t BackColor() const { return m_backColor; }
    const FontDescription& Font() const { return m_font; }
    const std::string& ItemTextAt(int index) const { return m_items.at(static_cast<size_t>(index)); }
    bool ReadOnly() const { return m_readOnly; }
    int MaxLength() const { return m_maxLength; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    bool HasFaces() const { return m_faces; }
    // The user clicks (a button, check box or radio button; a static text).
    void UserClick();
    void UserDoubleClick();
    // The user types at the caret (replacing the selection), stopping at the text limit.
    void UserType(std::string_view text);
    // The user picks an item of a list or combo box.
    void UserSelect(int index);
    // The user moves a slider, spin or scroll bar (the position is kept within the range).
    void UserScroll(int position, int code);
    // The user presses a key (a virtual-key code) in the control and lets it go.
    void UserKey(uint32_t key, uint32_t modifiers);
    void NoteParentGone() { m_parent = nullptr; }

private:
    void Notify(ControlNotify code, int x = 0, int y = 0);
    void Clip(int& index) const;
    // ---- a rich edit's formatting: runs of characters of one format, covering the text ----
    struct Run {
        size_t length;
        CharFormat format;
    };
    // Makes a run start at `at` (a byte of the text); the index of that run.
    size_t SplitRunsAt(size_t at);
    // The format of the character at `at` (the last one past the end; the typing format when
    // there is no text).
    CharFormat FormatAt(size_t at) const;
    // The characters from `start` to `end` replaced by `inserted` characters of `format`.
    void ReplaceRuns(size_t start, size_t end, size_t inserted, const CharFormat& format);
    void MergeRuns();

    HeadlessWindowSystem& m_system;
    IWindowListener* m_listener;
    INativeWindow* m_parent;
    ControlKind m_kind;
    uint32_t m_style;
    uint32_t m_exStyle;
    cRect m_rect;
    bool m_visible = false;
    bool m_enabled = true;
    int m_zOrder = -1;
    std::string m_text;
    uint32_t m_textColor = 0;
    uint32_t m_backColor = 0xFFFFFF;
    FontDescription m_font;
    bool m_faces = false;
    int m_check = 0;
    std::vector<std::string> m_items;
    std::vector<char> m_selected;  // one flag per item (multiple selection)
    int m_current = -1;
    int m_top = 0;
    int m_itemHeight = 16;
    bool m_dropped = false;
    int m_droppedWidth = 0;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    int m_line = 1;
    int m_page = 10;
    int m_selStart = 0;
    int m_selEnd = 0;
    std::string m_undoText;
    bool m_canUndo = false;
    bool m_readOnly = false;
    int m_maxLength = 0;
    int m_firstLine = 0;
    CharFormat m_format;         // the format typing uses next
    bool m_formatPending = false;  // set with no selection: typed text takes it until the caret moves
    std::vector<Run> m_runs;       // rich edits only
    std::vector<Run> m_undoRuns;
};

class HeadlessMenu final : public INativeMenu {
public:
    explicit HeadlessMenu(bool menuBar) : m_bar(menuBar) {}
    struct Item {
        uint32_t id = 0;
        std::string text;
        INativeMenu* subMenu = nullptr;
        bool separator = false;
        bool checked = false;
        bool radio = false;
        bool enabled = true;
    };
    void InsertItem(int position, uint32_t id, std::string_view text) override;
    void InsertSubMenu(int position, INativeMenu* subMenu, std::string_view text) override;
    void InsertSeparator(int position) override;
    void RemoveItem(int position) override;
    void SetItemText(int position, std::string_view text) override;
    void SetChecked(int position, bool checked, bool radio) override;
    void SetItemEnabled(int position, bool enabled) override;
    // Nobody can choose: the pop-up closes at once without a choice.
    uint32_t TrackPopup(int, int, uint32_t, INativeWindow*) override {
        ++m_popups;
        return 0;
    }
    bool IsBar() const { return m_bar; }
    const std::vector<Item>& Items() const { return m_items; }
    int Popups() const { return m_popups; }

private:
    Item* At(int position);
    void Insert(int position, Item item);

    bool m_bar;
    int m_popups = 0;
    std::vector<Item> m_items;
};

}  // namespace kestrel
