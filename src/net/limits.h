// The limits that keep a server and a client safe from broken or hostile peers. Every length
// and count read from the network is checked against them before anything is allocated.
// Defaults can be changed with environment variables (docs/net.md lists them).
#pragma once
#include <cstddef>
#include <cstdint>

namespace kestrel::net {

struct NetLimits {
    uint32_t maxText = 64 * 1024;           // bytes of one counted text (names, messages)
    uint32_t maxName = 1024;                // bytes of a player or session name, or an address
    uint32_t maxConnections = 1024;         // connections one server holds at once
    uint32_t maxSessions = 4096;            // sessions one server holds at once
    uint32_t maxMembers = 1024;             // members of one session
    uint32_t maxSessionsPerConnection = 64; // sessions one connection may be in
    size_t maxQueuedOutput = 4u << 20;      // bytes waiting for one peer; more drops the peer
    uint32_t handshakeTimeoutMs = 60000;    // an accepted client must answer the handshake in time
    uint32_t partialTimeoutMs = 30000;      // a message begun must be complete within this time
    uint32_t maxMessagesPerSecond = 10000;  // messages one peer may send in a second; more drops it
    uint32_t readBudget = 64 * 1024;        // bytes read from one peer per poll (fairness)

    // The defaults, changed by KESTREL_TARN_MAX_TEXT, _MAX_CONNECTIONS, _MAX_SESSIONS,
    // _MAX_MEMBERS, _MAX_QUEUED, _HANDSHAKE_MS, _PARTIAL_MS and _MAX_RATE when they hold a positive number.
    static NetLimits FromEnvironment();
};

}  // namespace kestrel::net
