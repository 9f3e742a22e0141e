// The class framework: the registry and its tables, class lookups by the pack's list, Delete's
// cascade through the dependent-class lists, and the collection.
#include <gtest/gtest.h>

#include "class_script.h"
#include "classes/core/class_registry.h"
#include "pack/pack_format.h"

namespace kestrel {
namespace {

// Codes run from 1 to kClassCount, and each entry must carry its own code and the name at index
// code - 1 of the pack's default list, so the registry and that list share one order. Only entries
// with a definition get their member table checked, and an empty report means no problem was
// found. RegistryCode answers 0 for a name it does not hold.
TEST(Registry, FiftyNineClassesInOrderWithSoundTables) {
    const auto& names = DefaultUsedClassList();
    for (uint32_t code = 1; code <= kClassCount; ++code) {
        const ClassInfo& info = RegistryEntry(code);
        EXPECT_EQ(info.code, code);
        EXPECT_EQ(std::string_view(info.name), names[code - 1]);
        if (info.definition != nullptr) {
            EXPECT_EQ(CheckClassTable(*info.definition, info.name), "");
        }
    }
    EXPECT_EQ(RegistryCode("Window"), 58u);
    EXPECT_EQ(RegistryCode("window"), 0u);  // the pack's list is compared byte for byte
}

// The table is built so that one call of CheckClassTable reports three kinds of problem together.
// All of them must show in the one returned string, so the check goes on after the first problem
// it finds. The report is printed when an expectation fails.
TEST(Registry, TheCheckFindsBrokenTables) {
    static constexpr MemberEntry kBroken[] = {
        {41, "Binary", 0, 0}, {1, "A", 0, 0}, {3, "B", 0, 0}, {2, "a", 0, 0}, {4, "K", 0, kMemberConstant}};
    // The entry count comes from std::size, so an entry added to kBroken needs no change here.
    ClassDefinition broken{41, kBroken, std::size(kBroken), 4, nullptr, 0, nullptr};
    std::string problems = CheckClassTable(broken, "Binary");
    EXPECT_NE(problems.find("used twice"), std::string::npos) << problems;
    EXPECT_NE(problems.find("has no value"), std::string::npos) << problems;
    EXPECT_NE(problems.find("not numbered above"), std::string::npos) << problems;
}

// FindClass ignores case and returns the registry code, not the position in the given list: Binary
// is second here but gives 41. A class left out of the list gives 0, and so does a default-object
// method such as End, whose class is not listed. An empty list with true makes every class known.
TEST(Registry, OnlyClassesOfThePacksListAreKnown) {
    CClassNames some({"Math", "Binary", "Camera"});
    EXPECT_EQ(some.FindClass("MATH"), 2);
    EXPECT_EQ(some.FindClass("Binary"), 41);
    EXPECT_EQ(some.FindClass("Timer"), 0);
    EXPECT_EQ(some.FindDefaultObjectMethod("sqrt"), 2);
    EXPECT_EQ(some.FindDefaultObjectMethod("End"), 0);  // Program is not listed
    CClassNames all({}, true);
    EXPECT_EQ(all.FindDefaultObjectMethod("End"), 56);
    EXPECT_EQ(all.FindClass("Timer"), 37);
}

// Stand-ins for a surface and the sprites on it: a sprite depends on its surface.
class FakeSurface final : public CIBaseClassImpl {
public:
    FakeSurface(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
};
class FakeSprite final : public CIBaseClassImpl {
public:
    FakeSprite(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    // The first script argument becomes the owner before Register is called. DependsOn answers
    // true for that owner alone, so deleting a surface takes only the sprites built on it.
    void Construct() override {
        m_owner = m_interpreter->ArgObject(0);
        Register();
    }
    bool DependsOn(CIBaseClassImpl* object) override { return object == m_owner; }

private:
    // This is compared by address only and is never dereferenced. It stays null if Construct never
    // runs.
    CIBaseClassImpl* m_owner = nullptr;
};

// Each descriptor's fields and table are filled in before BuildHash is called. SetDescriptor then
// takes ownership through the moved unique_ptr. Each one-entry table starts with an entry holding
// the class's own code and name, as Binary's broken table above does.
void AddFakes(CInterpretor& x) {
    static constexpr MemberEntry kSurface[] = {{9, "Surface", 0, 0}};
    static constexpr MemberEntry kSprite[] = {{1, "Sprite", 0, 0}};
    auto surface = std::make_unique<ClassDescriptor>();
    surface->code = 9;
    surface->name = "Surface";
    surface->table = kSurface;
    surface->tableSize = 1;
    surface->split = 1;
    surface->create = [](CInterpretor& in, ClassDescriptor& d) -> CIBaseClassImpl* { return new FakeSurface(in, d); };
    surface->BuildHash();
    x.SetDescriptor(9, std::move(surface));
    auto sprite = std::make_unique<ClassDescriptor>();
    sprite->code = 1;
    sprite->name = "Sprite";
    sprite->table = kSprite;
    sprite->tableSize = 1;
    sprite->split = 1;
    sprite->create = [](CInterpretor& in, ClassDescriptor& d) -> CIBaseClassImpl* { return new FakeSprite(in, d); };
    sprite->BuildHash();
    x.SetDescriptor(1, std::move(sprite));
}

// Deleting s must clear every reference to s, a and b, including the list slot. Sprite c depends
// on the other surface, so it survives.
TEST(Framework, DeleteTakesDependentsAndTheirVariablesReadZero) {
    auto outcome = test::RunWithClasses(
        "s = New Surface(); a = New Sprite(s); b = New Sprite(s); other = New Surface(); c = New Sprite(other);\n"
        "list[0] = a;\n"
        "Delete s;\n"
        "sa = s; aa = a; bb = b; cc = IsObject(c); inList = list[0];\n",
        {"sa", "aa", "bb", "cc", "inList"}, AddFakes);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["sa"], "0");
    EXPECT_EQ(outcome.globals["aa"], "0");
    EXPECT_EQ(outcome.globals["bb"], "0");
    EXPECT_EQ(outcome.globals["inList"], "0");
    EXPECT_EQ(outcome.globals["cc"], "1");
}

// This walks the chain of one class from FirstObject through m_nextInClass until it reaches null.
// Code 0 counts script-defined objects.
int CountObjects(CInterpretor& x, uint32_t code) {
    int n = 0;
    for (CIBaseClassImpl* o = x.FirstObject(code); o != nullptr; o = o->m_nextInClass) ++n;
    return n;
}

// The lambda runs after the script ends. Only keep is left of the 51 binaries, and only the second
// timer, which t still holds. None of the ten Maker objects is left once made is 0.
TEST(Framework, TheCollectionTakesObjectsNobodyRefersTo) {
    int binaries = -1, timers = -1, scriptObjects = -1;
    auto outcome = test::RunWithClasses(
        "keep = New Binary(); For (i = 0; i < 50; i++) x = New Binary(); t = New Timer(); t = New Timer();\n"
        "Function Maker() { } For (i = 0; i < 10; i++) made = New Maker();\n"
        "x = 0; made = 0;\n"
        "Flush();\n",
        {}, nullptr, [&](CInterpretor& x) {
            binaries = CountObjects(x, kClassBinary);
            timers = CountObjects(x, kClassTimer);
            scriptObjects = CountObjects(x, 0);
        });
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(binaries, 1);
    EXPECT_EQ(timers, 1);
    EXPECT_EQ(scriptObjects, 0);

    // The run loop collects by itself once more objects than the threshold were made.
    outcome = test::RunWithClasses("SetFlush(100); For (i = 0; i < 5000; i++) x = New Binary();", {}, nullptr,
                                   [&](CInterpretor& x) { binaries = CountObjects(x, kClassBinary); });
    // If no automatic collection ran, all 5000 binaries would remain. The bound only asks that
    // most of them were taken.
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_LT(binaries, 200);
}

TEST(Framework, DeletingASingletonLeavesItInPlace) {
    // A member that sets no result yields its object, so a script can hold a singleton.
    auto outcome = test::RunWithClasses("m = Math.SetRandom(5); held = IsObject(m); Delete m; y = Math.Sqrt(4);",
                                        {"held", "y"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["held"], "1");
    // Math.Sqrt still works after Delete m. Its float result is described as f:2, where integers
    // are plain.
    EXPECT_EQ(outcome.globals["y"], "f:2");
}

TEST(Framework, ArgumentsAndTheMemberCache) {
    auto outcome = test::RunWithClasses(
        "a = Max(1, 2,,,,,,,,,,,,,7);\n"  // 15 arguments
        "b = New Binary(); b.AllocateData(8); b.SetFloat(0, 1.5);\n"
        "Function Read(o) { Return o.GetFloat(0); }\n"  // one call site, two classes
        "x = Read(b) + Read(\"2\") + Read(b);\n",
        {"a", "x"});
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    // Max answers 2, not 7, so the value after the run of empty arguments plays no part. x is 1.5
    // + 2 + 1.5 = 5. The call site must give the string "2" its own GetFloat and then give b the
    // Binary one again.
    EXPECT_EQ(outcome.globals["a"], "2");
    EXPECT_EQ(outcome.globals["x"], "f:5");
}

}  // namespace
}  // namespace kestrel
