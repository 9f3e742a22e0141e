// The online-play client: one stream connection to a server and a datagram socket. It answers
// the server's handshake with its name, keeps the channels it joined with their members, and
// turns what the server sends into notifications. Driven by Poll(); no threads.
//
// The datagram socket is bound to the same port number as the stream's local end, so that the
// server, which knows the client by its stream address, can reach it; datagrams are taken only
// from the server's host.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/limits.h"
#include "net/out_queue.h"
#include "net/socket.h"
#include "net/traffic.h"
#include "net/wire.h"

namespace kestrel::net {

class IClientEvents {
public:
    virtual ~IClientEvents() = default;
    virtual void OnConnected() = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnSignedOn(uint32_t channel) = 0;
    virtual void OnSignedOff(uint32_t channel) = 0;
    virtual void OnMsgFromServer(const std::string& text, uint16_t kind) = 0;
    virtual void OnMessage(uint32_t channel, uint32_t user, const std::string& text, uint16_t kind) = 0;
    virtual void OnUserIsOn(uint32_t channel, uint32_t user) = 0;
    virtual void OnUserJoined(uint32_t channel, uint32_t user) = 0;
    // Before the user's record is removed.
    virtual void OnUserLeft(uint32_t channel, uint32_t user) = 0;
    virtual void OnNameChanged(uint32_t user, const std::string& oldName, uint32_t channel) = 0;
};

class CTarnClient {
public:
    struct User {
        uint32_t id = 0;
        std::string name;
        std::string address;
    };
    struct Channel {
        uint32_t id = 0;
        uint32_t master = 0;
        std::string name;
        std::vector<User> users;
        const User* Find(uint32_t user) const;
    };
    enum class State { kConnecting, kHandshake, kConnected, kClosed };

    // Begins the connection; null when the host is unknown or no socket can be made.
    static std::unique_ptr<CTarnClient> Connect(const std::string& host, uint16_t port, std::string name,
                                                const NetLimits& limits, IClientEvents* events);
    ~CTarnClient();

    // Finishes connecting, reads and handles messages and datagrams, sends the output queue.
    // With waitMs > 0 waits that long at most for the stream or datagrams to become readable.
    void Poll(int waitMs = 0);
    // Waits up to waitMs for the stream to finish connecting; false when it failed or is
    // still on its way (the client is then closed).
    bool WaitForStream(int waitMs);
    void Close();

    State GetState() const { return m_state; }
    bool Connected() const { return m_state == State::kConnected; }
    bool Open() const { return m_state != State::kClosed; }
    uint32_t Id() const { return m_id; }
    uint16_t ServerVersion() const { return m_version; }
    const std::string& Name() const { return m_name; }
    const std::string& Motd() const { return m_motd; }
    std::string LocalIP() const;
    uint16_t LocalPort() const;
    std::string ServerIP() const { return AddressText(m_serverAddress); }
    uint16_t ServerPort() const { return m_serverPort; }
    const std::vector<Channel>& Channels() const { return m_channels; }
    const Channel* FindChannel(uint32_t id) const;

    // Each returns false when nothing was sent (not connected, empty text or name, unknown
    // channel or user, or the output queue is full).
    bool SignOn(std::string_view session);
    bool SignOff(uint32_t channel);
    bool Rename(std::string_view name);
    bool SendToServer(std::string_view text, uint16_t kind);
    bool BlastToServer(std::string_view text, uint16_t kind);
    bool SendToChannel(uint32_t channel, std::string_view text, uint16_t kind);
    bool BlastToChannel(uint32_t channel, std::string_view text, uint16_t kind, uint32_t target = 0);
    bool SendToUser(uint32_t channel, uint32_t user, std::string_view text, uint16_t kind);

    const TrafficRecord& Traffic() const { return m_traffic; }
    TrafficRecord& Traffic() { return m_traffic; }
    // Why the connection ended: 0 still open or closed by us, 1 by the peer, 2 malformed input,
    // 3 the server's output grew past the limit.
    int CloseReason() const { return m_closeReason; }

private:
    CTarnClient(const NetLimits& limits, IClientEvents* events) : m_limits(limits), m_events(events) {}
    bool QueueMessage(const Message& m);
    bool Blast(const Message& m);
    void Handle(const Message& m);
    void HandleText(uint32_t channel, uint32_t sender, const std::string& text, uint16_t kind);
    void ReadStream();
    void ReadDatagrams();
    void Lose(int reason);
    Channel* FindChannelMutable(uint32_t id);

    NetLimits m_limits;
    IClientEvents* m_events;
    CSocket m_stream;
    CSocket m_datagrams;
    State m_state = State::kConnecting;
    uint32_t m_serverAddress = 0;
    uint16_t m_serverPort = 0;
    std::string m_name;
    uint32_t m_id = 0;
    uint16_t m_version = 0;
    std::string m_motd;
    std::vector<Channel> m_channels;
    std::vector<uint8_t> m_input;
    COutQueue m_output;
    std::vector<uint8_t> m_scratch;
    TrafficRecord m_traffic;
    int m_closeReason = 0;
};

}  // namespace kestrel::net
