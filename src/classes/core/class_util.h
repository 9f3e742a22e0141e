// Helpers for the members of built-in classes: argument checks with the framework's errors, and
// the result value.
#pragma once
#include <cstdint>
#include <string_view>

#include "lang/interpreter.h"

namespace kestrel {

inline constexpr int kErrArgumentType = 14;   // an argument of the wrong type or out of range
inline constexpr int kErrArgumentCount = 21;  // a wrong number of arguments

inline bool ArgIsNumber(const CInterpretor& x, int i) {
    if (i >= x.ArgCount()) return false;
    ValueType t = x.Arg(i).Type();
    return t == VALUE_INTEGER || t == VALUE_FLOAT;
}
inline bool ArgIsText(const CInterpretor& x, int i) { return i < x.ArgCount() && x.Arg(i).Type() == VALUE_STRING; }

// An integer or float argument (error 14 otherwise), as an integer.
inline int32_t NumberArg(const CInterpretor& x, int i) {
    if (!ArgIsNumber(x, i)) Raise(kErrArgumentType);
    return x.ArgInt(i);
}

inline void RequireCount(const CInterpretor& x, int count) {
    if (x.ArgCount() != count) Raise(kErrArgumentCount);
}
inline void RequireAtLeast(const CInterpretor& x, int count) {
    if (x.ArgCount() < count) Raise(kErrArgumentCount);
}

inline void ResultInt(CInterpretor& x, int32_t v) { x.Result().SetInt(v); }
inline void ResultFloat(CInterpretor& x, double v) { x.Result().SetFloat(v); }
inline void ResultText(CInterpretor& x, std::string_view text) { x.Result().SetString(text); }

// A constant function returning a fixed integer, for the classes' constant tables.
template <int32_t Value>
void ConstantInt(CInterpretor&, CValue& out) {
    out.SetInt(Value);
}

}  // namespace kestrel
