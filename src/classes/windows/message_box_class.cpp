// MessageBox: the system's message boxes (class code 35). The owner of a box is the window given
// to the call, else the one given to New, else the program's main window, each only while its
// window still exists; the answer is the button pressed (IDOK 1 ... IDNO 7). Without anyone to
// see the box, the platform answers with its default button.
#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/windows/control_members.h"
#include "classes/windows/window_class.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// Turns each of the six box members into a system message box, mapping the member to a box type
// through kBoxTypes and adding the icon and default-button flags kept by SetIcon and
// SetDefaultButton. Construct keeps an optional owner window. ShowBox takes the text, caption and
// per-call icon from the arguments. It takes the native owner from the first of these that has a
// native window: the call's window, the constructed owner, then the first top-level window. When
// the host offers no message boxes, DefaultMessageBoxAnswer gives the answer from the type and
// default button alone.
enum MessageBoxMember : uint32_t {
    kAbortRetryIgnoreBox = 1, kOkBox, kOkCancelBox, kRetryCancelBox, kYesNoBox, kYesNoCancelBox, kSetIcon,
    kSetDefaultButton,
    kMessageBoxSplit,
};

// The constant entries here and kMessageBoxConstants list eleven items each, in matching order,
// from ICONSTOP with 16 through IDNO with 7.
constexpr MemberEntry kMessageBoxTable[] = {
    {kClassMessageBox, "MessageBox", 0, 0},
    {kAbortRetryIgnoreBox, "AbortRetryIgnoreBox", 0, 0},
    {kOkBox, "OkBox", 0, 0},
    {kOkCancelBox, "OkCancelBox", 0, 0},
    {kRetryCancelBox, "RetryCancelBox", 0, 0},
    {kYesNoBox, "YesNoBox", 0, 0},
    {kYesNoCancelBox, "YesNoCancelBox", 0, 0},
    {kSetIcon, "SetIcon", 0, 0},
    {kSetDefaultButton, "SetDefaultButton", 0, 0},
    {0xA, "ICONSTOP", 0, kMemberConstant},
    {0xB, "ICONQUESTION", 0, kMemberConstant},
    {0xC, "ICONEXCLAMATION", 0, kMemberConstant},
    {0xD, "ICONINFORMATION", 0, kMemberConstant},
    {0xE, "IDOK", 0, kMemberConstant},
    {0xF, "IDCANCEL", 0, kMemberConstant},
    {0x10, "IDABORT", 0, kMemberConstant},
    {0x11, "IDRETRY", 0, kMemberConstant},
    {0x12, "IDIGNORE", 0, kMemberConstant},
    {0x13, "IDYES", 0, kMemberConstant},
    {0x14, "IDNO", 0, kMemberConstant},
};

constexpr ConstantFn kMessageBoxConstants[] = {
    ConstantInt<16>, ConstantInt<32>, ConstantInt<48>, ConstantInt<64>, ConstantInt<1>, ConstantInt<2>,
    ConstantInt<3>,  ConstantInt<4>,  ConstantInt<5>,  ConstantInt<6>,  ConstantInt<7>,
};

// The system box type of each kind (AbortRetryIgnore ... YesNoCancel).
constexpr uint32_t kBoxTypes[6] = {2, 0, 1, 5, 4, 3};

// Only the four icon constants pass. SetIcon falls back to 16 for any other value, and ShowBox
// ignores any other value as a per-call icon.
bool IsIcon(int32_t v) { return v == 16 || v == 32 || v == 48 || v == 64; }

class CIMessageBox final : public CIBaseClassImpl {
public:
    CIMessageBox(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}

    void Construct() override {
        CInterpretor& x = *m_interpreter;
        // Only a Window given as the first argument is kept; anything else is ignored.
        if (x.Arg(0).IsObjectOfClass(kClassWindow)) m_owner.SetObject(x.Arg(0).Object());
        Register();
    }
    bool DependsOn(CIBaseClassImpl*) override { return false; }  // its owner may go: the box stays

    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        switch (member) {
            case kSetIcon: {
                // With no argument, or a value that is not one of the four icons, the stop icon
                // (16) is stored.
                const int32_t icon = x.ArgIsDefault(0) ? 16 : x.ArgInt(0);
                m_icon = IsIcon(icon) ? static_cast<uint32_t>(icon) : 16;
                return;
            }
            case kSetDefaultButton: {
                const int32_t n = x.ArgIsDefault(0) ? 1 : x.ArgInt(0);
                // Button n becomes (n - 1) * 256, so SetDefaultButton(3) stores 512. Values
                // outside 1..4 reset it to 0, the first button.
                m_defaultButton = n >= 1 && n <= 4 ? static_cast<uint32_t>(n - 1) * 256 : 0;
                return;
            }
            default:
                // Only the six box members show anything; other member codes fall through without
                // a result.
                if (member >= kAbortRetryIgnoreBox && member <= kYesNoCancelBox) ShowBox(kBoxTypes[member - 1]);
                return;
        }
    }

private:
    void ShowBox(uint32_t type) {
        CInterpretor& x = *m_interpreter;
        // Arguments in order, windows aside: the text, the caption, then icons for this call.
        CIWindow* owner = nullptr;
        std::string text, caption;
        uint32_t icon = m_icon;
        int place = 0;
        // Window arguments may sit anywhere and take no place: in ("Hi", win, "Title", 48) the
        // text is Hi, the caption Title and the icon 48. A default at place 0 or 1 leaves that
        // string empty but still uses up the place.
        for (int i = 0; i < x.ArgCount(); ++i) {
            const CValue& a = x.Arg(i);
            if (a.IsObjectOfClass(kClassWindow)) {
                owner = static_cast<CIWindow*>(a.Object());
                continue;
            }
            if (place == 0) {
                if (!a.IsDefault()) text = x.ArgText(i);
            } else if (place == 1) {
                if (!a.IsDefault()) caption = x.ArgText(i);
            } else if (ArgIsNumber(x, i) && IsIcon(x.ArgInt(i))) {
                icon = static_cast<uint32_t>(x.ArgInt(i));
            }
            ++place;
        }
        INativeWindow* native = nullptr;
        // A window whose native window is gone falls through to the next candidate.
        for (CIWindow* w : {owner, static_cast<CIWindow*>(m_owner.Object())}) {
            if (native == nullptr && w != nullptr) native = w->Native();
        }
        if (native == nullptr) native = CIWindow::FirstTopLevelNative(x);
        Platform* host = x.Host();
        if (host == nullptr || !host->messageBoxes) {
            // Without a host box the icon plays no part in the answer.
            ResultInt(x, DefaultMessageBoxAnswer(type | m_defaultButton));
            return;
        }
        ResultInt(x, host->messageBoxes->ShowOwned(native, text, caption, type | icon | m_defaultButton));
    }

    CValue m_owner;
    uint32_t m_icon = 16;
    uint32_t m_defaultButton = 0;
};

}  // namespace

extern const ClassDefinition kMessageBoxClass = {
    kClassMessageBox, kMessageBoxTable, std::size(kMessageBoxTable), kMessageBoxSplit, kMessageBoxConstants,
    std::size(kMessageBoxConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIMessageBox(x, d); },
};

}  // namespace kestrel
