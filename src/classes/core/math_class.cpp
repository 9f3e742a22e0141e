/*
 * Provides the script's Math class: numeric functions, Max and Min, rounding, angle conversion and
 * a seeded random generator. Its member numbers, name table and class definition tell the registry
 * how to compile and create Math objects. MathFloatFunction offers a direct double-to-double path
 * for the simple one-argument functions, and CIMath::Invoke handles every member through the
 * interpreter's argument frame. CRandom holds two combined generator states, seeded from the clock
 * when the object registers and reseeded by SetRandom.
 */
#include "classes/core/math_class.h"

#include <cmath>
#include <ctime>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"

namespace kestrel {

// The numbers run from 1 to 24 without gaps and kMathSplit ends at 25, as CheckClassTable demands;
// inserting a member shifts every later number, and the table below must follow. The class has no
// constants, so Pi is method 17.
enum MathMember : uint32_t {
    kAbs = 1, kAsin, kAtan, kCeil, kCos, kExp, kFloor, kLog, kMax, kMin, kPow, kRandom, kRound, kSin, kSqrt, kTan,
    kPi, kAcos, kIsFloatFinite, kIsNotAFloatNumber, kSetRandom, kGetRadian, kGetDegree, kAtan2, kMathSplit,
};

// Every method carries the class code as its default object: Sqrt(2) means Math.Sqrt(2).
constexpr MemberEntry kMathTable[] = {
    {kClassMath, "Math", 0, 0},
    {kAbs, "Abs", 2, 0},
    {kAsin, "Asin", 2, 0},
    {kAtan, "Atan", 2, 0},
    {kCeil, "Ceil", 2, 0},
    {kCos, "Cos", 2, 0},
    {kExp, "Exp", 2, 0},
    {kFloor, "Floor", 2, 0},
    {kLog, "Log", 2, 0},
    {kMax, "Max", 2, 0},
    {kMin, "Min", 2, 0},
    {kPow, "Pow", 2, 0},
    {kRandom, "Random", 2, 0},
    {kRound, "Round", 2, 0},
    {kSin, "Sin", 2, 0},
    {kSqrt, "Sqrt", 2, 0},
    {kTan, "Tan", 2, 0},
    {kPi, "Pi", 2, 0},
    {kAcos, "Acos", 2, 0},
    {kIsFloatFinite, "IsFloatFinite", 2, 0},
    {kIsNotAFloatNumber, "IsNotAFloatNumber", 2, 0},
    {kSetRandom, "SetRandom", 2, 0},
    {kGetRadian, "GetRadian", 2, 0},
    {kGetDegree, "GetDegree", 2, 0},
    {kAtan2, "Atan2", 2, 0},
};

// The members that map one number to a float and do nothing else, for calls without an
// argument frame; each computes exactly what its case in CIMath::Invoke computes.
FloatFunction MathFloatFunction(uint32_t member) {
    // Abs, Max, Min, Pow, Atan2, Random, Round, Pi and the remaining members get null here and
    // always go through Invoke.
    switch (member) {
        case kAsin: return [](double v) { return std::asin(v); };
        case kAcos: return [](double v) { return std::acos(v); };
        case kAtan: return [](double v) { return std::atan(v); };
        case kCeil: return [](double v) { return std::ceil(v); };
        case kFloor: return [](double v) { return std::floor(v); };
        case kCos: return [](double v) { return std::cos(v); };
        case kSin: return [](double v) { return std::sin(v); };
        case kTan: return [](double v) { return std::tan(v); };
        case kExp: return [](double v) { return std::exp(v); };
        case kLog: return [](double v) { return std::log(v); };
        case kSqrt: return [](double v) { return std::sqrt(v); };
        default: return nullptr;
    }
}

// There is no constant table, and no text method is set.
extern const ClassDefinition kMathClass = {
    kClassMath, kMathTable, std::size(kMathTable), kMathSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIMath(x, d); },
    MathFloatFunction,
};

// ---- CRandom ----

void CRandom::Seed(uint32_t seed) {
    // Even bit positions of the low 31 bits go to s1 and odd ones to s2, and bit 31 is dropped;
    // e.g. seed 6 (binary 110) gives s2 = 2 and s1 = 4.
    int32_t s1 = 0, s2 = 0;
    for (int bit = 0; bit <= 30; ++bit) {
        const int32_t value = static_cast<int32_t>(seed & (1u << bit));
        if (bit % 2 == 0) {
            s1 |= value;
        } else {
            s2 |= value;
        }
    }
    m_s1 = s1;
    m_s2 = s2;
}

double CRandom::Next() {
    // Schrage's decomposition keeps each product within 32 bits.
    int32_t k = m_s1 / 53668;
    // 53668 and 12211 are the quotient and remainder of 2147483563 / 40014, so this computes
    // 40014·s1 mod 2147483563.
    m_s1 = 40014 * (m_s1 - k * 53668) - k * 12211;
    if (m_s1 < 0) m_s1 += 2147483563;
    k = m_s2 / 52774;
    // Likewise 40692 × 52774 + 3791 = 2147483399, so the second state steps modulo 2147483399.
    m_s2 = 40692 * (m_s2 - k * 52774) - k * 3791;
    if (m_s2 < 0) m_s2 += 2147483399;
    // The difference of the two states is moved into 1 to 2147483562 before scaling.
    int32_t z = m_s1 - m_s2;
    if (z < 1) z += 2147483562;
    // The factor is close to 1/2147483563, which maps z into (0, 1]; the next line replaces any
    // value above 1 with its reciprocal.
    double u = std::fabs(z * 4.656613e-10);
    if (u > 1.0) u = 1.0 / u;
    return u;
}

// ---- CIMath ----

uint32_t CIMath::Register() {
    // Seeding uses the current time in seconds, so runs started within the same second draw the
    // same sequence until SetRandom reseeds.
    m_random.Seed(static_cast<uint32_t>(std::time(nullptr)));
    return CIBaseClassImpl::Register();
}

namespace {

// Max and Min: both arguments present and numbers (or texts), compared as floats.
void Choose(CInterpretor& x, bool max) {
    // Missing arguments raise the type error 14, not the count error.
    if (x.ArgCount() < 2) Raise(kErrArgumentType);
    for (int i = 0; i < 2; ++i) {
        ValueType t = x.Arg(i).Type();
        if (t == VALUE_DEFAULT || t == VALUE_OBJECT || t == VALUE_FUNCTION) Raise(kErrArgumentType);
    }
    // On a tie secondNotBelow is true, so Max returns the second argument and Min the first; the
    // chosen value keeps its own type, so Max(7, 5.5) gives the integer 7.
    const bool secondNotBelow = x.Arg(1).GetDouble() >= x.Arg(0).GetDouble();
    const CValue& chosen = x.Arg(max == secondNotBelow ? 1 : 0);
    x.Result().CopyFrom(chosen);
}

// Only the members that call this reject a default argument; the others read it through ArgDouble
// without a check.
double RequiredFloat(CInterpretor& x, int i) {
    if (x.ArgIsDefault(i)) Raise(kErrArgumentType);
    return x.ArgDouble(i);
}

}  // namespace

void CIMath::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kAbs: {
            const CValue& v = x.Arg(0);
            switch (v.Type()) {
                case VALUE_INTEGER: {
                    const int32_t i = v.GetInt();
                    // Negating through unsigned avoids signed overflow, so -2147483648 comes back
                    // as itself.
                    ResultInt(x, i < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(i)) : i);
                    return;
                }
                case VALUE_FLOAT:
                case VALUE_STRING: ResultFloat(x, std::fabs(v.GetDouble())); return;
                // Any other type is returned unchanged.
                default: x.Result().CopyFrom(v); return;
            }
        }
        case kAsin: ResultFloat(x, std::asin(x.ArgDouble(0))); return;
        case kAcos: ResultFloat(x, std::acos(x.ArgDouble(0))); return;
        case kAtan: ResultFloat(x, std::atan(x.ArgDouble(0))); return;
        case kCeil: ResultFloat(x, std::ceil(x.ArgDouble(0))); return;
        case kFloor: ResultFloat(x, std::floor(x.ArgDouble(0))); return;
        case kCos: ResultFloat(x, std::cos(x.ArgDouble(0))); return;
        case kSin: ResultFloat(x, std::sin(x.ArgDouble(0))); return;
        case kTan: ResultFloat(x, std::tan(x.ArgDouble(0))); return;
        case kExp: ResultFloat(x, std::exp(x.ArgDouble(0))); return;
        case kLog: ResultFloat(x, std::log(x.ArgDouble(0))); return;
        case kSqrt: ResultFloat(x, std::sqrt(x.ArgDouble(0))); return;
        case kMax: Choose(x, true); return;
        case kMin: Choose(x, false); return;
        case kPow: {
            const double a = RequiredFloat(x, 0);
            ResultFloat(x, std::pow(a, RequiredFloat(x, 1)));
            return;
        }
        case kAtan2: {
            const double y = RequiredFloat(x, 0);
            ResultFloat(x, std::atan2(y, RequiredFloat(x, 1)));
            return;
        }
        case kRandom: {
            const double u = m_random.Next();
            if (x.ArgCount() == 0 || x.ArgIsDefault(0)) {
                ResultFloat(x, u);
            } else {
                // With u in (0, 1], an argument n gives TruncateToInt(n·u); e.g. n = 10 and u =
                // 0.37 pass 3.7.
                ResultInt(x, TruncateToInt(x.ArgDouble(0) * u));
            }
            return;
        }
        case kRound: {
            const double v = x.ArgDouble(0);
            const double whole = std::trunc(v);
            int32_t r = TruncateToInt(whole);
            // Only non-negative fractions can reach 0.5, so Round(2.5) gives 3 while Round(-2.5)
            // and Round(-2.7) both give -2; the increment goes through unsigned so it wraps
            // instead of overflowing.
            if (v - whole >= 0.5) r = static_cast<int32_t>(static_cast<uint32_t>(r) + 1);
            ResultInt(x, r);
            return;
        }
        case kPi: ResultFloat(x, 3.141592653589793); return;
        case kIsFloatFinite: ResultInt(x, std::isfinite(RequiredFloat(x, 0)) ? 1 : 0); return;
        case kIsNotAFloatNumber: ResultInt(x, std::isnan(x.ArgDouble(0)) ? 1 : 0); return;
        // Reseeding with the same integer replays the same sequence.
        case kSetRandom: m_random.Seed(static_cast<uint32_t>(x.ArgInt(0))); return;
        // 180 degrees gives π; GetDegree below applies the inverse factor.
        case kGetRadian: ResultFloat(x, RequiredFloat(x, 0) * 3.141592653589793 * (1.0 / 180.0)); return;
        case kGetDegree: ResultFloat(x, RequiredFloat(x, 0) * 180.0 * (1.0 / 3.141592653589793)); return;
        // Unknown member numbers leave the result untouched.
        default: return;
    }
}

}  // namespace kestrel
