// Math: the numeric functions and the program's random number generator (a combined
// multiplicative generator of two components, so that a seed gives the same sequence anywhere).
#pragma once
#include <cstdint>

#include "lang/object.h"

namespace kestrel {

// The generator on its own, for the class and for tests.
class CRandom {
public:
    // Even bits of the seed go to the first component, odd bits to the second; bit 31 is dropped.
    void Seed(uint32_t seed);
    // A number in (0, 1].
    double Next();
    int32_t State1() const { return m_s1; }
    int32_t State2() const { return m_s2; }

private:
    int32_t m_s1 = 1;
    int32_t m_s2 = 1;
};

class CIMath final : public CIBaseClassImpl {
public:
    CIMath(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    uint32_t Register() override;
    void Invoke(uint32_t member) override;
    bool IsKeptAlive() override { return true; }
    CRandom& Random() { return m_random; }

private:
    CRandom m_random;
};

}  // namespace kestrel
