// The peer of the relay benchmark: the least a server must do to relay the same framed messages
// to the same sessions. One epoll loop, level-triggered; greeting, join and channel texts only;
// no limits, no notifications of other members, no checks of who may speak.
#pragma once
#include <atomic>
#include <cstdint>

namespace kestrel::bench {

// Serves on 127.0.0.1:port until `stop` is set.
void RunMinimalRelay(uint16_t port, std::atomic<bool>& stop, std::atomic<bool>& ready);

}  // namespace kestrel::bench
