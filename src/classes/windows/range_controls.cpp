// ProgressBar, Slider, Spin and ScrollBar: controls that show a position within a range. The
// class keeps the range and the settings the script reads back (steps, ticks, selection); the
// position is the native control's, since the user moves it. A Spin with a buddy Edit writes
// its position into the edit as a number.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "classes/windows/control.h"
#include "classes/windows/window_class.h"

namespace kestrel {

namespace {

// Implements four range controls on a shared base, CIRangeControl, which keeps the minimum and
// maximum as given, even reversed, and uses Lo and Hi to clamp positions. Each subclass passes its
// kind, style table and size to CIControl and answers its own members in InvokeOwn. Each pushes
// its settings to the native control in Created. After that, each setter both stores the value and
// sends it through RequireControl. Scroll notifications go to the script's OnScroll handler, and
// for a Spin also into its buddy edit. CreateWindowScrollBar builds a scroll bar for a given
// window.
constexpr uint32_t kProgressStyles[2] = {0x1, kPbsVertical};
// Style tables are handed to ControlTraits with their counts (2, 13, 6, 2); zero entries add no
// style bit.
constexpr uint32_t kSliderStyles[13] = {kTbsAutoTicks, kTbsVert, 0, kTbsTop, 0, kTbsTop, 0, kTbsBoth, kTbsNoTicks,
                                        kTbsEnableSelRange, 0x40, 0x80, 0x100};
// Passed in the Spin's traits and tested in m_style by WriteBuddy, which writes to the buddy only
// while this bit is set.
constexpr uint32_t kUdsSetBuddyInt = 0x2;
constexpr uint32_t kSpinStyles[6] = {kUdsWrap, 0x4, 0x8, 0x20, kUdsHorz, 0x80};
constexpr uint32_t kScrollStyles[2] = {0, kSbsVert};

class CIRangeControl : public CIControl {
public:
    CIRangeControl(CInterpretor& x, ClassDescriptor& d, const ControlTraits& traits) : CIControl(x, d, traits) {}

protected:
    // A default argument takes the fallback, so a SetRange with its first argument left default
    // keeps the current minimum.
    int IntArg(int i, int fallback) { return X().ArgIsDefault(i) ? fallback : X().ArgInt(i); }
    // The ends may be given reversed. A range set as 100..0 clamps positions to 0..100, while
    // GetRangeMin still answers 100.
    int Lo() const { return std::min(m_min, m_max); }
    int Hi() const { return std::max(m_min, m_max); }
    void SetRangeFromArguments() {
        m_min = IntArg(0, m_min);
        m_max = IntArg(1, m_max);
        // The native control gets the range exactly as stored, unordered.
        RequireControl().SetRange(m_min, m_max);
    }
    // The position is read from the native control on each call and never cached, since the user
    // can move it.
    int Pos() { return RequireControl().Position(); }
    // Every control starts at m_min, the stored minimum, which is the higher end when the range
    // was given reversed.
    void Created() override {
        Control()->SetRange(m_min, m_max);
        Control()->SetPosition(m_min);
    }

    int m_min = 0;
    int m_max = 100;
    // Assigned only by the subclasses that have an OnScroll member; ProgressBar leaves it null.
    FunctionInfo* m_onScroll = nullptr;
};

class CIProgressBar final : public CIRangeControl {
public:
    CIProgressBar(CInterpretor& x, ClassDescriptor& d)
        : CIRangeControl(x, d, {ControlKind::kProgressBar, 0, 0, kProgressStyles, 2, 100, 30, false, true}) {}

protected:
    void InvokeOwn(uint32_t member) override {
        CInterpretor& x = X();
        switch (member) {
            case kProgressBarSetRange: SetRangeFromArguments(); return;
            // SetPos and DeltaPos go through Move, so they answer the previous position.
            // DeltaPos(-5) at 3 in 0..100 lands at 0.
            case kProgressBarSetPos: Move(IntArg(0, 0)); return;
            case kProgressBarDeltaPos: Move(Pos() + IntArg(0, 0)); return;
            case kProgressBarSetStep: {
                // Answers the old step and then stores the new one; no argument restores 10. A
                // negative step is kept as given.
                ResultInt(x, m_step);
                m_step = IntArg(0, 10);
                return;
            }
            case kProgressBarStepIt: {
                // Past the end the bar starts again from the beginning.
                int next = Pos() + m_step;
                // Wraps by the range size: in 0..100 at 95 with step 10, next is 105, giving 0 +
                // (105 - 100 - 1) % 101 = 4. A negative step that goes below Lo jumps to Hi.
                if (next > Hi()) next = Lo() + (next - Hi() - 1) % std::max(1, Hi() - Lo() + 1);
                if (next < Lo()) next = Hi();
                Move(next);
                return;
            }
            case kProgressBarGetRangeMin: ResultInt(x, m_min); return;
            case kProgressBarGetRangeMax: ResultInt(x, m_max); return;
            case kProgressBarGetPos: ResultInt(x, Pos()); return;
            default: return;
        }
    }

private:
    // Moves to a position and answers the previous one.
    void Move(int position) {
        const int previous = Pos();
        // Out-of-range positions are clamped rather than rejected.
        RequireControl().SetPosition(std::clamp(position, Lo(), Hi()));
        ResultInt(X(), previous);
    }

    int m_step = 10;
};

class CISlider final : public CIRangeControl {
public:
    CISlider(CInterpretor& x, ClassDescriptor& d)
        : CIRangeControl(x, d, {ControlKind::kSlider, 0, 0, kSliderStyles, 13, 100, 30, false, false}) {}

protected:
    void InvokeOwn(uint32_t member) override {
        CInterpretor& x = X();
        switch (member) {
            case kSliderGetPos: ResultInt(x, Pos()); return;
            case kSliderSetTick: {
                const int tick = IntArg(0, 0);
                // A tick must lie strictly inside the range; a tick at either end, or outside the
                // range, answers 0 and is not stored.
                if (tick <= Lo() || tick >= Hi()) {
                    ResultInt(x, 0);
                    return;
                }
                // upper_bound keeps m_ticks sorted, with a duplicate placed after its equal, so
                // GetTick and GetTickPos indexes count in ascending order.
                m_ticks.insert(std::upper_bound(m_ticks.begin(), m_ticks.end(), tick), tick);
                ResultInt(x, 1);
                return;
            }
            case kSliderSetPos: RequireControl().SetPosition(std::clamp(IntArg(0, 0), Lo(), Hi())); return;
            case kSliderSetRange: SetRangeFromArguments(); return;
            case kSliderGetRangeMin: ResultInt(x, m_min); return;
            case kSliderGetRangeMax: ResultInt(x, m_max); return;
            case kSliderGetTick: {
                const int i = IntArg(0, -1);
                // An index out of range, including the default -1, answers -1.
                ResultInt(x, i >= 0 && i < static_cast<int>(m_ticks.size()) ? m_ticks[static_cast<size_t>(i)] : -1);
                return;
            }
            case kSliderClearTick: m_ticks.clear(); return;
            case kSliderSetSelection:
                // A missing end keeps its stored value. The pair is stored and passed on
                // unordered.
                m_selStart = IntArg(0, m_selStart);
                m_selEnd = IntArg(1, m_selEnd);
                RequireControl().SetSelectionRange(m_selStart, m_selEnd);
                return;
            case kSliderGetTickPos: {
                // Where the tick lies along the control, in its client coordinates.
                const int i = IntArg(0, -1);
                // A range with Hi equal to Lo would divide by zero, so it answers -1 like a bad
                // index.
                if (i < 0 || i >= static_cast<int>(m_ticks.size()) || Hi() == Lo()) {
                    ResultInt(x, -1);
                    return;
                }
                const bool vertical = (m_style & kTbsVert) != 0;
                // The thumb's length is taken off the track. With width 100, thumb 20, range
                // 0..100 and a tick at 50, the answer is 10 + 50 * 80 / 100 = 50. The 64-bit
                // product keeps wide ranges from overflowing.
                const int length = std::max(0, (vertical ? m_height : m_width) - m_thumb);
                ResultInt(x, m_thumb / 2 + static_cast<int>(int64_t{m_ticks[static_cast<size_t>(i)] - Lo()} * length / (Hi() - Lo())));
                return;
            }
            case kSliderGetNumTicks: {
                if ((m_style & kTbsNoTicks) != 0) {
                    ResultInt(x, 0);
                    return;
                }
                // Counts the two ends plus the set ticks. With automatic ticks the frequency
                // decides instead: range 0..100 at frequency 10 gives 2 + 99 / 10 = 11.
                int n = 2 + static_cast<int>(m_ticks.size());
                if ((m_style & kTbsAutoTicks) != 0 && m_frequency > 0) n = 2 + std::max(0, (Hi() - Lo() - 1) / m_frequency);
                ResultInt(x, n);
                return;
            }
            case kSliderGetSelectionStart: ResultInt(x, m_selStart); return;
            case kSliderGetSelectionEnd: ResultInt(x, m_selEnd); return;
            case kSliderClearSelection:
                m_selStart = m_selEnd = 0;
                RequireControl().SetSelectionRange(0, 0);
                return;
            case kSliderSetTickFrequency:
                // Frequency, page size, line size and thumb length are each kept at least 1.
                m_frequency = std::max(1, IntArg(0, 1));
                RequireControl().SetTickInterval(m_frequency);
                return;
            case kSliderSetPageSize:
                // Page and line setters answer the old value first, and both resend the pair,
                // since SetSteps takes line and page together.
                ResultInt(x, m_page);
                m_page = std::max(1, IntArg(0, 20));
                RequireControl().SetSteps(m_line, m_page);
                return;
            case kSliderGetPageSize: ResultInt(x, m_page); return;
            case kSliderSetLineSize:
                ResultInt(x, m_line);
                m_line = std::max(1, IntArg(0, 1));
                RequireControl().SetSteps(m_line, m_page);
                return;
            case kSliderGetLineSize: ResultInt(x, m_line); return;
            case kSliderSetThumbLength:
                m_thumb = std::max(1, IntArg(0, 20));
                RequireControl().SetThumbLength(m_thumb);
                return;
            case kSliderGetThumbLength: ResultInt(x, m_thumb); return;
            case kSliderOnScroll: m_onScroll = x.TakeHandlerAssignment(); return;
            default: return;
        }
    }
    void Created() override {
        CIRangeControl::Created();
        // Steps are sent after the base has set the range and the starting position.
        Control()->SetSteps(m_line, m_page);
    }
    void OnNotify(ControlNotify code, const WindowEvent& e) override {
        // The event's x and y reach the handler as two integers.
        if (code == ControlNotify::kScroll) Post(m_onScroll, {Int(e.x), Int(e.y)});
    }

private:
    std::vector<int> m_ticks;
    int m_selStart = 0;
    int m_selEnd = 0;
    int m_frequency = 1;
    int m_page = 20;
    int m_line = 1;
    int m_thumb = 20;
};

class CISpin final : public CIRangeControl {
public:
    CISpin(CInterpretor& x, ClassDescriptor& d)
        : CIRangeControl(x, d, {ControlKind::kSpin, kUdsSetBuddyInt, 0, kSpinStyles, 6, 100, 30, false, true}) {}

protected:
    // Extra constructor arguments must be Edit objects, and there can be only one; a second one,
    // or anything else, raises.
    void TakeExtras(const std::vector<const CValue*>& extras) override {
        for (const CValue* v : extras) {
            if (v->Type() != VALUE_OBJECT || v->Object()->ClassCode() != kClassEdit || m_buddy.Object() != nullptr) {
                Raise(kErrArgumentType);
            }
            m_buddy.SetObject(v->Object());
        }
    }
    void Created() override {
        CIRangeControl::Created();
        // The buddy starts with the minimum, the same position the base has just set.
        WriteBuddy(m_min);
    }
    void InvokeOwn(uint32_t member) override {
        CInterpretor& x = X();
        switch (member) {
            case kSpinSetRange: SetRangeFromArguments(); return;
            case kSpinGetRangeMin: ResultInt(x, m_min); return;
            case kSpinGetRangeMax: ResultInt(x, m_max); return;
            case kSpinSetPos: {
                const int previous = Pos();
                // Clamps the new position, writes it into the buddy, and answers the position
                // before the move.
                const int position = std::clamp(IntArg(0, 0), Lo(), Hi());
                RequireControl().SetPosition(position);
                WriteBuddy(position);
                ResultInt(x, previous);
                return;
            }
            case kSpinGetPos: ResultInt(x, Pos()); return;
            case kSpinSetBuddy: {
                CIBaseClassImpl* previous = m_buddy.Object();
                const CValue& a = x.Arg(0);
                // No argument or 0 detaches the buddy. An Edit replaces it and shows the current
                // position at once. Anything else raises before a result is set; otherwise the
                // previous buddy is answered.
                if (a.IsDefault() || (a.Type() == VALUE_INTEGER && a.Int() == 0)) {
                    m_buddy.Release();
                } else if (a.Type() == VALUE_OBJECT && a.Object()->ClassCode() == kClassEdit) {
                    m_buddy.SetObject(a.Object());
                    WriteBuddy(Pos());
                } else {
                    Raise(kErrArgumentType);
                }
                x.Result().SetObject(previous);
                return;
            }
            case kSpinGetBuddy: x.Result().SetObject(m_buddy.Object()); return;
            case kSpinAddAccel: {
                // AddAccel(seconds, increment): after that many seconds held, the step grows.
                m_accels.push_back({std::max(0, IntArg(0, 0)), std::max(1, IntArg(1, 1))});
                std::sort(m_accels.begin(), m_accels.end(), [](const Accel& a, const Accel& b) { return a.seconds < b.seconds; });
                ApplyAccels();
                ResultInt(x, static_cast<int>(m_accels.size()));
                return;
            }
            case kSpinRemoveAccel: {
                const int i = IntArg(0, -1);
                // A bad index removes nothing but still resends the list and answers the count.
                if (i >= 0 && i < static_cast<int>(m_accels.size())) m_accels.erase(m_accels.begin() + i);
                ApplyAccels();
                ResultInt(x, static_cast<int>(m_accels.size()));
                return;
            }
            case kSpinGetAccel: {
                const int i = IntArg(0, -1);
                ResultInt(x, i >= 0 && i < static_cast<int>(m_accels.size()) ? m_accels[static_cast<size_t>(i)].increment : -1);
                return;
            }
            case kSpinGetNAccel: ResultInt(x, static_cast<int>(m_accels.size())); return;
            case kSpinSetBase: {
                const int base = IntArg(0, 10);
                // Only 10 and 16 are accepted. A valid call answers the old base; an invalid one
                // answers 0 and keeps the base. The buddy is rewritten either way.
                ResultInt(x, base == 10 || base == 16 ? m_base : 0);
                if (base == 10 || base == 16) m_base = base;
                WriteBuddy(Pos());
                return;
            }
            case kSpinGetBase: ResultInt(x, m_base); return;
            case kSpinOnScroll: m_onScroll = x.TakeHandlerAssignment(); return;
            default: return;
        }
    }
    void OnNotify(ControlNotify code, const WindowEvent& e) override {
        if (code != ControlNotify::kScroll) return;
        // The event's x carries the new position. The buddy is updated before the handler is
        // queued with that position alone.
        WriteBuddy(e.x);
        Post(m_onScroll, {Int(e.x)});
    }

private:
    struct Accel {
        int seconds;
        int increment;
    };
    // The whole list is resent in sorted order on every change.
    void ApplyAccels() {
        std::vector<std::pair<int, int>> steps;
        steps.reserve(m_accels.size());
        for (const Accel& a : m_accels) steps.emplace_back(a.seconds, a.increment);
        RequireControl().SetAccelerations(steps);
    }

    void WriteBuddy(int position) {
        auto* buddy = static_cast<CIChildWindow*>(m_buddy.Object());
        // Does nothing without a buddy, without the set-buddy style bit, or while the buddy has no
        // native window yet.
        if (buddy == nullptr || (m_style & kUdsSetBuddyInt) == 0 || buddy->Native() == nullptr) return;
        char text[16];
        // In base 16, 255 is written as 0xFF. Sixteen bytes hold any int in either form, for
        // example -2147483648 or 0xFFFFFFFF.
        std::snprintf(text, sizeof text, m_base == 16 ? "0x%X" : "%d", position);
        buddy->Native()->SetTitle(text);
    }

    CValue m_buddy;
    std::vector<Accel> m_accels;
    int m_base = 10;
};

class CIScrollBar final : public CIRangeControl {
public:
    CIScrollBar(CInterpretor& x, ClassDescriptor& d)
        : CIRangeControl(x, d, {ControlKind::kScrollBar, 0, 0, kScrollStyles, 2, 100, 30, false, false}) {}

protected:
    void InvokeOwn(uint32_t member) override {
        CInterpretor& x = X();
        switch (member) {
            case kScrollBarGetPos: ResultInt(x, Pos()); return;
            case kScrollBarSetRange: SetRangeFromArguments(); return;
            case kScrollBarSetPos: {
                const int previous = Pos();
                RequireControl().SetPosition(std::clamp(IntArg(0, 0), Lo(), Hi()));
                ResultInt(x, previous);
                return;
            }
            case kScrollBarSetPageSize:
                // The line step is fixed at 1 and only the page size is kept, at least 1. Unlike
                // Slider's SetPageSize, this answers nothing.
                m_page = std::max(1, IntArg(0, 10));
                RequireControl().SetSteps(1, m_page);
                return;
            case kScrollBarOnScroll: m_onScroll = x.TakeHandlerAssignment(); return;
            default: return;
        }
    }
    void Created() override {
        CIRangeControl::Created();
        Control()->SetSteps(1, m_page);
    }
    void OnNotify(ControlNotify code, const WindowEvent& e) override {
        if (code == ControlNotify::kScroll) Post(m_onScroll, {Int(e.x), Int(e.y)});
    }

private:
    int m_page = 10;
};

}  // namespace

CIBaseClassImpl* NewProgressBar(CInterpretor& x, ClassDescriptor& d) { return new CIProgressBar(x, d); }
CIBaseClassImpl* NewSlider(CInterpretor& x, ClassDescriptor& d) { return new CISlider(x, d); }
CIBaseClassImpl* NewSpin(CInterpretor& x, ClassDescriptor& d) { return new CISpin(x, d); }
CIBaseClassImpl* NewScrollBar(CInterpretor& x, ClassDescriptor& d) { return new CIScrollBar(x, d); }

// Builds a scroll bar for the given window without running Construct, and returns null when the
// ScrollBar class has no descriptor. If creation throws, the half-made bar is destroyed and the
// exception passes on.
CIBaseClassImpl* CreateWindowScrollBar(CInterpretor& x, CIWindow& window, bool vertical) {
    ClassDescriptor* d = x.Descriptor(kClassScrollBar);
    if (d == nullptr) return nullptr;
    auto* bar = new CIScrollBar(x, *d);
    bar->AddStyle(vertical ? kSbsVert : 0);
    try {
        bar->CreateForWindow(window, true);
    } catch (...) {
        bar->Destroy(0);
        throw;
    }
    return bar;
}

}  // namespace kestrel
