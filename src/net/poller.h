// A readiness set over epoll: descriptors with a 64-bit tag, level-triggered, with interest in
// writing switched on only while output waits.
#pragma once
#include <cstdint>
#include <vector>

namespace kestrel::net {

struct Ready {
    uint64_t tag;
    bool readable;
    bool writable;
    bool failed;  // error or hang-up
};

class CPoller {
public:
    CPoller();
    ~CPoller();
    CPoller(const CPoller&) = delete;
    CPoller& operator=(const CPoller&) = delete;
    bool Valid() const { return m_fd >= 0; }
    bool Add(int fd, uint64_t tag, bool write = false);
    void SetWrite(int fd, uint64_t tag, bool write);
    void Remove(int fd);
    // Waits up to waitMs (0: not at all) and fills `ready`.
    void Wait(int waitMs, std::vector<Ready>& ready);

private:
    int m_fd = -1;
};

}  // namespace kestrel::net
