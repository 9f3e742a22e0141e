// PointArray: a growable list of points with a fixed number of single-precision coordinates per
// point, which scripts build and hand to the drawing members (DrawPolygon).
#pragma once
#include <cstdint>
#include <vector>

#include "lang/object.h"

namespace kestrel {

class CIPointArray final : public CIBaseClassImpl {
public:
    CIPointArray(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}

    void Construct() override;
    void Invoke(uint32_t member) override;
    void Destroy(uint32_t flags) override;

    int Dimension() const { return m_dimension; }
    uint32_t Count() const { return m_count; }
    // Coordinate k of point i (both in range).
    float Coord(uint32_t i, int k) const { return m_coords[static_cast<size_t>(i) * m_dimension + k]; }

private:
    // The whole points among the arguments from `first` on (error 56 when not whole, 19 for an
    // omitted coordinate), as floats.
    std::vector<float> PointsFrom(int first) const;
    void InsertAt(uint32_t index, const std::vector<float>& points);
    void WriteAt(uint32_t index, const std::vector<float>& points);
    uint32_t IndexArg(int i, uint32_t last) const;  // 0..last, else error 115
    void Reserve(uint64_t points);                    // exactly; error 15 when it cannot

    std::vector<float> m_coords;
    int m_dimension = 3;
    uint32_t m_count = 0;
};

}  // namespace kestrel
