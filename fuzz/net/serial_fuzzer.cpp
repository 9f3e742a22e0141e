// Runs every serial receiver, framed and raw, over the input as the bytes arriving on a line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/serial.h"

using namespace kestrel::net;

namespace {

struct Source final : IByteSource {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    size_t Read(uint8_t* out, size_t n) override {
        const size_t k = std::min(n, size - pos);
        std::memcpy(out, data + pos, k);
        pos += k;
        return k;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int32_t mode : {kSerialFramed, kSerialRaw}) {
        for (int which = 0; which < 5; ++which) {
            Source in;
            in.data = data;
            in.size = size;
            // Items keep being read until the line runs dry, as a script's loop would.
            for (int item = 0; item < 64 && in.pos < size; ++item) {
                const size_t before = in.pos;
                int32_t v = 0;
                double d = 0;
                std::string text;
                std::vector<uint8_t> bytes;
                int32_t ordering = 0;
                switch (which) {
                    case 0: ReceiveSerialInteger(in, mode, v); break;
                    case 1: ReceiveSerialDouble(in, mode, d); break;
                    case 2: ReceiveSerialText(in, mode, text); break;
                    case 3: ReceiveSerialBinary(in, mode, -1, ordering, bytes); break;
                    default: ReceiveSerialBinary(in, mode, size % 97, ordering, bytes); break;
                }
                if (in.pos == before) break;
            }
        }
    }
    return 0;
}
