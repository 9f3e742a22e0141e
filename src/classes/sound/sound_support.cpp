/*
 * Helpers that the sound classes share for reading optional integer arguments, opening the source
 * their constructor names, and reading a stream whole.
 */
#include "classes/sound/sound_support.h"

#include "classes/core/class_util.h"
#include "pack/element.h"
#include "pack/pack_reader.h"

namespace kestrel {

int32_t IntArgOr(CInterpretor& x, int i, int32_t fallback) {
    if (i >= x.ArgCount() || x.ArgIsDefault(i)) return fallback;
    return x.ArgInt(i);
}

std::unique_ptr<CStream> OpenSourceStream(CInterpretor& x, uint32_t kind) {
    CPackReader* reader = x.Reader();
    const CValue& source = x.Arg(0);
    if (source.Type() == VALUE_STRING) {
        const char* name = x.ArgText(0);
        // With a pack reader present, a name is looked up only in the bank; a file is tried only
        // when there is no reader.
        if (reader != nullptr) return reader->OpenElementStream(name, kind, 0);
        auto file = std::make_unique<CFileStream>();
        if (file->Open(name) != kOk) return nullptr;
        return file;
    }
    if (source.Type() == VALUE_INTEGER || source.Type() == VALUE_FLOAT) {
        CElement* element = reader != nullptr ? reader->ElementByNumber(x.ArgInt(0), kind) : nullptr;
        if (element == nullptr) Raise(kErrBankElementMissing);
        return element->OpenStream(0);
    }
    Raise(kErrArgumentType);
}

bool ReadAllBytes(CStream& stream, std::vector<uint8_t>& out, size_t limit) {
    // Reading starts from offset 0 whatever the stream's position. An empty stream gives true and
    // an empty vector.
    stream.Seek(0, kSeekStart);
    const uint32_t size = stream.Size();
    if (size > limit) return false;
    out.resize(size);
    return size == 0 || stream.Read(out.data(), size) == kOk;
}

}  // namespace kestrel
