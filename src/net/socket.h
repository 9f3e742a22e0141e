// IPv4 sockets on POSIX, all non-blocking: stream clients (no-delay), listeners, datagram
// sockets, and the readiness questions the poll asks. Addresses are in network order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrel::net {

// "" gives 0, a dotted address converts directly, anything else is looked up by name (its first
// IPv4 address; 0 when the look-up fails).
uint32_t ResolveHost(const std::string& host);
std::string AddressText(uint32_t address);

// A socket descriptor that closes itself.
class CSocket {
public:
    CSocket() = default;
    explicit CSocket(int fd) : m_fd(fd) {}
    ~CSocket() { Close(); }
    CSocket(CSocket&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    CSocket& operator=(CSocket&& o) noexcept {
        if (this != &o) {
            Close();
            m_fd = o.m_fd;
            o.m_fd = -1;
        }
        return *this;
    }
    int Fd() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Close();
    int Release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// A stream connection begun towards address:port (the connection completes later).
CSocket ConnectStream(uint32_t address, uint16_t port);
// A stream socket listening at address:port (0: every local address).
CSocket ListenStream(uint32_t address, uint16_t port, int backlog);
// A pending connection taken from a listener (invalid when none is waiting), with its peer.
CSocket AcceptStream(const CSocket& listener, uint32_t* peerAddress = nullptr, uint16_t* peerPort = nullptr);
// A datagram socket bound to address:port (port 0: any free port).
CSocket BindDatagram(uint32_t address, uint16_t port);

enum class IoResult { kMoved, kWouldBlock, kClosed, kFailed };
// Moves up to `size` bytes; `moved` tells how many when the result is kMoved.
IoResult ReadSome(const CSocket& s, void* data, size_t size, size_t& moved);
IoResult WriteSome(const CSocket& s, const void* data, size_t size, size_t& moved);
// One datagram, with the sender's address; kMoved with its size.
IoResult ReadDatagram(const CSocket& s, void* data, size_t size, size_t& moved, uint32_t& address, uint16_t& port);
bool SendDatagram(const CSocket& s, const void* data, size_t size, uint32_t address, uint16_t port);

// The local and remote ends of a socket (false when it has none).
bool LocalEnd(const CSocket& s, uint32_t& address, uint16_t& port);
bool RemoteEnd(const CSocket& s, uint32_t& address, uint16_t& port);

// Zero-wait questions: whether a stream is up (writable, and a peek finds data or would block),
// whether data can be read, whether a listener has a connection waiting, whether it has failed.
bool StreamUp(const CSocket& s);
bool DataWaiting(const CSocket& s);
bool ConnectionWaiting(const CSocket& s);
bool SocketFailed(const CSocket& s);
// Whether a stream that was begun has finished connecting (true), failed (false, with `failed`),
// or is still on its way (false).
bool ConnectFinished(const CSocket& s, bool& failed);

}  // namespace kestrel::net
