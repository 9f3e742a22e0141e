// Binary: a raw memory buffer with typed access in a chosen byte order, filled from binary
// elements of the pack or by the script, saved to files. Every access outside the buffer is
// refused (getters answer 0, setters raise error 14).
#pragma once
#include <cstdint>
#include <vector>

#include "lang/object.h"

namespace kestrel {

enum ByteOrdering : int32_t { kBigEndian = 1, kLittleEndian = 2, kPdpEndian = 3 };

// Conversions between an ordering and the host's (little-endian) order; each is its own inverse.
uint16_t ConvertWord(uint16_t v, int32_t ordering);
uint32_t ConvertLong(uint32_t v, int32_t ordering);
uint64_t ConvertDouble(uint64_t v, int32_t ordering);

class CIBinary final : public CIBaseClassImpl {
public:
    CIBinary(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Construct() override;
    void Invoke(uint32_t member) override;

    const std::vector<uint8_t>& Data() const { return m_data; }
    std::vector<uint8_t>& MutableData() { return m_data; }
    int32_t Ordering() const { return m_ordering; }
    void SetOrdering(int32_t ordering) { m_ordering = ordering; }

private:
    int32_t LoadData();
    int32_t SaveData();
    template <typename T>
    bool Fits(int64_t offset) const {
        return offset >= 0 && static_cast<uint64_t>(offset) + sizeof(T) <= m_data.size();
    }

    std::vector<uint8_t> m_data;
    int32_t m_ordering = kLittleEndian;
};

}  // namespace kestrel
