/*
 * Runs the client end of a session protocol over a TCP stream plus a UDP socket. Connect begins a
 * non-blocking connection. Poll or WaitForStream then moves the state from connecting to
 * handshake, the server's handshake message moves it to connected, and Close or Lose end it for
 * good. Incoming stream bytes collect in m_input and are decoded into Handle, which keeps the
 * channel and member lists and reports through IClientEvents. Outgoing messages are encoded into
 * m_output and flushed at once and on every poll, while Blast sends single datagrams.
 */
#include "net/tarn_client.h"

#include <poll.h>

#include <algorithm>

namespace kestrel::net {

namespace {
// The largest datagram accepted or sent; receive buffers are one byte larger, so a longer datagram
// shows up as moved > kDatagramMax and is dropped.
constexpr size_t kDatagramMax = 4096;
// Caps the datagrams handled in one poll, so a steady stream of them cannot hold the caller
// indefinitely.
constexpr int kDatagramsPerPoll = 256;
}  // namespace

// A linear search of the members known for the channel; returns null when the user is not among
// them.
const CTarnClient::User* CTarnClient::Channel::Find(uint32_t user) const {
    for (const User& u : users)
        if (u.id == user) return &u;
    return nullptr;
}

std::unique_ptr<CTarnClient> CTarnClient::Connect(const std::string& host, uint16_t port, std::string name,
                                                  const NetLimits& limits, IClientEvents* events) {
    const uint32_t address = ResolveHost(host);
    // Null for a host that does not resolve, port 0, or a socket that cannot be created; the
    // connection itself completes during later polls.
    if (address == 0 || port == 0) return nullptr;
    std::unique_ptr<CTarnClient> c(new CTarnClient(limits, events));
    c->m_stream = ConnectStream(address, port);
    if (!c->m_stream.Valid()) return nullptr;
    c->m_serverAddress = address;
    c->m_serverPort = port;
    c->m_name = std::move(name);
    // Names longer than maxName are cut to that length.
    if (c->m_name.size() > limits.maxName) c->m_name.resize(limits.maxName);
    // The datagram socket takes the stream's local port number when it is free.
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    // If LocalEnd fails, localPort stays 0 and the datagram socket takes any free port.
    LocalEnd(c->m_stream, localAddress, localPort);
    c->m_datagrams = BindDatagram(0, localPort);
    if (!c->m_datagrams.Valid()) c->m_datagrams = BindDatagram(0, 0);
    return c;
}

CTarnClient::~CTarnClient() = default;

std::string CTarnClient::LocalIP() const {
    uint32_t address = 0;
    uint16_t port = 0;
    // Empty while the stream has no local end, for instance after Close.
    return LocalEnd(m_stream, address, port) ? AddressText(address) : std::string();
}

uint16_t CTarnClient::LocalPort() const {
    uint32_t address = 0;
    uint16_t port = 0;
    return LocalEnd(m_stream, address, port) ? port : 0;
}

const CTarnClient::Channel* CTarnClient::FindChannel(uint32_t id) const {
    for (const Channel& c : m_channels)
        if (c.id == id) return &c;
    return nullptr;
}

CTarnClient::Channel* CTarnClient::FindChannelMutable(uint32_t id) {
    // Reuses the const search; the pointer points into m_channels and is invalidated by any change
    // to that vector.
    return const_cast<Channel*>(FindChannel(id));
}

void CTarnClient::Close() {
    // Close can be called again safely and fires no events; the channel list stays as it was.
    if (m_state == State::kClosed) return;
    m_state = State::kClosed;
    m_stream.Close();
    m_datagrams.Close();
    m_output.Clear();
    m_input.clear();
}

void CTarnClient::Lose(int reason) {
    if (m_state == State::kClosed) return;
    const bool wasConnected = m_state == State::kConnected;
    // Reason 1 covers stream loss, failed connects and failed flushes, and reason 2 covers
    // messages out of order or undecodable; a client already closed returns above, so the owner is
    // told only once.
    m_closeReason = reason;
    Close();
    // The list is moved out first, so the OnSignedOff callbacks already see no channels; m_events
    // is used without a check, so an events object must have been given.
    std::vector<Channel> channels = std::move(m_channels);
    m_channels.clear();
    for (const Channel& c : channels) m_events->OnSignedOff(c.id);
    (void)wasConnected;
    m_events->OnDisconnected();
}

bool CTarnClient::WaitForStream(int waitMs) {
    const uint32_t start = NowMs();
    while (m_state == State::kConnecting) {
        bool failed = false;
        if (ConnectFinished(m_stream, failed)) {
            m_state = State::kHandshake;
            break;
        }
        const uint32_t spent = NowMs() - start;
        // On failure or time-out the client is closed without any event; with waitMs 120 it
        // checks, waits up to 50 ms, and repeats until 120 ms have passed.
        if (failed || spent >= static_cast<uint32_t>(waitMs)) {
            Close();
            return false;
        }
        pollfd p{m_stream.Fd(), POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<uint32_t>(50, waitMs - spent)));
    }
    return m_state != State::kClosed;
}

void CTarnClient::Poll(int waitMs) {
    if (m_state == State::kClosed) return;
    if (waitMs > 0) {
        // While connecting, the stream is watched for writability, which marks completion of the
        // connect; afterwards it is watched for incoming data. The datagram socket is included
        // only when valid.
        pollfd p[2] = {{m_stream.Fd(), static_cast<short>(m_state == State::kConnecting ? POLLOUT : POLLIN), 0},
                       {m_datagrams.Fd(), POLLIN, 0}};
        ::poll(p, m_datagrams.Valid() ? 2 : 1, waitMs);
    }
    if (m_state == State::kConnecting) {
        bool failed = false;
        if (!ConnectFinished(m_stream, failed)) {
            // A connection still on its way returns without reading, and a failed connect is lost
            // with reason 1.
            if (failed) Lose(1);
            return;
        }
        m_state = State::kHandshake;
    }
    ReadStream();
    if (m_state == State::kClosed) return;
    // Sends whatever earlier flushes left in m_output.
    if (!m_output.Flush(m_stream, &m_traffic)) {
        Lose(1);
        return;
    }
    // Datagrams are read only once connected, because ReadDatagrams checks the state.
    ReadDatagrams();
}

void CTarnClient::ReadStream() {
    uint8_t buffer[4096];
    // Example: a readBudget of 10000 allows reads of 4096, 4096 and 1808 bytes; a read shorter
    // than the buffer ends the loop early, since recv found fewer bytes than asked.
    size_t budget = m_limits.readBudget;
    bool closed = false;
    while (budget > 0) {
        size_t moved = 0;
        IoResult r = ReadSome(m_stream, buffer, std::min(sizeof buffer, budget), moved);
        if (r == IoResult::kMoved) {
            m_traffic.CountIn(static_cast<int32_t>(moved));
            m_input.insert(m_input.end(), buffer, buffer + moved);
            budget -= moved;
            if (moved < sizeof buffer) break;
            continue;
        }
        // When the stream is closed or failed, messages already received are still handled below
        // before the loss is reported.
        if (r != IoResult::kWouldBlock) closed = true;
        break;
    }
    size_t pos = 0;
    // Each Handle may lose the connection, so the state is checked on every turn; after a loss
    // m_input is already cleared and must not be touched.
    while (m_state != State::kClosed) {
        Message m;
        size_t consumed = 0;
        DecodeStatus st =
            Decode(Direction::kServerToClient, m_input.data() + pos, m_input.size() - pos, m_limits, m, consumed);
        if (st == DecodeStatus::kNeedMore) break;
        if (st == DecodeStatus::kBad) {
            Lose(2);
            return;
        }
        pos += consumed;
        Handle(m);
    }
    if (m_state == State::kClosed) return;
    // Only the consumed prefix is dropped, so a partial message waits here for more bytes.
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<ptrdiff_t>(pos));
    if (closed) Lose(1);
}

void CTarnClient::ReadDatagrams() {
    uint8_t buffer[kDatagramMax + 1];
    for (int i = 0; i < kDatagramsPerPoll && m_state == State::kConnected; ++i) {
        size_t moved = 0;
        uint32_t address = 0;
        uint16_t port = 0;
        if (ReadDatagram(m_datagrams, buffer, sizeof buffer, moved, address, port) != IoResult::kMoved) return;
        // Only datagrams from the server's address count; the sending port is not checked.
        if (moved > kDatagramMax || address != m_serverAddress) continue;
        m_traffic.CountIn(static_cast<int32_t>(moved));
        Message m;
        size_t consumed = 0;
        if (Decode(Direction::kDatagram, buffer, moved, m_limits, m, consumed) != DecodeStatus::kOk) continue;
        // Only channel text is accepted; extra names the target user, with 0 meaning every member.
        if (m.type != kBlastText || (m.extra != 0 && m.extra != m_id)) continue;
        HandleText(m.channel, m.user, m.text, m.kind);
    }
}

void CTarnClient::HandleText(uint32_t channel, uint32_t sender, const std::string& text, uint16_t kind) {
    // Text with sender 0 is delivered as a message from the server.
    if (sender == 0) {
        m_events->OnMsgFromServer(text, kind);
        return;
    }
    const Channel* c = FindChannel(channel);
    if (c == nullptr || c->Find(sender) == nullptr) return;  // unknown senders are dropped
    m_events->OnMessage(channel, sender, text, kind);
}

void CTarnClient::Handle(const Message& m) {
    if (m_state == State::kHandshake) {
        // Only the message of the day may come before the handshake.
        if (m.type == kMotd) {
            m_motd = m.text;
            return;
        }
        if (m.type != kHandshake) {
            Lose(2);
            return;
        }
        m_version = m.kind;
        m_id = m.user;
        // The state changes before the reply is queued, because QueueMessage refuses anything
        // while not connected.
        m_state = State::kConnected;
        Message reply;
        reply.type = kHandshakeReply;
        reply.kind = kProtocolVersion;
        reply.text = m_name;
        QueueMessage(reply);
        m_events->OnConnected();
        return;
    }
    switch (m.type) {
        case kText: HandleText(m.channel, m.user, m.text, m.kind); return;
        case kUserLeft: {
            Channel* c = FindChannelMutable(m.channel);
            if (c == nullptr) return;
            // The user leaving is this client itself, so the whole channel is dropped.
            if (m.user == m_id) {
                // Taken out of the channel.
                const uint32_t id = c->id;
                // Erased by index, which is computed from c's position in m_channels.
                m_channels.erase(m_channels.begin() + (c - m_channels.data()));
                m_events->OnSignedOff(id);
                return;
            }
            // The message's extra field carries the channel's current master.
            c->master = m.extra;
            if (c->Find(m.user) == nullptr) return;
            m_events->OnUserLeft(m.channel, m.user);
            // The callback may change m_channels, for example through SignOff, so the channel is
            // looked up again before the member is removed.
            c = FindChannelMutable(m.channel);
            if (c == nullptr) return;
            c->users.erase(std::remove_if(c->users.begin(), c->users.end(), [&](const User& u) { return u.id == m.user; }),
                           c->users.end());
            return;
        }
        case kUserJoined:
        case kUserIsOn: {
            Channel* c = FindChannelMutable(m.channel);
            // This client itself is never listed, and a full channel ignores further members.
            if (c == nullptr || m.user == m_id || c->users.size() >= m_limits.maxMembers) return;
            c->master = m.extra;
            // A member already known keeps its entry, but the event still fires again.
            if (c->Find(m.user) == nullptr) c->users.push_back(User{m.user, m.text, m.address});
            if (m.type == kUserJoined) m_events->OnUserJoined(m.channel, m.user);
            else m_events->OnUserIsOn(m.channel, m.user);
            return;
        }
        case kJoined: {
            // A channel already joined, or one over maxSessionsPerConnection, is ignored without
            // any event.
            if (FindChannel(m.channel) != nullptr || m_channels.size() >= m_limits.maxSessionsPerConnection) return;
            Channel c;
            c.id = m.channel;
            c.master = m.extra;
            c.name = m.sessionName;
            m_channels.push_back(std::move(c));
            m_events->OnSignedOn(m.channel);
            return;
        }
        case kMotd: m_motd = m.text; return;
        case kNameChanged: {
            // A user may be in several channels; each channel that holds the user gets the new
            // name and its own event.
            for (size_t i = 0; i < m_channels.size(); ++i) {
                for (User& u : m_channels[i].users) {
                    if (u.id != m.user) continue;
                    std::string old = std::move(u.name);
                    u.name = m.text;
                    m_events->OnNameChanged(m.user, old, m_channels[i].id);
                    // Members are added only when not already present, so ids are unique within a
                    // channel and the search stops at the first match.
                    break;
                }
            }
            return;
        }
        case kHandshake: return;  // a second handshake changes nothing
        default: return;
    }
}

bool CTarnClient::QueueMessage(const Message& m) {
    if (m_state != State::kConnected) return false;
    m_scratch.clear();
    Encode(Direction::kClientToServer, m, m_scratch);
    // A message that would push m_output past maxQueuedOutput is refused whole, so nothing partial
    // is ever queued.
    if (m_output.Size() + m_scratch.size() > m_limits.maxQueuedOutput) return false;
    m_output.Append(m_scratch);
    // A failed flush loses the connection, yet the call still reports the message as queued.
    if (!m_output.Flush(m_stream, &m_traffic)) Lose(1);
    return true;
}

bool CTarnClient::Blast(const Message& m) {
    if (m_state != State::kConnected || !m_datagrams.Valid()) return false;
    m_scratch.clear();
    Encode(Direction::kDatagram, m, m_scratch);
    if (m_scratch.size() > kDatagramMax) return false;
    // Datagrams go to the port after the server's stream port, for example 5001 for 5000.
    if (!SendDatagram(m_datagrams, m_scratch.data(), m_scratch.size(), m_serverAddress,
                      static_cast<uint16_t>(m_serverPort + 1)))
        return false;
    // Counted only after the whole datagram was sent.
    m_traffic.CountOut(static_cast<int32_t>(m_scratch.size()));
    return true;
}

bool CTarnClient::SignOn(std::string_view session) {
    // The channel appears only when the server answers with a joined message.
    if (session.empty() || session.size() > m_limits.maxName) return false;
    Message m;
    m.type = kJoin;
    m.text.assign(session);
    return QueueMessage(m);
}

bool CTarnClient::SignOff(uint32_t channel) {
    if (FindChannel(channel) == nullptr) return false;
    Message m;
    m.type = kLeave;
    m.channel = channel;
    if (!QueueMessage(m)) return false;
    // The channel is removed and reported at once, without waiting for the server's reply.
    m_channels.erase(std::remove_if(m_channels.begin(), m_channels.end(), [&](const Channel& c) { return c.id == channel; }),
                     m_channels.end());
    m_events->OnSignedOff(channel);
    return true;
}

bool CTarnClient::Rename(std::string_view name) {
    if (name.size() > m_limits.maxName) return false;
    Message m;
    m.type = kRename;
    m.text.assign(name);
    if (!QueueMessage(m)) return false;
    // The local name changes once the request is queued; an empty name passes the check.
    m_name.assign(name);
    return true;
}

bool CTarnClient::SendToServer(std::string_view text, uint16_t kind) {
    if (text.empty() || text.size() > m_limits.maxText) return false;
    Message m;
    m.type = kToServer;
    m.kind = kind;
    m.text.assign(text);
    return QueueMessage(m);
}

bool CTarnClient::BlastToServer(std::string_view text, uint16_t kind) {
    // There is no maxText check here; Blast refuses any message that encodes to more than
    // kDatagramMax bytes.
    if (text.empty()) return false;
    Message m;
    m.type = kBlastToServer;
    m.kind = kind;
    m.user = m_id;
    m.text.assign(text);
    return Blast(m);
}

bool CTarnClient::SendToChannel(uint32_t channel, std::string_view text, uint16_t kind) {
    if (text.empty() || text.size() > m_limits.maxText || FindChannel(channel) == nullptr) return false;
    Message m;
    m.type = kToChannel;
    m.kind = kind;
    m.channel = channel;
    m.text.assign(text);
    return QueueMessage(m);
}

bool CTarnClient::BlastToChannel(uint32_t channel, std::string_view text, uint16_t kind, uint32_t target) {
    if (text.empty() || FindChannel(channel) == nullptr) return false;
    Message m;
    m.type = kBlastText;
    m.kind = kind;
    m.channel = channel;
    m.user = m_id;
    m.extra = target;
    m.text.assign(text);
    return Blast(m);
}

bool CTarnClient::SendToUser(uint32_t channel, uint32_t user, std::string_view text, uint16_t kind) {
    const Channel* c = FindChannel(channel);
    // The target must be a known member of the channel.
    if (text.empty() || text.size() > m_limits.maxText || c == nullptr || c->Find(user) == nullptr) return false;
    Message m;
    m.type = kToUser;
    m.kind = kind;
    m.channel = channel;
    m.user = user;
    m.text.assign(text);
    return QueueMessage(m);
}

}  // namespace kestrel::net
