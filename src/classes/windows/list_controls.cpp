// ListBox and ComboBox: lists of texts, each with a value the script may attach. The class keeps
// the texts and values in item order (the native list shows the same texts), so that sorted
// insertion, searching and the attached values cost no trips to the host; a sorted list finds
// an item's place by binary search without regard to case. Indexes out of range answer -1 (or
// an empty text) as the host's lists do.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "classes/windows/control.h"

namespace kestrel {

namespace {

// Joined with kWsBorder to form the list box's default style, in the traits CIListBox passes to
// its base.
constexpr uint32_t kLbsNotify = 0x1;
// Style tables handed to the control traits along with their lengths, 8 and 7. Some of the named
// bits in them, such as kLbsSort, kLbsMultipleSel and kCbsSort, are the ones the code below tests.
constexpr uint32_t kListStyles[8] = {0x1000, kLbsExtendedSel, kLbsMultipleSel, 0x100, kLbsNoSel, kLbsSort, 0, 0x80};
constexpr uint32_t kComboStyles[7] = {0x400, 0x40, kCbsSimple, kCbsDropDown, kCbsDropDownList, 0x800, kCbsSort};
// The answer for an index out of range, or for a search that finds nothing.
constexpr int kError = -1;

// Base of both list classes: it keeps the Item records in the same order as the native list's
// entries. Each change is made to both at the same index. The subclasses pass their member calls
// through InvokeList first and handle the rest in their own switch. The four handler fields are
// assigned in that switch and posted from OnNotify.
class CIListControl : public CIControl {
public:
    // sortBit is the style bit that, when set in m_style, makes Insert ignore the requested index
    // and place texts in order.
    CIListControl(CInterpretor& x, ClassDescriptor& d, const ControlTraits& traits, uint32_t sortBit)
        : CIControl(x, d, traits), m_sortBit(sortBit) {}

protected:
    // One record per native entry. text mirrors what the native list shows; data is the value
    // SetItemData attached, and it stays default until then.
    struct Item {
        std::string text;
        CValue data;
    };

    // Read on every insertion, so only items inserted while the bit is set are placed in order.
    bool Sorted() const { return (m_style & m_sortBit) != 0; }
    int Count() const { return static_cast<int>(m_items.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    // A missing or default argument gives the fallback. IntArg(0, -1) with no argument gives -1,
    // which Valid rejects, so the index members answer kError when called without an index.
    int IntArg(int i, int fallback) { return X().ArgIsDefault(i) ? fallback : X().ArgInt(i); }

    // Inserts at `index` (-1 or beyond the end: at the end; a sorted list: at the text's place);
    // the index the item got.
    int Insert(int index, std::string_view text) {
        // Looked up before m_items changes; afterwards the vector and the native list are updated
        // one after the other at the same index.
        INativeControl& c = RequireControl();
        if (Sorted()) {
            // upper_bound puts the new text after every item that compares equal to it, so equal
            // texts keep the order they were added in. With items "apple", "Banana", "cherry", a
            // new "banana" compares equal to "Banana" and lands at index 2. The lambda takes the
            // searched text first, as upper_bound calls it.
            auto it = std::upper_bound(m_items.begin(), m_items.end(), text,
                                       [](std::string_view t, const std::unique_ptr<Item>& item) { return CompareItemText(t, item->text) < 0; });
            index = static_cast<int>(it - m_items.begin());
        } else if (index < 0 || index > Count()) {
            index = Count();
        }
        auto item = std::make_unique<Item>();
        item->text.assign(text);
        // Vector first, then the native list, both at the same index, so record i here stays entry
        // i there.
        m_items.insert(m_items.begin() + index, std::move(item));
        c.InsertItem(index, text);
        return index;
    }

    // The text argument and the optional index of AddItem and InsertItem, in either order.
    void TextAndIndex(std::string& text, int& index, bool& hasText) {
        CInterpretor& x = X();
        hasText = false;
        // Only the first two arguments are read. The first text found is the item text and a
        // number gives the index, so ("x", 2) and (2, "x") both yield text "x" and index 2. When
        // no number is given, index keeps the caller's value.
        for (int i = 0; i < std::min(2, x.ArgCount()); ++i) {
            if (x.ArgIsDefault(i)) continue;
            if (ArgIsText(x, i) && !hasText) {
                text = x.ArgText(i);
                hasText = true;
            } else if (ArgIsNumber(x, i)) {
                index = x.ArgInt(i);
            }
        }
    }

    // FindString and FindStringExact: from the item after `start`, round to it; -1 when none.
    int Find(std::string_view text, int start, bool exact) const {
        const int n = Count();
        if (n == 0) return kError;
        // A start of -1, or one out of range, begins at item 0. Otherwise the search begins just
        // after start and wraps around: with 5 items and start 3 the order is 4, 0, 1, 2, 3, so
        // the start item is checked last.
        const int first = start < 0 || start >= n ? 0 : start + 1;
        for (int k = 0; k < n; ++k) {
            const int i = (first + k) % n;
            const std::string& t = m_items[static_cast<size_t>(i)]->text;
            // The exact search compares whole texts through CompareItemText; the other search
            // tests the item text t against the searched text with StartsWithItemText.
            if (exact ? CompareItemText(t, text) == 0 : StartsWithItemText(t, text)) return i;
        }
        return kError;
    }

    // The members lists and combo boxes share.
    bool InvokeList(uint32_t member, uint32_t clear, uint32_t add, uint32_t insert, uint32_t remove, uint32_t getText,
                    uint32_t count, uint32_t findString, uint32_t findExact, uint32_t getData, uint32_t setData) {
        // Returns true when member was one of the shared codes and has been handled; false leaves
        // it to the caller's own switch. The codes come in as arguments because the two classes
        // number these members differently.
        CInterpretor& x = X();
        if (member == clear) {
            // The native entries go first, then the records, so both end up empty.
            RequireControl().ClearItems();
            m_items.clear();
        } else if (member == add || member == insert) {
            std::string text;
            int index = -1;
            bool hasText = false;
            TextAndIndex(text, index, hasText);
            // Neither of the first two arguments is text: this raises before anything is inserted.
            if (!hasText) Raise(kErrArgumentType);
            // AddItem drops any index it was given. -1 makes Insert append, or place the text in
            // order when the list is sorted.
            if (member == add) index = -1;
            // InsertItem with an index past the end answers -1 and inserts nothing, even in a
            // sorted list; an index equal to the count appends. With 3 items: 3 gives 3, 4 gives
            // -1, and a negative index gives 3.
            if (member == insert && index > Count()) {
                ResultInt(x, kError);
                return true;
            }
            // Answers the index the item actually got, which differs from the requested one in a
            // sorted list.
            ResultInt(x, Insert(index, text));
        } else if (member == remove) {
            // DeleteItem answers the number of items left, e.g. 3 after deleting one of 4. An
            // invalid or missing index answers -1 and deletes nothing.
            const int index = IntArg(0, -1);
            if (!Valid(index)) {
                ResultInt(x, kError);
                return true;
            }
            RequireControl().RemoveItem(index);
            m_items.erase(m_items.begin() + index);
            ResultInt(x, Count());
        } else if (member == getText) {
            const int index = IntArg(0, -1);
            // GetTextAt answers an empty text, not -1, for an index out of range.
            ResultText(x, Valid(index) ? std::string_view(m_items[static_cast<size_t>(index)]->text) : std::string_view());
        } else if (member == count) {
            ResultInt(x, Count());
        } else if (member == findString || member == findExact) {
            // The first argument must be text. The optional second is the start index, -1 by
            // default, so the search then begins at item 0.
            if (!ArgIsText(x, 0)) Raise(kErrArgumentType);
            ResultInt(x, Find(x.ArgText(0), IntArg(1, -1), member == findExact));
        } else if (member == getData) {
            const int index = IntArg(0, -1);
            if (Valid(index)) {
                // The result takes the item's attached value through CopyFrom; an item whose data
                // was never set answers 0 instead of a default value.
                x.Result().CopyFrom(m_items[static_cast<size_t>(index)]->data);
                if (x.Result().IsDefault()) ResultInt(x, 0);
            } else {
                ResultInt(x, kError);
            }
        } else if (member == setData) {
            const int index = IntArg(0, -1);
            if (!Valid(index)) {
                ResultInt(x, kError);
                return true;
            }
            // SetItemData stores argument 1 and answers 1; a bad index answers -1.
            m_items[static_cast<size_t>(index)]->data.Assign(x.Arg(1));
            ResultInt(x, 1);
        } else {
            return false;
        }
        return true;
    }

    // The records, and the values attached to them, are dropped before the base class takes down
    // the control.
    void Destroy(uint32_t flags) override {
        m_items.clear();
        CIControl::Destroy(flags);
    }

    // kLbsSort or kCbsSort, as given by the subclass.
    uint32_t m_sortBit;
    // Held by pointer: an insertion in the middle of a long sorted list moves pointers only.
    std::vector<std::unique_ptr<Item>> m_items;
    // Handlers set by the subclasses' On... members and posted from their OnNotify; each stays
    // null until the script assigns one.
    FunctionInfo* m_onSelChanged = nullptr;
    FunctionInfo* m_onDblClick = nullptr;
    FunctionInfo* m_onSetFocus = nullptr;
    FunctionInfo* m_onKillFocus = nullptr;
};

class CIListBox final : public CIListControl {
public:
    // The traits name the list box kind, border plus kLbsNotify as the default style, and the
    // 8-entry style table; kLbsSort is the sorting bit.
    CIListBox(CInterpretor& x, ClassDescriptor& d)
        : CIListControl(x, d, {ControlKind::kListBox, kWsBorder | kLbsNotify, 0, kListStyles, 8, 100, 30, false, true},
                        kLbsSort) {}

protected:
    // With either several-selection style, selection is kept per item; otherwise one current item
    // stands for the selection.
    bool Multiple() const { return (m_style & (kLbsMultipleSel | kLbsExtendedSel)) != 0; }

    void InvokeOwn(uint32_t member) override {
        if (InvokeList(member, kListBoxClear, kListBoxAddItem, kListBoxInsertItem, kListBoxDeleteItem, kListBoxGetTextAt,
                       kListBoxGetItemCount, kListBoxFindString, kListBoxFindStringExact, kListBoxGetItemData,
                       kListBoxSetItemData)) {
            return;
        }
        CInterpretor& x = X();
        switch (member) {
            case kListBoxSelectItem: {
                INativeControl& c = RequireControl();
                const int index = IntArg(0, -1);
                // One selection: a valid index becomes current, anything else clears the
                // selection, and the answer is the index or -1.
                if (!Multiple()) {
                    c.SetCurrent(Valid(index) ? index : -1);
                    ResultInt(x, Valid(index) || index == -1 ? index : kError);
                    return;
                }
                // Several may be selected: the second argument says on (default) or off; -1 all.
                const bool on = IntArg(1, 1) != 0;
                // -1 turns every item on or off, so SelectItem(-1, 0) clears the whole selection.
                // The answer is 0, or -1 for any other invalid index.
                if (index == -1) {
                    for (int i = 0; i < Count(); ++i) c.SetItemSelected(i, on);
                } else if (Valid(index)) {
                    c.SetItemSelected(index, on);
                } else {
                    ResultInt(x, kError);
                    return;
                }
                ResultInt(x, 0);
                return;
            }
            // The native control's current item, passed through unchanged.
            case kListBoxGetSelectedItem: ResultInt(x, RequireControl().Current()); return;
            case kListBoxGetSelectedCount: ResultInt(x, SelectedCount()); return;
            case kListBoxOnSelChanged: m_onSelChanged = x.TakeHandlerAssignment(); return;
            case kListBoxOnDblClick: m_onDblClick = x.TakeHandlerAssignment(); return;
            case kListBoxOnSetFocus: m_onSetFocus = x.TakeHandlerAssignment(); return;
            case kListBoxOnKillFocus: m_onKillFocus = x.TakeHandlerAssignment(); return;
            // Never below 0: with no current item (-1), the caret index reads 0.
            case kListBoxGetCaretIndex: ResultInt(x, std::max(0, RequireControl().Current())); return;
            case kListBoxSetCaretIndex: {
                const int index = IntArg(0, -1);
                if (!Valid(index)) {
                    ResultInt(x, kError);
                    return;
                }
                INativeControl& c = RequireControl();
                if (Multiple()) {
                    // The caret moves; the selection stays.
                    std::vector<char> selected(static_cast<size_t>(Count()));
                    for (int i = 0; i < Count(); ++i) selected[static_cast<size_t>(i)] = c.ItemSelected(i) ? 1 : 0;
                    c.SetCurrent(index);
                    for (int i = 0; i < Count(); ++i) c.SetItemSelected(i, selected[static_cast<size_t>(i)] != 0);
                } else {
                    c.SetCurrent(index);
                }
                ResultInt(x, 0);
                return;
            }
            case kListBoxGetItemHeight: ResultInt(x, RequireControl().ItemHeight()); return;
            case kListBoxSetItemHeight: {
                // SetItemHeight(height) or SetItemHeight(index, height): every item has one height.
                const int height = x.ArgCount() >= 2 && !x.ArgIsDefault(1) ? x.ArgInt(1) : IntArg(0, 16);
                RequireControl().SetItemHeight(std::max(1, height));
                return;
            }
            case kListBoxGetItemRectLeft:
            case kListBoxGetItemRectTop:
            case kListBoxGetItemRectWidth:
            case kListBoxGetItemRectHeight: {
                const int index = IntArg(0, -1);
                if (!Valid(index)) {
                    ResultInt(x, kError);
                    return;
                }
                const cRect r = RequireControl().ItemRect(index);
                // One case per rectangle part; the rectangle is fetched from the native control on
                // each call.
                ResultInt(x, member == kListBoxGetItemRectLeft  ? r.x
                             : member == kListBoxGetItemRectTop ? r.y
                             : member == kListBoxGetItemRectWidth ? r.w
                                                                  : r.h);
                return;
            }
            case kListBoxIsItemSelected: {
                const int index = IntArg(0, -1);
                // 1 or 0 from the native selection state, -1 for an index out of range.
                ResultInt(x, Valid(index) ? (RequireControl().ItemSelected(index) ? 1 : 0) : kError);
                return;
            }
            case kListBoxGetTextLength: {
                const int index = IntArg(0, -1);
                // The length of the stored text in bytes, as std::string counts it, without asking
                // the native control.
                ResultInt(x, Valid(index) ? static_cast<int>(m_items[static_cast<size_t>(index)]->text.size()) : kError);
                return;
            }
            case kListBoxGetTopIndex: ResultInt(x, RequireControl().TopIndex()); return;
            case kListBoxSetTopIndex: {
                const int index = IntArg(0, -1);
                if (!Valid(index)) {
                    ResultInt(x, kError);
                    return;
                }
                RequireControl().SetTopIndex(index);
                ResultInt(x, 0);
                return;
            }
            // Both coordinates default to 0; the native answer is passed through.
            case kListBoxGetItemAtXY: ResultInt(x, RequireControl().ItemAt(IntArg(0, 0), IntArg(1, 0))); return;
            case kListBoxSelectString: {
                if (!ArgIsText(x, 0)) Raise(kErrArgumentType);
                // Prefix search from just after the start index, as FindString does. The found
                // item becomes current only in single-selection mode; a several-selection list
                // just answers the index.
                const int index = Find(x.ArgText(0), IntArg(1, -1), false);
                if (index >= 0 && !Multiple()) RequireControl().SetCurrent(index);
                ResultInt(x, index);
                return;
            }
            case kListBoxSelectRange: {
                // SelectRange(first, last [, on]) in a list that selects several.
                if (!Multiple()) {
                    // A single-selection list answers -1 and changes nothing.
                    ResultInt(x, kError);
                    return;
                }
                // first defaults to 0 and last to the last item. Reversed bounds are swapped, and
                // the loop is clamped to the existing items. With 5 items, SelectRange(7, 2)
                // selects 2 to 4; an empty list selects nothing.
                int first = IntArg(0, 0), last = IntArg(1, Count() - 1);
                if (first > last) std::swap(first, last);
                const bool on = IntArg(2, 1) != 0;
                INativeControl& c = RequireControl();
                for (int i = std::max(0, first); i <= std::min(last, Count() - 1); ++i) c.SetItemSelected(i, on);
                ResultInt(x, 0);
                return;
            }
            case kListBoxSetHorizontalExtent:
                // Negative widths become 0. The value is kept here so that GetHorizontalExtent
                // answers without the native control.
                m_extent = std::max(0, IntArg(0, 0));
                RequireControl().SetHorizontalExtent(m_extent);
                return;
            case kListBoxGetHorizontalExtent: ResultInt(x, m_extent); return;
            case kListBoxSetTabStops: {
                std::vector<int> stops;
                // Each given argument becomes a stop, in argument order. Default arguments are
                // skipped, and with none at all an empty list is passed.
                for (int i = 0; i < x.ArgCount(); ++i) {
                    if (!x.ArgIsDefault(i)) stops.push_back(x.ArgInt(i));
                }
                RequireControl().SetTabStops(stops);
                return;
            }
            case kListBoxGetSelectedItems: {
                // An array of the selected indexes (one dimension, from 0).
                INativeControl& c = RequireControl();
                CValue list;
                // A fresh array from the interpreter's array store; with no selected item it stays
                // empty.
                list.SetArray(x.Arrays().Create());
                int32_t n = 0;
                for (int i = 0; i < Count(); ++i) {
                    if (!c.ItemSelected(i)) continue;
                    // n counts the indexes stored so far and is the slot for the next one, so the
                    // array fills 0, 1, 2 without gaps. NoteStored follows each store.
                    CValue& slot = list.Array()->Element(&n, 1);
                    slot.SetInt(i);
                    list.Array()->NoteStored(slot);
                    ++n;
                }
                // The finished array moves into the result.
                x.Result() = std::move(list);
                return;
            }
            default: return;
        }
    }

    // Single mode counts the current item as the one selected item. Several mode asks the native
    // control about each item, so 3 selected out of 10 gives 3.
    int SelectedCount() {
        INativeControl& c = RequireControl();
        if (!Multiple()) return c.Current() >= 0 ? 1 : 0;
        int n = 0;
        for (int i = 0; i < Count(); ++i) n += c.ItemSelected(i) ? 1 : 0;
        return n;
    }

    // Maps native notifications to the four handlers; other codes are ignored.
    void OnNotify(ControlNotify code, const WindowEvent&) override {
        switch (code) {
            case ControlNotify::kSelChanged: Post(m_onSelChanged); return;
            case ControlNotify::kDoubleClicked: Post(m_onDblClick); return;
            case ControlNotify::kSetFocus: Post(m_onSetFocus); return;
            case ControlNotify::kKillFocus: Post(m_onKillFocus); return;
            default: return;
        }
    }

private:
    // The last width given to SetHorizontalExtent, 0 before the first call.
    int m_extent = 0;
};

// Combo box: the shared list members plus a drop-down, an edit field with its own height and text
// limit, and a fifth handler for edit changes.
class CIComboBox final : public CIListControl {
public:
    // No default style bits, the 7-entry style table, and kCbsSort as the sorting bit.
    CIComboBox(CInterpretor& x, ClassDescriptor& d)
        : CIListControl(x, d, {ControlKind::kComboBox, 0, 0, kComboStyles, 7, 100, 30, false, true}, kCbsSort) {}

protected:
    void InvokeOwn(uint32_t member) override {
        if (InvokeList(member, kComboBoxClear, kComboBoxAddItem, kComboBoxInsertItem, kComboBoxDeleteItem,
                       kComboBoxGetTextAt, kComboBoxGetItemCount, kComboBoxFindString, kComboBoxFindStringExact,
                       kComboBoxGetItemData, kComboBoxSetItemData)) {
            return;
        }
        CInterpretor& x = X();
        switch (member) {
            case kComboBoxSelectItem: {
                const int index = IntArg(0, -1);
                // A valid index becomes current. Any other index, -1 included, clears the
                // selection and answers -1.
                RequireControl().SetCurrent(Valid(index) ? index : -1);
                ResultInt(x, Valid(index) ? index : kError);
                return;
            }
            case kComboBoxGetSelectedItem: ResultInt(x, RequireControl().Current()); return;
            case kComboBoxOnSelChanged: m_onSelChanged = x.TakeHandlerAssignment(); return;
            case kComboBoxOnDblClick: m_onDblClick = x.TakeHandlerAssignment(); return;
            case kComboBoxOnSetFocus: m_onSetFocus = x.TakeHandlerAssignment(); return;
            case kComboBoxOnKillFocus: m_onKillFocus = x.TakeHandlerAssignment(); return;
            case kComboBoxOnEditChanged: m_onEditChanged = x.TakeHandlerAssignment(); return;
            case kComboBoxIsDroppedDown: ResultInt(x, RequireControl().DroppedDown() ? 1 : 0); return;
            // Negative limits become 0; no result is set.
            case kComboBoxSetEditTextLimit: RequireControl().SetMaxLength(std::max(0, IntArg(0, 0))); return;
            case kComboBoxGetTextLengthAt: {
                const int index = IntArg(0, -1);
                ResultInt(x, Valid(index) ? static_cast<int>(m_items[static_cast<size_t>(index)]->text.size()) : kError);
                return;
            }
            case kComboBoxGetTopIndex: ResultInt(x, RequireControl().TopIndex()); return;
            case kComboBoxSetTopIndex: {
                const int index = IntArg(0, -1);
                if (!Valid(index)) {
                    ResultInt(x, kError);
                    return;
                }
                RequireControl().SetTopIndex(index);
                ResultInt(x, 0);
                return;
            }
            case kComboBoxShowDropDown: RequireControl().ShowDropDown(true); return;
            case kComboBoxHideDropDown: RequireControl().ShowDropDown(false); return;
            case kComboBoxSelectString: {
                if (!ArgIsText(x, 0)) Raise(kErrArgumentType);
                const int index = Find(x.ArgText(0), IntArg(1, -1), false);
                // Unlike in the list box, the found item becomes current whenever one is found.
                if (index >= 0) RequireControl().SetCurrent(index);
                ResultInt(x, index);
                return;
            }
            case kComboBoxGetHorizontalExtent: ResultInt(x, m_extent); return;
            // Stored on the object, with negatives raised to 0, and read back by
            // GetHorizontalExtent.
            case kComboBoxSetHorizontalExtent: m_extent = std::max(0, IntArg(0, 0)); return;
            // A height set through SetItemHeight wins; until then (0), the native item height is
            // answered.
            case kComboBoxGetItemHeight: ResultInt(x, m_itemHeight > 0 ? m_itemHeight : RequireControl().ItemHeight()); return;
            // At least 1, and 16 when no argument is given; it is stored here and read back by
            // GetItemHeight.
            case kComboBoxSetItemHeight: m_itemHeight = std::max(1, IntArg(0, 16)); return;
            // The edit height is the window's own height, m_height.
            case kComboBoxGetEditHeight: ResultInt(x, m_height); return;
            case kComboBoxSetEditHeight:
                // Resizes the whole control to the new height, keeping m_width; without an
                // argument the height stays as it is.
                CIChildWindow::ApplySize(m_width, std::max(1, IntArg(0, m_height)), false);
                return;
            case kComboBoxGetDroppedWidth: ResultInt(x, RequireControl().DroppedWidth()); return;
            // Negative widths become 0.
            case kComboBoxSetDroppedWidth: RequireControl().SetDroppedWidth(std::max(0, IntArg(0, 0))); return;
            default: return;
        }
    }

    void OnNotify(ControlNotify code, const WindowEvent&) override {
        switch (code) {
            case ControlNotify::kSelChanged: Post(m_onSelChanged); return;
            case ControlNotify::kDoubleClicked: Post(m_onDblClick); return;
            case ControlNotify::kSetFocus: Post(m_onSetFocus); return;
            case ControlNotify::kKillFocus: Post(m_onKillFocus); return;
            // Only the combo box posts edit changes, to m_onEditChanged.
            case ControlNotify::kEditChanged: Post(m_onEditChanged); return;
            default: return;
        }
    }

private:
    FunctionInfo* m_onEditChanged = nullptr;
    int m_extent = 0;
    // 0 means never set, so GetItemHeight falls back to the native value.
    int m_itemHeight = 0;
};

}  // namespace

// Factories for the two classes; each call makes a new object with new.
CIBaseClassImpl* NewListBox(CInterpretor& x, ClassDescriptor& d) { return new CIListBox(x, d); }
CIBaseClassImpl* NewComboBox(CInterpretor& x, ClassDescriptor& d) { return new CIComboBox(x, d); }

}  // namespace kestrel
