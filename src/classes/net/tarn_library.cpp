/*
 * Keeps the networking state of one interpreter and implements the Tarn entry class and TarnStats.
 * CTarnLibrary is made on first use, stored as an interpreter extension and added as a service;
 * its Turn polls servers, players and raw sockets, then takes throughput readings. CITarnBase
 * helpers post script events under a cap on pending events, serve the private-data get/set pair,
 * and return a traffic record as a new TarnStats object. Tarn starts players and servers and looks
 * them up by index; TarnStats answers each of its members from its copied record.
 */
#include <algorithm>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/net/tarn_objects.h"
#include "net/socket.h"

namespace kestrel {

namespace {
// Network events are dropped past this many pending events (the interpreter's limit is 10000).
constexpr size_t kEventHeadroom = 9000;
}  // namespace

// Made on first use and added as a service; ownership then moves to the extension, which keeps the
// returned pointer valid.
CTarnLibrary& CTarnLibrary::Of(CInterpretor& x) {
    auto* library = static_cast<CTarnLibrary*>(x.Extension("tarn"));
    if (library == nullptr) {
        auto owned = std::make_unique<CTarnLibrary>(x);
        library = owned.get();
        x.AddService(library);
        x.SetExtension("tarn", std::move(owned));
    }
    return *library;
}

// Never makes a library: a null interpreter or one without a library gives null.
CTarnLibrary* CTarnLibrary::Existing(CInterpretor* x) {
    return x != nullptr ? static_cast<CTarnLibrary*>(x->Extension("tarn")) : nullptr;
}

// The per-turn poll: servers, then players, then raw sockets; then the throughput readings.
void CTarnLibrary::Turn() {
    // One timestamp serves the whole turn, so every reading in it shares the same time.
    const uint32_t now = net::NowMs();
    for (size_t i = 0; i < servers.size(); ++i) servers[i]->Poll();
    for (size_t i = 0; i < players.size(); ++i) players[i]->Poll();
    for (size_t i = 0; i < sockets.size(); ++i)
        if (net::CRawSocket* s = sockets[i]->Socket()) s->Poll(now);
    for (CITarnServer* s : servers)
        if (s->Engine() != nullptr) s->Engine()->TakeReadings(now);
    for (CITarnPlayer* p : players)
        if (p->Client() != nullptr) p->Client()->Traffic().TakeReading(now);
    traffic.TakeReading(now);
}

void CITarnBase::Post(FunctionInfo* handler, std::initializer_list<const CValue*> args) {
    // With no handler or with 9000 events already pending, the event is dropped without notice.
    if (handler == nullptr || m_interpreter->PendingEvents() >= kEventHeadroom) return;
    // At most eight arguments are passed; any more are dropped.
    const CValue* list[8] = {};
    int n = 0;
    for (const CValue* a : args)
        if (n < 8) list[n++] = a;
    m_interpreter->PostEvent(handler, this, list, n);
}

// The set member is setCode and the get member setCode + 1; any other member returns false so the
// caller can go on to the base class.
bool CITarnBase::PrivateDataMember(uint32_t member, uint32_t setCode) {
    CInterpretor& x = *m_interpreter;
    if (member == setCode) {
        m_privateData.Assign(x.Arg(0));
        return true;
    }
    if (member == setCode + 1) {
        x.Result().CopyFrom(m_privateData);
        return true;
    }
    return false;
}

// The stats object keeps its own copy of the record, so later traffic does not change it; the
// result is 0 when it cannot be made.
void CITarnBase::ResultStats(const net::TrafficRecord& record) {
    CInterpretor& x = *m_interpreter;
    auto* stats = MakeTarnObject<CITarnStats>(x, kClassTarnStats);
    if (stats == nullptr) {
        ResultInt(x, 0);
        return;
    }
    stats->record = record;
    x.Result().SetObject(stats);
}

// ---- Tarn ----

namespace {

// kTarnSplit, 10, marks the end of the members in the class definition.
enum TarnMember : uint32_t {
    kConnect = 1, kHostServer, kGetPlayerCount, kGetServerCount, kGetPlayer, kGetServer, kGetStats,
    kSetPrivateData, kGetPrivateData, kTarnSplit
};

class CITarn final : public CITarnBase {
public:
    using CITarnBase::CITarnBase;
    void Invoke(uint32_t member) override;
};

void CITarn::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    CTarnLibrary& library = CTarnLibrary::Of(x);
    // Gives -1 for a non-number or an index out of range; with 3 players, 3 gives -1.
    auto index = [&](size_t count) -> int64_t {
        if (!ArgIsNumber(x, 0)) return -1;
        const int32_t i = x.ArgInt(0);
        return i >= 0 && static_cast<size_t>(i) < count ? i : -1;
    };
    switch (member) {
        case kConnect: {
            // The result is set to 0 first, so each early return reports failure.
            ResultInt(x, 0);
            if (!ArgIsText(x, 0) || x.Arg(0).StringLength() == 0 || !ArgIsNumber(x, 1)) return;
            const int32_t port = x.ArgInt(1);
            // Ports from 1 to 65535 are accepted here.
            if (port <= 0 || port > 0xFFFF) return;
            // The third argument, a player name, is optional and defaults to empty.
            const std::string name = ArgIsText(x, 2) ? x.Arg(2).StringData() : "";
            auto* player = MakeTarnObject<CITarnPlayer>(x, kClassTarnPlayer);
            if (player == nullptr) return;
            if (!player->Start(x.Arg(0).StringData(), static_cast<uint16_t>(port), name)) {
                // A player that fails to start is destroyed rather than returned.
                player->Destroy(0);
                return;
            }
            x.Result().SetObject(player);
            return;
        }
        case kHostServer: {
            ResultInt(x, 0);
            if (!ArgIsNumber(x, 0)) return;
            const int32_t port = x.ArgInt(0);
            // A hosted port must be from 1 to 65534.
            if (port <= 0 || port >= 0xFFFF) return;
            // An optional second argument names the local address to listen at.
            uint32_t address = 0;
            if (ArgIsText(x, 1) && x.Arg(1).StringLength() > 0) {
                address = net::ResolveHost(x.Arg(1).StringData());
                if (address == 0) return;
            }
            auto* server = MakeTarnObject<CITarnServer>(x, kClassTarnServer);
            if (server == nullptr) return;
            if (!server->Start(address, static_cast<uint16_t>(port))) {
                server->Destroy(0);
                return;
            }
            x.Result().SetObject(server);
            return;
        }
        case kGetPlayerCount: ResultInt(x, static_cast<int32_t>(library.players.size())); return;
        case kGetServerCount: ResultInt(x, static_cast<int32_t>(library.servers.size())); return;
        case kGetPlayer: {
            const int64_t i = index(library.players.size());
            if (i < 0) ResultInt(x, 0);
            else x.Result().SetObject(library.players[i]);
            return;
        }
        case kGetServer: {
            const int64_t i = index(library.servers.size());
            if (i < 0) ResultInt(x, 0);
            else x.Result().SetObject(library.servers[i]);
            return;
        }
        // Reports the traffic of the whole library, not of one player or server.
        case kGetStats: ResultStats(library.traffic); return;
        default:
            // The private-data pair is tried before the base class.
            if (!PrivateDataMember(member, kSetPrivateData)) CIBaseClassImpl::Invoke(member);
            return;
    }
}

constexpr MemberEntry kTarnTable[] = {
    {kClassTarn, "Tarn", 0, 0},
    {kConnect, "Connect", 0, 0},
    {kHostServer, "HostServer", 0, 0},
    {kGetPlayerCount, "GetPlayerCount", 0, 0},
    {kGetServerCount, "GetServerCount", 0, 0},
    {kGetPlayer, "GetPlayer", 0, 0},
    {kGetServer, "GetServer", 0, 0},
    {kGetStats, "GetStats", 0, 0},
    {kSetPrivateData, "SetPrivateData", 0, 0},
    {kGetPrivateData, "GetPrivateData", 0, 0},
};

// ---- TarnStats ----

constexpr MemberEntry kStatsTable[] = {
    {kClassTarnStats, "TarnStats", 0, 0},
    {1, "GetInPacketCount", 0, 0},
    {2, "GetOutPacketCount", 0, 0},
    {3, "GetPacketCount", 0, 0},
    {4, "GetInBytes", 0, 0},
    {5, "GetOutBytes", 0, 0},
    {6, "GetTotalBytes", 0, 0},
    {7, "GetLastInPacketSize", 0, 0},
    {8, "GetLastOutPacketSize", 0, 0},
    {9, "GetLastPacketSize", 0, 0},
    {10, "GetBiggestInPacket", 0, 0},
    {11, "GetBiggestOutPacket", 0, 0},
    {12, "GetBiggestPacket", 0, 0},
    {13, "GetSmallestInPacket", 0, 0},
    {14, "GetSmallestOutPacket", 0, 0},
    {15, "GetSmallestPacket", 0, 0},
    {16, "GetInThroughput", 0, 0},
    {17, "GetOutThroughput", 0, 0},
    {18, "GetThroughput", 0, 0},
    {19, "GetHighestInThroughput", 0, 0},
    {20, "GetHighestOutThroughput", 0, 0},
    {21, "GetHighestThroughput", 0, 0},
    {22, "GetLowestInThroughput", 0, 0},
    {23, "GetLowestOutThroughput", 0, 0},
    {24, "GetLowestThroughput", 0, 0},
    {25, "GetLastInThroughputReading", 0, 0},
    {26, "GetLastOutThroughputReading", 0, 0},
    {27, "GetLastThroughputReading", 0, 0},
    {28, "GetCurrentInThroughputReading", 0, 0},
    {29, "GetCurrentOutThroughputReading", 0, 0},
    {30, "GetCurrentThroughputReading", 0, 0},
    {31, "GetRuntime", 0, 0},
    {32, "GetAverageInPacketSize", 0, 0},
    {33, "GetAverageOutPacketSize", 0, 0},
    {34, "GetAveragePacketSize", 0, 0},
};

}  // namespace

// Members 1 to 34 are each read from the record at the current time, so throughput values depend
// on when they are asked; others go to the base class.
void CITarnStats::Invoke(uint32_t member) {
    if (member >= 1 && member <= 34) {
        ResultInt(*m_interpreter, net::StatsReading(record, static_cast<int>(member), net::NowMs()));
        return;
    }
    CIBaseClassImpl::Invoke(member);
}

extern const ClassDefinition kTarnClass = {
    kClassTarn, kTarnTable, std::size(kTarnTable), kTarnSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITarn(x, d); },
};

// The split 35 is one past the last member, 34.
extern const ClassDefinition kTarnStatsClass = {
    kClassTarnStats, kStatsTable, std::size(kStatsTable), 35, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITarnStats(x, d); },
};

}  // namespace kestrel
