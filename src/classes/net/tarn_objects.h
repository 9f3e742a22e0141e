// The online-play classes: Tarn, TarnPlayer, TarnChannel, TarnUser, TarnServer, TarnConnection,
// TarnSession, TarnSocket and TarnStats, over the engine in net/. The interpreter's Tarn library
// state owns the list of players, servers and raw sockets and polls them at every pump; what
// the engine reports becomes script events (PostEvent, the object first).
//
// Objects the library makes (channels, users, connections, sessions) are held by their parent
// while the thing they stand for exists; afterwards they stay as invalid objects (IsValid 0).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lang/interpreter.h"
#include "lang/object.h"
#include "net/limits.h"
#include "net/raw_socket.h"
#include "net/tarn_client.h"
#include "net/tarn_server.h"
#include "net/traffic.h"

namespace kestrel {

class CITarnPlayer;
class CITarnServer;
class CITarnSocket;

enum TarnClassCode : uint32_t {
    kClassTarn = 25, kClassTarnPlayer, kClassTarnChannel, kClassTarnUser, kClassTarnServer, kClassTarnConnection,
    kClassTarnSession, kClassTarnSocket, kClassTarnStats
};

// The interpreter's online-play state: the lists that the per-turn poll visits, the library's
// own traffic record, and the limits servers and players apply.
class CTarnLibrary final : public IService {
public:
    explicit CTarnLibrary(CInterpretor& x) : limits(net::NetLimits::FromEnvironment()), m_x(x) {}
    static CTarnLibrary& Of(CInterpretor& x);
    // The library when it exists (objects leaving at the end of a run must not make one).
    static CTarnLibrary* Existing(CInterpretor* x);
    void Turn() override;

    std::vector<CITarnPlayer*> players;
    std::vector<CITarnServer*> servers;
    std::vector<CITarnSocket*> sockets;
    net::TrafficRecord traffic;
    net::NetLimits limits;

private:
    CInterpretor& m_x;
};

// What every online-play object has: its private data, and posting of its events. Events are
// dropped (not queued) while the interpreter's queue is nearly full, so that a flood from the
// network cannot end the run with the queue's overflow error.
class CITarnBase : public CIBaseClassImpl {
public:
    CITarnBase(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Post(FunctionInfo* handler, std::initializer_list<const CValue*> args);

protected:
    bool PrivateDataMember(uint32_t member, uint32_t setCode);
    // A new TarnStats holding a copy of the record.
    void ResultStats(const net::TrafficRecord& record);
    CValue m_privateData;
};

// Makes an object of a built-in class as the library's own (not through New).
template <typename T>
T* MakeTarnObject(CInterpretor& x, uint32_t code) {
    ClassDescriptor* d = x.Descriptor(code);
    if (d == nullptr || d->create == nullptr) return nullptr;
    T* object = static_cast<T*>(d->create(x, *d));
    object->Register();
    return object;
}

class CITarnChannel;
class CITarnUser;

class CITarnPlayer final : public CITarnBase, public net::IClientEvents {
public:
    using CITarnBase::CITarnBase;
    ~CITarnPlayer() override;
    void Invoke(uint32_t member) override;
    bool IsKeptAlive() override { return (m_client && m_client->Open()) || References() > 0; }

    bool Start(const std::string& host, uint16_t port, const std::string& name);
    void Poll();
    net::CTarnClient* Client() const { return m_client.get(); }
    CITarnChannel* ChannelObject(uint32_t id, bool make);
    CITarnUser* UserObject(uint32_t channel, uint32_t user, bool make);
    // A channel object that goes away: this player no longer clears its link when it goes.
    void ForgetChannel(CITarnChannel* channel);

    // IClientEvents
    void OnConnected() override;
    void OnDisconnected() override;
    void OnSignedOn(uint32_t channel) override;
    void OnSignedOff(uint32_t channel) override;
    void OnMsgFromServer(const std::string& text, uint16_t kind) override;
    void OnMessage(uint32_t channel, uint32_t user, const std::string& text, uint16_t kind) override;
    void OnUserIsOn(uint32_t channel, uint32_t user) override;
    void OnUserJoined(uint32_t channel, uint32_t user) override;
    void OnUserLeft(uint32_t channel, uint32_t user) override;
    void OnNameChanged(uint32_t user, const std::string& oldName, uint32_t channel) override;

private:
    std::unique_ptr<net::CTarnClient> m_client;
    std::map<uint32_t, CValue> m_channels;                         // channel id → TarnChannel
    std::map<std::pair<uint32_t, uint32_t>, CValue> m_users;       // (channel, user) → TarnUser
    std::vector<CValue> m_pending;                                 // channels asked for, not confirmed
    std::vector<CITarnChannel*> m_linkedChannels;                  // every channel object that points here
    FunctionInfo* m_handlers[7] = {};
};

class CITarnChannel final : public CITarnBase {
public:
    using CITarnBase::CITarnBase;
    ~CITarnChannel() override;
    void Invoke(uint32_t member) override;

    CITarnPlayer* player = nullptr;  // cleared when the player goes
    uint32_t id = 0;                 // 0 until the server confirms
    std::string name;
    bool valid = true;
    FunctionInfo* handlers[3] = {};  // OnUserIsOn, OnUserJoined, OnUserLeft
    void RaiseUser(int which, CITarnUser* user);
};

class CITarnUser final : public CITarnBase {
public:
    using CITarnBase::CITarnBase;
    void Invoke(uint32_t member) override;

    CITarnPlayer* player = nullptr;
    uint32_t channel = 0;
    uint32_t id = 0;
    bool valid = true;
    std::string lastName;  // kept when the user leaves
};

class CITarnConnection;
class CITarnSession;

class CITarnServer final : public CITarnBase, public net::IServerEvents {
public:
    using CITarnBase::CITarnBase;
    ~CITarnServer() override;
    void Invoke(uint32_t member) override;
    bool IsKeptAlive() override { return (m_server && m_server->Listening()) || References() > 0; }

    bool Start(uint32_t address, uint16_t port);
    void Poll();
    net::CTarnServer* Engine() const { return m_server.get(); }
    CITarnConnection* ConnectionObject(uint32_t id, bool make);
    CITarnSession* SessionObject(uint32_t id, bool make);

    void OnNewConnection(uint32_t connection) override;
    void OnDeadConnection(uint32_t connection) override;
    void OnSessionCreated(uint32_t session) override;
    void OnSessionDestroyed(uint32_t session) override;
    void OnSessionJoined(uint32_t connection, uint32_t session) override;
    void OnSessionLeft(uint32_t connection, uint32_t session) override;
    void OnMsgFromClient(uint32_t connection, const std::string& text, uint16_t kind) override;

private:
    void Shut();
    std::unique_ptr<net::CTarnServer> m_server;
    std::map<uint32_t, CValue> m_connections;
    std::map<uint32_t, CValue> m_sessions;
    FunctionInfo* m_handlers[4] = {};
};

class CITarnConnection final : public CITarnBase {
public:
    using CITarnBase::CITarnBase;
    void Invoke(uint32_t member) override;

    CITarnServer* server = nullptr;
    uint32_t id = 0;
    bool valid = true;
    std::string name, clientIP;  // kept when the connection goes
    uint16_t version = 0;
    net::TrafficRecord lastTraffic;
    FunctionInfo* handlers[3] = {};  // OnMsgFromClient, OnSessionLeft, OnSessionJoined
};

class CITarnSession final : public CITarnBase {
public:
    using CITarnBase::CITarnBase;
    void Invoke(uint32_t member) override;

    CITarnServer* server = nullptr;
    uint32_t id = 0;
    bool valid = true;
    std::string name;
};

class CITarnSocket final : public CITarnBase, public net::IRawSocketEvents {
public:
    using CITarnBase::CITarnBase;
    ~CITarnSocket() override;
    void Construct() override;
    void Invoke(uint32_t member) override;
    bool IsKeptAlive() override {
        return (m_socket && (m_socket->IsConnected() || m_socket->GetRole() == net::CRawSocket::kListening)) ||
               References() > 0;
    }

    void Adopt(std::unique_ptr<net::CRawSocket> socket);
    net::CRawSocket* Socket() const { return m_socket.get(); }
    void OnRawNotification(int code) override;

private:
    void Send();
    std::unique_ptr<net::CRawSocket> m_socket;
    FunctionInfo* m_handlers[4] = {};  // OnConnected, OnDisconnected, OnAccepted, OnReceived
};

class CITarnStats final : public CIBaseClassImpl {
public:
    CITarnStats(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Invoke(uint32_t member) override;
    net::TrafficRecord record;
};

}  // namespace kestrel
