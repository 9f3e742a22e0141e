/*
 * Backs the script class Binary, a byte buffer that scripts fill from pack elements, save to
 * files, and read or write as bytes, words, longs, floats, doubles and zero-terminated strings.
 * The member table gives each script name a number, and Invoke switches on that number. Every
 * multi-byte value passes through the Convert functions with m_ordering, so the buffer holds it in
 * the chosen order while scripts see host values. Invoke reads the buffer size once, before its
 * switch, and the bounds checks of the cases compare against that value.
 */
#include "classes/core/binary_class.h"

#include <algorithm>
#include <cstring>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "io/file.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"

namespace kestrel {

// Numbers start at 1 and follow the table's order; kBinarySplit takes the number after kFind, and
// the three constants are numbered after it.
enum BinaryMember : uint32_t {
    kLoadData = 1, kSaveData, kAllocateData, kFreeData, kReSizeData, kGetDataSize, kGetWord, kGetLong, kGetByte,
    kGetChar, kGetDouble, kGetFloat, kGetString, kSetWord, kSetLong, kSetByte, kSetChar, kSetDouble, kSetFloat,
    kSetString, kSetByteOrdering, kGetByteOrdering, kMoveData, kCopyData, kGetByteSize, kGetWordSize, kGetLongSize,
    kGetCharSize, kGetDoubleSize, kGetStringSize, kGetFloatSize, kIsEqual, kFind, kBinarySplit,
    kBigEndianConstant = kBinarySplit + 1, kLittleEndianConstant, kPdpEndianConstant,
};

// Only the three endian entries are flagged kMemberConstant; every other entry is a method.
constexpr MemberEntry kBinaryTable[] = {
    {kClassBinary, "Binary", 0, 0},
    {kLoadData, "LoadData", 0, 0},
    {kSaveData, "SaveData", 0, 0},
    {kAllocateData, "AllocateData", 0, 0},
    {kFreeData, "FreeData", 0, 0},
    {kReSizeData, "ReSizeData", 0, 0},
    {kGetDataSize, "GetDataSize", 0, 0},
    {kGetWord, "GetWord", 0, 0},
    {kGetLong, "GetLong", 0, 0},
    {kGetByte, "GetByte", 0, 0},
    {kGetChar, "GetChar", 0, 0},
    {kGetDouble, "GetDouble", 0, 0},
    {kGetFloat, "GetFloat", 0, 0},
    {kGetString, "GetString", 0, 0},
    {kSetWord, "SetWord", 0, 0},
    {kSetLong, "SetLong", 0, 0},
    {kSetByte, "SetByte", 0, 0},
    {kSetChar, "SetChar", 0, 0},
    {kSetDouble, "SetDouble", 0, 0},
    {kSetFloat, "SetFloat", 0, 0},
    {kSetString, "SetString", 0, 0},
    {kSetByteOrdering, "SetByteOrdering", 0, 0},
    {kGetByteOrdering, "GetByteOrdering", 0, 0},
    {kMoveData, "MoveData", 0, 0},
    {kCopyData, "CopyData", 0, 0},
    {kGetByteSize, "GetByteSize", 0, 0},
    {kGetWordSize, "GetWordSize", 0, 0},
    {kGetLongSize, "GetLongSize", 0, 0},
    {kGetCharSize, "GetCharSize", 0, 0},
    {kGetDoubleSize, "GetDoubleSize", 0, 0},
    {kGetStringSize, "GetStringSize", 0, 0},
    {kGetFloatSize, "GetFloatSize", 0, 0},
    {kIsEqual, "IsEqual", 0, 0},
    {kFind, "Find", 0, 0},
    {kBigEndianConstant, "BIG_ENDIAN", 0, kMemberConstant},
    {kLittleEndianConstant, "LITTLE_ENDIAN", 0, kMemberConstant},
    {kPdpEndianConstant, "PDP_ENDIAN", 0, kMemberConstant},
};

// In the constants' number order, so BIG_ENDIAN, LITTLE_ENDIAN and PDP_ENDIAN yield kBigEndian,
// kLittleEndian and kPdpEndian.
constexpr ConstantFn kBinaryConstants[] = {ConstantInt<kBigEndian>, ConstantInt<kLittleEndian>, ConstantInt<kPdpEndian>};

// The factory makes one CIBinary for each script object of the class.
extern const ClassDefinition kBinaryClass = {
    kClassBinary, kBinaryTable, std::size(kBinaryTable), kBinarySplit, kBinaryConstants, std::size(kBinaryConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIBinary(x, d); },
};

// Raised by SaveData when the buffer is empty.
constexpr int kErrNoBuffer = 87;
// 2^30 bytes (1 GiB): the largest size AllocateData and ReSizeData accept and the largest end
// offset CopyData writes to.
constexpr uint32_t kMaxBinary = 1u << 30;

// ---- byte orders (the host is little-endian) ----

uint16_t ConvertWord(uint16_t v, int32_t ordering) {
    // Only big-endian swaps the two bytes, so 0x1234 becomes 0x3412; PDP and little-endian keep a
    // word as it is.
    return ordering == kBigEndian ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}

uint32_t ConvertLong(uint32_t v, int32_t ordering) {
    switch (ordering) {
        // Reverses all four bytes: 0x11223344 becomes 0x44332211.
        case kBigEndian: return __builtin_bswap32(v);
        // Exchanges the 16-bit halves: 0x11223344 becomes 0x33441122.
        case kPdpEndian: return (v >> 16) | (v << 16);
        default: return v;
    }
}

uint64_t ConvertDouble(uint64_t v, int32_t ordering) {
    switch (ordering) {
        case kBigEndian: return __builtin_bswap64(v);
        case kPdpEndian: {
            // The 16-bit halves are exchanged within each 32-bit half.
            uint32_t lo = static_cast<uint32_t>(v), hi = static_cast<uint32_t>(v >> 32);
            lo = (lo >> 16) | (lo << 16);
            hi = (hi >> 16) | (hi << 16);
            // Example: 0x1122334455667788 splits into 0x11223344 and 0x55667788, which become
            // 0x33441122 and 0x77885566, giving 0x3344112277885566.
            return (static_cast<uint64_t>(hi) << 32) | lo;
        }
        default: return v;
    }
}

namespace {

// An element of the binary banks named by a value: a text is a name or path, a number the
// element's number. Other values raise error 14; null when nothing is found.
CElement* BinaryElement(CInterpretor& x, const CValue& v) {
    // Without a pack reader nothing can be found, so a text or number gives null rather than
    // raising.
    CPackReader* reader = x.Reader();
    switch (v.Type()) {
        case VALUE_STRING: return reader != nullptr ? reader->FindElement(v.StringData(), kBankBinary) : nullptr;
        case VALUE_INTEGER:
        case VALUE_FLOAT: return reader != nullptr ? reader->ElementByNumber(v.GetInt(), kBankBinary) : nullptr;
        default: Raise(kErrArgumentType);
    }
}

// A negative value stays negative here; only UnsignedArg turns it into a large unsigned one.
int32_t OffsetArg(CInterpretor& x, int i) { return NumberArg(x, i); }

// An offset or count of LoadData and SaveData: the argument as an unsigned 32-bit number (so
// that -1 is the largest, and "limited to" the bytes there are makes it "all of them"), or the
// default when it is absent.
uint32_t UnsignedArg(CInterpretor& x, int i, uint32_t absent) {
    // Example: -1 becomes 4294967295, which the callers' std::min then cuts down to the size.
    return x.ArgIsDefault(i) ? absent : static_cast<uint32_t>(OffsetArg(x, i));
}

}  // namespace

// With arguments the buffer is loaded first, as by LoadData; Register runs only once that returns.
void CIBinary::Construct() {
    if (m_interpreter->ArgCount() > 0) LoadData();
    Register();
}

int32_t CIBinary::LoadData() {
    CInterpretor& x = *m_interpreter;
    RequireAtLeast(x, 1);
    CElement* element = BinaryElement(x, x.Arg(0));
    // An element that is not found leaves the buffer unchanged and returns 0.
    if (element == nullptr) return 0;
    std::unique_ptr<CStream> stream = element->OpenStream(1);
    // An element that gives no stream empties the buffer, unlike an element that is not found.
    if (!stream) {
        m_data.clear();
        return 0;
    }
    const uint32_t size = stream->Size();
    // Offset and count are clamped, not rejected. Example: size 100, offset 90, count absent gives
    // count min(100, 10) = 10; offset -1 becomes 100 and the count 0.
    const uint32_t offset = std::min(UnsignedArg(x, 1, 0), size);
    const uint32_t count = std::min(UnsignedArg(x, 2, size), size - offset);
    // The old contents are replaced by count zero bytes before the read; a count of 0 leaves an
    // empty buffer and still returns 1.
    m_data.assign(count, 0);
    stream->Seek(offset, kSeekStart);
    // A failed read empties the buffer, so no half-filled data remains.
    if (count > 0 && stream->Read(m_data.data(), count) != kOk) {
        m_data.clear();
        return 0;
    }
    return 1;
}

int32_t CIBinary::SaveData() {
    CInterpretor& x = *m_interpreter;
    RequireAtLeast(x, 1);
    if (!ArgIsText(x, 0)) Raise(kErrArgumentType);
    // This also keeps size - 1 below from wrapping around to the largest value.
    if (m_data.empty()) Raise(kErrNoBuffer);
    const std::string path = x.Arg(0).StringData();
    const bool replace = !x.ArgIsDefault(1) && x.ArgInt(1) != 0;
    // Every argument is checked before the file is touched.
    const uint32_t size = static_cast<uint32_t>(m_data.size());
    // from is clamped to the last byte and count to what follows it. Example: 10 bytes, from 20,
    // count absent gives from 9 and count min(10, 1) = 1.
    const uint32_t from = std::min(UnsignedArg(x, 2, 0), size - 1);
    const uint32_t wantedAt = UnsignedArg(x, 3, 0);
    const uint32_t count = std::min(UnsignedArg(x, 4, size), size - from);
    // Argument 1 nonzero starts a new file; otherwise the existing file is opened for update, and
    // it is created only if that open fails.
    FileHandle file = replace ? CreateNewFile(path) : OpenFile(path, kOpenReadWrite);
    if (file == kInvalidFile && !replace) file = CreateNewFile(path);
    if (file == kInvalidFile) return 0;
    // A position past the file's end writes at the end, so no gap is left in the file.
    const uint32_t at = std::min(wantedAt, FileLength(file));  // -1: at the end
    SeekTo(file, at);
    // The file is closed whatever the write gave; the result is 1 only when WriteExact reports
    // kOk.
    Status s = WriteExact(file, m_data.data() + from, count);
    CloseFile(file);
    return s == kOk ? 1 : 0;
}

void CIBinary::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    // Taken before any case changes the buffer; the cases that resize the buffer compare against
    // it only before they do so.
    const int64_t size = static_cast<int64_t>(m_data.size());
    switch (member) {
        case kLoadData: ResultInt(x, LoadData()); return;
        case kSaveData: ResultInt(x, SaveData()); return;
        case kAllocateData:
        case kReSizeData: {
            RequireCount(x, 1);
            const int32_t n = NumberArg(x, 0);
            // A negative size or one over kMaxBinary gives 0; a failing AllocateData also empties
            // the buffer, while a failing ReSizeData keeps it.
            if (n < 0 || static_cast<uint32_t>(n) > kMaxBinary) {
                if (member == kAllocateData) m_data.clear();
                return ResultInt(x, 0);
            }
            try {
                if (member == kAllocateData) {
                    // AllocateData swaps in a fresh zeroed vector, dropping the old bytes and
                    // capacity; ReSizeData keeps the leading bytes and zero-fills any growth.
                    std::vector<uint8_t>(static_cast<size_t>(n), 0).swap(m_data);
                } else {
                    m_data.resize(static_cast<size_t>(n), 0);
                }
            } catch (const std::bad_alloc&) {
                if (member == kAllocateData) m_data.clear();
                return ResultInt(x, 0);
            }
            ResultInt(x, 1);
            return;
        }
        // Swapping with an empty vector releases the memory, which clear() would keep.
        case kFreeData: std::vector<uint8_t>().swap(m_data); return;
        case kGetDataSize: ResultInt(x, static_cast<int32_t>(size)); return;
        case kGetWord: {
            RequireCount(x, 1);
            const int32_t at = OffsetArg(x, 0);
            uint16_t v = 0;
            // The bytes are copied only when Fits allows it; otherwise the result is 0 in every
            // byte order.
            if (Fits<uint16_t>(at)) std::memcpy(&v, &m_data[static_cast<size_t>(at)], 2);
            ResultInt(x, Fits<uint16_t>(at) ? ConvertWord(v, m_ordering) : 0);
            return;
        }
        case kGetLong: {
            RequireCount(x, 1);
            const int32_t at = OffsetArg(x, 0);
            uint32_t v = 0;
            if (Fits<uint32_t>(at)) std::memcpy(&v, &m_data[static_cast<size_t>(at)], 4);
            // Out of range, v stays 0 and converts to 0; the 32-bit pattern is returned signed, so
            // 0xFFFFFFFF reads as -1.
            ResultInt(x, static_cast<int32_t>(ConvertLong(v, m_ordering)));
            return;
        }
        case kGetByte: {
            RequireCount(x, 1);
            const int32_t at = OffsetArg(x, 0);
            ResultInt(x, Fits<uint8_t>(at) ? m_data[static_cast<size_t>(at)] : 0);
            return;
        }
        case kGetChar: {
            RequireCount(x, 1);
            const int32_t at = OffsetArg(x, 0);
            // Out of range gives the number 0, not an empty text.
            if (!Fits<uint8_t>(at)) return ResultInt(x, 0);
            const char c = static_cast<char>(m_data[static_cast<size_t>(at)]);
            // A zero byte reads as empty text, any other byte as a text of one character.
            ResultText(x, c == '\0' ? std::string_view() : std::string_view(&c, 1));
            return;
        }
        case kGetDouble: {
            RequireCount(x, 1);
            const int32_t at = OffsetArg(x, 0);
            if (!Fits<uint64_t>(at)) return ResultInt(x, 0);
            uint64_t bits;
            std::memcpy(&bits, &m_data[static_cast<size_t>(at)], 8);
            // Put back in host order before being taken as a double, so SetDouble then GetDouble
            // at one offset gives back the value in every byte order.
            bits = ConvertDouble(bits, m_ordering);
            double d;
            std::memcpy(&d, &bits, 8);
            ResultFloat(x, d);
            return;
        }
        case kGetFloat: {
            RequireCount(x, 1);
            const int32_t at = OffsetArg(x, 0);
            if (!Fits<uint32_t>(at)) return ResultInt(x, 0);
            uint32_t bits;
            std::memcpy(&bits, &m_data[static_cast<size_t>(at)], 4);
            bits = ConvertLong(bits, m_ordering);
            float f;
            std::memcpy(&f, &bits, 4);
            // The float is widened to a double for the result.
            ResultFloat(x, f);
            return;
        }
        case kGetString: {
            RequireCount(x, 1);
            const int32_t at = OffsetArg(x, 0);
            // Checking at against the size ensures the scan below starts inside the buffer.
            if (at < 0 || at >= size) return ResultInt(x, 0);
            // Up to the first zero byte, never including the buffer's last byte.
            size_t end = static_cast<size_t>(at);
            while (end < m_data.size() - 1 && m_data[end] != 0) ++end;
            ResultText(x, std::string_view(reinterpret_cast<const char*>(&m_data[static_cast<size_t>(at)]),
                                           end - static_cast<size_t>(at)));
            return;
        }
        case kSetWord:
        case kSetLong:
        case kSetByte: {
            RequireCount(x, 2);
            const int32_t at = OffsetArg(x, 0);
            const size_t width = member == kSetWord ? 2 : member == kSetLong ? 4 : 1;
            // Unlike the getters, an out-of-range setter raises. Example: 4 bytes, SetLong at 1
            // needs bytes 1 to 4, and 1 + 4 > 4 raises; the 64-bit sum cannot overflow.
            if (m_data.empty() || at < 0 || static_cast<uint64_t>(at) + width > m_data.size()) Raise(kErrArgumentType);
            const uint32_t v = static_cast<uint32_t>(NumberArg(x, 1));
            // The value is cut to the width: SetByte with 300 stores 44, and SetWord keeps the low
            // 16 bits.
            uint8_t* p = &m_data[static_cast<size_t>(at)];
            if (member == kSetWord) {
                const uint16_t w = ConvertWord(static_cast<uint16_t>(v), m_ordering);
                std::memcpy(p, &w, 2);
            } else if (member == kSetLong) {
                const uint32_t l = ConvertLong(v, m_ordering);
                std::memcpy(p, &l, 4);
            } else {
                *p = static_cast<uint8_t>(v);
            }
            return;
        }
        case kSetChar: {
            RequireCount(x, 2);
            const int32_t at = OffsetArg(x, 0);
            if (!Fits<uint8_t>(at)) Raise(kErrArgumentType);
            if (!ArgIsText(x, 1)) Raise(kErrArgumentType);
            const char* text = x.Arg(1).StringData();
            // Only the text's first character is stored; an empty text changes nothing.
            if (*text != '\0') m_data[static_cast<size_t>(at)] = static_cast<uint8_t>(*text);
            return;
        }
        case kSetDouble:
        case kSetFloat: {
            RequireCount(x, 2);
            const int32_t at = OffsetArg(x, 0);
            const bool isDouble = member == kSetDouble;
            if (m_data.empty() || !(isDouble ? Fits<uint64_t>(at) : Fits<uint32_t>(at))) Raise(kErrArgumentType);
            // Only a float value is accepted, so an integer such as 3 raises.
            if (x.Arg(1).Type() != VALUE_FLOAT) Raise(kErrArgumentType);
            const double d = x.Arg(1).Float();
            uint8_t* p = &m_data[static_cast<size_t>(at)];
            if (isDouble) {
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                bits = ConvertDouble(bits, m_ordering);
                std::memcpy(p, &bits, 8);
            } else {
                // SetFloat rounds to single precision before storing.
                const float f = static_cast<float>(d);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                bits = ConvertLong(bits, m_ordering);
                std::memcpy(p, &bits, 4);
            }
            return;
        }
        case kSetString: {
            // Checked before the argument count, so an empty buffer raises whatever was passed.
            if (m_data.empty()) Raise(kErrArgumentType);
            RequireCount(x, 2);
            const int32_t at = OffsetArg(x, 0);
            if (at < 0 || at >= size) Raise(kErrArgumentType);
            if (!ArgIsText(x, 1)) Raise(kErrArgumentType);
            const CValue& text = x.Arg(1);
            // An empty text writes nothing, not even a terminator.
            if (text.StringLength() == 0) return;
            // Cut to what fits; the last byte copied is always the terminator.
            const size_t n = std::min<size_t>(text.StringLength() + 1, m_data.size() - static_cast<size_t>(at));
            std::memcpy(&m_data[static_cast<size_t>(at)], text.StringData(), n);
            m_data[static_cast<size_t>(at) + n - 1] = 0;
            return;
        }
        case kSetByteOrdering: {
            // No argument, or the default one, goes back to little-endian, the host order.
            if (x.ArgCount() == 0 || x.ArgIsDefault(0)) {
                m_ordering = kLittleEndian;
                return;
            }
            const int32_t o = x.ArgInt(0);
            // Any value other than the three constants raises and leaves the order as it was.
            if (o != kBigEndian && o != kLittleEndian && o != kPdpEndian) Raise(kErrArgumentType);
            m_ordering = o;
            return;
        }
        case kGetByteOrdering: ResultInt(x, m_ordering); return;
        case kMoveData: {
            RequireCount(x, 3);
            for (int i = 0; i < 3; ++i) {
                // All three arguments must be given explicitly.
                if (x.ArgIsDefault(i)) Raise(kErrArgumentType);
            }
            const int64_t from = NumberArg(x, 0), to = NumberArg(x, 1), count = NumberArg(x, 2);
            // Both ranges must lie inside the buffer; comparing with size - count avoids the
            // addition. Example: size 10, from 2, to 6, count 5: 6 > 10 - 5, so the result is 0.
            if (size == 0 || from < 0 || to < 0 || count < 0 || from >= size || to >= size || from > size - count ||
                to > size - count)
                return ResultInt(x, 0);
            // memmove allows the source and destination ranges to overlap.
            std::memmove(&m_data[static_cast<size_t>(to)], &m_data[static_cast<size_t>(from)], static_cast<size_t>(count));
            ResultInt(x, 1);
            return;
        }
        case kCopyData: {
            auto* target = dynamic_cast<CIBinary*>(x.ArgObjectOfClassOr(0, kClassBinary, kErrArgumentType));
            // Source offset, target offset and count must all be given.
            for (int i = 1; i < 4; ++i) {
                if (x.ArgIsDefault(i)) Raise(kErrArgumentType);
            }
            const int64_t from = NumberArg(x, 1), to = NumberArg(x, 2);
            int64_t count = NumberArg(x, 3);
            if (from < 0 || from >= size || to < 0 || count < 0) return ResultInt(x, 0);
            // The count is cut to what the source holds. Example: 10 bytes, from 8, to 100, count
            // 5: count becomes 2 and a smaller target grows to 102 bytes.
            count = std::min(count, size - from);
            if (static_cast<uint64_t>(to + count) > kMaxBinary) return ResultInt(x, 0);
            std::vector<uint8_t> bytes(m_data.begin() + from, m_data.begin() + from + count);  // the target may be this
            std::vector<uint8_t>& out = target->m_data;
            try {
                // The target only grows, never shrinks, and bytes between its old end and to are
                // zero.
                if (out.size() < static_cast<size_t>(to + count)) out.resize(static_cast<size_t>(to + count), 0);
            } catch (const std::bad_alloc&) {
                return ResultInt(x, 0);
            }
            std::copy(bytes.begin(), bytes.end(), out.begin() + to);
            ResultInt(x, 1);
            return;
        }
        case kGetByteSize:
        case kGetCharSize: ResultInt(x, 1); return;
        case kGetWordSize: ResultInt(x, 2); return;
        case kGetLongSize:
        case kGetFloatSize: ResultInt(x, 4); return;
        case kGetDoubleSize: ResultInt(x, 8); return;
        case kGetStringSize: {
            // Any value but the default one counts by its text ("12" for 12).
            if (x.ArgIsDefault(0)) return ResultInt(x, 1);
            const CValue& v = x.Arg(0);
            // The terminator is counted: "abc" gives 4, and 12 gives 3.
            ResultInt(x, static_cast<int32_t>(v.Type() == VALUE_STRING ? v.StringLength() : std::strlen(x.ArgText(0))) + 1);
            return;
        }
        case kIsEqual: {
            auto* other = dynamic_cast<CIBinary*>(x.ArgObjectOfClassOr(0, kClassBinary, kErrArgumentType));
            // Equal means the same length and bytes, so two empty buffers are equal.
            ResultInt(x, other->m_data == m_data ? 1 : 0);
            return;
        }
        case kFind: {
            auto* pattern = dynamic_cast<CIBinary*>(x.ArgObjectOfClassOr(0, kClassBinary, kErrArgumentType));
            const int64_t start = x.ArgIsDefault(1) ? 0 : OffsetArg(x, 1);
            const std::vector<uint8_t>& p = pattern->m_data;
            const int64_t n = static_cast<int64_t>(p.size());
            // An empty pattern or buffer, a negative start or a pattern longer than the rest gives
            // -1. Example: 10 bytes, pattern of 3, start 8: 10 - 8 < 3 gives -1.
            if (n == 0 || size == 0 || start < 0 || size - start < n) return ResultInt(x, -1);
            auto it = std::search(m_data.begin() + start, m_data.end(), p.begin(), p.end());
            // The offset counts from the buffer's start, not from start.
            ResultInt(x, it == m_data.end() ? -1 : static_cast<int32_t>(it - m_data.begin()));
            return;
        }
        // Any other member number does nothing and sets no result.
        default: return;
    }
}

}  // namespace kestrel
