// SharedLibrary against the test library built beside these tests: every kind of signature
// character, the arguments left out, libraries from files (with Windows-style names) and from
// the pack, and the state kept when a load fails.
#include <sys/stat.h>

#include <filesystem>

#include "classes/system/shared_library_class.h"
#include "classes/system/system_script.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::RunSystem;
using test::RunSystemCases;
using test::SystemCase;
using test::SystemRun;

const std::string kLibrary = KESTREL_TEST_LIBRARY;

std::string Lib() { return "lib = New SharedLibrary(\"" + kLibrary + "\");"; }

TEST(SharedLibraryClass, EverySignatureKindReachesTheFunction) {
    RunSystemCases({
        {Lib() + "r = lib.CallFunction(\"add_ints\", \"ii\", 40, 2);", 0, {{"r", "42"}}},
        {Lib() + "r = lib.CallFunction(\"one_int\", \"i\", 7);", 0, {{"r", "7"}}},
        // Get-integer conversion of a float and of a text.
        {Lib() + "r = lib.CallFunction(\"add_ints\", \"II\", 2.9, \"40\");", 0, {{"r", "42"}}},
        {Lib() + "r = lib.CallFunction(\"double_times_100\", \"d\", 1.25);", 0, {{"r", "125"}}},
        {Lib() + "r = lib.CallFunction(\"float_times_10\", \"F\", 2.5);", 0, {{"r", "25"}}},
        {Lib() + "r = lib.CallFunction(\"text_length\", \"s\", \"hello\");", 0, {{"r", "5"}}},
        {Lib() + "r = lib.CallFunction(\"text_length\", \"s\", 12345);", 0, {{"r", "5"}}},
        {Lib() + "b = New Binary(); b.AllocateData(4); r = lib.CallFunction(\"fill_bytes\", \"bi\", b, 4);"
                 "v = b.GetByte(3);", 0, {{"r", "4"}, {"v", "4"}}},
        // B with a value that is not a Binary passes a null pointer.
        {Lib() + "r = lib.CallFunction(\"is_null\", \"b\", 5);", 0, {{"r", "1"}}},
        {Lib() + "b = New Binary(); b.AllocateData(1); b.SetByte(0, 9);"
                 "r = lib.CallFunction(\"mixed\", \"idfsb\", 1, 2.5, 3.5, \"ab\", b);", 0, {{"r", "17"}}},
        {Lib() + "r = lib.CallFunction(\"no_arguments\");", 0, {{"r", "42"}}},
        {Lib() + "r = lib.CallFunction(\"negative\", \"\");", 0, {{"r", "-7"}}},
    });
}

TEST(SharedLibraryClass, ArgumentsTheSignatureDoesNotDescribeAreLeftOut) {
    RunSystemCases({
        // Beyond the end of the signature: not passed (the function reads its own third slot).
        {Lib() + "r = lib.CallFunction(\"three_ints\", \"iii\", 1, 2, 3, 4);", 0, {{"r", "123"}}},
        // An unknown character leaves its argument out and the next moves up.
        {Lib() + "r = lib.CallFunction(\"three_ints\", \"ixii\", 1, 9, 2, 3);", 0, {{"r", "123"}}},
        // A default value in the middle is left out the same way.
        {"Function F(a, b, c, d) { return lib.CallFunction(\"three_ints\", \"iiii\", a, b, c, d); }" + Lib() +
             "r = F(1, , 2, 3);", 0, {{"r", "123"}}},
        // A very long signature is only read as far as there are arguments.
        {Lib() + "s = \"\"; For (i = 0; i < 2000; i++) { s = s + \"i\"; } r = lib.CallFunction(\"add_ints\", s, 1, 2);",
         0, {{"r", "3"}}},
    });
}

TEST(SharedLibraryClass, ResultsAndErrors) {
    RunSystemCases({
        {"lib = New SharedLibrary(); r = lib.CallFunction(\"add_ints\", \"ii\", 1, 2); l = lib.IsLoaded();", 0,
         {{"r", "0"}, {"l", "0"}}},
        {Lib() + "r = lib.CallFunction(\"no_such_function\", \"i\", 1);", 0, {{"r", "0"}}},
        {Lib() + "r = lib.CallFunction(5, \"i\", 1);", 14, {}},
        {Lib() + "r = lib.CallFunction(\"add_ints\", 5, 1);", 14, {}},
        {"lib = New SharedLibrary(); r = lib.Load(\"/no/such/library.so\");", 0, {{"r", "0"}}},
        {"lib = New SharedLibrary(); r = lib.Load(\"nosuchlibrary.dll\");", 0, {{"r", "0"}}},
        {"lib = New SharedLibrary(); r = lib.Load();", 21, {}},
        {"lib = New SharedLibrary(); r = lib.Load(\"a\", \"b\");", 21, {}},
        {"lib = New SharedLibrary(); s = New Binary(); r = lib.Load(s);", 14, {}},
        // A file that is not a library is refused without harm.
        {"lib = New SharedLibrary(); r = lib.Load(\"/etc/hostname\");", 0, {{"r", "0"}}},
        // The system's loader finds libraries by their own names.
        {"lib = New SharedLibrary(); r = lib.Load(\"libm.so.6\"); l = lib.IsLoaded();", 0, {{"r", "1"}, {"l", "1"}}},
        {Lib() + "lib.Unload(); l = lib.IsLoaded(); r = lib.CallFunction(\"add_ints\", \"ii\", 1, 2);", 0,
         {{"l", "0"}, {"r", "0"}}},
    });
}

TEST(SharedLibraryClass, AFailedLoadKeepsTheLibraryHeld) {
    RunSystemCases({
        {Lib() + "a = lib.Load(\"\"); b = lib.Load(\"/no/such.so\"); c = lib.Load(\"missing.dll\");"
                 "r = lib.CallFunction(\"add_ints\", \"ii\", 2, 3);",
         0, {{"a", "0"}, {"b", "0"}, {"c", "0"}, {"r", "5"}}},
    });
}

TEST(SharedLibraryClass, WindowsNamesFindLibrariesBesideTheProgram) {
    test::TempDir dir;
    std::filesystem::copy_file(kLibrary, dir / "libhelper.so");
    std::filesystem::copy_file(kLibrary, dir / "other.so");
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::copy_file(kLibrary, dir / "sub/Tool.so");
    SystemRun run;
    run.applicationDirectory = dir.path();
    RunSystemCases(
        {
            {"lib = New SharedLibrary(\"helper.dll\"); r = lib.CallFunction(\"add_ints\", \"ii\", 1, 2);", 0,
             {{"r", "3"}}},
            {"lib = New SharedLibrary(\"HELPER.DLL\"); r = lib.IsLoaded();", 0, {{"r", "1"}}},
            {"lib = New SharedLibrary(\"other\"); r = lib.IsLoaded();", 0, {{"r", "1"}}},
            // A path with a drive and backslashes is mapped like every other path.
            {"lib = New SharedLibrary(\"C:" + dir.path() + "\\sub\\tool.dll\"); r = lib.IsLoaded();", 0, {{"r", "1"}}},
        },
        run);
}

TEST(SharedLibraryClass, ALibraryFromThePackLivesInAPrivateTemporaryFile) {
    SystemRun run;
    run.binaries = {{"helper", test::FileBytes(kLibrary)}, {"junk", {1, 2, 3}}};
    std::vector<std::string> temporaries;
    std::vector<mode_t> modes;
    run.atEnd = [&](CInterpretor& x) {
        for (CIBaseClassImpl* o = x.FirstObject(40); o != nullptr; o = o->m_nextInClass) {
            const std::string& path = static_cast<CISharedLibrary*>(o)->TemporaryPath();
            if (path.empty()) continue;
            struct stat st;
            temporaries.push_back(path);
            modes.push_back(stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0);
        }
    };
    auto outcome = RunSystem(
        "lib = New SharedLibrary(); a = lib.Load(\"Main://Binary Data/helper\");"
        "b = lib.Load(\"Main://Binary Data/junk\"); c = lib.Load(99);"
        "r = lib.CallFunction(\"add_ints\", \"ii\", 20, 22);"
        "gone = New SharedLibrary(\"Main://Binary Data/helper\"); Delete gone;",
        {"a", "b", "c", "r"}, run);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["a"], "1");
    EXPECT_EQ(outcome.globals["b"], "0");  // not a library: the one held stays
    EXPECT_EQ(outcome.globals["c"], "0");
    EXPECT_EQ(outcome.globals["r"], "42");
    ASSERT_EQ(temporaries.size(), 1u);  // the deleted object took its file with it
    EXPECT_EQ(modes[0], 0600u);
    EXPECT_FALSE(std::filesystem::exists(temporaries[0]));  // removed when the object went
}

}  // namespace
}  // namespace kestrel
