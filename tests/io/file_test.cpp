/*
 * Exercises the file layer inside a fresh test::TempDir: reserving numbered temporary names,
 * reading and writing through a FileHandle, whole-path queries and moves, and free-space and drive
 * queries. Paths are built from dir.path() or with dir / name, so every test works on files it
 * created itself.
 */
#include "io/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace kestrel {
namespace {

TEST(TempFileName, TakesTheFirstFreeNumberAndHonoursKeep) {
    test::TempDir dir;
    dir.Write("kt1.tmp", "taken");
    std::string name;
    // The last argument is the number to count on from: kt1.tmp is taken, so 2 is the first free
    // number, and a null extension gives ".tmp".
    EXPECT_EQ(MakeTempFileName(dir.path().c_str(), "kt", name, nullptr, false, 0), 2u);
    EXPECT_EQ(name, dir / "kt2.tmp");
    EXPECT_FALSE(FileExists(name));  // only the name was reserved
    // With keep set the file is created, and counting starts after 5, so the name is mid6.mid.
    EXPECT_EQ(MakeTempFileName(dir.path().c_str(), "mid", name, ".mid", true, 5), 6u);
    EXPECT_EQ(name, dir / "mid6.mid");
    EXPECT_TRUE(FileExists(name));
}

TEST(TempFileName, GivesUpInADirectoryWhereNothingCanBeMade) {
    std::string name = "x";
    // 0xFFFFFFFF is the failure value, and the output name is cleared rather than left as "x".
    EXPECT_EQ(MakeTempFileName("/nonexistent-dir/for/sure", "kt", name, nullptr, false, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(name.empty());
}

TEST(FileFunctions, ReadWriteSeekAndStatus) {
    test::TempDir dir;
    std::string path = dir / "f.bin";
    FileHandle f = CreateNewFile(path);
    ASSERT_NE(f, kInvalidFile);
    // A little-endian 16-bit length of 3 comes first, then "abc", then four more bytes: nine in
    // all.
    ASSERT_EQ(WriteExact(f, "\x03\x00" "abc" "rest", 9), kOk);
    EXPECT_EQ(FileLength(f), 9u);
    EXPECT_EQ(SeekTo(f, 0), 0u);
    std::string text;
    ASSERT_EQ(ReadCountedString(f, text), kOk);
    EXPECT_EQ(text, "abc");
    char buf[10];
    // The string ends at offset 5, so only 4 bytes are left and an exact read of 10 reports end of
    // file.
    EXPECT_EQ(ReadExact(f, buf, 10), kEndOfFile);
    EXPECT_EQ(SeekFromEnd(f, -2), 7u);
    // ReadUpTo returns the count it got: 2 bytes from offset 7, with no error.
    EXPECT_EQ(ReadUpTo(f, buf, 10), 2);
    CloseFile(f);

    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(FileSize(path), 9u);
    EXPECT_EQ(FileSize(dir.path()), 0u);
    EXPECT_TRUE(IsDirectory(dir.path()));
    EXPECT_EQ(OpenFile(dir.path(), kOpenRead), kInvalidFile);  // directories are not files
    EXPECT_EQ(OpenFile(dir / "missing", kOpenRead), kInvalidFile);

    // CopyPath returns 0 on success; the second copy fails because copy.bin already exists.
    EXPECT_EQ(CopyPath(path, dir / "copy.bin", true), 0);
    EXPECT_NE(CopyPath(path, dir / "copy.bin", true), 0);
    EXPECT_TRUE(MovePath(dir / "copy.bin", dir / "moved.bin"));
    EXPECT_FALSE(FileExists(dir / "copy.bin"));
    EXPECT_TRUE(MakeDirectory(dir / "sub"));
    EXPECT_TRUE(DeletePath(dir / "sub"));
    EXPECT_TRUE(DeletePath(dir / "moved.bin"));
    // Deleting a path that is already gone returns false.
    EXPECT_FALSE(DeletePath(dir / "moved.bin"));
}

TEST(FileFunctions, FreeSpaceAndDriveType) {
    test::TempDir dir;
    uint32_t cluster = 0;
    uint32_t kb = FreeDiskSpaceKB(dir.path(), &cluster);
    EXPECT_NE(kb, 0xFFFFFFFFu);
    EXPECT_GE(cluster, 1u);
    EXPECT_EQ(FreeDiskSpaceKB("", nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(FreeDiskSpaceKB(dir / "no/such/place", nullptr), 0xFFFFFFFFu);
    // A missing path gives 1, so an existing drive root must give something else.
    EXPECT_NE(DriveType("C:\\"), 1u);
    EXPECT_EQ(DriveType(dir / "missing"), 1u);
}

}  // namespace
}  // namespace kestrel
