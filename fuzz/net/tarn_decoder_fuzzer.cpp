// Feeds bytes to the decoder the way a peer's stream reaches it: message after message from a
// buffer, then the same bytes as one datagram. Every message decoded must encode back to the
// exact bytes it came from, and nothing may read past the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/wire.h"

using namespace kestrel::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef KESTREL_FUZZ_SERVER_SIDE
    const Direction stream = Direction::kClientToServer;
#else
    const Direction stream = Direction::kServerToClient;
#endif
    NetLimits limits;
    limits.maxText = 4096;
    limits.maxName = 256;
    // A copy of exactly the input's size, so that a read past its end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    size_t pos = 0;
    Message m;
    std::vector<uint8_t> again;
    while (pos < bytes.size()) {
        size_t consumed = 0;
        DecodeStatus st = Decode(stream, bytes.data() + pos, bytes.size() - pos, limits, m, consumed);
        if (st != DecodeStatus::kOk) break;
        if (consumed == 0 || consumed > bytes.size() - pos) std::abort();
        again.clear();
        Encode(stream, m, again);
        if (again.size() != consumed || std::memcmp(again.data(), bytes.data() + pos, consumed) != 0) std::abort();
        pos += consumed;
    }
    size_t consumed = 0;
    if (Decode(Direction::kDatagram, bytes.data(), bytes.size(), limits, m, consumed) == DecodeStatus::kOk) {
        again.clear();
        Encode(Direction::kDatagram, m, again);
        if (again != bytes) std::abort();
    }
    return 0;
}
