/*
 * Implements the out-of-line half of script values: allocating and growing shared text buffers,
 * the setters and copies that count references to texts, object handles and arrays, and the
 * conversions of a value to integer, double, float, text, object, function or truth. Most setters
 * first build or count the new content, then call Release, then write tag, flags and payload in
 * one store, so a failing allocation leaves the old value in place and a value set from what it
 * already holds keeps it alive. A handle whose object is gone reads as a number through Type(), so
 * each conversion checks m_type to give 0 instead of reading the handle pointer as a number.
 */
#include "lang/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "lang/function.h"
#include "lang/object.h"

namespace kestrel {

// ---- StrBuf ----

// A text holds at most a gigabyte: growing past it fails with error 15.
constexpr uint32_t kMaxText = 1u << 30;

// Capacity 0 becomes 1 so the terminator always fits; the block is the header up to data plus
// capacity bytes, and the caller owns the single reference.
StrBuf* StrBuf::MakeEmpty(uint32_t capacity) {
    if (capacity == 0) capacity = 1;
    if (capacity > kMaxText) Raise(kErrNoMemory);
    void* memory = std::malloc(offsetof(StrBuf, data) + capacity);
    if (memory == nullptr) Raise(kErrNoMemory);
    auto* buf = static_cast<StrBuf*>(memory);
    buf->refs = 1;
    buf->length = 0;
    buf->capacity = capacity;
    buf->data[0] = '\0';
    return buf;
}

// Checked before the 32-bit cast so a huge view cannot wrap; capacity is length, terminator and
// extra, e.g. "42" with extra 16 gives 19.
StrBuf* StrBuf::Make(std::string_view text, uint32_t extraCapacity) {
    if (text.size() + extraCapacity >= kMaxText) Raise(kErrNoMemory);
    StrBuf* buf = MakeEmpty(static_cast<uint32_t>(text.size()) + 1 + extraCapacity);
    if (!text.empty()) std::memcpy(buf->data, text.data(), text.size());  // an empty view may hold null
    buf->data[text.size()] = '\0';
    buf->length = static_cast<uint32_t>(text.size());
    return buf;
}

// Returns early only for a sole owner with capacity above length, which leaves room for the
// terminator; a sole owner is reallocated in place, while a null or shared buffer is replaced by a
// fresh copy.
void StrBuf::Reserve(StrBuf*& buf, uint32_t length) {
    if (length >= kMaxText) Raise(kErrNoMemory);
    if (buf != nullptr && buf->refs == 1 && buf->capacity > length) return;
    // Grow by half again so that appending in a loop stays linear.
    uint64_t want = static_cast<uint64_t>(length) + 1;
    // Only a sole owner grows by half: capacity 20 asked for length 25 becomes max(26, 30) = 30; a
    // shared copy gets just length + 1.
    if (buf != nullptr && buf->refs == 1) want = std::max<uint64_t>(want, static_cast<uint64_t>(buf->capacity) * 3 / 2);
    want = std::min<uint64_t>(want, kMaxText);
    StrBuf* grown;
    if (buf != nullptr && buf->refs == 1) {
        void* memory = std::realloc(static_cast<void*>(buf), offsetof(StrBuf, data) + want);
        if (memory == nullptr) Raise(kErrNoMemory);
        grown = static_cast<StrBuf*>(memory);
        grown->capacity = static_cast<uint32_t>(want);
    } else {
        grown = MakeEmpty(static_cast<uint32_t>(want));
        if (buf != nullptr) {
            // Copying length + 1 bytes carries the terminator; the caller then writes past the old
            // length.
            std::memcpy(grown->data, buf->data, buf->length + 1);
            grown->length = buf->length;
            // Drops only this value's reference; the other holders keep the old buffer.
            buf->Release();
        }
    }
    buf = grown;
}


// ---- CValue ----


void CValue::ReleaseSlow() {
    // Borrowed and null texts own nothing. A handle is freed only when its last value lets go and
    // its object is already destroyed. The tag is not reset here; callers write a new value right
    // after.
    switch (m_type) {
        case VALUE_STRING:
            if (!(m_flags & 1) && m_u.buf != nullptr) m_u.buf->Release();
            break;
        case VALUE_OBJECT: {
            ObjectHandle* h = m_u.handle;
            if (--h->refs == 0 && h->object == nullptr) delete h;
            break;
        }
        case VALUE_ARRAY: m_u.array->Release(); break;
        default: break;
    }
}

namespace {
uint64_t Bits(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}  // namespace

void CValue::SetString(const char* text) {
    // A null pointer gives a null string: StringData reads "" and Truth gives false.
    if (text == nullptr) {
        Release();
        Write(VALUE_STRING, 0, 0);
        return;
    }
    SetString(std::string_view(text));
}

void CValue::SetString(std::string_view text) {
    // The copy is made before Release, so text pointing into this value's own buffer is still
    // readable, and a failing allocation leaves the value unchanged.
    StrBuf* buf = StrBuf::Make(text);
    Release();
    Write(VALUE_STRING, 0, Bits(buf));
}

void CValue::SetBorrowedString(const char* text) {
    Release();
    // Flag bit 0 is set only for a non-null pointer, so a null borrowed text is the same as a null
    // owned one.
    Write(VALUE_STRING, text != nullptr ? 1 : 0, Bits(text));
}

void CValue::SetEmptyString(uint32_t capacity) {
    // Capacity 0 gives a null string instead of a buffer.
    StrBuf* buf = capacity >= 1 ? StrBuf::MakeEmpty(capacity) : nullptr;
    Release();
    Write(VALUE_STRING, 0, Bits(buf));
}

void CValue::SetStringBuf(StrBuf* buf) {
    Release();
    // The caller's reference is taken over, not counted again.
    Write(VALUE_STRING, 0, Bits(buf));
}

void CValue::SetObject(CIBaseClassImpl* object) {
    // A null object is stored as the integer 0, the same as a deleted one.
    if (object == nullptr) {
        SetInt(0);
        return;
    }
    ObjectHandle* h = object->Handle();
    ++h->refs;
    Release();
    Write(VALUE_OBJECT, 0, Bits(h));
}

void CValue::SetFunction(FunctionInfo* function) {
    // Functions are not reference-counted: VALUE_FUNCTION is not in the reference tags.
    Release();
    Write(VALUE_FUNCTION, 0, Bits(function));
}

void CValue::SetArray(CArrayValue* array) {
    // Counting before Release keeps an array alive when a value is set to the array it already
    // holds its last reference to.
    array->AddRef();
    Release();
    Write(VALUE_ARRAY, 0, Bits(array));
}

void CValue::SetDefault() {
    Release();
    Write(VALUE_DEFAULT, 0, static_cast<uint32_t>(kDefaultInt));
}

void CValue::CopyFromSlow(const CValue& source) {
    // The source's reference is counted before this value's content is released, so copying from a
    // value that shares the same buffer, handle or array never frees it midway.
    if (&source == this) return;
    switch (source.m_type) {
        case VALUE_STRING:
            if (!(source.m_flags & 1) && source.m_u.buf != nullptr) ++source.m_u.buf->refs;
            break;
        case VALUE_OBJECT: ++source.m_u.handle->refs; break;
        case VALUE_ARRAY: source.m_u.array->AddRef(); break;
        default: break;
    }
    Release();
    // A borrowed text becomes the value's own: its owner may change it later.
    if (source.m_type == VALUE_STRING && (source.m_flags & 1)) {
        Write(VALUE_STRING, 0, Bits(StrBuf::Make(source.m_u.borrowed)));
        return;
    }
    CopyBits(source);
}

void CValue::Assign(const CValue& source) {
    // Assignment targets raise, and a handle whose object is gone is stored as the plain integer 0
    // instead of being shared.
    if (source.IsTarget()) Raise(kErrBadValue);
    if (source.m_type == VALUE_OBJECT && source.m_u.handle->object == nullptr) {
        SetInt(0);
        return;
    }
    CopyFrom(source);
}

// ---- conversions ----

size_t FormatInt(int32_t i, char* out) {
    // Eleven characters hold the longest integer, "-2147483648", and the terminator makes twelve
    // bytes.
    char* end = std::to_chars(out, out + 11, i).ptr;
    *end = '\0';
    return static_cast<size_t>(end - out);
}
// Six significant digits: 2.5 gives "2.5", 1234567.0 gives "1.23457e+06".
void FormatFloat(double d, char* out) { std::snprintf(out, 48, "%g", d); }

int32_t TruncateToInt(double d) {
    // The negated test also sends NaN to kDefaultInt; bounds are exclusive, so 2147483647.9 gives
    // 2147483647 and 2147483648.0 gives kDefaultInt.
    if (!(d > -2147483649.0 && d < 2147483648.0)) return kDefaultInt;
    return static_cast<int32_t>(d);
}

// Skips white space, takes one sign and the digits, and ignores the rest: "12px" gives 12, "abc"
// and "-" give 0.
int32_t ParseLeadingInt(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Capping at 2^31 inside the loop keeps value * 10 from overflowing on long digit runs;
        // "99999999999" ends at 2147483647, its negative at -2147483648.
        if (value > 0x80000000ll) value = 0x80000000ll;  // saturates like the C library
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFll) value = 0x7FFFFFFFll;
    return static_cast<int32_t>(value);
}

double ParseLeadingFloat(const char* text) {
    if (text == nullptr) return 0.0;
    // Only the plain decimal form: sign, digits, point, digits, exponent.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const char* start = p;
    if (*p == '-' || *p == '+') ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
    }
    // No digits at all (empty, ".", "-.") gives 0.0; ".5" passes.
    if (p == digits || (p == digits + 1 && *digits == '.')) return 0.0;
    // An exponent is taken only when digits follow: "1e" and "1e+" parse as 1.
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '-' || *e == '+') ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') ++e;
            p = e;
        }
    }
    // Only the measured span reaches strtod, so forms such as "0x10" stop at "0"; short spans are
    // copied on the stack.
    char small[64];
    size_t n = static_cast<size_t>(p - start);
    if (n < sizeof small) {
        std::memcpy(small, start, n);
        small[n] = '\0';
        return std::strtod(small, nullptr);
    }
    std::string copy(start, n);
    return std::strtod(copy.c_str(), nullptr);
}

int32_t CValue::GetInt() const {
    switch (Type()) {
        // A deleted object's payload is a pointer, so it reads as 0.
        case VALUE_INTEGER: return m_type == VALUE_OBJECT ? 0 : m_u.i;
        case VALUE_FLOAT: return TruncateToInt(m_u.d);
        case VALUE_STRING: return ParseLeadingInt(StringData());
        case VALUE_OBJECT:
        case VALUE_FUNCTION: Raise(kErrNotANumber);
        case VALUE_DEFAULT: return kDefaultInt;
        case VALUE_ARRAY: return 0;
        default: Raise(kErrBadValue);
    }
}

double CValue::GetDouble() const {
    switch (Type()) {
        case VALUE_INTEGER: return m_type == VALUE_OBJECT ? 0.0 : m_u.i;
        case VALUE_FLOAT: return m_u.d;
        case VALUE_STRING: return ParseLeadingFloat(StringData());
        case VALUE_OBJECT: Raise(kErrNotANumber);
        // Unlike GetInt, functions and arrays give 0.0 here.
        case VALUE_FUNCTION:
        case VALUE_ARRAY: return 0.0;
        case VALUE_DEFAULT: return kDefaultDouble;
        default: Raise(kErrBadValue);
    }
}

// An omitted argument gives kDefaultFloat rather than a narrowed kDefaultDouble, and a function
// raises here although GetDouble gives 0.
float CValue::GetSingle() const {
    switch (Type()) {
        case VALUE_DEFAULT: return kDefaultFloat;
        case VALUE_FUNCTION: Raise(kErrNotANumber);
        default: return static_cast<float>(GetDouble());
    }
}

const char* CValue::GetText(char* scratch) const {
    switch (Type()) {
        case VALUE_INTEGER:
            FormatInt(m_type == VALUE_OBJECT ? 0 : m_u.i, scratch);
            return scratch;
        case VALUE_FLOAT: FormatFloat(m_u.d, scratch); return scratch;
        // A string returns its own text, valid only until the value changes; a null string gives
        // "".
        case VALUE_STRING: return StringData();
        case VALUE_OBJECT:
        case VALUE_FUNCTION: Raise(kErrNotANumber);
        case VALUE_DEFAULT: return kDefaultText;
        case VALUE_UNDEFINED:
        case VALUE_NEW_MEMBER:
        case VALUE_NEW_ARRAY:
        case VALUE_NEW_MEMBER_ARRAY:
        case VALUE_ARRAY_ELEMENT: Raise(kErrBadValue);
        default: return "";
    }
}

CIBaseClassImpl* CValue::GetObject() const {
    CIBaseClassImpl* object = GetObjectLenient();
    if (object == nullptr) Raise(kErrNullObject);
    return object;
}

CIBaseClassImpl* CValue::GetObjectLenient() const {
    // Assignment targets and omitted arguments raise kErrBadValue before the type test.
    if (m_type >= VALUE_UNDEFINED && m_type <= VALUE_DEFAULT) Raise(kErrBadValue);
    // A value whose object was deleted is the integer 0, which is no object.
    if (Type() != VALUE_OBJECT) Raise(kErrNotANumber);
    return m_u.handle->object;
}

FunctionInfo* CValue::GetFunction() const {
    // Anything that is not an assignment target but no function, an omitted argument included,
    // raises kErrNotAFunction.
    if (IsTarget()) Raise(kErrBadValue);
    if (m_type != VALUE_FUNCTION) Raise(kErrNotAFunction);
    return m_u.function;
}

bool CValue::IsObjectOfClass(uint32_t classCode) const {
    // Through Object(), non-objects and deleted objects give false without raising.
    CIBaseClassImpl* object = Object();
    return object != nullptr && object->ClassCode() == classCode;
}

bool CValue::Truth() const {
    switch (Type()) {
        case VALUE_INTEGER: return m_type == VALUE_OBJECT ? false : m_u.i != 0;
        case VALUE_OBJECT:
        case VALUE_FUNCTION:
        case VALUE_ARRAY: return true;
        case VALUE_FLOAT: return m_u.d != 0.0;
        // Only the first character counts: "0" and "0.5" are false, while "" and "10" are true.
        case VALUE_STRING: return m_u.p != nullptr && StringData()[0] != '0';
        default: Raise(kErrBadValue);
    }
}

// The number an object or function stands for when it meets a number: its identity.
static int32_t IdentityNumber(const CValue& v) {
    // Only called for live objects and functions.
    if (v.RawType() == VALUE_FUNCTION) return v.Function()->identity;
    return static_cast<int32_t>(v.Handle()->identity);
}

void CValue::ToFloatInPlace() {
    switch (Type()) {
        // Objects and functions become their identity number; arrays raise.
        case VALUE_INTEGER: SetFloat(m_type == VALUE_OBJECT ? 0.0 : m_u.i); return;
        case VALUE_FLOAT: return;
        case VALUE_STRING: SetFloat(ParseLeadingFloat(StringData())); return;
        case VALUE_OBJECT:
        case VALUE_FUNCTION: SetFloat(IdentityNumber(*this)); return;
        case VALUE_ARRAY: Raise(kErrArrayAsNumber);
        default: Raise(kErrBadValue);
    }
}

void CValue::ToIntInPlace() {
    switch (Type()) {
        case VALUE_INTEGER: SetInt(m_type == VALUE_OBJECT ? 0 : m_u.i); return;
        case VALUE_FLOAT: SetInt(TruncateToInt(m_u.d)); return;
        // Strings become 0 here without being parsed, unlike GetInt.
        case VALUE_STRING: SetInt(0); return;
        case VALUE_OBJECT:
        case VALUE_FUNCTION: SetInt(IdentityNumber(*this)); return;
        case VALUE_ARRAY: Raise(kErrArrayAsNumber);
        default: Raise(kErrBadValue);
    }
}

void CValue::ToTextInPlace() {
    char buffer[48];
    switch (Type()) {
        case VALUE_INTEGER: {
            // Room to grow: a converted number is usually appended to next.
            FormatInt(m_type == VALUE_OBJECT ? 0 : m_u.i, buffer);
            // "-5" gets capacity 2 + 1 + 16 = 19.
            StrBuf* buf = StrBuf::Make(buffer, 16);
            Release();
            Write(VALUE_STRING, 0, Bits(buf));
            return;
        }
        case VALUE_FLOAT: FormatFloat(m_u.d, buffer); break;
        case VALUE_STRING:
            // An owned text stays as it is; a borrowed one is copied so the value owns its text.
            if (m_flags & 1) SetString(m_u.borrowed);
            return;
        case VALUE_OBJECT:
        case VALUE_FUNCTION: Raise(kErrNotANumber);
        case VALUE_ARRAY: Raise(kErrArrayAsNumber);
        default: Raise(kErrBadValue);
    }
    SetString(std::string_view(buffer));
}

}  // namespace kestrel
