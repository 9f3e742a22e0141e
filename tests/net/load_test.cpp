// The server under load at a size CI affords: 100 players in 10 sessions sending channel texts
// at a steady rate while 5 misbehaving peers send garbage, lying lengths and half messages and
// then stall. Every well-formed text must reach every other member of its session, in order.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "net_harness.h"

namespace kestrel::net::test {
namespace {

struct Counter final : IClientEvents {
    std::map<uint32_t, int> last;  // sender → last sequence number seen
    int received = 0;
    int outOfOrder = 0;
    bool connected = false, dropped = false;
    uint32_t channel = 0;
    void OnConnected() override { connected = true; }
    void OnDisconnected() override { dropped = true; }
    void OnSignedOn(uint32_t ch) override { channel = ch; }
    void OnSignedOff(uint32_t) override {}
    void OnMsgFromServer(const std::string&, uint16_t) override {}
    void OnMessage(uint32_t, uint32_t user, const std::string& text, uint16_t) override {
        const int seq = std::stoi(text);
        auto it = last.find(user);
        const int expected = it == last.end() ? 0 : it->second + 1;
        if (seq != expected) ++outOfOrder;
        last[user] = seq;
        ++received;
    }
    void OnUserIsOn(uint32_t, uint32_t) override {}
    void OnUserJoined(uint32_t, uint32_t) override {}
    void OnUserLeft(uint32_t, uint32_t) override {}
    void OnNameChanged(uint32_t, const std::string&, uint32_t) override {}
};

TEST(TarnLoad, HundredPlayersWithMisbehavingPeers) {
    constexpr int kPlayers = 100, kSessions = 10, kMessages = 40, kBad = 5;
    NetLimits limits;
    limits.handshakeTimeoutMs = 1500;
    limits.partialTimeoutMs = 1500;
    ServerLog serverLog;
    const uint16_t port = FreePortPair();
    auto server = CTarnServer::Host(Loopback(), port, limits, &serverLog);
    ASSERT_NE(server, nullptr);
    std::atomic<bool> stop{false};
    std::thread serverThread([&] {
        while (!stop.load()) server->Poll(5);
    });

    std::vector<std::unique_ptr<Counter>> counters;
    std::vector<std::unique_ptr<CTarnClient>> players;
    for (int i = 0; i < kPlayers; ++i) {
        counters.push_back(std::make_unique<Counter>());
        players.push_back(CTarnClient::Connect("127.0.0.1", port, "p" + std::to_string(i), limits, counters.back().get()));
        ASSERT_NE(players.back(), nullptr);
    }
    auto pollAll = [&] {
        for (auto& p : players) p->Poll(0);
    };
    auto until = [&](const std::function<bool()>& done, uint32_t ms) {
        const uint32_t start = NowMs();
        while (NowMs() - start < ms) {
            pollAll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(until([&] { for (auto& c : counters) if (!c->connected) return false; return true; }, 5000));
    for (int i = 0; i < kPlayers; ++i) players[i]->SignOn("s" + std::to_string(i % kSessions));
    ASSERT_TRUE(until([&] { for (auto& c : counters) if (c->channel == 0) return false; return true; }, 5000));
    // Wait until every player knows all the others of its session.
    ASSERT_TRUE(until([&] {
        for (auto& p : players)
            if (p->Channels().empty() || p->Channels()[0].users.size() != kPlayers / kSessions - 1) return false;
        return true;
    }, 5000));

    // The misbehaving peers.
    std::vector<CSocket> bad;
    for (int i = 0; i < kBad; ++i) {
        bad.push_back(ConnectStream(Loopback(), port));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<uint8_t> handshake = {12, 3, 0, 1, 0, 0, 0, 'x'};
    const std::vector<std::vector<uint8_t>> payloads = {
        {0xFE, 0xFE, 0xFE},                       // unknown type
        {2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},        // a length past every limit
        {1, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 'a'},  // half a message, then a stall
        {},                                       // greeted, then silent
        {4, 0xFF, 0xFF, 0, 0},                    // a session name past the name limit
    };
    for (int i = 0; i < kBad; ++i) {
        size_t moved = 0;
        if (i != 3) WriteSome(bad[i], handshake.data(), handshake.size(), moved);
        if (!payloads[i].empty()) WriteSome(bad[i], payloads[i].data(), payloads[i].size(), moved);
    }

    // Steady traffic: every player sends one text per round.
    for (int m = 0; m < kMessages; ++m) {
        for (int i = 0; i < kPlayers; ++i) {
            auto& p = players[i];
            ASSERT_TRUE(p->SendToChannel(p->Channels()[0].id, std::to_string(m), 0));
        }
        pollAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int expected = kMessages * (kPlayers / kSessions - 1);
    EXPECT_TRUE(until([&] { for (auto& c : counters) if (c->received < expected) return false; return true; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));  // past the handshake time-out
    pollAll();
    stop = true;
    serverThread.join();
    for (auto& c : counters) {
        EXPECT_EQ(c->received, expected);
        EXPECT_EQ(c->outOfOrder, 0);
        EXPECT_FALSE(c->dropped);
    }
    const ServerDrops& drops = server->Drops();
    EXPECT_EQ(drops.malformed, 3u);  // unknown type, long text, long name
    EXPECT_EQ(drops.handshake, 1u);  // the silent one
    EXPECT_EQ(drops.stalled, 1u);    // the half message
    EXPECT_EQ(server->ConnectionOrder().size(), static_cast<size_t>(kPlayers));
}

}  // namespace
}  // namespace kestrel::net::test
