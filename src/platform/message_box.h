// Message boxes: the error box of start-up and the MessageBox class.
#pragma once
#include <cstdint>
#include <string_view>

namespace kestrel {

// Style bits and answers use the usual message-box numbers (MB_ICONHAND 16, IDOK 1, ...).
inline constexpr uint32_t kMessageBoxIconHand = 16;
inline constexpr int kIdOk = 1;

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows a modal message box and returns the button pressed.
    virtual int Show(std::string_view text, std::string_view caption, uint32_t style) = 0;
};

}  // namespace kestrel
