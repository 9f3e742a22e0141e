// The reader's index of every element by element path: 512 buckets chosen by a case-folding
// byte sum, each an ordered list in which the first registered match wins. A second index by
// folded path makes a lookup one hash probe however many elements share a bucket.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrel {

class CElement;

// Sum over the bytes, each taken as a signed 8-bit value with bit 5 cleared.
uint32_t ElementKey(std::string_view text);
// ASCII letters folded to lower case.
std::string FoldCase(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

class CElementHash {
public:
    static constexpr int kBuckets = 512;

    void Register(CElement* element);
    void Unregister(CElement* element);
    // The first registered element whose path equals `path` without regard to case.
    CElement* Find(std::string_view path) const;
    void Clear();

private:
    struct Entry {
        CElement* element;
        std::string folded;  // the folded path, built once at registration
    };
    std::array<std::vector<Entry>, kBuckets> m_buckets;
    std::unordered_map<std::string, CElement*> m_byPath;
};

}  // namespace kestrel
