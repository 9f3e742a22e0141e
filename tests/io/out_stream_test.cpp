/*
 * Covers the two output streams: a memory stream that either grows or writes into a fixed block,
 * and a file stream with a small write buffer. What was written is checked by reading it back
 * through CMemoryStream or from the file's bytes.
 */
#include "io/out_stream.h"

#include <gtest/gtest.h>

#include "io/stream.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

TEST(MemoryOutStream, GrowsAndKeepsTheLargestEnd) {
    // A 16-byte start forces the 4000 bytes of output to grow the block many times.
    CMemoryOutStream out(16);
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(out.WriteU32LE(i), kOk);
    EXPECT_EQ(out.Size(), 4000u);
    out.Seek(4, 0);
    ASSERT_EQ(out.WriteU32LE(0xDEADBEEF), kOk);
    // Size stays at the furthest byte written, not at the position after the last write.
    EXPECT_EQ(out.Size(), 4000u);
    CMemoryStream in(out.Data(), out.Size());
    uint32_t v;
    in.ReadU32LE(&v);
    EXPECT_EQ(v, 0u);
    in.ReadU32LE(&v);
    EXPECT_EQ(v, 0xDEADBEEFu);
    in.Seek(-4, kSeekEnd);
    in.ReadU32LE(&v);
    EXPECT_EQ(v, 999u);
}

TEST(MemoryOutStream, FixedBlockReportsFull) {
    uint8_t block[6];
    CMemoryOutStream out(block, sizeof block);
    EXPECT_EQ(out.WriteU32LE(1), kOk);
    // Only 2 of the 6 bytes are left; the failed write adds nothing, so the 2-byte write that
    // follows still fits.
    EXPECT_EQ(out.WriteU32LE(2), kMemoryFull);
    EXPECT_EQ(out.WriteU16LE(3), kOk);
    EXPECT_EQ(out.Size(), 6u);
}

TEST(FileOutStream, BufferedWritesSeekAndFlush) {
    test::TempDir dir;
    std::string path = dir / "out.bin";
    {
        CFileOutStream out;
        // An 8-byte buffer holds two values, so the 40 bytes pass through several flushes.
        ASSERT_EQ(out.Create(path, 8), kOk);
        for (int i = 0; i < 10; ++i) ASSERT_EQ(out.WriteU32LE(static_cast<uint32_t>(i)), kOk);
        EXPECT_EQ(out.Tell(), 40u);
        out.Seek(0, 0);
        ASSERT_EQ(out.WriteU32LE(77), kOk);
    }
    std::string bytes = test::ReadAll(path);
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 77);
    EXPECT_EQ(static_cast<uint8_t>(bytes[36]), 9);
    CFileOutStream bad;
    EXPECT_EQ(bad.Create(dir / "no/such/dir/x.bin"), kCannotCreate);
}

}  // namespace
}  // namespace kestrel
