#include "storage/wildcard.h"

#include <string>
#include <vector>

namespace kestrel {
namespace {

inline unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Matches one set starting at pattern[i] == '['; returns the index after the set, or npos when
// the set is not closed (then '[' is an ordinary character).
size_t MatchSet(std::string_view p, size_t i, unsigned char c, bool& matched) {
    size_t j = i + 1;
    bool negate = false;
    if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
        negate = true;
        ++j;
    }
    bool hit = false;
    bool first = true;
    while (j < p.size() && (p[j] != ']' || first)) {
        first = false;
        unsigned char lo = static_cast<unsigned char>(p[j]);
        if (lo == '\\' && j + 1 < p.size()) lo = static_cast<unsigned char>(p[++j]);
        unsigned char hi = lo;
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
            j += 2;
            hi = static_cast<unsigned char>(p[j]);
            if (hi == '\\' && j + 1 < p.size()) hi = static_cast<unsigned char>(p[++j]);
        }
        ++j;
        const unsigned char f = Fold(c);
        if ((c >= lo && c <= hi) || (f >= Fold(lo) && f <= Fold(hi))) hit = true;
    }
    if (j >= p.size()) return std::string_view::npos;
    matched = hit != negate;
    return j + 1;
}

// One step of the pattern at p[pi] against the character c: the index after the pattern
// element when it matches, npos otherwise.
size_t Step(std::string_view p, size_t pi, unsigned char c) {
    unsigned char pc = static_cast<unsigned char>(p[pi]);
    if (pc == '?') return pi + 1;
    if (pc == '[') {
        bool matched = false;
        size_t next = MatchSet(p, pi, c, matched);
        if (next != std::string_view::npos) return matched ? next : std::string_view::npos;
    }
    if (pc == '\\' && pi + 1 < p.size()) {
        pc = static_cast<unsigned char>(p[pi + 1]);
        return Fold(pc) == Fold(c) ? pi + 2 : std::string_view::npos;
    }
    return Fold(pc) == Fold(c) ? pi + 1 : std::string_view::npos;
}

std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

bool ComponentMatches(std::string_view pattern, std::string_view name) {
    // A name without a period gets one, so that "*.*" matches it; a pattern without one still
    // matches the name as it is.
    if (name.find('.') == std::string_view::npos) {
        if (WildcardMatch(pattern, name)) return true;
        std::string dotted(name);
        dotted += '.';
        return WildcardMatch(pattern, dotted);
    }
    return WildcardMatch(pattern, name);
}

}  // namespace

bool WildcardMatch(std::string_view p, std::string_view s) {
    // Greedy matching with a return to the last star: linear in practice, never exponential.
    size_t pi = 0, si = 0;
    size_t starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            while (pi < p.size() && p[pi] == '*') ++pi;
            starP = pi;
            starS = si;
            continue;
        }
        size_t next = pi < p.size() ? Step(p, pi, static_cast<unsigned char>(s[si])) : std::string_view::npos;
        if (next != std::string_view::npos) {
            pi = next;
            ++si;
            continue;
        }
        if (starP == std::string_view::npos) return false;
        pi = starP;
        si = ++starS;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

bool FileNameMatches(std::string_view pattern, std::string_view path) {
    if (pattern.find('\\') == std::string_view::npos) {
        while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
        size_t slash = path.find_last_of("\\/");
        std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        return ComponentMatches(pattern, name);
    }
    std::vector<std::string_view> want = Components(pattern);
    std::vector<std::string_view> have = Components(path);
    if (want.empty() || want.size() > have.size()) return false;
    const size_t offset = have.size() - want.size();
    for (size_t i = 0; i < want.size(); ++i) {
        if (!ComponentMatches(want[i], have[offset + i])) return false;
    }
    return true;
}

}  // namespace kestrel
