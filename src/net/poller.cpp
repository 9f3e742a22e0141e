/*
 * Wraps one epoll descriptor. Each socket is registered under a caller-chosen 64-bit tag, reading
 * and peer hang-up are always watched, and writing only on request; Wait turns kernel events back
 * into tagged Ready entries.
 */
#include "net/poller.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

namespace kestrel::net {

CPoller::CPoller() : m_fd(epoll_create1(EPOLL_CLOEXEC)) {}

CPoller::~CPoller() {
    if (m_fd >= 0) close(m_fd);
}

bool CPoller::Add(int fd, uint64_t tag, bool write) {
    epoll_event e{};
    // EPOLLRDHUP reports a peer's half-close as readable, so the reader meets the end of stream.
    e.events = EPOLLIN | EPOLLRDHUP | (write ? EPOLLOUT : 0u);
    e.data.u64 = tag;
    return epoll_ctl(m_fd, EPOLL_CTL_ADD, fd, &e) == 0;
}

void CPoller::SetWrite(int fd, uint64_t tag, bool write) {
    epoll_event e{};
    e.events = EPOLLIN | EPOLLRDHUP | (write ? EPOLLOUT : 0u);
    e.data.u64 = tag;
    epoll_ctl(m_fd, EPOLL_CTL_MOD, fd, &e);
}

void CPoller::Remove(int fd) {
    epoll_event e{};
    epoll_ctl(m_fd, EPOLL_CTL_DEL, fd, &e);
}

void CPoller::Wait(int waitMs, std::vector<Ready>& ready) {
    ready.clear();
    epoll_event events[256];
    int n;
    do {
        // A signal restarts the wait with the full waitMs again; at most 256 events come back per
        // call.
        n = epoll_wait(m_fd, events, 256, waitMs);
    } while (n < 0 && errno == EINTR);
    for (int i = 0; i < n; ++i) {
        const uint32_t ev = events[i].events;
        ready.push_back(Ready{events[i].data.u64, (ev & (EPOLLIN | EPOLLRDHUP)) != 0, (ev & EPOLLOUT) != 0,
                              (ev & (EPOLLERR | EPOLLHUP)) != 0});
    }
}

}  // namespace kestrel::net
