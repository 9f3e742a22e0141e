/*
 * Helpers for the system classes. One builds a built-in object from inside a member by lending it
 * the current argument frame. Others find and read binary pack elements, and turn host directories
 * into script folders.
 */
#include "classes/system/class_helpers.h"

#include "classes/core/program_class.h"
#include "io/code_page.h"
#include "io/status.h"
#include "pack/element.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"

namespace kestrel {

// Saves all 16 frame slots and the argument count. It then writes args from slot 0 and makes the
// object. The same 16 slots, the count and m_argLevel are put back on both the normal and the
// exception path.
void NewObjectWith(CInterpretor& x, uint32_t classCode, std::initializer_list<CValue> args, CValue& out) {
    const int level = x.m_argLevel;
    CValue* frame = x.ArgFrame(level);
    const int savedCount = x.ArgCount();
    CValue saved[16];
    for (int i = 0; i < 16; ++i) saved[i].CopyFrom(frame[i]);
    int n = 0;
    for (const CValue& a : args) frame[n++].CopyFrom(a);
    x.SetArgCount(level, n);
    auto restore = [&] {
        x.m_argLevel = level;
        for (int i = 0; i < 16; ++i) frame[i].CopyFrom(saved[i]);
        x.SetArgCount(level, savedCount);
    };
    try {
        x.NewBuiltin(classCode, out);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

CElement* BinaryElementOf(CInterpretor& x, const CValue& v) {
    CPackReader* reader = x.Reader();
    if (reader == nullptr) return nullptr;
    switch (v.Type()) {
        case VALUE_STRING: return reader->FindElement(v.StringData(), kBankBinary);
        case VALUE_INTEGER:
        case VALUE_FLOAT: return reader->ElementByNumber(v.GetInt(), kBankBinary);
        default: return nullptr;
    }
}

// An element of size 0 succeeds without a read. Otherwise the whole size must be read with kOk.
bool ReadElementData(CElement& element, std::vector<uint8_t>& data) {
    std::unique_ptr<CStream> stream = element.OpenStream(1);
    if (!stream) return false;
    const uint32_t size = stream->Size();
    data.assign(size, 0);
    stream->Seek(0, kSeekStart);
    return size == 0 || stream->Read(data.data(), size) == kOk;
}

std::string ScriptFolder(const std::string& hostDirectory, bool trailing) {
    std::string out = HostNameToAnsi(ScriptDirectory(hostDirectory));
    // The length check keeps a drive root such as "C:\" whole.
    if (!trailing && out.size() > 3 && out.back() == '\\') out.pop_back();
    return out;
}

}  // namespace kestrel
