// Edit and RichEdit: text fields of one or many lines. Lines of a multi-line field end with
// CR LF in the text the script reads and sets; character and line indexes count that text.
// RichEdit adds character formatting, searching, margins, and reading and writing its text as
// plain or rich-text files.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "classes/graphics/surface_class.h"
#include "classes/windows/control.h"
#include "graphics/bitmap.h"
#include "graphics/pixel.h"
#include "io/file.h"

namespace kestrel {

namespace {

// Eleven style values, in the order the Edit traits take them; CIEdit passes the count 11 beside
// this table, so adding or removing an entry means changing both.
constexpr uint32_t kEditStyles[11] = {kEsMultiLine, kEsAutoHScroll, kEsAutoVScroll, kEsReadOnly, kEsPassword,
                                      kEsUpperCase, kEsLowerCase, 0x100, kEsCenter, 0x0, kEsRight};
// The RichEdit style values; CIRichEdit passes the count 10 beside this table, so the table and
// the count must change together.
constexpr uint32_t kRichStyles[10] = {0x2000, 0x4000, 0x100, kEsCenter, 0x0, kEsRight, kEsAutoHScroll, kEsAutoVScroll,
                                      kEsReadOnly, kEsPassword};
// GetMaxSize reports this only while m_limit is 0, that is, before any positive SetMaxSize.
constexpr int kDefaultLimit = 30000;  // what a field reports before SetMaxSize

// The starts of the lines of a text (CR LF or LF end a line).
std::vector<int> LineStarts(const std::string& text) {
    std::vector<int> starts{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') starts.push_back(static_cast<int>(i) + 1);
    }
    return starts;
}

// The length of line `line` without its end.
int LineLength(const std::string& text, const std::vector<int>& starts, size_t line) {
    const int start = starts[line];
    // A line that is not the last ends just before the next start, on its '\n'; the last line runs
    // to the end of the text.
    int end = line + 1 < starts.size() ? starts[line + 1] - 1 : static_cast<int>(text.size());
    if (end > start && text[static_cast<size_t>(end) - 1] == '\r') --end;
    return std::max(0, end - start);
}

size_t LineOf(const std::vector<int>& starts, int index) {
    auto it = std::upper_bound(starts.begin(), starts.end(), index);
    return static_cast<size_t>(std::max<ptrdiff_t>(0, (it - starts.begin()) - 1));
}

// The string is sized from FileLength and then filled by ReadExact, where a return of 0 counts as
// success. An empty file skips the read. When the open fails, text is left untouched. When the
// read fails, text has the new size but its content is not used, because callers check the result.
bool ReadWholeFile(std::string_view name, std::string& text) {
    FileHandle f = OpenFile(name, kOpenRead);
    if (f == kInvalidFile) return false;
    const uint32_t length = FileLength(f);
    text.resize(length);
    const bool ok = length == 0 || ReadExact(f, text.data(), length) == 0;
    CloseFile(f);
    return ok;
}

// An empty text creates the file and writes nothing; WriteExact returning 0 counts as success.
bool WriteWholeFile(std::string_view name, const std::string& text) {
    FileHandle f = CreateNewFile(name);
    if (f == kInvalidFile) return false;
    const bool ok = text.empty() || WriteExact(f, text.data(), static_cast<uint32_t>(text.size())) == 0;
    CloseFile(f);
    return ok;
}

// The state both text fields keep themselves: the modified flag, the size limit and one handler
// slot for each notification.
class CIEditBase : public CIControl {
public:
    CIEditBase(CInterpretor& x, ClassDescriptor& d, const ControlTraits& traits) : CIControl(x, d, traits) {}

protected:
    // Each call fetches the control's whole title afresh, so each member below works on a fresh
    // copy of the text.
    std::string Content() { return RequireControl().Title(); }
    void Caret(int& start, int& end) { RequireControl().Selection(start, end); }
    int IntArg(int i, int fallback) { return X().ArgIsDefault(i) ? fallback : X().ArgInt(i); }
    // The number of lines a page scroll moves is the height divided by 16, and never less than 1.
    // Example: a height of 100 gives 6; a height of 10 gives 1.
    int PageLines() const { return std::max(1, m_height / 16); }

    // The members Edit and RichEdit share (0x26 to 0x4A).
    void InvokeEdit(uint32_t member) {
        CInterpretor& x = X();
        switch (member) {
            case kEditCopy: RequireControl().Edit(EditAction::kCopy); return;
            case kEditCut: RequireControl().Edit(EditAction::kCut); return;
            case kEditPaste: RequireControl().Edit(EditAction::kPaste); return;
            case kEditUndo: RequireControl().Edit(EditAction::kUndo); return;
            // The flag belongs to this object, not to the control. It is set here or by typing
            // (see OnNotify), and the argument defaults to 1.
            case kEditSetModified: m_modified = IntArg(0, 1) != 0; return;
            case kEditGetSelection: {
                const std::string text = Content();
                int s = 0, e = 0;
                Caret(s, e);
                // Clamping makes a selection that is reversed or out of range still give a valid
                // substring. Because e is clamped to at least s, a reversed pair gives empty text.
                s = std::clamp(s, 0, static_cast<int>(text.size()));
                e = std::clamp(e, s, static_cast<int>(text.size()));
                ResultText(x, std::string_view(text).substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
                return;
            }
            case kEditSetSelection: RequireControl().SetSelection(IntArg(0, 0), IntArg(1, -1)); return;
            case kEditDeleteSelection:
                // Read-only is checked against m_style, which SetReadOnly keeps in step with the
                // control.
                if ((m_style & kEsReadOnly) == 0) RequireControl().ReplaceSelection({});
                return;
            case kEditClearUndoBuffer: RequireControl().Edit(EditAction::kClearUndo); return;
            case kEditSetMaxSize: {
                const int n = IntArg(0, 0);
                // A limit of zero or less is stored as 0, which means no limit set, and 0 is
                // passed on to the control.
                m_limit = n > 0 ? n : 0;
                RequireControl().SetMaxLength(m_limit);
                return;
            }
            case kEditGetMaxSize: ResultInt(x, m_limit > 0 ? m_limit : kDefaultLimit); return;
            // The handlers are only stored here; OnNotify posts them when the control reports the
            // matching event.
            case kEditOnTextChanged: m_onTextChanged = x.TakeHandlerAssignment(); return;
            case kEditOnSetFocus: m_onSetFocus = x.TakeHandlerAssignment(); return;
            case kEditOnKillFocus: m_onKillFocus = x.TakeHandlerAssignment(); return;
            case kEditOnMaxTextReached: m_onMaxText = x.TakeHandlerAssignment(); return;
            case kEditOnHorizontalScroll: m_onHScroll = x.TakeHandlerAssignment(); return;
            case kEditOnVerticalScroll: m_onVScroll = x.TakeHandlerAssignment(); return;
            case kEditCanUndo: ResultInt(x, RequireControl().CanUndo() ? 1 : 0); return;
            case kEditGetFirstVisibleLine: ResultInt(x, RequireControl().FirstVisibleLine()); return;
            case kEditGetLineContent: {
                const std::string text = Content();
                const std::vector<int> starts = LineStarts(text);
                const int line = IntArg(0, 0);
                // A line outside the text gives empty text rather than an error.
                if (line < 0 || line >= static_cast<int>(starts.size())) {
                    ResultText(x, "");
                    return;
                }
                const auto n = static_cast<size_t>(LineLength(text, starts, static_cast<size_t>(line)));
                // The substring leaves out the line's CR LF, using LineLength.
                ResultText(x, std::string_view(text).substr(static_cast<size_t>(starts[static_cast<size_t>(line)]), n));
                return;
            }
            // The count is the number of '\n' plus one, so empty text counts 1 and a text ending
            // in CR LF counts an empty last line.
            case kEditGetLineCount: ResultInt(x, static_cast<int>(LineStarts(Content()).size())); return;
            case kEditIsModified: ResultInt(x, m_modified ? 1 : 0); return;
            case kEditGetStartSelection:
            case kEditGetEndSelection: {
                int s = 0, e = 0;
                Caret(s, e);
                // Unlike GetSelection, these report the caret values without clamping.
                ResultInt(x, member == kEditGetStartSelection ? s : e);
                return;
            }
            case kEditGetLineLength: {
                // Of the line holding the character index (absent: the caret's line).
                const std::string text = Content();
                const std::vector<int> starts = LineStarts(text);
                // A missing or negative index falls back to the start of the caret's selection.
                int index = IntArg(0, -1);
                if (index < 0) {
                    int e = 0;
                    Caret(index, e);
                }
                ResultInt(x, LineLength(text, starts, LineOf(starts, std::min(index, static_cast<int>(text.size())))));
                return;
            }
            case kEditScroll: RequireControl().ScrollLines(IntArg(0, 0), IntArg(1, 0)); return;
            case kEditScrollDownOneLine: RequireControl().ScrollLines(0, 1); return;
            case kEditScrollUpOneLine: RequireControl().ScrollLines(0, -1); return;
            case kEditScrollDownOnePage: RequireControl().ScrollLines(0, PageLines()); return;
            case kEditScrollUpOnePage: RequireControl().ScrollLines(0, -PageLines()); return;
            case kEditSetReadOnly: {
                const bool on = IntArg(0, 1) != 0;
                // m_style mirrors the read-only state so that DeleteSelection can test it without
                // asking the control.
                m_style = on ? (m_style | kEsReadOnly) : (m_style & ~kEsReadOnly);
                RequireControl().SetReadOnly(on);
                return;
            }
            case kEditSetTabStops: {
                std::vector<int> stops;
                for (int i = 0; i < x.ArgCount(); ++i) {
                    // Default arguments are skipped, so the list of stops can be shorter than the
                    // argument count.
                    if (!x.ArgIsDefault(i)) stops.push_back(x.ArgInt(i));
                }
                RequireControl().SetTabStops(stops);
                return;
            }
            case kEditReplaceSelection:
                // With no argument the call does nothing; it does not clear the selection.
                if (x.ArgIsDefault(0)) return;
                RequireControl().ReplaceSelection(x.ArgText(0));
                return;
            case kEditGetLineIndexFromCharIndex: {
                const std::string text = Content();
                int index = IntArg(0, -1);
                if (index < 0) {
                    int e = 0;
                    Caret(index, e);
                }
                // No upper clamp is needed: an index past the end still maps to the last line
                // through LineOf.
                ResultInt(x, static_cast<int>(LineOf(LineStarts(text), index)));
                return;
            }
            case kEditGetCharIndexFromLineIndex: {
                const std::string text = Content();
                const std::vector<int> starts = LineStarts(text);
                int line = IntArg(0, -1);
                if (line < 0) {
                    int s = 0, e = 0;
                    Caret(s, e);
                    line = static_cast<int>(LineOf(starts, s));
                }
                // A line past the last one gives -1.
                ResultInt(x, line < static_cast<int>(starts.size()) ? starts[static_cast<size_t>(line)] : -1);
                return;
            }
            // strtol reads leading digits only, so text that does not start with a number gives 0;
            // the long is then narrowed to 32 bits.
            case kEditGetInt: ResultInt(x, static_cast<int32_t>(std::strtol(Content().c_str(), nullptr, 10))); return;
            case kEditGetFloat: ResultFloat(x, std::strtod(Content().c_str(), nullptr)); return;
            default: return;
        }
    }

    void OnNotify(ControlNotify code, const WindowEvent& e) override {
        switch (code) {
            case ControlNotify::kTextChanged:
                // Change notifications with y equal to 0 still post the handler but leave the flag
                // as it was.
                if (e.y != 0) m_modified = true;  // the user's typing
                Post(m_onTextChanged);
                return;
            case ControlNotify::kSetFocus: Post(m_onSetFocus); return;
            case ControlNotify::kKillFocus: Post(m_onKillFocus); return;
            case ControlNotify::kMaxText: Post(m_onMaxText); return;
            case ControlNotify::kHScroll: Post(m_onHScroll); return;
            case ControlNotify::kVScroll: Post(m_onVScroll); return;
            default: return;
        }
    }

    bool m_modified = false;
    // 0 means no limit set; SetMaxSize only stores positive values.
    int m_limit = 0;
    FunctionInfo* m_onTextChanged = nullptr;
    FunctionInfo* m_onSetFocus = nullptr;
    FunctionInfo* m_onKillFocus = nullptr;
    FunctionInfo* m_onMaxText = nullptr;
    FunctionInfo* m_onHScroll = nullptr;
    FunctionInfo* m_onVScroll = nullptr;
};

class CIEdit final : public CIEditBase {
public:
    CIEdit(CInterpretor& x, ClassDescriptor& d)
        : CIEditBase(x, d, {ControlKind::kEdit, kWsBorder, 0, kEditStyles, 11, 100, 30, false, true}) {}

protected:
    void InvokeOwn(uint32_t member) override { InvokeEdit(member); }
};

class CIRichEdit final : public CIEditBase {
public:
    CIRichEdit(CInterpretor& x, ClassDescriptor& d)
        : CIEditBase(x, d, {ControlKind::kRichEdit, kWsBorder | kEsMultiLine, 0, kRichStyles, 10, 200, 200, false, true}) {}

protected:
    void InvokeOwn(uint32_t member) override {
        // Shared members are handled by number: this relies on every shared member being numbered
        // below the first RichEdit member.
        if (member < kRichEditSetLeftMargin) {
            InvokeEdit(member);
            return;
        }
        CInterpretor& x = X();
        switch (member) {
            case kRichEditSetLeftMargin:
            case kRichEditSetRightMargin:
                (member == kRichEditSetLeftMargin ? m_leftMargin : m_rightMargin) = std::max(0, IntArg(0, 0));
                RequireControl().SetMargins(m_leftMargin, m_rightMargin);
                return;
            case kRichEditGetLeftMargin: ResultInt(x, m_leftMargin); return;
            case kRichEditGetRightMargin: ResultInt(x, m_rightMargin); return;
            case kRichEditFindText: FindText(); return;
            case kRichEditLoadText:
            case kRichEditLoadRTF: {
                std::string text;
                // When there is no file name or the file can't be read, the result is 0 and the
                // field keeps its text.
                if (x.ArgIsDefault(0) || !ReadWholeFile(x.ArgText(0), text)) {
                    ResultInt(x, 0);
                    return;
                }
                // LoadRTF hands the bytes to the control as rich text; LoadText sets them as plain
                // text.
                if (member == kRichEditLoadRTF) {
                    RequireControl().SetRichText(text);
                } else {
                    RequireControl().SetTitle(text);
                }
                ResultInt(x, 1);
                return;
            }
            case kRichEditSaveText:
            case kRichEditSaveRTF: {
                if (x.ArgIsDefault(0)) {
                    ResultInt(x, 0);
                    return;
                }
                const std::string name = x.ArgText(0);
                // SaveRTF writes the control's rich text, while SaveText writes the plain text the
                // script sees.
                const std::string text = member == kRichEditSaveRTF ? RequireControl().RichText() : Content();
                ResultInt(x, WriteWholeFile(name, text) ? 1 : 0);
                return;
            }
            case kRichEditGetTextRange: {
                const std::string text = Content();
                const int size = static_cast<int>(text.size());
                const int s = std::clamp(IntArg(0, 0), 0, size);
                int e = IntArg(1, -1);
                // A negative end means the end of the text. Example: with a size of 10, (3, -1)
                // gives 3..10; (7, 2) clamps e to 7 and gives empty text.
                e = e < 0 ? size : std::clamp(e, s, size);
                ResultText(x, std::string_view(text).substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
                return;
            }
            case kRichEditHideSelection: RequireControl().HideSelection(IntArg(0, 1) != 0); return;
            case kRichEditSetBackGround:
                // The script's color is cut to 24 bits and has red and blue swapped for the
                // control; white is the default.
                RequireControl().SetRichBackground(SwapRedBlue(static_cast<uint32_t>(IntArg(0, 0xFFFFFF)) & 0xFFFFFF));
                return;
            case kRichEditSetCharFaceName: {
                if (x.ArgIsDefault(0)) return;
                CharFormat f;
                f.face = x.ArgText(0);
                RequireControl().SetCharFormat(f, kCharFace);
                return;
            }
            case kRichEditGetCharFaceName: ResultText(x, RequireControl().SelectionCharFormat().face); return;
            case kRichEditSetCharBold:
            case kRichEditSetCharItalic:
            case kRichEditSetCharUnderline:
            case kRichEditSetCharStrikeOut: {
                CharFormat f;
                const bool on = IntArg(0, 1) != 0;
                // All four flags get the same value, and the field mask picks the one the control
                // applies.
                f.bold = f.italic = f.underline = f.strikeOut = on;
                const uint32_t field = member == kRichEditSetCharBold     ? kCharBold
                                       : member == kRichEditSetCharItalic ? kCharItalic
                                       : member == kRichEditSetCharUnderline ? kCharUnderline
                                                                              : kCharStrikeOut;
                RequireControl().SetCharFormat(f, field);
                return;
            }
            case kRichEditGetCharBold: ResultInt(x, RequireControl().SelectionCharFormat().bold ? 1 : 0); return;
            case kRichEditGetCharItalic: ResultInt(x, RequireControl().SelectionCharFormat().italic ? 1 : 0); return;
            case kRichEditGetCharUnderline: ResultInt(x, RequireControl().SelectionCharFormat().underline ? 1 : 0); return;
            case kRichEditGetCharStrikeOut: ResultInt(x, RequireControl().SelectionCharFormat().strikeOut ? 1 : 0); return;
            case kRichEditSetCharColor: {
                CharFormat f;
                // Colors cross in both directions with red and blue swapped, so GetCharColor swaps
                // back what the control reports.
                f.color = SwapRedBlue(static_cast<uint32_t>(IntArg(0, 0)) & 0xFFFFFF);
                RequireControl().SetCharFormat(f, kCharColor);
                return;
            }
            case kRichEditGetCharColor:
                ResultInt(x, static_cast<int32_t>(SwapRedBlue(RequireControl().SelectionCharFormat().color)));
                return;
            case kRichEditSetCharHeight: {
                CharFormat f;
                // The height is at least 1, with 12 as the default.
                f.height = std::max(1, IntArg(0, 12));
                RequireControl().SetCharFormat(f, kCharHeight);
                return;
            }
            case kRichEditGetCharHeight: ResultInt(x, RequireControl().SelectionCharFormat().height); return;
            case kRichEditDraw: Draw(); return;
            default: return;
        }
    }

private:
    // FindText(text [, flags, start, end]): the index of the first match from start, or -1.
    void FindText() {
        CInterpretor& x = X();
        if (x.ArgIsDefault(0)) {
            ResultInt(x, -1);
            return;
        }
        const std::string needle = x.ArgText(0);
        const auto flags = static_cast<uint32_t>(IntArg(1, 0));
        // Flag bit 0x4 asks for a case-sensitive match and bit 0x2 for whole words; other bits are
        // ignored.
        const bool matchCase = (flags & 0x4) != 0;
        const bool wholeWord = (flags & 0x2) != 0;
        const std::string text = Content();
        const int size = static_cast<int>(text.size());
        const int from = std::clamp(IntArg(2, 0), 0, size);
        int to = IntArg(3, -1);
        to = to < 0 ? size : std::clamp(to, from, size);
        auto same = [&](char a, char b) {
            return matchCase ? a == b : std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        };
        auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
        const int n = static_cast<int>(needle.size());
        // An empty needle never matches and gives -1. The condition i + n <= to keeps each match
        // fully inside [from, to).
        for (int i = from; n > 0 && i + n <= to; ++i) {
            bool match = true;
            for (int k = 0; k < n && match; ++k) match = same(text[static_cast<size_t>(i + k)], needle[static_cast<size_t>(k)]);
            if (!match) continue;
            // The neighbors are tested against the whole text, not the range, so a word character
            // just past `to` still rejects a match. Example: "cat" in "cat_dog" is rejected,
            // because '_' counts as a word character.
            if (wholeWord && ((i > 0 && wordChar(text[static_cast<size_t>(i - 1)])) ||
                              (i + n < size && wordChar(text[static_cast<size_t>(i + n)])))) {
                continue;
            }
            ResultInt(x, i);
            return;
        }
        ResultInt(x, -1);
    }

    // Draw(surface [, x, y]): what the field shows, copied onto a surface.
    void Draw() {
        CInterpretor& x = X();
        const CValue& a = x.Arg(0);
        if (a.Type() != VALUE_OBJECT || a.Object()->ClassCode() != kClassSurface) Raise(kErrArgumentType);
        auto* surface = static_cast<CISurface*>(a.Object());
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        // If the control can't be grabbed, the call returns with no result set and the surface
        // unchanged.
        if (!RequireControl().Grab(pixels, w, h)) return;
        const int ox = IntArg(1, 0), oy = IntArg(2, 0);
        cBitmap& target = *surface->Pixels();
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                const int tx = ox + col, ty = oy + row;
                // Each pixel is clipped on its own, so an offset that is negative or too large
                // copies only the part that overlaps.
                if (tx < 0 || ty < 0 || tx >= target.Width() || ty >= target.Height()) continue;
                // The grabbed pixels are row-major with width w, and red and blue are swapped on
                // the way to the surface.
                target.SetPixel(tx, ty, SwapRedBlue(pixels[static_cast<size_t>(row) * w + col]));
            }
        }
        // The surface is repainted once, after all pixels are copied.
        surface->PaintAll();
    }

    int m_leftMargin = 0;
    int m_rightMargin = 0;
};

}  // namespace

// The factories for the two text field classes; each returns a new object to the caller.
CIBaseClassImpl* NewEdit(CInterpretor& x, ClassDescriptor& d) { return new CIEdit(x, d); }
CIBaseClassImpl* NewRichEdit(CInterpretor& x, ClassDescriptor& d) { return new CIRichEdit(x, d); }

}  // namespace kestrel
