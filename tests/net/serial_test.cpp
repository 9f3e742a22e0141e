/*
 * Checks the serial item format, the mapping of port names to device paths, and a real port driven
 * through a pseudo-terminal. Framed items start with a big-endian type word and length word; raw
 * items carry only the payload, with words in little-endian order. Encoders are compared with
 * exact byte vectors, and receivers read through the IByteSource interface, which both the
 * in-memory Bytes source and CSerialPort provide. The pseudo-terminal test writes from the port
 * and reads on the master, then the reverse.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "net/serial.h"

namespace kestrel::net {
namespace {

// A byte source over a fixed buffer.
struct Bytes final : IByteSource {
    // Bytes returns short reads once the buffer runs out, and 0 at its end.
    std::vector<uint8_t> data;
    size_t pos = 0;
    size_t Read(uint8_t* out, size_t size) override {
        // pos never passes data.size(), so the subtraction cannot underflow: 11 bytes, pos 4, size
        // 8 gives n = 7.
        const size_t n = std::min(size, data.size() - pos);
        std::memcpy(out, data.data() + pos, n);
        pos += n;
        return n;
    }
};

TEST(SerialFormat, ItemsGoOnTheLineAsSpecified) {
    // Type word 1, length word 4, then the value, each four big-endian bytes.
    EXPECT_EQ(EncodeSerialInteger(kSerialFramed, 1), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1}));
    // Type 3; the length counts the terminating zero, so "AB" has length 3.
    EXPECT_EQ(EncodeSerialText(kSerialFramed, "AB"), (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 3, 0x41, 0x42, 0}));
    // Raw mode has no header and writes the integer little-endian.
    EXPECT_EQ(EncodeSerialInteger(kSerialRaw, 1), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(EncodeSerialText(kSerialRaw, "AB"), (std::vector<uint8_t>{0x41, 0x42, 0}));
    const uint8_t payload[] = {9, 8};
    // Type 4, then the second argument as a word, then the payload length 2, then the payload.
    EXPECT_EQ(EncodeSerialBinary(kSerialFramed, 1, payload, 2),
              (std::vector<uint8_t>{0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 9, 8}));
}

TEST(SerialFormat, ReceiversCheckHeadersAndConsumeWhatTheyRead) {
    Bytes in;
    in.data = EncodeSerialText(kSerialFramed, "hi");
    int32_t v = 7;
    // On a type mismatch the output is reset to 0 and only the type word is read; the length word
    // stays in the source.
    EXPECT_FALSE(ReceiveSerialInteger(in, kSerialFramed, v));  // a text where an integer was asked
    EXPECT_EQ(v, 0);
    EXPECT_EQ(in.pos, 4u);  // the type word is consumed
    Bytes framed;
    framed.data = {0, 0, 0, 2, 0, 0, 0, 8, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18};
    double d = 0;
    EXPECT_TRUE(ReceiveSerialDouble(framed, kSerialFramed, d));
    EXPECT_DOUBLE_EQ(d, 3.141592653589793);
    Bytes text;
    text.data = {0, 0, 0, 3, 0, 0, 0, 5, 'a', 'b', 0, 'c', 0};
    std::string s;
    EXPECT_TRUE(ReceiveSerialText(text, kSerialFramed, s));
    EXPECT_EQ(s, "ab");  // up to the first zero
    Bytes liar;
    // The declared length is far more than the two bytes that follow, so the receiver refuses and
    // leaves the output empty.
    liar.data = {0, 0, 0, 4, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
    std::vector<uint8_t> data;
    int32_t ordering = 0;
    EXPECT_FALSE(ReceiveSerialBinary(liar, kSerialFramed, -1, ordering, data));
    EXPECT_TRUE(data.empty());
    Bytes raw;
    // Raw binary is a little-endian length word followed by that many bytes.
    raw.data = {3, 0, 0, 0, 'x', 'y', 'z'};
    EXPECT_TRUE(ReceiveSerialBinary(raw, kSerialRaw, -1, ordering, data));
    EXPECT_EQ(data, (std::vector<uint8_t>{'x', 'y', 'z'}));
}

TEST(SerialFormat, PortNames) {
    // COMn maps to ttyS with the number minus one, so COM2 becomes ttyS1.
    EXPECT_EQ(SerialDevicePath("COM2"), "/dev/ttyS1");
    // An environment variable overrides the mapping for that port; it is removed again so later
    // tests see the default.
    setenv("KESTREL_SERIAL_COM3", "/dev/ttyUSB0", 1);
    EXPECT_EQ(SerialDevicePath("COM3"), "/dev/ttyUSB0");
    unsetenv("KESTREL_SERIAL_COM3");
    EXPECT_EQ(SerialDevicePath("/dev/pts/4"), "/dev/pts/4");
}

TEST(SerialPort, FramedItemsOverAPseudoTerminal) {
    int master = -1, slave = -1;
    char name[256] = {};
    // openpty gives both ends; name is the slave path, which the port opens.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The far end in raw mode too, so the line discipline leaves the bytes alone.
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    CSerialPort port;
    ASSERT_TRUE(port.Open(name));
    EXPECT_TRUE(port.SetRate(19200));
    EXPECT_EQ(port.GetRate(), 19200);
    // 9601 is not an accepted rate, so SetRate returns false.
    EXPECT_FALSE(port.SetRate(9601));
    // Bounds the final failing read at the end of the test.
    port.SetTimeOut(20);

    const std::vector<uint8_t> out = EncodeSerialText(kSerialFramed, "AB");
    ASSERT_TRUE(port.Write(out.data(), out.size()));
    uint8_t seen[32] = {};
    ssize_t n = 0;
    // The master is made non-blocking so the loop polls at most 200 times with 5 ms sleeps, about
    // one second, instead of hanging if bytes never arrive.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    for (int i = 0; i < 200 && n < static_cast<ssize_t>(out.size()); ++i) {
        const ssize_t got = read(master, seen + n, sizeof seen - n);
        if (got > 0) n += got;
        else usleep(5000);
    }
    ASSERT_EQ(n, static_cast<ssize_t>(out.size()));
    EXPECT_EQ(std::vector<uint8_t>(seen, seen + out.size()), out);

    const std::vector<uint8_t> in = EncodeSerialInteger(kSerialFramed, -5);
    // A framed integer written on the master is read back through the port as a byte source.
    ASSERT_EQ(write(master, in.data(), in.size()), static_cast<ssize_t>(in.size()));
    int32_t v = 0;
    EXPECT_TRUE(ReceiveSerialInteger(port, kSerialFramed, v));
    EXPECT_EQ(v, -5);
    // Nothing more comes: the read ends after the per-byte time-out.
    EXPECT_FALSE(ReceiveSerialInteger(port, kSerialFramed, v));
    port.Close();
    close(slave);
    close(master);
}

}  // namespace
}  // namespace kestrel::net
