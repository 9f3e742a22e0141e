/*
 * Implements the script PointArray class: one flat float vector holding m_count points of
 * m_dimension coordinates each, with point i starting at float i × dimension. PointsFrom turns
 * arguments into coordinates. InsertAt places them and shifts later points, while WriteAt
 * overwrites and extends. Both grow the storage through Reserve, which caps the size and turns a
 * failed allocation into script error 15. Every change keeps the vector's size at count ×
 * dimension.
 */
#include "classes/graphics/point_array_class.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "lang/interpreter.h"

namespace kestrel {

enum PointArrayMember : uint32_t {
    kAddPoint = 1, kInsertPoint, kDeletePoint, kGetNPoints, kGetCoord, kSetPoint, kPointArraySplit,
};

constexpr MemberEntry kPointArrayTable[] = {
    {kClassPointArray, "PointArray", 0, 0},
    {kAddPoint, "AddPoint", 0, 0},
    {kInsertPoint, "InsertPoint", 0, 0},
    {kDeletePoint, "DeletePoint", 0, 0},
    {kGetNPoints, "GetNPoints", 0, 0},
    {kGetCoord, "GetCoord", 0, 0},
    {kSetPoint, "SetPoint", 0, 0},
};

extern const ClassDefinition kPointArrayClass = {
    kClassPointArray, kPointArrayTable, std::size(kPointArrayTable), kPointArraySplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIPointArray(x, d); },
};

namespace {
constexpr int kErrMemory = 15;
constexpr int kErrOmitted = 19;
constexpr int kErrNotWhole = 56;
constexpr int kErrRange = 115;
// More coordinates than any drawing can use: refused as memory exhaustion before allocating.
constexpr uint64_t kMaxCoordinates = uint64_t{1} << 28;
}  // namespace

// Argument 0 sets the dimension (3 when omitted) and must be at least 1. Any further arguments are
// the initial points, so dimension 2 with arguments 2,1,1,5,5 stores two points.
void CIPointArray::Construct() {
    CInterpretor& x = *m_interpreter;
    if (x.ArgCount() > 0 && !x.ArgIsDefault(0)) {
        const int32_t d = x.ArgInt(0);
        if (d < 1) Raise(kErrRange);
        m_dimension = d;
    }
    if (x.ArgCount() > 1) InsertAt(0, PointsFrom(1));
    Register();
}

void CIPointArray::Destroy(uint32_t flags) {
    // Swapping with an empty vector frees the buffer instead of only clearing it.
    std::vector<float>().swap(m_coords);
    m_count = 0;
    CIBaseClassImpl::Destroy(flags);
}

std::vector<float> CIPointArray::PointsFrom(int first) const {
    CInterpretor& x = *m_interpreter;
    const int n = x.ArgCount() - first;
    // An empty list is refused, and so is a partial point: dimension 3 with 4 coordinates leaves 4
    // % 3 = 1.
    if (n <= 0 || n % m_dimension != 0) Raise(kErrNotWhole);
    std::vector<float> points;
    try {
        points.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        Raise(kErrMemory);
    }
    for (int i = first; i < x.ArgCount(); ++i) {
        if (x.ArgIsDefault(i)) Raise(kErrOmitted);
        points.push_back(static_cast<float>(x.ArgDouble(i)));
    }
    return points;
}

void CIPointArray::Reserve(uint64_t points) {
    // Computed in 64 bits so that count × dimension cannot wrap before the cap check.
    const uint64_t coords = points * static_cast<uint64_t>(m_dimension);
    if (points > 0xFFFFFFFFull || coords > kMaxCoordinates) Raise(kErrMemory);
    // Never shrinks; when the existing coordinates already suffice, nothing changes.
    if (coords <= m_coords.size()) return;
    try {
        m_coords.resize(static_cast<size_t>(coords));
        m_coords.shrink_to_fit();  // the buffer holds exactly the points needed
    } catch (const std::bad_alloc&) {
        Raise(kErrMemory);
    }
}

void CIPointArray::InsertAt(uint32_t index, const std::vector<float>& points) {
    const uint32_t added = static_cast<uint32_t>(points.size() / static_cast<size_t>(m_dimension));
    Reserve(uint64_t{m_count} + added);
    const size_t d = static_cast<size_t>(m_dimension);
    // The base pointer is taken after Reserve, since its resize may move the buffer.
    float* base = m_coords.data();
    // Moves the tail of m_count - index points up by the added count, then copies the new points
    // in. With dimension 3 and two points, inserting one at index 1 moves floats 3..5 to 6..8 and
    // fills 3..5.
    std::memmove(base + (index + added) * d, base + index * d, (m_count - index) * d * sizeof(float));
    std::copy(points.begin(), points.end(), base + index * d);
    m_count += added;
}

void CIPointArray::WriteAt(uint32_t index, const std::vector<float>& points) {
    const uint32_t n = static_cast<uint32_t>(points.size() / static_cast<size_t>(m_dimension));
    const uint64_t end = uint64_t{index} + n;
    // The index may equal m_count, which appends. Points past the end raise the count, and earlier
    // ones are overwritten in place.
    Reserve(std::max<uint64_t>(end, m_count));
    std::copy(points.begin(), points.end(), m_coords.data() + static_cast<size_t>(index) * m_dimension);
    m_count = static_cast<uint32_t>(std::max<uint64_t>(end, m_count));
}

uint32_t CIPointArray::IndexArg(int i, uint32_t last) const {
    CInterpretor& x = *m_interpreter;
    if (i >= x.ArgCount() || x.ArgIsDefault(i)) Raise(kErrOmitted);
    const double v = x.ArgDouble(i);
    // The negated test also refuses NaN, and a fractional index is truncated, so 1.7 selects point
    // 1.
    if (!(v >= 0) || v > last) Raise(kErrRange);
    return static_cast<uint32_t>(v);
}

void CIPointArray::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    switch (member) {
        case kAddPoint: InsertAt(m_count, PointsFrom(0)); return;
        case kInsertPoint: {
            const uint32_t at = IndexArg(0, m_count);
            InsertAt(at, PointsFrom(1));
            return;
        }
        case kDeletePoint:
            // With no index, every point is removed and the buffer is freed.
            if (x.ArgCount() == 0 || x.ArgIsDefault(0)) {
                std::vector<float>().swap(m_coords);
                m_count = 0;
                return;
            }
            // Checked first because m_count - 1 would wrap to the largest index for an empty
            // array.
            if (m_count == 0) Raise(kErrRange);
            {
                const uint32_t at = IndexArg(0, m_count - 1);
                const size_t d = static_cast<size_t>(m_dimension);
                m_coords.erase(m_coords.begin() + static_cast<ptrdiff_t>(at * d),
                               m_coords.begin() + static_cast<ptrdiff_t>((at + 1) * d));
                m_count -= 1;
            }
            return;
        // Clamped because the script result is a signed 32-bit integer.
        case kGetNPoints: ResultInt(x, static_cast<int32_t>(std::min<uint32_t>(m_count, 0x7FFFFFFF))); return;
        case kGetCoord: {
            // Same guard as in DeletePoint, so m_count - 1 cannot wrap.
            if (m_count == 0) Raise(kErrRange);
            const uint32_t i = IndexArg(0, m_count - 1);
            const uint32_t k = IndexArg(1, static_cast<uint32_t>(m_dimension - 1));
            ResultFloat(x, Coord(i, static_cast<int>(k)));
            return;
        }
        case kSetPoint: {
            // The upper bound is m_count rather than m_count - 1, so SetPoint may append.
            const uint32_t at = IndexArg(0, m_count);
            WriteAt(at, PointsFrom(1));
            return;
        }
        default: return;
    }
}

}  // namespace kestrel
