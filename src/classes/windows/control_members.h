// The member numbers of the controls' own members (numbers from 0x26, after the common child-
// window members), one enumeration per class, and the class definitions the tables make.
#pragma once
#include <cstdint>

#include "classes/core/class_registry.h"

namespace kestrel {

// Class codes of the control family.
inline constexpr uint32_t kClassComboBox = 17;
// The class codes are not consecutive (17, then 19 to 21, 34, 35, 43 to 48 and 55), so a test for
// this family has to name each code and cannot use a range.
inline constexpr uint32_t kClassListBox = 19;
inline constexpr uint32_t kClassRadioButton = 20;
inline constexpr uint32_t kClassCheckBox = 21;
inline constexpr uint32_t kClassScrollBar = 34;
inline constexpr uint32_t kClassMessageBox = 35;
inline constexpr uint32_t kClassProgressBar = 43;
inline constexpr uint32_t kClassSlider = 44;
inline constexpr uint32_t kClassSpin = 45;
inline constexpr uint32_t kClassGroupBox = 46;
inline constexpr uint32_t kClassRichEdit = 47;
inline constexpr uint32_t kClassStaticText = 48;
inline constexpr uint32_t kClassTrayIcon = 55;

// Every enumeration starts at 0x26, one past kChildLastMember (0x25), because CIControl::Invoke
// sends 1 to 0x25 to the common members and all other numbers to the class. Each Split value is
// one past the class's last member, so a class has Split − 0x26 members of its own: for Button,
// 0x2A − 0x26 = 4.
enum ButtonMember : uint32_t {
    kButtonOnClick = 0x26, kButtonOnDblClick = 0x27, kButtonOnSetFocus = 0x28, kButtonOnKillFocus = 0x29,
    kButtonSplit = 0x2A,
};
// IsChecked and SetCheck have the same numbers (0x26, 0x27) as in RadioButton, but the handlers do
// not: OnClick is 0x28 here and 0x2A there.
enum CheckBoxMember : uint32_t {
    kCheckBoxIsChecked = 0x26, kCheckBoxSetCheck = 0x27, kCheckBoxOnClick = 0x28, kCheckBoxOnDblClick = 0x29, kCheckBoxOnSetFocus = 0x2A, kCheckBoxOnKillFocus = 0x2B, kCheckBoxOnCheck = 0x2C,
    kCheckBoxSplit = 0x2D,
};
// The group-number members at 0x28 and 0x29 push every handler two numbers above its CheckBox
// counterpart, so OnCheck is 0x2E against 0x2C and Split is 0x2F.
enum RadioButtonMember : uint32_t {
    kRadioButtonIsChecked = 0x26, kRadioButtonSetCheck = 0x27, kRadioButtonSetGroupNumber = 0x28, kRadioButtonGetGroupNumber = 0x29, kRadioButtonOnClick = 0x2A, kRadioButtonOnDblClick = 0x2B, kRadioButtonOnSetFocus = 0x2C, kRadioButtonOnKillFocus = 0x2D, kRadioButtonOnCheck = 0x2E,
    kRadioButtonSplit = 0x2F,
};
// Edit's 37 members (0x26 to 0x4A) have the same names and numbers as RichEdit's first 37, so code
// that serves one number for both classes stays correct only while the two lists keep that order.
enum EditMember : uint32_t {
    kEditCopy = 0x26, kEditCut = 0x27, kEditPaste = 0x28, kEditUndo = 0x29, kEditSetModified = 0x2A, kEditGetSelection = 0x2B, kEditSetSelection = 0x2C, kEditDeleteSelection = 0x2D, kEditClearUndoBuffer = 0x2E, kEditSetMaxSize = 0x2F, kEditGetMaxSize = 0x30, kEditOnTextChanged = 0x31, kEditOnSetFocus = 0x32, kEditOnKillFocus = 0x33, kEditOnMaxTextReached = 0x34, kEditOnHorizontalScroll = 0x35, kEditOnVerticalScroll = 0x36, kEditCanUndo = 0x37, kEditGetFirstVisibleLine = 0x38, kEditGetLineContent = 0x39, kEditGetLineCount = 0x3A, kEditIsModified = 0x3B, kEditGetStartSelection = 0x3C, kEditGetLineLength = 0x3D, kEditScroll = 0x3E, kEditScrollDownOneLine = 0x3F, kEditScrollUpOneLine = 0x40, kEditScrollDownOnePage = 0x41, kEditScrollUpOnePage = 0x42, kEditSetReadOnly = 0x43, kEditSetTabStops = 0x44, kEditGetEndSelection = 0x45, kEditReplaceSelection = 0x46, kEditGetLineIndexFromCharIndex = 0x47, kEditGetCharIndexFromLineIndex = 0x48, kEditGetInt = 0x49, kEditGetFloat = 0x4A,
    kEditSplit = 0x4B,
};
// ListBox and ComboBox agree only from Clear to GetSelectedItem (0x26 to 0x2B). ListBox then puts
// GetSelectedCount at 0x2C, so its GetTextAt is 0x2D against ComboBox's 0x2C, GetItemCount 0x2E
// against 0x2D and OnSelChanged 0x2F against 0x2E.
enum ListBoxMember : uint32_t {
    kListBoxClear = 0x26, kListBoxAddItem = 0x27, kListBoxInsertItem = 0x28, kListBoxDeleteItem = 0x29, kListBoxSelectItem = 0x2A, kListBoxGetSelectedItem = 0x2B, kListBoxGetSelectedCount = 0x2C, kListBoxGetTextAt = 0x2D, kListBoxGetItemCount = 0x2E, kListBoxOnSelChanged = 0x2F, kListBoxOnDblClick = 0x30, kListBoxOnSetFocus = 0x31, kListBoxOnKillFocus = 0x32, kListBoxFindString = 0x33, kListBoxFindStringExact = 0x34, kListBoxGetCaretIndex = 0x35, kListBoxSetCaretIndex = 0x36, kListBoxGetItemData = 0x37, kListBoxSetItemData = 0x38, kListBoxGetItemHeight = 0x39, kListBoxSetItemHeight = 0x3A, kListBoxGetItemRectLeft = 0x3B, kListBoxGetItemRectTop = 0x3C, kListBoxGetItemRectWidth = 0x3D, kListBoxGetItemRectHeight = 0x3E, kListBoxIsItemSelected = 0x3F, kListBoxGetTextLength = 0x40, kListBoxGetTopIndex = 0x41, kListBoxSetTopIndex = 0x42, kListBoxGetItemAtXY = 0x43, kListBoxSelectString = 0x44, kListBoxSelectRange = 0x45, kListBoxSetHorizontalExtent = 0x46, kListBoxSetTabStops = 0x47, kListBoxGetHorizontalExtent = 0x48, kListBoxGetSelectedItems = 0x49,
    kListBoxSplit = 0x4A,
};
// The numbers meet again in places: FindString and FindStringExact (0x33, 0x34) and GetItemData
// and SetItemData (0x37, 0x38) equal ListBox's. GetTopIndex and SetTopIndex are 0x3A and 0x3B here
// but 0x41 and 0x42 in ListBox. With Split 0x47 the class has 33 members of its own.
enum ComboBoxMember : uint32_t {
    kComboBoxClear = 0x26, kComboBoxAddItem = 0x27, kComboBoxInsertItem = 0x28, kComboBoxDeleteItem = 0x29, kComboBoxSelectItem = 0x2A, kComboBoxGetSelectedItem = 0x2B, kComboBoxGetTextAt = 0x2C, kComboBoxGetItemCount = 0x2D, kComboBoxOnSelChanged = 0x2E, kComboBoxOnDblClick = 0x2F, kComboBoxOnSetFocus = 0x30, kComboBoxOnKillFocus = 0x31, kComboBoxOnEditChanged = 0x32, kComboBoxFindString = 0x33, kComboBoxFindStringExact = 0x34, kComboBoxIsDroppedDown = 0x35, kComboBoxSetEditTextLimit = 0x36, kComboBoxGetItemData = 0x37, kComboBoxSetItemData = 0x38, kComboBoxGetTextLengthAt = 0x39, kComboBoxGetTopIndex = 0x3A, kComboBoxSetTopIndex = 0x3B, kComboBoxShowDropDown = 0x3C, kComboBoxHideDropDown = 0x3D, kComboBoxSelectString = 0x3E, kComboBoxGetHorizontalExtent = 0x3F, kComboBoxSetHorizontalExtent = 0x40, kComboBoxGetItemHeight = 0x41, kComboBoxSetItemHeight = 0x42, kComboBoxGetEditHeight = 0x43, kComboBoxSetEditHeight = 0x44, kComboBoxGetDroppedWidth = 0x45, kComboBoxSetDroppedWidth = 0x46,
    kComboBoxSplit = 0x47,
};
// OnClick and OnDblClick have Button's numbers (0x26, 0x27); with two members, Split is 0x28.
enum StaticTextMember : uint32_t {
    kStaticTextOnClick = 0x26, kStaticTextOnDblClick = 0x27,
    kStaticTextSplit = 0x28,
};
// ProgressBar, Slider, Spin and ScrollBar number their members independently: GetPos is 0x2D here,
// 0x26 in Slider, 0x2A in Spin and 0x26 in ScrollBar, so no position member can be handled by one
// shared number.
enum ProgressBarMember : uint32_t {
    kProgressBarSetRange = 0x26, kProgressBarSetPos = 0x27, kProgressBarDeltaPos = 0x28, kProgressBarSetStep = 0x29, kProgressBarStepIt = 0x2A, kProgressBarGetRangeMin = 0x2B, kProgressBarGetRangeMax = 0x2C, kProgressBarGetPos = 0x2D,
    kProgressBarSplit = 0x2E,
};
// The only handler, OnScroll, is the last member at 0x3B, so Split 0x3C gives 22 members of its
// own.
enum SliderMember : uint32_t {
    kSliderGetPos = 0x26, kSliderSetTick = 0x27, kSliderSetPos = 0x28, kSliderSetRange = 0x29, kSliderGetRangeMin = 0x2A, kSliderGetRangeMax = 0x2B, kSliderGetTick = 0x2C, kSliderClearTick = 0x2D, kSliderSetSelection = 0x2E, kSliderGetTickPos = 0x2F, kSliderGetNumTicks = 0x30, kSliderGetSelectionStart = 0x31, kSliderGetSelectionEnd = 0x32, kSliderClearSelection = 0x33, kSliderSetTickFrequency = 0x34, kSliderSetPageSize = 0x35, kSliderGetPageSize = 0x36, kSliderSetLineSize = 0x37, kSliderGetLineSize = 0x38, kSliderSetThumbLength = 0x39, kSliderGetThumbLength = 0x3A, kSliderOnScroll = 0x3B,
    kSliderSplit = 0x3C,
};
// OnScroll is 0x33 here, against 0x3B in Slider and 0x2A in ScrollBar; Split 0x34 gives 14
// members.
enum SpinMember : uint32_t {
    kSpinSetRange = 0x26, kSpinGetRangeMin = 0x27, kSpinGetRangeMax = 0x28, kSpinSetPos = 0x29, kSpinGetPos = 0x2A, kSpinSetBuddy = 0x2B, kSpinGetBuddy = 0x2C, kSpinAddAccel = 0x2D, kSpinRemoveAccel = 0x2E, kSpinGetAccel = 0x2F, kSpinGetNAccel = 0x30, kSpinSetBase = 0x31, kSpinGetBase = 0x32, kSpinOnScroll = 0x33,
    kSpinSplit = 0x34,
};
// Five members of its own, 0x26 to 0x2A, with OnScroll last.
enum ScrollBarMember : uint32_t {
    kScrollBarGetPos = 0x26, kScrollBarSetRange = 0x27, kScrollBarSetPos = 0x28, kScrollBarSetPageSize = 0x29, kScrollBarOnScroll = 0x2A,
    kScrollBarSplit = 0x2B,
};
// Continues Edit's list after 0x4A with margins, text search, loading and saving, character
// formats and Draw at 0x65. Its Split of 0x66 lies 0x1B above Edit's 0x4B: these are the 27
// members only RichEdit has.
enum RichEditMember : uint32_t {
    kRichEditCopy = 0x26, kRichEditCut = 0x27, kRichEditPaste = 0x28, kRichEditUndo = 0x29, kRichEditSetModified = 0x2A, kRichEditGetSelection = 0x2B, kRichEditSetSelection = 0x2C, kRichEditDeleteSelection = 0x2D, kRichEditClearUndoBuffer = 0x2E, kRichEditSetMaxSize = 0x2F, kRichEditGetMaxSize = 0x30, kRichEditOnTextChanged = 0x31, kRichEditOnSetFocus = 0x32, kRichEditOnKillFocus = 0x33, kRichEditOnMaxTextReached = 0x34, kRichEditOnHorizontalScroll = 0x35, kRichEditOnVerticalScroll = 0x36, kRichEditCanUndo = 0x37, kRichEditGetFirstVisibleLine = 0x38, kRichEditGetLineContent = 0x39, kRichEditGetLineCount = 0x3A, kRichEditIsModified = 0x3B, kRichEditGetStartSelection = 0x3C, kRichEditGetLineLength = 0x3D, kRichEditScroll = 0x3E, kRichEditScrollDownOneLine = 0x3F, kRichEditScrollUpOneLine = 0x40, kRichEditScrollDownOnePage = 0x41, kRichEditScrollUpOnePage = 0x42, kRichEditSetReadOnly = 0x43, kRichEditSetTabStops = 0x44, kRichEditGetEndSelection = 0x45, kRichEditReplaceSelection = 0x46, kRichEditGetLineIndexFromCharIndex = 0x47, kRichEditGetCharIndexFromLineIndex = 0x48, kRichEditGetInt = 0x49, kRichEditGetFloat = 0x4A, kRichEditSetLeftMargin = 0x4B, kRichEditSetRightMargin = 0x4C, kRichEditGetLeftMargin = 0x4D, kRichEditGetRightMargin = 0x4E, kRichEditFindText = 0x4F, kRichEditLoadText = 0x50, kRichEditSaveText = 0x51, kRichEditLoadRTF = 0x52, kRichEditSaveRTF = 0x53, kRichEditGetTextRange = 0x54, kRichEditHideSelection = 0x55, kRichEditSetBackGround = 0x56, kRichEditSetCharFaceName = 0x57, kRichEditGetCharFaceName = 0x58, kRichEditSetCharBold = 0x59, kRichEditGetCharBold = 0x5A, kRichEditSetCharColor = 0x5B, kRichEditGetCharColor = 0x5C, kRichEditSetCharItalic = 0x5D, kRichEditGetCharItalic = 0x5E, kRichEditSetCharUnderline = 0x5F, kRichEditGetCharUnderline = 0x60, kRichEditSetCharStrikeOut = 0x61, kRichEditGetCharStrikeOut = 0x62, kRichEditSetCharHeight = 0x63, kRichEditGetCharHeight = 0x64, kRichEditDraw = 0x65,
    kRichEditSplit = 0x66,
};

// The factories of the control classes (each next to its class).
CIBaseClassImpl* NewButton(CInterpretor& x, ClassDescriptor& d);
// Each factory takes the interpreter and the class descriptor, the same pair that CIControl's
// constructor takes ahead of its ControlTraits.
CIBaseClassImpl* NewCheckBox(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewRadioButton(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewGroupBox(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewEdit(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewListBox(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewComboBox(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewStaticText(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewProgressBar(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewSlider(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewSpin(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewScrollBar(CInterpretor& x, ClassDescriptor& d);
CIBaseClassImpl* NewRichEdit(CInterpretor& x, ClassDescriptor& d);

// Enters the control classes into the class registry.
void RegisterControlClasses();

}  // namespace kestrel
