// The online-play server under load on loopback: N clients in 10 sessions send channel texts as
// fast as the relay takes them (at most two rounds in flight) while 20 misbehaving peers send
// garbage and stall; every delivery is timed from the moment its sender wrote it. The same clients then drive a minimal epoll relay
// (minimal_relay.cpp) that forwards the same framed messages to the same sessions.
// Counters: deliveries per second, p99 relay latency (µs), heap bytes per connection.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/epoll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "minimal_relay.h"
#include "net/socket.h"
#include "net/tarn_server.h"
#include "net/wire.h"

namespace kestrel::bench {
namespace {

using namespace kestrel::net;

// Clients are spread over this many sessions by index % kSessions when they join, and Load divides
// the client count by it. With 100 clients, each session holds 10 of them.
constexpr int kSessions = 10;
// Each text is this long. Its first 8 bytes are overwritten with the send time, so it must stay at
// least 8 for Pump to time deliveries.
constexpr int kTextSize = 32;

// Steady-clock nanoseconds serve both for deadlines and for the timestamp carried in each text.
// Sender and receiver run in this one process, so they read the same clock.
uint64_t NowNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The server needs an events sink. Every callback here ignores its arguments, so the measured work
// is the relay itself.
struct NullEvents final : IServerEvents {
    void OnNewConnection(uint32_t) override {}
    void OnDeadConnection(uint32_t) override {}
    void OnSessionCreated(uint32_t) override {}
    void OnSessionDestroyed(uint32_t) override {}
    void OnSessionJoined(uint32_t, uint32_t) override {}
    void OnSessionLeft(uint32_t, uint32_t) override {}
    void OnMsgFromClient(uint32_t, const std::string&, uint16_t) override {}
};

// The state of one connection. Bytes accumulate in `in` until a whole message decodes. `session`
// takes the channel from kJoined and is later the channel every text goes to. `greeted` keeps a
// second handshake from triggering a second join.
struct Client {
    CSocket s;
    std::vector<uint8_t> in;
    uint32_t session = 0;
    bool greeted = false;
};

// Lets the system pick a free stream port by listening on 0, then keeps that port only if the next
// number binds as a datagram port. Otherwise it tries again with a new probe.
uint16_t FreePortPair() {
    for (;;) {
        CSocket probe = ListenStream(0, 0, 1);
        uint32_t a = 0;
        uint16_t port = 0;
        LocalEnd(probe, a, port);
        CSocket udp = BindDatagram(0, static_cast<uint16_t>(port + 1));
        if (udp.Valid()) return port;
    }
}

// Spins on kWouldBlock until every byte is written. Any other result makes it return silently with
// the rest unsent.
void SendAll(Client& c, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        size_t moved = 0;
        IoResult r = WriteSome(c.s, bytes.data() + done, bytes.size() - done, moved);
        if (r == IoResult::kMoved) done += moved;
        else if (r != IoResult::kWouldBlock) return;
    }
}

// One entry in latencyUs is added per counted delivery. `seconds` spans the load and the drain
// that follows it.
struct Results {
    uint64_t deliveries = 0;
    double seconds = 0;
    std::vector<uint32_t> latencyUs;
};

// The clients' side: connects, greets, joins, then runs the load.
class Driver {
public:
    // All clients share one epoll instance. Join registers each client with its index as the event
    // data.
    explicit Driver(int count) : m_clients(count) { m_ep = epoll_create1(0); }
    // Public so the failure message in BM_TarnServerRelay can say how many clients got as far as
    // kJoined.
    size_t joinedCount = 0;
    ~Driver() { close(m_ep); }

    // Connects every client first and only then pumps. The handshake, reply and join all happen
    // inside Pump as messages arrive. Returns true only when the count of kJoined messages equals
    // the client count within the deadline.
    bool Join(uint16_t port) {
        const uint32_t loopback = ResolveHost("127.0.0.1");
        for (size_t i = 0; i < m_clients.size(); ++i) {
            m_clients[i].s = ConnectStream(loopback, port);
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u64 = i;
            epoll_ctl(m_ep, EPOLL_CTL_ADD, m_clients[i].s.Fd(), &e);
        }
        // 20 seconds for every client to be greeted and joined.
        const uint64_t deadline = NowNs() + 20'000'000'000ull;
        size_t joined = 0;
        while (joined < m_clients.size() && NowNs() < deadline) joined += Pump(nullptr);
        // Let the notifications about other members settle.
        const uint64_t settle = NowNs() + 300'000'000ull;
        while (NowNs() < settle) Pump(nullptr);
        // Kept whether or not all clients joined, for the failure report.
        joinedCount = joined;
        return joined == m_clients.size();
    }

    // Rounds of one text per client; at most two rounds in flight. Meanwhile 20 misbehaving
    // peers connect, send garbage, lying lengths and half messages, and stall.
    Results Load(double seconds, uint16_t port) {
        // The misbehaving sockets stay in this vector for the whole load, so they remain open and
        // stalled until Load returns.
        std::vector<CSocket> bad;
        const uint32_t loopback = ResolveHost("127.0.0.1");
        for (int i = 0; i < 20; ++i) bad.push_back(ConnectStream(loopback, port));
        // A short pause so the server can accept these connections before they write.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Four byte patterns are cycled over the 20 peers, five peers each.
        const std::vector<std::vector<uint8_t>> payloads = {
            {12, 3, 0, 1, 0, 0, 0, 'x', 0xFE, 0xFE},                    // garbage after the handshake
            {12, 3, 0, 1, 0, 0, 0, 'x', 2, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F},  // a lying length
            {12, 3, 0, 1, 0, 0, 0, 'x', 1, 0, 0, 1, 0, 0, 0, 40, 0},     // half a message
            {12, 3, 0},                                                  // half a handshake
        };
        // Each peer writes once, ignoring the result, and never again. Whatever the server expects
        // next from it never comes.
        for (size_t i = 0; i < bad.size(); ++i) {
            size_t moved = 0;
            const auto& p = payloads[i % payloads.size()];
            WriteSome(bad[i], p.data(), p.size(), moved);
        }
        Results r;
        // Room for about four million samples, so push_back in Pump rarely reallocates during the
        // timed loop.
        r.latencyUs.reserve(1 << 22);
        // The count assumes each text reaches the other perSession - 1 members of its session.
        // With 100 clients that is 10 per session, 9 recipients each, so perRound is 900.
        const size_t perSession = m_clients.size() / kSessions;
        const uint64_t perRound = m_clients.size() * (perSession - 1);
        uint64_t rounds = 0;
        const uint64_t start = NowNs();
        const uint64_t end = start + static_cast<uint64_t>(seconds * 1e9);
        std::vector<uint8_t> bytes;
        while (NowNs() < end) {
            // A new round goes out while at most two rounds are undelivered. With perRound 900,
            // rounds 1 to 3 go out at once (0 + 1800 ≥ 0, ≥ 900, ≥ 1800). The fourth waits until
            // deliveries reach 900.
            if (r.deliveries + 2 * perRound >= rounds * perRound) {
                for (Client& c : m_clients) {
                    Message m;
                    m.type = kToChannel;
                    m.channel = c.session;
                    m.text.assign(kTextSize, 'x');
                    // The send time is written into the text just before encoding. Pump reads it
                    // back on delivery to measure latency.
                    const uint64_t t = NowNs();
                    std::memcpy(m.text.data(), &t, sizeof t);
                    bytes.clear();
                    // The one buffer is cleared and reused for every client's message.
                    Encode(Direction::kClientToServer, m, bytes);
                    SendAll(c, bytes);
                }
                ++rounds;
            }
            // Pump's 1 ms epoll timeout bounds how long each turn of this loop waits. Deliveries
            // keep being counted between rounds.
            Pump(&r);
        }
        // Drain what is in flight.
        const uint64_t drain = NowNs() + 2'000'000'000ull;
        while (r.deliveries < rounds * perRound && NowNs() < drain) Pump(&r);
        r.seconds = static_cast<double>(NowNs() - start) / 1e9;
        return r;
    }

private:
    // Reads what arrived; returns how many clients finished joining.
    size_t Pump(Results* r) {
        // Waits at most 1 ms and handles up to 256 ready clients per call. Clients registered with
        // EPOLLIN alone are level-triggered, so one left unread is reported again next call.
        epoll_event events[256];
        const int n = epoll_wait(m_ep, events, 256, 1);
        size_t joined = 0;
        uint8_t buffer[65536];
        for (int i = 0; i < n; ++i) {
            Client& c = m_clients[events[i].data.u64];
            for (;;) {
                size_t moved = 0;
                // Reads until ReadSome stops returning kMoved or a read comes back shorter than
                // the buffer. A full read may mean more is waiting.
                if (ReadSome(c.s, buffer, sizeof buffer, moved) != IoResult::kMoved) break;
                c.in.insert(c.in.end(), buffer, buffer + moved);
                if (moved < sizeof buffer) break;
            }
            // Decodes whole messages from pos onward. Any status other than kOk, such as an
            // incomplete tail, ends the loop, and the unconsumed tail stays in `in` for the next
            // call.
            size_t pos = 0;
            Message m;
            NetLimits limits;
            for (;;) {
                size_t consumed = 0;
                if (Decode(Direction::kServerToClient, c.in.data() + pos, c.in.size() - pos, limits, m, consumed) !=
                    DecodeStatus::kOk)
                    break;
                pos += consumed;
                // On the first handshake the client answers with a reply naming itself and a join
                // for its session. Both are encoded into one buffer and sent together. Index 23
                // sends "p23" and joins "s3".
                if (m.type == kHandshake && !c.greeted) {
                    c.greeted = true;
                    // `c` refers to an element of m_clients, so the pointer difference gives its
                    // index.
                    const size_t index = &c - m_clients.data();
                    std::vector<uint8_t> out;
                    Message reply;
                    reply.type = kHandshakeReply;
                    reply.kind = kProtocolVersion;
                    reply.text = "p" + std::to_string(index);
                    Encode(Direction::kClientToServer, reply, out);
                    Message join;
                    join.type = kJoin;
                    join.text = "s" + std::to_string(index % kSessions);
                    Encode(Direction::kClientToServer, join, out);
                    SendAll(c, out);
                } else if (m.type == kJoined) {
                    c.session = m.channel;
                    ++joined;
                } else if (m.type == kText && r != nullptr && m.text.size() >= 8) {
                    uint64_t t = 0;
                    std::memcpy(&t, m.text.data(), sizeof t);
                    // Latency in whole microseconds, truncated to 32 bits.
                    r->latencyUs.push_back(static_cast<uint32_t>((NowNs() - t) / 1000));
                    ++r->deliveries;
                }
            }
            // Only the consumed prefix is erased, keeping any partial message for the next read.
            c.in.erase(c.in.begin(), c.in.begin() + static_cast<ptrdiff_t>(pos));
        }
        return joined;
    }

    std::vector<Client> m_clients;
    int m_ep;
};

// The p99 is the sample at index size * 99 / 100 of the sorted list. For 900 samples that is index
// 891. With no samples it reports 0.
void Report(benchmark::State& state, Results& r, size_t heapPerConnection) {
    std::sort(r.latencyUs.begin(), r.latencyUs.end());
    const double p99 = r.latencyUs.empty() ? 0 : r.latencyUs[r.latencyUs.size() * 99 / 100];
    state.counters["deliveries_per_s"] = static_cast<double>(r.deliveries) / r.seconds;
    state.counters["p99_latency_us"] = p99;
    state.counters["heap_bytes_per_conn"] = static_cast<double>(heapPerConnection);
}

constexpr double kLoadSeconds = 3.0;

// Each iteration starts a fresh server on a new port. A separate thread polls it in 5 ms steps
// until `stop` is set, while the driver runs on this thread.
void BM_TarnServerRelay(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const uint16_t port = FreePortPair();
        NullEvents events;
        NetLimits limits;
        auto server = CTarnServer::Host(ResolveHost("127.0.0.1"), port, limits, &events);
        if (!server) {
            state.SkipWithError("no server");
            return;
        }
        Driver driver(clients);
        // The heap is measured after the server and the driver exist and again after Join. The
        // difference covers connecting, greeting and joining, on both the client and server sides
        // of this one process.
        const size_t before = mallinfo2().uordblks;
        std::atomic<bool> stop{false};
        std::thread serverThread([&] {
            while (!stop.load(std::memory_order_relaxed)) server->Poll(5);
        });
        const bool joined = driver.Join(port);
        const size_t after = mallinfo2().uordblks;
        Results r;
        if (joined) r = driver.Load(kLoadSeconds, port);
        // Load has returned by now, so stopping the poll thread cannot cut off deliveries being
        // counted.
        stop = true;
        serverThread.join();
        // On failure the error text reports the server's open, greeted and dropped counts next to
        // the driver's joined count.
        if (!joined) {
            const ServerDrops& d = server->Drops();
            const std::string why = "clients did not join: " + std::to_string(server->OpenConnections()) + " open, " +
                                    std::to_string(server->ConnectionOrder().size()) + " greeted, dropped " +
                                    std::to_string(d.malformed) + "/" + std::to_string(d.slowReader) + "/" +
                                    std::to_string(d.refused) + "/" + std::to_string(d.closed) + "/" +
                                    std::to_string(d.flood) + ", joined " + std::to_string(driver.joinedCount);
            state.SkipWithError(why.c_str());
            return;
        }
        // Heap bytes per connection are 0 when the heap did not grow between the two readings.
        Report(state, r, after > before ? (after - before) / clients : 0);
    }
}

void BM_MinimalEpollRelay(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const uint16_t port = FreePortPair();
        Driver driver(clients);
        const size_t before = mallinfo2().uordblks;
        std::atomic<bool> stop{false}, ready{false};
        // The loop below yields until the relay sets `ready`, so Join does not connect before the
        // relay serves.
        std::thread relay([&] { RunMinimalRelay(port, stop, ready); });
        while (!ready.load()) std::this_thread::yield();
        const bool joined = driver.Join(port);
        const size_t after = mallinfo2().uordblks;
        Results r;
        if (joined) r = driver.Load(kLoadSeconds, port);
        stop = true;
        relay.join();
        if (!joined) {
            // This error carries no counters, unlike BM_TarnServerRelay's.
            state.SkipWithError("clients did not join");
            return;
        }
        Report(state, r, after > before ? (after - before) / clients : 0);
    }
}

// The two alternate at each size so that both see the same state of the shared machine.
BENCHMARK(BM_TarnServerRelay)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each registration runs once (three seconds of load plus setup). Wall time is used because the
// server or relay works on another thread.
BENCHMARK(BM_MinimalEpollRelay)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TarnServerRelay)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinimalEpollRelay)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestrel::bench

BENCHMARK_MAIN();
