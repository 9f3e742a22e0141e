// The port itself, through the kernel's termios2 interface so that every rate of the supported
// list (14400, 56000, 128000 and 256000 included) can be set.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "net/serial.h"
#include "net/traffic.h"

namespace kestrel::net {

namespace {

// The rates SetRate accepts and GetRate reports; a rate outside this list makes both refuse.
constexpr int32_t kRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

}  // namespace

bool CSerialPort::IsSupportedRate(int32_t baud) {
    for (int32_t r : kRates)
        if (r == baud) return true;
    return false;
}

bool CSerialPort::Open(const std::string& devicePath) {
    // Any device already held is released first, so a failed Open leaves the port closed.
    Close();
    // Non-blocking, so read and write return at once and Read and Write do their own waiting
    // through poll; O_NOCTTY keeps the device from becoming the controlling terminal.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Exclusive use: a second open of the device fails while this one holds it.
    if (ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return false;
    }
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) {
        ::close(fd);
        return false;
    }
    // Raw mode: no echo, no line editing, no translation, 8 data bits.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // With VMIN and VTIME at 0, a read returns whatever bytes are available, possibly none.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &t) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CSerialPort::Close() {
    if (m_fd >= 0) {
        // Drops the exclusive hold before closing.
        ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    m_fd = -1;
}

bool CSerialPort::SetRate(int32_t baud) {
    if (m_fd < 0 || !IsSupportedRate(baud)) return false;
    termios2 t{};
    if (ioctl(m_fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
    // BOTHER makes the numeric speeds in c_ispeed and c_ospeed apply instead of a coded rate; the
    // same setting is repeated in the input-speed bits shifted by IBSHIFT.
    t.c_cflag |= BOTHER;
    t.c_ispeed = static_cast<speed_t>(baud);
    t.c_ospeed = static_cast<speed_t>(baud);
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD << IBSHIFT);
    t.c_cflag |= BOTHER << IBSHIFT;
    return ioctl(m_fd, TCSETS2, &t) == 0;
}

int32_t CSerialPort::GetRate() const {
    if (m_fd < 0) return 0;
    termios2 t{};
    if (ioctl(m_fd, TCGETS2, &t) != 0) return 0;
    const int32_t rate = static_cast<int32_t>(t.c_ospeed);
    // A rate outside the supported list reports 0, as do a closed port and a failed query.
    return IsSupportedRate(rate) ? rate : 0;
}

size_t CSerialPort::Read(uint8_t* data, size_t size) {
    if (m_fd < 0) return 0;
    // The whole read may take size × time-out milliseconds.
    const uint64_t allowed = static_cast<uint64_t>(size) * m_timeout;
    // Example: 8 bytes with the default 5000 ms time-out allow 40000 ms in all; a size of 0
    // returns 0 at once.
    const uint32_t start = NowMs();
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(m_fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // EAGAIN means nothing has arrived yet and EINTR means an interrupted call; any other
        // error ends the read with the bytes gathered so far.
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        const uint64_t spent = NowMs() - start;
        if (spent >= allowed) break;
        pollfd p{m_fd, POLLIN, 0};
        const uint64_t left = allowed - spent;
        ::poll(&p, 1, static_cast<int>(left > 50 ? 50 : left));
    }
    return done;
}

bool CSerialPort::Write(const uint8_t* data, size_t size) {
    if (m_fd < 0) return false;
    // The same allowance as Read: size bytes times the per-byte time-out; a size of 0 succeeds at
    // once.
    const uint64_t allowed = static_cast<uint64_t>(size) * m_timeout;
    const uint32_t start = NowMs();
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(m_fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A hard error or an exhausted allowance fails the write, even after part of the data went
        // out.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        const uint64_t spent = NowMs() - start;
        if (spent >= allowed) return false;
        pollfd p{m_fd, POLLOUT, 0};
        const uint64_t left = allowed - spent;
        ::poll(&p, 1, static_cast<int>(left > 50 ? 50 : left));
    }
    return true;
}

}  // namespace kestrel::net
