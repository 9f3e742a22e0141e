// Keyboard: the singleton through which a script polls keys and mouse buttons (class code 4).
// The window system follows the keys as the program's windows receive them and the mouse
// buttons as the host reports them; the key events of windows and controls reach their own
// objects directly (OnKeyDown, OnKeyUp), so this class keeps no message hook of its own.
#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

constexpr uint32_t kIsKeyDown = 1;
constexpr uint32_t kKeyboardSplit = 2;
constexpr int kErrNullText = 19;

constexpr MemberEntry kKeyboardTable[] = {
    {kClassKeyboard, "Keyboard", 0, 0},
    {kIsKeyDown, "IsKeyDown", 0, 0},
    {0x3, "LBUTTON", 0, kMemberConstant},
    {0x4, "RBUTTON", 0, kMemberConstant},
    {0x5, "MBUTTON", 0, kMemberConstant},
    {0x6, "BACK", 0, kMemberConstant},
    {0x7, "TAB", 0, kMemberConstant},
    {0x8, "CLEAR", 0, kMemberConstant},
    {0x9, "RETURN", 0, kMemberConstant},
    {0xA, "SHIFT", 0, kMemberConstant},
    {0xB, "CONTROL", 0, kMemberConstant},
    {0xC, "ALT", 0, kMemberConstant},
    {0xD, "CAPSLOCK", 0, kMemberConstant},
    {0xE, "ESCAPE", 0, kMemberConstant},
    {0xF, "PAGEUP", 0, kMemberConstant},
    {0x10, "PAGEDOWN", 0, kMemberConstant},
    {0x11, "END", 0, kMemberConstant},
    {0x12, "HOME", 0, kMemberConstant},
    {0x13, "LEFT", 0, kMemberConstant},
    {0x14, "UP", 0, kMemberConstant},
    {0x15, "RIGHT", 0, kMemberConstant},
    {0x16, "DOWN", 0, kMemberConstant},
    {0x17, "INSERT", 0, kMemberConstant},
    {0x18, "DELETE", 0, kMemberConstant},
    {0x19, "HELP", 0, kMemberConstant},
    {0x1A, "LWIN", 0, kMemberConstant},
    {0x1B, "RWIN", 0, kMemberConstant},
    {0x1C, "NUM0", 0, kMemberConstant},
    {0x1D, "NUM1", 0, kMemberConstant},
    {0x1E, "NUM2", 0, kMemberConstant},
    {0x1F, "NUM3", 0, kMemberConstant},
    {0x20, "NUM4", 0, kMemberConstant},
    {0x21, "NUM5", 0, kMemberConstant},
    {0x22, "NUM6", 0, kMemberConstant},
    {0x23, "NUM7", 0, kMemberConstant},
    {0x24, "NUM8", 0, kMemberConstant},
    {0x25, "NUM9", 0, kMemberConstant},
    {0x26, "MULTIPLY", 0, kMemberConstant},
    {0x27, "ADD", 0, kMemberConstant},
    {0x28, "SUBTRACT", 0, kMemberConstant},
    {0x29, "DECIMAL", 0, kMemberConstant},
    {0x2A, "DIVIDE", 0, kMemberConstant},
    {0x2B, "F1", 0, kMemberConstant},
    {0x2C, "F2", 0, kMemberConstant},
    {0x2D, "F3", 0, kMemberConstant},
    {0x2E, "F4", 0, kMemberConstant},
    {0x2F, "F5", 0, kMemberConstant},
    {0x30, "F6", 0, kMemberConstant},
    {0x31, "F7", 0, kMemberConstant},
    {0x32, "F8", 0, kMemberConstant},
    {0x33, "F9", 0, kMemberConstant},
    {0x34, "F10", 0, kMemberConstant},
    {0x35, "F11", 0, kMemberConstant},
    {0x36, "F12", 0, kMemberConstant},
    {0x37, "NUMLOCK", 0, kMemberConstant},
    {0x38, "SCROLL", 0, kMemberConstant},
    {0x39, "LSHIFT", 0, kMemberConstant},
    {0x3A, "RSHIFT", 0, kMemberConstant},
};

constexpr ConstantFn kKeyboardConstants[] = {
    ConstantInt<1>,  // LBUTTON
    ConstantInt<2>,  // RBUTTON
    ConstantInt<4>,  // MBUTTON
    ConstantInt<8>,  // BACK
    ConstantInt<9>,  // TAB
    ConstantInt<12>,  // CLEAR
    ConstantInt<13>,  // RETURN
    ConstantInt<16>,  // SHIFT
    ConstantInt<17>,  // CONTROL
    ConstantInt<18>,  // ALT
    ConstantInt<20>,  // CAPSLOCK
    ConstantInt<27>,  // ESCAPE
    ConstantInt<33>,  // PAGEUP
    ConstantInt<34>,  // PAGEDOWN
    ConstantInt<35>,  // END
    ConstantInt<36>,  // HOME
    ConstantInt<37>,  // LEFT
    ConstantInt<38>,  // UP
    ConstantInt<39>,  // RIGHT
    ConstantInt<40>,  // DOWN
    ConstantInt<45>,  // INSERT
    ConstantInt<46>,  // DELETE
    ConstantInt<47>,  // HELP
    ConstantInt<91>,  // LWIN
    ConstantInt<92>,  // RWIN
    ConstantInt<96>,  // NUM0
    ConstantInt<97>,  // NUM1
    ConstantInt<98>,  // NUM2
    ConstantInt<99>,  // NUM3
    ConstantInt<100>,  // NUM4
    ConstantInt<101>,  // NUM5
    ConstantInt<102>,  // NUM6
    ConstantInt<103>,  // NUM7
    ConstantInt<104>,  // NUM8
    ConstantInt<105>,  // NUM9
    ConstantInt<106>,  // MULTIPLY
    ConstantInt<107>,  // ADD
    ConstantInt<109>,  // SUBTRACT
    ConstantInt<110>,  // DECIMAL
    ConstantInt<111>,  // DIVIDE
    ConstantInt<112>,  // F1
    ConstantInt<113>,  // F2
    ConstantInt<114>,  // F3
    ConstantInt<115>,  // F4
    ConstantInt<116>,  // F5
    ConstantInt<117>,  // F6
    ConstantInt<118>,  // F7
    ConstantInt<119>,  // F8
    ConstantInt<120>,  // F9
    ConstantInt<121>,  // F10
    ConstantInt<122>,  // F11
    ConstantInt<123>,  // F12
    ConstantInt<144>,  // NUMLOCK
    ConstantInt<145>,  // SCROLL
    ConstantInt<160>,  // LSHIFT
    ConstantInt<161>,  // RSHIFT
};

class CIKeyboard final : public CIBaseClassImpl {
public:
    CIKeyboard(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    bool IsKeptAlive() override { return true; }

    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        if (member != kIsKeyDown) return;
        Platform* host = x.Host();
        IWindowSystem* system = host != nullptr ? host->windows.get() : nullptr;
        // The key asked for: a text's first character or a number; none: any key at all.
        int key = -1;
        if (!x.ArgIsDefault(0)) {
            if (ArgIsText(x, 0)) {
                const char* text = x.ArgText(0);
                if (text == nullptr || text[0] == 0) Raise(kErrNullText);
                key = static_cast<unsigned char>(text[0]);
            } else {
                key = x.ArgInt(0);
            }
        }
        // Keys pressed in another program are not this one's.
        if (system == nullptr || !system->InForeground()) {
            ResultInt(x, 0);
            return;
        }
        if (key < 0) {
            bool any = false;
            for (uint32_t k = 0; k < 255 && !any; ++k) any = system->IsKeyDown(k);
            ResultInt(x, any ? 1 : 0);
            return;
        }
        ResultInt(x, key < 256 && system->IsKeyDown(static_cast<uint32_t>(key)) ? 1 : 0);
    }
};

}  // namespace

extern const ClassDefinition kKeyboardClass = {
    kClassKeyboard, kKeyboardTable, std::size(kKeyboardTable), kKeyboardSplit, kKeyboardConstants,
    std::size(kKeyboardConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIKeyboard(x, d); },
};

}  // namespace kestrel
