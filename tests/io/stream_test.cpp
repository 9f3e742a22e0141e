/*
 * Tests the reading streams: CMemoryStream over a byte array, and CFileStream over a file handle,
 * either as a section of it, attached at its current position, or opened by name. Sequence
 * produces known bytes, so any read can be compared with its source. FileStreamTest writes 100000
 * such bytes and opens one read handle that the streams of each test share. TearDown closes that
 * handle.
 */
#include "io/stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "support/temp_dir.h"

namespace kestrel {
namespace {

std::vector<uint8_t> Sequence(size_t n) {
    std::vector<uint8_t> v(n);
    // i * 7 alone repeats every 256 bytes; adding i / 256 makes each block differ, so offset 0
    // gives 0 and offset 256 gives 1.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return v;
}

TEST(MemoryStream, ShortReadTransfersWhatIsLeftThenReportsEndOfFile) {
    std::vector<uint8_t> data = Sequence(10);
    CMemoryStream s(data.data(), 10);
    s.Seek(6, kSeekStart);
    uint8_t buf[10] = {};
    uint32_t got = 0;
    // The 4 remaining bytes are still moved, and got holds that count even though the result is
    // end of file.
    EXPECT_EQ(s.ReadSome(buf, 10, &got), kEndOfFile);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buf[0], data[6]);
    EXPECT_EQ(buf[3], data[9]);
    uint8_t b;
    EXPECT_EQ(s.ReadByte(&b), kEndOfFile);
}

TEST(MemoryStream, SeeksClampAndSizeIsPositionPlusLeft) {
    std::vector<uint8_t> data = Sequence(100);
    CMemoryStream s(data.data(), 100);
    // Seeks are clamped into 0..size instead of failing.
    EXPECT_EQ(s.Seek(-5, kSeekStart), 0u);
    EXPECT_EQ(s.Seek(500, kSeekStart), 100u);
    EXPECT_EQ(s.Seek(-10, kSeekEnd), 90u);
    EXPECT_EQ(s.Seek(5, kSeekCurrent), 95u);
    // Size is the position plus what is left: 95 + 5.
    EXPECT_EQ(s.Size(), 100u);
}

TEST(Stream, TypedReadsInBothByteOrders) {
    const uint8_t bytes[] = {0x12, 0x34, 0x12, 0x34, 0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04};
    CMemoryStream s(bytes, sizeof bytes);
    uint16_t v16;
    uint32_t v32;
    // The same bytes 12 34 give 0x1234 read big-endian and 0x3412 read little-endian.
    ASSERT_EQ(s.ReadU16BE(&v16), kOk);
    EXPECT_EQ(v16, 0x1234);
    ASSERT_EQ(s.ReadU16LE(&v16), kOk);
    EXPECT_EQ(v16, 0x3412);
    ASSERT_EQ(s.ReadU32LE(&v32), kOk);
    EXPECT_EQ(v32, 0x04030201u);
    ASSERT_EQ(s.ReadU32BE(&v32), kOk);
    EXPECT_EQ(v32, 0x01020304u);

    const uint8_t arr[] = {0x00, 0x01, 0x00, 0x02, 0xAA, 0xBB, 0xCC, 0xDD};
    CMemoryStream a(arr, sizeof arr);
    uint16_t w[2];
    ASSERT_EQ(a.ReadU16ArrayBE(w, 2), kOk);
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[1], 2);
    uint32_t d;
    ASSERT_EQ(a.ReadU32ArrayBE(&d, 1), kOk);
    EXPECT_EQ(d, 0xAABBCCDDu);
}

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_data = Sequence(100000);
        m_path = m_dir.Write("data.bin", m_data);
        m_file = OpenFile(m_path, kOpenRead);
        ASSERT_NE(m_file, kInvalidFile);
    }
    void TearDown() override { CloseFile(m_file); }

    test::TempDir m_dir;
    std::vector<uint8_t> m_data;
    std::string m_path;
    FileHandle m_file = kInvalidFile;
};

TEST_F(FileStreamTest, SectionBoundsSeeksAndReads) {
    CFileStream s;
    // A section of 100 bytes starting at offset 1000; every position is relative to the section's
    // start.
    ASSERT_EQ(s.SetSection(m_file, 1000, 100), kOk);
    EXPECT_EQ(s.Seek(0, kSeekEnd), 100u);
    EXPECT_EQ(s.Seek(-1000, kSeekStart), 0u);
    std::vector<uint8_t> buf(200);
    uint32_t got = 0;
    // 200 bytes were asked for, but the section holds only 100.
    EXPECT_EQ(s.ReadSome(buf.data(), 200, &got), kEndOfFile);
    EXPECT_EQ(got, 100u);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100, m_data.begin() + 1000));
    // Read wants every byte, so a single byte past the end fails.
    EXPECT_EQ(s.Read(buf.data(), 1), kEndOfFile);
}

TEST_F(FileStreamTest, LargeReadsMixDirectPiecesAndTheBuffer) {
    CFileStream s;
    // A length of 0 lets the section run to the end of the file, as Size of 100000 shows below.
    ASSERT_EQ(s.SetSection(m_file, 0, 0), kOk);
    std::vector<uint8_t> buf(40000);
    ASSERT_EQ(s.Read(buf.data(), 40000), kOk);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), m_data.begin()));
    EXPECT_EQ(s.Tell(), 40000u);
    // The rest of the refilled buffer serves small reads and relative seeks inside it.
    EXPECT_EQ(s.Seek(100, kSeekCurrent), 40100u);
    uint8_t b;
    ASSERT_EQ(s.ReadByte(&b), kOk);
    EXPECT_EQ(b, m_data[40100]);
    // From 40101, going back 50000 would be negative, so the position clamps to 0.
    EXPECT_EQ(s.Seek(-50000, kSeekCurrent), 0u);
    ASSERT_EQ(s.ReadByte(&b), kOk);
    EXPECT_EQ(b, m_data[0]);
    EXPECT_EQ(s.Size(), 100000u);
}

TEST_F(FileStreamTest, StreamsSharingAHandleKeepTheirOwnPositions) {
    CFileStream a, b;
    ASSERT_EQ(a.SetSection(m_file, 0, 0), kOk);
    // Both streams read through one handle, so each must place the handle at its own position
    // before it reads.
    ASSERT_EQ(b.SetSection(m_file, 50000, 0), kOk);
    uint8_t x, y;
    ASSERT_EQ(a.ReadByte(&x), kOk);
    ASSERT_EQ(b.ReadByte(&y), kOk);
    EXPECT_EQ(x, m_data[0]);
    EXPECT_EQ(y, m_data[50000]);
    ASSERT_EQ(a.ReadByte(&x), kOk);
    EXPECT_EQ(x, m_data[1]);
}

TEST_F(FileStreamTest, AttachStartsAtTheHandlePositionAndDetachReturnsThere) {
    SeekTo(m_file, 10);
    CFileStream s;
    // The stream's position 0 is the handle's offset 10, so Tell gives 1 after one byte.
    ASSERT_EQ(s.Attach(m_file), kOk);
    uint8_t b;
    ASSERT_EQ(s.ReadByte(&b), kOk);
    EXPECT_EQ(b, m_data[10]);
    EXPECT_EQ(s.Tell(), 1u);
    s.Detach();
    // Detach puts the handle back where the stream found it.
    EXPECT_EQ(Tell(m_file), 10u);
}

TEST_F(FileStreamTest, OpenByNameOwnsItsHandleAndMissingFilesFail) {
    CFileStream s;
    EXPECT_EQ(s.Open(m_dir / "missing.bin"), kCannotOpen);
    ASSERT_EQ(s.Open(m_path), kOk);
    // ReadAlloc hands back a block that must be returned with FreeAlloc.
    uint8_t* bytes = s.ReadAlloc(16);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[15], m_data[15]);
    s.FreeAlloc(bytes);
    s.Seek(-4, kSeekEnd);
    // Only 4 bytes are left, so a 16-byte allocation read returns null.
    EXPECT_EQ(s.ReadAlloc(16), nullptr);
}

}  // namespace
}  // namespace kestrel
