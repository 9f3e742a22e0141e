// The binary and unary operators on values: the coercion step for mixed types (which depends
// on the operator family), then the operation itself. The evaluator inlines the integer and
// float cases and calls these for everything else.
#include <cmath>
#include <cstring>

#include "lang/function.h"
#include "lang/object.h"
#include "lang/value.h"

namespace kestrel {
namespace {

bool IsObjectLike(ValueType t) { return t == VALUE_OBJECT || t == VALUE_FUNCTION; }

// The error for operands that no coercion accepts: strings, then objects, then arrays.
[[noreturn]] void MixError(ValueType a, ValueType b) {
    if (a == VALUE_STRING || b == VALUE_STRING) Raise(kErrStringInArithmetic);
    if (IsObjectLike(a) || IsObjectLike(b)) Raise(kErrNotANumber);
    if (a == VALUE_ARRAY || b == VALUE_ARRAY) Raise(kErrArrayOperand);
    Raise(kErrBadValue);
}

// The same without the string case (text and identity coercions handle strings themselves).
[[noreturn]] void NonStringError(ValueType a, ValueType b) {
    if (IsObjectLike(a) || IsObjectLike(b)) Raise(kErrNotANumber);
    if (a == VALUE_ARRAY || b == VALUE_ARRAY) Raise(kErrArrayOperand);
    Raise(kErrBadValue);
}

// Converts one side to text in place for the text coercion.
void ToText(CValue& v) {
    switch (v.Type()) {
        case VALUE_INTEGER:
        case VALUE_FLOAT:
        case VALUE_STRING: v.ToTextInPlace(); return;
        case VALUE_OBJECT:
        case VALUE_FUNCTION: Raise(kErrNotANumber);
        case VALUE_ARRAY: Raise(kErrArrayAsNumber);
        default: Raise(kErrBadValue);
    }
}

// Arithmetic coercion (* / %). Afterwards both sides have the same numeric type.
void ArithmeticCoerce(CValue& l, CValue& r) {
    ValueType a = l.Type(), b = r.Type();
    if (a == b) {
        if (a == VALUE_INTEGER || a == VALUE_FLOAT) {
            if (l.RawType() == VALUE_OBJECT) l.SetInt(0);
            if (r.RawType() == VALUE_OBJECT) r.SetInt(0);
            return;
        }
        MixError(a, b);
    }
    if (a == VALUE_INTEGER && b == VALUE_FLOAT) return l.SetFloat(l.GetInt());
    if (a == VALUE_FLOAT && b == VALUE_INTEGER) return r.SetFloat(r.GetInt());
    MixError(a, b);
}

// Integer coercion (<< >> & | ^): both sides become integers.
void IntegerCoerce(CValue& l, CValue& r) {
    ValueType a = l.Type(), b = r.Type();
    bool numeric = (a == VALUE_INTEGER || a == VALUE_FLOAT) && (b == VALUE_INTEGER || b == VALUE_FLOAT);
    if (!numeric) MixError(a, b);
    if (a == VALUE_FLOAT || l.RawType() == VALUE_OBJECT) l.SetInt(l.GetInt());
    if (b == VALUE_FLOAT || r.RawType() == VALUE_OBJECT) r.SetInt(r.GetInt());
}

// Text coercion (+ - < <= > >=). Returns the common type.
ValueType TextCoerce(CValue& l, CValue& r) {
    ValueType a = l.Type(), b = r.Type();
    if (l.RawType() == VALUE_OBJECT && a == VALUE_INTEGER) l.SetInt(0);
    if (r.RawType() == VALUE_OBJECT && b == VALUE_INTEGER) r.SetInt(0);
    if (a == b) return a;
    if (a == VALUE_INTEGER && b == VALUE_FLOAT) {
        l.SetFloat(l.Int());
        return VALUE_FLOAT;
    }
    if (a == VALUE_FLOAT && b == VALUE_INTEGER) {
        r.SetFloat(r.Int());
        return VALUE_FLOAT;
    }
    if (a == VALUE_STRING || b == VALUE_STRING) {
        ToText(l);
        ToText(r);
        return VALUE_STRING;
    }
    NonStringError(a, b);
}

// Identity coercion (== != and Switch): objects and functions compare by identity.
ValueType IdentityCoerce(CValue& l, CValue& r) {
    ValueType a = l.Type(), b = r.Type();
    if (l.RawType() == VALUE_OBJECT && a == VALUE_INTEGER) l.SetInt(0);
    if (r.RawType() == VALUE_OBJECT && b == VALUE_INTEGER) r.SetInt(0);
    if (a == b) return a;
    if (a == VALUE_STRING || b == VALUE_STRING) return TextCoerce(l, r);
    auto numberOrObject = [](ValueType t) {
        return t == VALUE_INTEGER || t == VALUE_FLOAT || t == VALUE_OBJECT || t == VALUE_FUNCTION;
    };
    if (numberOrObject(a) && numberOrObject(b)) {
        if (IsObjectLike(a)) l.ToIntInPlace();
        if (IsObjectLike(b)) r.ToIntInPlace();
        a = l.Type();
        b = r.Type();
        if (a == VALUE_INTEGER && b == VALUE_FLOAT) l.SetFloat(l.Int());
        if (a == VALUE_FLOAT && b == VALUE_INTEGER) r.SetFloat(r.Int());
        return l.Type();
    }
    // Anything else, an object or function beside it included: arrays, then the rest.
    if (a == VALUE_ARRAY || b == VALUE_ARRAY) Raise(kErrArrayOperand);
    Raise(kErrBadValue);
}

int CompareStrings(const CValue& l, const CValue& r) {
    return std::strcmp(l.StringData(), r.StringData());  // unsigned bytes, case-sensitive
}

// Ordering comparison: -1, 0 or 1 (floats: by < both ways).
int Order(CValue& l, CValue& r, bool* unordered) {
    *unordered = false;
    switch (TextCoerce(l, r)) {
        case VALUE_INTEGER: return l.Int() < r.Int() ? -1 : l.Int() > r.Int();
        case VALUE_FLOAT:
            if (l.Float() < r.Float()) return -1;
            if (l.Float() > r.Float()) return 1;
            *unordered = !(l.Float() == r.Float());
            return 0;
        case VALUE_STRING: {
            int c = CompareStrings(l, r);
            return c < 0 ? -1 : c > 0;
        }
        case VALUE_OBJECT:
        case VALUE_FUNCTION: Raise(kErrNotANumber);
        case VALUE_ARRAY: Raise(kErrArrayOperand);
        default: Raise(kErrBadValue);
    }
}

void SameTypeErrors(ValueType t) {
    if (t == VALUE_STRING) Raise(kErrStringInArithmetic);
    if (IsObjectLike(t)) Raise(kErrNotANumber);
    if (t == VALUE_ARRAY) Raise(kErrArrayOperand);
    Raise(kErrBadValue);
}

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

namespace {
// Appends text to l, which holds a string: in place when l owns an unshared buffer.
void AppendText(CValue& l, const char* text, uint32_t rn) {
    const uint32_t ln = l.StringLength();
    if (l.StringBorrowed() || l.StringIsNull()) {
        StrBuf* buf = StrBuf::MakeEmpty(ln + rn + 1);
        std::memcpy(buf->data, l.StringData(), ln);
        std::memcpy(buf->data + ln, text, rn);
        buf->data[ln + rn] = '\0';
        buf->length = ln + rn;
        l.SetStringBuf(buf);
        return;
    }
    StrBuf*& buf = l.MutableBuf();
    StrBuf::Reserve(buf, ln + rn);
    std::memmove(buf->data + ln, text, rn);
    buf->length = ln + rn;
    buf->data[ln + rn] = '\0';
}

// The text of an integer or a float value, as the text coercion makes it; its length.
uint32_t NumberText(const CValue& v, char* scratch) {
    if (v.RawType() == VALUE_INTEGER) return static_cast<uint32_t>(FormatInt(v.Int(), scratch));
    FormatFloat(v.Float(), scratch);
    return static_cast<uint32_t>(std::strlen(scratch));
}

bool IsPlainNumber(ValueType t) { return t == VALUE_INTEGER || t == VALUE_FLOAT; }

// Whether text lies in the buffer l owns (appending would move it).
bool InsideOwnBuffer(CValue& l, const char* text) {
    const StrBuf* buf = l.MutableBuf();
    return text >= buf->data && text < buf->data + buf->capacity;
}

}  // namespace

void OpAdd(CValue& l, const CValue& rIn) {
    const ValueType lt = l.RawType(), rt = rIn.RawType();
    const bool lOwned = lt == VALUE_STRING && !l.StringBorrowed() && !l.StringIsNull();
    if (lt == VALUE_STRING && rt == VALUE_STRING) {
        // Text plus text: append; a shared right side stays alive while the left grows.
        if (l.StringIsNull() && rIn.StringIsNull()) return;
        if (lOwned && &l != &rIn && !InsideOwnBuffer(l, rIn.StringData())) {
            AppendText(l, rIn.StringData(), rIn.StringLength());
            return;
        }
    } else if (lt == VALUE_STRING && IsPlainNumber(rt)) {
        // Text plus number: the number's text is appended.
        char scratch[48];
        AppendText(l, scratch, NumberText(rIn, scratch));
        return;
    } else if (IsPlainNumber(lt) && rt == VALUE_STRING) {
        // Number plus text: one buffer with room to grow, as the result is usually appended to.
        char scratch[48];
        const char* text = scratch;
        const uint32_t ln = NumberText(l, scratch), rn = rIn.StringLength();
        StrBuf* buf = StrBuf::MakeEmpty(ln + rn + 17);
        std::memcpy(buf->data, text, ln);
        std::memcpy(buf->data + ln, rIn.StringData(), rn);
        buf->data[ln + rn] = '\0';
        buf->length = ln + rn;
        l.SetStringBuf(buf);
        return;
    }
    CValue r(rIn);
    switch (TextCoerce(l, r)) {
        case VALUE_INTEGER: return l.SetInt(static_cast<int32_t>(U(l.Int()) + U(r.Int())));
        case VALUE_FLOAT: return l.SetFloat(l.Float() + r.Float());
        case VALUE_STRING: {
            if (l.StringIsNull() && r.StringIsNull()) return;
            const uint32_t ln = l.StringLength(), rn = r.StringLength();
            if (l.StringBorrowed() || l.StringIsNull()) {
                StrBuf* buf = StrBuf::MakeEmpty(ln + rn + 1);
                std::memcpy(buf->data, l.StringData(), ln);
                std::memcpy(buf->data + ln, r.StringData(), rn + 1);
                buf->length = ln + rn;
                l.SetStringBuf(buf);
                return;
            }
            // Appending to the left's own buffer (copied first when it is shared). The right
            // side may be the same buffer: keep it alive while the left grows.
            StrBuf*& buf = l.MutableBuf();
            StrBuf::Reserve(buf, ln + rn);
            std::memmove(buf->data + ln, r.StringData(), rn);
            buf->length = ln + rn;
            buf->data[ln + rn] = '\0';
            return;
        }
        case VALUE_OBJECT:
        case VALUE_FUNCTION: Raise(kErrNotANumber);
        case VALUE_ARRAY: Raise(kErrArrayOperand);
        default: Raise(kErrBadValue);
    }
}

void OpSub(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    switch (TextCoerce(l, r)) {
        case VALUE_INTEGER: return l.SetInt(static_cast<int32_t>(U(l.Int()) - U(r.Int())));
        case VALUE_FLOAT: return l.SetFloat(l.Float() - r.Float());
        case VALUE_STRING: {
            // Every occurrence of the right text is removed, left to right, without overlap.
            if (l.StringIsNull() || r.StringIsNull() || r.StringLength() == 0) return;
            const char* text = l.StringData();
            const char* find = r.StringData();
            const size_t n = r.StringLength();
            std::string out;
            out.reserve(l.StringLength());
            for (const char* p = text; *p != '\0';) {
                const char* hit = std::strstr(p, find);
                if (hit == nullptr) {
                    out.append(p);
                    break;
                }
                out.append(p, static_cast<size_t>(hit - p));
                p = hit + n;
            }
            l.SetString(std::string_view(out));
            return;
        }
        case VALUE_OBJECT:
        case VALUE_FUNCTION: Raise(kErrNotANumber);
        case VALUE_ARRAY: Raise(kErrArrayOperand);
        default: Raise(kErrBadValue);
    }
}

void OpMul(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    ArithmeticCoerce(l, r);
    if (l.IsInt()) return l.SetInt(static_cast<int32_t>(U(l.Int()) * U(r.Int())));
    if (l.IsFloat()) return l.SetFloat(l.Float() * r.Float());
    SameTypeErrors(l.Type());
}

void OpDiv(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    ArithmeticCoerce(l, r);
    if (l.IsInt()) {
        if (r.Int() == 0) Raise(kErrDivideByZero);
        // The one quotient that does not fit wraps instead of trapping.
        if (r.Int() == -1) return l.SetInt(static_cast<int32_t>(0u - U(l.Int())));
        return l.SetInt(l.Int() / r.Int());
    }
    if (l.IsFloat()) {
        if (r.Float() == 0.0) Raise(kErrDivideByZero);
        return l.SetFloat(l.Float() / r.Float());
    }
    SameTypeErrors(l.Type());
}

void OpMod(CValue& l, const CValue& rIn) {
    // Only an integer divisor of 0 is refused (also when the dividend is a float); a float
    // divisor of 0.0 gives the floating-point remainder, which is not a number.
    const bool integerZero = rIn.Type() == VALUE_INTEGER && rIn.GetInt() == 0;
    CValue r(rIn);
    ArithmeticCoerce(l, r);
    if (integerZero && (l.IsInt() || l.IsFloat())) Raise(kErrDivideByZero);
    if (l.IsInt()) {
        if (r.Int() == -1) return l.SetInt(0);
        return l.SetInt(l.Int() % r.Int());
    }
    if (l.IsFloat()) return l.SetFloat(std::fmod(l.Float(), r.Float()));
    SameTypeErrors(l.Type());
}

// Shift counts use their low five bits, as the processor does.
void OpShl(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    IntegerCoerce(l, r);
    l.SetInt(static_cast<int32_t>(U(l.Int()) << (r.Int() & 31)));
}
void OpShr(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    IntegerCoerce(l, r);
    l.SetInt(l.Int() >> (r.Int() & 31));
}
void OpAnd(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    IntegerCoerce(l, r);
    l.SetInt(l.Int() & r.Int());
}
void OpOr(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    IntegerCoerce(l, r);
    l.SetInt(l.Int() | r.Int());
}
void OpXor(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    IntegerCoerce(l, r);
    l.SetInt(l.Int() ^ r.Int());
}

void OpLess(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    bool unordered;
    int c = Order(l, r, &unordered);
    l.SetInt(!unordered && c < 0);
}
void OpLessEq(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    bool unordered;
    int c = Order(l, r, &unordered);
    l.SetInt(!unordered && c <= 0);
}
void OpGreater(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    bool unordered;
    int c = Order(l, r, &unordered);
    l.SetInt(!unordered && c > 0);
}
void OpGreaterEq(CValue& l, const CValue& rIn) {
    CValue r(rIn);
    bool unordered;
    int c = Order(l, r, &unordered);
    l.SetInt(!unordered && c >= 0);
}

bool ValuesEqual(const CValue& lIn, const CValue& rIn) {
    if (lIn.RawType() == VALUE_INTEGER && rIn.RawType() == VALUE_INTEGER) return lIn.Int() == rIn.Int();
    if (lIn.RawType() == VALUE_STRING && rIn.RawType() == VALUE_STRING) return CompareStrings(lIn, rIn) == 0;
    CValue l(lIn), r(rIn);
    switch (IdentityCoerce(l, r)) {
        case VALUE_INTEGER: return l.Int() == r.Int();
        case VALUE_FLOAT: return !(l.Float() < r.Float()) && !(r.Float() < l.Float());
        case VALUE_STRING: return CompareStrings(l, r) == 0;
        case VALUE_OBJECT: return l.Handle() == r.Handle();
        case VALUE_FUNCTION: return l.Function() == r.Function();
        case VALUE_ARRAY: Raise(kErrArrayOperand);
        default: Raise(kErrBadValue);
    }
}

void OpEq(CValue& l, const CValue& r) { l.SetInt(ValuesEqual(l, r) ? 1 : 0); }
void OpNotEq(CValue& l, const CValue& r) { l.SetInt(ValuesEqual(l, r) ? 0 : 1); }

void OpNegate(CValue& v) {
    switch (v.Type()) {
        case VALUE_INTEGER: return v.SetInt(v.RawType() == VALUE_OBJECT ? 0 : static_cast<int32_t>(0u - U(v.Int())));
        case VALUE_FLOAT: return v.SetFloat(-v.Float());
        default: SameTypeErrors(v.Type());
    }
}

void OpNot(CValue& v) {
    switch (v.Type()) {
        case VALUE_INTEGER: return v.SetInt(v.RawType() == VALUE_OBJECT ? 1 : v.Int() == 0);
        case VALUE_FLOAT: return v.SetInt(v.Float() == 0.0);
        default: SameTypeErrors(v.Type());
    }
}

void OpComplement(CValue& v) {
    if (v.Type() == VALUE_INTEGER) return v.SetInt(v.RawType() == VALUE_OBJECT ? -1 : ~v.Int());
    SameTypeErrors(v.Type() == VALUE_FLOAT ? VALUE_UNDEFINED : v.Type());
}

}  // namespace kestrel
