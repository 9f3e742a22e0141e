// The arithmetic of the evaluator's fast paths: integer and float operations by record code, and
// the generic operation for everything else (coercions and errors).
#pragma once
#include <cstdint>

#include "lang/records.h"
#include "lang/value.h"

namespace kestrel {

inline uint32_t U32(int32_t v) { return static_cast<uint32_t>(v); }

// Integer operations of the fast path; false when the generic path must decide (errors).
__attribute__((always_inline)) inline bool IntOp(uint16_t op, int32_t a, int32_t b, int32_t& r) {
    switch (op) {
        case REC_PLUS: r = static_cast<int32_t>(U32(a) + U32(b)); return true;
        case REC_MINUS: r = static_cast<int32_t>(U32(a) - U32(b)); return true;
        case REC_STAR: r = static_cast<int32_t>(U32(a) * U32(b)); return true;
        case REC_SLASH:
            if (b == 0 || b == -1) return false;
            r = a / b;
            return true;
        case REC_PERCENT:
            if (b == 0 || b == -1) return false;
            r = a % b;
            return true;
        case REC_LT: r = a < b; return true;
        case REC_LE: r = a <= b; return true;
        case REC_GT: r = a > b; return true;
        case REC_GE: r = a >= b; return true;
        case REC_EQ: r = a == b; return true;
        case REC_NE: r = a != b; return true;
        case REC_AMP: r = a & b; return true;
        case REC_PIPE: r = a | b; return true;
        case REC_CARET: r = a ^ b; return true;
        case REC_SHL: r = static_cast<int32_t>(U32(a) << (b & 31)); return true;
        case REC_SHR: r = a >> (b & 31); return true;
        default: return false;
    }
}

__attribute__((always_inline)) inline bool FloatOp(uint16_t op, double a, double b, CValue& out) {
    switch (op) {
        case REC_PLUS: out.SetFloat(a + b); return true;
        case REC_MINUS: out.SetFloat(a - b); return true;
        case REC_STAR: out.SetFloat(a * b); return true;
        case REC_SLASH:
            if (b == 0.0) return false;
            out.SetFloat(a / b);
            return true;
        case REC_LT: out.SetInt(a < b); return true;
        case REC_LE: out.SetInt(a <= b); return true;
        case REC_GT: out.SetInt(a > b); return true;
        case REC_GE: out.SetInt(a >= b); return true;
        default: return false;
    }
}

// Applies an operator (by its record code) to l with r, with the language's coercions.
void GenericOp(uint16_t op, CValue& l, const CValue& r);

}  // namespace kestrel
