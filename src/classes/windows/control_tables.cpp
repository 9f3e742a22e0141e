// The name tables of the control classes: the common child-window members 1 to 0x25, the
// class's own members from 0x26, then its constants (its own style constants with the tag
// 0xAAD0 numbered from 0 in their order, then the constants every child window knows).
#include "classes/core/class_util.h"
#include "classes/windows/control_members.h"

namespace kestrel {

// Button's name table. Each row holds an id, a name, a third field that is 0 in every row of this
// file, and a flag that is kMemberConstant for constants and 0 for everything else. The first row
// carries the class id and the class name rather than a member, so kClassButton must be a constant
// expression for this constexpr array to compile. The ids run without holes from 1 to 0x29, skip
// 0x2A, and then resume at 0x2B for the constants. In all thirteen tables here, the skipped id is
// the value placed fourth in the ClassDefinition. Adding a method therefore moves that value and
// every constant id up by one.
constexpr MemberEntry kButtonTable[] = {
    {kClassButton, "Button", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "OnClick", 0, 0},
    {0x27, "OnDblClick", 0, 0},
    {0x28, "OnSetFocus", 0, 0},
    {0x29, "OnKillFocus", 0, 0},
    {0x2B, "NOBORDER", 0, kMemberConstant},
    {0x2C, "STATICEDGE", 0, kMemberConstant},
    {0x2D, "TABSTOP", 0, kMemberConstant},
    {0x2E, "VSCROLL", 0, kMemberConstant},
    {0x2F, "HSCROLL", 0, kMemberConstant},
    {0x30, "HIDDEN", 0, kMemberConstant},
    {0x31, "BORDER", 0, kMemberConstant},
    {0x32, "OKF_SHIFT", 0, kMemberConstant},
    {0x33, "OKF_CONTROL", 0, kMemberConstant},
    {0x34, "OKF_ALT", 0, kMemberConstant},
};
// Button's constants. There is one ConstantInt instantiation for each kMemberConstant row of
// kButtonTable, in the same order: ten rows (0x2B to 0x34) and ten entries here. Button has no
// style constants of its own, so only the shared ones appear. Each value is fixed at compile time
// as a template argument. Values are written as unsigned hex and cast to int32_t. Anything at or
// above 0x80000000 wraps to a negative number, so 0xDEB20000 becomes -558759936. That wrap is
// guaranteed since C++20 and holds on two's-complement targets before that.
constexpr ConstantFn kButtonConstants[] = {
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// The extern is needed because a const object at namespace scope otherwise has internal linkage,
// and other files naming kButtonClass must reach this same object. std::size counts both arrays at
// compile time, so the counts follow any edit to the tables. Here that is 1 class row + 0x29 (41)
// member rows + 10 constants = 52 rows. 0x2A is the id left out of kButtonTable, and the address
// of NewButton is stored last.
extern const ClassDefinition kButtonClass = {kClassButton, kButtonTable, std::size(kButtonTable), 0x2A, kButtonConstants,
                                        std::size(kButtonConstants), &NewButton};

// CheckBox's table. IsChecked and SetCheck take 0x26 and 0x27, ahead of the events. So OnClick is
// 0x28 here but 0x26 in kButtonTable: outside the shared range 1 to 0x25, a member name does not
// keep its id across classes. OnCheck at 0x2C is the last method, 0x2D is left out, and the
// constants start at 0x2E.
constexpr MemberEntry kCheckBoxTable[] = {
    {kClassCheckBox, "CheckBox", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "IsChecked", 0, 0},
    {0x27, "SetCheck", 0, 0},
    {0x28, "OnClick", 0, 0},
    {0x29, "OnDblClick", 0, 0},
    {0x2A, "OnSetFocus", 0, 0},
    {0x2B, "OnKillFocus", 0, 0},
    {0x2C, "OnCheck", 0, 0},
    {0x2E, "LEFT", 0, kMemberConstant},
    {0x2F, "RIGHT", 0, kMemberConstant},
    {0x30, "RIGHTBUTTON", 0, kMemberConstant},
    {0x31, "NOBORDER", 0, kMemberConstant},
    {0x32, "STATICEDGE", 0, kMemberConstant},
    {0x33, "TABSTOP", 0, kMemberConstant},
    {0x34, "VSCROLL", 0, kMemberConstant},
    {0x35, "HSCROLL", 0, kMemberConstant},
    {0x36, "HIDDEN", 0, kMemberConstant},
    {0x37, "BORDER", 0, kMemberConstant},
    {0x38, "OKF_SHIFT", 0, kMemberConstant},
    {0x39, "OKF_CONTROL", 0, kMemberConstant},
    {0x3A, "OKF_ALT", 0, kMemberConstant},
};
// There are thirteen entries, matching the thirteen constant rows 0x2E to 0x3A. The three own
// style constants take the tag in table order: LEFT is 0xAAD00000, RIGHT is 0xAAD00001 and
// RIGHTBUTTON is 0xAAD00002. As int32_t these are -1429209088, -1429209087 and -1429209086. The
// ten shared constants follow with the same order and values as at the end of every other
// constants list in this file.
constexpr ConstantFn kCheckBoxConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // LEFT
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // RIGHT
    ConstantInt<static_cast<int32_t>(0xAAD00002u)>,  // RIGHTBUTTON
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x2D is the id skipped between OnCheck (0x2C) and LEFT (0x2E). The fields are in the same
// positions as in kButtonClass: class id, table, row count (1 + 44 + 13 = 58), gap id, constants,
// constant count (13), and the address of NewCheckBox.
extern const ClassDefinition kCheckBoxClass = {kClassCheckBox, kCheckBoxTable, std::size(kCheckBoxTable), 0x2D, kCheckBoxConstants,
                                        std::size(kCheckBoxConstants), &NewCheckBox};

// RadioButton's table matches kCheckBoxTable up to SetCheck at 0x27. It then inserts
// SetGroupNumber and GetGroupNumber at 0x28 and 0x29, which moves OnClick to 0x2A and OnCheck to
// 0x2E. The gap moves to 0x2F, and the constants start at 0x30. As a result, one id names
// different members in the two tables. For example, 0x2A is OnSetFocus in CheckBox but OnClick
// here.
constexpr MemberEntry kRadioButtonTable[] = {
    {kClassRadioButton, "RadioButton", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "IsChecked", 0, 0},
    {0x27, "SetCheck", 0, 0},
    {0x28, "SetGroupNumber", 0, 0},
    {0x29, "GetGroupNumber", 0, 0},
    {0x2A, "OnClick", 0, 0},
    {0x2B, "OnDblClick", 0, 0},
    {0x2C, "OnSetFocus", 0, 0},
    {0x2D, "OnKillFocus", 0, 0},
    {0x2E, "OnCheck", 0, 0},
    {0x30, "LEFT", 0, kMemberConstant},
    {0x31, "RIGHT", 0, kMemberConstant},
    {0x32, "RIGHTBUTTON", 0, kMemberConstant},
    {0x33, "NOBORDER", 0, kMemberConstant},
    {0x34, "STATICEDGE", 0, kMemberConstant},
    {0x35, "TABSTOP", 0, kMemberConstant},
    {0x36, "VSCROLL", 0, kMemberConstant},
    {0x37, "HSCROLL", 0, kMemberConstant},
    {0x38, "HIDDEN", 0, kMemberConstant},
    {0x39, "BORDER", 0, kMemberConstant},
    {0x3A, "OKF_SHIFT", 0, kMemberConstant},
    {0x3B, "OKF_CONTROL", 0, kMemberConstant},
    {0x3C, "OKF_ALT", 0, kMemberConstant},
};
// These are the same thirteen values as kCheckBoxConstants, and LEFT, RIGHT and RIGHTBUTTON have
// identical names and values in both classes. Only the table ids differ: LEFT is row 0x30 here and
// 0x2E in CheckBox. In both classes LEFT is the first constant row of its table and lines up with
// the first entry of its own list.
constexpr ConstantFn kRadioButtonConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // LEFT
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // RIGHT
    ConstantInt<static_cast<int32_t>(0xAAD00002u)>,  // RIGHTBUTTON
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x2F is the id between OnCheck (0x2E) and LEFT (0x30). The row count is 1 + 46 + 13 = 60, and
// the address of NewRadioButton goes last.
extern const ClassDefinition kRadioButtonClass = {kClassRadioButton, kRadioButtonTable, std::size(kRadioButtonTable), 0x2F, kRadioButtonConstants,
                                        std::size(kRadioButtonConstants), &NewRadioButton};

// GroupBox adds no members of its own. The shared range 1 to 0x25 is followed directly by the
// skipped id 0x26, and the ten constants run from 0x27 to 0x30. This is the layout with nothing
// class-specific in it: every other table begins with these same 37 member rows at these same ids.
constexpr MemberEntry kGroupBoxTable[] = {
    {kClassGroupBox, "GroupBox", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x27, "NOBORDER", 0, kMemberConstant},
    {0x28, "STATICEDGE", 0, kMemberConstant},
    {0x29, "TABSTOP", 0, kMemberConstant},
    {0x2A, "VSCROLL", 0, kMemberConstant},
    {0x2B, "HSCROLL", 0, kMemberConstant},
    {0x2C, "HIDDEN", 0, kMemberConstant},
    {0x2D, "BORDER", 0, kMemberConstant},
    {0x2E, "OKF_SHIFT", 0, kMemberConstant},
    {0x2F, "OKF_CONTROL", 0, kMemberConstant},
    {0x30, "OKF_ALT", 0, kMemberConstant},
};
// Only the ten shared constants appear here, the same list that closes every other constants array
// in this file. OKF_SHIFT, OKF_CONTROL and OKF_ALT are 1, 2 and 4, which are distinct single bits.
// Any sum of them, such as 3 or 7, still shows which of the three it holds, while 1 and 2 also
// equal values used by scroll codes elsewhere in this file.
constexpr ConstantFn kGroupBoxConstants[] = {
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// Because GroupBox has no methods, 0x26 serves both as the first id after the shared range and as
// the gap id. It is the smallest gap id in the file. The row count is 1 + 37 + 10 = 48, and the
// address of NewGroupBox goes last.
extern const ClassDefinition kGroupBoxClass = {kClassGroupBox, kGroupBoxTable, std::size(kGroupBoxTable), 0x26, kGroupBoxConstants,
                                        std::size(kGroupBoxConstants), &NewGroupBox};

// Edit's table has 37 own members, from Copy at 0x26 to GetFloat at 0x4A. Then comes the gap 0x4B
// and 21 constants from 0x4C to 0x60. Rows 0x26 to 0x4A have the same names at the same ids as in
// kRichEditTable. A change to one of those rows in either table breaks that match unless the same
// change is made in both.
constexpr MemberEntry kEditTable[] = {
    {kClassEdit, "Edit", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "Copy", 0, 0},
    {0x27, "Cut", 0, 0},
    {0x28, "Paste", 0, 0},
    {0x29, "Undo", 0, 0},
    {0x2A, "SetModified", 0, 0},
    {0x2B, "GetSelection", 0, 0},
    {0x2C, "SetSelection", 0, 0},
    {0x2D, "DeleteSelection", 0, 0},
    {0x2E, "ClearUndoBuffer", 0, 0},
    {0x2F, "SetMaxSize", 0, 0},
    {0x30, "GetMaxSize", 0, 0},
    {0x31, "OnTextChanged", 0, 0},
    {0x32, "OnSetFocus", 0, 0},
    {0x33, "OnKillFocus", 0, 0},
    {0x34, "OnMaxTextReached", 0, 0},
    {0x35, "OnHorizontalScroll", 0, 0},
    {0x36, "OnVerticalScroll", 0, 0},
    {0x37, "CanUndo", 0, 0},
    {0x38, "GetFirstVisibleLine", 0, 0},
    {0x39, "GetLineContent", 0, 0},
    {0x3A, "GetLineCount", 0, 0},
    {0x3B, "IsModified", 0, 0},
    {0x3C, "GetStartSelection", 0, 0},
    {0x3D, "GetLineLength", 0, 0},
    {0x3E, "Scroll", 0, 0},
    {0x3F, "ScrollDownOneLine", 0, 0},
    {0x40, "ScrollUpOneLine", 0, 0},
    {0x41, "ScrollDownOnePage", 0, 0},
    {0x42, "ScrollUpOnePage", 0, 0},
    {0x43, "SetReadOnly", 0, 0},
    {0x44, "SetTabStops", 0, 0},
    {0x45, "GetEndSelection", 0, 0},
    {0x46, "ReplaceSelection", 0, 0},
    {0x47, "GetLineIndexFromCharIndex", 0, 0},
    {0x48, "GetCharIndexFromLineIndex", 0, 0},
    {0x49, "GetInt", 0, 0},
    {0x4A, "GetFloat", 0, 0},
    {0x4C, "MULTILINE", 0, kMemberConstant},
    {0x4D, "HAUTOSCROLL", 0, kMemberConstant},
    {0x4E, "VAUTOSCROLL", 0, kMemberConstant},
    {0x4F, "READONLY", 0, kMemberConstant},
    {0x50, "PASSWORD", 0, kMemberConstant},
    {0x51, "UPPERCASE", 0, kMemberConstant},
    {0x52, "LOWERCASE", 0, kMemberConstant},
    {0x53, "NOHIDESEL", 0, kMemberConstant},
    {0x54, "ALIGNCENTER", 0, kMemberConstant},
    {0x55, "ALIGNLEFT", 0, kMemberConstant},
    {0x56, "ALIGNRIGHT", 0, kMemberConstant},
    {0x57, "NOBORDER", 0, kMemberConstant},
    {0x58, "STATICEDGE", 0, kMemberConstant},
    {0x59, "TABSTOP", 0, kMemberConstant},
    {0x5A, "VSCROLL", 0, kMemberConstant},
    {0x5B, "HSCROLL", 0, kMemberConstant},
    {0x5C, "HIDDEN", 0, kMemberConstant},
    {0x5D, "BORDER", 0, kMemberConstant},
    {0x5E, "OKF_SHIFT", 0, kMemberConstant},
    {0x5F, "OKF_CONTROL", 0, kMemberConstant},
    {0x60, "OKF_ALT", 0, kMemberConstant},
};
// There are 21 entries for the 21 constant rows. The eleven own constants take 0xAAD00000 to
// 0xAAD0000A in table order. MULTILINE is first (-1429209088 as int32_t) and ALIGNRIGHT eleventh
// (0xAAD0000A, -1429209078). Names shared with RichEdit do not share values: ALIGNCENTER is
// 0xAAD00008 here and 0xAAD00003 in kRichEditConstants, because each class numbers its own
// constants from 0 in its own order.
constexpr ConstantFn kEditConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // MULTILINE
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // HAUTOSCROLL
    ConstantInt<static_cast<int32_t>(0xAAD00002u)>,  // VAUTOSCROLL
    ConstantInt<static_cast<int32_t>(0xAAD00003u)>,  // READONLY
    ConstantInt<static_cast<int32_t>(0xAAD00004u)>,  // PASSWORD
    ConstantInt<static_cast<int32_t>(0xAAD00005u)>,  // UPPERCASE
    ConstantInt<static_cast<int32_t>(0xAAD00006u)>,  // LOWERCASE
    ConstantInt<static_cast<int32_t>(0xAAD00007u)>,  // NOHIDESEL
    ConstantInt<static_cast<int32_t>(0xAAD00008u)>,  // ALIGNCENTER
    ConstantInt<static_cast<int32_t>(0xAAD00009u)>,  // ALIGNLEFT
    ConstantInt<static_cast<int32_t>(0xAAD0000Au)>,  // ALIGNRIGHT
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x4B is the id skipped after GetFloat (0x4A) and before MULTILINE (0x4C). std::size(kEditTable)
// counts 1 class row + 74 member ids + 21 constants = 96 rows, and std::size(kEditConstants) gives
// 21. The address of NewEdit goes last.
extern const ClassDefinition kEditClass = {kClassEdit, kEditTable, std::size(kEditTable), 0x4B, kEditConstants,
                                        std::size(kEditConstants), &NewEdit};

// ListBox's own members run from Clear to GetSelectedItems, 0x26 to 0x49, followed by the gap 0x4A
// and constants 0x4B to 0x5B. The first six own rows (Clear to GetSelectedItem, 0x26 to 0x2B) line
// up with kComboBoxTable, and then the two tables diverge: 0x2C is GetSelectedCount here and
// GetTextAt in ComboBox. FindString, FindStringExact, GetItemData and SetItemData meet again at
// the same ids (0x33, 0x34, 0x37, 0x38) in both.
constexpr MemberEntry kListBoxTable[] = {
    {kClassListBox, "ListBox", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "Clear", 0, 0},
    {0x27, "AddItem", 0, 0},
    {0x28, "InsertItem", 0, 0},
    {0x29, "DeleteItem", 0, 0},
    {0x2A, "SelectItem", 0, 0},
    {0x2B, "GetSelectedItem", 0, 0},
    {0x2C, "GetSelectedCount", 0, 0},
    {0x2D, "GetTextAt", 0, 0},
    {0x2E, "GetItemCount", 0, 0},
    {0x2F, "OnSelChanged", 0, 0},
    {0x30, "OnDblClick", 0, 0},
    {0x31, "OnSetFocus", 0, 0},
    {0x32, "OnKillFocus", 0, 0},
    {0x33, "FindString", 0, 0},
    {0x34, "FindStringExact", 0, 0},
    {0x35, "GetCaretIndex", 0, 0},
    {0x36, "SetCaretIndex", 0, 0},
    {0x37, "GetItemData", 0, 0},
    {0x38, "SetItemData", 0, 0},
    {0x39, "GetItemHeight", 0, 0},
    {0x3A, "SetItemHeight", 0, 0},
    {0x3B, "GetItemRectLeft", 0, 0},
    {0x3C, "GetItemRectTop", 0, 0},
    {0x3D, "GetItemRectWidth", 0, 0},
    {0x3E, "GetItemRectHeight", 0, 0},
    {0x3F, "IsItemSelected", 0, 0},
    {0x40, "GetTextLength", 0, 0},
    {0x41, "GetTopIndex", 0, 0},
    {0x42, "SetTopIndex", 0, 0},
    {0x43, "GetItemAtXY", 0, 0},
    {0x44, "SelectString", 0, 0},
    {0x45, "SelectRange", 0, 0},
    {0x46, "SetHorizontalExtent", 0, 0},
    {0x47, "SetTabStops", 0, 0},
    {0x48, "GetHorizontalExtent", 0, 0},
    {0x49, "GetSelectedItems", 0, 0},
    {0x4B, "DISABLENOSCROLL", 0, kMemberConstant},
    {0x4C, "EXTENDEDSEL", 0, kMemberConstant},
    {0x4D, "MULTIPLESEL", 0, kMemberConstant},
    {0x4E, "NOINTEGRALHEIGHT", 0, kMemberConstant},
    {0x4F, "NOSEL", 0, kMemberConstant},
    {0x50, "SORT", 0, kMemberConstant},
    {0x51, "USETABSTOPS", 0, kMemberConstant},
    {0x52, "NOBORDER", 0, kMemberConstant},
    {0x53, "STATICEDGE", 0, kMemberConstant},
    {0x54, "TABSTOP", 0, kMemberConstant},
    {0x55, "VSCROLL", 0, kMemberConstant},
    {0x56, "HSCROLL", 0, kMemberConstant},
    {0x57, "HIDDEN", 0, kMemberConstant},
    {0x58, "BORDER", 0, kMemberConstant},
    {0x59, "OKF_SHIFT", 0, kMemberConstant},
    {0x5A, "OKF_CONTROL", 0, kMemberConstant},
    {0x5B, "OKF_ALT", 0, kMemberConstant},
};
// There are seventeen entries for seventeen constant rows. The own constants here are not numbered
// without a hole: SORT is 0xAAD00005 and the next one, USETABSTOPS, is 0xAAD00007, so no entry of
// this list carries 0xAAD00006. The low part of a value is therefore not always its position in
// the list. USETABSTOPS is the seventh entry (index 6) but carries 7.
constexpr ConstantFn kListBoxConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // DISABLENOSCROLL
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // EXTENDEDSEL
    ConstantInt<static_cast<int32_t>(0xAAD00002u)>,  // MULTIPLESEL
    ConstantInt<static_cast<int32_t>(0xAAD00003u)>,  // NOINTEGRALHEIGHT
    ConstantInt<static_cast<int32_t>(0xAAD00004u)>,  // NOSEL
    ConstantInt<static_cast<int32_t>(0xAAD00005u)>,  // SORT
    ConstantInt<static_cast<int32_t>(0xAAD00007u)>,  // USETABSTOPS
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x4A sits between GetSelectedItems (0x49) and DISABLENOSCROLL (0x4B). With 73 member ids, the
// class row and 17 constants, std::size(kListBoxTable) is 91 and std::size(kListBoxConstants) is
// 17. The address of NewListBox goes last.
extern const ClassDefinition kListBoxClass = {kClassListBox, kListBoxTable, std::size(kListBoxTable), 0x4A, kListBoxConstants,
                                        std::size(kListBoxConstants), &NewListBox};

// ComboBox's own members run from Clear (0x26) to SetDroppedWidth (0x46), followed by the gap 0x47
// and constants 0x48 to 0x58. OnEditChanged (0x32) and the drop-down, edit-height and
// dropped-width members have no row in kListBoxTable. GetTopIndex and SetTopIndex sit at 0x3A and
// 0x3B here, against 0x41 and 0x42 in ListBox.
constexpr MemberEntry kComboBoxTable[] = {
    {kClassComboBox, "ComboBox", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "Clear", 0, 0},
    {0x27, "AddItem", 0, 0},
    {0x28, "InsertItem", 0, 0},
    {0x29, "DeleteItem", 0, 0},
    {0x2A, "SelectItem", 0, 0},
    {0x2B, "GetSelectedItem", 0, 0},
    {0x2C, "GetTextAt", 0, 0},
    {0x2D, "GetItemCount", 0, 0},
    {0x2E, "OnSelChanged", 0, 0},
    {0x2F, "OnDblClick", 0, 0},
    {0x30, "OnSetFocus", 0, 0},
    {0x31, "OnKillFocus", 0, 0},
    {0x32, "OnEditChanged", 0, 0},
    {0x33, "FindString", 0, 0},
    {0x34, "FindStringExact", 0, 0},
    {0x35, "IsDroppedDown", 0, 0},
    {0x36, "SetEditTextLimit", 0, 0},
    {0x37, "GetItemData", 0, 0},
    {0x38, "SetItemData", 0, 0},
    {0x39, "GetTextLengthAt", 0, 0},
    {0x3A, "GetTopIndex", 0, 0},
    {0x3B, "SetTopIndex", 0, 0},
    {0x3C, "ShowDropDown", 0, 0},
    {0x3D, "HideDropDown", 0, 0},
    {0x3E, "SelectString", 0, 0},
    {0x3F, "GetHorizontalExtent", 0, 0},
    {0x40, "SetHorizontalExtent", 0, 0},
    {0x41, "GetItemHeight", 0, 0},
    {0x42, "SetItemHeight", 0, 0},
    {0x43, "GetEditHeight", 0, 0},
    {0x44, "SetEditHeight", 0, 0},
    {0x45, "GetDroppedWidth", 0, 0},
    {0x46, "SetDroppedWidth", 0, 0},
    {0x48, "NOINTEGRALHEIGHT", 0, kMemberConstant},
    {0x49, "AUTOHSCROLL", 0, kMemberConstant},
    {0x4A, "SIMPLE", 0, kMemberConstant},
    {0x4B, "DROPDOWN", 0, kMemberConstant},
    {0x4C, "DROPDOWNLIST", 0, kMemberConstant},
    {0x4D, "DISABLENOSCROLL", 0, kMemberConstant},
    {0x4E, "SORT", 0, kMemberConstant},
    {0x4F, "NOBORDER", 0, kMemberConstant},
    {0x50, "STATICEDGE", 0, kMemberConstant},
    {0x51, "TABSTOP", 0, kMemberConstant},
    {0x52, "VSCROLL", 0, kMemberConstant},
    {0x53, "HSCROLL", 0, kMemberConstant},
    {0x54, "HIDDEN", 0, kMemberConstant},
    {0x55, "BORDER", 0, kMemberConstant},
    {0x56, "OKF_SHIFT", 0, kMemberConstant},
    {0x57, "OKF_CONTROL", 0, kMemberConstant},
    {0x58, "OKF_ALT", 0, kMemberConstant},
};
// There are seventeen entries. The seven own constants run from 0xAAD00000 to 0xAAD00006 without a
// hole, with NOINTEGRALHEIGHT first and SORT last. Compared with kListBoxConstants, the same names
// get other values. NOINTEGRALHEIGHT is 0xAAD00000 here and 0xAAD00003 there. SORT is 0xAAD00006
// here and 0xAAD00005 there. DISABLENOSCROLL is 0xAAD00005 here and 0xAAD00000 there.
constexpr ConstantFn kComboBoxConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // NOINTEGRALHEIGHT
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // AUTOHSCROLL
    ConstantInt<static_cast<int32_t>(0xAAD00002u)>,  // SIMPLE
    ConstantInt<static_cast<int32_t>(0xAAD00003u)>,  // DROPDOWN
    ConstantInt<static_cast<int32_t>(0xAAD00004u)>,  // DROPDOWNLIST
    ConstantInt<static_cast<int32_t>(0xAAD00005u)>,  // DISABLENOSCROLL
    ConstantInt<static_cast<int32_t>(0xAAD00006u)>,  // SORT
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x47 lies between SetDroppedWidth (0x46) and NOINTEGRALHEIGHT (0x48). With 70 member ids, the
// class row and 17 constants, the table has 88 rows. The address of NewComboBox goes last.
extern const ClassDefinition kComboBoxClass = {kClassComboBox, kComboBoxTable, std::size(kComboBoxTable), 0x47, kComboBoxConstants,
                                        std::size(kComboBoxConstants), &NewComboBox};

// StaticText has two own members, OnClick and OnDblClick at 0x26 and 0x27, which are the same ids
// they hold in kButtonTable. The gap is 0x28, and the 26 constants run from 0x29 to 0x42.
constexpr MemberEntry kStaticTextTable[] = {
    {kClassStaticText, "StaticText", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "OnClick", 0, 0},
    {0x27, "OnDblClick", 0, 0},
    {0x29, "BLACKFRAME", 0, kMemberConstant},
    {0x2A, "BLACKRECT", 0, kMemberConstant},
    {0x2B, "CENTER", 0, kMemberConstant},
    {0x2C, "ETCHEDFRAME", 0, kMemberConstant},
    {0x2D, "ETCHEDHORZ", 0, kMemberConstant},
    {0x2E, "ETCHEDVERT", 0, kMemberConstant},
    {0x2F, "GRAYFRAME", 0, kMemberConstant},
    {0x30, "GRAYRECT", 0, kMemberConstant},
    {0x31, "ALIGN_LEFT", 0, kMemberConstant},
    {0x32, "LEFTNOWORDWRAP", 0, kMemberConstant},
    {0x33, "NOPREFIX", 0, kMemberConstant},
    {0x34, "ALIGN_RIGHT", 0, kMemberConstant},
    {0x35, "SIMPLE", 0, kMemberConstant},
    {0x36, "SUNKEN", 0, kMemberConstant},
    {0x37, "WHITEFRAME", 0, kMemberConstant},
    {0x38, "WHITERECT", 0, kMemberConstant},
    {0x39, "NOBORDER", 0, kMemberConstant},
    {0x3A, "STATICEDGE", 0, kMemberConstant},
    {0x3B, "TABSTOP", 0, kMemberConstant},
    {0x3C, "VSCROLL", 0, kMemberConstant},
    {0x3D, "HSCROLL", 0, kMemberConstant},
    {0x3E, "HIDDEN", 0, kMemberConstant},
    {0x3F, "BORDER", 0, kMemberConstant},
    {0x40, "OKF_SHIFT", 0, kMemberConstant},
    {0x41, "OKF_CONTROL", 0, kMemberConstant},
    {0x42, "OKF_ALT", 0, kMemberConstant},
};
// The 16 own constants use the tag with low parts 0 to 0xF in table order, from BLACKFRAME
// (0xAAD00000) to WHITERECT (0xAAD0000F). This is the longest unbroken run in the file, and the
// ten shared constants follow it. Names reused elsewhere carry other values: SIMPLE is 0xAAD0000C
// here but 0xAAD00002 in ComboBox, and SUNKEN is 0xAAD0000D here but 0xAAD00001 in RichEdit.
constexpr ConstantFn kStaticTextConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // BLACKFRAME
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // BLACKRECT
    ConstantInt<static_cast<int32_t>(0xAAD00002u)>,  // CENTER
    ConstantInt<static_cast<int32_t>(0xAAD00003u)>,  // ETCHEDFRAME
    ConstantInt<static_cast<int32_t>(0xAAD00004u)>,  // ETCHEDHORZ
    ConstantInt<static_cast<int32_t>(0xAAD00005u)>,  // ETCHEDVERT
    ConstantInt<static_cast<int32_t>(0xAAD00006u)>,  // GRAYFRAME
    ConstantInt<static_cast<int32_t>(0xAAD00007u)>,  // GRAYRECT
    ConstantInt<static_cast<int32_t>(0xAAD00008u)>,  // ALIGN_LEFT
    ConstantInt<static_cast<int32_t>(0xAAD00009u)>,  // LEFTNOWORDWRAP
    ConstantInt<static_cast<int32_t>(0xAAD0000Au)>,  // NOPREFIX
    ConstantInt<static_cast<int32_t>(0xAAD0000Bu)>,  // ALIGN_RIGHT
    ConstantInt<static_cast<int32_t>(0xAAD0000Cu)>,  // SIMPLE
    ConstantInt<static_cast<int32_t>(0xAAD0000Du)>,  // SUNKEN
    ConstantInt<static_cast<int32_t>(0xAAD0000Eu)>,  // WHITEFRAME
    ConstantInt<static_cast<int32_t>(0xAAD0000Fu)>,  // WHITERECT
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x28 is the id skipped between OnDblClick (0x27) and BLACKFRAME (0x29). The row count is 1 + 39
// + 26 = 66, and the address of NewStaticText goes last.
extern const ClassDefinition kStaticTextClass = {kClassStaticText, kStaticTextTable, std::size(kStaticTextTable), 0x28, kStaticTextConstants,
                                        std::size(kStaticTextConstants), &NewStaticText};

// ProgressBar's eight own members, SetRange to GetPos, take 0x26 to 0x2D, followed by the gap 0x2E
// and twelve constants from 0x2F to 0x3A. SetRange also appears in Slider, Spin and ScrollBar, but
// at 0x29, 0x26 and 0x27 respectively. Only Spin shares this table's 0x26 for it.
constexpr MemberEntry kProgressBarTable[] = {
    {kClassProgressBar, "ProgressBar", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "SetRange", 0, 0},
    {0x27, "SetPos", 0, 0},
    {0x28, "DeltaPos", 0, 0},
    {0x29, "SetStep", 0, 0},
    {0x2A, "StepIt", 0, 0},
    {0x2B, "GetRangeMin", 0, 0},
    {0x2C, "GetRangeMax", 0, 0},
    {0x2D, "GetPos", 0, 0},
    {0x2F, "SMOOTH", 0, kMemberConstant},
    {0x30, "VERTICAL", 0, kMemberConstant},
    {0x31, "NOBORDER", 0, kMemberConstant},
    {0x32, "STATICEDGE", 0, kMemberConstant},
    {0x33, "TABSTOP", 0, kMemberConstant},
    {0x34, "VSCROLL", 0, kMemberConstant},
    {0x35, "HSCROLL", 0, kMemberConstant},
    {0x36, "HIDDEN", 0, kMemberConstant},
    {0x37, "BORDER", 0, kMemberConstant},
    {0x38, "OKF_SHIFT", 0, kMemberConstant},
    {0x39, "OKF_CONTROL", 0, kMemberConstant},
    {0x3A, "OKF_ALT", 0, kMemberConstant},
};
// There are twelve entries, lining up with rows 0x2F to 0x3A: SMOOTH (0xAAD00000) and VERTICAL
// (0xAAD00001), then the ten shared ones.
constexpr ConstantFn kProgressBarConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // SMOOTH
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // VERTICAL
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x2E separates GetPos (0x2D) from SMOOTH (0x2F). The table has 45 member ids, the class row and
// 12 constants, 58 rows in all. The address of NewProgressBar goes last.
extern const ClassDefinition kProgressBarClass = {kClassProgressBar, kProgressBarTable, std::size(kProgressBarTable), 0x2E, kProgressBarConstants,
                                        std::size(kProgressBarConstants), &NewProgressBar};

// Slider has 22 own members, from GetPos (0x26) to OnScroll (0x3B), followed by the gap 0x3C. Its
// 32 constants run from 0x3D to 0x5C in three groups: thirteen style constants, nine SCRCODE_
// constants and the ten shared ones.
constexpr MemberEntry kSliderTable[] = {
    {kClassSlider, "Slider", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "GetPos", 0, 0},
    {0x27, "SetTick", 0, 0},
    {0x28, "SetPos", 0, 0},
    {0x29, "SetRange", 0, 0},
    {0x2A, "GetRangeMin", 0, 0},
    {0x2B, "GetRangeMax", 0, 0},
    {0x2C, "GetTick", 0, 0},
    {0x2D, "ClearTick", 0, 0},
    {0x2E, "SetSelection", 0, 0},
    {0x2F, "GetTickPos", 0, 0},
    {0x30, "GetNumTicks", 0, 0},
    {0x31, "GetSelectionStart", 0, 0},
    {0x32, "GetSelectionEnd", 0, 0},
    {0x33, "ClearSelection", 0, 0},
    {0x34, "SetTickFrequency", 0, 0},
    {0x35, "SetPageSize", 0, 0},
    {0x36, "GetPageSize", 0, 0},
    {0x37, "SetLineSize", 0, 0},
    {0x38, "GetLineSize", 0, 0},
    {0x39, "SetThumbLength", 0, 0},
    {0x3A, "GetThumbLength", 0, 0},
    {0x3B, "OnScroll", 0, 0},
    {0x3D, "AUTOTICKS", 0, kMemberConstant},
    {0x3E, "VERT", 0, kMemberConstant},
    {0x3F, "HORZ", 0, kMemberConstant},
    {0x40, "TOP", 0, kMemberConstant},
    {0x41, "BOTTOM", 0, kMemberConstant},
    {0x42, "LEFT", 0, kMemberConstant},
    {0x43, "RIGHT", 0, kMemberConstant},
    {0x44, "BOTH", 0, kMemberConstant},
    {0x45, "NOTICKS", 0, kMemberConstant},
    {0x46, "ENABLESELRANGE", 0, kMemberConstant},
    {0x47, "FIXEDLENGTH", 0, kMemberConstant},
    {0x48, "NOTHUMB", 0, kMemberConstant},
    {0x49, "TOOLTIPS", 0, kMemberConstant},
    {0x4A, "SCRCODE_LINEUP", 0, kMemberConstant},
    {0x4B, "SCRCODE_LINEDOWN", 0, kMemberConstant},
    {0x4C, "SCRCODE_PAGEUP", 0, kMemberConstant},
    {0x4D, "SCRCODE_PAGEDOWN", 0, kMemberConstant},
    {0x4E, "SCRCODE_THUMBPOSITION", 0, kMemberConstant},
    {0x4F, "SCRCODE_THUMBTRACK", 0, kMemberConstant},
    {0x50, "SCRCODE_TOP", 0, kMemberConstant},
    {0x51, "SCRCODE_BOTTOM", 0, kMemberConstant},
    {0x52, "SCRCODE_ENDTRACK", 0, kMemberConstant},
    {0x53, "NOBORDER", 0, kMemberConstant},
    {0x54, "STATICEDGE", 0, kMemberConstant},
    {0x55, "TABSTOP", 0, kMemberConstant},
    {0x56, "VSCROLL", 0, kMemberConstant},
    {0x57, "HSCROLL", 0, kMemberConstant},
    {0x58, "HIDDEN", 0, kMemberConstant},
    {0x59, "BORDER", 0, kMemberConstant},
    {0x5A, "OKF_SHIFT", 0, kMemberConstant},
    {0x5B, "OKF_CONTROL", 0, kMemberConstant},
    {0x5C, "OKF_ALT", 0, kMemberConstant},
};
// The style constants run from 0xAAD00000 (AUTOTICKS) to 0xAAD0000C (TOOLTIPS). The SCRCODE_ group
// is plain 0 to 8 with no tag, in the same order and with the same values as the scroll codes in
// kScrollBarConstants (LINEUP 0 through ENDSCROLL 8). Values repeat across groups:
// SCRCODE_LINEDOWN and OKF_SHIFT are both 1, SCRCODE_PAGEUP and OKF_CONTROL are both 2, and
// SCRCODE_THUMBPOSITION and OKF_ALT are both 4. A value alone therefore does not say which
// constant it came from.
constexpr ConstantFn kSliderConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // AUTOTICKS
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // VERT
    ConstantInt<static_cast<int32_t>(0xAAD00002u)>,  // HORZ
    ConstantInt<static_cast<int32_t>(0xAAD00003u)>,  // TOP
    ConstantInt<static_cast<int32_t>(0xAAD00004u)>,  // BOTTOM
    ConstantInt<static_cast<int32_t>(0xAAD00005u)>,  // LEFT
    ConstantInt<static_cast<int32_t>(0xAAD00006u)>,  // RIGHT
    ConstantInt<static_cast<int32_t>(0xAAD00007u)>,  // BOTH
    ConstantInt<static_cast<int32_t>(0xAAD00008u)>,  // NOTICKS
    ConstantInt<static_cast<int32_t>(0xAAD00009u)>,  // ENABLESELRANGE
    ConstantInt<static_cast<int32_t>(0xAAD0000Au)>,  // FIXEDLENGTH
    ConstantInt<static_cast<int32_t>(0xAAD0000Bu)>,  // NOTHUMB
    ConstantInt<static_cast<int32_t>(0xAAD0000Cu)>,  // TOOLTIPS
    ConstantInt<static_cast<int32_t>(0)>,  // SCRCODE_LINEUP
    ConstantInt<static_cast<int32_t>(1)>,  // SCRCODE_LINEDOWN
    ConstantInt<static_cast<int32_t>(2)>,  // SCRCODE_PAGEUP
    ConstantInt<static_cast<int32_t>(3)>,  // SCRCODE_PAGEDOWN
    ConstantInt<static_cast<int32_t>(4)>,  // SCRCODE_THUMBPOSITION
    ConstantInt<static_cast<int32_t>(5)>,  // SCRCODE_THUMBTRACK
    ConstantInt<static_cast<int32_t>(6)>,  // SCRCODE_TOP
    ConstantInt<static_cast<int32_t>(7)>,  // SCRCODE_BOTTOM
    ConstantInt<static_cast<int32_t>(8)>,  // SCRCODE_ENDTRACK
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x3C sits between OnScroll (0x3B) and AUTOTICKS (0x3D). The table has 59 member ids, the class
// row and 32 constants, 92 rows in all, and std::size(kSliderConstants) is 32. The address of
// NewSlider goes last.
extern const ClassDefinition kSliderClass = {kClassSlider, kSliderTable, std::size(kSliderTable), 0x3C, kSliderConstants,
                                        std::size(kSliderConstants), &NewSlider};

// Spin has fourteen own members, from SetRange (0x26) to OnScroll (0x33), followed by the gap 0x34
// and sixteen constants from 0x35 to 0x44. Here SetPos and GetPos are 0x29 and 0x2A, while
// kSliderTable has GetPos at 0x26 and SetPos at 0x28. The same name's id has to be read from the
// table of the class in question.
constexpr MemberEntry kSpinTable[] = {
    {kClassSpin, "Spin", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "SetRange", 0, 0},
    {0x27, "GetRangeMin", 0, 0},
    {0x28, "GetRangeMax", 0, 0},
    {0x29, "SetPos", 0, 0},
    {0x2A, "GetPos", 0, 0},
    {0x2B, "SetBuddy", 0, 0},
    {0x2C, "GetBuddy", 0, 0},
    {0x2D, "AddAccel", 0, 0},
    {0x2E, "RemoveAccel", 0, 0},
    {0x2F, "GetAccel", 0, 0},
    {0x30, "GetNAccel", 0, 0},
    {0x31, "SetBase", 0, 0},
    {0x32, "GetBase", 0, 0},
    {0x33, "OnScroll", 0, 0},
    {0x35, "WRAP", 0, kMemberConstant},
    {0x36, "ALIGNRIGHT", 0, kMemberConstant},
    {0x37, "ALIGNLEFT", 0, kMemberConstant},
    {0x38, "ARROWKEYS", 0, kMemberConstant},
    {0x39, "HORZ", 0, kMemberConstant},
    {0x3A, "NOTHOUSANDS", 0, kMemberConstant},
    {0x3B, "NOBORDER", 0, kMemberConstant},
    {0x3C, "STATICEDGE", 0, kMemberConstant},
    {0x3D, "TABSTOP", 0, kMemberConstant},
    {0x3E, "VSCROLL", 0, kMemberConstant},
    {0x3F, "HSCROLL", 0, kMemberConstant},
    {0x40, "HIDDEN", 0, kMemberConstant},
    {0x41, "BORDER", 0, kMemberConstant},
    {0x42, "OKF_SHIFT", 0, kMemberConstant},
    {0x43, "OKF_CONTROL", 0, kMemberConstant},
    {0x44, "OKF_ALT", 0, kMemberConstant},
};
// There are sixteen entries: six own constants from 0xAAD00000 (WRAP) to 0xAAD00005 (NOTHOUSANDS),
// then the shared ten. ALIGNRIGHT is 0xAAD00001 and ALIGNLEFT 0xAAD00002 here, the reverse of
// kEditConstants, where ALIGNLEFT (0xAAD00009) precedes ALIGNRIGHT (0xAAD0000A). HORZ is
// 0xAAD00004 here, against Slider's 0xAAD00002 and ScrollBar's 0xAAD00000.
constexpr ConstantFn kSpinConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // WRAP
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // ALIGNRIGHT
    ConstantInt<static_cast<int32_t>(0xAAD00002u)>,  // ALIGNLEFT
    ConstantInt<static_cast<int32_t>(0xAAD00003u)>,  // ARROWKEYS
    ConstantInt<static_cast<int32_t>(0xAAD00004u)>,  // HORZ
    ConstantInt<static_cast<int32_t>(0xAAD00005u)>,  // NOTHOUSANDS
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x34 is the id skipped between OnScroll (0x33) and WRAP (0x35). The row count is 1 + 51 + 16 =
// 68, and the address of NewSpin goes last.
extern const ClassDefinition kSpinClass = {kClassSpin, kSpinTable, std::size(kSpinTable), 0x34, kSpinConstants,
                                        std::size(kSpinConstants), &NewSpin};

// ScrollBar has five own members, GetPos, SetRange, SetPos, SetPageSize and OnScroll at 0x26 to
// 0x2A, followed by the gap 0x2B and 27 constants from 0x2C to 0x46. Most scroll constants come in
// neighbouring pairs of a vertical and a horizontal name: LINEUP/LINELEFT, LINEDOWN/LINERIGHT,
// PAGEUP/PAGELEFT, PAGEDOWN/PAGERIGHT, TOP/LEFT and BOTTOM/RIGHT.
constexpr MemberEntry kScrollBarTable[] = {
    {kClassScrollBar, "ScrollBar", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "GetPos", 0, 0},
    {0x27, "SetRange", 0, 0},
    {0x28, "SetPos", 0, 0},
    {0x29, "SetPageSize", 0, 0},
    {0x2A, "OnScroll", 0, 0},
    {0x2C, "HORZ", 0, kMemberConstant},
    {0x2D, "VERT", 0, kMemberConstant},
    {0x2E, "LINEUP", 0, kMemberConstant},
    {0x2F, "LINELEFT", 0, kMemberConstant},
    {0x30, "LINEDOWN", 0, kMemberConstant},
    {0x31, "LINERIGHT", 0, kMemberConstant},
    {0x32, "PAGEUP", 0, kMemberConstant},
    {0x33, "PAGELEFT", 0, kMemberConstant},
    {0x34, "PAGEDOWN", 0, kMemberConstant},
    {0x35, "PAGERIGHT", 0, kMemberConstant},
    {0x36, "THUMBPOSITION", 0, kMemberConstant},
    {0x37, "THUMBTRACK", 0, kMemberConstant},
    {0x38, "TOP", 0, kMemberConstant},
    {0x39, "LEFT", 0, kMemberConstant},
    {0x3A, "BOTTOM", 0, kMemberConstant},
    {0x3B, "RIGHT", 0, kMemberConstant},
    {0x3C, "ENDSCROLL", 0, kMemberConstant},
    {0x3D, "NOBORDER", 0, kMemberConstant},
    {0x3E, "STATICEDGE", 0, kMemberConstant},
    {0x3F, "TABSTOP", 0, kMemberConstant},
    {0x40, "VSCROLL", 0, kMemberConstant},
    {0x41, "HSCROLL", 0, kMemberConstant},
    {0x42, "HIDDEN", 0, kMemberConstant},
    {0x43, "BORDER", 0, kMemberConstant},
    {0x44, "OKF_SHIFT", 0, kMemberConstant},
    {0x45, "OKF_CONTROL", 0, kMemberConstant},
    {0x46, "OKF_ALT", 0, kMemberConstant},
};
// There are 27 entries, and only HORZ (0xAAD00000) and VERT (0xAAD00001) carry the tag. Each pair
// of scroll names shares one value: LINEUP and LINELEFT are 0, LINEDOWN and LINERIGHT are 1, and
// so on up to TOP and LEFT at 6 and BOTTOM and RIGHT at 7. THUMBPOSITION (4), THUMBTRACK (5) and
// ENDSCROLL (8) stand alone. So a value of 6 maps back to a pair of names, not to one.
constexpr ConstantFn kScrollBarConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // HORZ
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // VERT
    ConstantInt<static_cast<int32_t>(0)>,  // LINEUP
    ConstantInt<static_cast<int32_t>(0)>,  // LINELEFT
    ConstantInt<static_cast<int32_t>(1)>,  // LINEDOWN
    ConstantInt<static_cast<int32_t>(1)>,  // LINERIGHT
    ConstantInt<static_cast<int32_t>(2)>,  // PAGEUP
    ConstantInt<static_cast<int32_t>(2)>,  // PAGELEFT
    ConstantInt<static_cast<int32_t>(3)>,  // PAGEDOWN
    ConstantInt<static_cast<int32_t>(3)>,  // PAGERIGHT
    ConstantInt<static_cast<int32_t>(4)>,  // THUMBPOSITION
    ConstantInt<static_cast<int32_t>(5)>,  // THUMBTRACK
    ConstantInt<static_cast<int32_t>(6)>,  // TOP
    ConstantInt<static_cast<int32_t>(6)>,  // LEFT
    ConstantInt<static_cast<int32_t>(7)>,  // BOTTOM
    ConstantInt<static_cast<int32_t>(7)>,  // RIGHT
    ConstantInt<static_cast<int32_t>(8)>,  // ENDSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x2B lies between OnScroll (0x2A) and HORZ (0x2C). The table has 42 member ids, the class row
// and 27 constants, 70 rows in all. The address of NewScrollBar goes last.
extern const ClassDefinition kScrollBarClass = {kClassScrollBar, kScrollBarTable, std::size(kScrollBarTable), 0x2B, kScrollBarConstants,
                                        std::size(kScrollBarConstants), &NewScrollBar};

// RichEdit repeats kEditTable's members 0x26 to 0x4A row for row. It then adds 27 of its own, from
// SetLeftMargin (0x4B) to Draw (0x65): margins, FindText, loading and saving of text and RTF, and
// Set/Get pairs for character face name, bold, colour, italic, underline, strike-out and height.
// The gap is 0x66, and the 22 constants run from 0x67 to 0x7C.
constexpr MemberEntry kRichEditTable[] = {
    {kClassRichEdit, "RichEdit", 0, 0},
    {0x1, "GetX", 0, 0},
    {0x2, "GetY", 0, 0},
    {0x3, "GetWidth", 0, 0},
    {0x4, "GetHeight", 0, 0},
    {0x5, "Show", 0, 0},
    {0x6, "Hide", 0, 0},
    {0x7, "IsVisible", 0, 0},
    {0x8, "SetPosition", 0, 0},
    {0x9, "SetSize", 0, 0},
    {0xA, "ToBack", 0, 0},
    {0xB, "SetTopMost", 0, 0},
    {0xC, "Enable", 0, 0},
    {0xD, "Disable", 0, 0},
    {0xE, "IsEnabled", 0, 0},
    {0xF, "SetText", 0, 0},
    {0x10, "GetText", 0, 0},
    {0x11, "ToFront", 0, 0},
    {0x12, "GetXMouse", 0, 0},
    {0x13, "GetYMouse", 0, 0},
    {0x14, "SetColor", 0, 0},
    {0x15, "SetBackColor", 0, 0},
    {0x16, "GetColor", 0, 0},
    {0x17, "GetBackColor", 0, 0},
    {0x18, "SetFont", 0, 0},
    {0x19, "GetFont", 0, 0},
    {0x1A, "GetParentWindow", 0, 0},
    {0x1B, "HasAttribute", 0, 0},
    {0x1C, "SetPrivateData", 0, 0},
    {0x1D, "GetPrivateData", 0, 0},
    {0x1E, "GetXScreen", 0, 0},
    {0x1F, "GetYScreen", 0, 0},
    {0x20, "GetXWindow", 0, 0},
    {0x21, "GetYWindow", 0, 0},
    {0x22, "SetFocus", 0, 0},
    {0x23, "HasFocus", 0, 0},
    {0x24, "OnKeyDown", 0, 0},
    {0x25, "OnKeyUp", 0, 0},
    {0x26, "Copy", 0, 0},
    {0x27, "Cut", 0, 0},
    {0x28, "Paste", 0, 0},
    {0x29, "Undo", 0, 0},
    {0x2A, "SetModified", 0, 0},
    {0x2B, "GetSelection", 0, 0},
    {0x2C, "SetSelection", 0, 0},
    {0x2D, "DeleteSelection", 0, 0},
    {0x2E, "ClearUndoBuffer", 0, 0},
    {0x2F, "SetMaxSize", 0, 0},
    {0x30, "GetMaxSize", 0, 0},
    {0x31, "OnTextChanged", 0, 0},
    {0x32, "OnSetFocus", 0, 0},
    {0x33, "OnKillFocus", 0, 0},
    {0x34, "OnMaxTextReached", 0, 0},
    {0x35, "OnHorizontalScroll", 0, 0},
    {0x36, "OnVerticalScroll", 0, 0},
    {0x37, "CanUndo", 0, 0},
    {0x38, "GetFirstVisibleLine", 0, 0},
    {0x39, "GetLineContent", 0, 0},
    {0x3A, "GetLineCount", 0, 0},
    {0x3B, "IsModified", 0, 0},
    {0x3C, "GetStartSelection", 0, 0},
    {0x3D, "GetLineLength", 0, 0},
    {0x3E, "Scroll", 0, 0},
    {0x3F, "ScrollDownOneLine", 0, 0},
    {0x40, "ScrollUpOneLine", 0, 0},
    {0x41, "ScrollDownOnePage", 0, 0},
    {0x42, "ScrollUpOnePage", 0, 0},
    {0x43, "SetReadOnly", 0, 0},
    {0x44, "SetTabStops", 0, 0},
    {0x45, "GetEndSelection", 0, 0},
    {0x46, "ReplaceSelection", 0, 0},
    {0x47, "GetLineIndexFromCharIndex", 0, 0},
    {0x48, "GetCharIndexFromLineIndex", 0, 0},
    {0x49, "GetInt", 0, 0},
    {0x4A, "GetFloat", 0, 0},
    {0x4B, "SetLeftMargin", 0, 0},
    {0x4C, "SetRightMargin", 0, 0},
    {0x4D, "GetLeftMargin", 0, 0},
    {0x4E, "GetRightMargin", 0, 0},
    {0x4F, "FindText", 0, 0},
    {0x50, "LoadText", 0, 0},
    {0x51, "SaveText", 0, 0},
    {0x52, "LoadRTF", 0, 0},
    {0x53, "SaveRTF", 0, 0},
    {0x54, "GetTextRange", 0, 0},
    {0x55, "HideSelection", 0, 0},
    {0x56, "SetBackGround", 0, 0},
    {0x57, "SetCharFaceName", 0, 0},
    {0x58, "GetCharFaceName", 0, 0},
    {0x59, "SetCharBold", 0, 0},
    {0x5A, "GetCharBold", 0, 0},
    {0x5B, "SetCharColor", 0, 0},
    {0x5C, "GetCharColor", 0, 0},
    {0x5D, "SetCharItalic", 0, 0},
    {0x5E, "GetCharItalic", 0, 0},
    {0x5F, "SetCharUnderline", 0, 0},
    {0x60, "GetCharUnderline", 0, 0},
    {0x61, "SetCharStrikeOut", 0, 0},
    {0x62, "GetCharStrikeOut", 0, 0},
    {0x63, "SetCharHeight", 0, 0},
    {0x64, "GetCharHeight", 0, 0},
    {0x65, "Draw", 0, 0},
    {0x67, "DISABLENOSCROLL", 0, kMemberConstant},
    {0x68, "SUNKEN", 0, kMemberConstant},
    {0x69, "NOHIDESEL", 0, kMemberConstant},
    {0x6A, "ALIGNCENTER", 0, kMemberConstant},
    {0x6B, "ALIGNLEFT", 0, kMemberConstant},
    {0x6C, "ALIGNRIGHT", 0, kMemberConstant},
    {0x6D, "HAUTOSCROLL", 0, kMemberConstant},
    {0x6E, "VAUTOSCROLL", 0, kMemberConstant},
    {0x6F, "READONLY", 0, kMemberConstant},
    {0x70, "PASSWORD", 0, kMemberConstant},
    {0x71, "MATCHCASE", 0, kMemberConstant},
    {0x72, "WHOLEWORD", 0, kMemberConstant},
    {0x73, "NOBORDER", 0, kMemberConstant},
    {0x74, "STATICEDGE", 0, kMemberConstant},
    {0x75, "TABSTOP", 0, kMemberConstant},
    {0x76, "VSCROLL", 0, kMemberConstant},
    {0x77, "HSCROLL", 0, kMemberConstant},
    {0x78, "HIDDEN", 0, kMemberConstant},
    {0x79, "BORDER", 0, kMemberConstant},
    {0x7A, "OKF_SHIFT", 0, kMemberConstant},
    {0x7B, "OKF_CONTROL", 0, kMemberConstant},
    {0x7C, "OKF_ALT", 0, kMemberConstant},
};
// There are 22 entries. The ten own style constants run from 0xAAD00000 (DISABLENOSCROLL) to
// 0xAAD00009 (PASSWORD). MATCHCASE (0x80000004) and WHOLEWORD (0x80000002) come after them among
// the class's own constants but have no tag; as int32_t they are -2147483644 and -2147483646. The
// names shared with Edit appear in another order, so READONLY is 0xAAD00008 here but 0xAAD00003 in
// Edit.
constexpr ConstantFn kRichEditConstants[] = {
    ConstantInt<static_cast<int32_t>(0xAAD00000u)>,  // DISABLENOSCROLL
    ConstantInt<static_cast<int32_t>(0xAAD00001u)>,  // SUNKEN
    ConstantInt<static_cast<int32_t>(0xAAD00002u)>,  // NOHIDESEL
    ConstantInt<static_cast<int32_t>(0xAAD00003u)>,  // ALIGNCENTER
    ConstantInt<static_cast<int32_t>(0xAAD00004u)>,  // ALIGNLEFT
    ConstantInt<static_cast<int32_t>(0xAAD00005u)>,  // ALIGNRIGHT
    ConstantInt<static_cast<int32_t>(0xAAD00006u)>,  // HAUTOSCROLL
    ConstantInt<static_cast<int32_t>(0xAAD00007u)>,  // VAUTOSCROLL
    ConstantInt<static_cast<int32_t>(0xAAD00008u)>,  // READONLY
    ConstantInt<static_cast<int32_t>(0xAAD00009u)>,  // PASSWORD
    ConstantInt<static_cast<int32_t>(0x80000004u)>,  // MATCHCASE
    ConstantInt<static_cast<int32_t>(0x80000002u)>,  // WHOLEWORD
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<static_cast<int32_t>(1)>,  // OKF_SHIFT
    ConstantInt<static_cast<int32_t>(2)>,  // OKF_CONTROL
    ConstantInt<static_cast<int32_t>(4)>,  // OKF_ALT
};
// 0x66 is the id after Draw (0x65) and before DISABLENOSCROLL (0x67), the largest gap id in the
// file. The table holds 101 member ids, the class row and 22 constants, 124 rows in all. The
// address of NewRichEdit goes last.
extern const ClassDefinition kRichEditClass = {kClassRichEdit, kRichEditTable, std::size(kRichEditTable), 0x66, kRichEditConstants,
                                        std::size(kRichEditConstants), &NewRichEdit};

// Passes each of the thirteen definitions above to RegisterClassDefinition, with exactly one call
// per definition, in the listed order. A definition added to this file but not to the list below
// is not registered by this function. Calling the function again passes the same thirteen
// definitions a second time.
void RegisterControlClasses() {
    // The braced list deduces std::initializer_list<const ClassDefinition*>, so every element must
    // be the address of a const ClassDefinition. Button is first and RichEdit last, and that is
    // the order of the calls.
    for (const ClassDefinition* d : {&kButtonClass, &kCheckBoxClass, &kRadioButtonClass, &kGroupBoxClass, &kEditClass,
                                     &kListBoxClass, &kComboBoxClass, &kStaticTextClass, &kProgressBarClass,
                                     &kSliderClass, &kSpinClass, &kScrollBarClass, &kRichEditClass}) {
        // Dereferences the pointer so that RegisterClassDefinition receives the definition itself.
        // Every pointer in the list is the address of a named object, so it is never null.
        RegisterClassDefinition(*d);
    }
}

}  // namespace kestrel
