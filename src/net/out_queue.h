// A connection's output: bytes waiting to be sent, kept in one buffer with a read position, so a
// partly sent message goes on where it stopped. The owner bounds its size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/socket.h"
#include "net/traffic.h"

namespace kestrel::net {

class COutQueue {
public:
    size_t Size() const { return m_data.size() - m_head; }
    bool Empty() const { return Size() == 0; }
    void Append(const uint8_t* data, size_t size) { m_data.insert(m_data.end(), data, data + size); }
    void Append(const std::vector<uint8_t>& bytes) { Append(bytes.data(), bytes.size()); }
    void Clear() {
        m_data.clear();
        m_head = 0;
    }
    // Sends as much as the socket takes; each call that moves bytes counts one packet in each
    // record given. False when the connection turned out closed or broken.
    bool Flush(const CSocket& s, TrafficRecord* a, TrafficRecord* b = nullptr) {
        while (!Empty()) {
            size_t moved = 0;
            IoResult r = WriteSome(s, m_data.data() + m_head, Size(), moved);
            if (r == IoResult::kMoved) {
                m_head += moved;
                if (a != nullptr) a->CountOut(static_cast<int32_t>(moved));
                if (b != nullptr) b->CountOut(static_cast<int32_t>(moved));
                continue;
            }
            if (r == IoResult::kWouldBlock) break;
            return false;
        }
        if (m_head == m_data.size()) {
            Clear();
        } else if (m_head > 64 * 1024 && m_head * 2 > m_data.size()) {
            m_data.erase(m_data.begin(), m_data.begin() + static_cast<ptrdiff_t>(m_head));
            m_head = 0;
        }
        return true;
    }

private:
    std::vector<uint8_t> m_data;
    size_t m_head = 0;
};

}  // namespace kestrel::net
