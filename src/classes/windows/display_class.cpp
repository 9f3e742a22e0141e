/*
 * Implements the scripting class Display, which gives interpreted code access to the mouse cursor,
 * to the choice of display interface and to device, driver and screen-mode queries. The registry
 * learns the member names and constant getters from kDisplayClass, then calls its factory to build
 * a CIDisplay. Invoke then dispatches each call by member id. Interface constants are turned into
 * descriptor indices 0 to 3 on the way in and back into constants on the way out, and only
 * descriptor 3 counts as available. Mode queries read the host's window system, fall back to the
 * current screen, or find no modes at all.
 */
#include "classes/windows/display_class.h"

#include <string>
#include <vector>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "lang/interpreter.h"
#include "platform/platform.h"
#include "platform/screen_depth.h"

namespace kestrel {

namespace {

constexpr uint32_t kDisplayGroup = 0x39;  // the default object of Display's methods

// Member ids for Display. Methods run from 1 to kEnableVBSync (23), and kDisplaySplit (24) marks
// where the methods end. The four interface constants follow it, so kSoftware is 25.
enum DisplayMember : uint32_t {
    kGetScreenXMouse = 1, kGetScreenYMouse, kShowMouseCursor, kHideMouseCursor, kBeginPolygonChange,
    kEndPolygonChange, kSetScreenMousePos, kGetDisplayInterface, kSetDisplayInterface, kIsDisplayInterfaceAvailable,
    kGetDisplayInterfaceName, kGetDisplayDeviceCount, kGetDisplayDeviceName, kGetDisplayDriverCount,
    kGetDisplayDriverName, kIsWindowedModeSupported, kGetScreenModeCount, kGetScreenModeWidth, kGetScreenModeHeight,
    kGetScreenModeDepth, kGetDisplayDevice, kGetDisplayDriver, kEnableVBSync,
    kDisplaySplit,
    kSoftware = kDisplaySplit + 1, kSoftwareDirectDraw, kDirect3D, kOpenGL,
};

// Name table handed to the registry. The first row names the class itself and has no group. Rows
// flagged kMemberConstant take their values from kDisplayConstants, in the same order.
constexpr MemberEntry kDisplayTable[] = {
    {kClassDisplay, "Display", 0, 0},
    {kGetScreenXMouse, "GetScreenXMouse", kDisplayGroup, 0},
    {kGetScreenYMouse, "GetScreenYMouse", kDisplayGroup, 0},
    {kShowMouseCursor, "ShowMouseCursor", kDisplayGroup, 0},
    {kHideMouseCursor, "HideMouseCursor", kDisplayGroup, 0},
    {kBeginPolygonChange, "BeginPolygonChange", kDisplayGroup, 0},
    {kEndPolygonChange, "EndPolygonChange", kDisplayGroup, 0},
    {kSetScreenMousePos, "SetScreenMousePos", kDisplayGroup, 0},
    {kGetDisplayInterface, "GetDisplayInterface", kDisplayGroup, 0},
    {kSetDisplayInterface, "SetDisplayInterface", kDisplayGroup, 0},
    {kIsDisplayInterfaceAvailable, "IsDisplayInterfaceAvailable", kDisplayGroup, 0},
    {kGetDisplayInterfaceName, "GetDisplayInterfaceName", kDisplayGroup, 0},
    {kGetDisplayDeviceCount, "GetDisplayDeviceCount", kDisplayGroup, 0},
    {kGetDisplayDeviceName, "GetDisplayDeviceName", kDisplayGroup, 0},
    {kGetDisplayDriverCount, "GetDisplayDriverCount", kDisplayGroup, 0},
    {kGetDisplayDriverName, "GetDisplayDriverName", kDisplayGroup, 0},
    {kIsWindowedModeSupported, "IsWindowedModeSupported", kDisplayGroup, 0},
    {kGetScreenModeCount, "GetScreenModeCount", kDisplayGroup, 0},
    {kGetScreenModeWidth, "GetScreenModeWidth", kDisplayGroup, 0},
    {kGetScreenModeHeight, "GetScreenModeHeight", kDisplayGroup, 0},
    {kGetScreenModeDepth, "GetScreenModeDepth", kDisplayGroup, 0},
    {kGetDisplayDevice, "GetDisplayDevice", kDisplayGroup, 0},
    {kGetDisplayDriver, "GetDisplayDriver", kDisplayGroup, 0},
    {kEnableVBSync, "EnableVBSync", kDisplayGroup, 0},
    {kSoftware, "SOFTWARE", kDisplayGroup, kMemberConstant},
    {kSoftwareDirectDraw, "SOFTWARE_DIRECTDRAW", kDisplayGroup, kMemberConstant},
    {kDirect3D, "DIRECT3D", kDisplayGroup, kMemberConstant},
    {kOpenGL, "OPENGL", kDisplayGroup, kMemberConstant},
};

// The four constants are this base plus 0 to 3, in table order: SOFTWARE, SOFTWARE_DIRECTDRAW,
// DIRECT3D, OPENGL. InterfaceArgument accepts only values whose upper 16 bits equal this base's.
constexpr int32_t kSoftwareValue = static_cast<int32_t>(0x89AF0000u);
constexpr ConstantFn kDisplayConstants[] = {
    ConstantInt<kSoftwareValue>,
    ConstantInt<kSoftwareValue + 1>,
    ConstantInt<kSoftwareValue + 2>,
    ConstantInt<kSoftwareValue + 3>,
};

// Error numbers passed to Raise. 7 is for a stored interface out of range, 88 for a device, driver
// or mode index out of range, and 108 for a value that is not an interface constant.
constexpr int kErrUnknownInterface = 7;
constexpr int kErrBadIndex = 88;
constexpr int kErrBadInterface = 108;

// The descriptors by index: 0 DIRECT3D, 1 SOFTWARE_DIRECTDRAW, 2 OPENGL, 3 SOFTWARE. Only the
// software interface exists here: there is no DirectDraw, and nothing is drawn with Direct3D
// or OpenGL.
constexpr int kDescriptorOfConstant[4] = {3, 1, 0, 2};  // by the constant's low bits
// Inverse of kDescriptorOfConstant. For example, DIRECT3D is base+2, whose low bits 2 give
// descriptor 0, and entry 0 here is base+2 again.
constexpr uint32_t kConstantOfDescriptor[4] = {0x89AF0002u, 0x89AF0001u, 0x89AF0003u, 0x89AF0000u};

bool Available(int descriptor) { return descriptor == 3; }

// Screen modes for the mode queries. It returns the window system's list if there is one;
// otherwise a single mode built from the current screen size and probed depth; otherwise an empty
// list.
std::vector<ScreenMode> Modes(CInterpretor& x) {
    Platform* p = x.Host();
    if (p != nullptr) p->NeedWindows();
    if (p != nullptr && p->windows) return p->windows->ScreenModes();
    if (p != nullptr && p->screen && p->screen->Available())
        return {ScreenMode{p->screen->Width(), p->screen->Height(), ProbeScreenDepth(p->screen.get())}};
    return {};
}

}  // namespace

// Registers Display with its member table, the split between methods and constants, the constant
// getters, and a factory that builds a CIDisplay for a descriptor.
extern const ClassDefinition kDisplayClass = {
    kClassDisplay, kDisplayTable, std::size(kDisplayTable), kDisplaySplit, kDisplayConstants,
    std::size(kDisplayConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIDisplay(x, d); },
};

// Converts argument i from an interface constant to a descriptor index. An omitted argument yields
// the interface in use. Any value outside base+0 to base+3 yields -1. For example, SOFTWARE
// (base+0) gives descriptor 3.
int CIDisplay::InterfaceArgument(int i) const {
    const CInterpretor& x = *m_interpreter;
    if (x.ArgIsDefault(i)) return m_interface;
    const auto value = static_cast<uint32_t>(x.ArgInt(i));
    if ((value & 0xFFFF0000u) != 0x89AF0000u || (value & 0xFFFF) > 3) return -1;
    return kDescriptorOfConstant[value & 0xFFFF];
}

// Each call makes at least one ShowCursor call on the window system, then keeps calling while the
// returned count is on the wrong side of zero. Without a host or window system it does nothing.
void CIDisplay::ShowCursor(bool show) {
    Platform* p = m_interpreter->Host();
    if (p != nullptr) p->NeedWindows();
    if (p == nullptr || !p->windows) return;
    // Show: count up until the cursor shows (0 and above); hide: count down until it does not.
    if (show) {
        while (p->windows->ShowCursor(true) < 0) {
        }
    } else {
        while (p->windows->ShowCursor(false) >= 0) {
        }
    }
}

// Runs one Display member. It reads arguments by position, writes the answer with ResultInt or
// ResultText, and reports bad input with Raise; unknown ids do nothing.
void CIDisplay::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    Platform* p = x.Host();
    if (p != nullptr) p->NeedWindows();
    IWindowSystem* windows = p != nullptr ? p->windows.get() : nullptr;
    // Device, driver and mode indices: absent or automatic (-1) is the one in use (0); at or
    // beyond the count, error 88.
    auto index = [&](int i, int count) {
        // Example: under the software interface the count is 1, so 0 or -1 passes and 1 raises 88.
        // Under an invalid interface (d < 0) the count is 0, so even an omitted index raises.
        const int v = x.ArgIsDefault(i) || x.ArgInt(i) == -1 ? 0 : x.ArgInt(i);
        if (v < 0 || v >= count) Raise(kErrBadIndex);
        return v;
    };
    // Only the software descriptor has a device. Any other descriptor reports none, so its device
    // index check always raises.
    auto deviceCount = [&](int descriptor) { return Available(descriptor) ? 1 : 0; };
    switch (member) {
        case kGetScreenXMouse:
        case kGetScreenYMouse: {
            int mx = 0, my = 0;
            if (windows != nullptr) windows->CursorPosition(mx, my);
            ResultInt(x, member == kGetScreenXMouse ? mx : my);
            return;
        }
        case kShowMouseCursor: ShowCursor(true); return;
        case kHideMouseCursor: ShowCursor(false); return;
        case kBeginPolygonChange:
        // Both polygon-change calls do nothing except return 0.
        case kEndPolygonChange: ResultInt(x, 0); return;
        case kSetScreenMousePos: {
            // The call is ignored without a window system. An omitted coordinate keeps the
            // cursor's current value on that axis.
            if (windows == nullptr) return;
            int mx = 0, my = 0;
            windows->CursorPosition(mx, my);
            if (!x.ArgIsDefault(0)) mx = x.ArgInt(0);
            if (!x.ArgIsDefault(1)) my = x.ArgInt(1);
            windows->SetCursorPosition(mx, my);
            return;
        }
        case kGetDisplayInterface:
            // Maps the stored descriptor back to its constant. A descriptor outside 0 to 3 raises
            // 7 before the table is read.
            if (m_interface < 0 || m_interface > 3) Raise(kErrUnknownInterface);
            ResultInt(x, static_cast<int32_t>(kConstantOfDescriptor[m_interface]));
            return;
        case kSetDisplayInterface: {
            const int d = InterfaceArgument(0);
            // A value that is not one of the four constants raises 108. A valid constant whose
            // interface is unavailable is accepted below.
            if (d < 0) Raise(kErrBadInterface);
            // An interface this runtime does not have leaves the software one in use, which
            // does everything the others would (windows and full screen).
            m_interface = Available(d) ? d : 3;
            return;
        }
        case kIsDisplayInterfaceAvailable: {
            const int d = InterfaceArgument(0);
            // Availability and name queries never raise for a bad constant; they answer 0 or an
            // empty string.
            ResultInt(x, d >= 0 && Available(d) ? 1 : 0);
            return;
        }
        case kGetDisplayInterfaceName: {
            const int d = InterfaceArgument(0);
            ResultText(x, d >= 0 && Available(d) ? "Software" : "");
            return;
        }
        case kGetDisplayDeviceCount: {
            const int d = InterfaceArgument(0);
            ResultInt(x, d >= 0 ? deviceCount(d) : 0);
            return;
        }
        case kGetDisplayDeviceName: {
            const int d = InterfaceArgument(0);
            // The device index (argument 1) is checked against the interface's device count. The
            // name then reports the host's display back end, or "none" without a host.
            index(1, d >= 0 ? deviceCount(d) : 0);
            ResultText(x, "Primary display (" + (p != nullptr ? p->displayBackEnd : std::string("none")) + ")");
            return;
        }
        case kGetDisplayDriverCount: {
            const int d = InterfaceArgument(0);
            // Once the device index passes, the driver count is always 1.
            index(1, d >= 0 ? deviceCount(d) : 0);
            ResultInt(x, 1);
            return;
        }
        case kGetDisplayDriverName: {
            const int d = InterfaceArgument(0);
            index(1, d >= 0 ? deviceCount(d) : 0);
            // Argument 2 is the driver index, and only driver 0 exists, which an omitted argument
            // or -1 also selects.
            index(2, 1);
            ResultText(x, "Software renderer");
            return;
        }
        case kIsWindowedModeSupported: {
            const int d = InterfaceArgument(0);
            index(1, d >= 0 ? deviceCount(d) : 0);
            index(2, 1);
            ResultInt(x, 1);
            return;
        }
        case kGetScreenModeCount:
        case kGetScreenModeWidth:
        case kGetScreenModeHeight:
        case kGetScreenModeDepth: {
            const int d = InterfaceArgument(0);
            index(1, d >= 0 ? deviceCount(d) : 0);
            index(2, 1);
            // Device and driver are checked before the modes are fetched. The mode index (argument
            // 3) is then checked against the list size, so an empty list makes every width, height
            // or depth query raise 88.
            const std::vector<ScreenMode> modes = Modes(x);
            if (member == kGetScreenModeCount) {
                ResultInt(x, static_cast<int32_t>(modes.size()));
                return;
            }
            const ScreenMode& mode = modes[static_cast<size_t>(index(3, static_cast<int>(modes.size())))];
            ResultInt(x, member == kGetScreenModeWidth ? mode.width : member == kGetScreenModeHeight ? mode.height : mode.depth);
            return;
        }
        case kGetDisplayDevice:
        // The device and driver in use are always reported as index 0.
        case kGetDisplayDriver: ResultInt(x, 0); return;
        case kEnableVBSync:
            // Sync is turned on only when argument 0 is given and nonzero. An omitted argument
            // turns it off.
            if (windows != nullptr) windows->SetVerticalSync(x.ArgInt(0) != 0 && !x.ArgIsDefault(0));
            return;
        default: return;
    }
}

}  // namespace kestrel
