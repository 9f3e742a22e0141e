// Feeds arbitrary bytes to one image decoder (chosen at build time by KESTREL_FUZZ_FORMAT):
// header, every frame into a 32-bit bitmap with a mask, and the first frame into 16 and 8 bits.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    static const cImageCodecRegistry registry;
    const cImageCodec* codec = registry.Find(KESTREL_FUZZ_FORMAT);
    if (codec == nullptr || size > 0xFFFFFFFFu) return 0;
    // A copy of exactly the input's length, so that reading past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    CMemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::unique_ptr<cImageDecoder> decoder = codec->makeDecoder();
    if (decoder->Open(in) != kImageOk) return 0;
    const cImageInfo& info = decoder->Info();
    // Images within the decoders' limit but large take long to fill; they are not what the
    // fuzzer looks for.
    if (static_cast<uint64_t>(info.width) * info.height > (uint64_t{1} << 16)) return 0;
    for (int depth : {32, 16, 8}) {
        cBitmap bitmap(info.width, info.height, depth);
        std::vector<uint8_t> mask(static_cast<size_t>(info.width) * info.height, 0xFF);
        const int frames = depth == 32 ? std::min(info.frameCount, 64) : 1;
        for (int frame = 0; frame < frames; ++frame) {
            cFrameTarget target(bitmap, mask.data(), info.palette.get());
            decoder->DecodeFrame(frame, target);
        }
        if (frames > 1) {  // and back to the start
            cFrameTarget target(bitmap, mask.data(), info.palette.get());
            decoder->DecodeFrame(0, target);
        }
    }
    return 0;
}
