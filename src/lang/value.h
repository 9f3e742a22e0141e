// Script values. A `CValue` is a type tag, a flags word and an 8-byte payload: integer, double,
// text, object, function or array. Texts are reference-counted buffers (copies are cheap;
// writes copy when shared); objects are held through weak handles, so a value whose object was
// deleted reads as the integer 0; arrays are reference-counted and shaped on first use.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>
#include <vector>

#include "lang/error.h"

namespace kestrel {

class CIBaseClassImpl;
struct FunctionInfo;
class CArrayValue;
class CInterpretor;

enum ValueType : uint32_t {
    VALUE_INTEGER = 0,
    VALUE_FLOAT = 1,
    VALUE_STRING = 2,
    VALUE_OBJECT = 3,
    VALUE_FUNCTION = 4,
    VALUE_ARRAY = 5,
    VALUE_UNDEFINED = 6,         // unset: a variable or element never written
    VALUE_NEW_MEMBER = 7,        // a member of a script object that does not exist yet
    VALUE_NEW_ARRAY = 8,         // an array variable that does not exist yet
    VALUE_NEW_MEMBER_ARRAY = 9,  // a member array that does not exist yet
    VALUE_ARRAY_ELEMENT = 10,    // an element of an existing array that was never written
    VALUE_DEFAULT = 11,          // an omitted argument
};

inline constexpr int32_t kDefaultInt = static_cast<int32_t>(0x80000000u);
inline constexpr double kDefaultDouble = -9999999999.0;
inline constexpr float kDefaultFloat = -99999.0f;
inline constexpr const char* kDefaultText = "Default string";

// A shared text buffer. `length` excludes the terminating zero that always follows the text.
struct StrBuf {
    uint32_t refs;
    uint32_t length;
    uint32_t capacity;  // bytes of data[], the terminator included
    char data[1];

    static StrBuf* Make(std::string_view text, uint32_t extraCapacity = 0);
    static StrBuf* MakeEmpty(uint32_t capacity);
    // Makes `*buf` writable (copying it when shared) with room for `length` bytes of text.
    static void Reserve(StrBuf*& buf, uint32_t length);
    void Release() {
        if (--refs == 0) std::free(this);
    }
};

// The weak handle through which values refer to an object. It outlives the object for as long
// as values hold it; `object` is null once the object is destroyed.
struct ObjectHandle {
    CIBaseClassImpl* object;
    uint32_t refs;      // the number of values that refer to the object
    uint32_t identity;  // a unique nonzero number, the object's value as an integer
};

// Values are always written whole (tag, flags and payload in one 16-byte store), so that a
// value read right after it was written is forwarded from the store instead of stalling.
class alignas(16) CValue {
public:
    CValue() { Write(VALUE_INTEGER, 0); }
    explicit CValue(int32_t i) { Write(VALUE_INTEGER, static_cast<uint32_t>(i)); }
    CValue(const CValue& other) {
        Write(VALUE_INTEGER, 0);
        CopyFrom(other);
    }
    CValue(CValue&& other) noexcept {
        CopyBits(other);
        other.Write(VALUE_INTEGER, 0);
    }
    CValue& operator=(const CValue& other) {
        if (this != &other) {
            CValue copy(other);
            Swap(copy);
        }
        return *this;
    }
    CValue& operator=(CValue&& other) noexcept {
        if (this != &other) {
            Release();
            CopyBits(other);
            other.Write(VALUE_INTEGER, 0);
        }
        return *this;
    }
    __attribute__((always_inline)) ~CValue() {
        if (__builtin_expect(HoldsReference(), 0)) ReleaseSlow();
    }
    void Swap(CValue& other) noexcept {
        CValue t;
        t.CopyBits(*this);
        CopyBits(other);
        other.CopyBits(t);
        t.Write(VALUE_INTEGER, 0);
    }

    // The tag; a value whose object was deleted reads as an integer.
    ValueType Type() const {
        if (m_type == VALUE_OBJECT && m_u.handle->object == nullptr) return VALUE_INTEGER;
        return static_cast<ValueType>(m_type);
    }
    ValueType RawType() const { return static_cast<ValueType>(m_type); }
    uint32_t Flags() const { return m_flags; }
    bool IsInt() const { return m_type == VALUE_INTEGER; }
    bool IsFloat() const { return m_type == VALUE_FLOAT; }
    bool IsString() const { return m_type == VALUE_STRING; }
    bool IsDefault() const { return m_type == VALUE_DEFAULT; }
    bool IsTarget() const { return m_type >= VALUE_UNDEFINED && m_type <= VALUE_ARRAY_ELEMENT; }
    bool HoldsReference() const { return m_type < 32 && ((kReferenceTags >> m_type) & 1) != 0; }

    // Raw payload access for the fast paths (the tag must be checked first).
    int32_t Int() const { return m_u.i; }
    double Float() const { return m_u.d; }
    FunctionInfo* Function() const { return m_u.function; }
    CArrayValue* Array() const { return m_u.array; }
    ObjectHandle* Handle() const { return m_u.handle; }
    // The object, or null when the value is no (live) object.
    CIBaseClassImpl* Object() const { return m_type == VALUE_OBJECT ? m_u.handle->object : nullptr; }
    // The text of a string value ("" for a null string); only for VALUE_STRING.
    const char* StringData() const {
        if (m_u.p == nullptr) return "";
        return (m_flags & 1) ? m_u.borrowed : m_u.buf->data;
    }
    uint32_t StringLength() const {
        if (m_u.p == nullptr) return 0;
        return (m_flags & 1) ? static_cast<uint32_t>(std::strlen(m_u.borrowed)) : m_u.buf->length;
    }
    bool StringIsNull() const { return m_u.p == nullptr; }
    bool StringBorrowed() const { return (m_flags & 1) != 0; }

    // ---- setters: release what the value held, then take the new content ----
    void Release() {
        if (__builtin_expect(HoldsReference(), 0)) ReleaseSlow();
        Write(VALUE_INTEGER, 0);
    }
    // A result slot that no member has written yet: the integer 0 with a mark that every
    // write clears.
    void SetPendingResult() {
        if (__builtin_expect(HoldsReference(), 0)) ReleaseSlow();
        Write(VALUE_INTEGER, kPendingResultFlag, 0);
    }
    bool IsPendingResult() const { return m_type == VALUE_INTEGER && m_flags == kPendingResultFlag; }
    __attribute__((always_inline)) void SetInt(int32_t i) {
        if (__builtin_expect(HoldsReference(), 0)) ReleaseSlow();
        Write(VALUE_INTEGER, static_cast<uint32_t>(i));
    }
    __attribute__((always_inline)) void SetFloat(double d) {
        if (__builtin_expect(HoldsReference(), 0)) ReleaseSlow();
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Write(VALUE_FLOAT, bits);
    }
    // The same for a value known to hold no reference: the old content is not read.
    void OverwriteInt(int32_t i) { Write(VALUE_INTEGER, static_cast<uint32_t>(i)); }
    void OverwriteFloat(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Write(VALUE_FLOAT, bits);
    }
    // A copy of the text (null stays null).
    void SetString(const char* text);
    void SetString(std::string_view text);
    // Keeps the pointer: somebody else owns the text (a literal, an object's buffer).
    void SetBorrowedString(const char* text);
    // An owned empty text with room for `capacity` bytes (no buffer below 1).
    void SetEmptyString(uint32_t capacity);
    void SetStringBuf(StrBuf* buf);  // takes one reference
    void SetObject(CIBaseClassImpl* object);  // null gives the integer 0
    void SetFunction(FunctionInfo* function);
    void SetArray(CArrayValue* array);  // counts a reference
    void SetDefault();
    void SetTarget(ValueType tag, int32_t payload) {
        Release();
        Write(tag, 0, static_cast<uint32_t>(payload));
    }
    // Script assignment: every tag but the assignment targets is copied.
    void Assign(const CValue& source);
    // Copies any tag (targets included), for moving values around inside the runtime.
    __attribute__((always_inline)) void CopyFrom(const CValue& source) {
        if (!HoldsReference()) {
            if (!source.HoldsReference()) {
                CopyBits(source);  // numbers and the other plain tags: one 16-byte copy
                return;
            }
            if (source.m_type == VALUE_OBJECT) {
                ++source.m_u.handle->refs;
                CopyBits(source);
                return;
            }
        }
        CopyFromSlow(source);
    }
    void CopyFromSlow(const CValue& source);

    // ---- conversions ----
    int32_t GetInt() const;
    double GetDouble() const;
    float GetSingle() const;
    // Integers and floats are formatted into `scratch` (at least 48 bytes); the result stays
    // valid while the value and the scratch buffer do.
    const char* GetText(char* scratch) const;
    CIBaseClassImpl* GetObject() const;         // errors 41, 18, 32
    CIBaseClassImpl* GetObjectLenient() const;  // errors 41, 18; null passes
    FunctionInfo* GetFunction() const;          // errors 41, 40
    bool IsObjectOfClass(uint32_t classCode) const;
    // Truth for && and ||.
    bool Truth() const;
    void ToFloatInPlace();
    void ToIntInPlace();
    void ToTextInPlace();

    // Writable string buffer (copy on write), for in-place text building.
    StrBuf*& MutableBuf() { return m_u.buf; }

private:
    static constexpr uint32_t kPendingResultFlag = 0x80000000u;
    static constexpr uint32_t kReferenceTags = (1u << VALUE_STRING) | (1u << VALUE_OBJECT) | (1u << VALUE_ARRAY);
    void ReleaseSlow();
    // The whole value in one store: tag and flags in the first 8 bytes, the payload after.
    void Write(uint64_t typeAndFlags, uint64_t payload) {
#if defined(__SSE2__)
        _mm_store_si128(reinterpret_cast<__m128i*>(this),
                        _mm_set_epi64x(static_cast<long long>(payload), static_cast<long long>(typeAndFlags)));
#else
        m_type = static_cast<uint32_t>(typeAndFlags);
        m_flags = static_cast<uint32_t>(typeAndFlags >> 32);
        m_u.i64 = static_cast<int64_t>(payload);
#endif
    }
    void Write(uint32_t type, uint32_t flags, uint64_t payload) {
        Write(type | (static_cast<uint64_t>(flags) << 32), payload);
    }
    void CopyBits(const CValue& other) {
#if defined(__SSE2__)
        _mm_store_si128(reinterpret_cast<__m128i*>(this), _mm_load_si128(reinterpret_cast<const __m128i*>(&other)));
#else
        m_type = other.m_type;
        m_flags = other.m_flags;
        m_u = other.m_u;
#endif
    }
    friend class CArrayValue;

    uint32_t m_type;
    uint32_t m_flags;  // bit 0: the text is borrowed
    union Payload {
        int32_t i;
        int64_t i64;
        double d;
        void* p;
        StrBuf* buf;
        const char* borrowed;
        ObjectHandle* handle;
        FunctionInfo* function;
        CArrayValue* array;
    } m_u;
};

// Formats like the runtime's "%g" and decimal conversions.
size_t FormatInt(int32_t i, char* out);    // at least 12 bytes; the length
void FormatFloat(double d, char* out);     // at least 48 bytes
// The leading decimal integer (0 when none) and the leading decimal floating-point number.
int32_t ParseLeadingInt(const char* text);
double ParseLeadingFloat(const char* text);
// Float to integer as the x86 conversion does: truncation, and 0x80000000 when out of range.
int32_t TruncateToInt(double d);

// ---- arrays ----

class CArrayValue;

// Every array of a run, by its index from 1. At the end of a run the table frees what is left
// (arrays that refer to themselves included); releases then no longer touch arrays.
class CArrayTable {
public:
    ~CArrayTable() { Clear(); }
    CArrayValue* Create();  // a new, unshaped array with no references yet
    void Remove(CArrayValue* array);
    void Clear();
    bool ShuttingDown() const { return m_shuttingDown; }
    size_t Count() const { return m_count; }

private:
    std::vector<CArrayValue*> m_slots{nullptr};  // slot 0 stands for no array
    std::vector<uint32_t> m_free;
    size_t m_count = 0;
    bool m_shuttingDown = false;
};

class CArrayValue {
public:
    static constexpr int kMaxDimensions = 10;
    static constexpr uint32_t kSizeLimit = 0x1fffffff;

    explicit CArrayValue(CArrayTable* table) : m_table(table) {}
    ~CArrayValue();

    void AddRef() { ++m_refs; }
    void Release();  // frees the array when the last value lets go
    uint32_t Refs() const { return m_refs; }

    uint32_t Dimensions() const { return m_dimensions; }
    uint32_t Size(int dimension) const { return m_sizes[dimension]; }
    // The element at the indices, the array shaped or grown as needed (errors 14, 45, 66, 15).
    CValue& Element(const int32_t* indices, int count) {
        if (CValue* e = Existing(indices, count)) return *e;
        return m_elements[FlatIndex(indices, count)];
    }
    // The element if it is within the current shape, else null (no growth).
    CValue* Existing(const int32_t* indices, int count) {
        if (m_dimensions == 1 && count == 1) {
            return static_cast<uint32_t>(indices[0]) < m_sizes[0] ? &m_elements[static_cast<size_t>(indices[0])] : nullptr;
        }
        if (m_dimensions == 2 && count == 2) {
            if (static_cast<uint32_t>(indices[0]) >= m_sizes[0] || static_cast<uint32_t>(indices[1]) >= m_sizes[1])
                return nullptr;
            return &m_elements[static_cast<size_t>(indices[0]) + static_cast<size_t>(indices[1]) * m_sizes[0]];
        }
        return ExistingSlow(indices, count);
    }
    CValue* ExistingSlow(const int32_t* indices, int count);
    size_t ElementCount() const { return m_elements.size(); }
    CValue& At(size_t flat) { return m_elements[flat]; }

    // Whether some element may hold a text, an object or an array. Whoever writes an element
    // through Element() or At() reports the new content with NoteStored(). While no element can
    // hold a reference, a number is stored without reading the old element first, so that a
    // large array is written at memory speed.
    void NoteStored(const CValue& e) {
        if (e.HoldsReference()) m_mayHoldReferences = true;
    }
    void StoreInt(const int32_t* indices, int count, int32_t i) {
        CValue& e = Element(indices, count);
        if (m_mayHoldReferences) {
            e.SetInt(i);
        } else {
            e.OverwriteInt(i);
        }
    }
    // The element of a one-dimensional array when it exists and holds no reference, else null.
    CValue* PlainElement(int32_t index) {
        if (m_dimensions != 1 || m_mayHoldReferences || static_cast<uint32_t>(index) >= m_sizes[0]) return nullptr;
        return &m_elements[static_cast<size_t>(index)];
    }
    void StoreFloat(const int32_t* indices, int count, double d) {
        CValue& e = Element(indices, count);
        if (m_mayHoldReferences) {
            e.SetFloat(d);
        } else {
            e.OverwriteFloat(d);
        }
    }
    void Clear();  // releases every element (used at shutdown)

    uint32_t m_slot = 0;  // index in the interpreter's array table

private:
    size_t FlatIndex(const int32_t* indices, int count);
    void Shape(const int32_t* indices, int count);
    void Grow(const int32_t* indices, int count);

    CArrayTable* m_table;
    uint32_t m_refs = 0;
    uint32_t m_dimensions = 0;
    uint32_t m_sizes[kMaxDimensions] = {};
    bool m_mayHoldReferences = false;
    std::vector<CValue> m_elements;  // unset elements hold VALUE_UNDEFINED
};

// ---- operators on values (the result replaces the left value) ----
void OpAdd(CValue& l, const CValue& r);
void OpSub(CValue& l, const CValue& r);
void OpMul(CValue& l, const CValue& r);
void OpDiv(CValue& l, const CValue& r);
void OpMod(CValue& l, const CValue& r);
void OpShl(CValue& l, const CValue& r);
void OpShr(CValue& l, const CValue& r);
void OpAnd(CValue& l, const CValue& r);
void OpOr(CValue& l, const CValue& r);
void OpXor(CValue& l, const CValue& r);
void OpLess(CValue& l, const CValue& r);
void OpLessEq(CValue& l, const CValue& r);
void OpGreater(CValue& l, const CValue& r);
void OpGreaterEq(CValue& l, const CValue& r);
void OpEq(CValue& l, const CValue& r);
void OpNotEq(CValue& l, const CValue& r);
bool ValuesEqual(const CValue& l, const CValue& r);  // the identity comparison of == and Switch
void OpNegate(CValue& v);
void OpNot(CValue& v);
void OpComplement(CValue& v);

}  // namespace kestrel
