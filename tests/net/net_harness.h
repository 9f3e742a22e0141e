// Servers and clients of the engine in one process over loopback, with recorders of their
// notifications and a pump that polls everything until a condition holds.
#pragma once
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/tarn_client.h"
#include "net/tarn_server.h"
#include "net/traffic.h"

namespace kestrel::net::test {

// htonl puts the loopback address in network byte order; the harness hands it to the socket
// helpers and to Host in that form.
inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Each server notification becomes one space-separated string, appended in callback order, so
// tests can search or compare the sequence; for example OnSessionJoined(4, 9) records "joined 4
// 9".
struct ServerLog final : IServerEvents {
    std::vector<std::string> events;
    void OnNewConnection(uint32_t c) override { events.push_back("new " + std::to_string(c)); }
    void OnDeadConnection(uint32_t c) override { events.push_back("dead " + std::to_string(c)); }
    void OnSessionCreated(uint32_t s) override { events.push_back("created " + std::to_string(s)); }
    void OnSessionDestroyed(uint32_t s) override { events.push_back("destroyed " + std::to_string(s)); }
    void OnSessionJoined(uint32_t c, uint32_t s) override {
        events.push_back("joined " + std::to_string(c) + " " + std::to_string(s));
    }
    void OnSessionLeft(uint32_t c, uint32_t s) override {
        events.push_back("left " + std::to_string(c) + " " + std::to_string(s));
    }
    void OnMsgFromClient(uint32_t c, const std::string& text, uint16_t kind) override {
        events.push_back("msg " + std::to_string(c) + " " + text + " " + std::to_string(kind));
    }
};

// Client notifications are recorded the same way, one string per callback and in order, for
// example "userjoined 9 4" for user 4 entering channel 9.
struct ClientLog final : IClientEvents {
    std::vector<std::string> events;
    void OnConnected() override { events.push_back("connected"); }
    void OnDisconnected() override { events.push_back("disconnected"); }
    void OnSignedOn(uint32_t ch) override { events.push_back("signedon " + std::to_string(ch)); }
    void OnSignedOff(uint32_t ch) override { events.push_back("signedoff " + std::to_string(ch)); }
    void OnMsgFromServer(const std::string& text, uint16_t kind) override {
        events.push_back("server " + text + " " + std::to_string(kind));
    }
    void OnMessage(uint32_t ch, uint32_t user, const std::string& text, uint16_t kind) override {
        events.push_back("message " + std::to_string(ch) + " " + std::to_string(user) + " " + text + " " +
                         std::to_string(kind));
    }
    void OnUserIsOn(uint32_t ch, uint32_t user) override {
        events.push_back("ison " + std::to_string(ch) + " " + std::to_string(user));
    }
    void OnUserJoined(uint32_t ch, uint32_t user) override {
        events.push_back("userjoined " + std::to_string(ch) + " " + std::to_string(user));
    }
    void OnUserLeft(uint32_t ch, uint32_t user) override {
        events.push_back("userleft " + std::to_string(ch) + " " + std::to_string(user));
    }
    void OnNameChanged(uint32_t user, const std::string& old, uint32_t ch) override {
        events.push_back("renamed " + std::to_string(user) + " " + old + " " + std::to_string(ch));
    }
    // Has matches a whole entry exactly, not a prefix, so callers must build the full string with
    // every id and argument.
    bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

// Ports for tests: a free pair found by binding port 0 and checking port + 1.
inline uint16_t FreePortPair() {
    // Up to 50 tries: bind a stream socket to port 0, read back the port it got, and keep it only
    // if port + 1 can also be bound as a datagram socket, since datagrams go to the next port;
    // returns 0 when every try fails.
    for (int attempt = 0; attempt < 50; ++attempt) {
        CSocket probe = ListenStream(Loopback(), 0, 1);
        uint32_t a = 0;
        uint16_t port = 0;
        LocalEnd(probe, a, port);
        // Port 0 means no port was read back; 0xFFFF is skipped because port + 1 would wrap to 0
        // in a uint16_t.
        if (port == 0 || port == 0xFFFF) continue;
        CSocket udp = BindDatagram(Loopback(), static_cast<uint16_t>(port + 1));
        if (udp.Valid()) return port;
    }
    return 0;
}

// Tests pair clients[i] with logs[i] by index, so net.logs[1] belongs to the second Join; limits
// must be set before Host and Join, which both receive it.
struct Net {
    std::unique_ptr<CTarnServer> server;
    ServerLog serverLog;
    std::vector<std::unique_ptr<CTarnClient>> clients;
    // Logs sit behind unique_ptr so the address each client was given stays valid as the vector
    // grows.
    std::vector<std::unique_ptr<ClientLog>> logs;
    uint16_t port = 0;
    NetLimits limits;

    // Returns false when the server could not be hosted on the chosen port.
    bool Host() {
        port = FreePortPair();
        server = CTarnServer::Host(Loopback(), port, limits, &serverLog);
        return server != nullptr;
    }
    // The log is pushed first so logs.back() is the new client's; the connection only completes
    // through later polls, which is why tests wait on Connected().
    CTarnClient& Join(const std::string& name) {
        logs.push_back(std::make_unique<ClientLog>());
        clients.push_back(CTarnClient::Connect("127.0.0.1", port, name, limits, logs.back().get()));
        return *clients.back();
    }
    // Each poll is given 0, so the call does not wait; empty client slots are skipped; server must
    // already be hosted.
    void PollAll() {
        server->Poll(0);
        for (auto& c : clients)
            if (c) c->Poll(0);
    }
    // Polls until the condition holds (true) or two seconds pass (false).
    bool Until(const std::function<bool()>& done) {
        // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond
        // counter: start 0xFFFFFF00 and now 0x10 give 272.
        const uint32_t start = NowMs();
        while (NowMs() - start < 2000) {
            PollAll();
            if (done()) return true;
            server->Poll(1);
        }
        return false;
    }
    // Polls for a while so that everything in flight arrives.
    void Settle(uint32_t ms = 50) {
        // Used before checks that something did NOT arrive, since there is no condition to wait
        // for.
        const uint32_t start = NowMs();
        while (NowMs() - start < ms) {
            PollAll();
            server->Poll(1);
        }
    }
};

}  // namespace kestrel::net::test
