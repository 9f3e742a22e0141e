/*
 * Gives the headless window system in-memory controls, menus and tray icons. Each control
 * registers in the system's control list for its lifetime. It keeps the state a native control
 * would: text, selection, list items with selection flags, range and position, and, for a rich
 * edit, the text's format as runs of lengths and formats. Program setters mostly change this state
 * quietly, while the User* methods act as a player would and post notifications through Notify to
 * the system's queue. Menus only record their items, and tray icons record what they show in the
 * system's tray list.
 */
#include "platform/headless/headless_controls.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "graphics/bitmap.h"

namespace kestrel {

namespace {

bool IsEditKind(ControlKind kind) {
    return kind == ControlKind::kEdit || kind == ControlKind::kRichEdit || kind == ControlKind::kComboBox;
}

// The tray icon of the headless desktop: it records what it shows.
class HeadlessTray final : public ITrayIcon {
public:
    HeadlessTray(HeadlessWindowSystem& system, INativeWindow* owner, int number) : m_system(system) {
        // The system's list holds the record's address; it stays valid because the record is a
        // member and the destructor removes it again.
        m_record.owner = owner;
        m_record.number = number;
        m_system.TrayIcons().push_back(&m_record);
    }
    ~HeadlessTray() override {
        auto& icons = m_system.TrayIcons();
        icons.erase(std::remove(icons.begin(), icons.end(), &m_record), icons.end());
    }
    void SetImage(const cBitmap& image) override {
        // Only the image's size is kept, not its pixels.
        m_record.imageWidth = image.Width();
        m_record.imageHeight = image.Height();
    }
    void SetTip(std::string_view tip) override { m_record.tip = tip; }

private:
    HeadlessWindowSystem& m_system;
    HeadlessTrayIcon m_record;
};

}  // namespace

// ---- HeadlessNativeControl ----

HeadlessNativeControl::HeadlessNativeControl(HeadlessWindowSystem& system, const NativeControlParams& params,
                                             IWindowListener* listener)
    : m_system(system), m_listener(listener), m_parent(params.parent), m_kind(params.kind), m_style(params.style),
      m_exStyle(params.exStyle), m_rect{params.x, params.y, params.width, params.height}, m_text(params.text) {
    m_enabled = (params.style & kWsDisabled) == 0;
    // Read-only applies only to edits, rich edits and combo boxes; the same style bit on another
    // kind is ignored.
    m_readOnly = (params.style & kEsReadOnly) != 0 && IsEditKind(m_kind);
    // A rich edit's runs cover its text from the start: here one plain run as long as the initial
    // text.
    if (m_kind == ControlKind::kRichEdit && !m_text.empty()) m_runs.push_back(Run{m_text.size(), CharFormat{}});
    m_system.Controls().push_back(this);
}

HeadlessNativeControl::~HeadlessNativeControl() {
    auto& controls = m_system.Controls();
    // Leaves the system's list before the object is gone, so no stale pointer stays there.
    controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
    m_system.Forget(this);
}

// Hidden when this control or any ancestor is hidden.
bool HeadlessNativeControl::IsVisible() { return m_visible && (m_parent == nullptr || m_parent->IsVisible()); }

void HeadlessNativeControl::SetTitle(std::string_view title) {
    // A text limit applies to typing: a text set by the program is kept whole.
    m_text = title;
    // The caret goes to the start, and any pending typing format is dropped; only edits and rich
    // edits post a text change, which carries no user flag.
    m_selStart = m_selEnd = 0;
    // A text set by the program has the plain format.
    m_runs.clear();
    if (m_kind == ControlKind::kRichEdit && !m_text.empty()) m_runs.push_back(Run{m_text.size(), CharFormat{}});
    m_formatPending = false;
    if (m_kind == ControlKind::kEdit || m_kind == ControlKind::kRichEdit) Notify(ControlNotify::kTextChanged);
    if (m_kind == ControlKind::kComboBox) {
        // The field of a list-only combo box shows an item's text: setting it chooses that item.
        if ((m_style & 3) == kCbsDropDownList) {
            auto it = std::find(m_items.begin(), m_items.end(), m_text);
            m_current = it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
        }
    }
}

void HeadlessNativeControl::MousePosition(int& x, int& y) {
    m_system.CursorPosition(x, y);
    ScreenToClient(x, y);
}

void HeadlessNativeControl::ClientToScreen(int& x, int& y) {
    x += m_rect.x;
    y += m_rect.y;
    // Adds this control's offset and lets the parent add its own, so the offsets accumulate: if
    // the parent adds (100, 50), (0, 0) in a control at (10, 5) becomes (110, 55).
    if (m_parent != nullptr) m_parent->ClientToScreen(x, y);
}

void HeadlessNativeControl::ScreenToClient(int& x, int& y) {
    int ox = 0, oy = 0;
    // Subtracting the origin found through ClientToScreen keeps the two conversions inverse: with
    // origin (110, 55), screen (120, 60) becomes (10, 5).
    ClientToScreen(ox, oy);
    x -= ox;
    y -= oy;
}

// Only whether a normal face was given is kept; the other two are ignored.
void HeadlessNativeControl::SetFaces(const cBitmap* normal, const cBitmap*, const cBitmap*) { m_faces = normal != nullptr; }

// Positions past the end append, and negative ones insert at the front.
void HeadlessNativeControl::Clip(int& index) const { index = std::clamp(index, 0, static_cast<int>(m_items.size())); }

void HeadlessNativeControl::InsertItem(int index, std::string_view text) {
    Clip(index);
    m_items.insert(m_items.begin() + index, std::string(text));
    // m_selected runs parallel to m_items. The current index follows its item: current 2 becomes 3
    // after an insert at 2, and -1 never moves.
    m_selected.insert(m_selected.begin() + index, 0);
    if (m_current >= index) ++m_current;
}

void HeadlessNativeControl::RemoveItem(int index) {
    if (index < 0 || index >= ItemCount()) return;
    m_items.erase(m_items.begin() + index);
    m_selected.erase(m_selected.begin() + index);
    // Removing the current item leaves none current; a later current item moves down by one.
    if (m_current == index) {
        m_current = -1;
    } else if (m_current > index) {
        --m_current;
    }
    // Keeps the top index inside the shortened list, or at 0 when the list is empty.
    m_top = std::min(m_top, std::max(0, ItemCount() - 1));
}

void HeadlessNativeControl::ClearItems() {
    m_items.clear();
    m_selected.clear();
    m_current = -1;
    m_top = 0;
}

void HeadlessNativeControl::SetCurrent(int index) {
    // Any index out of range, including anything below -1, means no current item.
    if (index < -1 || index >= ItemCount()) index = -1;
    m_current = index;
    const bool multiple = (m_style & (kLbsMultipleSel | kLbsExtendedSel)) != 0 && m_kind == ControlKind::kListBox;
    // Single-selection controls mirror the current item in their flags; multiple- or
    // extended-selection list boxes keep their flags.
    if (!multiple) {
        std::fill(m_selected.begin(), m_selected.end(), 0);
        if (index >= 0) m_selected[static_cast<size_t>(index)] = 1;
    }
    if (m_kind == ControlKind::kComboBox) m_text = index >= 0 ? m_items[static_cast<size_t>(index)] : std::string();
}

void HeadlessNativeControl::SetItemSelected(int index, bool selected) {
    if (index < 0 || index >= ItemCount()) return;
    m_selected[static_cast<size_t>(index)] = selected ? 1 : 0;
}

bool HeadlessNativeControl::ItemSelected(int index) {
    return index >= 0 && index < ItemCount() && m_selected[static_cast<size_t>(index)] != 0;
}

void HeadlessNativeControl::SetTopIndex(int index) { m_top = std::clamp(index, 0, std::max(0, ItemCount() - 1)); }

cRect HeadlessNativeControl::ItemRect(int index) {
    if (index < 0 || index >= ItemCount()) return cRect{};
    // All rows are m_itemHeight tall and count from the top index, so rows above it get a negative
    // y: top 3, height 16 and index 5 give y 32.
    return cRect{0, (index - m_top) * m_itemHeight, m_rect.w, m_itemHeight};
}

int HeadlessNativeControl::ItemAt(int, int y) {
    if (y < 0 || m_itemHeight <= 0) return -1;
    // The x argument is not used: with top 3 and height 16, y 40 hits item 3 + 40 / 16 = 5; a
    // position below the last item gives -1.
    const int index = m_top + y / m_itemHeight;
    return index < ItemCount() ? index : -1;
}

void HeadlessNativeControl::SetRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = maximum;
    // The bounds may come in either order: SetRange(10, 0) with position 15 moves the position to
    // 10.
    m_position = std::clamp(m_position, std::min(m_min, m_max), std::max(m_min, m_max));
}

void HeadlessNativeControl::SetPosition(int position) {
    m_position = std::clamp(position, std::min(m_min, m_max), std::max(m_min, m_max));
}

void HeadlessNativeControl::SetSelection(int start, int end) {
    const int length = static_cast<int>(m_text.size());
    if (start < 0) {
        // No selection: the caret stays where it is.
        m_selStart = m_selEnd;
        return;
    }
    // An end below zero or past the text means the text's end, and the pair is then ordered: (7,
    // 2) on a five-character text selects 2..5.
    if (end < 0 || end > length) end = length;
    start = std::min(start, length);
    m_selStart = std::min(start, end);
    m_selEnd = std::max(start, end);
    // Moving the selection drops any format set for the next typing.
    m_formatPending = false;
}

void HeadlessNativeControl::ReplaceSelection(std::string_view text) {
    // One level of undo: the text and runs as they were before this change.
    m_undoText = m_text;
    m_undoRuns = m_runs;
    m_canUndo = true;
    // Both positions are held within the text, since a stored selection can reach past a shorter
    // text.
    const int start = std::min<int>(m_selStart, static_cast<int>(m_text.size()));
    const int end = std::min<int>(m_selEnd, static_cast<int>(m_text.size()));
    if (m_kind == ControlKind::kRichEdit) {
        // Typed text continues the format before it, unless one was set for it.
        const CharFormat format = m_formatPending || m_text.empty() ? m_format
                                  : start > 0                                     ? FormatAt(static_cast<size_t>(start) - 1)
                                                                                  : FormatAt(0);
        // Runs are changed first, while positions still refer to the old text; the inserted
        // characters become one run of the chosen format.
        ReplaceRuns(static_cast<size_t>(start), static_cast<size_t>(end), text.size(), format);
    }
    m_text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
    m_selStart = m_selEnd = start + static_cast<int>(text.size());
}

void HeadlessNativeControl::Edit(EditAction action) {
    switch (action) {
        case EditAction::kUndo:
            if (m_canUndo) {
                // Swapping means a second undo brings the undone change back; the caret returns to
                // the start even when there was nothing to undo.
                std::swap(m_text, m_undoText);
                std::swap(m_runs, m_undoRuns);
            }
            m_selStart = m_selEnd = 0;
            return;
        case EditAction::kClearUndo: m_canUndo = false; return;
        case EditAction::kCut:
            // Cut only deletes the selection; nothing is put on any clipboard.
            if (!m_readOnly && m_selEnd > m_selStart) ReplaceSelection({});
            return;
        default: return;  // the headless desktop has no clipboard of its own for edits
    }
}

void HeadlessNativeControl::ScrollLines(int, int lines) {
    const int count = static_cast<int>(std::count(m_text.begin(), m_text.end(), '\n')) + 1;
    m_firstLine = std::clamp(m_firstLine + lines, 0, std::max(0, count - 1));
}

namespace {

void MergeFormat(CharFormat& into, const CharFormat& format, uint32_t fields) {
    // Only the fields flagged in `fields` are copied; the others keep their values.
    if (fields & kCharFace) into.face = format.face;
    if (fields & kCharHeight) into.height = format.height;
    if (fields & kCharBold) into.bold = format.bold;
    if (fields & kCharItalic) into.italic = format.italic;
    if (fields & kCharUnderline) into.underline = format.underline;
    if (fields & kCharStrikeOut) into.strikeOut = format.strikeOut;
    if (fields & kCharColor) into.color = format.color;
}

bool SameFormat(const CharFormat& a, const CharFormat& b) {
    return a.face == b.face && a.height == b.height && a.bold == b.bold && a.italic == b.italic &&
           a.underline == b.underline && a.strikeOut == b.strikeOut && a.color == b.color;
}

}  // namespace

// Returns the index of the run that starts at `at`, splitting a run that straddles it: runs 5, 4
// split at 7 become 5, 2, 2, and 2 is returned. A position at or past the end returns the run
// count.
size_t HeadlessNativeControl::SplitRunsAt(size_t at) {
    size_t start = 0;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        if (at == start) return i;
        if (at < start + m_runs[i].length) {
            Run tail{start + m_runs[i].length - at, m_runs[i].format};
            m_runs[i].length = at - start;
            m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
        start += m_runs[i].length;
    }
    return m_runs.size();
}

CharFormat HeadlessNativeControl::FormatAt(size_t at) const {
    size_t start = 0;
    for (const Run& r : m_runs) {
        // Positions past the last run take the last run's format; with no runs, the typing format
        // is used.
        if (at < start + r.length) return r.format;
        start += r.length;
    }
    return m_runs.empty() ? m_format : m_runs.back().format;
}

void HeadlessNativeControl::ReplaceRuns(size_t start, size_t end, size_t inserted, const CharFormat& format) {
    // The start is split before the end is looked up, so both indices refer to the same vector;
    // splitting the end first would let the start's split shift `last` by one.
    const size_t first = SplitRunsAt(start);
    const size_t last = SplitRunsAt(end);
    m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(first), m_runs.begin() + static_cast<std::ptrdiff_t>(last));
    // Empty insertions add no run, so the replaced characters simply lose theirs.
    if (inserted > 0) m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(first), Run{inserted, format});
    MergeRuns();
}

void HeadlessNativeControl::MergeRuns() {
    // Afterwards no run is empty and no two neighbouring runs share a format.
    std::vector<Run> merged;
    merged.reserve(m_runs.size());
    for (Run& r : m_runs) {
        if (r.length == 0) continue;
        if (!merged.empty() && SameFormat(merged.back().format, r.format)) {
            merged.back().length += r.length;
        } else {
            merged.push_back(std::move(r));
        }
    }
    m_runs = std::move(merged);
}

void HeadlessNativeControl::SetCharFormat(const CharFormat& format, uint32_t fields) {
    if (m_kind == ControlKind::kRichEdit && m_selEnd > m_selStart) {
        // The selected characters take the fields given.
        const size_t first = SplitRunsAt(static_cast<size_t>(m_selStart));
        const size_t last = SplitRunsAt(static_cast<size_t>(m_selEnd));
        for (size_t i = first; i < last; ++i) MergeFormat(m_runs[i].format, format, fields);
        MergeRuns();
        return;
    }
    // No selection: the format of what is typed next.
    if (!m_formatPending && m_kind == ControlKind::kRichEdit && !m_text.empty()) {
        // The first call since the caret moved starts from the format of the character before the
        // caret, so fields not given keep that format; later calls add to the pending one.
        m_format = FormatAt(m_selStart > 0 ? static_cast<size_t>(m_selStart) - 1 : 0);
    }
    MergeFormat(m_format, format, fields);
    m_formatPending = true;
}

CharFormat HeadlessNativeControl::SelectionCharFormat() {
    // Reports the same format that ReplaceSelection would give typed text.
    if (m_kind != ControlKind::kRichEdit || m_formatPending || m_text.empty()) return m_format;
    // The selection's first character, or the one before the caret.
    if (m_selEnd > m_selStart) return FormatAt(static_cast<size_t>(m_selStart));
    return FormatAt(m_selStart > 0 ? static_cast<size_t>(m_selStart) - 1 : 0);
}

std::string HeadlessNativeControl::RichText() {
    // Runs of characters with bold, italic, underline, strike-out and size (half points, 0.75
    // of a pixel height), paragraphs ending with \par, special characters escaped.
    std::string out = "{\\rtf1\\ansi ";
    std::vector<Run> runs = m_runs;
    // Controls without runs are written as one plain run over their whole text.
    if (m_kind != ControlKind::kRichEdit || runs.empty()) runs = {Run{m_text.size(), CharFormat{}}};
    size_t i = 0;
    for (const Run& run : runs) {
        const CharFormat& f = run.format;
        std::string words;
        if (f.bold) words += "\\b";
        if (f.italic) words += "\\i";
        if (f.underline) words += "\\ul";
        if (f.strikeOut) words += "\\strike";
        // Heights are written as half points at 1.5 per pixel, rounded: height 16 gives \fs24.
        if (f.height > 0) words += "\\fs" + std::to_string(static_cast<int>(f.height * 1.5 + 0.5));
        out += words.empty() ? "{" : "{" + words + " ";
        const size_t end = std::min(m_text.size(), i + run.length);
        for (; i < end; ++i) {
            const char c = m_text[i];
            const auto b = static_cast<uint8_t>(c);
            // A CR before an LF is dropped, so a CRLF pair becomes one \par; it still counts
            // toward the run's length.
            if (c == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n') continue;
            if (c == '\n') {
                out += "\\par\n";
            } else if (c == '\\' || c == '{' || c == '}') {
                out += '\\';
                out += c;
            } else if (b >= 0x80 || b < 0x20) {
                static const char kHex[] = "0123456789abcdef";
                out += "\\'";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            } else {
                out += c;
            }
        }
        out += "}";
    }
    return out + "}";
}

void HeadlessNativeControl::SetRichText(std::string_view rtf) {
    // The document's text and its runs: destinations and tables skipped, \par a line end, \'hh a
    // byte, \b \i \ul \strike \fs \plain the format.
    struct State {
        bool skip = false;
        CharFormat format;
    };
    std::string text;
    std::vector<Run> runs;
    // Each group starts as a copy of the enclosing state, so format and skipping are inherited and
    // a closing brace restores the outer state; nesting deeper than 256 levels pushes nothing
    // more.
    std::vector<State> stack{State{}};
    auto add = [&](std::string_view piece) {
        // Text inside a skipped group is dropped; consecutive pieces of the same format extend one
        // run.
        if (stack.back().skip || piece.empty()) return;
        text += piece;
        if (!runs.empty() && SameFormat(runs.back().format, stack.back().format)) {
            runs.back().length += piece.size();
        } else {
            runs.push_back(Run{piece.size(), stack.back().format});
        }
    };
    for (size_t i = 0; i < rtf.size();) {
        const char c = rtf[i];
        if (c == '{' || c == '}') {
            if (c == '{' && stack.size() < 256) stack.push_back(stack.back());
            if (c == '}' && stack.size() > 1) stack.pop_back();
            ++i;
            continue;
        }
        // Raw line breaks in the source are only layout; line ends come from \par and \line.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            add(std::string_view(&rtf[i], 1));
            ++i;
            continue;
        }
        // A backslash at the very end stops parsing.
        if (++i >= rtf.size()) break;
        const char d = rtf[i];
        if (d == '\\' || d == '{' || d == '}') {
            add(std::string_view(&rtf[i], 1));
            ++i;
            continue;
        }
        if (d == '\'') {
            // The two hex digits after \' become one byte, and the index moves past both.
            if (i + 2 < rtf.size()) {
                const char byte = static_cast<char>(std::strtol(std::string(rtf.substr(i + 1, 2)).c_str(), nullptr, 16));
                add(std::string_view(&byte, 1));
            }
            i += 3;
            continue;
        }
        if (d == '*') {
            // \* marks the rest of the group as a destination to skip.
            stack.back().skip = true;
            ++i;
            continue;
        }
        std::string word;
        while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) word += rtf[i++];
        std::string number;
        while (i < rtf.size() && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) number += rtf[i++];
        // A control word is letters, then an optional signed number, then one optional space that
        // serves as its delimiter and is consumed.
        if (i < rtf.size() && rtf[i] == ' ') ++i;
        // A zero parameter turns a toggle off, as in \b0.
        const bool off = number == "0";
        CharFormat& f = stack.back().format;
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict") {
            stack.back().skip = true;
        } else if (word == "par" || word == "line") {
            // The same CRLF that RichText writes back as a single \par.
            add("\r\n");
        } else if (word == "tab") {
            add("\t");
        } else if (word == "b") {
            f.bold = !off;
        } else if (word == "i") {
            f.italic = !off;
        } else if (word == "ul") {
            f.underline = !off;
        } else if (word == "ulnone") {
            f.underline = false;
        } else if (word == "strike") {
            f.strikeOut = !off;
        } else if (word == "fs" && !number.empty()) {
            // Half points; a pixel height is a point and a third.
            const long half = std::clamp(std::strtol(number.c_str(), nullptr, 10), 1L, 100000L);
            // \fs24 gives 24 / 1.5 = 16; the parameter is first held within 1..100000.
            f.height = static_cast<int>(static_cast<double>(half) / 1.5 + 0.5);
        } else if (word == "plain") {
            f = CharFormat{};
        }
    }
    // SetTitle installs the text, resets the selection and posts a program change; a rich edit
    // then swaps its single plain run for the parsed runs.
    SetTitle(text);
    if (m_kind == ControlKind::kRichEdit) {
        m_runs = std::move(runs);
        MergeRuns();
    }
}

void HeadlessNativeControl::Notify(ControlNotify code, int x, int y) {
    WindowEvent e;
    e.kind = WindowEventKind::kNotify;
    // The notify code travels in the key field; x and y carry extras such as the clamped scroll
    // position or the user flag.
    e.key = static_cast<uint32_t>(code);
    e.x = x;
    e.y = y;
    m_system.Queue().Post(this, m_listener, std::move(e));
}

void HeadlessNativeControl::UserClick() {
    if (!m_enabled) return;
    // Any nonzero check state goes to 0, and 0 goes to 1.
    if (m_kind == ControlKind::kCheckBox) m_check = m_check == 0 ? 1 : 0;
    Notify(ControlNotify::kClicked);
}

void HeadlessNativeControl::UserDoubleClick() {
    if (!m_enabled) return;
    Notify(ControlNotify::kDoubleClicked);
}

void HeadlessNativeControl::UserType(std::string_view text) {
    if (!m_enabled || m_readOnly) return;
    std::string typed(text);
    bool stopped = false;
    if (m_maxLength > 0) {
        // The room counts the selection, which typing replaces: with a limit of 10, a text of 8
        // and two selected characters, room is 4, so "abcdef" keeps "abcd". A limit of 0 or below
        // means no limit.
        const int room = m_maxLength - static_cast<int>(m_text.size()) + (m_selEnd - m_selStart);
        if (static_cast<int>(typed.size()) > room) {
            typed.resize(static_cast<size_t>(std::max(0, room)));
            stopped = true;
        }
    }
    if (!typed.empty()) {
        ReplaceSelection(typed);
        // The user's change (y 1), as opposed to the program's.
        Notify(m_kind == ControlKind::kComboBox ? ControlNotify::kEditChanged : ControlNotify::kTextChanged, 0, 1);
    }
    // Posted even when nothing fit, and after the change notification when something did.
    if (stopped) Notify(ControlNotify::kMaxText);
}

void HeadlessNativeControl::UserSelect(int index) {
    if (!m_enabled || index < 0 || index >= ItemCount()) return;
    // Only the multiple-selection style toggles a flag per click; every other control goes through
    // SetCurrent.
    const bool multiple = (m_style & kLbsMultipleSel) != 0 && m_kind == ControlKind::kListBox;
    if (multiple) {
        m_selected[static_cast<size_t>(index)] ^= 1;
        m_current = index;
    } else {
        SetCurrent(index);
    }
    Notify(ControlNotify::kSelChanged);
}

void HeadlessNativeControl::UserScroll(int position, int code) {
    if (!m_enabled) return;
    // The position reported is the clamped one.
    SetPosition(position);
    Notify(ControlNotify::kScroll, m_position, code);
}

void HeadlessNativeControl::UserKey(uint32_t key, uint32_t modifiers) {
    // Each key is posted as a down followed by an up; the control's text is not changed.
    for (WindowEventKind kind : {WindowEventKind::kKeyDown, WindowEventKind::kKeyUp}) {
        WindowEvent e;
        e.kind = kind;
        e.key = key;
        e.modifiers = modifiers;
        m_system.Queue().Post(this, m_listener, std::move(e));
    }
}

// ---- HeadlessMenu ----

HeadlessMenu::Item* HeadlessMenu::At(int position) {
    // Positions out of range give null, so the setters below ignore them.
    if (position < 0 || position >= static_cast<int>(m_items.size())) return nullptr;
    return &m_items[static_cast<size_t>(position)];
}

void HeadlessMenu::Insert(int position, Item item) {
    // Positions outside the list insert at the nearest end.
    position = std::clamp(position, 0, static_cast<int>(m_items.size()));
    m_items.insert(m_items.begin() + position, std::move(item));
}

void HeadlessMenu::InsertItem(int position, uint32_t id, std::string_view text) {
    Item item;
    item.id = id;
    item.text = text;
    Insert(position, std::move(item));
}

void HeadlessMenu::InsertSubMenu(int position, INativeMenu* subMenu, std::string_view text) {
    Item item;
    item.subMenu = subMenu;
    item.text = text;
    Insert(position, std::move(item));
}

void HeadlessMenu::InsertSeparator(int position) {
    Item item;
    item.separator = true;
    Insert(position, std::move(item));
}

void HeadlessMenu::RemoveItem(int position) {
    if (At(position) != nullptr) m_items.erase(m_items.begin() + position);
}

void HeadlessMenu::SetItemText(int position, std::string_view text) {
    if (Item* item = At(position)) item->text = text;
}

void HeadlessMenu::SetChecked(int position, bool checked, bool radio) {
    if (Item* item = At(position)) {
        item->checked = checked;
        item->radio = radio;
    }
}

void HeadlessMenu::SetItemEnabled(int position, bool enabled) {
    if (Item* item = At(position)) item->enabled = enabled;
}

// ---- the headless window system's factories ----

std::unique_ptr<INativeControl> HeadlessWindowSystem::CreateControl(const NativeControlParams& params,
                                                                    IWindowListener* listener) {
    return std::make_unique<HeadlessNativeControl>(*this, params, listener);
}

std::unique_ptr<INativeMenu> HeadlessWindowSystem::CreateMenu(bool menuBar) {
    return std::make_unique<HeadlessMenu>(menuBar);
}

std::unique_ptr<ITrayIcon> HeadlessWindowSystem::CreateTrayIcon(INativeWindow* owner, int number) {
    // Without a tray, no icon is made and null is returned.
    if (!m_trayAvailable) return nullptr;
    return std::make_unique<HeadlessTray>(*this, owner, number);
}

}  // namespace kestrel
