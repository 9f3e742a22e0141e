// A plain stream socket for scripts: connect, listen, accept, send and receive bytes and CR LF
// lines, in blocking mode (each operation waits up to its time-out) or queued mode (sends wait
// in an output queue that the poll empties). Every send or receive call that moves bytes counts
// one packet in the socket's traffic record and in the library's.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/socket.h"
#include "net/traffic.h"

namespace kestrel::net {

// Notification codes the poll reports to the socket's owner.
enum RawNotification : int { kRawConnected = 18, kRawDisconnected = 19, kRawReadable = 20, kRawWaiting = 21 };

class IRawSocketEvents {
public:
    virtual ~IRawSocketEvents() = default;
    virtual void OnRawNotification(int code) = 0;
};

class CRawSocket {
public:
    enum Role : int16_t { kClient = 0, kListening = 1, kAccepted = 2 };
    enum Mode : int16_t { kQueued = 0, kBlocking = 1 };

    explicit CRawSocket(TrafficRecord* library) : m_library(library) {}

    void SetEvents(IRawSocketEvents* events) { m_events = events; }
    void SetMode(int32_t mode) { m_mode = static_cast<int16_t>(mode); }
    int32_t GetMode() const { return m_mode; }
    void SetTimeOut(uint32_t ms) { m_timeout = ms; }
    uint32_t TimeOut() const { return m_timeout; }
    int16_t GetRole() const { return m_role; }
    bool IsConnected() const { return m_connected != 0; }
    bool HasSocket() const { return m_socket.Valid(); }

    void Connect(const std::string& host, uint16_t port);
    void Disconnect();
    bool Listen(uint16_t port);
    // A new socket holding a connection taken from this listener; null when none was taken
    // (in blocking mode after waiting up to the time-out).
    std::unique_ptr<CRawSocket> Accept();
    std::string LocalIP() const;
    std::string RemoteIP() const;

    void Send(const uint8_t* data, size_t size);
    // Reads into `out` (its size is the most that is read); returns the bytes moved.
    size_t Recv(uint8_t* out, size_t size);
    void SendLine(const std::string& text);
    std::string RecvLine();

    // One turn of the library's poll: notifications, queued output, the throughput reading.
    void Poll(uint32_t now);

    const TrafficRecord& Traffic() const { return m_traffic; }
    size_t QueuedBytes() const;

private:
    void Notify(int code) {
        if (m_events != nullptr) m_events->OnRawNotification(code);
    }
    void CountIn(size_t n);
    void CountOut(size_t n);
    bool TimedOut(uint32_t start) const { return NowMs() - start > m_timeout; }
    void WaitBriefly(bool forWrite) const;

    TrafficRecord* m_library;
    IRawSocketEvents* m_events = nullptr;
    CSocket m_socket;
    int16_t m_role = kClient;
    int16_t m_mode = kBlocking;
    int16_t m_connected = 0;
    uint32_t m_timeout = 5000;
    std::deque<std::vector<uint8_t>> m_queue;
    size_t m_sent = 0;
    TrafficRecord m_traffic;
};

}  // namespace kestrel::net
