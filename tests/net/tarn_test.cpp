/*
 * Runs servers and clients of the engine against each other over loopback through the Net harness,
 * checking handshakes, sessions, relaying, datagrams and the server's drop accounting. RawPeer
 * stands in for a misbehaving client: it writes hand-encoded messages built by Encoded and reports
 * whether the server has closed its stream. Each raw peer greets with message type 12, its kind
 * carrying a version word and its text a name, before sending anything else. Every check happens
 * after Until or Settle has pumped all sockets, since nothing moves without polling.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "net/wire.h"
#include "net_harness.h"

namespace kestrel::net::test {
namespace {

// A hand-made peer that speaks raw bytes to the server.
struct RawPeer {
    CSocket s;
    std::vector<uint8_t> received;
    // Connects at construction; nothing is sent until Send.
    explicit RawPeer(uint16_t port) : s(ConnectStream(Loopback(), port)) {}
    // WriteSome is called until every byte has moved; any other result is simply retried.
    void Send(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            size_t moved = 0;
            if (WriteSome(s, bytes.data() + done, bytes.size() - done, moved) == IoResult::kMoved) done += moved;
        }
    }
    // Reads what arrived; false when the server closed the stream.
    bool Drain() {
        uint8_t buffer[4096];
        for (;;) {
            size_t moved = 0;
            IoResult r = ReadSome(s, buffer, sizeof buffer, moved);
            if (r == IoResult::kMoved) {
                received.insert(received.end(), buffer, buffer + moved);
                continue;
            }
            return r == IoResult::kWouldBlock;
        }
    }
};

// Builds one Message and encodes it for direction d.
std::vector<uint8_t> Encoded(Direction d, uint8_t type, uint16_t kind, uint32_t channel, uint32_t user,
                             std::string text) {
    Message m;
    m.type = type;
    m.kind = kind;
    m.channel = channel;
    m.user = user;
    m.text = std::move(text);
    std::vector<uint8_t> out;
    Encode(d, m, out);
    return out;
}

TEST(Tarn, HandshakeGreetsWithMotdAndAssignsIds) {
    Net net;
    ASSERT_TRUE(net.Host());
    net.server->SetMotd("welcome");
    CTarnClient& a = net.Join("Ann");
    // An empty name is accepted and kept as is by the server.
    CTarnClient& b = net.Join("");
    // Also waits for the server to list both connections, so FindConnection below finds them.
    ASSERT_TRUE(net.Until([&] { return a.Connected() && b.Connected() && net.server->ConnectionOrder().size() == 2; }));
    EXPECT_EQ(a.Motd(), "welcome");
    EXPECT_EQ(a.ServerVersion(), kProtocolVersion);
    EXPECT_NE(a.Id(), b.Id());
    // The greeting and MOTD raise only OnConnected, no server text event.
    EXPECT_EQ(net.logs[0]->events, std::vector<std::string>{"connected"});
    const auto* ca = net.server->FindConnection(a.Id());
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(ca->name, "Ann");
    // 3 is the version word the client sends in its greeting, as the answer bytes in a later test
    // show.
    EXPECT_EQ(ca->version, 3);
    EXPECT_EQ(net.server->FindConnection(b.Id())->name, "");
    EXPECT_EQ(net.serverLog.events[0], "new " + std::to_string(a.Id()));
}

TEST(Tarn, SessionsRelayAndNotify) {
    Net net;
    ASSERT_TRUE(net.Host());
    CTarnClient& a = net.Join("Ann");
    CTarnClient& b = net.Join("Bob");
    CTarnClient& c = net.Join("Cy");
    ASSERT_TRUE(net.Until([&] { return a.Connected() && b.Connected() && c.Connected(); }));
    ASSERT_TRUE(a.SignOn("room"));
    ASSERT_TRUE(net.Until([&] { return a.Channels().size() == 1; }));
    const uint32_t room = a.Channels()[0].id;
    EXPECT_EQ(a.Channels()[0].master, a.Id());  // the creator is master
    EXPECT_EQ(a.Channels()[0].name, "room");
    b.SignOn("room");
    // Each client's user list excludes itself, so one user on Ann's side means Bob is in.
    ASSERT_TRUE(net.Until([&] { return b.Channels().size() == 1 && a.Channels()[0].users.size() == 1; }));
    // The newcomer hears of the one already there (type 7), the first of the newcomer (type 6).
    EXPECT_TRUE(net.logs[1]->Has("ison " + std::to_string(room) + " " + std::to_string(a.Id())));
    EXPECT_TRUE(net.logs[0]->Has("userjoined " + std::to_string(room) + " " + std::to_string(b.Id())));
    EXPECT_EQ(b.Channels()[0].users[0].name, "Ann");
    EXPECT_EQ(b.Channels()[0].users[0].address, "127.0.0.1");
    EXPECT_EQ(b.Channels()[0].master, a.Id());
    // The id the server announced as created equals the channel id the client sees.
    EXPECT_NE(std::find(net.serverLog.events.begin(), net.serverLog.events.end(), "created " + std::to_string(room)),
              net.serverLog.events.end());

    // A channel text reaches the others, not the sender.
    a.SendToChannel(room, "hello", 4);
    ASSERT_TRUE(net.Until([&] { return net.logs[1]->Has("message " + std::to_string(room) + " " + std::to_string(a.Id()) + " hello 4"); }));
    // Settle lets any echo to the sender arrive before checking that Ann received no message
    // event.
    net.Settle();
    for (const auto& e : net.logs[0]->events) EXPECT_EQ(e.find("message"), std::string::npos) << e;

    // A text to one user; and a peer outside the channel cannot use it.
    b.SendToUser(room, a.Id(), "psst", 1);
    // Only the addressed user's log is checked here.
    ASSERT_TRUE(net.Until([&] { return net.logs[0]->Has("message " + std::to_string(room) + " " + std::to_string(b.Id()) + " psst 1"); }));

    // Texts to and from the server.
    c.SendToServer("ping", 9);
    net.server->SendToAll("news", 2);
    ASSERT_TRUE(net.Until([&] {
        // rfind with position 0 is a prefix test: the last server event must be a "msg" one.
        return net.logs[2]->Has("server news 2") && net.logs[0]->Has("server news 2") &&
               !net.serverLog.events.empty() && net.serverLog.events.back().rfind("msg", 0) == 0;
    }));
    net.server->SendToSession(room, "only room", 0);
    ASSERT_TRUE(net.Until([&] { return net.logs[1]->Has("server only room 0"); }));
    // Settle, then Cy, who is in no session, must not have the session-only text.
    net.Settle();
    EXPECT_FALSE(net.logs[2]->Has("server only room 0"));

    // A rename reaches the members with the old name.
    b.Rename("Robert");
    // The event carries the user id, the old name and the channel; Ann's cached list then holds
    // the new name.
    ASSERT_TRUE(net.Until([&] { return net.logs[0]->Has("renamed " + std::to_string(b.Id()) + " Bob " + std::to_string(room)); }));
    EXPECT_EQ(a.Channels()[0].users[0].name, "Robert");

    // The master leaves: the other member is told, with the new master.
    a.SignOff(room);
    ASSERT_TRUE(net.Until([&] { return net.logs[1]->Has("userleft " + std::to_string(room) + " " + std::to_string(a.Id())); }));
    // With Ann gone, mastership passes to Bob, the remaining member.
    EXPECT_EQ(b.Channels()[0].master, b.Id());
    EXPECT_TRUE(net.logs[0]->Has("signedoff " + std::to_string(room)));
    // The last member leaving destroys the session.
    b.SignOff(room);
    ASSERT_TRUE(net.Until([&] { return net.server->SessionOrder().empty(); }));
    // The left notification is expected to be the last one recorded.
    EXPECT_EQ(net.serverLog.events.back(), "left " + std::to_string(b.Id()) + " " + std::to_string(room));
}

TEST(Tarn, PeersCannotSpeakForOthersOrInChannelsTheyAreNotIn) {
    Net net;
    ASSERT_TRUE(net.Host());
    CTarnClient& a = net.Join("Ann");
    CTarnClient& b = net.Join("Bob");
    ASSERT_TRUE(net.Until([&] { return a.Connected() && b.Connected(); }));
    a.SignOn("room");
    b.SignOn("room");
    ASSERT_TRUE(net.Until([&] { return a.Channels().size() == 1 && b.Channels().size() == 1 && a.Channels()[0].users.size() == 1; }));
    const uint32_t room = a.Channels()[0].id;
    // An outsider, speaking raw bytes, sends to the room and to a member in it.
    RawPeer evil(net.port);
    // After the greeting, three messages name the room the outsider never joined; the last must
    // not change membership, which stays at two.
    evil.Send(Encoded(Direction::kClientToServer, 12, 3, 0, 0, "evil"));
    evil.Send(Encoded(Direction::kClientToServer, 1, 0, room, 0, "spam"));
    evil.Send(Encoded(Direction::kClientToServer, 3, 0, room, a.Id(), "spam"));
    evil.Send(Encoded(Direction::kClientToServer, 5, 0, room, 0, ""));
    net.Settle(100);
    for (const auto& log : net.logs)
        for (const auto& e : log->events) EXPECT_EQ(e.find("spam"), std::string::npos) << e;
    EXPECT_EQ(net.server->FindSession(room)->members.size(), 2u);
    // At least the three room messages are counted as ignored.
    EXPECT_GE(net.server->Drops().ignored, 3u);
}

TEST(Tarn, DatagramsAreBlastedToMembersAndTheServer) {
    Net net;
    ASSERT_TRUE(net.Host());
    CTarnClient& a = net.Join("Ann");
    CTarnClient& b = net.Join("Bob");
    CTarnClient& c = net.Join("Cy");
    ASSERT_TRUE(net.Until([&] { return a.Connected() && b.Connected() && c.Connected(); }));
    for (CTarnClient* p : {&a, &b, &c}) p->SignOn("room");
    // Ann sees two other users and Cy has the channel, so all three are in.
    ASSERT_TRUE(net.Until([&] { return a.Channels().size() == 1 && a.Channels()[0].users.size() == 2 && c.Channels().size() == 1; }));
    const uint32_t room = a.Channels()[0].id;
    const std::string from = "message " + std::to_string(room) + " " + std::to_string(a.Id());
    ASSERT_TRUE(a.BlastToChannel(room, "all", 3));
    ASSERT_TRUE(net.Until([&] { return net.logs[1]->Has(from + " all 3") && net.logs[2]->Has(from + " all 3"); }));
    // With a target user only Bob gets it; Cy's log is checked for its absence after Settle.
    ASSERT_TRUE(a.BlastToChannel(room, "justb", 1, b.Id()));
    ASSERT_TRUE(net.Until([&] { return net.logs[1]->Has(from + " justb 1"); }));
    ASSERT_TRUE(b.BlastToServer("up", 6));
    // A datagram to the server is reported like a stream text, as a "msg" event.
    ASSERT_TRUE(net.Until([&] { return net.serverLog.events.back() == "msg " + std::to_string(b.Id()) + " up 6"; }));
    net.server->BlastToAll("bang", 8);
    net.server->BlastToSession(room, "roomblast", 0);
    ASSERT_TRUE(net.Until([&] { return net.logs[2]->Has("server bang 8") && net.logs[0]->Has("server roomblast 0"); }));
    net.Settle();
    EXPECT_FALSE(net.logs[2]->Has(from + " justb 1"));
    // The sender never hears its own blast.
    EXPECT_FALSE(net.logs[0]->Has(from + " all 3"));

    // A datagram that claims an id no greeted player has is refused.
    CSocket spoof = BindDatagram(0, 0);
    std::vector<uint8_t> unknown = Encoded(Direction::kDatagram, 2, 0, 0, 999, "forged");
    SendDatagram(spoof, unknown.data(), unknown.size(), Loopback(), static_cast<uint16_t>(net.port + 1));
    net.Settle(100);
    EXPECT_NE(net.serverLog.events.back(), "msg 999 forged 0");
}

TEST(Tarn, LostPeersLeaveTheirSessionsAndMisbehavingOnesAreDropped) {
    Net net;
    // Tight limits: 200 ms for the handshake, 1 s for a partial message, and a text cap the liar's
    // declared length exceeds.
    net.limits.handshakeTimeoutMs = 200;
    net.limits.partialTimeoutMs = 1000;
    net.limits.maxText = 1000;
    ASSERT_TRUE(net.Host());
    CTarnClient& a = net.Join("Ann");
    CTarnClient& b = net.Join("Bob");
    ASSERT_TRUE(net.Until([&] { return a.Connected() && b.Connected(); }));
    a.SignOn("room");
    b.SignOn("room");
    ASSERT_TRUE(net.Until([&] { return a.Channels().size() == 1 && a.Channels()[0].users.size() == 1; }));
    const uint32_t room = a.Channels()[0].id;
    const uint32_t bid = b.Id();

    // mute connects but never sends anything.
    RawPeer garbage(net.port), liar(net.port), mute(net.port), half(net.port);
    garbage.Send(Encoded(Direction::kClientToServer, 12, 3, 0, 0, "g"));
    // After a valid greeting, bytes the server cannot parse as a message.
    garbage.Send({0xEE, 1, 2, 3});
    liar.Send(Encoded(Direction::kClientToServer, 12, 3, 0, 0, "l"));
    liar.Send({2, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});  // a text of two gigabytes
    half.Send(Encoded(Direction::kClientToServer, 12, 3, 0, 0, "h"));
    half.Send({1, 0, 0, 1});                        // half a message, then silence
    // 400 ms is past the 200 ms handshake limit, so mute is dropped, but under the 1 s partial
    // limit, so half is kept.
    net.Settle(400);
    EXPECT_FALSE(garbage.Drain());
    EXPECT_FALSE(liar.Drain());
    EXPECT_FALSE(mute.Drain());  // never answered the handshake
    EXPECT_TRUE(half.Drain());   // an incomplete message only waits
    // garbage and liar count as malformed; mute counts as a handshake drop.
    EXPECT_EQ(net.server->Drops().malformed, 2u);
    EXPECT_EQ(net.server->Drops().handshake, 1u);

    // A client that goes away: the other member hears it left; the server reports it dead.
    net.clients[1]->Close();
    ASSERT_TRUE(net.Until([&] { return net.logs[0]->Has("userleft " + std::to_string(room) + " " + std::to_string(bid)); }));
    EXPECT_TRUE(std::find(net.serverLog.events.begin(), net.serverLog.events.end(), "dead " + std::to_string(bid)) !=
                net.serverLog.events.end());
    // The server going away: the client is disconnected and leaves its channels.
    net.server->Disconnect();
    // Ann is told she left the room before the final disconnected event.
    ASSERT_TRUE(net.Until([&] { return !a.Open(); }));
    EXPECT_TRUE(net.logs[0]->Has("signedoff " + std::to_string(room)));
    EXPECT_EQ(net.logs[0]->events.back(), "disconnected");
}

TEST(Tarn, VersionWordsAreKeptAndFloodersDropped) {
    Net net;
    // 50 messages per second, far below the burst sent later.
    net.limits.maxMessagesPerSecond = 50;
    ASSERT_TRUE(net.Host());
    CTarnClient& a = net.Join("Ann");
    RawPeer old(net.port), flooder(net.port);
    old.Send(Encoded(Direction::kClientToServer, 12, 2, 0, 0, "Old"));  // an older version word
    flooder.Send(Encoded(Direction::kClientToServer, 12, 3, 0, 0, "F"));
    // Three connections: Ann, old and flooder.
    ASSERT_TRUE(net.Until([&] { return a.Connected() && net.server->ConnectionOrder().size() == 3; }));
    bool sawOld = false;
    for (uint32_t id : net.server->ConnectionOrder()) {
        const auto* c = net.server->FindConnection(id);
        if (c->name == "Old") {
            sawOld = true;
            EXPECT_EQ(c->version, 2);
        }
    }
    EXPECT_TRUE(sawOld);
    // A server that speaks another version word is still served: the client keeps the word.
    CSocket listener = ListenStream(Loopback(), 0, 1);
    uint32_t address = 0;
    uint16_t port = 0;
    LocalEnd(listener, address, port);
    ClientLog log;
    auto client = CTarnClient::Connect("127.0.0.1", port, "Zed", net.limits, &log);
    ASSERT_TRUE(client && client->WaitForStream(2000));
    CSocket served;
    // Accept is retried up to 200 times with 1 ms sleeps until the client's connection is pending.
    for (int i = 0; i < 200 && !served.Valid(); ++i) {
        served = AcceptStream(listener);
        usleep(1000);
    }
    ASSERT_TRUE(served.Valid());
    // A hand-written greeting; the checks below expect the client to take version 9 and id 7 from
    // it.
    const std::vector<uint8_t> hello = {10, 0, 0, 0, 0, 12, 9, 0, 7, 0, 0, 0};
    size_t moved = 0;
    WriteSome(served, hello.data(), hello.size(), moved);
    for (int i = 0; i < 200 && !client->Connected(); ++i) client->Poll(5);
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(client->ServerVersion(), 9);
    EXPECT_EQ(client->Id(), 7u);
    uint8_t answer[64] = {};
    // Gives the client's answer time to arrive before a single non-blocking read.
    usleep(20000);
    ASSERT_EQ(ReadSome(served, answer, sizeof answer, moved), IoResult::kMoved);
    // The client answers with its own greeting, named Zed, compared byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + moved), (std::vector<uint8_t>{12, 3, 0, 3, 0, 0, 0, 'Z', 'e', 'd'}));

    std::vector<uint8_t> burst;
    // 200 small messages in one write, far over 50 per second, so the flooder is dropped while old
    // stays open.
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> one = Encoded(Direction::kClientToServer, 2, 0, 0, 0, "x");
        burst.insert(burst.end(), one.begin(), one.end());
    }
    flooder.Send(burst);
    net.Settle(100);
    EXPECT_EQ(net.server->Drops().flood, 1u);
    EXPECT_FALSE(flooder.Drain());
    EXPECT_TRUE(old.Drain());
}

TEST(Tarn, ASlowReaderIsDroppedWithoutHurtingTheOthers) {
    Net net;
    // Output queued for one connection may not exceed 64 KiB.
    net.limits.maxQueuedOutput = 64 * 1024;
    ASSERT_TRUE(net.Host());
    CTarnClient& a = net.Join("Ann");
    ASSERT_TRUE(net.Until([&] { return a.Connected(); }));
    a.SignOn("room");
    ASSERT_TRUE(net.Until([&] { return a.Channels().size() == 1; }));
    const uint32_t room = a.Channels()[0].id;
    RawPeer sleeper(net.port);
    sleeper.Send(Encoded(Direction::kClientToServer, 12, 3, 0, 0, "zz"));
    Message join;
    join.type = kJoin;
    join.text = "room";
    std::vector<uint8_t> bytes;
    Encode(Direction::kClientToServer, join, bytes);
    // The sleeper greets, then joins the room with a hand-built join message.
    sleeper.Send(bytes);
    ASSERT_TRUE(net.Until([&] { return a.Channels()[0].users.size() == 1; }));
    // Ann talks a lot; the sleeper never reads.
    const std::string text(1000, 'x');
    int sent = 0;
    // Rounds of 20 texts of 1000 bytes each, stopping as soon as the server records a slow reader;
    // 64 KiB holds only about 65 such texts for a peer that never reads.
    for (int round = 0; round < 3000 && net.server->Drops().slowReader == 0; ++round) {
        for (int i = 0; i < 20; ++i) sent += a.SendToChannel(room, text, 0) ? 1 : 0;
        net.PollAll();
    }
    EXPECT_EQ(net.server->Drops().slowReader, 1u);
    // The dropped sleeper leaves the room while Ann stays connected.
    EXPECT_TRUE(net.Until([&] { return a.Channels()[0].users.empty(); }));
    EXPECT_TRUE(a.Connected());
}

}  // namespace
}  // namespace kestrel::net::test
