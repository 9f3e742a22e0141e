/*
 * A small JSON value type with a parser and a compact writer. Objects keep their members as
 * key/value pairs in insertion order, so lookups are linear and Dump writes members in the order
 * they were first set. Parse runs a recursive-descent Parser over the text that clears its ok flag
 * instead of throwing. Json::Parse then requires the whole text to be consumed and returns null
 * when anything failed.
 */
#include "startup/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "io/code_page.h"

namespace kestrel {

// A missing key yields a shared static null, so lookups can be chained without checks.
const Json& Json::operator[](const std::string& key) const {
    static const Json null;
    for (const auto& [name, value] : m_members) {
        if (name == key) return value;
    }
    return null;
}

// Set turns the value into an object. An existing key keeps its place and takes the new value, so
// a duplicated key in parsed text keeps its first position with its last value.
Json& Json::Set(const std::string& key, Json value) {
    m_type = Type::kObject;
    for (auto& [name, old] : m_members) {
        if (name == key) {
            old = std::move(value);
            return *this;
        }
    }
    m_members.emplace_back(key, std::move(value));
    return *this;
}

// Push likewise turns the value into an array.
Json& Json::Push(Json value) {
    m_type = Type::kArray;
    m_items.push_back(std::move(value));
    return *this;
}

namespace {

void DumpString(const std::string& s, std::string& out) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void DumpValue(const Json& j, std::string& out);

struct Parser {
    std::string_view text;
    size_t at = 0;
    bool ok = true;

    void Space() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    // Skips whitespace before testing, so callers need not call Space first.
    bool Eat(char c) {
        Space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // A non-hex character clears ok but is still consumed; when fewer than four characters remain,
    // nothing is consumed.
    uint32_t Hex4() {
        if (at + 4 > text.size()) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text[at++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else ok = false;
        }
        return v;
    }
    // Expects at to be on the opening quote. An escape other than n, r, t, b, f or u keeps the
    // escaped character, so \" gives " and \/ gives /.
    std::string String() {
        std::string out;
        ++at;  // the opening quote
        while (at < text.size() && text[at] != '"') {
            char c = text[at++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= text.size()) break;
            char e = text[at++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    uint32_t cp = Hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && at + 6 <= text.size() && text[at] == '\\' && text[at + 1] == 'u') {
                        at += 2;
                        uint32_t low = Hex4();
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default: out += e;
            }
        }
        // Running out of text before the closing quote marks the parse as failed.
        if (at >= text.size()) ok = false;
        ++at;
        return out;
    }
    Json Value(int depth) {
        Space();
        // Nesting deeper than 200 levels fails the parse, which bounds the recursion.
        if (at >= text.size() || depth > 200) {
            ok = false;
            return {};
        }
        char c = text[at];
        if (c == '{') {
            ++at;
            Json object = Json::Object();
            if (Eat('}')) return object;
            do {
                Space();
                if (at >= text.size() || text[at] != '"') {
                    ok = false;
                    return {};
                }
                std::string key = String();
                if (!Eat(':')) {
                    ok = false;
                    return {};
                }
                object.Set(key, Value(depth + 1));
            } while (ok && Eat(','));
            if (!Eat('}')) ok = false;
            return object;
        }
        if (c == '[') {
            ++at;
            Json array = Json::Array();
            if (Eat(']')) return array;
            do {
                array.Push(Value(depth + 1));
            } while (ok && Eat(','));
            if (!Eat(']')) ok = false;
            return array;
        }
        if (c == '"') return Json(String());
        if (text.substr(at, 4) == "true") { at += 4; return Json(true); }
        if (text.substr(at, 5) == "false") { at += 5; return Json(false); }
        if (text.substr(at, 4) == "null") { at += 4; return Json(); }
        // The view is not null-terminated, so strtod is given a terminated copy of at most 64
        // characters, which also limits how far it reads.
        const std::string number(text.substr(at, std::min<size_t>(64, text.size() - at)));
        char* end = nullptr;
        double value = std::strtod(number.c_str(), &end);
        if (end == number.c_str()) {
            ok = false;
            return {};
        }
        // Advances by exactly the characters strtod used, so for "12,3" at is left on the comma.
        at += static_cast<size_t>(end - number.c_str());
        return Json(value);
    }
};

// Strings go through DumpString; every other type uses Dump, which recurses into arrays and
// objects.
void DumpValue(const Json& j, std::string& out) {
    switch (j.GetType()) {
        case Json::Type::kNull: out += "null"; break;
        case Json::Type::kBool: out += j.Dump(); break;
        case Json::Type::kNumber: out += j.Dump(); break;
        case Json::Type::kString: DumpString(j.Str(), out); break;
        default: out += j.Dump();
    }
}

}  // namespace

std::string Json::Dump() const {
    std::string out;
    switch (m_type) {
        case Type::kNull: return "null";
        case Type::kBool: return m_bool ? "true" : "false";
        case Type::kNumber: {
            char buffer[32];
            // Whole numbers below 1e15 in magnitude print without a fraction, so 3.0 becomes "3";
            // other numbers use 17 significant digits, which is enough to read back the same
            // double.
            if (std::floor(m_number) == m_number && std::fabs(m_number) < 1e15) {
                std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(m_number));
            } else {
                std::snprintf(buffer, sizeof buffer, "%.17g", m_number);
            }
            return buffer;
        }
        case Type::kString: DumpString(m_string, out); return out;
        case Type::kArray:
            out += '[';
            for (size_t i = 0; i < m_items.size(); ++i) {
                if (i != 0) out += ',';
                DumpValue(m_items[i], out);
            }
            out += ']';
            return out;
        case Type::kObject:
            out += '{';
            for (size_t i = 0; i < m_members.size(); ++i) {
                if (i != 0) out += ',';
                DumpString(m_members[i].first, out);
                out += ':';
                DumpValue(m_members[i].second, out);
            }
            out += '}';
            return out;
    }
    return out;
}

Json Json::Parse(std::string_view text, bool& ok) {
    Parser parser{text};
    Json value = parser.Value(0);
    parser.Space();
    // Trailing whitespace is allowed but any other leftover text fails, so "[1,2] x" gives ok
    // false and a null value.
    ok = parser.ok && parser.at == text.size();
    return ok ? value : Json();
}

}  // namespace kestrel
