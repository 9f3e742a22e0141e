/*
 * Runs the server end of online play: it accepts stream connections, greets each with the message
 * of the day and a handshake carrying its assigned id, and after the client answers it relays
 * text, handles joins, leaves and renames in named sessions, and forwards datagrams arriving on
 * the port above the stream port. Poll drives everything: the poller reports ready sockets,
 * handlers queue output per connection and mark it dirty, the dirty queues are flushed once, then
 * dropped connections are reaped. Drop only marks a connection dead and closes its socket, so
 * references held during handling stay valid until Reap removes it. Every message builder shares
 * m_scratch and clears it before encoding.
 */
#include "net/tarn_server.h"

#include <sys/socket.h>

#include <algorithm>

namespace kestrel::net {

namespace {

// Poller tags sit at the top of the 64-bit range, so they can never equal a connection tag, which
// is a 32-bit id widened.
constexpr uint64_t kListenerTag = ~0ull;
constexpr uint64_t kDatagramTag = ~0ull - 1;
constexpr size_t kDatagramMax = 4096;
// Per-Poll caps keep a burst of connects or datagrams from starving the rest of the ready list in
// one pass.
constexpr int kAcceptsPerPoll = 256;
constexpr int kDatagramsPerPoll = 256;

// Removes every copy of id; does nothing when id is absent.
void Erase(std::vector<uint32_t>& v, uint32_t id) { v.erase(std::remove(v.begin(), v.end(), id), v.end()); }

}  // namespace

std::unique_ptr<CTarnServer> CTarnServer::Host(uint32_t address, uint16_t port, const NetLimits& limits,
                                               IServerEvents* events) {
    // The datagram socket binds port + 1, so 0xFFFF would wrap to 0; for example stream port 5000
    // pairs with datagram port 5001.
    if (port == 0 || port == 0xFFFF) return nullptr;
    std::unique_ptr<CTarnServer> s(new CTarnServer(limits, events));
    s->m_listener = ListenStream(address, port, SOMAXCONN);
    s->m_datagrams = BindDatagram(address, static_cast<uint16_t>(port + 1));
    // On any failure the half-built server is destroyed by the unique_ptr and null is returned.
    if (!s->m_listener.Valid() || !s->m_datagrams.Valid() || !s->m_poller.Valid()) return nullptr;
    s->m_port = port;
    s->m_address = address;
    s->m_poller.Add(s->m_listener.Fd(), kListenerTag);
    s->m_poller.Add(s->m_datagrams.Fd(), kDatagramTag);
    return s;
}

CTarnServer::~CTarnServer() = default;

std::string CTarnServer::ServerIP() const {
    uint32_t address = 0;
    uint16_t port = 0;
    // Prefers the listener's real local address, falling back to the address passed to Host when
    // it is bound to any address (0).
    if (LocalEnd(m_listener, address, port) && address != 0) return AddressText(address);
    return AddressText(m_address);
}

CTarnServer::Connection* CTarnServer::Find(uint32_t id) {
    auto it = m_connections.find(id);
    // Hides connections dropped but not yet reaped.
    return it == m_connections.end() || it->second->dead ? nullptr : it->second.get();
}

const CTarnServer::Connection* CTarnServer::FindConnection(uint32_t id) const {
    auto it = m_connections.find(id);
    // The public lookup also hides connections that have not answered the handshake.
    return it == m_connections.end() || it->second->dead || !it->second->answered ? nullptr : it->second.get();
}

CTarnServer::Session* CTarnServer::FindSessionMutable(uint32_t id) {
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : &it->second;
}

const CTarnServer::Session* CTarnServer::FindSession(uint32_t id) const {
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : &it->second;
}

bool CTarnServer::IsMember(const Session& s, uint32_t connection) {
    return std::find(s.members.begin(), s.members.end(), connection) != s.members.end();
}

void CTarnServer::Poll(int waitMs) {
    if (!m_listener.Valid()) return;
    // Handles each ready socket, then timeouts, then one flush per dirty connection, then reaping;
    // Reap runs last so nothing erased is touched earlier in the pass.
    m_poller.Wait(waitMs, m_ready);
    for (const Ready& r : m_ready) {
        if (r.tag == kListenerTag) {
            AcceptPending();
        } else if (r.tag == kDatagramTag) {
            ReadDatagrams();
        } else {
            // A connection tag is its id; Find gives null for one dropped earlier in this same
            // pass, which is skipped.
            Connection* c = Find(static_cast<uint32_t>(r.tag));
            if (c == nullptr) continue;
            // A failure event is also read, so the read reports the error and the connection is
            // dropped as closed.
            if (r.readable || r.failed) ReadConnection(*c);
            if (!c->dead && r.writable) Flush(*c);
        }
    }
    const uint32_t now = NowMs();
    // Unsigned subtraction stays right when the millisecond clock wraps; timeouts are checked at
    // most every 100 ms.
    if (now - m_lastTimeCheck >= 100) {
        m_lastTimeCheck = now;
        CheckTimes(now);
    }
    // Output queued while handling goes out now, in one write per connection.
    for (size_t i = 0; i < m_dirty.size(); ++i) {
        Connection* c = Find(m_dirty[i]);
        if (c != nullptr) Flush(*c);
    }
    m_dirty.clear();
    // Connections dropped by any step above are removed here.
    Reap();
}

void CTarnServer::AcceptPending() {
    for (int i = 0; i < kAcceptsPerPoll; ++i) {
        uint32_t address = 0;
        uint16_t port = 0;
        CSocket s = AcceptStream(m_listener, &address, &port);
        // An invalid socket means nothing more is pending, ending this pass.
        if (!s.Valid()) return;
        // The count includes dropped connections not yet reaped; a refused socket closes when s
        // goes out of scope at continue.
        if (m_connections.size() >= m_limits.maxConnections) {
            ++m_drops.refused;
            continue;  // closed at once
        }
        auto c = std::make_unique<Connection>();
        c->id = m_nextConnection++;
        // Ids skip 0 on wrap because 0 means none elsewhere: no master, or no single blast target.
        if (m_nextConnection == 0) m_nextConnection = 1;
        c->socket = std::move(s);
        c->address = address;
        c->port = port;
        c->acceptedAt = NowMs();
        // Taken before the unique_ptr moves into the map; the Connection keeps its address.
        Connection& ref = *c;
        m_connections.emplace(c->id, std::move(c));
        m_poller.Add(ref.socket.Fd(), ref.id);
        // The greeting: the message of the day, then the handshake with the assigned id.
        m_scratch.clear();
        Message motd;
        motd.type = kMotd;
        motd.text = m_motd;
        Encode(Direction::kServerToClient, motd, m_scratch);
        Message hello;
        hello.type = kHandshake;
        hello.kind = kProtocolVersion;
        hello.user = ref.id;
        Encode(Direction::kServerToClient, hello, m_scratch);
        // Both greeting messages share one buffer, so they are queued together with the message of
        // the day first.
        Queue(ref, m_scratch);
    }
}

void CTarnServer::ReadConnection(Connection& c) {
    uint8_t buffer[16384];
    // The budget caps bytes read per call; with 40000 it reads 16384, 16384, then at most 7232.
    size_t budget = m_limits.readBudget;
    bool closed = false;
    while (budget > 0) {
        size_t moved = 0;
        IoResult r = ReadSome(c.socket, buffer, std::min(sizeof buffer, budget), moved);
        if (r == IoResult::kMoved) {
            c.traffic.CountIn(static_cast<int32_t>(moved));
            m_traffic.CountIn(static_cast<int32_t>(moved));
            c.input.insert(c.input.end(), buffer, buffer + moved);
            budget -= moved;
            // A short read means the socket is drained for now.
            if (moved < sizeof buffer) break;
            continue;
        }
        // Peer close or error is acted on only after the bytes already read are handled, so final
        // messages still take effect.
        if (r != IoResult::kWouldBlock) closed = true;
        break;
    }
    size_t pos = 0;
    Message& m = m_message;
    const uint32_t now = NowMs();
    // Flood control uses one-second windows: with a limit of 50, the 51st message within 1000 ms
    // of windowStart drops the connection.
    if (now - c.windowStart >= 1000) {
        c.windowStart = now;
        c.windowCount = 0;
    }
    // Every whole message read so far is handled; the read budget bounds how many that can be.
    while (!c.dead) {
        size_t consumed = 0;
        // Decoding starts at pos so consumed bytes are erased once after the loop, not once per
        // message.
        DecodeStatus st = Decode(Direction::kClientToServer, c.input.data() + pos, c.input.size() - pos, m_limits, m,
                                 consumed);
        if (st == DecodeStatus::kNeedMore) break;
        if (st == DecodeStatus::kBad) {
            Drop(c, &ServerDrops::malformed);
            return;
        }
        pos += consumed;
        if (++c.windowCount > m_limits.maxMessagesPerSecond) {
            Drop(c, &ServerDrops::flood);
            return;
        }
        if (!Handle(c, m)) {
            Drop(c, &ServerDrops::malformed);
            return;
        }
    }
    // Drop has already cleared the input.
    if (c.dead) return;
    c.input.erase(c.input.begin(), c.input.begin() + static_cast<ptrdiff_t>(pos));
    if (c.input.empty()) c.partialSince = 0;
    else if (pos > 0 || c.partialSince == 0) c.partialSince = NowMs() | 1;
    if (closed) Drop(c, &ServerDrops::closed);
}

bool CTarnServer::Handle(Connection& c, const Message& m) {
    // Returns false only for protocol violations, which the caller drops as malformed; requests
    // that merely cannot be honoured count as ignored and return true.
    if (!c.answered) {
        // Nothing but the handshake answer counts before it.
        if (m.type != kHandshakeReply) return false;
        c.answered = true;
        c.version = m.kind;
        c.name = m.text;
        // Only answered connections enter m_connectionOrder, which SendToAll and BlastToAll walk.
        m_connectionOrder.push_back(c.id);
        m_events->OnNewConnection(c.id);
        return true;
    }
    switch (m.type) {
        case kToChannel: {
            Session* s = FindSessionMutable(m.channel);
            if (s == nullptr || !IsMember(*s, c.id)) {
                ++m_drops.ignored;
                return true;
            }
            m_scratch.clear();
            // Encoded once with the sender id, then queued to every other member.
            EncodeRelayedText(m.kind, m.channel, c.id, m.text, m_scratch);
            for (uint32_t member : s->members) {
                if (member == c.id) continue;
                if (Connection* to = Find(member)) Queue(*to, m_scratch);
            }
            return true;
        }
        case kToUser: {
            const Session* s = FindSession(m.channel);
            Connection* to = Find(m.user);
            // Both sender and target must be members of the named session.
            if (s == nullptr || to == nullptr || !IsMember(*s, c.id) || !IsMember(*s, m.user)) {
                ++m_drops.ignored;
                return true;
            }
            m_scratch.clear();
            EncodeRelayedText(m.kind, m.channel, c.id, m.text, m_scratch);
            Queue(*to, m_scratch);
            return true;
        }
        case kToServer: m_events->OnMsgFromClient(c.id, m.text, m.kind); return true;
        case kJoin: Join(c, m.text); return true;
        case kLeave:
            if (std::find(c.sessions.begin(), c.sessions.end(), m.channel) != c.sessions.end()) Leave(c, m.channel);
            else ++m_drops.ignored;
            return true;
        case kRename: Rename(c, m.text); return true;
        case kHandshakeReply: ++m_drops.ignored; return true;  // the handshake happens once
        // An unknown type is a violation and drops the connection.
        default: return false;
    }
}

void CTarnServer::Join(Connection& c, const std::string& name) {
    Session* s = nullptr;
    // Sessions are found by name with a linear walk in creation order.
    for (uint32_t id : m_sessionOrder) {
        Session& candidate = m_sessions[id];
        if (candidate.name == name) {
            s = &candidate;
            break;
        }
    }
    // Rejoining a session already joined does nothing and is not counted.
    if (s != nullptr && IsMember(*s, c.id)) return;  // already there
    // Refused when the connection is in too many sessions, the named session is full, or a new
    // session would exceed the session limit.
    if (c.sessions.size() >= m_limits.maxSessionsPerConnection || (s != nullptr && s->members.size() >= m_limits.maxMembers) ||
        (s == nullptr && m_sessions.size() >= m_limits.maxSessions)) {
        ++m_drops.ignored;
        return;
    }
    if (s == nullptr) {
        const uint32_t id = m_nextSession++;
        if (m_nextSession == 0) m_nextSession = 1;
        Session fresh;
        fresh.id = id;
        fresh.name = name;
        // The creator becomes master.
        fresh.master = c.id;
        s = &m_sessions.emplace(id, std::move(fresh)).first->second;
        m_sessionOrder.push_back(id);
        m_events->OnSessionCreated(id);
    }
    // The joiner is appended on both sides; the loops below skip it by id.
    s->members.push_back(c.id);
    c.sessions.push_back(s->id);
    const std::string address = AddressText(c.address);
    Message joined;
    joined.type = kJoined;
    joined.user = c.id;
    joined.channel = s->id;
    joined.extra = s->master;
    joined.text = c.name;
    joined.address = address;
    joined.sessionName = s->name;
    m_scratch.clear();
    Encode(Direction::kServerToClient, joined, m_scratch);
    // The joiner first gets its own joined record, the other members then get a user-joined
    // notice, and the joiner then gets one user-is-on per existing member.
    Queue(c, m_scratch);
    Message about;
    about.type = kUserJoined;
    about.user = c.id;
    about.channel = s->id;
    about.extra = s->master;
    about.text = c.name;
    about.address = address;
    m_scratch.clear();
    Encode(Direction::kServerToClient, about, m_scratch);
    for (uint32_t member : s->members) {
        if (member == c.id) continue;
        if (Connection* to = Find(member)) Queue(*to, m_scratch);
    }
    for (uint32_t member : s->members) {
        if (member == c.id) continue;
        const Connection* other = Find(member);
        if (other == nullptr) continue;
        Message on;
        on.type = kUserIsOn;
        on.user = other->id;
        on.channel = s->id;
        on.extra = s->master;
        on.text = other->name;
        on.address = AddressText(other->address);
        m_scratch.clear();
        Encode(Direction::kServerToClient, on, m_scratch);
        Queue(c, m_scratch);
    }
    m_events->OnSessionJoined(c.id, s->id);
}

void CTarnServer::Leave(Connection& c, uint32_t sessionId) {
    Erase(c.sessions, sessionId);
    Session* s = FindSessionMutable(sessionId);
    if (s == nullptr) return;
    Erase(s->members, c.id);
    // The earliest remaining member becomes master: members 4, 7, 9 with master 4 leaving leaves
    // 7, 9 with master 7.
    if (s->master == c.id) s->master = s->members.empty() ? 0 : s->members.front();
    // Remaining members hear of the leave with the current master; an emptied session is destroyed
    // before the left event fires.
    if (!s->members.empty()) {
        Message left;
        left.type = kUserLeft;
        left.user = c.id;
        left.channel = sessionId;
        left.extra = s->master;
        m_scratch.clear();
        Encode(Direction::kServerToClient, left, m_scratch);
        for (uint32_t member : s->members) {
            if (Connection* to = Find(member)) Queue(*to, m_scratch);
        }
    } else {
        m_sessions.erase(sessionId);
        Erase(m_sessionOrder, sessionId);
        m_events->OnSessionDestroyed(sessionId);
    }
    m_events->OnSessionLeft(c.id, sessionId);
}

void CTarnServer::Rename(Connection& c, const std::string& name) {
    c.name = name;
    Message renamed;
    renamed.type = kNameChanged;
    renamed.user = c.id;
    renamed.text = name;
    m_scratch.clear();
    Encode(Direction::kServerToClient, renamed, m_scratch);
    // Every other member of every shared session hears it once.
    std::vector<uint32_t> told;
    for (uint32_t sid : c.sessions) {
        const Session* s = FindSession(sid);
        if (s == nullptr) continue;
        for (uint32_t member : s->members) {
            if (member == c.id || std::find(told.begin(), told.end(), member) != told.end()) continue;
            told.push_back(member);
            if (Connection* to = Find(member)) Queue(*to, m_scratch);
        }
    }
}

// Greeted clients that never answer and peers that stop in the middle of a message are dropped.
void CTarnServer::CheckTimes(uint32_t now) {
    for (auto& [id, c] : m_connections) {
        if (c->dead) continue;
        // Unanswered connections time out from acceptance, stalled partial messages from
        // partialSince; Drop only marks, so walking the map here stays valid.
        if (!c->answered && now - c->acceptedAt > m_limits.handshakeTimeoutMs) Drop(*c, &ServerDrops::handshake);
        else if (c->partialSince != 0 && now - c->partialSince > m_limits.partialTimeoutMs)
            Drop(*c, &ServerDrops::stalled);
    }
}

void CTarnServer::ReadDatagrams() {
    // The buffer holds one byte past kDatagramMax, so a datagram that fills it beyond the max is
    // taken as too large and skipped.
    uint8_t buffer[kDatagramMax + 1];
    for (int i = 0; i < kDatagramsPerPoll; ++i) {
        size_t moved = 0;
        uint32_t address = 0;
        uint16_t port = 0;
        IoResult r = ReadDatagram(m_datagrams, buffer, sizeof buffer, moved, address, port);
        if (r != IoResult::kMoved) return;
        if (moved > kDatagramMax) {
            ++m_drops.ignored;
            continue;
        }
        m_traffic.CountIn(static_cast<int32_t>(moved));
        HandleDatagram(buffer, moved, address, port);
    }
}

void CTarnServer::HandleDatagram(const uint8_t* data, size_t size, uint32_t address, uint16_t port) {
    Message m;
    size_t consumed = 0;
    // Anything but a fully decoded datagram is ignored.
    if (Decode(Direction::kDatagram, data, size, m_limits, m, consumed) != DecodeStatus::kOk) {
        ++m_drops.ignored;
        return;
    }
    // The sender id must belong to a greeted connection of the host the datagram came from.
    Connection* from = Find(m.user);
    if (from == nullptr || !from->answered || from->address != address) {
        ++m_drops.ignored;
        return;
    }
    // The port the latest datagram came from is remembered, and Blast uses it instead of the
    // stream port.
    from->datagramPort = port;
    from->traffic.CountIn(static_cast<int32_t>(size));
    if (m.type == kBlastToServer) {
        m_events->OnMsgFromClient(from->id, m.text, m.kind);
        return;
    }
    const Session* s = FindSession(m.channel);
    if (s == nullptr || !IsMember(*s, from->id)) {
        ++m_drops.ignored;
        return;
    }
    // A nonzero extra names one recipient, which gets the received bytes unchanged; otherwise each
    // other member gets a copy re-encoded with extra set to its own id.
    if (m.extra != 0) {
        Connection* to = Find(m.extra);
        if (to == nullptr || !IsMember(*s, to->id)) {
            ++m_drops.ignored;
            return;
        }
        m_scratch.assign(data, data + size);
        Blast(*to, m_scratch);
        return;
    }
    for (uint32_t member : s->members) {
        if (member == from->id) continue;
        Connection* to = Find(member);
        if (to == nullptr) continue;
        m.extra = member;
        m_scratch.clear();
        Encode(Direction::kDatagram, m, m_scratch);
        Blast(*to, m_scratch);
    }
}

void CTarnServer::Queue(Connection& c, const std::vector<uint8_t>& bytes) {
    if (c.dead) return;
    // Exceeding the limit drops the connection as a slow reader: with a 65536-byte limit, 60000
    // queued plus 8000 new drops it.
    if (c.output.Size() + bytes.size() > m_limits.maxQueuedOutput) {
        Drop(c, &ServerDrops::slowReader);
        return;
    }
    // A connection is listed as dirty only when its queue goes from empty to non-empty, so each
    // appears once per flush round.
    if (c.output.Empty()) m_dirty.push_back(c.id);
    c.output.Append(bytes);
}

void CTarnServer::Blast(const Connection& c, const std::vector<uint8_t>& bytes) {
    // Falls back to the stream port until a datagram from the client has been seen; failed sends
    // are not counted.
    const uint16_t port = c.datagramPort != 0 ? c.datagramPort : c.port;
    if (SendDatagram(m_datagrams, bytes.data(), bytes.size(), c.address, port)) {
        m_traffic.CountOut(static_cast<int32_t>(bytes.size()));
        const_cast<Connection&>(c).traffic.CountOut(static_cast<int32_t>(bytes.size()));
    }
}

void CTarnServer::Flush(Connection& c) {
    if (c.dead) return;
    if (!c.output.Flush(c.socket, &c.traffic, &m_traffic)) {
        Drop(c, &ServerDrops::closed);
        return;
    }
    // Write interest changes only when it differs, so the poller wakes on writability only while
    // bytes remain queued.
    const bool wantWrite = !c.output.Empty();
    if (wantWrite != c.wantWrite) {
        c.wantWrite = wantWrite;
        m_poller.SetWrite(c.socket.Fd(), c.id, wantWrite);
    }
}

// reason selects the counter, e.g. &ServerDrops::flood increments m_drops.flood; a second Drop on
// the same connection is a no-op.
void CTarnServer::Drop(Connection& c, uint32_t ServerDrops::*reason) {
    if (c.dead) return;
    c.dead = true;
    ++(m_drops.*reason);
    m_poller.Remove(c.socket.Fd());
    c.socket.Close();
    c.output.Clear();
    c.input.clear();
    c.input.shrink_to_fit();
    m_reapNeeded = true;
}

// Dropped connections leave their sessions (telling the members) and are announced as dead.
void CTarnServer::Reap() {
    // Repeats because leave notices queued or flushed below can drop further slow readers, setting
    // m_reapNeeded again.
    while (m_reapNeeded) {
        m_reapNeeded = false;
        std::vector<uint32_t> dead;
        for (auto& [id, c] : m_connections)
            if (c->dead) dead.push_back(id);
        for (uint32_t id : dead) {
            Connection& c = *m_connections[id];
            c.dead = false;  // visible to Leave's bookkeeping, but its socket is gone
            // Copied because Leave erases from c.sessions.
            std::vector<uint32_t> sessions = c.sessions;
            for (uint32_t sid : sessions) Leave(c, sid);
            // The dead event is only raised for connections that got a new-connection event.
            if (c.answered) m_events->OnDeadConnection(id);
            c.dead = true;
            Erase(m_connectionOrder, id);
            m_connections.erase(id);
        }
        // Sends the leave notices queued for surviving members.
        for (size_t i = 0; i < m_dirty.size(); ++i) {
            Connection* c = Find(m_dirty[i]);
            if (c != nullptr) Flush(*c);
        }
        m_dirty.clear();
    }
}

void CTarnServer::Disconnect() {
    // Answered connections are dropped in answer order, then any unanswered ones; after the
    // listener closes Poll returns at once.
    for (uint32_t id : std::vector<uint32_t>(m_connectionOrder)) {
        if (Connection* c = Find(id)) Drop(*c, &ServerDrops::closed);
    }
    for (auto& [id, c] : m_connections)
        if (!c->dead) Drop(*c, &ServerDrops::closed);
    Reap();
    m_poller.Remove(m_listener.Fd());
    m_poller.Remove(m_datagrams.Fd());
    m_listener.Close();
    m_datagrams.Close();
}

void CTarnServer::SendToAll(std::string_view text, uint16_t kind) {
    if (text.empty()) return;
    for (uint32_t id : m_connectionOrder) SendToConnection(id, text, kind);
}

void CTarnServer::BlastToAll(std::string_view text, uint16_t kind) {
    if (text.empty()) return;
    for (uint32_t id : m_connectionOrder) BlastToConnection(id, text, kind);
}

void CTarnServer::SendToConnection(uint32_t connection, std::string_view text, uint16_t kind) {
    Connection* c = Find(connection);
    // Uses Find, so a connection that has not answered can still be sent to; the message is
    // flushed and reaped now instead of at the next Poll.
    if (c == nullptr || text.empty()) return;
    Message m;
    m.type = kText;
    m.kind = kind;
    m.text.assign(text);
    m_scratch.clear();
    Encode(Direction::kServerToClient, m, m_scratch);
    Queue(*c, m_scratch);
    Flush(*c);
    Reap();
}

void CTarnServer::BlastToConnection(uint32_t connection, std::string_view text, uint16_t kind) {
    Connection* c = Find(connection);
    if (c == nullptr || text.empty()) return;
    Message m;
    m.type = kBlastText;
    m.kind = kind;
    // extra carries the recipient's own id.
    m.extra = connection;
    m.text.assign(text);
    m_scratch.clear();
    Encode(Direction::kDatagram, m, m_scratch);
    Blast(*c, m_scratch);
}

void CTarnServer::SendToSession(uint32_t session, std::string_view text, uint16_t kind) {
    const Session* s = FindSession(session);
    if (s == nullptr || text.empty()) return;
    Message m;
    m.type = kText;
    m.kind = kind;
    m.channel = session;
    m.text.assign(text);
    m_scratch.clear();
    Encode(Direction::kServerToClient, m, m_scratch);
    // All members are queued before any is flushed.
    for (uint32_t member : s->members)
        if (Connection* c = Find(member)) Queue(*c, m_scratch);
    for (uint32_t member : s->members)
        if (Connection* c = Find(member)) Flush(*c);
    Reap();
}

void CTarnServer::BlastToSession(uint32_t session, std::string_view text, uint16_t kind) {
    const Session* s = FindSession(session);
    if (s == nullptr || text.empty()) return;
    for (uint32_t member : s->members) {
        Connection* c = Find(member);
        if (c == nullptr) continue;
        Message m;
        m.type = kBlastText;
        m.kind = kind;
        m.channel = session;
        m.extra = member;
        m.text.assign(text);
        m_scratch.clear();
        Encode(Direction::kDatagram, m, m_scratch);
        Blast(*c, m_scratch);
    }
}

void CTarnServer::SignOffConnection(uint32_t connection) {
    Connection* c = Find(connection);
    if (c == nullptr) return;
    // Copied because Leave erases from c->sessions; the leave notices are flushed right away.
    std::vector<uint32_t> sessions = c->sessions;
    for (uint32_t sid : sessions) Leave(*c, sid);
    for (size_t i = 0; i < m_dirty.size(); ++i)
        if (Connection* d = Find(m_dirty[i])) Flush(*d);
    m_dirty.clear();
    Reap();
}

void CTarnServer::SignOffSession(uint32_t session) {
    const Session* s = FindSession(session);
    if (s == nullptr) return;
    // Copied because Leave erases from s->members and erases the session itself when the last
    // member leaves.
    std::vector<uint32_t> members = s->members;
    for (uint32_t member : members)
        if (Connection* c = Find(member)) Leave(*c, session);
    for (size_t i = 0; i < m_dirty.size(); ++i)
        if (Connection* d = Find(m_dirty[i])) Flush(*d);
    m_dirty.clear();
    Reap();
}

void CTarnServer::TakeReadings(uint32_t now) {
    m_traffic.TakeReading(now);
    // Includes connections dropped but not yet reaped.
    for (auto& [id, c] : m_connections) c->traffic.TakeReading(now);
}

}  // namespace kestrel::net
