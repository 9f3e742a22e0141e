/*
 * Wraps the POSIX socket calls for IPv4. Every socket is created non-blocking and close-on-exec.
 * Each constructor returns a CSocket that owns the descriptor, or an invalid one on failure, in
 * which case the partly set-up socket closes when its CSocket goes out of scope. The I/O functions
 * turn errno into IoResult and retry on EINTR. The readiness questions use a zero-time-out poll or
 * a non-blocking peek, so none of them waits.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrel::net {

namespace {

// The address is already in network order and is stored as given; only the port is converted.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    return a;
}

// The flags are applied in the same call that creates the socket, so no separate step is needed.
int NewSocket(int type) { return socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

short PollNow(int fd, short events) {
    pollfd p{fd, events, 0};
    // An error and no ready event both give 0, so callers see no flags either way.
    if (poll(&p, 1, 0) <= 0) return 0;
    return p.revents;
}

bool WouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }

}  // namespace

uint32_t ResolveHost(const std::string& host) {
    if (host.empty()) return 0;
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) return a.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    const uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}

std::string AddressText(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    // If the conversion fails, the zeroed buffer yields an empty string.
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

void CSocket::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

CSocket ConnectStream(uint32_t address, uint16_t port) {
    CSocket s(NewSocket(SOCK_STREAM));
    if (!s.Valid()) return s;
    int one = 1;
    // No-delay sends small writes at once rather than holding them back to combine them.
    setsockopt(s.Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a = MakeAddress(address, port);
    // EINPROGRESS is the normal answer of a non-blocking connect, and ConnectFinished later tells
    // the outcome; any other error returns an invalid socket while s closes its descriptor.
    if (connect(s.Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) return CSocket();
    return s;
}

CSocket ListenStream(uint32_t address, uint16_t port, int backlog) {
    CSocket s(NewSocket(SOCK_STREAM));
    if (!s.Valid()) return s;
    int one = 1;
    // Lets the port be bound again while an earlier connection on it is still winding down.
    setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = MakeAddress(address, port);
    if (bind(s.Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s.Fd(), backlog) != 0) return CSocket();
    return s;
}

CSocket AcceptStream(const CSocket& listener, uint32_t* peerAddress, uint16_t* peerPort) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // With no connection waiting, accept4 fails with would-block and an invalid socket results;
    // the accepted descriptor is made non-blocking and close-on-exec in the same call.
    int fd = accept4(listener.Fd(), reinterpret_cast<sockaddr*>(&a), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return CSocket();
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (peerAddress != nullptr) *peerAddress = a.sin_addr.s_addr;
    if (peerPort != nullptr) *peerPort = ntohs(a.sin_port);
    return CSocket(fd);
}

CSocket BindDatagram(uint32_t address, uint16_t port) {
    CSocket s(NewSocket(SOCK_DGRAM));
    if (!s.Valid()) return s;
    int one = 1;
    // Allows sending to broadcast addresses.
    setsockopt(s.Fd(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a = MakeAddress(address, port);
    if (bind(s.Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return CSocket();
    return s;
}

IoResult ReadSome(const CSocket& s, void* data, size_t size, size_t& moved) {
    moved = 0;
    if (!s.Valid()) return IoResult::kFailed;
    for (;;) {
        ssize_t n = recv(s.Fd(), data, size, 0);
        if (n > 0) {
            moved = static_cast<size_t>(n);
            return IoResult::kMoved;
        }
        // A zero return means the peer closed, except when size is 0, where nothing could be read
        // in any case.
        if (n == 0) return size == 0 ? IoResult::kWouldBlock : IoResult::kClosed;
        if (errno == EINTR) continue;
        return WouldBlock(errno) ? IoResult::kWouldBlock : IoResult::kFailed;
    }
}

IoResult WriteSome(const CSocket& s, const void* data, size_t size, size_t& moved) {
    moved = 0;
    if (!s.Valid()) return IoResult::kFailed;
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // signal.
        ssize_t n = send(s.Fd(), data, size, MSG_NOSIGNAL);
        if (n >= 0) {
            moved = static_cast<size_t>(n);
            // A zero-byte send counts as would-block, so callers do not treat it as progress.
            return n > 0 ? IoResult::kMoved : IoResult::kWouldBlock;
        }
        if (errno == EINTR) continue;
        if (WouldBlock(errno)) return IoResult::kWouldBlock;
        return errno == EPIPE || errno == ECONNRESET ? IoResult::kClosed : IoResult::kFailed;
    }
}

IoResult ReadDatagram(const CSocket& s, void* data, size_t size, size_t& moved, uint32_t& address, uint16_t& port) {
    moved = 0;
    if (!s.Valid()) return IoResult::kFailed;
    sockaddr_in a{};
    socklen_t length = sizeof a;
    for (;;) {
        // MSG_TRUNC: a datagram longer than the buffer reports its real size, so it can be refused.
        ssize_t n = recvfrom(s.Fd(), data, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &length);
        if (n >= 0) {
            // Because of MSG_TRUNC, moved can exceed size, so the caller must compare the two
            // before using the bytes.
            moved = static_cast<size_t>(n);
            address = a.sin_addr.s_addr;
            port = ntohs(a.sin_port);
            return IoResult::kMoved;
        }
        if (errno == EINTR) continue;
        return WouldBlock(errno) ? IoResult::kWouldBlock : IoResult::kFailed;
    }
}

bool SendDatagram(const CSocket& s, const void* data, size_t size, uint32_t address, uint16_t port) {
    if (!s.Valid()) return false;
    sockaddr_in a = MakeAddress(address, port);
    // A datagram goes out whole or not at all, so only a full-size result counts as success.
    return sendto(s.Fd(), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(size);
}

bool LocalEnd(const CSocket& s, uint32_t& address, uint16_t& port) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (!s.Valid() || getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&a), &length) != 0) return false;
    address = a.sin_addr.s_addr;
    port = ntohs(a.sin_port);
    return true;
}

bool RemoteEnd(const CSocket& s, uint32_t& address, uint16_t& port) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (!s.Valid() || getpeername(s.Fd(), reinterpret_cast<sockaddr*>(&a), &length) != 0) return false;
    address = a.sin_addr.s_addr;
    port = ntohs(a.sin_port);
    return true;
}

bool StreamUp(const CSocket& s) {
    if (!s.Valid()) return false;
    const short r = PollNow(s.Fd(), POLLOUT);
    // A stream that is not writable, or that reports an error or an invalid descriptor, is not up.
    if ((r & POLLOUT) == 0 || (r & (POLLERR | POLLNVAL)) != 0) return false;
    char peek[2];
    ssize_t n = recv(s.Fd(), peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
    // A peek of 0 bytes means the peer closed, and any error other than would-block also counts as
    // down.
    if (n > 0) return true;
    if (n < 0 && WouldBlock(errno)) return true;
    return false;
}

bool DataWaiting(const CSocket& s) {
    if (!s.Valid()) return false;
    char peek;
    // A closed peer peeks 0 bytes, so it is reported as having no data.
    return recv(s.Fd(), &peek, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// On a listener, readability means accept has a connection to take.
bool ConnectionWaiting(const CSocket& s) { return s.Valid() && (PollNow(s.Fd(), POLLIN) & POLLIN) != 0; }

bool SocketFailed(const CSocket& s) {
    if (!s.Valid()) return true;
    // POLLERR and POLLNVAL come back whatever events are asked for, so POLLPRI serves only as a
    // request that reports them.
    return (PollNow(s.Fd(), POLLPRI) & (POLLERR | POLLNVAL)) != 0;
}

bool ConnectFinished(const CSocket& s, bool& failed) {
    failed = false;
    if (!s.Valid()) {
        failed = true;
        return false;
    }
    const short r = PollNow(s.Fd(), POLLOUT);
    // No event yet means the connection is still on its way.
    if (r == 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the outcome of the non-blocking connect, such as a refused connection.
    getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0 || (r & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        failed = true;
        return false;
    }
    return (r & POLLOUT) != 0;
}

}  // namespace kestrel::net
