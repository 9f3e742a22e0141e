// The video reader's decoder thread: frames asked for in any order and direction arrive with the
// right pictures, a change of output size reaches the queue, and a source that blocks holds the
// caller no longer than it said it would wait.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "support/shell.h"
#include "support/temp_dir.h"
#include "video/video_reader.h"

namespace kestrel {
namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// 'r', 'g', 'b' or '?' for a pixel stored B, G, R, X.
char ColourAt(const std::vector<uint8_t>& pixels, int width, int x, int y) {
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    const int b = p[0], g = p[1], r = p[2];
    if (r > 180 && g < 80 && b < 80) return 'r';
    if (g > 180 && r < 80 && b < 80) return 'g';
    if (b > 180 && r < 80 && g < 80) return 'b';
    return '?';
}

// A clip of 3 s at 10 frames per second, 32 × 24: frames 0-9 red, 10-19 green, 20-29 blue, a key
// frame every 5.
class Reader : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        auto r = test::Shell(
            "ffmpeg -v error -y -f lavfi -i color=c=red:s=32x24:r=10:d=1 -f lavfi -i "
            "color=c=0x00FF00:s=32x24:r=10:d=1"
            " -f lavfi -i color=c=blue:s=32x24:r=10:d=1 -filter_complex [0:v][1:v][2:v]concat=n=3:v=1:a=0[v]"
            " -map [v] -g 5 -c:v mpeg4 -q:v 2 " +
            test::Quote(*dir / "clip.avi"));
        ASSERT_EQ(r.status, 0) << r.out;
        // A stream that can be read from a pipe: 20 s of a test pattern in Matroska, whose header holds the
        // length.
        r = test::Shell("ffmpeg -v error -y -f lavfi -i testsrc2=s=32x24:r=10:d=20 -c:v mpeg4 -q:v 2 " +
                        test::Quote(*dir / "long.mkv"));
        ASSERT_EQ(r.status, 0) << r.out;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static test::TempDir* dir;
};
test::TempDir* Reader::dir = nullptr;

TEST_F(Reader, FramesInAnyOrderAndDirection) {
    cVideoReader reader;
    ASSERT_TRUE(reader.Open(*dir / "clip.avi")) << reader.Error();
    ASSERT_EQ(reader.Width(), 32);
    ASSERT_EQ(reader.Height(), 24);
    ASSERT_EQ(reader.FrameCount(), 30);
    std::vector<uint8_t> pixels(32 * 24 * 4);
    // Forward play, jumps ahead, backward play across key frames, a jump back, the clamped ends.
    const struct {
        int frame;
        int direction;
        char colour;
    } steps[] = {{0, 1, 'r'},  {1, 1, 'r'},   {2, 1, 'r'},   {12, 1, 'g'},  {13, 1, 'g'},
                 {29, 1, 'b'}, {28, -1, 'b'}, {24, -1, 'b'}, {19, -1, 'g'}, {10, -1, 'g'},
                 {9, -1, 'r'}, {21, 1, 'b'},  {3, 1, 'r'},   {500, 1, 'b'}, {-4, -1, 'r'}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.frame);
        std::fill(pixels.begin(), pixels.end(), 0);
        ASSERT_EQ(reader.FetchFrame(s.frame, s.direction, pixels.data(), 32 * 4, 32, 24, 5000),
                  cVideoReader::Fetch::kReady);
        EXPECT_EQ(ColourAt(pixels, 32, 16, 12), s.colour);
    }
    // Another size: the frame comes scaled to it.
    std::vector<uint8_t> large(64 * 48 * 4);
    ASSERT_EQ(reader.FetchFrame(15, 1, large.data(), 64 * 4, 64, 48, 5000), cVideoReader::Fetch::kReady);
    EXPECT_EQ(ColourAt(large, 64, 63, 47), 'g');
}

// A named pipe stands for a source that stops delivering: no writer at all, or one that wrote the
// start of the clip and then holds the pipe open without writing more.
TEST_F(Reader, AStuckSourceNeverHoldsTheCaller) {
    signal(SIGPIPE, SIG_IGN);  // the writer may outlive the pipe's reader
    const std::string fifo = *dir / "stuck.mkv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        const auto start = Clock::now();
        cVideoReader reader;
        EXPECT_FALSE(reader.Open(fifo, 300));
        EXPECT_FALSE(reader.Error().empty());
        EXPECT_LT(MsSince(start), 3000);
    }
    // Let the abandoned thread's open return (it then reads the end of the file and ends).
    const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) close(unblock);

    std::ifstream in(*dir / "long.mkv", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::atomic<bool> release{false};
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const size_t part = bytes.size() / 2;
        for (size_t done = 0; done < part;) {
            const ssize_t n = write(fd, bytes.data() + done, part - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        close(fd);
    });
    struct Release {
        std::atomic<bool>& flag;
        std::thread& thread;
        ~Release() {
            flag = true;
            thread.join();
        }
    } releaseAtTheEnd{release, writer};
    {
        const auto start = Clock::now();
        auto reader = std::make_unique<cVideoReader>();
        ASSERT_TRUE(reader->Open(fifo, 5000)) << reader->Error();
        std::vector<uint8_t> pixels(32 * 24 * 4);
        EXPECT_EQ(reader->FetchFrame(0, 1, pixels.data(), 32 * 4, 32, 24, 5000), cVideoReader::Fetch::kReady);
        // The end of the stream was never written: the decoder thread blocks, the caller does not.
        const auto fetched = Clock::now();
        EXPECT_EQ(reader->FetchFrame(190, 1, pixels.data(), 32 * 4, 32, 24, 200),
                  cVideoReader::Fetch::kPending);
        EXPECT_LT(MsSince(fetched), 2000);
        EXPECT_LT(MsSince(start), 8000);
        const auto closing = Clock::now();
        reader.reset();
        EXPECT_LT(MsSince(closing), 2000);
    }
}

}  // namespace
}  // namespace kestrel
