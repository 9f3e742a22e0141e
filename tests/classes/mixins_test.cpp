// The visual mix-ins: redraw requests run by the run loop's refresh, font containers with the
// shared fonts and the replacement of a deleted font, message hooks.
#include <gtest/gtest.h>

#include "class_script.h"
#include "classes/core/class_util.h"
#include "classes/core/mixins.h"

namespace kestrel {
namespace {

// Counts FakeSurface::Redraw calls across every surface; it is global, so each test that reads it
// sets it back to 0 first.
int g_redraws = 0;

// A script-visible font whose Kind member gives 2 once MakeGuiFont has run and 1 before that,
// which lets a script tell the shared default font from the GUI font.
class FakeFont final : public CIBaseClassImpl, public IFontObject {
public:
    FakeFont(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void MakeGuiFont() override {
        gui = true;
        Register();
    }
    // Only member 1 is handled; any other member code leaves the result untouched.
    void Invoke(uint32_t member) override {
        if (member == 1) ResultInt(*m_interpreter, gui ? 2 : 1);  // Kind()
    }
    // The containers are told before the base teardown, while this object is still whole, so that
    // any of them holding it can move back to the shared default (the test's "back" and
    // "backKind").
    void Destroy(uint32_t flags) override {
        CIFontContainer::NotifyFontDeleted(*m_interpreter, this);
        CIBaseClassImpl::Destroy(flags);
    }
    bool gui = false;
};

// A surface stand-in: Touch() asks for a redraw, SetFont(f) and GetFont() use the container.
class FakeSurface final : public CIBaseClassImpl, public CIRefresh, public CIFontContainer {
public:
    // Both mix-ins get the interpreter, so redraw requests and font lookups go through the same
    // instance as the object itself.
    FakeSurface(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d), CIRefresh(x), CIFontContainer(x) {}
    // The case numbers are the member codes in kSurface: 1 Touch, 2 SetFont, 3 GetFont, 4 UseGui;
    // an unknown code does nothing.
    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        switch (member) {
            case 1: RequestRedraw(); return;
            case 2: SetFontObject(x.ArgObject(0)); return;
            case 3: x.Result().SetObject(FontObject()); return;
            case 4: UseGuiFont(); return;
        }
    }

protected:
    // Called by the run loop's refresh for a pending request, not by RequestRedraw itself; the
    // count shows how many requests were served.
    void Redraw() override { ++g_redraws; }
};

// Registers the two fake classes under codes 7 and 9, which repeat the first entry of each member
// table; BuildHash runs after table and tableSize are set and before the descriptor is moved into
// the interpreter.
void AddFakes(CInterpretor& x) {
    static constexpr MemberEntry kFont[] = {{7, "Font", 0, 0}, {1, "Kind", 0, 0}};
    static constexpr MemberEntry kSurface[] = {
        {9, "Surface", 0, 0}, {1, "Touch", 0, 0}, {2, "SetFont", 0, 0}, {3, "GetFont", 0, 0}, {4, "UseGui", 0, 0}};
    auto font = std::make_unique<ClassDescriptor>();
    font->code = 7;
    font->name = "Font";
    font->table = kFont;
    font->tableSize = std::size(kFont);
    font->split = 2;
    // The factory returns a raw object for the interpreter to take over; FakeFont's Destroy is
    // where it leaves again.
    font->create = [](CInterpretor& in, ClassDescriptor& d) -> CIBaseClassImpl* { return new FakeFont(in, d); };
    font->BuildHash();
    x.SetDescriptor(7, std::move(font));
    auto surface = std::make_unique<ClassDescriptor>();
    surface->code = 9;
    surface->name = "Surface";
    surface->table = kSurface;
    surface->tableSize = std::size(kSurface);
    surface->split = 5;
    surface->create = [](CInterpretor& in, ClassDescriptor& d) -> CIBaseClassImpl* { return new FakeSurface(in, d); };
    surface->BuildHash();
    x.SetDescriptor(9, std::move(surface));
}

// Trace: two surfaces start with a pending redraw, giving 2 at the first Wait; Touch on s gives 3;
// t is deleted and s touched again, giving 4, so the deleted surface adds nothing.
TEST(Mixins, RedrawRequestsRunAtTheRefresh) {
    g_redraws = 0;
    int afterWait = -1;
    auto outcome = test::RunWithClasses(
        "s = New Surface(); t = New Surface();\n"
        "Wait(120);\n"           // both were made with their flag set: one redraw each
        "s.Touch(); Wait(120);\n"  // one more
        "Delete t; s.Touch(); Wait(120);\n",
        {}, AddFakes, [&](CInterpretor&) { afterWait = g_redraws; });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(afterWait, 4);
}

// Both surfaces start on one default font of Kind 1; after both take f and f is deleted, they
// share a font of Kind 1 again; UseGui gives t a Kind 2 font, which it still holds after s is
// deleted and Flush runs.
TEST(Mixins, ContainersShareTheDefaultFontAndLoseADeletedOne) {
    auto outcome = test::RunWithClasses(
        "s = New Surface(); t = New Surface();\n"
        "same = s.GetFont() == t.GetFont(); kind = s.GetFont().Kind();\n"
        "f = New Font(); s.SetFont(f); t.SetFont(f); own = s.GetFont() == f;\n"
        "Delete f; back = s.GetFont() == t.GetFont(); backKind = t.GetFont().Kind();\n"
        "t.UseGui(); gui = t.GetFont().Kind();\n"
        "Delete s; Flush(); kept = t.GetFont().Kind();\n",
        {"same", "kind", "own", "back", "backKind", "gui", "kept"}, AddFakes);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["same"], "1");
    EXPECT_EQ(outcome.globals["kind"], "1");
    EXPECT_EQ(outcome.globals["own"], "1");
    EXPECT_EQ(outcome.globals["back"], "1");
    EXPECT_EQ(outcome.globals["backKind"], "1");
    EXPECT_EQ(outcome.globals["gui"], "2");
    EXPECT_EQ(outcome.globals["kept"], "2");  // fonts held by containers survive a collection
}

// No class-adding function is passed, so no Font class exists; font starts as a non-null marker,
// so nullptr afterwards shows DefaultFont ran and found nothing, and seen shows the callback ran.
TEST(Mixins, WithoutAFontClassContainersHoldNoFont) {
    CInterpretor* seen = nullptr;
    CIBaseClassImpl* font = reinterpret_cast<CIBaseClassImpl*>(1);
    auto outcome = test::RunWithClasses("x = 1;", {}, nullptr, [&](CInterpretor& x) {
        seen = &x;
        font = CIFontContainer::DefaultFont(x);
    });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(font, nullptr);
}

}  // namespace
}  // namespace kestrel
