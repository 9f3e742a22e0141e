// Lookups of names without regard to ASCII letter case, without allocating: a name is folded into
// a stack buffer and looked up by string_view in maps whose keys are folded.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kestrel {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// Folds at most `capacity` bytes of text into buffer; the folded text as a view of the buffer.
inline std::string_view FoldInto(std::string_view text, char* buffer, size_t capacity) {
    const size_t n = text.size() < capacity ? text.size() : capacity;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::string_view(buffer, n);
}

// A name folded on the stack (names of the language are at most 255 bytes).
class FoldedName {
public:
    explicit FoldedName(std::string_view text) : m_view(text.size() <= sizeof m_buffer ? FoldInto(text, m_buffer, sizeof m_buffer) : Fallback(text)) {}
    std::string_view View() const { return m_view; }

private:
    std::string_view Fallback(std::string_view text) {
        m_long.assign(text);
        for (char& c : m_long) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return m_long;
    }
    char m_buffer[256];
    std::string m_long;
    std::string_view m_view;
};

}  // namespace kestrel
