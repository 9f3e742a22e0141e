/*
 * Wraps a raw socket as the TarnSocket script class. Each object holds one net::CRawSocket, either
 * made fresh in Construct or taken from an accepted connection in Adopt. Both paths point the
 * socket's events at the object and add it to the library's socket list, which the destructor
 * leaves again. The socket's notifications reach OnRawNotification, which posts one of four script
 * handlers. Invoke maps the remaining members onto socket calls, and Send picks a byte encoding
 * from the argument's type.
 */
#include <algorithm>

#include "classes/core/binary_class.h"
#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/net/tarn_objects.h"

namespace kestrel {

namespace {

// The four On... members are consecutive, so Invoke turns them into m_handlers slots 0 to 3, the
// slots OnRawNotification posts to.
enum SocketMember : uint32_t {
    kSetMode = 1, kConnect, kDisconnect, kListen, kAccept, kGetLocalIP, kGetRemoteIP, kSend, kRecv, kSendLine,
    kRecvLine, kOnConnected, kOnDisconnected, kOnAccepted, kOnReceived, kIsConnected, kSetTimeOut,
    kSetPrivateData, kGetPrivateData, kGetStats, kSocketSplit
};

// The largest buffer Recv makes at once.
constexpr int32_t kRecvLimit = 64 << 20;

}  // namespace

// Leaves the library's list only if the library still exists, so the list keeps no pointer to this
// destroyed object.
CITarnSocket::~CITarnSocket() {
    if (CTarnLibrary* library = CTarnLibrary::Existing(m_interpreter)) {
        auto& sockets = library->sockets;
        sockets.erase(std::remove(sockets.begin(), sockets.end(), this), sockets.end());
    }
}

// Registers the object and makes a socket that counts its bytes into the library's shared traffic
// record. It then points the socket's events here and lists the object with the library.
void CITarnSocket::Construct() {
    Register();
    CTarnLibrary& library = CTarnLibrary::Of(*m_interpreter);
    m_socket = std::make_unique<net::CRawSocket>(&library.traffic);
    m_socket->SetEvents(this);
    library.sockets.push_back(this);
}

// Used for sockets taken by Accept. It takes ownership of the given socket and does the same event
// and list setup as Construct.
void CITarnSocket::Adopt(std::unique_ptr<net::CRawSocket> socket) {
    CTarnLibrary& library = CTarnLibrary::Of(*m_interpreter);
    m_socket = std::move(socket);
    m_socket->SetEvents(this);
    library.sockets.push_back(this);
}

// Connected posts slot 0, disconnected slot 1, waiting slot 2 (OnAccepted) and readable slot 3
// (OnReceived). Other codes are ignored.
void CITarnSocket::OnRawNotification(int code) {
    CValue self;
    self.SetObject(this);
    switch (code) {
        case net::kRawConnected: Post(m_handlers[0], {&self}); return;
        case net::kRawDisconnected: Post(m_handlers[1], {&self}); return;
        case net::kRawWaiting: Post(m_handlers[2], {&self}); return;
        case net::kRawReadable: Post(m_handlers[3], {&self}); return;
        default: return;
    }
}

// Encodes the single argument by its type. Integers and floats go through GetInt and are sent as 4
// bytes, lowest first, so 258 sends 2, 1, 0, 0. Strings carry a trailing zero, so "ab" sends 3
// bytes. Binary objects are sent as their raw bytes.
void CITarnSocket::Send() {
    CInterpretor& x = *m_interpreter;
    if (x.ArgCount() != 1) Raise(kErrArgumentCount);
    const CValue& v = x.Arg(0);
    switch (v.Type()) {
        case VALUE_INTEGER:
        case VALUE_FLOAT: {
            const uint32_t n = static_cast<uint32_t>(v.GetInt());
            const uint8_t bytes[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                                      static_cast<uint8_t>(n >> 24)};
            m_socket->Send(bytes, 4);
            return;
        }
        case VALUE_STRING: {
            // The text and its terminating zero byte.
            std::vector<uint8_t> bytes(v.StringData(), v.StringData() + v.StringLength());
            bytes.push_back(0);
            m_socket->Send(bytes.data(), bytes.size());
            return;
        }
        case VALUE_OBJECT:
            if (v.IsObjectOfClass(kClassBinary)) {
                const auto& data = static_cast<CIBinary*>(v.Object())->Data();
                m_socket->Send(data.data(), data.size());
                return;
            }
            Raise(kErrArgumentType);
        default: Raise(kErrArgumentType);
    }
}

void CITarnSocket::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    net::CRawSocket& s = *m_socket;
    switch (member) {
        // SetMode with no argument passes 0.
        case kSetMode: s.SetMode(x.ArgIsDefault(0) ? 0 : x.ArgInt(0)); return;
        case kConnect:
            // Connect needs non-empty host text and a given port, otherwise nothing happens. The
            // port is cut to 16 bits.
            if (ArgIsText(x, 0) && x.Arg(0).StringLength() > 0 && !x.ArgIsDefault(1))
                s.Connect(x.Arg(0).StringData(), static_cast<uint16_t>(x.ArgInt(1)));
            return;
        case kDisconnect: s.Disconnect(); return;
        case kListen:
            if (!x.ArgIsDefault(0)) s.Listen(static_cast<uint16_t>(x.ArgInt(0)));
            return;
        case kAccept: {
            // Nothing taken: 0 at once, rather than a socket that a later poll finds dead.
            std::unique_ptr<net::CRawSocket> taken = s.Accept();
            // The integer 0 is set first so that every early return leaves it. Only a completed
            // adoption replaces it with the new socket object.
            ResultInt(x, 0);
            if (!taken) return;
            auto* socket = MakeTarnObject<CITarnSocket>(x, kClassTarnSocket);
            if (socket == nullptr) return;
            socket->Adopt(std::move(taken));
            x.Result().SetObject(socket);
            return;
        }
        case kGetLocalIP: ResultText(x, s.LocalIP()); return;
        case kGetRemoteIP: ResultText(x, s.RemoteIP()); return;
        case kSend: Send(); return;
        case kRecv: {
            // Recv with no argument asks for 4096 bytes.
            const int32_t size = x.ArgIsDefault(0) ? 4096 : x.ArgInt(0);
            if (size < 0 || size > kRecvLimit) Raise(kErrNoMemory);
            auto* binary = MakeTarnObject<CIBinary>(x, kClassBinary);
            if (binary == nullptr) Raise(kErrNoMemory);
            auto& data = binary->MutableData();
            // The Binary is zero-filled to the requested size before Recv writes into it. A size
            // of 0 skips the call and yields an empty Binary.
            data.assign(static_cast<size_t>(size), 0);
            if (size > 0) s.Recv(data.data(), data.size());
            x.Result().SetObject(binary);
            return;
        }
        case kSendLine:
            if (!x.ArgIsDefault(0) && x.ArgCount() > 0) {
                char scratch[48];
                // Values that are not strings are turned into text through the 48-byte scratch
                // buffer. Strings are sent from their own data with their stored length.
                const char* text = x.Arg(0).IsString() ? nullptr : x.Arg(0).GetText(scratch);
                s.SendLine(text != nullptr ? std::string(text) : std::string(x.Arg(0).StringData(), x.Arg(0).StringLength()));
            }
            return;
        case kRecvLine: ResultText(x, s.RecvLine()); return;
        case kOnConnected:
        case kOnDisconnected:
        case kOnAccepted:
        case kOnReceived: m_handlers[member - kOnConnected] = x.TakeHandlerAssignment(); return;
        case kIsConnected: ResultInt(x, s.IsConnected() ? 1 : 0); return;
        // SetTimeOut with no argument passes 5000.
        case kSetTimeOut: s.SetTimeOut(x.ArgIsDefault(0) ? 5000u : static_cast<uint32_t>(x.ArgInt(0))); return;
        // Private data is kept in this object's own m_privateData and is read back by copy.
        case kSetPrivateData: m_privateData.Assign(x.Arg(0)); return;
        case kGetPrivateData: x.Result().CopyFrom(m_privateData); return;
        case kGetStats: ResultStats(s.Traffic()); return;
        default: CIBaseClassImpl::Invoke(member); return;
    }
}

namespace {

// The first entry names the class under its class code. The rest pair member numbers with script
// names.
constexpr MemberEntry kSocketTable[] = {
    {kClassTarnSocket, "TarnSocket", 0, 0},
    {kSetMode, "SetMode", 0, 0},
    {kConnect, "Connect", 0, 0},
    {kDisconnect, "Disconnect", 0, 0},
    {kListen, "Listen", 0, 0},
    {kAccept, "Accept", 0, 0},
    {kGetLocalIP, "GetLocalIP", 0, 0},
    {kGetRemoteIP, "GetRemoteIP", 0, 0},
    {kSend, "Send", 0, 0},
    {kRecv, "Recv", 0, 0},
    {kSendLine, "SendLine", 0, 0},
    {kRecvLine, "RecvLine", 0, 0},
    {kOnConnected, "OnConnected", 0, 0},
    {kOnDisconnected, "OnDisconnected", 0, 0},
    {kOnAccepted, "OnAccepted", 0, 0},
    {kOnReceived, "OnReceived", 0, 0},
    {kIsConnected, "IsConnected", 0, 0},
    {kSetTimeOut, "SetTimeOut", 0, 0},
    {kSetPrivateData, "SetPrivateData", 0, 0},
    {kGetPrivateData, "GetPrivateData", 0, 0},
    {kGetStats, "GetStats", 0, 0},
};

}  // namespace

// Ties the class code to its member table and kSocketSplit, with no constants. The lambda
// allocates a CITarnSocket.
extern const ClassDefinition kTarnSocketClass = {
    kClassTarnSocket, kSocketTable, std::size(kSocketTable), kSocketSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CITarnSocket(x, d); },
};

}  // namespace kestrel
