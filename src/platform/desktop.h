// Services of the user's desktop that the System class asks for: opening an address in the
// user's browser or mail program, the system colours, and ending the session.
#pragma once
#include <cstdint>
#include <string_view>

namespace kestrel {

// Roles of the system colours, in the order of the System class's colour constants.
enum class SystemColorRole : int {
    k3DDarkShadow, kButtonFace, kButtonHighlight, k3DLight, kButtonShadow, kActiveBorder, kActiveCaption,
    kAppWorkspace, kDesktop, kButtonText, kCaptionText, kGradientActiveCaption, kGradientInactiveCaption,
    kGrayText, kHighlight, kHighlightText, kHotLight, kInactiveBorder, kInactiveCaption, kInactiveCaptionText,
    kInfoBackground, kInfoText, kMenu, kMenuText, kScrollBar, kWindow, kWindowFrame, kWindowText,
};
inline constexpr int kSystemColorCount = 28;

// The colours of the classic Windows scheme (0x00RRGGBB), for hosts without a palette.
uint32_t ClassicSystemColor(SystemColorRole role);

enum class SessionEnd { kShutDown, kPowerOff, kReboot, kLogOut };

class IDesktop {
public:
    virtual ~IDesktop() = default;
    // Opens the address (UTF-8) with the user's preferred program. False when nothing opened it.
    virtual bool OpenAddress(std::string_view url) = 0;
    // 0x00RRGGBB.
    virtual uint32_t SystemColor(SystemColorRole role) = 0;
    // Asks the host to end the session. False when the desktop refused or cannot be asked.
    virtual bool EndSession(SessionEnd how) = 0;
};

}  // namespace kestrel
