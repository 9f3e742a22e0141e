/*
 * The script classes TarnPlayer, TarnChannel and TarnUser, driven in two directions: each Invoke
 * turns a script call into a query or request on the player's client engine, and the player's
 * IClientEvents callbacks turn engine events into posted script events. The player keeps channel
 * objects by id and user objects by (channel, user) pair and makes them on demand through
 * ChannelObject and UserObject. Channels asked for with SignOn wait in a pending list until
 * OnSignedOn matches one by name. When a channel signs off or a user leaves, its object is marked
 * invalid and dropped from the player's map, but a script that still holds it can keep calling it.
 */
#include <algorithm>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/net/tarn_objects.h"

namespace kestrel {

namespace {

// Codes start at 1 in the same order as kPlayerTable. The seven handler codes from kPOnConnected
// to kPOnMessage must stay contiguous and in this order, because Invoke stores into
// m_handlers[member - kPOnConnected] and the event methods post slot 5 for OnNameChanged and slot
// 6 for OnMessage.
enum PlayerMember : uint32_t {
    kPGetName = 1, kPGetChannelCount, kPGetChannel, kPGetIP, kPGetPort, kPGetServerIP, kPSignOn, kPSetName,
    kPGetMOTD, kPIsValid, kPIsConnected, kPSendText, kPBlastText, kPGetId, kPOnConnected, kPOnDisconnected,
    kPOnSignedOn, kPOnSignedOff, kPOnMsgFromServer, kPOnNameChanged, kPOnMessage, kPSetPrivateData,
    kPGetPrivateData, kPGetStats, kPlayerSplit
};

// kCOnUserIsOn, kCOnUserJoined and kCOnUserLeft must stay adjacent. Invoke indexes handlers by
// member - kCOnUserIsOn, and RaiseUser's slots 0, 1 and 2 follow the same order.
enum ChannelMember : uint32_t {
    kCSendText = 1, kCBlastText, kCGetUserCount, kCGetUser, kCIsMaster, kCGetMaster, kCGetPlayer, kCGetName,
    kCIsValid, kCGetId, kCOnUserIsOn, kCOnUserJoined, kCOnUserLeft, kCSetPrivateData, kCGetPrivateData,
    kChannelSplit
};

// User member codes, in the same order as kUserTable.
enum UserMember : uint32_t {
    kUSendText = 1, kUBlastText, kUGetName, kUGetIP, kUGetChannel, kUIsValid, kUGetId, kUSetPrivateData,
    kUGetPrivateData, kUserSplit
};

// The text and kind of a SendText or BlastText call: false when there is no text to send.
bool TextArguments(CInterpretor& x, std::string& text, uint16_t& kind) {
    // Text that is missing or empty counts as nothing to send. The kind is 0 when the second
    // argument is left out, otherwise it is cut to 16 bits, e.g. 70000 becomes 4464 and -1 becomes
    // 65535.
    if (!ArgIsText(x, 0) || x.Arg(0).StringLength() == 0) return false;
    text.assign(x.Arg(0).StringData(), x.Arg(0).StringLength());
    kind = x.ArgIsDefault(1) ? 0 : static_cast<uint16_t>(x.ArgInt(1));
    return true;
}

// Gives an index in [0, count), or -1 when the argument is not a number or is out of range. With
// count 3, 2 gives 2 while 3 and -1 both give -1; the wider return type keeps -1 apart from every
// valid index.
int64_t IndexArgument(CInterpretor& x, size_t count) {
    if (!ArgIsNumber(x, 0)) return -1;
    const int32_t i = x.ArgInt(0);
    return i >= 0 && static_cast<size_t>(i) < count ? i : -1;
}

// Wraps an object pointer as a script value so it can be handed to Post as an event argument.
CValue ObjectValue(CIBaseClassImpl* o) {
    CValue v;
    v.SetObject(o);
    return v;
}

}  // namespace

// ---- TarnPlayer ----

CITarnPlayer::~CITarnPlayer() {
    // Existing is used here, not Of, so that an object leaving at the end of a run does not create
    // the library. Removing this player stops the per-turn poll from reaching it.
    if (CTarnLibrary* library = CTarnLibrary::Existing(m_interpreter)) {
        auto& players = library->players;
        players.erase(std::remove(players.begin(), players.end(), this), players.end());
    }
    // Every channel object this player made, held by it or only by the script (signed off).
    for (CITarnChannel* c : m_linkedChannels) c->player = nullptr;
    // A channel can be in several of these lists. Each list is cleared so that no channel or user
    // keeps pointing at this player, since their Invoke methods test player for null.
    for (auto& [id, v] : m_channels)
        if (auto* c = static_cast<CITarnChannel*>(v.Object())) c->player = nullptr;
    for (CValue& v : m_pending)
        if (auto* c = static_cast<CITarnChannel*>(v.Object())) c->player = nullptr;
    for (auto& [key, v] : m_users)
        if (auto* u = static_cast<CITarnUser*>(v.Object())) u->player = nullptr;
}

// Connects under the given name with the library's limits, registering this object for the
// engine's events.
bool CITarnPlayer::Start(const std::string& host, uint16_t port, const std::string& name) {
    CTarnLibrary& library = CTarnLibrary::Of(*m_interpreter);
    m_client = net::CTarnClient::Connect(host, port, name, library.limits, this);
    // The stream must come up; the handshake follows in the polls.
    if (!m_client || !m_client->WaitForStream(5000)) {
        m_client.reset();
        return false;
    }
    // The player joins the poll list only after the stream is up.
    library.players.push_back(this);
    return true;
}

void CITarnPlayer::Poll() {
    // A player with no client is skipped.
    if (m_client) m_client->Poll(0);
}

// An existing object is returned first. A new one is made only when make is set, a client exists
// and the engine knows the id, so an unknown id gives null. A new channel is recorded both in
// m_linkedChannels, for the destructor, and in m_channels.
CITarnChannel* CITarnPlayer::ChannelObject(uint32_t id, bool make) {
    auto it = m_channels.find(id);
    if (it != m_channels.end())
        if (auto* c = static_cast<CITarnChannel*>(it->second.Object())) return c;
    if (!make || !m_client) return nullptr;
    const net::CTarnClient::Channel* record = m_client->FindChannel(id);
    if (record == nullptr) return nullptr;
    auto* c = MakeTarnObject<CITarnChannel>(*m_interpreter, kClassTarnChannel);
    if (c == nullptr) return nullptr;
    c->player = this;
    m_linkedChannels.push_back(c);
    c->id = id;
    c->name = record->name;
    m_channels[id].SetObject(c);
    return c;
}

// Unlike channels, users are not checked against the engine, so any (channel, user) pair gets an
// object when make is set.
CITarnUser* CITarnPlayer::UserObject(uint32_t channel, uint32_t user, bool make) {
    auto it = m_users.find({channel, user});
    if (it != m_users.end())
        if (auto* u = static_cast<CITarnUser*>(it->second.Object())) return u;
    if (!make) return nullptr;
    auto* u = MakeTarnObject<CITarnUser>(*m_interpreter, kClassTarnUser);
    if (u == nullptr) return nullptr;
    u->player = this;
    u->channel = channel;
    u->id = user;
    m_users[{channel, user}].SetObject(u);
    return u;
}

void CITarnPlayer::OnConnected() {
    CValue self = ObjectValue(this);
    Post(m_handlers[0], {&self});
}

// Pending channels can no longer be confirmed, so they are marked invalid and forgotten. Channels
// already confirmed in m_channels are left as they are.
void CITarnPlayer::OnDisconnected() {
    CValue self = ObjectValue(this);
    Post(m_handlers[1], {&self});
    for (CValue& v : m_pending)
        if (auto* c = static_cast<CITarnChannel*>(v.Object())) c->valid = false;
    m_pending.clear();
}

// The first pending object whose name equals the engine's record takes the new id. If two SignOn
// calls used the same name, the earlier one is confirmed first.
void CITarnPlayer::OnSignedOn(uint32_t channel) {
    const net::CTarnClient::Channel* record = m_client->FindChannel(channel);
    CITarnChannel* c = nullptr;
    // The object SignOn handed out takes the confirmed channel.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        auto* candidate = static_cast<CITarnChannel*>(it->Object());
        if (candidate != nullptr && record != nullptr && candidate->name == record->name) {
            c = candidate;
            c->id = channel;
            m_channels[channel].SetObject(c);
            // erase invalidates the loop iterator, so the loop must break right away.
            m_pending.erase(it);
            break;
        }
    }
    // When no pending object matches, or the engine has no record, a fresh object is made for the
    // channel.
    if (c == nullptr) c = ChannelObject(channel, true);
    CValue self = ObjectValue(this), ch = ObjectValue(c);
    Post(m_handlers[2], {&self, &ch});
}

// The event carries the channel object, which is null if none was made. The object is then marked
// invalid and removed, and every user of that channel is invalidated and removed too.
void CITarnPlayer::OnSignedOff(uint32_t channel) {
    CITarnChannel* c = ChannelObject(channel, false);
    CValue self = ObjectValue(this), ch = ObjectValue(c);
    Post(m_handlers[3], {&self, &ch});
    if (c != nullptr) c->valid = false;
    m_channels.erase(channel);
    for (auto it = m_users.begin(); it != m_users.end();) {
        if (it->first.first == channel) {
            if (auto* u = static_cast<CITarnUser*>(it->second.Object())) u->valid = false;
            // erase returns the next element, which keeps the loop valid while it removes entries.
            it = m_users.erase(it);
        } else {
            ++it;
        }
    }
}

void CITarnPlayer::OnMsgFromServer(const std::string& text, uint16_t kind) {
    CValue self = ObjectValue(this), t, k;
    t.SetString(text);
    k.SetInt(kind);
    Post(m_handlers[4], {&self, &t, &k});
}

// The sender gets a user object on demand, even if it had none before.
void CITarnPlayer::OnMessage(uint32_t channel, uint32_t user, const std::string& text, uint16_t kind) {
    CValue self = ObjectValue(this), u = ObjectValue(UserObject(channel, user, true)), t, k;
    t.SetString(text);
    k.SetInt(kind);
    Post(m_handlers[6], {&self, &u, &t, &k});
}

// which picks the handler slot: 0 for OnUserIsOn, 1 for OnUserJoined, 2 for OnUserLeft.
void CITarnChannel::RaiseUser(int which, CITarnUser* user) {
    CValue self, u;
    self.SetObject(this);
    u.SetObject(user);
    Post(handlers[which], {&self, &u});
}

void CITarnPlayer::OnUserIsOn(uint32_t channel, uint32_t user) {
    // Nothing is raised when the engine does not know the channel.
    if (CITarnChannel* c = ChannelObject(channel, true)) c->RaiseUser(0, UserObject(channel, user, true));
}

void CITarnPlayer::OnUserJoined(uint32_t channel, uint32_t user) {
    if (CITarnChannel* c = ChannelObject(channel, true)) c->RaiseUser(1, UserObject(channel, user, true));
}

// The name is copied into lastName before the user is invalidated, so GetName still answers
// afterwards. The copy happens only if the engine's channel record still lists the user. The map
// entry is erased in every case.
void CITarnPlayer::OnUserLeft(uint32_t channel, uint32_t user) {
    CITarnUser* u = UserObject(channel, user, true);
    if (u != nullptr) {
        if (const auto* record = m_client->FindChannel(channel))
            if (const auto* r = record->Find(user)) u->lastName = r->name;
    }
    if (CITarnChannel* c = ChannelObject(channel, true)) c->RaiseUser(2, u);
    if (u != nullptr) u->valid = false;
    m_users.erase({channel, user});
}

void CITarnPlayer::OnNameChanged(uint32_t user, const std::string& oldName, uint32_t channel) {
    // The handler gets, in order, the player, the user, the old name and the channel.
    CValue self = ObjectValue(this), u = ObjectValue(UserObject(channel, user, true)), old,
           ch = ObjectValue(ChannelObject(channel, true));
    old.SetString(oldName);
    Post(m_handlers[5], {&self, &u, &old, &ch});
}

// Called from the channel's destructor so that the player's destructor and OnSignedOn never reach
// the object once it is gone.
void CITarnPlayer::ForgetChannel(CITarnChannel* channel) {
    m_linkedChannels.erase(std::remove(m_linkedChannels.begin(), m_linkedChannels.end(), channel),
                           m_linkedChannels.end());
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), [&](const CValue& v) { return v.Object() == channel; }),
                    m_pending.end());
}

// Each member checks client first; with no client, getters give 0 or empty text and sends do
// nothing.
void CITarnPlayer::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    net::CTarnClient* client = m_client.get();
    std::string text;
    uint16_t kind = 0;
    switch (member) {
        case kPGetName: ResultText(x, client ? client->Name() : ""); return;
        case kPGetChannelCount: ResultInt(x, client ? static_cast<int32_t>(client->Channels().size()) : 0); return;
        case kPGetChannel: {
            // The index counts through the engine's current channel list, and the object is made
            // for the id found at that position.
            const int64_t i = client ? IndexArgument(x, client->Channels().size()) : -1;
            if (i < 0) ResultInt(x, 0);
            else x.Result().SetObject(ChannelObject(client->Channels()[i].id, true));
            return;
        }
        case kPGetIP: ResultText(x, client ? client->LocalIP() : ""); return;
        case kPGetPort: ResultInt(x, client ? client->ServerPort() : 0); return;
        case kPGetServerIP: ResultText(x, client ? client->ServerIP() : ""); return;
        case kPSignOn: {
            // SignOn gives 0 unless the engine accepts the request. The object it returns has id 0
            // and waits in m_pending until OnSignedOn confirms it.
            ResultInt(x, 0);
            if (!client || !ArgIsText(x, 0) || x.Arg(0).StringLength() == 0) return;
            const std::string name(x.Arg(0).StringData(), x.Arg(0).StringLength());
            if (!client->SignOn(name)) return;
            auto* c = MakeTarnObject<CITarnChannel>(x, kClassTarnChannel);
            if (c == nullptr) return;
            c->player = this;
            m_linkedChannels.push_back(c);
            c->name = name;
            m_pending.emplace_back().SetObject(c);
            x.Result().SetObject(c);
            return;
        }
        // SetName is accepted and ignored.
        case kPSetName: return;  // names are given when connecting
        case kPGetMOTD: ResultText(x, client ? client->Motd() : ""); return;
        case kPIsValid: ResultInt(x, client && client->Open() ? 1 : 0); return;
        case kPIsConnected: ResultInt(x, client && client->Connected() ? 1 : 0); return;
        case kPSendText:
            if (client && TextArguments(x, text, kind)) client->SendToServer(text, kind);
            return;
        case kPBlastText:
            if (client && TextArguments(x, text, kind)) client->BlastToServer(text, kind);
            return;
        case kPGetId: ResultInt(x, client ? static_cast<int32_t>(client->Id()) : 0); return;
        case kPOnConnected:
        case kPOnDisconnected:
        case kPOnSignedOn:
        case kPOnSignedOff:
        case kPOnMsgFromServer:
        case kPOnNameChanged:
        // Takes the handler being assigned and stores it in the matching slot.
        case kPOnMessage: m_handlers[member - kPOnConnected] = x.TakeHandlerAssignment(); return;
        case kPGetStats:
            // GetStats gives a new TarnStats holding a copy of the client's traffic record, or 0
            // without a client.
            if (client) ResultStats(client->Traffic());
            else ResultInt(x, 0);
            return;
        default:
            // SetPrivateData and GetPrivateData are handled by the base class; any other code goes
            // to the generic Invoke.
            if (!PrivateDataMember(member, kPSetPrivateData)) CIBaseClassImpl::Invoke(member);
            return;
    }
}

// ---- TarnChannel ----

CITarnChannel::~CITarnChannel() {
    // The player, if it still exists, drops this channel from its linked and pending lists.
    if (player != nullptr) player->ForgetChannel(this);
}

void CITarnChannel::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    net::CTarnClient* client = player != nullptr ? player->Client() : nullptr;
    // record is found only while the player has a client, the channel is valid and its id is
    // confirmed. A pending or signed-off channel therefore answers 0 to most members, but still
    // gives its name, id and player.
    const net::CTarnClient::Channel* record = client != nullptr && valid && id != 0 ? client->FindChannel(id) : nullptr;
    std::string text;
    uint16_t kind = 0;
    switch (member) {
        case kCSendText:
            if (record && TextArguments(x, text, kind)) client->SendToChannel(id, text, kind);
            return;
        case kCBlastText:
            if (record && TextArguments(x, text, kind)) client->BlastToChannel(id, text, kind);
            return;
        case kCGetUserCount: ResultInt(x, record ? static_cast<int32_t>(record->users.size()) : 0); return;
        case kCGetUser: {
            const int64_t i = record ? IndexArgument(x, record->users.size()) : -1;
            if (i < 0) ResultInt(x, 0);
            else x.Result().SetObject(player->UserObject(id, record->users[i].id, true));
            return;
        }
        // The channel's master id is compared with this client's own id.
        case kCIsMaster: ResultInt(x, record && record->master == client->Id() ? 1 : 0); return;
        case kCGetMaster: ResultInt(x, record ? static_cast<int32_t>(record->master) : 0); return;
        // Gives null once the player has gone.
        case kCGetPlayer: x.Result().SetObject(player); return;
        case kCGetName: ResultText(x, name); return;
        case kCIsValid: ResultInt(x, record ? 1 : 0); return;
        case kCGetId: ResultInt(x, static_cast<int32_t>(id)); return;
        case kCOnUserIsOn:
        case kCOnUserJoined:
        case kCOnUserLeft: handlers[member - kCOnUserIsOn] = x.TakeHandlerAssignment(); return;
        default:
            if (!PrivateDataMember(member, kCSetPrivateData)) CIBaseClassImpl::Invoke(member);
            return;
    }
}

// ---- TarnUser ----

void CITarnUser::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    net::CTarnClient* client = player != nullptr ? player->Client() : nullptr;
    // record requires the engine to still list this user in its channel, so a user that has left
    // or been invalidated answers like an absent one.
    const net::CTarnClient::Channel* ch = client != nullptr && valid ? client->FindChannel(channel) : nullptr;
    const net::CTarnClient::User* record = ch != nullptr ? ch->Find(id) : nullptr;
    std::string text;
    uint16_t kind = 0;
    switch (member) {
        case kUSendText:
            if (record && TextArguments(x, text, kind)) client->SendToUser(channel, id, text, kind);
            return;
        case kUBlastText:
            // A blast to one user goes through BlastToChannel, with the user's id as the extra
            // argument.
            if (record && TextArguments(x, text, kind)) client->BlastToChannel(channel, text, kind, id);
            return;
        // Once the user is gone, the name saved by OnUserLeft is returned.
        case kUGetName: ResultText(x, record ? record->name : lastName); return;
        case kUGetIP: ResultText(x, record ? record->address : ""); return;
        // A channel object is made only while the engine still has the channel; otherwise only an
        // existing object is returned.
        case kUGetChannel: x.Result().SetObject(player != nullptr ? player->ChannelObject(channel, ch != nullptr) : nullptr); return;
        case kUIsValid: ResultInt(x, record ? 1 : 0); return;
        case kUGetId: ResultInt(x, static_cast<int32_t>(id)); return;
        default:
            if (!PrivateDataMember(member, kUSetPrivateData)) CIBaseClassImpl::Invoke(member);
            return;
    }
}

namespace {

// The first entry names the class and its code; the rest give the script name for each member
// code.
constexpr MemberEntry kPlayerTable[] = {
    {kClassTarnPlayer, "TarnPlayer", 0, 0},
    {kPGetName, "GetName", 0, 0},
    {kPGetChannelCount, "GetChannelCount", 0, 0},
    {kPGetChannel, "GetChannel", 0, 0},
    {kPGetIP, "GetIP", 0, 0},
    {kPGetPort, "GetPort", 0, 0},
    {kPGetServerIP, "GetServerIP", 0, 0},
    {kPSignOn, "SignOn", 0, 0},
    {kPSetName, "SetName", 0, 0},
    {kPGetMOTD, "GetMOTD", 0, 0},
    {kPIsValid, "IsValid", 0, 0},
    {kPIsConnected, "IsConnected", 0, 0},
    {kPSendText, "SendText", 0, 0},
    {kPBlastText, "BlastText", 0, 0},
    {kPGetId, "GetId", 0, 0},
    {kPOnConnected, "OnConnected", 0, 0},
    {kPOnDisconnected, "OnDisconnected", 0, 0},
    {kPOnSignedOn, "OnSignedOn", 0, 0},
    {kPOnSignedOff, "OnSignedOff", 0, 0},
    {kPOnMsgFromServer, "OnMsgFromServer", 0, 0},
    {kPOnNameChanged, "OnNameChanged", 0, 0},
    {kPOnMessage, "OnMessage", 0, 0},
    {kPSetPrivateData, "SetPrivateData", 0, 0},
    {kPGetPrivateData, "GetPrivateData", 0, 0},
    {kPGetStats, "GetStats", 0, 0},
};

constexpr MemberEntry kChannelTable[] = {
    {kClassTarnChannel, "TarnChannel", 0, 0},
    {kCSendText, "SendText", 0, 0},
    {kCBlastText, "BlastText", 0, 0},
    {kCGetUserCount, "GetUserCount", 0, 0},
    {kCGetUser, "GetUser", 0, 0},
    {kCIsMaster, "IsMaster", 0, 0},
    {kCGetMaster, "GetMaster", 0, 0},
    {kCGetPlayer, "GetPlayer", 0, 0},
    {kCGetName, "GetName", 0, 0},
    {kCIsValid, "IsValid", 0, 0},
    {kCGetId, "GetId", 0, 0},
    {kCOnUserIsOn, "OnUserIsOn", 0, 0},
    {kCOnUserJoined, "OnUserJoined", 0, 0},
    {kCOnUserLeft, "OnUserLeft", 0, 0},
    {kCSetPrivateData, "SetPrivateData", 0, 0},
    {kCGetPrivateData, "GetPrivateData", 0, 0},
};

constexpr MemberEntry kUserTable[] = {
    {kClassTarnUser, "TarnUser", 0, 0},
    {kUSendText, "SendText", 0, 0},
    {kUBlastText, "BlastText", 0, 0},
    {kUGetName, "GetName", 0, 0},
    {kUGetIP, "GetIP", 0, 0},
    {kUGetChannel, "GetChannel", 0, 0},
    {kUIsValid, "IsValid", 0, 0},
    {kUGetId, "GetId", 0, 0},
    {kUSetPrivateData, "SetPrivateData", 0, 0},
    {kUGetPrivateData, "GetPrivateData", 0, 0},
};

}  // namespace

// Each definition ties the class code to its member table, the table's size and the split code,
// and its lambda builds the C++ object for the class.
extern const ClassDefinition kTarnPlayerClass = {
    kClassTarnPlayer, kPlayerTable, std::size(kPlayerTable), kPlayerSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITarnPlayer(x, d); },
};
extern const ClassDefinition kTarnChannelClass = {
    kClassTarnChannel, kChannelTable, std::size(kChannelTable), kChannelSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITarnChannel(x, d); },
};
extern const ClassDefinition kTarnUserClass = {
    kClassTarnUser, kUserTable, std::size(kUserTable), kUserSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITarnUser(x, d); },
};

}  // namespace kestrel
