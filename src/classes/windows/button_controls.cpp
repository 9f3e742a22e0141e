// Button, CheckBox, RadioButton, GroupBox and StaticText: the controls that show a caption and
// report clicks. A check box checks itself; radio buttons are grouped by the program: a click
// checks the button and unchecks the checked buttons of the same window with the same group
// number.
#include <memory>

#include "classes/graphics/surface_class.h"
#include "classes/windows/control.h"
#include "classes/windows/window_class.h"

namespace kestrel {

namespace {

// Bits OR-ed into the style and extended-style words that the controls below hand to CIControl;
// kErrImage is raised when a face image cannot be loaded.
constexpr uint32_t kBsNotify = 0x4000;
constexpr uint32_t kBsAutoCheckBox = 0x3;
constexpr uint32_t kBsRadioButton = 0x4;
constexpr uint32_t kBsGroupBox = 0x7;
constexpr uint32_t kWsGroup = 0x20000;
constexpr uint32_t kWsExTransparent = 0x20;
constexpr uint32_t kSsNotify = 0x100;
constexpr int kErrImage = 9;

// Attribute table for check boxes and radio buttons, passed to CIControl with its length of three.
constexpr uint32_t kCheckStyles[3] = {kBsLeft, kBsRight, kBsRightButton};
// Attribute table for StaticText, passed to CIControl with its length of 16.
constexpr uint32_t kStaticStyles[16] = {0x7, 0x4, 0x1, 0x12, 0x10, 0x11, 0x8, 0x5, 0x0, 0xC, 0x80, 0x2, 0xB, 0x1000, 0x9, 0x6};

// The four notifications every button kind reports with the same events.
struct ButtonHandlers {
    // Each handler stays null until a script assigns it; only check boxes and radio buttons use
    // onCheck.
    FunctionInfo* onClick = nullptr;
    FunctionInfo* onDblClick = nullptr;
    FunctionInfo* onSetFocus = nullptr;
    FunctionInfo* onKillFocus = nullptr;
    FunctionInfo* onCheck = nullptr;
};

class CIButton final : public CIControl {
public:
    // The notify bit is always added to a button's style, next to kWsClipSiblings.
    CIButton(CInterpretor& x, ClassDescriptor& d)
        : CIControl(x, d, {ControlKind::kButton, kWsClipSiblings | kBsNotify, 0, nullptr, 0, 100, 30, true, true}) {}

    void Destroy(uint32_t flags) override {
        // The references to the face surfaces are released before the base class destroys the
        // control.
        for (CValue& face : m_faces) face.Release();
        CIControl::Destroy(flags);
    }
    bool DependsOn(CIBaseClassImpl* object) override {
        // A face's surface that goes takes the faces with it; the button stays.
        for (CValue& face : m_faces) {
            // When the departing object is one of the faces, all three faces are released and the
            // native button loses its faces; the result still comes from CIControl.
            if (face.Object() == object && object != nullptr) {
                for (CValue& f : m_faces) f.Release();
                if (INativeControl* c = Control()) c->SetFaces(nullptr, nullptr, nullptr);
            }
        }
        return CIControl::DependsOn(object);
    }

protected:
    void TakeExtras(const std::vector<const CValue*>& extras) override {
        // Up to three faces: normal, pressed, disabled; each a Surface or an image of the banks.
        size_t n = 0;
        for (const CValue* v : extras) {
            // A fourth face is an argument error.
            if (n >= 3) Raise(kErrArgumentType);
            // A Surface is kept as given, and a string or integer names an image that LoadImage
            // turns into a new Surface; anything else raises.
            if (v->Type() == VALUE_OBJECT && v->Object()->ClassCode() == kClassSurface) {
                m_faces[n++].SetObject(v->Object());
            } else if (v->Type() == VALUE_STRING || v->Type() == VALUE_INTEGER) {
                m_faces[n++].SetObject(LoadImage(*v));
            } else {
                Raise(kErrArgumentType);
            }
        }
        if (n > 0) m_style |= 0xB;  // drawn by the program
        // The button sizes itself only when neither width nor height was given; a 60 by 20 normal
        // face gives a 64 by 24 button.
        if (n > 0 && m_width == kAbsent && m_height == kAbsent) {
            // A button with faces takes the size of its normal face.
            auto* normal = static_cast<CISurface*>(m_faces[0].Object());
            // m_faces[0] always holds a Surface here, because both storing branches above put one
            // there.
            m_width = normal->Width() + 4;
            m_height = normal->Height() + 4;
        }
    }
    void Created() override {
        // Missing faces stay null, and the native faces are set only when a normal face exists.
        const cBitmap* faces[3] = {};
        for (int i = 0; i < 3; ++i) {
            if (auto* s = static_cast<CISurface*>(m_faces[i].Object())) faces[i] = s->Pixels().Get();
        }
        if (faces[0] != nullptr) Control()->SetFaces(faces[0], faces[1], faces[2]);
    }
    // Only the four handler members are handled here; any other member is ignored.
    void InvokeOwn(uint32_t member) override {
        CInterpretor& x = X();
        switch (member) {
            case kButtonOnClick: m_on.onClick = x.TakeHandlerAssignment(); return;
            case kButtonOnDblClick: m_on.onDblClick = x.TakeHandlerAssignment(); return;
            case kButtonOnSetFocus: m_on.onSetFocus = x.TakeHandlerAssignment(); return;
            case kButtonOnKillFocus: m_on.onKillFocus = x.TakeHandlerAssignment(); return;
            default: return;
        }
    }
    void OnNotify(ControlNotify code, const WindowEvent&) override {
        switch (code) {
            case ControlNotify::kClicked: Post(m_on.onClick); return;
            case ControlNotify::kDoubleClicked: Post(m_on.onDblClick); return;
            case ControlNotify::kSetFocus: Post(m_on.onSetFocus); return;
            case ControlNotify::kKillFocus: Post(m_on.onKillFocus); return;
            default: return;
        }
    }

private:
    // An image of the program's banks as a Surface the button keeps (error 9 when unreadable).
    CIBaseClassImpl* LoadImage(const CValue& name) {
        CInterpretor& x = X();
        ClassDescriptor* d = x.Descriptor(kClassSurface);
        if (d == nullptr || d->create == nullptr) Raise(kErrImage);
        // Argument 0 of the current frame and the argument count are swapped for the image name,
        // so Construct sees the name as its only argument; both are restored afterwards, on
        // success and on exception alike.
        CValue* frame = x.ArgFrame(x.m_argLevel);
        const int savedCount = x.ArgCount();
        CValue saved;
        saved.CopyFrom(frame[0]);
        frame[0].CopyFrom(name);
        x.SetArgCount(x.m_argLevel, 1);
        CIBaseClassImpl* surface = d->create(x, *d);
        try {
            surface->Construct();
        } catch (...) {
            frame[0].CopyFrom(saved);
            x.SetArgCount(x.m_argLevel, savedCount);
            // A failed construction destroys the half-made Surface before the error carries on.
            surface->Destroy(0);
            throw;
        }
        frame[0].CopyFrom(saved);
        x.SetArgCount(x.m_argLevel, savedCount);
        return surface;
    }

    ButtonHandlers m_on;
    CValue m_faces[3];
};

// Check boxes and radio buttons.
class CICheckControl : public CIControl {
public:
    CICheckControl(CInterpretor& x, ClassDescriptor& d, ControlKind kind, uint32_t style)
        : CIControl(x, d, {kind, style | kBsNotify, 0, kCheckStyles, 3, 100, 20, true, true}) {}

protected:
    // Any non-zero value is stored as 1, and the native control is updated only if it exists.
    void SetCheckValue(int check) {
        m_check = check != 0 ? 1 : 0;
        if (INativeControl* c = Control()) c->SetCheck(m_check);
    }
    // The members both have at the same place: IsChecked, SetCheck, then for a radio button
    // its group number; then the events.
    bool InvokeCheck(uint32_t member, uint32_t firstEvent) {
        CInterpretor& x = X();
        // Member 0x26 returns the native check state and raises through RequireControl when there
        // is no control.
        if (member == 0x26) {
            ResultInt(x, RequireControl().Check());
            return true;
        }
        if (member == 0x27) {
            RequireControl();
            // An omitted argument checks the control.
            SetCheckValue(x.ArgIsDefault(0) ? 1 : x.ArgInt(0));
            return true;
        }
        // The events follow firstEvent in a fixed order: click, double click, set focus, kill
        // focus, check. For example, firstEvent+4 assigns onCheck.
        FunctionInfo** handlers[5] = {&m_on.onClick, &m_on.onDblClick, &m_on.onSetFocus, &m_on.onKillFocus, &m_on.onCheck};
        if (member >= firstEvent && member < firstEvent + 5) {
            *handlers[member - firstEvent] = x.TakeHandlerAssignment();
            return true;
        }
        // An unhandled member returns false; both subclasses ignore the result.
        return false;
    }
    void OnNotify(ControlNotify code, const WindowEvent&) override {
        switch (code) {
            case ControlNotify::kClicked:
                // Clicked runs first so that onCheck is posted with the updated m_check.
                Clicked();
                Post(m_on.onClick);
                Post(m_on.onCheck, {Int(m_check)});
                return;
            case ControlNotify::kDoubleClicked:
                // A double click also updates the mark, but it posts no onCheck.
                Clicked();
                Post(m_on.onDblClick);
                return;
            case ControlNotify::kSetFocus: Post(m_on.onSetFocus); return;
            case ControlNotify::kKillFocus: Post(m_on.onKillFocus); return;
            default: return;
        }
    }
    // What a click does to the check mark before the events are posted.
    virtual void Clicked() {
        // A check box toggles itself natively, so its state is read back from the control.
        if (INativeControl* c = Control()) m_check = c->Check();
    }

    ButtonHandlers m_on;
    int m_check = 0;
};

class CICheckBox final : public CICheckControl {
public:
    CICheckBox(CInterpretor& x, ClassDescriptor& d) : CICheckControl(x, d, ControlKind::kCheckBox, kBsAutoCheckBox) {}

protected:
    void InvokeOwn(uint32_t member) override { InvokeCheck(member, kCheckBoxOnClick); }
};

class CIRadioButton final : public CICheckControl {
public:
    CIRadioButton(CInterpretor& x, ClassDescriptor& d) : CICheckControl(x, d, ControlKind::kRadioButton, kBsRadioButton) {}
    int Group() const { return m_group; }
    // Gives the native state when a control exists, otherwise the cached value.
    int Checked() const { return Control() != nullptr ? Control()->Check() : m_check; }
    void Uncheck() { SetCheckValue(0); }

protected:
    void InvokeOwn(uint32_t member) override {
        CInterpretor& x = X();
        if (member == kRadioButtonSetGroupNumber) {
            // An omitted group number means group 0.
            m_group = x.ArgIsDefault(0) ? 0 : x.ArgInt(0);
            return;
        }
        if (member == kRadioButtonGetGroupNumber) {
            ResultInt(x, m_group);
            return;
        }
        InvokeCheck(member, kRadioButtonOnClick);
    }
    void Clicked() override {
        // The button takes the mark from the others of its group in the same window.
        for (CIBaseClassImpl* o = X().FirstObject(kClassRadioButton); o != nullptr; o = o->m_nextInClass) {
            auto* other = static_cast<CIRadioButton*>(o);
            if (other == this || !other->Alive() || other->ParentWindow() != ParentWindow()) continue;
            if (other->Group() == m_group && other->Checked() != 0) other->Uncheck();
        }
        // The clicked button always ends up checked, even if it already was, so a click never
        // unchecks a radio button.
        SetCheckValue(1);
    }

private:
    int m_group = 0;
};

class CIGroupBox final : public CIControl {
public:
    CIGroupBox(CInterpretor& x, ClassDescriptor& d)
        : CIControl(x, d, {ControlKind::kGroupBox, kWsGroup | kBsGroupBox, kWsExTransparent, nullptr, 0, 100, 30, false, true}) {}

protected:
    // A group box has no members of its own, so member calls do nothing here.
    void InvokeOwn(uint32_t) override {}
};

class CIStaticText final : public CIControl {
public:
    CIStaticText(CInterpretor& x, ClassDescriptor& d)
        : CIControl(x, d, {ControlKind::kStaticText, kSsNotify, 0, kStaticStyles, 16, 100, 20, true, true}) {}

protected:
    void InvokeOwn(uint32_t member) override {
        // The two checks are independent, so each member assigns only its own handler.
        if (member == kStaticTextOnClick) m_onClick = X().TakeHandlerAssignment();
        if (member == kStaticTextOnDblClick) m_onDblClick = X().TakeHandlerAssignment();
    }
    void OnNotify(ControlNotify code, const WindowEvent&) override {
        if (code == ControlNotify::kClicked) Post(m_onClick);
        if (code == ControlNotify::kDoubleClicked) Post(m_onDblClick);
    }

private:
    FunctionInfo* m_onClick = nullptr;
    FunctionInfo* m_onDblClick = nullptr;
};

}  // namespace

// These factories have the signature that LoadImage calls through ClassDescriptor::create; each
// one returns a new object of its class.
CIBaseClassImpl* NewButton(CInterpretor& x, ClassDescriptor& d) { return new CIButton(x, d); }
CIBaseClassImpl* NewCheckBox(CInterpretor& x, ClassDescriptor& d) { return new CICheckBox(x, d); }
CIBaseClassImpl* NewRadioButton(CInterpretor& x, ClassDescriptor& d) { return new CIRadioButton(x, d); }
CIBaseClassImpl* NewGroupBox(CInterpretor& x, ClassDescriptor& d) { return new CIGroupBox(x, d); }
CIBaseClassImpl* NewStaticText(CInterpretor& x, ClassDescriptor& d) { return new CIStaticText(x, d); }

}  // namespace kestrel
