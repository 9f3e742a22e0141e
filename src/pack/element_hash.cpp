/*
 * Indexes elements by their case-folded path. Register puts each element into a bucket chosen by
 * ElementKey and records the first element of each path in a map. Unregister removes an element
 * and promotes the next element of the same path from its bucket. Find consults only the map.
 */
#include "pack/element_hash.h"

#include "pack/element.h"
#include "pack/pack_format.h"

namespace kestrel {

uint32_t ElementKey(std::string_view text) {
    uint32_t key = 0;
    // Bit 5 is the only difference between ASCII upper and lower case, so 'A' (65) and 'a' (97 &
    // ~32 = 65) add the same amount. Bytes above 0x7F are sign-extended first.
    for (char c : text) key += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))) & 0xFFFFFFDFu;
    return key;
}

std::string FoldCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only ASCII letters are folded; every other byte passes through unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void CElementHash::Register(CElement* element) {
    std::string path = element->Path();
    // kBuckets is a power of two, so this mask keeps the key's low 9 bits.
    auto& bucket = m_buckets[ElementKey(path) & (kBuckets - 1)];
    std::string folded = FoldCase(path);
    // try_emplace keeps an earlier element of the same path, which is how the first registration
    // wins. An empty path goes only into its bucket.
    if (!path.empty()) m_byPath.try_emplace(folded, element);
    bucket.push_back(Entry{element, std::move(folded)});
}

void CElementHash::Unregister(CElement* element) {
    std::string path = element->Path();
    // The path is computed again here, so it must still match the registration path for the right
    // bucket to be searched.
    auto& bucket = m_buckets[ElementKey(path) & (kBuckets - 1)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (it->element != element) continue;
        std::string folded = std::move(it->folded);
        bucket.erase(it);
        auto found = m_byPath.find(folded);
        if (found != m_byPath.end() && found->second == element) {
            // The next element of the same path, in registration order, takes its place.
            m_byPath.erase(found);
            // Equal folded paths have equal keys and so share a bucket, which makes this bucket
            // the only place to look.
            for (const Entry& e : bucket) {
                if (e.folded == folded) {
                    m_byPath.emplace(folded, e.element);
                    break;
                }
            }
        }
        return;
    }
}

CElement* CElementHash::Find(std::string_view path) const {
    if (path.empty() || path.size() >= kMaxElementPath) return nullptr;
    auto found = m_byPath.find(FoldCase(path));
    return found == m_byPath.end() ? nullptr : found->second;
}

void CElementHash::Clear() {
    for (auto& bucket : m_buckets) bucket.clear();
    m_byPath.clear();
}

}  // namespace kestrel
