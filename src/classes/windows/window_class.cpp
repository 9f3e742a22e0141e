/*
 * Defines the script-visible Window class: a member table mapping numbers to names, the values of
 * its constants, and a class definition whose factory makes CIWindow objects. A per-interpreter
 * CWindowManager, created on first use as an interpreter extension and dispatch hook, keeps the
 * activation order, the modal stack, and close or delete actions that must wait until the current
 * event dispatch ends. CIWindow builds a native window, and unless told not to a drawing surface,
 * from its constructor arguments, turns kind flags into window style bits, and turns native events
 * into posted script handler calls. Its Invoke sends drawing members to the surface, shared
 * members to the child-window base and handles the rest itself. Construct must run before members
 * that need the native window, and Destroy takes children down before the window itself.
 */
#include "classes/windows/window_class.h"

#include <algorithm>
#include <climits>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/windows/control.h"
#include "classes/windows/menu_class.h"
#include "graphics/pixel.h"
#include "pack/pack_reader.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// Goes into the third field of every method row of the table below; the constant rows carry 0 or 9
// there instead.
constexpr uint32_t kCurWindow = 0x50;  // the default object of Window's methods: the current window

// Member numbers as Invoke receives them. 1..0x41 are forwarded to the surface, 0x42..0x66 to the
// shared child-window code, and from kGetSurface on each enumerator is one more than the previous,
// so the order here must match the table rows 0x67..0x92.
enum WindowMember : uint32_t {
    kSurfaceFirst = 1,
    // Shares the value 1 with kSurfaceFirst; the named surface members are the ones CallSurface
    // uses to draw Input's prompt and text.
    kSurfaceWrite = 1,
    kSurfaceWriteLn = 2,
    kSurfaceMoveTo = 3,
    kSurfaceSetFont = 0x10,
    kSurfaceGetXPos = 0x26,
    kSurfaceGetYPos = 0x27,
    kSurfaceEraseRect = 0x3A,
    kSurfaceGetStringWidth = 0x40,
    kSurfaceGetStringHeight = 0x41,
    kSurfaceLast = 0x41,
    kCommonFirst = 0x42,
    kCommonLast = 0x66,
    // Starts the implicit numbering at 0x67; inserting or moving an enumerator shifts every later
    // member number.
    kGetSurface = 0x67, kSetCursor, kInput, kOnDblClick, kOnSetFocus, kOnKillFocus, kOnClose, kOnSize, kOnMove,
    kOnDisplayChange, kOnMinimize, kOnMaximize, kDoModal, kEndModal, kSetIcon, kEnableCloseBox, kSetAutoClose,
    kCenter, kMaximize, kIsMaximized, kMinimize, kIsMinimized, kRestore, kSetMinSize, kSetMaxSize,
    kEnableDropFile, kOnDropFile, kSetFullScreenMode, kSetWindowedMode, kOnMouseDown, kOnMouseUp, kOnMouseMove,
    kGetHorizontalScrollBar, kGetVerticalScrollBar, kBeginMouseCapture, kEndMouseCapture, kHasMouseCapture,
    kFlash, kGetLeftBorderSize, kGetRightBorderSize, kGetTopBorderSize, kGetBottomBorderSize, kOnMouseWheel,
    kSetShape,
    // One past the last method; handed to the class definition as the split point, and the
    // constant rows begin just after it at 0x94.
    kWindowSplit,
};
// Catches a miscounted enumerator list at build time instead of letting every later member
// silently change number.
static_assert(kSetShape == 0x92 && kWindowSplit == 0x93);

// The first row names the class; then one row per member number from 0x01 to 0x92 in order, then
// the constants 0x94..0xCD marked kMemberConstant. Flash and SetShape carry 0x11 in the last field
// where the other methods carry 0.
constexpr MemberEntry kWindowTable[] = {
    {kClassWindow, "Window", 0, 0},
    {0x01, "Write", kCurWindow, 0},
    {0x02, "WriteLn", kCurWindow, 0},
    {0x03, "MoveTo", kCurWindow, 0},
    {0x04, "Line", kCurWindow, 0},
    {0x05, "LineTo", kCurWindow, 0},
    {0x06, "Ellipse", kCurWindow, 0},
    {0x07, "Rectangle", kCurWindow, 0},
    {0x08, "DrawPolygon", kCurWindow, 0},
    {0x09, "SetPenColor", kCurWindow, 0},
    {0x0A, "SetFillColor", kCurWindow, 0},
    {0x0B, "SetFillGradientColor", kCurWindow, 0},
    {0x0C, "SetFillGradientDir", kCurWindow, 0},
    {0x0D, "SetPenGradientColor", kCurWindow, 0},
    {0x0E, "SetPenGradientDir", kCurWindow, 0},
    {0x0F, "SetPenSize", kCurWindow, 0},
    {0x10, "SurfaceSetFont", kCurWindow, 0},
    {0x11, "SetAntiAlias", kCurWindow, 0},
    {0x12, "SetDrawMode", kCurWindow, 0},
    {0x13, "SetTransparentMode", kCurWindow, 0},
    {0x14, "Fill", kCurWindow, 0},
    {0x15, "Rotate", kCurWindow, 0},
    {0x16, "DrawText", kCurWindow, 0},
    {0x17, "SetPixel", kCurWindow, 0},
    {0x18, "GetDepth", kCurWindow, 0},
    {0x19, "GetPixelWidth", kCurWindow, 0},
    {0x1A, "GetPixelHeight", kCurWindow, 0},
    {0x1B, "LoadImage", kCurWindow, 0},
    {0x1C, "SaveImage", kCurWindow, 0},
    {0x1D, "GetPixel", kCurWindow, 0},
    {0x1E, "GetPixelIndex", kCurWindow, 0},
    {0x1F, "Copy", kCurWindow, 0},
    {0x20, "Stretch", kCurWindow, 0},
    {0x21, "Scroll", kCurWindow, 0},
    {0x22, "ReverseX", kCurWindow, 0},
    {0x23, "ReverseY", kCurWindow, 0},
    {0x24, "ReplaceColor", kCurWindow, 0},
    {0x25, "Clear", kCurWindow, 0},
    {0x26, "GetXPos", kCurWindow, 0},
    {0x27, "GetYPos", kCurWindow, 0},
    {0x28, "ClearSprites", kCurWindow, 0},
    {0x29, "UpdateSprites", kCurWindow, 0},
    {0x2A, "DrawSprites", kCurWindow, 0},
    {0x2B, "ScrollSprites", kCurWindow, 0},
    {0x2C, "GetFirstSprite", kCurWindow, 0},
    {0x2D, "GetLastSprite", kCurWindow, 0},
    {0x2E, "GetNextSprite", kCurWindow, 0},
    {0x2F, "GetPrevSprite", kCurWindow, 0},
    {0x30, "DeleteSprites", kCurWindow, 0},
    {0x31, "SetAutoBack", kCurWindow, 0},
    {0x32, "SetAutoRefresh", kCurWindow, 0},
    {0x33, "Refresh", kCurWindow, 0},
    {0x34, "CaptureScreen", kCurWindow, 0},
    {0x35, "CaptureWindow", kCurWindow, 0},
    {0x36, "SetBackgroundColor", kCurWindow, 0},
    {0x37, "GetBackgroundColor", kCurWindow, 0},
    {0x38, "IsAutoBack", kCurWindow, 0},
    {0x39, "IsAutoRefresh", kCurWindow, 0},
    {0x3A, "EraseRect", kCurWindow, 0},
    {0x3B, "SetWrapping", kCurWindow, 0},
    {0x3C, "IsWrapping", kCurWindow, 0},
    {0x3D, "SurfaceGetFont", kCurWindow, 0},
    {0x3E, "Lock", kCurWindow, 0},
    {0x3F, "Unlock", kCurWindow, 0},
    {0x40, "GetStringWidth", kCurWindow, 0},
    {0x41, "GetStringHeight", kCurWindow, 0},
    {0x42, "GetX", kCurWindow, 0},
    {0x43, "GetY", kCurWindow, 0},
    {0x44, "GetWidth", kCurWindow, 0},
    {0x45, "GetHeight", kCurWindow, 0},
    {0x46, "Show", kCurWindow, 0},
    {0x47, "Hide", kCurWindow, 0},
    {0x48, "IsVisible", kCurWindow, 0},
    {0x49, "SetPosition", kCurWindow, 0},
    {0x4A, "SetSize", kCurWindow, 0},
    {0x4B, "ToBack", kCurWindow, 0},
    {0x4C, "SetTopMost", kCurWindow, 0},
    {0x4D, "Enable", kCurWindow, 0},
    {0x4E, "Disable", kCurWindow, 0},
    {0x4F, "IsEnabled", kCurWindow, 0},
    {0x50, "SetText", kCurWindow, 0},
    {0x51, "GetText", kCurWindow, 0},
    {0x52, "ToFront", kCurWindow, 0},
    {0x53, "GetXMouse", kCurWindow, 0},
    {0x54, "GetYMouse", kCurWindow, 0},
    {0x55, "SetColor", kCurWindow, 0},
    {0x56, "SetBackColor", kCurWindow, 0},
    {0x57, "GetColor", kCurWindow, 0},
    {0x58, "GetBackColor", kCurWindow, 0},
    {0x59, "SetFont", kCurWindow, 0},
    {0x5A, "GetFont", kCurWindow, 0},
    {0x5B, "GetParentWindow", kCurWindow, 0},
    {0x5C, "HasAttribute", kCurWindow, 0},
    {0x5D, "SetPrivateData", kCurWindow, 0},
    {0x5E, "GetPrivateData", kCurWindow, 0},
    {0x5F, "GetXScreen", kCurWindow, 0},
    {0x60, "GetYScreen", kCurWindow, 0},
    {0x61, "GetXWindow", kCurWindow, 0},
    {0x62, "GetYWindow", kCurWindow, 0},
    {0x63, "SetFocus", kCurWindow, 0},
    {0x64, "HasFocus", kCurWindow, 0},
    {0x65, "OnKeyDown", kCurWindow, 0},
    {0x66, "OnKeyUp", kCurWindow, 0},
    {0x67, "GetSurface", kCurWindow, 0},
    {0x68, "SetCursor", kCurWindow, 0},
    {0x69, "Input", kCurWindow, 0},
    {0x6A, "OnDblClick", kCurWindow, 0},
    {0x6B, "OnSetFocus", kCurWindow, 0},
    {0x6C, "OnKillFocus", kCurWindow, 0},
    {0x6D, "OnClose", kCurWindow, 0},
    {0x6E, "OnSize", kCurWindow, 0},
    {0x6F, "OnMove", kCurWindow, 0},
    {0x70, "OnDisplayChange", kCurWindow, 0},
    {0x71, "OnMinimize", kCurWindow, 0},
    {0x72, "OnMaximize", kCurWindow, 0},
    {0x73, "DoModal", kCurWindow, 0},
    {0x74, "EndModal", kCurWindow, 0},
    {0x75, "SetIcon", kCurWindow, 0},
    {0x76, "EnableCloseBox", kCurWindow, 0},
    {0x77, "SetAutoClose", kCurWindow, 0},
    {0x78, "Center", kCurWindow, 0},
    {0x79, "Maximize", kCurWindow, 0},
    {0x7A, "IsMaximized", kCurWindow, 0},
    {0x7B, "Minimize", kCurWindow, 0},
    {0x7C, "IsMinimized", kCurWindow, 0},
    {0x7D, "Restore", kCurWindow, 0},
    {0x7E, "SetMinSize", kCurWindow, 0},
    {0x7F, "SetMaxSize", kCurWindow, 0},
    {0x80, "EnableDropFile", kCurWindow, 0},
    {0x81, "OnDropFile", kCurWindow, 0},
    {0x82, "SetFullScreenMode", kCurWindow, 0},
    {0x83, "SetWindowedMode", kCurWindow, 0},
    {0x84, "OnMouseDown", kCurWindow, 0},
    {0x85, "OnMouseUp", kCurWindow, 0},
    {0x86, "OnMouseMove", kCurWindow, 0},
    {0x87, "GetHorizontalScrollBar", kCurWindow, 0},
    {0x88, "GetVerticalScrollBar", kCurWindow, 0},
    {0x89, "BeginMouseCapture", kCurWindow, 0},
    {0x8A, "EndMouseCapture", kCurWindow, 0},
    {0x8B, "HasMouseCapture", kCurWindow, 0},
    {0x8C, "Flash", kCurWindow, 0x11},
    {0x8D, "GetLeftBorderSize", kCurWindow, 0},
    {0x8E, "GetRightBorderSize", kCurWindow, 0},
    {0x8F, "GetTopBorderSize", kCurWindow, 0},
    {0x90, "GetBottomBorderSize", kCurWindow, 0},
    {0x91, "OnMouseWheel", kCurWindow, 0},
    {0x92, "SetShape", kCurWindow, 0x11},
    {0x94, "HIDDEN", 0, kMemberConstant},
    {0x95, "NOBORDER", 0, kMemberConstant},
    {0x96, "GAME", 0, kMemberConstant},
    {0x97, "DIALOG", 0, kMemberConstant},
    {0x98, "RESIZABLE", 0, kMemberConstant},
    {0x99, "TOOL", 0, kMemberConstant},
    {0x9A, "MESSAGEBOX", 0, kMemberConstant},
    {0x9B, "STANDARD", 0, kMemberConstant},
    {0x9C, "MAXIMIZED", 0, kMemberConstant},
    {0x9D, "NOSURFACE", 0, kMemberConstant},
    {0x9E, "FAKECHILD", 0, kMemberConstant},
    {0x9F, "NOSYSMENU", 0, kMemberConstant},
    {0xA0, "NOCAPTION", 0, kMemberConstant},
    {0xA1, "MINIMIZEBOX", 0, kMemberConstant},
    {0xA2, "MAXIMIZEBOX", 0, kMemberConstant},
    {0xA3, "MINIMIZED", 0, kMemberConstant},
    {0xA4, "ARROW", 0, kMemberConstant},
    {0xA5, "CROSS", 0, kMemberConstant},
    {0xA6, "IBEAM", 0, kMemberConstant},
    {0xA7, "NO", 0, kMemberConstant},
    {0xA8, "SIZEALL", 0, kMemberConstant},
    {0xA9, "SIZENESW", 0, kMemberConstant},
    {0xAA, "SIZENS", 0, kMemberConstant},
    {0xAB, "SIZENWSE", 0, kMemberConstant},
    {0xAC, "SIZEWE", 0, kMemberConstant},
    {0xAD, "UPARROW", 0, kMemberConstant},
    {0xAE, "WAIT", 0, kMemberConstant},
    {0xAF, "LEFTBUTTON", 0, kMemberConstant},
    {0xB0, "MIDDLEBUTTON", 0, kMemberConstant},
    {0xB1, "RIGHTBUTTON", 0, kMemberConstant},
    {0xB2, "STATICEDGE", 0, kMemberConstant},
    {0xB3, "TABSTOP", 0, kMemberConstant},
    {0xB4, "VSCROLL", 0, kMemberConstant},
    {0xB5, "HSCROLL", 0, kMemberConstant},
    {0xB6, "BORDER", 0, kMemberConstant},
    {0xB7, "OKF_SHIFT", 0, kMemberConstant},
    {0xB8, "OKF_CONTROL", 0, kMemberConstant},
    {0xB9, "OKF_ALT", 0, kMemberConstant},
    {0xBA, "COPYALL", 9, kMemberConstant},
    {0xBB, "BLENDING", 9, kMemberConstant},
    {0xBC, "INVERT", 9, kMemberConstant},
    {0xBD, "XOR", 9, kMemberConstant},
    {0xBE, "AND", 9, kMemberConstant},
    {0xBF, "OR", 9, kMemberConstant},
    {0xC0, "ADD", 9, kMemberConstant},
    {0xC1, "USEIMAGEPALETTE", 9, kMemberConstant},
    {0xC2, "USEIMAGEDEPTH", 9, kMemberConstant},
    {0xC3, "AUTOSIZE", 9, kMemberConstant},
    {0xC4, "BMP", 9, kMemberConstant},
    {0xC5, "JPEG", 9, kMemberConstant},
    {0xC6, "PNG", 9, kMemberConstant},
    {0xC7, "RED", 9, kMemberConstant},
    {0xC8, "GREEN", 9, kMemberConstant},
    {0xC9, "BLUE", 9, kMemberConstant},
    {0xCA, "WHITE", 9, kMemberConstant},
    {0xCB, "BLACK", 9, kMemberConstant},
    {0xCC, "LIGHTGRAY", 9, kMemberConstant},
    {0xCD, "DARKGRAY", 9, kMemberConstant},
};

// One value function per kMemberConstant row, in the same order as those rows: 58 rows from 0x94
// to 0xCD and 58 entries here. Adding a constant row means adding its entry at the same position.
// The casts keep values above INT32_MAX as their bit pattern in a signed int.
constexpr ConstantFn kWindowConstants[] = {
    ConstantInt<static_cast<int32_t>(0xDEB20005u)>,  // HIDDEN
    ConstantInt<static_cast<int32_t>(0xDEB20000u)>,  // NOBORDER
    ConstantInt<static_cast<int32_t>(0xAAD20000u)>,  // GAME
    ConstantInt<static_cast<int32_t>(0xAAD20001u)>,  // DIALOG
    ConstantInt<static_cast<int32_t>(0xAAD20002u)>,  // RESIZABLE
    ConstantInt<static_cast<int32_t>(0xAAD20003u)>,  // TOOL
    ConstantInt<static_cast<int32_t>(0xAAD20004u)>,  // MESSAGEBOX
    ConstantInt<static_cast<int32_t>(0xAAD20005u)>,  // STANDARD
    ConstantInt<static_cast<int32_t>(0xAAD20006u)>,  // MAXIMIZED
    ConstantInt<static_cast<int32_t>(0xAAD20007u)>,  // NOSURFACE
    ConstantInt<static_cast<int32_t>(0xAAD20008u)>,  // FAKECHILD
    ConstantInt<static_cast<int32_t>(0xAAD20009u)>,  // NOSYSMENU
    ConstantInt<static_cast<int32_t>(0xAAD2000Au)>,  // NOCAPTION
    ConstantInt<static_cast<int32_t>(0xAAD2000Bu)>,  // MINIMIZEBOX
    ConstantInt<static_cast<int32_t>(0xAAD2000Cu)>,  // MAXIMIZEBOX
    ConstantInt<static_cast<int32_t>(0xAAD2000Du)>,  // MINIMIZED
    ConstantInt<0>,  // ARROW
    ConstantInt<1>,  // CROSS
    ConstantInt<2>,  // IBEAM
    ConstantInt<3>,  // NO
    ConstantInt<4>,  // SIZEALL
    ConstantInt<5>,  // SIZENESW
    ConstantInt<6>,  // SIZENS
    ConstantInt<7>,  // SIZENWSE
    ConstantInt<8>,  // SIZEWE
    ConstantInt<9>,  // UPARROW
    ConstantInt<10>,  // WAIT
    ConstantInt<static_cast<int32_t>(0x89AF0001u)>,  // LEFTBUTTON
    ConstantInt<static_cast<int32_t>(0x89AF0002u)>,  // MIDDLEBUTTON
    ConstantInt<static_cast<int32_t>(0x89AF0003u)>,  // RIGHTBUTTON
    ConstantInt<static_cast<int32_t>(0xDEB10002u)>,  // STATICEDGE
    ConstantInt<static_cast<int32_t>(0xDEB00001u)>,  // TABSTOP
    ConstantInt<static_cast<int32_t>(0xDEB00003u)>,  // VSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00004u)>,  // HSCROLL
    ConstantInt<static_cast<int32_t>(0xDEB00006u)>,  // BORDER
    ConstantInt<1>,  // OKF_SHIFT
    ConstantInt<2>,  // OKF_CONTROL
    ConstantInt<4>,  // OKF_ALT
    ConstantInt<0>,  // COPYALL
    ConstantInt<1>,  // BLENDING
    ConstantInt<2>,  // INVERT
    ConstantInt<3>,  // XOR
    ConstantInt<4>,  // AND
    ConstantInt<5>,  // OR
    ConstantInt<9>,  // ADD
    ConstantInt<static_cast<int32_t>(0xABCD0020u)>,  // USEIMAGEPALETTE
    ConstantInt<static_cast<int32_t>(0xABCD0010u)>,  // USEIMAGEDEPTH
    ConstantInt<static_cast<int32_t>(0xABCD0040u)>,  // AUTOSIZE
    ConstantInt<542133570>,  // BMP
    ConstantInt<1195724874>,  // JPEG
    ConstantInt<541544016>,  // PNG
    ConstantInt<16711680>,  // RED
    ConstantInt<65280>,  // GREEN
    ConstantInt<255>,  // BLUE
    ConstantInt<16777215>,  // WHITE
    ConstantInt<0>,  // BLACK
    ConstantInt<12632256>,  // LIGHTGRAY
    ConstantInt<8421504>,  // DARKGRAY
};

// Window's own attribute table (tag 0xAAD00000, group 2: the kind flags): index n is 0x4 << n.
constexpr uint32_t kKindTable[16] = {0x4,   0x8,   0x10,   0x20,   0x40,   0x80,   0x100,  0x200,
                                     0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000};

// Error codes given to Raise: the native window cannot be made, an image argument cannot become a
// surface (MemberSetShape catches this one), GetSurface on a window without a surface, Input
// called while another Input runs, and DoModal on a window without the FAKECHILD kind.
constexpr int kErrCannotCreate = 8;
constexpr int kErrImage = 9;
constexpr int kErrNoSurface = 10;
constexpr int kErrInputRunning = 67;
constexpr int kErrNotFakeChild = 105;

// Indexed by the native button number after it is clamped to 0..3, giving the LEFTBUTTON,
// MIDDLEBUTTON and RIGHTBUTTON values a script compares with; slot 0 is never posted because
// button 0 returns before Post.
constexpr int32_t kButtonConstants[4] = {0, static_cast<int32_t>(0x89AF0001u), static_cast<int32_t>(0x89AF0002u),
                                         static_cast<int32_t>(0x89AF0003u)};

}  // namespace

// Ties the class code, member table, split point and constants together; the lambda is the factory
// the interpreter calls for each new Window, and the object it returns with new is handed to the
// caller.
extern const ClassDefinition kWindowClass = {
    kClassWindow, kWindowTable, std::size(kWindowTable), kWindowSplit, kWindowConstants, std::size(kWindowConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIWindow(x, d); },
};

// ---- the manager ----

CWindowManager& WindowManagerOf(CInterpretor& x) {
    // The extension name under which the single manager of each interpreter is stored.
    static const std::string kName = "windows";
    auto* manager = static_cast<CWindowManager*>(x.Extension(kName));
    // The first call makes the manager, registers it as a dispatch hook and gives ownership to the
    // interpreter. The raw pointer is read before the std::move, since owned is empty afterwards;
    // it stays valid as long as the extension is kept.
    if (manager == nullptr) {
        auto owned = std::make_unique<CWindowManager>(x);
        manager = owned.get();
        x.AddDispatchHook(manager);
        x.SetExtension(kName, std::move(owned));
    }
    return *manager;
}

// Queues a close (not host-destroyed) and sets m_runEvents, so Turn first runs the pending events,
// among them the OnClose just posted, and only then closes the window.
void CWindowManager::CloseAfterDispatch(CIWindow* window) {
    Action a{CValue(), false};
    // The window is held through a CValue reference; if a handler deletes the window before Turn,
    // the reference comes back null and the action is skipped.
    a.window.SetObject(window);
    m_actions.push_back(std::move(a));
    m_runEvents = true;
}

// Used when the native window is already gone; it does not ask for pending events to run first.
void CWindowManager::DeleteAfterDispatch(CIWindow* window) {
    Action a{CValue(), true};
    a.window.SetObject(window);
    m_actions.push_back(std::move(a));
}

// Returns at once when nothing is queued. The queue is taken by move before events run, so actions
// queued by those handlers land in a fresh list and wait for a later Turn rather than changing the
// vector being walked.
void CWindowManager::Turn() {
    if (!m_runEvents && m_actions.empty()) return;
    std::vector<Action> actions = std::move(m_actions);
    // A moved-from vector has no guaranteed contents, so it is cleared explicitly before new
    // actions are appended.
    m_actions.clear();
    if (m_runEvents) {
        m_runEvents = false;
        m_x.RunPendingEvents();
    }
    for (Action& a : actions) {
        auto* window = static_cast<CIWindow*>(a.window.Object());
        // The reference is dropped before deleting, so the CValue does not still point at a
        // destroyed object.
        a.window.Release();
        if (window == nullptr) continue;  // a handler deleted it meanwhile
        // A top-level window that the user or the host closes ends the program; windows the
        // script deletes do not.
        const bool endsProgram = window->ParentWindow() == nullptr;
        // A window whose native side the host destroyed is deleted directly; a closed window goes
        // through CloseNow, which releases mouse capture first.
        if (a.destroyedByHost) {
            m_x.DeleteObject(window);
        } else {
            window->CloseNow();
        }
        if (endsProgram) m_x.SetPendingError(0);
    }
}

// Moves the window to the end, keeping the vector ordered from least to most recently activated
// with each window at most once.
void CWindowManager::Activated(CIWindow* window) {
    m_activation.erase(std::remove(m_activation.begin(), m_activation.end(), window), m_activation.end());
    m_activation.push_back(window);
}

// Called from Destroy so neither the activation order nor the modal stack keeps a pointer to a
// destroyed window.
void CWindowManager::Forget(CIWindow* window) {
    m_activation.erase(std::remove(m_activation.begin(), m_activation.end(), window), m_activation.end());
    m_modal.erase(std::remove(m_modal.begin(), m_modal.end(), window), m_modal.end());
}

// Walks from the most recent activation backwards, skipping except and any window whose Exists()
// is false; returns nullptr when none is left. Destroy uses it to choose the next current window.
CIWindow* CWindowManager::LastActive(const CIWindow* except) const {
    for (auto it = m_activation.rbegin(); it != m_activation.rend(); ++it) {
        if (*it != except && (*it)->Exists()) return *it;
    }
    return nullptr;
}

// ---- CIWindow ----

CIWindow::CIWindow(CInterpretor& x, ClassDescriptor& d) : CIChildWindow(x, d) {
    // Defaults before argument parsing: the standard kind and a visible style, both changed by the
    // attributes Construct parses.
    m_kind = kKindStandard;
    m_style = kWsVisible;
    // Registers the 16-entry kind table under its tag, so the kind attributes given to the
    // constructor can be turned into m_kind bits.
    AddAttributeTable(kKindTable, 0xAAD00000, 16);
}

CIWindow::~CIWindow() = default;

void CIWindow::Construct() {
    CInterpretor& x = *m_interpreter;
    std::vector<const CValue*> extras;
    // Arguments the parser cannot place are appended to extras for the loop below.
    ParseArguments(0x8000FFFF, &extras);
    // What the parser could not place: a menu, the background colour, the surface depth.
    bool backgroundGiven = false;
    uint32_t background = 0;
    int depth = 0;
    int numbers = 0;
    // Menu objects go to m_menu wherever they appear; the first number is the background colour,
    // the second the surface depth, and a third number or any other type raises. Example:
    // arguments 0xFF0000 and 16 give a stored background of 0x0000FF and a depth of 16.
    for (const CValue* v : extras) {
        if (v->Type() == VALUE_OBJECT && v->Object()->ClassCode() == kClassMenu) {
            m_menu.SetObject(v->Object());
            continue;
        }
        if (v->Type() != VALUE_INTEGER && v->Type() != VALUE_FLOAT) Raise(kErrArgumentType);
        if (numbers == 0) {
            // Masked to 24 bits, then red and blue swapped for the BGR order the window keeps
            // internally: 0x12345678 becomes 0x345678, then 0x785634.
            background = SwapRedBlue(static_cast<uint32_t>(v->GetInt()) & 0xFFFFFF);
            backgroundGiven = true;
        } else if (numbers == 1) {
            depth = v->GetInt();
        } else {
            Raise(kErrArgumentType);
        }
        ++numbers;
    }
    Platform* host = x.Host();
    // NeedWindows is called before host->windows is read; no host or no window system raises
    // kErrCannotCreate.
    if (host != nullptr) host->NeedWindows();
    IWindowSystem* system = host != nullptr ? host->windows.get() : nullptr;
    if (system == nullptr) Raise(kErrCannotCreate);
    // An unset size becomes 640x480 and a negative one 0; an unset position centres the client
    // area, so 640x480 on a 1920x1080 screen lands at 640, 300.
    if (m_width == kAbsent) m_width = 640;
    if (m_height == kAbsent) m_height = 480;
    m_width = std::max(0, m_width);
    m_height = std::max(0, m_height);
    if (m_x == kAbsent) m_x = (system->ScreenWidth() - m_width) / 2;
    if (m_y == kAbsent) m_y = (system->ScreenHeight() - m_height) / 2;

    // Runs before the default colour is picked because it clears kind bits (GAME removes DIALOG,
    // for example), and the test below reads m_kind afterwards.
    ComposeStyle(backgroundGiven);
    if (!backgroundGiven) {
        // A dialog that is not a game window defaults to the system button face colour.
        if ((m_kind & kKindDialog) != 0 && (m_kind & kKindGame) == 0) {
            background = kSysColorButtonFace;
        } else {
            // The default window colour of the program's module.
            background = 0x00FFFFFF;
            if (CPackReader* reader = x.Reader(); reader != nullptr && !reader->Modules().empty()) {
                // The current module tag is clamped to the last module: with 3 modules and tag 5
                // the colour comes from module 2. That colour is masked but not red/blue swapped.
                const size_t tag = std::min<size_t>(x.m_currentModuleTag, reader->Modules().size() - 1);
                background = reader->Modules()[tag]->WindowColor() & 0xFFFFFF;
            }
        }
    }
    m_backColor = background;
    // The native window must exist first: CreateSurface reads its client rectangle and the menu
    // bar is attached to it.
    CreateNative();
    AttachMenuBar(m_menu.Object(), *this);
    // NOSURFACE leaves Surface() null; drawing members are then ignored and GetSurface raises.
    if ((m_kind & kKindNoSurface) == 0) CreateSurface(depth);
    if (CISurface* s = Surface()) {
        s->SetBackgroundColorValue(background);
        s->FillWithBackground();
    }
    // The native background is filled too, then the surface, already filled with the same colour,
    // is painted over it.
    Native()->FillBackground(background);
    if (CISurface* s = Surface()) s->PaintAll();
    // Registering with the parent lets the parent's Destroy reach this window.
    if (m_parent != nullptr) m_parent->AddChild(this);

    // Shown at the next refresh; a window to be shown becomes the current window.
    if ((m_kind & kKindHidden) == 0) {
        // MINIMIZED is tested first, so it wins when both it and MAXIMIZED are set. The window
        // becomes current now, while activation waits for Redraw through m_activateOnShow.
        RequestShowCommand((m_kind & kKindMinimized) ? 2 : (m_kind & kKindMaximized) ? kSwShowMaximized : kSwShowNormal);
        m_activateOnShow = true;
        x.SetCurrentWindow(this);
        WindowManagerOf(x).Activated(this);
    }
    RequestRedraw();
    // The window's own scroll bars, as ScrollBar objects the script can ask for.
    if ((m_style & kWsHScroll) != 0) m_hBar.SetObject(CreateWindowScrollBar(x, *this, false));
    if ((m_style & kWsVScroll) != 0) m_vBar.SetObject(CreateWindowScrollBar(x, *this, true));
    // Runs last, after every step that can raise has passed.
    Register();
}

// The Windows styles of the window from its attributes and kind flags.
void CIWindow::ComposeStyle(bool backgroundGiven) {
    (void)backgroundGiven;
    // Starts from the style parsing left (visible plus any attribute bits). A caption is always
    // added, then removed again by GAME or NOCAPTION.
    uint32_t style = m_style;
    // A reference: the kind bits cleared below change m_kind itself, which Construct and
    // CreateNative read afterwards.
    uint32_t& k = m_kind;
    // Taken before the kinds are applied, so a BORDER attribute still sets the border at the end
    // even if a kind left it out.
    const bool borderAttribute = (style & kWsBorder) != 0;
    style |= kWsCaption;
    uint32_t ex = 0;
    // The kinds are checked in the order game, dialog, tool, message box, standard, and each
    // clears the kinds that would conflict with it: GAME|DIALOG yields a captionless popup game
    // window, and DIALOG|STANDARD yields a dialog.
    if (k & kKindGame) {
        style &= ~kWsCaption;
        style |= kWsPopup | kWsClipChildren;
        k &= ~(kKindDialog | kKindTool | kKindMessageBox | kKindStandard);
    }
    if (k & kKindDialog) {
        ex = kWsExDlgModalFrame | kWsExControlParent;
        style |= kWsPopup | kWsClipChildren | kWsBorder | kWsSysMenu;
        if (k & kKindResizable) style |= kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox;
        k &= ~(kKindMessageBox | kKindStandard);
    }
    if (k & kKindTool) {
        style |= kWsPopup | kWsClipChildren | kWsBorder;
        ex |= kWsExToolWindow;
        if (k & kKindResizable) style |= kWsThickFrame;
    }
    if (k & kKindMessageBox) {
        style |= kWsPopup | kWsClipChildren | kWsCaption | kWsSysMenu;
        k &= ~(kKindStandard | kKindDialog);
    }
    if (k & kKindStandard) {
        style |= kWsPopup | kWsClipChildren | kWsBorder | kWsSysMenu;
        if (k & kKindResizable) style |= kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox;
    }
    // The single flags come after the kinds so they override them: NOSYSMENU and NOCAPTION remove
    // bits a kind added, and the others add theirs.
    if (k & kKindNoSysMenu) style &= ~kWsSysMenu;
    if (k & kKindNoCaption) style &= ~kWsCaption;
    if (borderAttribute) style |= kWsBorder;
    if (k & kKindMinimizeBox) style |= kWsMinimizeBox;
    if (k & kKindMaximizeBox) style |= kWsMaximizeBox;
    if (k & kKindMinimized) style |= kWsMinimize;
    if (k & kKindMaximized) style |= kWsMaximize;
    if (k & kKindResizable) style |= kWsThickFrame;
    // Inside a parent the popup style is replaced by child plus clip-siblings; CreateNative later
    // drops the child bit again for FAKECHILD windows.
    if (m_parent != nullptr) {
        style &= ~(kWsPopup | kWsChild | kWsClipSiblings);
        style |= kWsChild | kWsClipSiblings;
    }
    // m_hasCaption puts the caption back even after GAME or NOCAPTION took it away.
    if (m_hasCaption) style |= kWsCaption;
    m_style = style;
    m_exStyle = ex;
}

void CIWindow::CreateNative() {
    CInterpretor& x = *m_interpreter;
    // Assumes a host with a window system; Construct has already raised when either is missing.
    IWindowSystem& system = *x.Host()->windows;
    // A fake child is an owned window, not a child inside its parent.
    if (m_parent == nullptr || (m_kind & kKindFakeChild) != 0) m_style &= ~kWsChild;
    // The hidden kind decides the visible bit, overriding what ComposeStyle left.
    if (m_kind & kKindHidden) {
        m_style &= ~kWsVisible;
    } else {
        m_style |= kWsVisible;
    }
    if (m_kind & kKindNoBorder) m_style &= ~kWsBorder;
    // Frame sizes come from the final style and the menu bar; ClientX, ClientY, OuterSize and the
    // border-size members all read them.
    system.FrameSizes(m_style, m_exStyle, IsMenuBar(m_menu.Object()), m_frameLeft, m_frameTop, m_frameRight,
                      m_frameBottom);
    NativeWindowParams params;
    // Visible, minimized and maximized are left out at creation; Construct applies them later
    // through RequestShowCommand.
    params.style = m_style & ~(kWsVisible | kWsMinimize | kWsMaximize);
    params.exStyle = m_exStyle;
    params.parent = m_parent != nullptr ? m_parent->Native() : nullptr;
    params.x = ClientX();
    params.y = ClientY();
    params.width = m_width;
    params.height = m_height;
    params.title = m_caption;
    params.hasMenu = IsMenuBar(m_menu.Object());
    std::unique_ptr<INativeWindow> native = system.CreateNativeWindow(params, this);
    if (!native) Raise(kErrCannotCreate);
    // The reported values start equal to the requested ones, so a first resize or move event
    // carrying those same values posts no handler.
    m_reportedWidth = m_width;
    m_reportedHeight = m_height;
    m_reportedX = m_x;
    m_reportedY = m_y;
    SetNative(std::move(native));
}

// Recomputes the frame sizes when a menu bar is added or removed; does nothing before the native
// window exists.
void CIWindow::MenuBarChanged(bool present) {
    Platform* host = m_interpreter->Host();
    if (host == nullptr || !host->windows || Native() == nullptr) return;
    host->windows->FrameSizes(m_style, m_exStyle, present, m_frameLeft, m_frameTop, m_frameRight, m_frameBottom);
}

void CIWindow::CreateSurface(int depth) {
    CInterpretor& x = *m_interpreter;
    const cRect client = Native()->ClientRect();
    // An empty client rectangle falls back to the requested size, and either way the surface is at
    // least 1x1.
    const int w = client.Empty() ? m_width : client.w;
    const int h = client.Empty() ? m_height : client.h;
    // Only the five depths count as given.
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) depth = 0;
    CISurface* surface = CISurface::CreateForWindow(x, std::max(1, w), std::max(1, h), depth, 8);
    // The surface learns its owner and the window keeps a reference to it; the window's text
    // colour and font then become the surface's pen colour and font.
    surface->AttachOwner(this);
    m_surfaceRef.SetObject(surface);
    surface->SetPenColorValue(m_textColor);
    surface->SetFontFromOwner(FontObject());
}

void CIWindow::Destroy(uint32_t flags) {
    CInterpretor& x = *m_interpreter;
    CWindowManager& manager = WindowManagerOf(x);
    // The window stops being current first, so the check after LoseNative knows it must pick
    // another.
    if (x.CurrentWindow() == this) x.SetCurrentWindow(nullptr);
    // Removes the window from the modal stack and activates its parent if it was modal.
    EndModal();
    if (INativeWindow* native = Native(); native != nullptr && native->HasMouseCapture()) native->CaptureMouse(false);
    // The windows and controls inside go first.
    std::vector<CValue> children(m_children.size());
    for (size_t i = 0; i < m_children.size(); ++i) children[i].SetObject(m_children[i]);
    m_children.clear();
    for (CValue& c : children) {
        if (CIBaseClassImpl* child = c.Object()) {
            c.Release();
            child->Destroy(0);
        }
    }
    // Unlinks from the parent's child list, so the parent never holds a pointer to a destroyed
    // child.
    if (CIBaseClassImpl* parent = m_parentRef.Object(); parent != nullptr) static_cast<CIWindow*>(parent)->RemoveChild(this);
    manager.Forget(this);
    // Recorded before LoseNative, since afterwards Native() is null.
    const bool hadWindow = Native() != nullptr;
    LoseNative();
    // Only a window that had a native side hands the current window on, to the most recently
    // activated other window, and not while the interpreter shuts down.
    if (hadWindow && x.CurrentWindow() == nullptr && !x.ShuttingDown()) x.SetCurrentWindow(manager.LastActive(this));
    if (CISurface* s = Surface()) {
        // The surface may still be referenced elsewhere; detaching it means it no longer points
        // back at this window.
        s->DetachOwner();
        m_surfaceRef.Release();
    }
    m_hooks.clear();
    m_hBar.Release();
    m_vBar.Release();
    CIChildWindow::Destroy(flags);
}

// When the object asked about is this window's surface, the window detaches and drops it before
// the base class answers; Surface() is null from then on.
bool CIWindow::DependsOn(CIBaseClassImpl* object) {
    if (object != nullptr && object == m_surfaceRef.Object()) {
        Surface()->DetachOwner();
        m_surfaceRef.Release();
    }
    return CIChildWindow::DependsOn(object);
}

// Removes every occurrence of the hook.
void CIWindow::RemoveHook(IWindowHook* hook) { m_hooks.erase(std::remove(m_hooks.begin(), m_hooks.end(), hook), m_hooks.end()); }

void CIWindow::RemoveChild(CIChildWindow* child) {
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
}

INativeWindow* CIWindow::FirstTopLevelNative(CInterpretor& x) {
    // The object list holds the newest first: the last top-level window in it is the oldest.
    INativeWindow* found = nullptr;
    // Each match overwrites found, so the last top-level window with a native side in the list is
    // returned.
    for (CIBaseClassImpl* o = x.FirstObject(kClassWindow); o != nullptr; o = o->m_nextInClass) {
        auto* w = static_cast<CIWindow*>(o);
        if (w->Alive() && w->ParentWindow() == nullptr && w->Native() != nullptr) found = w->Native();
    }
    return found;
}

void CIWindow::CloseNow() {
    // Mouse capture is released before deletion so the captured native window does not keep the
    // mouse.
    if (INativeWindow* native = Native(); native != nullptr && native->HasMouseCapture()) native->CaptureMouse(false);
    m_interpreter->DeleteObject(this);
}

// ---- colours and fonts reach the surface ----

void CIWindow::SetTextColorValue(uint32_t bgr) {
    // Stored in BGR order and mirrored onto the surface's pen colour.
    m_textColor = bgr;
    if (CISurface* s = Surface()) s->SetPenColorValue(bgr);
}

// Stored in BGR order and mirrored onto the surface's background colour.
void CIWindow::SetBackColorValue(uint32_t bgr) {
    m_backColor = bgr;
    if (CISurface* s = Surface()) s->SetBackgroundColorValue(bgr);
}

// The surface calls these with RGB values: 0x00FF00AA is masked to 0xFF00AA and swapped to
// 0xAA00FF before being stored.
void CIWindow::OwnerSetPenColor(uint32_t rgb) { SetTextColorValue(SwapRedBlue(rgb & 0xFFFFFF)); }

void CIWindow::OwnerSetBackgroundColor(uint32_t rgb) { SetBackColorValue(SwapRedBlue(rgb & 0xFFFFFF)); }

// The base class keeps the font; the surface gets it too so its text matches the window's.
void CIWindow::SetFontObject(CIBaseClassImpl* font) {
    CIChildWindow::SetFontObject(font);
    if (CISurface* s = Surface()) s->SetFontFromOwner(font);
}

// ---- size ----

void CIWindow::ResizeSurfaceTo(int width, int height) {
    // Ignored while m_resizing is set around full-screen switches, so resize events sent during
    // the switch leave the surface alone; also ignored without a surface or with a non-positive
    // size, and a surface of the same size is not touched.
    if (m_resizing) return;
    CISurface* s = Surface();
    if (s == nullptr || width <= 0 || height <= 0) return;
    if (s->Width() != width || s->Height() != height) s->ResizeForWindow(width, height);
}

void CIWindow::ApplySize(int width, int height, bool now) {
    CIChildWindow::ApplySize(width, height, now);
    if (m_fullScreen) return;  // the surface keeps the size full screen shows
    ResizeSurfaceTo(m_width, m_height);
}

// Client size plus frames: 640x480 with frames of 8 left, 31 top, 8 right and 8 bottom gives
// 656x519.
void CIWindow::OuterSize(int& w, int& h) const {
    w = m_width + m_frameLeft + m_frameRight;
    h = m_height + m_frameTop + m_frameBottom;
}

// Limits are outer sizes; a maximum of 0xFFFFFFFF means no limit, which limit turns into INT_MAX.
void CIWindow::ApplySizeLimits() {
    // Outer sizes; a minimum above its maximum swaps places with it.
    auto limit = [](uint32_t v) { return v == 0xFFFFFFFF ? int64_t{INT_MAX} : static_cast<int64_t>(v); };
    // A minimum width above the maximum swaps with it: minimum 800 and maximum 600 become minimum
    // 600 and maximum 800. Heights are handled the same way below.
    if (m_minWidth > limit(m_maxWidth)) {
        const auto max = static_cast<int>(limit(m_maxWidth));
        m_maxWidth = static_cast<uint32_t>(m_minWidth);
        m_minWidth = max;
    }
    if (m_minHeight > limit(m_maxHeight)) {
        const auto max = static_cast<int>(limit(m_maxHeight));
        m_maxHeight = static_cast<uint32_t>(m_minHeight);
        m_minHeight = max;
    }
    // 64-bit values keep INT_MAX minus a frame and other differences from overflowing.
    const int64_t loW = m_minWidth, hiW = limit(m_maxWidth), loH = m_minHeight, hiH = limit(m_maxHeight);
    int outerW, outerH;
    OuterSize(outerW, outerH);
    const int frameW = m_frameLeft + m_frameRight, frameH = m_frameTop + m_frameBottom;
    const int64_t newW = std::clamp<int64_t>(outerW, loW, hiW);
    const int64_t newH = std::clamp<int64_t>(outerH, loH, hiH);
    if (INativeWindow* native = Native()) {
        // The native window takes client limits: each outer limit less the frame, never below 0.
        native->SetSizeLimits(static_cast<int>(std::max<int64_t>(0, loW - frameW)),
                              static_cast<int>(std::max<int64_t>(0, loH - frameH)),
                              static_cast<int>(std::clamp<int64_t>(hiW - frameW, 0, INT_MAX)),
                              static_cast<int>(std::clamp<int64_t>(hiH - frameH, 0, INT_MAX)));
    }
    // When the current outer size is outside the limits, the client size follows. Example: frames
    // 16 wide, minimum 800 and client 640: outer 656 is clamped to 800, so the client becomes 784.
    if (newW != outerW || newH != outerH) {
        m_width = static_cast<int>(std::max<int64_t>(0, newW - frameW));
        m_height = static_cast<int>(std::max<int64_t>(0, newH - frameH));
        RequestSize();
        ResizeSurfaceTo(m_width, m_height);
    }
}

// ---- the deferred changes, with the first showing ----

void CIWindow::Redraw() {
    // Read before the base Redraw applies the pending show, since afterwards it can no longer be
    // asked.
    const bool showing = HasPendingShow();
    CIChildWindow::Redraw();
    INativeWindow* native = Native();
    if (native == nullptr) return;
    // Activates only on the first showing after Construct set m_activateOnShow, and only once the
    // native window is really visible.
    if (showing && m_activateOnShow && native->IsVisible()) {
        m_activateOnShow = false;
        native->Activate();
    }
}

// ---- events ----

void CIWindow::Post(FunctionInfo* handler, bool coalesced, std::initializer_list<CValue> args) {
    // No handler assigned means nothing to post.
    if (handler == nullptr) return;
    CValue self;
    self.SetObject(this);
    // The window itself is always the first argument; at most seven more follow and any beyond
    // that are dropped. The argument CValues live until the call returns.
    const CValue* pointers[8] = {&self};
    int count = 1;
    for (const CValue& a : args) {
        if (count < 8) pointers[count++] = &a;
    }
    // Size, move, close, minimize, maximize and display-change events take the coalesced path;
    // mouse, key, focus and drop events take the plain one.
    if (coalesced) {
        m_interpreter->PostEventCoalesced(handler, this, pointers, count);
    } else {
        m_interpreter->PostEvent(handler, this, pointers, count);
    }
}

namespace {
// Small builders for the handler argument lists of OnWindowEvent and the surface calls of
// MemberInput.
CValue Int(int32_t v) {
    CValue c;
    c.SetInt(v);
    return c;
}
CValue Text(std::string_view s) {
    CValue c;
    c.SetString(s);
    return c;
}
}  // namespace

bool CIWindow::ModalBlocks(WindowEventKind kind) const {
    const auto& modal = WindowManagerOf(*m_interpreter).ModalStack();
    // DoModal inserts at the front, so the front is the modal window currently on top; only it, or
    // any window when the stack is empty, gets every event.
    if (modal.empty() || modal.front() == this) return false;
    // Another window is modal: clicks, the close box and activation are swallowed here;
    // painting goes on.
    switch (kind) {
        case WindowEventKind::kMouseDown:
        case WindowEventKind::kDoubleClick:
        case WindowEventKind::kCloseRequest:
        case WindowEventKind::kActivated: return true;
        default: return false;
    }
}

bool CIWindow::OnWindowEvent(INativeWindow& window, const WindowEvent& e) {
    CInterpretor& x = *m_interpreter;
    // Events for another native window, or any event during shutdown, are ignored. Every path of
    // this function returns false.
    if (&window != Native() || x.ShuttingDown()) return false;
    if (ModalBlocks(e.kind)) return false;
    // Hooks are walked over a copy, so a hook may remove itself or others while being called; a
    // hook returning true consumes the event.
    for (IWindowHook* hook : std::vector<IWindowHook*>(m_hooks)) {
        if (hook->HandleWindowEvent(*this, e)) return false;
    }
    CWindowManager& manager = WindowManagerOf(x);
    switch (e.kind) {
        case WindowEventKind::kCloseRequest:
            Post(m_onClose, true, {});
            // With auto close the pending events run and the window goes, right after this
            // dispatch; without it the close box only tells the script.
            if (m_autoClose) manager.CloseAfterDispatch(this);
            return false;
        case WindowEventKind::kDestroyed:
            // The native side is gone: the window drops it and queues its own deletion for after
            // the dispatch.
            LoseNative();
            manager.DeleteAfterDispatch(this);
            return false;
        case WindowEventKind::kResized: {
            // Minimized windows report no size; an unchanged size posts nothing.
            if (window.IsMinimized()) return false;
            if (e.width == m_reportedWidth && e.height == m_reportedHeight) return false;
            m_reportedWidth = e.width;
            m_reportedHeight = e.height;
            m_width = e.width;
            m_height = e.height;
            Post(m_onSize, true, {Int(e.width), Int(e.height)});
            // The OnSize handler runs right after this dispatch, and the surface is resized to
            // match the new client size.
            manager.RunEventsAfterDispatch();
            ResizeSurfaceTo(e.width, e.height);
            return false;
        }
        case WindowEventKind::kMoved: {
            // The event gives the outer position; subtracting the frame gives the client position:
            // e.x 100 with frameLeft 8 stores 92.
            const int nx = e.x - m_frameLeft, ny = e.y - m_frameTop;
            if (nx == m_reportedX && ny == m_reportedY) return false;
            m_reportedX = m_x = nx;
            m_reportedY = m_y = ny;
            Post(m_onMove, true, {Int(nx), Int(ny)});
            return false;
        }
        case WindowEventKind::kMinimized: Post(m_onMinimize, true, {}); return false;
        case WindowEventKind::kMaximized: Post(m_onMaximize, true, {}); return false;
        case WindowEventKind::kMouseDown:
        case WindowEventKind::kMouseUp:
        case WindowEventKind::kDoubleClick: {
            FunctionInfo* handler = e.kind == WindowEventKind::kMouseDown ? m_onMouseDown
                                    : e.kind == WindowEventKind::kMouseUp ? m_onMouseUp
                                                                          : m_onDblClick;
            // A button above 3 counts as 3, the right button; 0 or negative is ignored.
            const int button = std::clamp(e.button, 0, 3);
            if (button == 0) return false;
            // Coordinates are cut to 16 bits with sign, so 65535 arrives as -1; positions left of
            // or above the client area come out negative.
            Post(handler, false, {Int(static_cast<int16_t>(e.x)), Int(static_cast<int16_t>(e.y)), Int(kButtonConstants[button])});
            return false;
        }
        case WindowEventKind::kMouseMove:
            Post(m_onMouseMove, false, {Int(static_cast<int16_t>(e.x)), Int(static_cast<int16_t>(e.y))});
            return false;
        case WindowEventKind::kMouseWheel: Post(m_onMouseWheel, false, {Int(static_cast<int16_t>(e.delta))}); return false;
        case WindowEventKind::kKeyDown:
        case WindowEventKind::kKeyUp: {
            FunctionInfo* handler = e.kind == WindowEventKind::kKeyDown ? m_onKeyDown : m_onKeyUp;
            // Only the low three modifier bits are passed, the same values as OKF_SHIFT 1,
            // OKF_CONTROL 2 and OKF_ALT 4.
            Post(handler, false, {Int(static_cast<int32_t>(e.key)), Int(static_cast<int32_t>(e.modifiers & 7))});
            return false;
        }
        case WindowEventKind::kCharacter:
            // Characters are kept only while Input runs, and only their low byte; MemberInput
            // reads them from m_inputChars.
            if (m_inputActive) m_inputChars.push_back(static_cast<char>(e.character & 0xFF));
            return false;
        case WindowEventKind::kFocusIn:
            // Gaining focus makes the window current and the most recently activated one before
            // OnSetFocus is posted.
            x.SetCurrentWindow(this);
            manager.Activated(this);
            Post(m_onSetFocus, false, {});
            return false;
        case WindowEventKind::kFocusOut: Post(m_onKillFocus, false, {}); return false;
        case WindowEventKind::kActivated:
            x.SetCurrentWindow(this);
            manager.Activated(this);
            return false;
        case WindowEventKind::kShown:
            // What the surface holds is what the window shows.
            if (CISurface* s = Surface()) s->PaintAll();
            return false;
        case WindowEventKind::kDropFiles:
            for (const std::string& file : e.files) {
                // One handler call per dropped file, with the name cut to 259 characters and the
                // drop point.
                Post(m_onDropFile, false, {Text(std::string_view(file).substr(0, 259)), Int(e.x), Int(e.y)});
            }
            return false;
        case WindowEventKind::kCommand:
            // A menu item of the window's bar was chosen.
            DispatchMenuCommand(x, e.key);
            return false;
        case WindowEventKind::kDisplayChange:
            Post(m_onDisplayChange, true, {Int(e.x), Int(e.width), Int(e.height)});
            return false;
        default: return false;
    }
}

// ---- modality ----

void CIWindow::EndModal() {
    // Does nothing unless DoModal made this window modal; afterwards the parent's native window,
    // if any, is activated.
    if (!m_modal) return;
    auto& stack = WindowManagerOf(*m_interpreter).ModalStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    m_modal = false;
    if (CIBaseClassImpl* parent = m_parentRef.Object()) {
        if (INativeWindow* native = static_cast<CIWindow*>(parent)->Native()) native->Activate();
    }
}

// ---- members ----

void CIWindow::CallSurface(uint32_t member, std::initializer_list<CValue> args, CValue* result) {
    CISurface* s = Surface();
    if (s == nullptr) return;
    CInterpretor& x = *m_interpreter;
    // The surface reads its arguments from the current frame: lend it one with these values
    // and give the caller's back afterwards.
    const int level = x.m_argLevel;
    // The surface reads its arguments from the current frame, so the first 16 slots and the
    // argument count are saved, the given values are copied into slots from 0 and the count is set
    // to their number.
    CValue* frame = x.ArgFrame(level);
    const int savedCount = x.ArgCount();
    CValue saved[16];
    for (int i = 0; i < 16; ++i) saved[i].CopyFrom(frame[i]);
    int n = 0;
    for (const CValue& a : args) frame[n++].CopyFrom(a);
    x.SetArgCount(level, n);
    CValue scratch;
    CValue& out = x.Result();
    // The interpreter's result is saved and restored, so the caller's result survives; result
    // receives the surface's value only when it is not null.
    scratch.CopyFrom(out);
    try {
        s->Invoke(member);
    } catch (...) {
        for (int i = 0; i < 16; ++i) frame[i].CopyFrom(saved[i]);
        x.SetArgCount(level, savedCount);
        throw;
    }
    if (result != nullptr) result->CopyFrom(out);
    out.CopyFrom(scratch);
    for (int i = 0; i < 16; ++i) frame[i].CopyFrom(saved[i]);
    x.SetArgCount(level, savedCount);
}

// Builds a Surface object the way a script constructor would with one argument, taken from slot
// index; raises kErrImage when the Surface class is not available.
CISurface* CIWindow::ImageArgument(int index) {
    CInterpretor& x = *m_interpreter;
    ClassDescriptor* d = x.Descriptor(kClassSurface);
    if (d == nullptr || d->create == nullptr) Raise(kErrImage);
    const int level = x.m_argLevel;
    CValue* frame = x.ArgFrame(level);
    const int savedCount = x.ArgCount();
    CValue saved;
    saved.CopyFrom(frame[0]);
    frame[0].CopyFrom(frame[index]);
    x.SetArgCount(level, 1);
    auto* surface = static_cast<CISurface*>(d->create(x, *d));
    try {
        // A construction that raises leaves the frame restored and the half-built surface
        // destroyed. A returned surface belongs to the caller, who must Destroy it.
        surface->Construct();
    } catch (...) {
        frame[0].CopyFrom(saved);
        x.SetArgCount(level, savedCount);
        surface->Destroy(0);
        throw;
    }
    frame[0].CopyFrom(saved);
    x.SetArgCount(level, savedCount);
    return surface;
}

void CIWindow::MemberSetCursor() {
    CInterpretor& x = *m_interpreter;
    RequireWindow();
    INativeWindow* native = Native();
    const CValue& a = x.Arg(0);
    // Numbers 0..10, ARROW to WAIT, pick a system cursor; any other number is ignored.
    if (a.Type() == VALUE_INTEGER || a.Type() == VALUE_FLOAT) {
        const int n = a.GetInt();
        if (n >= 0 && n <= 10 && native != nullptr) native->SetCursor(static_cast<SystemCursor>(n));
        return;
    }
    // For image cursors, argument 1 is the transparent colour in RGB (swapped to BGR here) and
    // arguments 2 and 3 the hot spot, all 0 when not given.
    const uint32_t transparent = x.ArgIsDefault(1) ? 0 : SwapRedBlue(static_cast<uint32_t>(x.ArgInt(1)) & 0xFFFFFF);
    const int hotX = x.ArgIsDefault(2) ? 0 : x.ArgInt(2);
    const int hotY = x.ArgIsDefault(3) ? 0 : x.ArgInt(3);
    if (a.Type() == VALUE_OBJECT && a.Object()->ClassCode() == kClassSurface) {
        if (native != nullptr) native->SetCursorImage(*static_cast<CISurface*>(a.Object())->Pixels(), transparent, hotX, hotY);
        return;
    }
    if (a.Type() != VALUE_STRING) return;
    // A string becomes a temporary surface that is destroyed once the cursor is set; other
    // argument types change nothing.
    CISurface* image = ImageArgument(0);
    if (native != nullptr) native->SetCursorImage(*image->Pixels(), transparent, hotX, hotY);
    image->Destroy(0);
}

void CIWindow::MemberInput() {
    CInterpretor& x = *m_interpreter;
    // Only one Input may run at a time on a window.
    if (m_inputActive) Raise(kErrInputRunning);
    RequireWindow();
    std::string prompt;
    if (!x.ArgIsDefault(0)) prompt = x.ArgText(0);
    if (prompt == "Default string") prompt.clear();
    CISurface* surface = Surface();
    const int startX = surface != nullptr ? surface->PenX() : 0;
    const int startY = surface != nullptr ? surface->PenY() : 0;
    int offset = 0;
    // Asks the surface for a width or height of text through CallSurface.
    auto extent = [&](const std::string& text, uint32_t member) {
        CValue r;
        CallSurface(member, {Text(text)}, &r);
        return r.GetInt();
    };
    // A prompt is written at the pen position, and its width becomes the offset where the typed
    // text starts.
    if (!prompt.empty()) {
        CallSurface(kSurfaceMoveTo, {Int(startX), Int(startY)});
        CallSurface(kSurfaceWrite, {Text(prompt)});
        offset = extent(prompt, kSurfaceGetStringWidth);
    }
    if (INativeWindow* native = Native()) native->SetFocus();
    m_inputActive = true;
    m_inputChars.clear();
    std::string typed;
    int drawnWidth = 0;
    // Keeps the object while handlers run: a window deleted meanwhile ends the input.
    CValue self;
    self.SetObject(this);
    auto draw = [&](bool final) {
        if (self.Object() == nullptr) return;
        // An empty text is measured as "X" to get a line height, and the height is at least 1.
        const int height = std::max(extent(typed.empty() ? std::string("X") : typed, kSurfaceGetStringHeight), 1);
        // The previous text is erased before redrawing, so backspace leaves no trace; the final
        // redraw uses WriteLn to end the line.
        if (drawnWidth > 0) CallSurface(kSurfaceEraseRect, {Int(startX + offset), Int(startY), Int(drawnWidth), Int(height)});
        CallSurface(kSurfaceMoveTo, {Int(startX + offset), Int(startY)});
        CallSurface(final ? kSurfaceWriteLn : kSurfaceWrite, {Text(typed)});
        drawnWidth = typed.empty() ? 0 : extent(typed, kSurfaceGetStringWidth);
    };
    bool done = false;
    try {
        while (!done) {
            // A true return from Wait ends the input with what has been typed so far.
            if (x.Wait(20)) break;
            if (self.Object() == nullptr) break;
            std::string chars = std::move(m_inputChars);
            m_inputChars.clear();
            bool changed = false;
            // 8 removes the last character, 13 or 10 finishes and drops the rest of the batch,
            // other bytes below 32 are ignored. Example: with "ab" typed, the bytes 8, 'c', 13
            // leave "ac" and end the input.
            for (char c : chars) {
                const auto byte = static_cast<uint8_t>(c);
                if (byte == 8) {
                    if (!typed.empty()) typed.pop_back();
                    changed = true;
                } else if (byte == 13 || byte == 10) {
                    done = true;
                    break;
                } else if (byte >= 32) {
                    typed.push_back(c);
                    changed = true;
                }
            }
            if (done) {
                draw(true);
            } else if (changed) {
                draw(false);
            }
        }
    } catch (...) {
        if (self.Object() != nullptr) m_inputActive = false;
        throw;
    }
    // The flag is cleared only while the window still exists, and the typed text becomes the
    // result.
    if (self.Object() != nullptr) m_inputActive = false;
    ResultText(x, typed);
}

void CIWindow::MemberSetIcon() {
    CInterpretor& x = *m_interpreter;
    const CValue& a = x.Arg(0);
    // Only a Surface with pixels and a window with a native side set an icon; anything else
    // changes nothing.
    if (a.Type() != VALUE_OBJECT || a.Object()->ClassCode() != kClassSurface) return;
    auto* surface = static_cast<CISurface*>(a.Object());
    INativeWindow* native = Native();
    if (native == nullptr || surface->Pixels().IsEmpty()) return;
    // Size 0 or not given sets both the 32 and 16 pixel icons; 32 or 16 sets just that one, and
    // any other size sets none.
    const int size = x.ArgIsDefault(1) ? 0 : x.ArgInt(1);
    if (size == 0 || size == 32) native->SetIcon(*surface->Pixels(), 32);
    if (size == 0 || size == 16) native->SetIcon(*surface->Pixels(), 16);
}

// Outer size and position in screen coordinates; a child window's position, kept relative to its
// parent's client area, gets the client origin of the parent added.
void CIWindow::ScreenRect(int& sx, int& sy, int& w, int& h) {
    OuterSize(w, h);
    sx = m_x;
    sy = m_y;
    if ((m_style & kWsChild) != 0 && m_parent != nullptr && m_parent->Native() != nullptr) {
        int ox = 0, oy = 0;
        m_parent->Native()->ClientToScreen(ox, oy);
        sx += ox;
        sy += oy;
    }
}

void CIWindow::MemberCenter() {
    CInterpretor& x = *m_interpreter;
    RequireWindow();
    IWindowSystem& system = *x.Host()->windows;
    auto usable = [](CIWindow* w) {
        return w != nullptr && w->Native() != nullptr && w->Native()->IsVisible() && !w->Native()->IsMinimized();
    };
    // The reference is the window argument, otherwise the parent; a non-window argument raises.
    CIWindow* reference = nullptr;
    if (!x.ArgIsDefault(0)) {
        const CValue& a = x.Arg(0);
        if (a.Type() != VALUE_OBJECT || a.Object()->ClassCode() != kClassWindow) Raise(kErrArgumentType);
        reference = static_cast<CIWindow*>(a.Object());
    } else {
        reference = static_cast<CIWindow*>(m_parentRef.Object());
    }
    int rx = 0, ry = 0, rw = system.ScreenWidth(), rh = system.ScreenHeight();
    // A reference that is missing, hidden or minimized falls back to the whole screen.
    if (usable(reference)) reference->ScreenRect(rx, ry, rw, rh);
    int w, h;
    OuterSize(w, h);
    // Example: outer 656x519 on a 1920x1080 screen gives 632, 280.
    int nx = rx + (rw - w) / 2;
    int ny = ry + (rh - h) / 2;
    if ((m_style & kWsChild) != 0 && m_parent != nullptr && m_parent->Native() != nullptr) {
        // A child stays inside its parent's client area.
        int ox = 0, oy = 0;
        m_parent->Native()->ClientToScreen(ox, oy);
        nx = std::clamp(nx - ox, 0, std::max(0, m_parent->GetWidthValue() - w));
        ny = std::clamp(ny - oy, 0, std::max(0, m_parent->GetHeightValue() - h));
    } else {
        // Top-level windows are kept on the screen, and a window larger than the screen goes to 0.
        nx = std::clamp(nx, 0, std::max(0, system.ScreenWidth() - w));
        ny = std::clamp(ny, 0, std::max(0, system.ScreenHeight() - h));
    }
    m_x = nx;
    m_y = ny;
    RequestMove();
}

void CIWindow::MemberSizeLimit(bool maximum) {
    CInterpretor& x = *m_interpreter;
    RequireWindow();
    for (int i = 0; i < 2; ++i) {
        // Width and height are each changed only when given and not negative, so SetMinSize(-1,
        // 200) changes only the height.
        if (x.ArgIsDefault(i) || x.ArgInt(i) < 0) continue;
        const int v = x.ArgInt(i);
        if (maximum) {
            (i == 0 ? m_maxWidth : m_maxHeight) = static_cast<uint32_t>(v);
        } else {
            (i == 0 ? m_minWidth : m_minHeight) = v;
        }
    }
    // Swaps crossed limits, passes them to the native window and resizes the window if needed.
    ApplySizeLimits();
}

void CIWindow::MemberSetFullScreenMode() {
    CInterpretor& x = *m_interpreter;
    RequireWindow();
    // A size not given or not positive keeps the current one.
    const int w = x.ArgIsDefault(0) || x.ArgInt(0) <= 0 ? m_width : x.ArgInt(0);
    const int h = x.ArgIsDefault(1) || x.ArgInt(1) <= 0 ? m_height : x.ArgInt(1);
    // The picture takes the asked size; the screen shows it scaled (no video mode changes).
    if (w != m_width || h != m_height) {
        // The surface is resized directly here, since ResizeSurfaceTo would ignore it once
        // m_resizing is set.
        CIChildWindow::ApplySize(w, h, true);
        if (CISurface* s = Surface()) s->ResizeForWindow(w, h);
    }
    // Set around the switch so the resize events it sends leave the surface at the asked size.
    m_resizing = true;
    Native()->SetFullScreen(true);
    m_resizing = false;
    m_fullScreen = true;
    if (CISurface* s = Surface()) s->PaintAll();
    // Returns 1.
    ResultInt(x, 1);
}

void CIWindow::MemberSetShape() {
    CInterpretor& x = *m_interpreter;
    INativeWindow* native = Native();
    // Without a native window or an argument nothing changes; other argument types return at the
    // next step too.
    if (native == nullptr || x.ArgIsDefault(0)) return;
    const CValue& a = x.Arg(0);
    CISurface* image = nullptr;
    bool temporary = false;
    if (a.Type() == VALUE_OBJECT && a.Object()->ClassCode() == kClassSurface) {
        image = static_cast<CISurface*>(a.Object());
    } else if (a.Type() == VALUE_STRING) {
        try {
            image = ImageArgument(0);
        } catch (const ScriptRaise& raised) {
            // A string becomes a temporary surface, destroyed once the rectangles are built.
            if (raised.code == kErrImage) return;  // an image that cannot be read changes nothing
            throw;
        }
        temporary = true;
    } else {
        return;
    }
    // Runs of non-zero pixels, one row high; a run with the same ends as one of the row above
    // extends that rectangle downwards.
    cBitmap& bitmap = *image->Pixels();
    std::vector<cRect> rectangles;
    std::vector<size_t> previous, current;
    // Example: row 0 has non-zero pixels at x 2..4, giving {2,0,3,1}; row 1 has 2..4 and 7..8: the
    // first run matches the row above, so that rectangle becomes 2 high, and the second starts
    // {7,1,2,1}. A run with other ends, or a gap row between, starts a new rectangle. An all-zero
    // image gives no rectangles.
    for (int y = 0; y < bitmap.Height(); ++y) {
        current.clear();
        int x0 = 0;
        while (x0 < bitmap.Width()) {
            while (x0 < bitmap.Width() && bitmap.GetPixelValue(x0, y) == 0) ++x0;
            if (x0 >= bitmap.Width()) break;
            int x1 = x0;
            while (x1 < bitmap.Width() && bitmap.GetPixelValue(x1, y) != 0) ++x1;
            size_t index = rectangles.size();
            for (size_t p : previous) {
                // Only rectangles touched in the row directly above are checked, and the run must
                // match both ends exactly.
                if (rectangles[p].x == x0 && rectangles[p].Right() == x1) index = p;
            }
            if (index == rectangles.size()) {
                rectangles.push_back(cRect{x0, y, x1 - x0, 1});
            } else {
                rectangles[index].h += 1;
            }
            current.push_back(index);
            x0 = x1;
        }
        std::swap(previous, current);
    }
    if (temporary) image->Destroy(0);
    native->SetShape(rectangles);
}

void CIWindow::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    if (member >= kSurfaceFirst && member <= kSurfaceLast) {
        // The drawing members are the surface's; a window without one ignores them.
        if (CISurface* s = Surface()) s->Invoke(member);
        return;
    }
    if (member >= kCommonFirst && member <= kCommonLast) {
        // Shared members are renumbered from 1: 0x42 becomes 1 and 0x66 becomes 0x25. OnKeyDown
        // and OnKeyUp are in this range, so their handlers are set there.
        InvokeCommon(member - (kCommonFirst - 1));
        return;
    }
    INativeWindow* native = Native();
    switch (member) {
        case kGetSurface:
            if (Surface() == nullptr) Raise(kErrNoSurface);
            x.Result().SetObject(Surface());
            return;
        case kSetCursor: MemberSetCursor(); return;
        case kInput: MemberInput(); return;
        // Each On member stores the handler being assigned; OnWindowEvent posts it through Post,
        // and a null handler posts nothing.
        case kOnDblClick: m_onDblClick = x.TakeHandlerAssignment(); return;
        case kOnSetFocus: m_onSetFocus = x.TakeHandlerAssignment(); return;
        case kOnKillFocus: m_onKillFocus = x.TakeHandlerAssignment(); return;
        case kOnClose: m_onClose = x.TakeHandlerAssignment(); return;
        case kOnSize: m_onSize = x.TakeHandlerAssignment(); return;
        case kOnMove: m_onMove = x.TakeHandlerAssignment(); return;
        case kOnDisplayChange: m_onDisplayChange = x.TakeHandlerAssignment(); return;
        case kOnMinimize: m_onMinimize = x.TakeHandlerAssignment(); return;
        case kOnMaximize: m_onMaximize = x.TakeHandlerAssignment(); return;
        case kOnDropFile: m_onDropFile = x.TakeHandlerAssignment(); return;
        case kOnMouseDown: m_onMouseDown = x.TakeHandlerAssignment(); return;
        case kOnMouseUp: m_onMouseUp = x.TakeHandlerAssignment(); return;
        case kOnMouseMove: m_onMouseMove = x.TakeHandlerAssignment(); return;
        case kOnMouseWheel: m_onMouseWheel = x.TakeHandlerAssignment(); return;
        case kDoModal: {
            // Only FAKECHILD windows can be modal. The window goes to the front of the modal
            // stack, removing any earlier entry so it is there once, then is shown and activated.
            if ((m_kind & kKindFakeChild) == 0) Raise(kErrNotFakeChild);
            RequireWindow();
            native->SetZOrder(0);
            auto& stack = WindowManagerOf(x).ModalStack();
            stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
            stack.insert(stack.begin(), this);
            native->Show(kSwShow);
            native->Activate();
            m_modal = true;
            return;
        }
        case kEndModal: EndModal(); return;
        case kSetIcon: MemberSetIcon(); return;
        case kEnableCloseBox:
            RequireWindow();
            native->EnableCloseBox(x.ArgInt(0) != 0);
            return;
        case kSetAutoClose: {
            const int flag = x.ArgInt(0);
            // Only the numbers 0 and 1 are accepted; anything else raises.
            if (!ArgIsNumber(x, 0) || (flag != 0 && flag != 1)) Raise(kErrArgumentType);
            m_autoClose = flag == 1;
            return;
        }
        case kCenter: MemberCenter(); return;
        case kMaximize: RequireWindow(); RequestShowCommand(kSwShowMaximized); return;
        case kMinimize: RequireWindow(); RequestShowCommand(kSwMinimize); return;
        case kRestore: RequireWindow(); RequestShowCommand(kSwRestore); return;
        case kIsMaximized: ResultInt(x, native != nullptr && native->IsMaximized() ? 1 : 0); return;
        case kIsMinimized: ResultInt(x, native != nullptr && native->IsMinimized() ? 1 : 0); return;
        case kSetMinSize: MemberSizeLimit(false); return;
        case kSetMaxSize: MemberSizeLimit(true); return;
        case kEnableDropFile: {
            // Not given means enable; a given value must be the number 0 or 1.
            int flag = 1;
            if (!x.ArgIsDefault(0)) {
                if (!ArgIsNumber(x, 0)) Raise(kErrArgumentType);
                flag = x.ArgInt(0);
                if (flag != 0 && flag != 1) Raise(kErrArgumentType);
            }
            RequireWindow();
            native->AcceptDrops(flag == 1);
            return;
        }
        case kSetFullScreenMode: MemberSetFullScreenMode(); return;
        case kSetWindowedMode:
            RequireWindow();
            // m_resizing keeps the switch's resize events from resizing the surface, which is
            // repainted afterwards.
            m_resizing = true;
            native->SetFullScreen(false);
            m_resizing = false;
            m_fullScreen = false;
            if (CISurface* s = Surface()) s->PaintAll();
            return;
        case kGetHorizontalScrollBar:
        case kGetVerticalScrollBar: {
            // The bar object when the window has that scroll bar, otherwise 0.
            CIBaseClassImpl* bar = (member == kGetHorizontalScrollBar ? m_hBar : m_vBar).Object();
            if (bar != nullptr) {
                x.Result().SetObject(bar);
            } else {
                ResultInt(x, 0);
            }
            return;
        }
        case kBeginMouseCapture: RequireWindow(); native->CaptureMouse(true); return;
        case kEndMouseCapture:
            RequireWindow();
            if (native->HasMouseCapture()) native->CaptureMouse(false);
            return;
        case kHasMouseCapture: ResultInt(x, native != nullptr && native->HasMouseCapture() ? 1 : 0); return;
        case kFlash:
            RequireWindow();
            // Only top-level windows flash; the argument defaults to on.
            if (m_parentRef.Object() == nullptr) native->Flash(x.ArgIsDefault(0) || x.ArgInt(0) != 0);
            return;
        // The frame sizes last computed by CreateNative or MenuBarChanged.
        case kGetLeftBorderSize: ResultInt(x, m_frameLeft); return;
        case kGetRightBorderSize: ResultInt(x, m_frameRight); return;
        case kGetTopBorderSize: ResultInt(x, m_frameTop); return;
        case kGetBottomBorderSize: ResultInt(x, m_frameBottom); return;
        case kSetShape: MemberSetShape(); return;
        default: return;
    }
}

}  // namespace kestrel
