// The online-play server: accepts players on a stream port P, greets them (message of the day,
// then the handshake with their connection id), groups them into named sessions, relays texts
// between members, tells members of joins, leaves and renames, and relays datagrams on P + 1.
//
// A peer may only speak as the connection it is: texts to a channel need the sender to be a
// member of it, texts to a user need both in the channel, and a datagram counts only when it
// comes from the host of the connection whose id it carries. A peer that sends an unknown type
// or a count over the limits, does not answer the handshake in time, or lets its output queue
// grow past the limit is dropped; the others never notice. Driven by Poll(); no threads.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/limits.h"
#include "net/out_queue.h"
#include "net/poller.h"
#include "net/socket.h"
#include "net/traffic.h"
#include "net/wire.h"

namespace kestrel::net {

// What the server tells its owner. Calls come from inside Poll() and the members that change
// sessions; the owner must not destroy the server from inside them.
class IServerEvents {
public:
    virtual ~IServerEvents() = default;
    virtual void OnNewConnection(uint32_t connection) = 0;
    virtual void OnDeadConnection(uint32_t connection) = 0;
    virtual void OnSessionCreated(uint32_t session) = 0;
    virtual void OnSessionDestroyed(uint32_t session) = 0;
    virtual void OnSessionJoined(uint32_t connection, uint32_t session) = 0;
    virtual void OnSessionLeft(uint32_t connection, uint32_t session) = 0;
    virtual void OnMsgFromClient(uint32_t connection, const std::string& text, uint16_t kind) = 0;
};

// Why peers were dropped, counted for the owner and the tests.
struct ServerDrops {
    uint32_t malformed = 0;   // unknown type, count over a limit, message before the handshake
    uint32_t slowReader = 0;  // output queue over its limit
    uint32_t handshake = 0;   // no handshake answer in time
    uint32_t stalled = 0;     // an incomplete message not completed in time
    uint32_t flood = 0;       // more messages in a second than the limit
    uint32_t refused = 0;     // accepted past the connection limit
    uint32_t closed = 0;      // the peer closed or the stream broke
    uint32_t ignored = 0;     // messages dropped for naming what the peer may not use
};

class CTarnServer {
public:
    struct Connection {
        uint32_t id = 0;
        CSocket socket;
        std::string name;
        uint32_t address = 0;  // the client's host
        uint16_t port = 0;     // its stream port; datagrams go there until one arrives from it
        uint16_t datagramPort = 0;
        uint16_t version = 0;
        bool answered = false;  // the handshake answer arrived
        bool dead = false;
        bool wantWrite = false;
        uint32_t acceptedAt = 0;
        uint32_t partialSince = 0;
        uint32_t windowStart = 0;   // the second in which `windowCount` messages arrived
        uint32_t windowCount = 0;  // when the input began to hold an incomplete message (0: none)
        std::vector<uint32_t> sessions;
        std::vector<uint8_t> input;
        COutQueue output;
        TrafficRecord traffic;
    };
    struct Session {
        uint32_t id = 0;
        std::string name;
        uint32_t master = 0;
        std::vector<uint32_t> members;
    };

    // A server listening on address:port (0: every local address) with datagrams on port + 1;
    // null when either port cannot be bound.
    static std::unique_ptr<CTarnServer> Host(uint32_t address, uint16_t port, const NetLimits& limits,
                                             IServerEvents* events);
    ~CTarnServer();

    // Accepts, reads, relays and sends; waits up to waitMs for the first readiness.
    void Poll(int waitMs = 0);
    // Closes every connection and both sockets; the server stays as an invalid object.
    void Disconnect();
    bool Listening() const { return m_listener.Valid(); }

    void SetMotd(std::string text) { m_motd = std::move(text); }
    const std::string& Motd() const { return m_motd; }
    uint16_t Port() const { return m_port; }
    std::string ServerIP() const;

    // Texts from the server (sender 0). Empty texts are not sent.
    void SendToAll(std::string_view text, uint16_t kind);
    void BlastToAll(std::string_view text, uint16_t kind);
    void SendToConnection(uint32_t connection, std::string_view text, uint16_t kind);
    void BlastToConnection(uint32_t connection, std::string_view text, uint16_t kind);
    void SendToSession(uint32_t session, std::string_view text, uint16_t kind);
    void BlastToSession(uint32_t session, std::string_view text, uint16_t kind);
    // Removes a connection from every session it is in / every member from a session.
    void SignOffConnection(uint32_t connection);
    void SignOffSession(uint32_t session);

    // Connections that completed the handshake, in the order they did; sessions by creation.
    const std::vector<uint32_t>& ConnectionOrder() const { return m_connectionOrder; }
    const std::vector<uint32_t>& SessionOrder() const { return m_sessionOrder; }
    const Connection* FindConnection(uint32_t id) const;
    const Session* FindSession(uint32_t id) const;
    size_t OpenConnections() const { return m_connections.size(); }  // handshaken or not

    const TrafficRecord& Traffic() const { return m_traffic; }
    const ServerDrops& Drops() const { return m_drops; }
    const NetLimits& Limits() const { return m_limits; }
    // Takes the throughput readings of the server's and its connections' records.
    void TakeReadings(uint32_t now);

private:
    CTarnServer(const NetLimits& limits, IServerEvents* events) : m_limits(limits), m_events(events) {}
    Connection* Find(uint32_t id);
    Session* FindSessionMutable(uint32_t id);
    void AcceptPending();
    void ReadDatagrams();
    void ReadConnection(Connection& c);
    bool Handle(Connection& c, const Message& m);
    void Join(Connection& c, const std::string& name);
    void Leave(Connection& c, uint32_t session);
    void Rename(Connection& c, const std::string& name);
    void HandleDatagram(const uint8_t* data, size_t size, uint32_t address, uint16_t port);
    void Queue(Connection& c, const std::vector<uint8_t>& bytes);
    void Blast(const Connection& c, const std::vector<uint8_t>& bytes);
    void Flush(Connection& c);
    void Drop(Connection& c, uint32_t ServerDrops::*reason);
    void Reap();
    void CheckTimes(uint32_t now);
    static bool IsMember(const Session& s, uint32_t connection);

    NetLimits m_limits;
    IServerEvents* m_events;
    CSocket m_listener;
    CSocket m_datagrams;
    CPoller m_poller;
    uint16_t m_port = 0;
    uint32_t m_address = 0;
    std::string m_motd;
    uint32_t m_nextConnection = 1;
    uint32_t m_nextSession = 1;
    std::unordered_map<uint32_t, std::unique_ptr<Connection>> m_connections;
    std::unordered_map<uint32_t, Session> m_sessions;
    std::vector<uint32_t> m_connectionOrder;
    std::vector<uint32_t> m_sessionOrder;
    uint32_t m_lastTimeCheck = 0;
    std::vector<uint32_t> m_dirty;  // connections with output to send at the end of the poll
    bool m_reapNeeded = false;
    std::vector<Ready> m_ready;
    std::vector<uint8_t> m_scratch;
    Message m_message;  // the message being handled (its texts keep their capacity)
    TrafficRecord m_traffic;
    ServerDrops m_drops;
};

}  // namespace kestrel::net
