// Our WAV and AIFF/AIFC readers on arbitrary bytes: opening, reading every frame, seeking and
// reading again must neither crash nor allocate beyond what the input holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    for (int which = 0; which < 2; ++which) {
        std::unique_ptr<CStream> stream = std::make_unique<COwnedMemoryStream>(std::vector<uint8_t>(data, data + size));
        std::unique_ptr<IDecoder> d = which == 0 ? OpenWavDecoder(stream) : OpenAiffDecoder(stream);
        if (!d) continue;
        int16_t buffer[2 * 512];
        bool ended = false;
        uint64_t total = 0;
        while (!ended) {
            const uint32_t n = d->Read(buffer, 512, ended);
            total += n;
            if (n == 0) break;
        }
        if (d->TotalFrames() >= 0 && total > static_cast<uint64_t>(d->TotalFrames())) __builtin_trap();
        d->Seek(total / 2);
        d->Read(buffer, 512, ended);
    }
    return 0;
}
