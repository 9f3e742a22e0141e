#include <gtest/gtest.h>

#include "net/raw_socket.h"
#include "net_harness.h"

namespace kestrel::net::test {
namespace {

struct Notes final : IRawSocketEvents {
    std::vector<int> codes;
    void OnRawNotification(int code) override { codes.push_back(code); }
    bool Has(int code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
};

uint16_t FreePort() {
    CSocket probe = ListenStream(0, 0, 1);
    uint32_t a = 0;
    uint16_t port = 0;
    LocalEnd(probe, a, port);
    return port;
}

TEST(RawSocket, LinesBytesAndNotificationsOverLoopback) {
    TrafficRecord library;
    Notes listenerNotes, clientNotes, acceptedNotes;
    CRawSocket listener(&library);
    listener.SetEvents(&listenerNotes);
    listener.SetMode(CRawSocket::kQueued);
    const uint16_t port = FreePort();
    ASSERT_TRUE(listener.Listen(port));
    // Nothing pending: no socket is made.
    EXPECT_EQ(listener.Accept(), nullptr);

    CRawSocket client(&library);
    client.SetEvents(&clientNotes);
    client.Connect("127.0.0.1", port);  // blocking: connected when it returns
    EXPECT_TRUE(client.IsConnected());
    EXPECT_TRUE(clientNotes.Has(kRawConnected));
    listener.Poll(NowMs());
    EXPECT_TRUE(listenerNotes.Has(kRawWaiting));
    std::unique_ptr<CRawSocket> accepted = listener.Accept();
    ASSERT_NE(accepted, nullptr);
    accepted->SetEvents(&acceptedNotes);
    EXPECT_EQ(accepted->GetRole(), CRawSocket::kAccepted);
    EXPECT_EQ(accepted->RemoteIP(), "127.0.0.1");

    // Lines: CR LF added on sending; CRs dropped and empty lines skipped on reading.
    client.SendLine("abc");
    const uint8_t mixed[] = {13, 10, 13, 10, 'x', 'y', 13, 10};
    client.Send(mixed, sizeof mixed);
    accepted->SetMode(CRawSocket::kBlocking);
    EXPECT_EQ(accepted->RecvLine(), "abc");
    EXPECT_EQ(accepted->RecvLine(), "xy");
    EXPECT_EQ(accepted->Traffic().f[kInPackets], 2);
    EXPECT_EQ(accepted->Traffic().f[kInBytes], 5);

    // Queued mode: sends wait for the poll and go out in order.
    accepted->SetMode(CRawSocket::kQueued);
    const uint8_t first[] = {1, 2, 3}, second[] = {4, 5};
    accepted->Send(first, 3);
    accepted->Send(second, 2);
    EXPECT_EQ(accepted->QueuedBytes(), 5u);
    accepted->Poll(NowMs());
    EXPECT_EQ(accepted->QueuedBytes(), 0u);
    EXPECT_EQ(accepted->Traffic().f[kOutPackets], 2);
    client.Poll(NowMs());
    EXPECT_TRUE(clientNotes.Has(kRawReadable));
    uint8_t in[16] = {};
    EXPECT_EQ(client.Recv(in, sizeof in), 5u);
    EXPECT_EQ(in[4], 5);
    EXPECT_EQ(library.f[kOutPackets], 4);  // two by the client, two by the accepted socket

    // The peer goes away: the next poll reports it once.
    client.Disconnect();
    for (int i = 0; i < 20 && !acceptedNotes.Has(kRawDisconnected); ++i) {
        accepted->Poll(NowMs());
        usleep(2000);
    }
    EXPECT_TRUE(acceptedNotes.Has(kRawDisconnected));
    EXPECT_FALSE(accepted->IsConnected());
}

TEST(RawSocket, QueuedConnectComesUpInThePollAndTimeOutsEnd) {
    TrafficRecord library;
    CRawSocket listener(&library);
    const uint16_t port = FreePort();
    ASSERT_TRUE(listener.Listen(port));
    Notes notes;
    CRawSocket client(&library);
    client.SetEvents(&notes);
    client.SetMode(CRawSocket::kQueued);
    client.Connect("127.0.0.1", port);
    EXPECT_FALSE(client.IsConnected());
    for (int i = 0; i < 50 && !client.IsConnected(); ++i) {
        client.Poll(NowMs());
        usleep(1000);
    }
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(notes.codes, std::vector<int>{kRawConnected});
    // A blocking read with nothing coming ends at the time-out with nothing.
    client.SetMode(CRawSocket::kBlocking);
    client.SetTimeOut(50);
    const uint32_t start = NowMs();
    uint8_t in[4];
    EXPECT_EQ(client.Recv(in, 4), 0u);
    EXPECT_EQ(client.RecvLine(), "");
    EXPECT_GE(NowMs() - start, 100u);
    // A refused connection never comes up.
    CRawSocket refused(&library);
    refused.SetTimeOut(200);
    refused.Connect("127.0.0.1", FreePort());
    EXPECT_FALSE(refused.IsConnected());
}

}  // namespace
}  // namespace kestrel::net::test
