/*
 * Exposes a Tarn server engine to scripts as three classes: server, connection and session. Each
 * class runs its numbered members through its own Invoke. CITarnServer owns the engine and keeps
 * maps from engine ids to script objects; ConnectionObject and SessionObject create a wrapper on
 * first request and hand back the same object afterwards. Start passes the server itself to the
 * engine, and its On... methods post to script handlers, then mark wrappers invalid or drop them
 * from the maps. Connection and session wrappers look their engine record up again on every call,
 * so a cut-off wrapper answers with zeros or cached values.
 */
#include <algorithm>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/net/tarn_objects.h"

namespace kestrel {

namespace {

// Member numbers start at 1 and kServerTable pairs them with script names. The four On... members
// are consecutive because Invoke turns them into m_handlers slots 0 to 3. kServerSplit comes after
// the last member and is handed to the class definition.
enum ServerMember : uint32_t {
    kSGetConnectionCount = 1, kSGetConnection, kSGetServerIP, kSGetPort, kSSetMOTD, kSSendText, kSBlastText,
    kSGetSession, kSGetSessionCount, kSDisconnect, kSIsValid, kSGetStats, kSOnNewConnection, kSOnDeadConnection,
    kSOnSessionCreated, kSOnSessionDestroyed, kSSetPrivateData, kSGetPrivateData, kServerSplit
};

// The three On... members map, in this order, onto handlers slots 0, 1 and 2. CITarnServer posts
// messages to slot 0, session leaves to slot 1 and session joins to slot 2, so reordering these
// members breaks that match.
enum ConnectionMember : uint32_t {
    kNGetSessionCount = 1, kNGetSession, kNGetName, kNGetClientIP, kNGetVersion, kNGetServer, kNSignOff,
    kNSendText, kNBlastText, kNIsValid, kNGetId, kNGetStats, kNOnMsgFromClient, kNOnSessionLeft,
    kNOnSessionJoined, kNSetPrivateData, kNGetPrivateData, kConnectionSplit
};

// Sessions have no handler members of their own. Their events reach scripts through the server's
// handlers and the connections' handlers.
enum SessionMember : uint32_t {
    kXGetConnectionCount = 1, kXGetConnection, kXSignOff, kXSendText, kXBlastText, kXGetName, kXIsValid, kXGetId,
    kXSetPrivateData, kXGetPrivateData, kSessionSplit
};

// Reads the text and the optional kind shared by every SendText and BlastText member. It fails, so
// nothing is sent, when argument 0 is not text or is empty. An omitted second argument gives kind
// 0, and a given one is cut to 16 bits, so 65537 becomes 1.
bool TextArguments(CInterpretor& x, std::string& text, uint16_t& kind) {
    if (!ArgIsText(x, 0) || x.Arg(0).StringLength() == 0) return false;
    text.assign(x.Arg(0).StringData(), x.Arg(0).StringLength());
    kind = x.ArgIsDefault(1) ? 0 : static_cast<uint16_t>(x.ArgInt(1));
    return true;
}

// Turns argument 0 into an index below count, or -1 when it is not a number, is negative or is too
// large. With count 3, arguments 0 to 2 pass and 3 gives -1.
int64_t IndexArgument(CInterpretor& x, size_t count) {
    if (!ArgIsNumber(x, 0)) return -1;
    const int32_t i = x.ArgInt(0);
    return i >= 0 && static_cast<size_t>(i) < count ? i : -1;
}

// Wraps an object pointer in a CValue so it can be passed as a handler argument to Post.
CValue ObjectValue(CIBaseClassImpl* o) {
    CValue v;
    v.SetObject(o);
    return v;
}

}  // namespace

// ---- TarnServer ----

CITarnServer::~CITarnServer() { Shut(); }

// Called from the destructor and from the Disconnect member. Afterwards both maps are empty and
// m_server is null, so a second call finds nothing left to detach.
void CITarnServer::Shut() {
    // Existing may return null, and then there is no library list to leave.
    if (CTarnLibrary* library = CTarnLibrary::Existing(m_interpreter)) {
        auto& servers = library->servers;
        servers.erase(std::remove(servers.begin(), servers.end(), this), servers.end());
    }
    // Scripts may still hold wrappers after the server stops. Clearing their server pointer and
    // valid flag makes their Invoke find no engine, so they stop reaching this object.
    for (auto& [id, v] : m_connections)
        if (auto* c = static_cast<CITarnConnection*>(v.Object())) {
            c->server = nullptr;
            c->valid = false;
        }
    for (auto& [id, v] : m_sessions)
        if (auto* s = static_cast<CITarnSession*>(v.Object())) {
            s->server = nullptr;
            s->valid = false;
        }
    m_connections.clear();
    m_sessions.clear();
    // The engine is released only after no wrapper can reach it.
    m_server.reset();
}

// Hosts the engine on the given address and port with the library's limits, passing this object as
// the last argument. Only a successful host adds the server to the library's list, which Shut
// removes it from again.
bool CITarnServer::Start(uint32_t address, uint16_t port) {
    CTarnLibrary& library = CTarnLibrary::Of(*m_interpreter);
    m_server = net::CTarnServer::Host(address, port, library.limits, this);
    if (!m_server) return false;
    library.servers.push_back(this);
    return true;
}

// Does nothing before a successful Start or after Shut, because m_server is null then.
void CITarnServer::Poll() {
    if (m_server) m_server->Poll(0);
}

// Returns the cached wrapper for an engine connection id. With make set, it creates one, but only
// for an id the engine still finds. A map entry whose CValue holds no object counts as missing and
// is overwritten. Repeated lookups give scripts the same object.
CITarnConnection* CITarnServer::ConnectionObject(uint32_t id, bool make) {
    auto it = m_connections.find(id);
    if (it != m_connections.end())
        if (auto* c = static_cast<CITarnConnection*>(it->second.Object())) return c;
    if (!make || !m_server || m_server->FindConnection(id) == nullptr) return nullptr;
    auto* c = MakeTarnObject<CITarnConnection>(*m_interpreter, kClassTarnConnection);
    if (c == nullptr) return nullptr;
    c->server = this;
    c->id = id;
    m_connections[id].SetObject(c);
    return c;
}

// Works like ConnectionObject for sessions, but also copies the session's name when the wrapper is
// created. GetName returns this copy, so the name stays readable after the session ends.
CITarnSession* CITarnServer::SessionObject(uint32_t id, bool make) {
    auto it = m_sessions.find(id);
    if (it != m_sessions.end())
        if (auto* s = static_cast<CITarnSession*>(it->second.Object())) return s;
    if (!make || !m_server) return nullptr;
    const auto* record = m_server->FindSession(id);
    if (record == nullptr) return nullptr;
    auto* s = MakeTarnObject<CITarnSession>(*m_interpreter, kClassTarnSession);
    if (s == nullptr) return nullptr;
    s->server = this;
    s->id = id;
    s->name = record->name;
    m_sessions[id].SetObject(s);
    return s;
}

// Posts handler slot 0 with the server and a connection wrapper, created here on first sight of
// the id.
void CITarnServer::OnNewConnection(uint32_t connection) {
    CValue self = ObjectValue(this), c = ObjectValue(ConnectionObject(connection, true));
    Post(m_handlers[0], {&self, &c});
}

void CITarnServer::OnDeadConnection(uint32_t connection) {
    // ConnectionObject with make set only creates a wrapper while the engine still finds the id,
    // so c can be null here.
    CITarnConnection* c = ConnectionObject(connection, true);
    if (c != nullptr) {
        // What scripts may still ask of a connection that is gone.
        if (const auto* record = m_server->FindConnection(connection)) {
            c->name = record->name;
            c->clientIP = net::AddressText(record->address);
            c->version = record->version;
            c->lastTraffic = record->traffic;
        }
    }
    CValue self = ObjectValue(this), cv = ObjectValue(c);
    Post(m_handlers[1], {&self, &cv});
    // The wrapper is marked invalid only after posting and is then dropped from the map. From then
    // on its Invoke answers from the cached fields copied above.
    if (c != nullptr) c->valid = false;
    m_connections.erase(connection);
}

void CITarnServer::OnSessionCreated(uint32_t session) {
    // The session wrapper is made at this point, so it captures the session's name as the engine
    // reports it on creation.
    CValue self = ObjectValue(this), s = ObjectValue(SessionObject(session, true));
    Post(m_handlers[2], {&self, &s});
}

void CITarnServer::OnSessionDestroyed(uint32_t session) {
    // Looked up without make, so no new wrapper is created for a session that is being destroyed.
    CITarnSession* s = SessionObject(session, false);
    CValue self = ObjectValue(this), sv = ObjectValue(s);
    Post(m_handlers[3], {&self, &sv});
    if (s != nullptr) s->valid = false;
    // The object stays listed until the connection's leave event has been posted.
}

// Posts the connection's own slot 2 with the connection and session wrappers. Nothing is posted
// when the connection wrapper cannot be made.
void CITarnServer::OnSessionJoined(uint32_t connection, uint32_t session) {
    CITarnConnection* c = ConnectionObject(connection, true);
    if (c == nullptr) return;
    CValue cv = ObjectValue(c), sv = ObjectValue(SessionObject(session, true));
    c->Post(c->handlers[2], {&cv, &sv});
}

void CITarnServer::OnSessionLeft(uint32_t connection, uint32_t session) {
    // The session is looked up without make, so the leave event carries the wrapper that
    // OnSessionDestroyed left listed, if there is one.
    CITarnConnection* c = ConnectionObject(connection, true);
    CITarnSession* s = SessionObject(session, false);
    if (c != nullptr) {
        CValue cv = ObjectValue(c), sv = ObjectValue(s);
        c->Post(c->handlers[1], {&cv, &sv});
    }
    // The entry is erased only once the engine no longer finds the session. A connection leaving a
    // session that lives on therefore keeps the shared wrapper in place.
    if (m_server && m_server->FindSession(session) == nullptr) m_sessions.erase(session);
}

// Posts the connection's slot 0 with the connection, the message text as a string and the kind as
// an integer.
void CITarnServer::OnMsgFromClient(uint32_t connection, const std::string& text, uint16_t kind) {
    CITarnConnection* c = ConnectionObject(connection, true);
    if (c == nullptr) return;
    CValue cv = ObjectValue(c), t, k;
    t.SetString(text);
    k.SetInt(kind);
    c->Post(c->handlers[0], {&cv, &t, &k});
}

// Every member first checks server. After Disconnect or a failed Start, counts read 0, the IP is
// empty and sends do nothing.
void CITarnServer::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    net::CTarnServer* server = m_server.get();
    std::string text;
    uint16_t kind = 0;
    switch (member) {
        case kSGetConnectionCount: ResultInt(x, server ? static_cast<int32_t>(server->ConnectionOrder().size()) : 0); return;
        case kSGetConnection: {
            // GetConnection(i) returns the i-th id in the engine's connection order as its shared
            // wrapper, or the integer 0 when i is out of range.
            const int64_t i = server ? IndexArgument(x, server->ConnectionOrder().size()) : -1;
            if (i < 0) ResultInt(x, 0);
            else x.Result().SetObject(ConnectionObject(server->ConnectionOrder()[i], true));
            return;
        }
        case kSGetServerIP: ResultText(x, server ? server->ServerIP() : ""); return;
        case kSGetPort: ResultInt(x, server ? server->Port() : 0); return;
        case kSSetMOTD:
            // A non-text argument sets an empty message.
            if (server) server->SetMotd(ArgIsText(x, 0) ? std::string(x.Arg(0).StringData(), x.Arg(0).StringLength()) : "");
            return;
        case kSSendText:
            if (server && TextArguments(x, text, kind)) server->SendToAll(text, kind);
            return;
        case kSBlastText:
            if (server && TextArguments(x, text, kind)) server->BlastToAll(text, kind);
            return;
        case kSGetSession: {
            const int64_t i = server ? IndexArgument(x, server->SessionOrder().size()) : -1;
            if (i < 0) ResultInt(x, 0);
            else x.Result().SetObject(SessionObject(server->SessionOrder()[i], true));
            return;
        }
        case kSGetSessionCount: ResultInt(x, server ? static_cast<int32_t>(server->SessionOrder().size()) : 0); return;
        // The engine is told first, then Shut detaches every wrapper. The object stays usable but
        // answers as a stopped server.
        case kSDisconnect:
            if (server) server->Disconnect();
            Shut();
            return;
        // IsValid needs an engine that is still listening, not merely one that exists.
        case kSIsValid: ResultInt(x, server && server->Listening() ? 1 : 0); return;
        case kSGetStats:
            if (server) ResultStats(server->Traffic());
            else ResultInt(x, 0);
            return;
        case kSOnNewConnection:
        case kSOnDeadConnection:
        case kSOnSessionCreated:
        // Subtracting kSOnNewConnection gives slots 0 to 3, in the order the On... methods post
        // to.
        case kSOnSessionDestroyed: m_handlers[member - kSOnNewConnection] = x.TakeHandlerAssignment(); return;
        default:
            // Other members go first to PrivateDataMember, given kSSetPrivateData, and reach the
            // base class only when it does not handle them.
            if (!PrivateDataMember(member, kSSetPrivateData)) CIBaseClassImpl::Invoke(member);
            return;
    }
}

// ---- TarnConnection ----

void CITarnConnection::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    // Shut or OnDeadConnection clears valid, which leaves engine and record null. A wrapper whose
    // id the engine no longer lists also gets a null record.
    net::CTarnServer* engine = server != nullptr && valid ? server->Engine() : nullptr;
    const net::CTarnServer::Connection* record = engine != nullptr ? engine->FindConnection(id) : nullptr;
    std::string text;
    uint16_t kind = 0;
    switch (member) {
        case kNGetSessionCount: ResultInt(x, record ? static_cast<int32_t>(record->sessions.size()) : 0); return;
        case kNGetSession: {
            const int64_t i = record ? IndexArgument(x, record->sessions.size()) : -1;
            if (i < 0) ResultInt(x, 0);
            else x.Result().SetObject(server->SessionObject(record->sessions[i], true));
            return;
        }
        // Without a record, GetName, GetClientIP, GetVersion and GetStats return the fields that
        // OnDeadConnection copied. Shut fills none of them.
        case kNGetName: ResultText(x, record ? record->name : name); return;
        case kNGetClientIP: ResultText(x, record ? net::AddressText(record->address) : clientIP); return;
        case kNGetVersion: ResultInt(x, record ? record->version : version); return;
        // Returns the owner even on an invalid wrapper. After Shut that pointer is null.
        case kNGetServer: x.Result().SetObject(server); return;
        case kNSignOff:
            if (record) engine->SignOffConnection(id);
            return;
        case kNSendText:
            if (record && TextArguments(x, text, kind)) engine->SendToConnection(id, text, kind);
            return;
        case kNBlastText:
            if (record && TextArguments(x, text, kind)) engine->BlastToConnection(id, text, kind);
            return;
        case kNIsValid: ResultInt(x, record ? 1 : 0); return;
        // GetId answers on any wrapper, because id is never cleared.
        case kNGetId: ResultInt(x, static_cast<int32_t>(id)); return;
        case kNGetStats: ResultStats(record ? record->traffic : lastTraffic); return;
        case kNOnMsgFromClient:
        case kNOnSessionLeft:
        // Slots 0 to 2 are message, session left and session joined, matching where CITarnServer
        // posts.
        case kNOnSessionJoined: handlers[member - kNOnMsgFromClient] = x.TakeHandlerAssignment(); return;
        default:
            if (!PrivateDataMember(member, kNSetPrivateData)) CIBaseClassImpl::Invoke(member);
            return;
    }
}

// ---- TarnSession ----

void CITarnSession::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    // As with connections, a wrapper cut off by Shut, or whose session the engine dropped, gets a
    // null record.
    net::CTarnServer* engine = server != nullptr && valid ? server->Engine() : nullptr;
    const net::CTarnServer::Session* record = engine != nullptr ? engine->FindSession(id) : nullptr;
    std::string text;
    uint16_t kind = 0;
    switch (member) {
        case kXGetConnectionCount: ResultInt(x, record ? static_cast<int32_t>(record->members.size()) : 0); return;
        case kXGetConnection: {
            const int64_t i = record ? IndexArgument(x, record->members.size()) : -1;
            if (i < 0) ResultInt(x, 0);
            else x.Result().SetObject(server->ConnectionObject(record->members[i], true));
            return;
        }
        case kXSignOff:
            if (record) engine->SignOffSession(id);
            return;
        case kXSendText:
            if (record && TextArguments(x, text, kind)) engine->SendToSession(id, text, kind);
            return;
        case kXBlastText:
            if (record && TextArguments(x, text, kind)) engine->BlastToSession(id, text, kind);
            return;
        // Needs no engine lookup, so it still answers after the session has ended.
        case kXGetName: ResultText(x, name); return;
        case kXIsValid: ResultInt(x, record ? 1 : 0); return;
        case kXGetId: ResultInt(x, static_cast<int32_t>(id)); return;
        default:
            if (!PrivateDataMember(member, kXSetPrivateData)) CIBaseClassImpl::Invoke(member);
            return;
    }
}

namespace {

// The first entry names the class itself under its class code. The rest pair each member number
// with its script name.
constexpr MemberEntry kServerTable[] = {
    {kClassTarnServer, "TarnServer", 0, 0},
    {kSGetConnectionCount, "GetConnectionCount", 0, 0},
    {kSGetConnection, "GetConnection", 0, 0},
    {kSGetServerIP, "GetServerIP", 0, 0},
    {kSGetPort, "GetPort", 0, 0},
    {kSSetMOTD, "SetMOTD", 0, 0},
    {kSSendText, "SendText", 0, 0},
    {kSBlastText, "BlastText", 0, 0},
    {kSGetSession, "GetSession", 0, 0},
    {kSGetSessionCount, "GetSessionCount", 0, 0},
    {kSDisconnect, "Disconnect", 0, 0},
    {kSIsValid, "IsValid", 0, 0},
    {kSGetStats, "GetStats", 0, 0},
    {kSOnNewConnection, "OnNewConnection", 0, 0},
    {kSOnDeadConnection, "OnDeadConnection", 0, 0},
    {kSOnSessionCreated, "OnSessionCreated", 0, 0},
    {kSOnSessionDestroyed, "OnSessionDestroyed", 0, 0},
    {kSSetPrivateData, "SetPrivateData", 0, 0},
    {kSGetPrivateData, "GetPrivateData", 0, 0},
};

constexpr MemberEntry kConnectionTable[] = {
    {kClassTarnConnection, "TarnConnection", 0, 0},
    {kNGetSessionCount, "GetSessionCount", 0, 0},
    {kNGetSession, "GetSession", 0, 0},
    {kNGetName, "GetName", 0, 0},
    {kNGetClientIP, "GetClientIP", 0, 0},
    {kNGetVersion, "GetVersion", 0, 0},
    {kNGetServer, "GetServer", 0, 0},
    {kNSignOff, "SignOff", 0, 0},
    {kNSendText, "SendText", 0, 0},
    {kNBlastText, "BlastText", 0, 0},
    {kNIsValid, "IsValid", 0, 0},
    {kNGetId, "GetId", 0, 0},
    {kNGetStats, "GetStats", 0, 0},
    {kNOnMsgFromClient, "OnMsgFromClient", 0, 0},
    {kNOnSessionLeft, "OnSessionLeft", 0, 0},
    {kNOnSessionJoined, "OnSessionJoined", 0, 0},
    {kNSetPrivateData, "SetPrivateData", 0, 0},
    {kNGetPrivateData, "GetPrivateData", 0, 0},
};

constexpr MemberEntry kSessionTable[] = {
    {kClassTarnSession, "TarnSession", 0, 0},
    {kXGetConnectionCount, "GetConnectionCount", 0, 0},
    {kXGetConnection, "GetConnection", 0, 0},
    {kXSignOff, "SignOff", 0, 0},
    {kXSendText, "SendText", 0, 0},
    {kXBlastText, "BlastText", 0, 0},
    {kXGetName, "GetName", 0, 0},
    {kXIsValid, "IsValid", 0, 0},
    {kXGetId, "GetId", 0, 0},
    {kXSetPrivateData, "SetPrivateData", 0, 0},
    {kXGetPrivateData, "GetPrivateData", 0, 0},
};

}  // namespace

// Ties the class code to its member table and kServerSplit, with no constants. The lambda
// allocates a CITarnServer for the interpreter.
extern const ClassDefinition kTarnServerClass = {
    kClassTarnServer, kServerTable, std::size(kServerTable), kServerSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITarnServer(x, d); },
};
extern const ClassDefinition kTarnConnectionClass = {
    kClassTarnConnection, kConnectionTable, std::size(kConnectionTable), kConnectionSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITarnConnection(x, d); },
};
extern const ClassDefinition kTarnSessionClass = {
    kClassTarnSession, kSessionTable, std::size(kSessionTable), kSessionSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITarnSession(x, d); },
};

}  // namespace kestrel
