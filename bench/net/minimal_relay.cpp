/*
 * Runs a single-threaded TCP relay on the loopback interface, driven by epoll, until `stop` is
 * set; benchmarks connect to it as clients. Each accepted connection becomes a Peer with an id
 * counting up from 1 and is sent a greeting frame. Incoming bytes are buffered per peer and cut
 * into frames whose type is the first byte and whose length is a little-endian 32-bit field. A
 * type-4 frame joins the sender to a named session and is answered with a type-8 frame. A type-1
 * frame is rewritten with the sender's id and queued to the other members of the session it names.
 * Queued bytes go out once at the end of each wait round, and EPOLLOUT interest is kept only while
 * bytes remain unsent.
 */
#include "minimal_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrel::bench {

namespace {

struct Peer {
    // `fd` is the connection socket; `id` is the epoll key and the peer-map key.
    int fd;
    uint32_t id;
    // `in` holds received bytes not yet parsed into whole frames; `out` holds queued bytes, of
    // which the first `outHead` are already sent.
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t outHead = 0;
    // Set by a type-4 frame; 0 until then.
    uint32_t session = 0;
    // Mirrors whether EPOLLOUT is currently registered for this socket.
    bool wantWrite = false;
};

// Little-endian read of 4 bytes; Put32 writes the same order.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

}  // namespace

void RunMinimalRelay(uint16_t port, std::atomic<bool>& stop, std::atomic<bool>& ready) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    // SO_REUSEADDR lets the port be bound again right after an earlier run closed it.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 128);
    int ep = epoll_create1(0);
    epoll_event ev{};
    ev.events = EPOLLIN;
    // Key 0 marks the listener; peer ids start at 1, so the two never clash.
    ev.data.u64 = 0;
    epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);
    std::unordered_map<uint32_t, Peer> peers;
    std::map<std::string, uint32_t> sessionIds;
    std::unordered_map<uint32_t, std::vector<uint32_t>> members;
    uint32_t nextId = 1;
    std::vector<uint32_t> dirty;
    auto queue = [&](Peer& p, const uint8_t* d, size_t n) {
        // Records the peer only when its buffer goes from empty to non-empty, so each id appears
        // in `dirty` at most once per flush.
        if (p.out.size() == p.outHead) dirty.push_back(p.id);
        p.out.insert(p.out.end(), d, d + n);
    };
    // Sends until the socket would block or fails, then resets the buffer once everything is out.
    // epoll is changed only when the need for EPOLLOUT flips, so most flushes make no system call
    // beyond send.
    auto flush = [&](Peer& p) {
        while (p.outHead < p.out.size()) {
            ssize_t n = send(p.fd, p.out.data() + p.outHead, p.out.size() - p.outHead, MSG_NOSIGNAL);
            if (n <= 0) break;
            p.outHead += static_cast<size_t>(n);
        }
        if (p.outHead == p.out.size()) {
            p.out.clear();
            p.outHead = 0;
        }
        const bool want = !p.out.empty();
        if (want != p.wantWrite) {
            p.wantWrite = want;
            epoll_event e{};
            e.events = EPOLLIN | (want ? EPOLLOUT : 0u);
            e.data.u64 = p.id;
            epoll_ctl(ep, EPOLL_CTL_MOD, p.fd, &e);
        }
    };
    // Set once the listener is registered, so a client that waits for it can connect.
    ready = true;
    epoll_event events[256];
    std::vector<uint8_t> msg;
    while (!stop.load(std::memory_order_relaxed)) {
        // The 5 ms timeout bounds how long `stop` can go unnoticed when no traffic arrives.
        int n = epoll_wait(ep, events, 256, 5);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == 0) {
                for (;;) {
                    // Accepts until the non-blocking accept4 fails, which drains every pending
                    // connection on one readiness event.
                    int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
                    if (fd < 0) break;
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    Peer p{fd, nextId++, {}, {}, 0, 0, false};
                    epoll_event e{};
                    e.events = EPOLLIN;
                    e.data.u64 = p.id;
                    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
                    auto& ref = peers.emplace(p.id, std::move(p)).first->second;
                    // A 7-byte type-12 frame carrying the low 16 bits of the new id in its fourth
                    // and fifth bytes.
                    const uint8_t hello[] = {12, 3, 0, static_cast<uint8_t>(ref.id), static_cast<uint8_t>(ref.id >> 8), 0, 0};
                    queue(ref, hello, sizeof hello);
                }
                continue;
            }
            auto it = peers.find(static_cast<uint32_t>(events[i].data.u64));
            if (it == peers.end()) continue;
            Peer& p = it->second;
            if (events[i].events & EPOLLOUT) flush(p);
            if (!(events[i].events & EPOLLIN)) continue;
            uint8_t buffer[65536];
            // One read of at most 64 KiB per event; epoll is level-triggered, so more waiting data
            // is reported again on the next wait.
            ssize_t got = recv(p.fd, buffer, sizeof buffer, 0);
            // A return of 0 is an orderly close, and the peer is removed. A negative return leaves
            // the peer in place. Its id stays in `members` and may stay in `dirty`; both are
            // looked up again before use.
            if (got <= 0) {
                if (got == 0) {
                    epoll_ctl(ep, EPOLL_CTL_DEL, p.fd, nullptr);
                    close(p.fd);
                    peers.erase(it);
                }
                continue;
            }
            p.in.insert(p.in.end(), buffer, buffer + got);
            size_t pos = 0;
            for (;;) {
                const uint8_t* m = p.in.data() + pos;
                const size_t left = p.in.size() - pos;
                if (left < 1) break;
                // Type 12 has a 7-byte header with a length at offset 3; the whole frame is
                // skipped.
                if (m[0] == 12 && left >= 7 && left >= 7 + U32(m + 3)) {
                    pos += 7 + U32(m + 3);
                } else if (m[0] == 4 && left >= 5 && left >= 5 + U32(m + 1)) {
                    // Type 4: the length at offset 1 is followed by the session name. A 5-byte
                    // name such as "lobby" consumes 10 bytes.
                    const std::string name(reinterpret_cast<const char*>(m + 5), U32(m + 1));
                    pos += 5 + name.size();
                    // The first new name gets session 1, the next 2, and so on. A name already
                    // present keeps its id, and the value computed here is then discarded.
                    auto [s, fresh] = sessionIds.emplace(name, static_cast<uint32_t>(sessionIds.size() + 1));
                    p.session = s->second;
                    members[p.session].push_back(p.id);
                    msg.clear();
                    // The reply is type 8: the peer id, the session id, three zero fields, then
                    // the name's length and bytes.
                    msg.push_back(8);
                    Put32(msg, p.id);
                    Put32(msg, p.session);
                    Put32(msg, 0);
                    Put32(msg, 0);
                    Put32(msg, 0);
                    Put32(msg, static_cast<uint32_t>(name.size()));
                    msg.insert(msg.end(), name.begin(), name.end());
                    queue(p, msg.data(), msg.size());
                } else if (m[0] == 1 && left >= 11 && left >= 11 + U32(m + 7)) {
                    // Type 1: bytes 1 and 2 are copied through, the session is at offset 3 and the
                    // length at 7, and the payload starts at 11. Out of 11 + length input bytes,
                    // 15 + length go out, with the sender id added.
                    const uint32_t length = U32(m + 7);
                    msg.clear();
                    msg.push_back(1);
                    msg.push_back(m[1]);
                    msg.push_back(m[2]);
                    Put32(msg, U32(m + 3));
                    Put32(msg, p.id);
                    Put32(msg, length);
                    msg.insert(msg.end(), m + 11, m + 11 + length);
                    // The target is the session named in the frame, not the sender's own session,
                    // and the sender gets no copy.
                    for (uint32_t member : members[U32(m + 3)]) {
                        if (member == p.id) continue;
                        auto to = peers.find(member);
                        if (to != peers.end()) queue(to->second, msg.data(), msg.size());
                    }
                    pos += 11 + length;
                } else {
                    // A frame that is incomplete, or of any other type, ends parsing for this
                    // read.
                    break;
                }
            }
            // Only whole frames are removed; a partial frame stays at the front of `in` until the
            // next read completes it.
            p.in.erase(p.in.begin(), p.in.begin() + static_cast<ptrdiff_t>(pos));
        }
        // Each peer that received data this round is flushed once. Any rest stays queued, and
        // EPOLLOUT reports when more can be sent.
        for (uint32_t id : dirty) {
            auto it = peers.find(id);
            if (it != peers.end()) flush(it->second);
        }
        dirty.clear();
    }
    for (auto& [id, p] : peers) close(p.fd);
    close(listener);
    close(ep);
}

}  // namespace kestrel::bench
