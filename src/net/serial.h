// Serial transfer: a port opened through termios in raw mode, and the item format two programs
// of this runtime use over it. In framed mode each item travels as big-endian 32-bit words
// (type, [byte ordering,] length) followed by its payload; in raw mode bytes go as they are.
// The receivers read from any byte source, so the format is tested and fuzzed without a port.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::net {

enum SerialMode : int32_t { kSerialUnknown = 0, kSerialRaw = 1, kSerialFramed = 2 };
enum SerialItem : uint32_t { kItemInteger = 1, kItemFloat = 2, kItemText = 3, kItemBinary = 4 };

// The largest item a receiver accepts (a bigger length fails the receive after its header).
inline constexpr uint32_t kSerialMaxItem = 16u << 20;

// The port name for a number n: "COM" and n. A "COMn" name maps to the device path in
// KESTREL_SERIAL_COMn when set, else /dev/ttyS(n-1); any other name is used as it stands.
std::string SerialDevicePath(const std::string& name);

// Where received bytes come from: Read returns how many of the `size` it could get (fewer on
// time-out or failure).
class IByteSource {
public:
    virtual ~IByteSource() = default;
    virtual size_t Read(uint8_t* data, size_t size) = 0;
};

// The bytes of one item as it goes on the line.
std::vector<uint8_t> EncodeSerialInteger(int32_t mode, int32_t value);
std::vector<uint8_t> EncodeSerialText(int32_t mode, const std::string& text);
std::vector<uint8_t> EncodeSerialBinary(int32_t mode, int32_t ordering, const uint8_t* data, size_t size);

// The receivers: false on a header that does not match, a short read or a length over the limit.
bool ReceiveSerialInteger(IByteSource& in, int32_t mode, int32_t& value);
bool ReceiveSerialDouble(IByteSource& in, int32_t mode, double& value);
bool ReceiveSerialText(IByteSource& in, int32_t mode, std::string& text);
// `size` < 0: no size given (raw mode then reads a 4-byte little-endian length first).
bool ReceiveSerialBinary(IByteSource& in, int32_t mode, int64_t size, int32_t& ordering, std::vector<uint8_t>& data);

// An open serial device.
class CSerialPort : public IByteSource {
public:
    CSerialPort() = default;
    ~CSerialPort() override { Close(); }
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens an existing device for reading and writing, exclusively, in raw mode.
    bool Open(const std::string& devicePath);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // One of the supported rates (110 ... 256000); false when the port refuses it.
    bool SetRate(int32_t baud);
    int32_t GetRate() const;
    // Milliseconds per byte for reads and writes.
    void SetTimeOut(uint32_t ms) { m_timeout = ms; }
    uint32_t TimeOut() const { return m_timeout; }

    size_t Read(uint8_t* data, size_t size) override;
    // True when every byte was written within size × time-out milliseconds.
    bool Write(const uint8_t* data, size_t size);

    static bool IsSupportedRate(int32_t baud);

private:
    int m_fd = -1;
    uint32_t m_timeout = 5000;
};

}  // namespace kestrel::net
