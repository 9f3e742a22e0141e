/*
 * Implements the script's Menu class. Each object keeps a list of item records: separators,
 * commands with an identifier from a process-wide counter, and entries that hang another Menu as a
 * sub-menu. When the host has windows, every change is mirrored into a native menu at the same
 * position. Menus link into trees through m_parentMenu, and a bar menu links to the Window that
 * shows it through m_window. Members take an item either as a position in this menu or as an
 * identifier, which is searched breadth first through the sub-menus. DispatchMenuCommand finds a
 * chosen command among all menus and posts the handler of its menu, or of the nearest parent that
 * has one.
 */
#include "classes/windows/menu_class.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/windows/window_class.h"
#include "platform/native_controls.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// Method codes count up from 1. kMenuSplit is one past the last method and is handed to the class
// definition; the constants use codes from 0x10.
enum MenuMember : uint32_t {
    kInsertItem = 1, kInsertItemSeparator, kCheckItem, kUnCheckItem, kCheckRadioItem, kEnableItem, kDisableItem,
    kIsChecked, kIsEnabled, kDeleteItem, kModifyItem, kGetItemString, kOnSelectItem, kOpenPopupMenu,
    kMenuSplit,
};

// Equal to the value of the WINDOWMENU constant. Construct compares a numeric argument with it to
// decide whether the menu is a bar.
constexpr uint32_t kWindowMenu = 0xCDEF0001;
// Item arguments below this are positions. The counter starts here and is pre-incremented, so the
// first command identifier handed out is 9001.
constexpr uint32_t kFirstIdentifier = 9000;
// CutText cuts item texts to this many bytes.
constexpr size_t kMaxText = 255;
// Error numbers raised by CheckSubMenu.
constexpr int kErrSubMenuAttached = 131;
constexpr int kErrSubMenuCycle = 132;

// SEPARATOR reads as a text, unlike the integer constants around it.
void ConstantSeparatorText(CInterpretor&, CValue& out) { out.SetString("SEPARATOR"); }

// The class name entry, then the methods by code, then the eleven constants 0x10 to 0x1A, which
// pair in the same order with the functions in kMenuConstants.
constexpr MemberEntry kMenuTable[] = {
    {kClassMenu, "Menu", 0, 0},
    {kInsertItem, "InsertItem", 0, 0},
    {kInsertItemSeparator, "InsertItemSeparator", 0, 0},
    {kCheckItem, "CheckItem", 0, 0},
    {kUnCheckItem, "UnCheckItem", 0, 0},
    {kCheckRadioItem, "CheckRadioItem", 0, 0},
    {kEnableItem, "EnableItem", 0, 0},
    {kDisableItem, "DisableItem", 0, 0},
    {kIsChecked, "IsChecked", 0, 0},
    {kIsEnabled, "IsEnabled", 0, 0},
    {kDeleteItem, "DeleteItem", 0, 0},
    {kModifyItem, "ModifyItem", 0, 0},
    {kGetItemString, "GetItemString", 0, 0},
    {kOnSelectItem, "OnSelectItem", 0, 0},
    {kOpenPopupMenu, "OpenPopupMenu", 0, 0},
    {0x10, "WINDOWMENU", 0, kMemberConstant},
    {0x11, "POPUPMENU", 0, kMemberConstant},
    {0x12, "SEPARATOR", 0, kMemberConstant},
    {0x13, "HCENTER", 0, kMemberConstant},
    {0x14, "ALIGN_RIGHT", 0, kMemberConstant},
    {0x15, "VCENTER", 0, kMemberConstant},
    {0x16, "ALIGN_BOTTOM", 0, kMemberConstant},
    {0x17, "ALIGN_LEFT", 0, kMemberConstant},
    {0x18, "ALIGN_TOP", 0, kMemberConstant},
    {0x19, "LEFTBUTTON", 0, kMemberConstant},
    {0x1A, "BOTHBUTTONS", 0, kMemberConstant},
};

// ALIGN_LEFT, ALIGN_TOP and LEFTBUTTON are all 0, so ORing them into the OpenPopupMenu flags
// changes nothing.
constexpr ConstantFn kMenuConstants[] = {
    ConstantInt<static_cast<int32_t>(0xCDEF0001u)>,  // WINDOWMENU
    ConstantInt<static_cast<int32_t>(0xCDEF0003u)>,  // POPUPMENU
    ConstantSeparatorText,                           // SEPARATOR
    ConstantInt<4>,                                  // HCENTER
    ConstantInt<8>,                                  // ALIGN_RIGHT
    ConstantInt<0x10>,                               // VCENTER
    ConstantInt<0x20>,                               // ALIGN_BOTTOM
    ConstantInt<0>,                                  // ALIGN_LEFT
    ConstantInt<0>,                                  // ALIGN_TOP
    ConstantInt<0>,                                  // LEFTBUTTON
    ConstantInt<2>,                                  // BOTHBUTTONS
};

// Item identifiers are the process's: never reused while it runs.
std::atomic<uint32_t> g_lastIdentifier{kFirstIdentifier};

// Menu object: m_items mirrors the native menu's entries position for position, while m_parentMenu
// and m_window hold the links that make the menu attached.
class CIMenu final : public CIBaseClassImpl {
public:
    CIMenu(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}

    // Separators and sub-menu entries keep id 0; only command items get an identifier, and only
    // sub-menu entries hold a Menu in subMenu.
    struct Item {
        bool separator = false;
        bool checked = false;
        bool radio = false;
        bool disabled = false;
        std::string text;
        uint32_t id = 0;
        CValue subMenu;  // the Menu object of a sub-menu item
    };

    // No argument makes a popup menu. A Window argument makes a bar attached to that window; a
    // number makes a bar only when it equals WINDOWMENU; anything else raises. The native menu
    // exists only when the host has windows; otherwise m_native stays null, and the native calls
    // below check for that.
    void Construct() override {
        CInterpretor& x = *m_interpreter;
        CIWindow* window = nullptr;
        if (!x.ArgIsDefault(0)) {
            const CValue& a = x.Arg(0);
            if (a.Type() == VALUE_OBJECT && a.Object()->ClassCode() == kClassWindow) {
                window = static_cast<CIWindow*>(a.Object());
                m_bar = true;
            } else if (ArgIsNumber(x, 0)) {
                m_bar = static_cast<uint32_t>(x.ArgInt(0)) == kWindowMenu;
            } else {
                Raise(kErrArgumentType);
            }
        }
        Platform* host = x.Host();
        if (host != nullptr && host->windows) m_native = host->windows->CreateMenu(m_bar);
        // The window is attached only after the object is registered.
        Register();
        if (window != nullptr) AttachTo(*window);
    }

    void Destroy(uint32_t flags) override {
        // The parent forgets the menu; its sub-menus stay as menus of their own.
        if (auto* parent = static_cast<CIMenu*>(m_parentMenu.Object())) parent->Forget(this);
        // A window still showing this menu loses its bar before m_native is freed further down.
        if (auto* window = static_cast<CIWindow*>(m_window.Object())) {
            if (window->Native() != nullptr) {
                window->Native()->SetMenuBar(nullptr);
                window->MenuBarChanged(false);
            }
        }
        // Each sub-menu loses its parent link, so Attached() reports it free and it can be
        // inserted elsewhere.
        for (Item& item : m_items) {
            if (auto* sub = static_cast<CIMenu*>(item.subMenu.Object())) sub->m_parentMenu.Release();
        }
        m_items.clear();
        m_parentMenu.Release();
        m_window.Release();
        m_native.reset();
        CIBaseClassImpl::Destroy(flags);
    }

    // A menu goes with the window that shows it and with the menu it is attached to.
    bool DependsOn(CIBaseClassImpl* object) override {
        // Only the window and the parent menu count. m_mark makes the first positive answer the
        // only one while it stays set.
        if (object == nullptr || (object != m_window.Object() && object != m_parentMenu.Object())) return false;
        if (m_mark != 0) return false;
        m_mark = 1;
        return true;
    }

    void Invoke(uint32_t member) override;

    // Any window already showing this menu gives up its bar first. The new window is recorded even
    // without native objects; it gets the native menu and MenuBarChanged(m_bar) only when both
    // exist.
    void AttachTo(CIWindow& window) {
        if (auto* old = static_cast<CIWindow*>(m_window.Object()); old != nullptr && old->Native() != nullptr) {
            old->Native()->SetMenuBar(nullptr);
            old->MenuBarChanged(false);
        }
        m_window.SetObject(&window);
        if (window.Native() != nullptr && m_native != nullptr) {
            window.Native()->SetMenuBar(m_native.get());
            window.MenuBarChanged(m_bar);
        }
    }
    // Ignored unless window is the one recorded; unlike Destroy, it does not call MenuBarChanged.
    void LeaveWindow(CIWindow& window) {
        if (m_window.Object() != &window) return;
        if (window.Native() != nullptr) window.Native()->SetMenuBar(nullptr);
        m_window.Release();
    }
    bool IsBar() const { return m_bar; }
    // True while the menu hangs in another menu or is shown by a window; CheckSubMenu refuses such
    // a menu.
    bool Attached() const { return m_parentMenu.Object() != nullptr || m_window.Object() != nullptr; }
    CIMenu* ParentMenu() const { return static_cast<CIMenu*>(m_parentMenu.Object()); }
    FunctionInfo* Handler() const { return m_onSelect; }
    INativeMenu* Native() const { return m_native.get(); }
    const std::vector<Item>& Items() const { return m_items; }

private:
    // Removes the first entry holding sub, from the native menu and from the records at the same
    // position. A sub-menu calls it on its parent as it is destroyed.
    void Forget(CIMenu* sub) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].subMenu.Object() == sub) {
                if (m_native) m_native->RemoveItem(static_cast<int>(i));
                m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(i));
                return;
            }
        }
    }

    // An item argument: a position (below 9000, or -1) or an identifier, found in this menu
    // or its sub-menus. False when there is no such item.
    bool Find(const CValue& arg, CIMenu*& menu, int& position) {
        // Missing or non-numeric arguments find nothing.
        if (arg.IsDefault() || (arg.Type() != VALUE_INTEGER && arg.Type() != VALUE_FLOAT)) return false;
        const int32_t value = arg.GetInt();
        // A position is looked up in this menu only: with 4 items, 2 finds item 2, while 4 or any
        // negative value finds nothing.
        if (value < static_cast<int32_t>(kFirstIdentifier)) {
            if (value < 0 || value >= static_cast<int32_t>(m_items.size())) return false;
            menu = this;
            position = value;
            return true;
        }
        // Breadth first over the sub-menus, so a deep (or looping) tree costs no recursion.
        std::vector<CIMenu*> queue{this};
        // This menu's items are scanned first, then each sub-menu in the order met. Sub-menu
        // entries are queued but never matched, since their identifier is not compared. At most
        // 100000 menus are visited.
        for (size_t q = 0; q < queue.size() && q < 100000; ++q) {
            CIMenu* m = queue[q];
            for (size_t i = 0; i < m->m_items.size(); ++i) {
                const Item& item = m->m_items[i];
                if (auto* sub = static_cast<CIMenu*>(item.subMenu.Object())) {
                    queue.push_back(sub);
                } else if (!item.separator && item.id == static_cast<uint32_t>(value)) {
                    menu = m;
                    position = static_cast<int>(i);
                    return true;
                }
            }
        }
        return false;
    }

    // Error 131 when the sub-menu hangs anywhere already, 132 when it is this menu or above it.
    void CheckSubMenu(CIMenu* sub) {
        // Walks from this menu up through its parents. With A holding B, inserting A into B meets
        // A on the way and raises 132.
        for (CIMenu* m = this; m != nullptr; m = m->ParentMenu()) {
            if (m == sub) Raise(kErrSubMenuCycle);
        }
        // Tested after the loop check, so a menu that is both attached and above this one raises
        // 132.
        if (sub->Attached()) Raise(kErrSubMenuAttached);
    }

    void InsertAt(int position, Item item) {
        // Out-of-range positions are clamped: with 5 items, 9 becomes 5 and -3 becomes 0.
        position = std::clamp(position, 0, static_cast<int>(m_items.size()));
        if (m_native) {
            auto* sub = static_cast<CIMenu*>(item.subMenu.Object());
            if (item.separator) {
                m_native->InsertSeparator(position);
            } else if (sub != nullptr) {
                m_native->InsertSubMenu(position, sub->Native(), item.text);
            } else {
                m_native->InsertItem(position, item.id, item.text);
            }
        }
        m_items.insert(m_items.begin() + position, std::move(item));
    }

    // Where an item goes: before the given item, or at the end.
    int BeforePosition(int argument) {
        CInterpretor& x = *m_interpreter;
        // No argument at that place, or a default one, appends.
        if (x.ArgIsDefault(argument) || argument >= x.ArgCount()) return static_cast<int>(m_items.size());
        CIMenu* menu = nullptr;
        int position = 0;
        // An identifier found in a sub-menu names no place in this menu, so it also appends.
        if (Find(x.Arg(argument), menu, position) && menu == this) return position;
        return static_cast<int>(m_items.size());
    }

    void MemberInsertItem();
    void MemberModifyItem();
    void MemberCheckRadioItem();
    void MemberOpenPopupMenu();

    // Set only in Construct. IsBar reports it, and AttachTo passes it to MenuBarChanged.
    bool m_bar = false;
    // Null when the host has no windows.
    std::unique_ptr<INativeMenu> m_native;
    std::vector<Item> m_items;
    CValue m_parentMenu;  // the Menu this one hangs in
    CValue m_window;      // the Window that shows this one as its bar
    // Set by OnSelectItem. DispatchMenuCommand uses it for items of this menu, and for items of
    // sub-menus that have no handler of their own.
    FunctionInfo* m_onSelect = nullptr;
};

// A null text gives an empty string; longer texts keep their first 255 bytes.
std::string CutText(const char* text) {
    std::string s = text != nullptr ? text : "";
    if (s.size() > kMaxText) s.resize(kMaxText);
    return s;
}

// InsertItem([menu,] text [, before]): with a Menu first, the text and the before-item shift one
// place right. A sub-menu entry answers its position; a command answers its new identifier.
void CIMenu::MemberInsertItem() {
    CInterpretor& x = *m_interpreter;
    int next = 0;
    CIMenu* sub = nullptr;
    if (x.Arg(0).IsObjectOfClass(kClassMenu)) {
        sub = static_cast<CIMenu*>(x.Arg(0).Object());
        next = 1;
    }
    // A missing text, or the text "Default string", raises kErrArgumentCount before anything
    // changes.
    if (!ArgIsText(x, next) || std::string_view(x.ArgText(next)) == "Default string") Raise(kErrArgumentCount);
    Item item;
    item.text = CutText(x.ArgText(next));
    const int position = BeforePosition(next + 1);
    if (sub != nullptr) {
        // Checked before any link is made, so a refused sub-menu leaves both menus as they were.
        CheckSubMenu(sub);
        item.subMenu.SetObject(sub);
        // The parent link is set before the entry is inserted.
        sub->m_parentMenu.SetObject(this);
        InsertAt(position, std::move(item));
        ResultInt(x, position);
        return;
    }
    // The atomic counter is pre-incremented, so the first command gets 9001 and each later one the
    // next number.
    item.id = ++g_lastIdentifier;
    const uint32_t id = item.id;
    InsertAt(position, std::move(item));
    ResultInt(x, static_cast<int32_t>(id));
}

// ModifyItem(item, text [, menu]), with text and menu in either order among arguments 1 and 2; the
// last text given wins. The entry is rebuilt in place: checked and disabled carry over, the radio
// mark does not.
void CIMenu::MemberModifyItem() {
    CInterpretor& x = *m_interpreter;
    CIMenu* menu = nullptr;
    int position = 0;
    const char* text = nullptr;
    CIMenu* sub = nullptr;
    for (int i = 1; i < std::min(3, x.ArgCount()); ++i) {
        if (x.Arg(i).IsObjectOfClass(kClassMenu)) sub = static_cast<CIMenu*>(x.Arg(i).Object());
        if (ArgIsText(x, i)) text = x.ArgText(i);
    }
    if (text == nullptr || std::string_view(text) == "Default string") Raise(kErrArgumentCount);
    // An unknown item does nothing, but only after the text has been validated.
    if (!Find(x.Arg(0), menu, position)) return;
    Item& item = menu->m_items[static_cast<size_t>(position)];
    auto* old = static_cast<CIMenu*>(item.subMenu.Object());
    // Passing the entry's current sub-menu again skips the check, which would otherwise raise 131
    // because that sub-menu is attached here.
    if (sub != nullptr && sub != old) menu->CheckSubMenu(sub);
    Item replacement;
    replacement.text = CutText(text);
    replacement.checked = item.checked;
    replacement.disabled = item.disabled;
    if (sub != nullptr) {
        replacement.subMenu.SetObject(sub);
    } else if (old == nullptr) {
        replacement.id = item.id;
    } else {
        replacement.id = ++g_lastIdentifier;  // a sub-menu item that becomes a command
    }
    // The old sub-menu becomes free before the new one is linked to menu.
    if (old != nullptr && old != sub) old->m_parentMenu.Release();
    if (sub != nullptr) sub->m_parentMenu.SetObject(menu);
    // The native entry is removed, and InsertAt re-creates it at the same position with the new
    // text or sub-menu.
    if (menu->m_native) menu->m_native->RemoveItem(position);
    menu->m_items.erase(menu->m_items.begin() + position);
    menu->InsertAt(position, std::move(replacement));
    Item& now = menu->m_items[static_cast<size_t>(position)];
    // The re-created native entry then gets the carried-over check state, without a radio mark,
    // and the enabled state.
    if (menu->m_native) {
        menu->m_native->SetChecked(position, now.checked, now.radio);
        menu->m_native->SetItemEnabled(position, !now.disabled);
    }
}

// CheckRadioItem(first, last, checked): all three arguments must name items of one menu.
void CIMenu::MemberCheckRadioItem() {
    CInterpretor& x = *m_interpreter;
    // All three positions or all three identifiers; anything else does nothing.
    int kinds = 0;
    for (int i = 0; i < 3; ++i) {
        if (x.ArgIsDefault(i) || !ArgIsNumber(x, i) || x.ArgInt(i) == -1) return;
        // Bit 1 marks a position and bit 2 an identifier; kinds equal to 3 means the two were
        // mixed.
        kinds |= x.ArgInt(i) >= static_cast<int32_t>(kFirstIdentifier) ? 2 : 1;
    }
    if (kinds == 3) return;
    CIMenu* menus[3] = {};
    int positions[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (!Find(x.Arg(i), menus[i], positions[i])) return;
    }
    // Identifiers may resolve into a sub-menu; all three must land in the same menu.
    if (menus[0] != menus[1] || menus[1] != menus[2]) return;
    CIMenu* menu = menus[0];
    // first and last may come in either order, and the range is inclusive. With positions 3, 1 and
    // checked 2, item 2 gets the radio check and items 1 and 3 lose theirs. If the checked item
    // lies outside the range, the whole range ends up unchecked. Items outside the range are
    // untouched.
    const int first = std::min(positions[0], positions[1]), last = std::max(positions[0], positions[1]);
    for (int p = first; p <= last; ++p) {
        Item& item = menu->m_items[static_cast<size_t>(p)];
        // Separators keep their flags.
        if (item.separator) continue;
        item.checked = p == positions[2];
        item.radio = item.checked;
        if (menu->m_native) menu->m_native->SetChecked(p, item.checked, item.radio);
    }
}

void CIMenu::MemberOpenPopupMenu() {
    CInterpretor& x = *m_interpreter;
    int coordinates[2] = {0, 0};
    int given = 0;
    uint32_t flags = 0;
    // The first two numeric arguments are the coordinates; every later one is ORed into flags.
    // Default arguments are skipped, and any other non-number raises.
    for (int i = 0; i < x.ArgCount(); ++i) {
        if (x.ArgIsDefault(i)) continue;
        if (!ArgIsNumber(x, i)) Raise(kErrArgumentType);
        if (given < 2) {
            coordinates[given++] = x.ArgInt(i);
        } else {
            flags |= static_cast<uint32_t>(x.ArgInt(i));
        }
    }
    Platform* host = x.Host();
    // Arguments are validated even when there is no native menu to show.
    if (!m_native || host == nullptr || !host->windows) return;
    // With fewer than two coordinates, both come from the cursor, so a lone x is discarded.
    if (given < 2) host->windows->CursorPosition(coordinates[0], coordinates[1]);
    INativeWindow* owner = nullptr;
    // Only a current window of the Window class becomes the owner; otherwise owner stays null.
    if (auto* w = static_cast<CIWindow*>(x.CurrentWindow()); w != nullptr && w->ClassCode() == kClassWindow) owner = w->Native();
    const uint32_t chosen = m_native->TrackPopup(coordinates[0], coordinates[1], flags, owner);
    // Zero means nothing was chosen; any other value is handled as a command identifier.
    if (chosen != 0) DispatchMenuCommand(x, chosen);
}

void CIMenu::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kInsertItem: MemberInsertItem(); return;
        case kInsertItemSeparator: {
            Item item;
            item.separator = true;
            item.text = "SEPARATOR";
            // Argument 0 is the item to insert before; separators keep id 0.
            InsertAt(BeforePosition(0), std::move(item));
            return;
        }
        case kCheckItem:
        case kUnCheckItem:
        case kEnableItem:
        case kDisableItem: {
            CIMenu* menu = nullptr;
            int position = 0;
            // An item that cannot be found is silently ignored, here as in DeleteItem and
            // ModifyItem.
            if (!Find(x.Arg(0), menu, position)) return;
            Item& item = menu->m_items[static_cast<size_t>(position)];
            if (member == kCheckItem || member == kUnCheckItem) {
                item.checked = member == kCheckItem;
                // A plain check or uncheck drops any radio mark set by CheckRadioItem.
                item.radio = false;
                if (menu->m_native) menu->m_native->SetChecked(position, item.checked, false);
            } else {
                item.disabled = member == kDisableItem;
                if (menu->m_native) menu->m_native->SetItemEnabled(position, !item.disabled);
            }
            return;
        }
        case kCheckRadioItem: MemberCheckRadioItem(); return;
        case kIsChecked:
        case kIsEnabled: {
            CIMenu* menu = nullptr;
            int position = 0;
            // An unknown item answers 0 for both IsChecked and IsEnabled.
            if (!Find(x.Arg(0), menu, position)) {
                ResultInt(x, 0);
                return;
            }
            const Item& item = menu->m_items[static_cast<size_t>(position)];
            ResultInt(x, member == kIsChecked ? (item.checked ? 1 : 0) : (item.disabled ? 0 : 1));
            return;
        }
        case kDeleteItem: {
            CIMenu* menu = nullptr;
            int position = 0;
            if (!Find(x.Arg(0), menu, position)) return;
            // A deleted sub-menu entry frees its menu, which lives on with its items and can be
            // inserted again.
            if (auto* sub = static_cast<CIMenu*>(menu->m_items[static_cast<size_t>(position)].subMenu.Object())) {
                sub->m_parentMenu.Release();  // detached: it keeps its items
            }
            if (menu->m_native) menu->m_native->RemoveItem(position);
            menu->m_items.erase(menu->m_items.begin() + position);
            return;
        }
        case kModifyItem: MemberModifyItem(); return;
        case kGetItemString: {
            CIMenu* menu = nullptr;
            int position = 0;
            // An unknown item answers an empty text.
            ResultText(x, Find(x.Arg(0), menu, position) ? std::string_view(menu->m_items[static_cast<size_t>(position)].text)
                                                         : std::string_view());
            return;
        }
        case kOnSelectItem: m_onSelect = x.TakeHandlerAssignment(); return;
        case kOpenPopupMenu: MemberOpenPopupMenu(); return;
        default: return;
    }
}

}  // namespace

// Ties the member table, the split code, the constants and the factory together into the class
// definition.
extern const ClassDefinition kMenuClass = {
    kClassMenu, kMenuTable, std::size(kMenuTable), kMenuSplit, kMenuConstants, std::size(kMenuConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIMenu(x, d); },
};

// Objects of another class are ignored, here and in the two functions below.
void AttachMenuBar(CIBaseClassImpl* menu, CIWindow& window) {
    if (menu != nullptr && menu->ClassCode() == kClassMenu) static_cast<CIMenu*>(menu)->AttachTo(window);
}

bool IsMenuBar(const CIBaseClassImpl* menu) {
    return menu != nullptr && menu->ClassCode() == kClassMenu && static_cast<const CIMenu*>(menu)->IsBar();
}

void DetachMenuBar(CIBaseClassImpl* menu, CIWindow& window) {
    if (menu != nullptr && menu->ClassCode() == kClassMenu) static_cast<CIMenu*>(menu)->LeaveWindow(window);
}

// Returns true as soon as a command item with the identifier is found, whether or not a handler
// was posted; false when no live menu holds one.
bool DispatchMenuCommand(CInterpretor& x, uint32_t id) {
    // Every menu of the program is searched for a command item with the identifier; the first
    // found is taken.
    for (CIBaseClassImpl* o = x.FirstObject(kClassMenu); o != nullptr; o = o->m_nextInClass) {
        auto* menu = static_cast<CIMenu*>(o);
        if (!menu->Alive()) continue;
        const auto& items = menu->Items();
        for (size_t i = 0; i < items.size(); ++i) {
            const CIMenu::Item& item = items[i];
            // Separators and sub-menu entries are skipped whatever their id.
            if (item.separator || item.subMenu.Object() != nullptr || item.id != id) continue;
            // The menu's own handler, or the nearest parent's (a loop of parents cannot happen).
            size_t steps = 0;
            for (CIMenu* m = menu; m != nullptr && steps < 100000; m = m->ParentMenu(), ++steps) {
                if (FunctionInfo* handler = m->Handler()) {
                    // The handler receives the menu holding the item, the item's position and its
                    // identifier, and is posted on the menu whose handler it is.
                    CValue holder, position, identifier;
                    holder.SetObject(menu);
                    position.SetInt(static_cast<int32_t>(i));
                    identifier.SetInt(static_cast<int32_t>(id));
                    const CValue* args[3] = {&holder, &position, &identifier};
                    x.PostEvent(handler, m, args, 3);
                    break;
                }
            }
            return true;
        }
    }
    return false;
}

}  // namespace kestrel
