// Arrays: up to ten dimensions, shaped by the first index list that touches them and grown by
// any later index beyond a size. Elements are kept in flat order, the first index varying
// fastest.
#include <new>

#include "lang/value.h"

namespace kestrel {

// One array holds at most 64M elements (a gigabyte): beyond that growing fails with error 15
// instead of leaving the process to the system's out-of-memory handling.
constexpr uint64_t kMaxElements = 1ull << 26;

// ---- CArrayTable ----

CArrayValue* CArrayTable::Create() {
    auto* array = new (std::nothrow) CArrayValue(this);
    if (array == nullptr) Raise(kErrNoMemory);
    if (!m_free.empty()) {
        array->m_slot = m_free.back();
        m_free.pop_back();
        m_slots[array->m_slot] = array;
    } else {
        array->m_slot = static_cast<uint32_t>(m_slots.size());
        m_slots.push_back(array);
    }
    ++m_count;
    return array;
}

void CArrayTable::Remove(CArrayValue* array) {
    if (array->m_slot < m_slots.size() && m_slots[array->m_slot] == array) {
        m_slots[array->m_slot] = nullptr;
        m_free.push_back(array->m_slot);
        --m_count;
    }
}

void CArrayTable::Clear() {
    // Arrays may refer to each other (or to themselves): release every element first with
    // releases disabled, then free the arrays.
    m_shuttingDown = true;
    for (CArrayValue* array : m_slots) {
        if (array != nullptr) array->Clear();
    }
    for (CArrayValue* array : m_slots) delete array;
    m_slots.assign(1, nullptr);
    m_free.clear();
    m_count = 0;
    m_shuttingDown = false;
}

// ---- CArrayValue ----

CArrayValue::~CArrayValue() = default;

void CArrayValue::Release() {
    if (m_table->ShuttingDown()) return;
    if (--m_refs != 0) return;
    m_table->Remove(this);
    delete this;
}

void CArrayValue::Clear() {
    // Releases of arrays are ignored while the table clears, so elements that refer to other
    // arrays (or to this one) are simply dropped.
    m_elements.clear();
}

void CArrayValue::Shape(const int32_t* indices, int count) {
    if (count < 1 || count > kMaxDimensions) Raise(kErrArrayShape, count);
    uint64_t total = 1;
    for (int d = 0; d < count; ++d) {
        int64_t size = static_cast<int64_t>(indices[d]) + 1;
        if (size <= 0 || size >= kSizeLimit) Raise(kErrIndex, d + 1);
        m_sizes[d] = static_cast<uint32_t>(size);
        total *= static_cast<uint64_t>(size);
        if (total > kMaxElements) Raise(kErrNoMemory);
    }
    try {
        m_elements.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        Raise(kErrNoMemory);
    }
    for (CValue& v : m_elements) v.SetTarget(VALUE_UNDEFINED, 0);
    m_dimensions = static_cast<uint32_t>(count);
}

void CArrayValue::Grow(const int32_t* indices, int count) {
    uint32_t newSizes[kMaxDimensions];
    uint64_t total = 1;
    for (int d = 0; d < count; ++d) {
        uint64_t need = static_cast<uint64_t>(indices[d]) + 1;
        newSizes[d] = static_cast<uint32_t>(std::max<uint64_t>(m_sizes[d], need));
        if (newSizes[d] > 0x1ffffffe) Raise(kErrIndex, d + 1);
        total *= newSizes[d];
        if (total > kMaxElements) Raise(kErrNoMemory);
    }
    try {
        if (count == 1) {
            size_t old = m_elements.size();
            m_elements.resize(static_cast<size_t>(total));
            for (size_t i = old; i < m_elements.size(); ++i) m_elements[i].SetTarget(VALUE_UNDEFINED, 0);
        } else {
            // Move every element to its place in the larger shape.
            std::vector<CValue> grown(static_cast<size_t>(total));
            for (CValue& v : grown) v.SetTarget(VALUE_UNDEFINED, 0);
            uint32_t at[kMaxDimensions] = {};
            for (size_t flat = 0; flat < m_elements.size(); ++flat) {
                size_t to = 0, stride = 1;
                for (int d = 0; d < count; ++d) {
                    to += at[d] * stride;
                    stride *= newSizes[d];
                }
                grown[to] = std::move(m_elements[flat]);
                for (int d = 0; d < count; ++d) {
                    if (++at[d] < m_sizes[d]) break;
                    at[d] = 0;
                }
            }
            m_elements.swap(grown);
        }
    } catch (const std::bad_alloc&) {
        Raise(kErrNoMemory);
    }
    for (int d = 0; d < count; ++d) m_sizes[d] = newSizes[d];
}

size_t CArrayValue::FlatIndex(const int32_t* indices, int count) {
    if (m_dimensions == 0) Shape(indices, count);
    if (static_cast<uint32_t>(count) != m_dimensions) Raise(kErrIndexCount, static_cast<int>(m_dimensions));
    bool grow = false;
    for (int d = 0; d < count; ++d) {
        if (indices[d] < 0) Raise(kErrIndex, d + 1);
        if (static_cast<uint32_t>(indices[d]) >= m_sizes[d]) grow = true;
    }
    if (grow) Grow(indices, count);
    size_t flat = 0, stride = 1;
    for (int d = 0; d < count; ++d) {
        flat += static_cast<size_t>(indices[d]) * stride;
        stride *= m_sizes[d];
    }
    return flat;
}

CValue* CArrayValue::ExistingSlow(const int32_t* indices, int count) {
    if (static_cast<uint32_t>(count) != m_dimensions || m_dimensions == 0) return nullptr;
    size_t flat = 0, stride = 1;
    for (int d = 0; d < count; ++d) {
        if (indices[d] < 0 || static_cast<uint32_t>(indices[d]) >= m_sizes[d]) return nullptr;
        flat += static_cast<size_t>(indices[d]) * stride;
        stride *= m_sizes[d];
    }
    return &m_elements[flat];
}

}  // namespace kestrel
