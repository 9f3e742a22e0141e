// Message boxes: the error box of start-up and the MessageBox class.
#pragma once
#include <cstdint>
#include <string_view>

namespace kestrel {

class INativeWindow;

// Style bits and answers use the usual message-box numbers (MB_ICONHAND 16, IDOK 1, ...).
inline constexpr uint32_t kMessageBoxIconHand = 16;
inline constexpr int kIdOk = 1;

// The answer of a message box nobody sees: its default button. The low four bits of the style
// choose the buttons (0 OK, 1 OK Cancel, 2 Abort Retry Ignore, 3 Yes No Cancel, 4 Yes No,
// 5 Retry Cancel); 0x100 and 0x200 make the second or third button the default one.
inline int DefaultMessageBoxAnswer(uint32_t style) {
    static constexpr int kButtons[6][3] = {{1, 0, 0}, {1, 2, 0}, {3, 4, 5}, {6, 7, 2}, {6, 7, 0}, {4, 2, 0}};
    const uint32_t set = (style & 0xF) <= 5 ? (style & 0xF) : 0;
    const uint32_t which = (style >> 8) & 0xF;
    return which < 3 && kButtons[set][which] != 0 ? kButtons[set][which] : kButtons[set][0];
}

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows a modal message box and returns the button pressed.
    virtual int Show(std::string_view text, std::string_view caption, uint32_t style) = 0;
    // The same, owned by a window of the program (null: no owner).
    virtual int ShowOwned(INativeWindow* /*owner*/, std::string_view text, std::string_view caption, uint32_t style) {
        return Show(text, caption, style);
    }
};

}  // namespace kestrel
