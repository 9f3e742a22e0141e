/*
 * A stream socket that acts as a client, a listener or an accepted peer, in blocking or
 * non-blocking mode. Blocking calls retry the underlying socket, sleeping briefly between tries,
 * until they finish, fail or time out. Non-blocking sends are queued and drained by Poll, which
 * also finishes connects and reports readable data, waiting clients and dropped links through
 * Notify.
 */
#include "net/raw_socket.h"

#include <poll.h>

#include <algorithm>

namespace kestrel::net {

void CRawSocket::CountIn(size_t n) {
    m_traffic.CountIn(static_cast<int32_t>(n));
    // Bytes land in two records, so a per-socket total and a library-wide total both grow;
    // m_library may be null.
    if (m_library != nullptr) m_library->CountIn(static_cast<int32_t>(n));
}

void CRawSocket::CountOut(size_t n) {
    m_traffic.CountOut(static_cast<int32_t>(n));
    if (m_library != nullptr) m_library->CountOut(static_cast<int32_t>(n));
}

// Blocking loops sleep on the socket for a few milliseconds instead of spinning.
void CRawSocket::WaitBriefly(bool forWrite) const {
    pollfd p{m_socket.Fd(), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    ::poll(&p, m_socket.Valid() ? 1 : 0, 5);
}

void CRawSocket::Connect(const std::string& host, uint16_t port) {
    m_socket.Close();
    m_queue.clear();
    m_sent = 0;
    m_connected = 0;
    m_role = kClient;
    const uint32_t address = host == "255.255.255.255" ? 0xFFFFFFFFu : ResolveHost(host);
    m_socket = ConnectStream(address, port);
    // In non-blocking mode the connect is left in progress, and Poll completes it later.
    if (!m_socket.Valid() || m_mode != kBlocking) return;
    const uint32_t start = NowMs();
    for (;;) {
        bool failed = false;
        if (ConnectFinished(m_socket, failed) && StreamUp(m_socket)) {
            m_connected = 1;
            Notify(kRawConnected);
            return;
        }
        if (failed || TimedOut(start)) return;
        WaitBriefly(true);
    }
}

void CRawSocket::Disconnect() {
    // A connection that was up is found gone by the next poll.
    m_socket.Close();
    m_queue.clear();
    m_sent = 0;
}

bool CRawSocket::Listen(uint16_t port) {
    m_socket = ListenStream(0, port, 3);
    m_role = kListening;
    m_connected = 0;
    return m_socket.Valid();
}

std::unique_ptr<CRawSocket> CRawSocket::Accept() {
    if (m_role != kListening || !m_socket.Valid()) return nullptr;
    const uint32_t start = NowMs();
    for (;;) {
        CSocket taken = AcceptStream(m_socket);
        if (taken.Valid()) {
            // The accepted socket shares the library record and takes the listener's mode and
            // timeout, but starts with its own traffic record.
            auto s = std::make_unique<CRawSocket>(m_library);
            s->m_socket = std::move(taken);
            s->m_role = kAccepted;
            s->m_connected = 1;
            s->m_mode = m_mode;
            s->m_timeout = m_timeout;
            return s;
        }
        // In non-blocking mode a single attempt is made; blocking mode retries until a client
        // arrives, the listener fails or the timeout passes.
        if (m_mode != kBlocking || SocketFailed(m_socket) || TimedOut(start)) return nullptr;
        WaitBriefly(false);
    }
}

std::string CRawSocket::LocalIP() const {
    uint32_t address = 0;
    uint16_t port = 0;
    return LocalEnd(m_socket, address, port) ? AddressText(address) : std::string();
}

std::string CRawSocket::RemoteIP() const {
    uint32_t address = 0;
    uint16_t port = 0;
    return RemoteEnd(m_socket, address, port) ? AddressText(address) : std::string();
}

void CRawSocket::Send(const uint8_t* data, size_t size) {
    if (size == 0) return;
    if (m_mode != kBlocking) {
        // A non-blocking send copies the bytes into a queue entry; nothing is written until Poll.
        m_queue.emplace_back(data, data + size);
        return;
    }
    const uint32_t start = NowMs();
    size_t done = 0;
    while (done < size) {
        size_t moved = 0;
        IoResult r = WriteSome(m_socket, data + done, size - done, moved);
        if (r == IoResult::kMoved) {
            CountOut(moved);
            done += moved;
            continue;
        }
        if (r != IoResult::kWouldBlock || TimedOut(start)) return;  // the rest is dropped
        WaitBriefly(true);
    }
}

size_t CRawSocket::Recv(uint8_t* out, size_t size) {
    const uint32_t start = NowMs();
    for (;;) {
        size_t moved = 0;
        IoResult r = ReadSome(m_socket, out, size, moved);
        if (r == IoResult::kMoved) {
            CountIn(moved);
            return moved;
        }
        // Failure, a closed stream, no data in non-blocking mode and a timeout all return 0, so
        // the result alone does not tell them apart.
        if (r == IoResult::kFailed || m_mode != kBlocking || TimedOut(start)) return 0;
        if (r == IoResult::kClosed) return 0;
        WaitBriefly(false);
    }
}

void CRawSocket::SendLine(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Lines end in CR LF; RecvLine drops every CR and ends at LF.
    bytes.push_back(13);
    bytes.push_back(10);
    Send(bytes.data(), bytes.size());
}

std::string CRawSocket::RecvLine() {
    std::string line;
    const uint32_t start = NowMs();
    for (;;) {
        uint8_t byte = 0;
        size_t moved = 0;
        // Reading one byte per call leaves any bytes after the line in the socket for the next
        // read.
        IoResult r = ReadSome(m_socket, &byte, 1, moved);
        if (r == IoResult::kMoved) {
            if (byte == 13) continue;
            if (byte == 10) {
                if (line.empty()) continue;  // empty lines are skipped
                break;
            }
            line.push_back(static_cast<char>(byte));
            continue;
        }
        // A closed stream can bring nothing more: the line ends as a failed read would end it.
        if (r == IoResult::kFailed || r == IoResult::kClosed || TimedOut(start)) break;
        WaitBriefly(false);
    }
    // Only the line's own characters are counted, not the CR, the LF or any skipped empty lines.
    if (!line.empty()) CountIn(line.size());
    return line;
}

size_t CRawSocket::QueuedBytes() const {
    size_t n = 0;
    for (const auto& b : m_queue) n += b.size();
    // m_sent is an offset into the front entry only, so it is subtracted once. Example: entries of
    // 10 and 4 bytes with 6 sent give 8.
    return n - m_sent;
}

void CRawSocket::Poll(uint32_t now) {
    if (m_connected == 1 && (m_role == kClient || m_role == kAccepted)) {
        // Readable data is reported before the link is checked, so data that arrived just before a
        // close is still announced.
        if (DataWaiting(m_socket)) Notify(kRawReadable);
        if (!StreamUp(m_socket)) {
            m_connected = 0;
            Notify(kRawDisconnected);
        } else if (m_mode != kBlocking) {
            while (!m_queue.empty()) {
                std::vector<uint8_t>& first = m_queue.front();
                size_t moved = 0;
                IoResult r = WriteSome(m_socket, first.data() + m_sent, first.size() - m_sent, moved);
                if (r != IoResult::kMoved) break;
                CountOut(moved);
                m_sent += moved;
                // A partly written entry stops the drain, and m_sent keeps the offset for the next
                // Poll.
                if (m_sent < first.size()) break;
                m_queue.pop_front();
                m_sent = 0;
            }
        }
    } else if (m_role == kClient && m_socket.Valid()) {
        bool failed = false;
        if (ConnectFinished(m_socket, failed) && StreamUp(m_socket)) {
            m_connected = 1;
            Notify(kRawConnected);
        }
    } else if (m_role == kListening && ConnectionWaiting(m_socket)) {
        Notify(kRawWaiting);
    }
    // A traffic reading is taken on every Poll, in every role, using the caller's clock.
    m_traffic.TakeReading(now);
}

}  // namespace kestrel::net
