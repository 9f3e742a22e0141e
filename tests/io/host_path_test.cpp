/*
 * Checks how program paths with drive letters, backslashes and dot segments become host paths. A
 * drive letter is looked up in a KESTREL_DRIVE_<letter> environment variable. Each component is
 * matched without regard to case against the folders that exist. ScopedEnv puts each variable back
 * as it was, so one test's drive mapping does not leak into the next.
 */
#include "io/host_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "io/file.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        // The destructor needs to know whether to restore an old value or remove the variable.
        if (const char* old = getenv(name)) m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had) {
            setenv(m_name, m_old.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(HostPath, SeparatorsDrivesAndDotsAreMapped) {
    EXPECT_EQ(AbsoluteHostPath("C:\\Games\\x.dat"), "/Games/x.dat");
    EXPECT_EQ(AbsoluteHostPath("c:/Games/./a/../x.dat"), "/Games/x.dat");
    EXPECT_EQ(AbsoluteHostPath("/a//b\\c"), "/a/b/c");
    EXPECT_EQ(AbsoluteHostPath(""), "");
    // Cleared first, so a variable inherited from the environment cannot map Q.
    unsetenv("KESTREL_DRIVE_Q");
    EXPECT_EQ(AbsoluteHostPath("Q:\\x"), "");  // an unmapped drive names nothing
    ScopedEnv drive("KESTREL_DRIVE_Q", "/srv/q");
    // The drive letter matches in lower case too.
    EXPECT_EQ(AbsoluteHostPath("q:\\Data\\x"), "/srv/q/Data/x");
    EXPECT_EQ(DirectoryOf("/a/b/c.kpk"), "/a/b/");
}

TEST(HostPath, MissingComponentsMatchWithoutRegardToCase) {
    test::TempDir dir;
    dir.Write("Games/Levels/One.TXT", "1");
    ScopedEnv drive("KESTREL_DRIVE_C", dir.path());
    // Every existing component is found without regard to case, and the result uses the spelling
    // on disk.
    EXPECT_EQ(ResolveHostPath("C:\\GAMES\\levels\\one.txt"), dir / "Games/Levels/One.TXT");
    // A file about to be created keeps its own name in the matched folder.
    EXPECT_EQ(ResolveHostPath("c:\\games\\LEVELS\\New.txt"), dir / "Games/Levels/New.txt");
    // When no folder matches, the spelling given is kept as it stands.
    EXPECT_EQ(ResolveHostPath("c:\\nothing\\here"), dir / "nothing/here");
    // FileExists and FileSize go through the same resolution, so mixed-case program paths reach
    // the file.
    EXPECT_TRUE(FileExists("C:\\games\\levels\\ONE.txt"));
    EXPECT_EQ(FileSize("c:/GAMES/Levels/one.txt"), 1u);
}

}  // namespace
}  // namespace kestrel
