// Pass one: the text of each module becomes token records. Names are interned and classified
// (keyword, class name, method of a class with a default object, plain name, name followed by
// "(" or "["), numbers converted, string literals pooled, comments dropped.
#include <cmath>
#include <cstdlib>
#include <string>

#include "lang/compiler.h"
#include "lang/folded_key.h"

namespace kestrel {
namespace {

enum CharClass : uint8_t { kBlank, kName, kDigit, kEnd, kPunct, kLineBreak };

// Built at compile time so each of the 256 byte values has exactly one class. Byte 0 is kEnd,
// which ends a module at the zero after its text. Tab, space and 0xA0 are blanks, and every other
// byte below 32 (CR and LF among them) is a line break. Letters, underscore and every byte from
// 0x80 up are name characters, so multibyte UTF-8 text lexes as part of a name.
struct ClassTable {
    CharClass c[256];
    constexpr ClassTable() : c() {
        for (int i = 0; i < 256; ++i) {
            if (i == 0) {
                c[i] = kEnd;
            } else if (i == 9 || i == 32 || i == 0xA0) {
                c[i] = kBlank;
            } else if (i < 32) {
                c[i] = kLineBreak;
            } else if ((i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || i == '_' || i >= 0x80) {
                c[i] = kName;
            } else if (i >= '0' && i <= '9') {
                c[i] = kDigit;
            } else {
                c[i] = kPunct;
            }
        }
    }
};
constexpr ClassTable kClasses;

// Only ASCII A–Z are lowered; all other bytes, including those from 0x80 up, pass through
// unchanged.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The keyword map is built from these lowered copies, so a lookup whose key is folded the same way
// matches any letter case: "while", "WHILE" and "While" all reach REC_WHILE.
std::string FoldName(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Fold(c);
    return out;
}

struct Keyword {
    const char* spelling;
    uint16_t code;
};

// The language's own table: words and punctuation.
constexpr Keyword kKeywords[] = {
    {"CurWindow", REC_CURWINDOW}, {"Var", REC_VAR},       {"New", REC_NEW},         {"For", REC_FOR},
    {"Return", REC_RETURN},       {"Break", REC_BREAK},   {"Continue", REC_CONTINUE}, {"Delete", REC_DELETE},
    {"Function", REC_FUNCTION},   {"This", REC_THIS},     {"If", REC_IF},           {"Else", REC_ELSE},
    {"While", REC_WHILE},         {"in", REC_IN},         {"Switch", REC_SWITCH},   {"Case", REC_CASE},
    {"Default", REC_DEFAULT},     {"TRUE", REC_TRUE},     {"FALSE", REC_FALSE},     {"ON", REC_ON},
    {"OFF", REC_OFF},
};


// Built once, on the first call, as a function-local static; C++ guarantees that initialisation
// runs only once, even with concurrent callers.
const std::unordered_map<std::string, uint16_t, TextHash, TextEqual>& KeywordMap() {
    static const std::unordered_map<std::string, uint16_t, TextHash, TextEqual> map = [] {
        std::unordered_map<std::string, uint16_t, TextHash, TextEqual> m;
        for (const Keyword& k : kKeywords) m.emplace(FoldName(k.spelling), k.code);
        return m;
    }();
    return map;
}

}  // namespace

// The longest keyword, "CurWindow", has nine characters, so a longer spelling is rejected before
// folding; this also keeps every spelling that is folded within the 9-byte buffer. The result 0
// means "not a keyword", and NameToken relies on that value.
uint16_t FindKeyword(std::string_view spelling) {
    if (spelling.size() > 9) return 0;
    char buffer[9];
    const auto& map = KeywordMap();
    auto it = map.find(FoldInto(spelling, buffer, sizeof buffer));
    return it == map.end() ? 0 : it->second;
}

// The caller passes a whole run of punctuation bytes, and only a prefix of it is matched. `length`
// reports how many bytes that prefix took, so the rest is scanned again as new tokens. For
// example, "+=-" gives REC_ADD_ASSIGN with length 2, and the "-" becomes the next token. The
// result is false only when the first byte is not a known operator.
bool MatchPunctuation(std::string_view run, size_t& length, uint16_t& code) {
    // The longest spelling first: three characters, then two, then one.
    auto at = [&](size_t i) { return i < run.size() ? run[i] : '\0'; };
    // Past the end of the run, at() yields '\0', which matches no case, so a run of one or two
    // bytes is compared without reading outside it.
    const char a = at(0), b = at(1), c = at(2);
    auto take = [&](size_t n, uint16_t rec) {
        length = n;
        code = rec;
        return true;
    };
    if (a == '<' && b == '<' && c == '=') return take(3, REC_SHL_ASSIGN);
    if (a == '>' && b == '>' && c == '=') return take(3, REC_SHR_ASSIGN);
    switch (a) {
        case '+': return b == '=' ? take(2, REC_ADD_ASSIGN) : b == '+' ? take(2, REC_INC) : take(1, REC_PLUS);
        case '-': return b == '=' ? take(2, REC_SUB_ASSIGN) : b == '-' ? take(2, REC_DEC) : take(1, REC_MINUS);
        case '*': return b == '=' ? take(2, REC_MUL_ASSIGN) : b == '/' ? take(2, REC_BLOCK_COMMENT_CLOSE) : take(1, REC_STAR);
        case '/':
            return b == '=' ? take(2, REC_DIV_ASSIGN)
                   : b == '/' ? take(2, REC_LINE_COMMENT)
                   : b == '*' ? take(2, REC_BLOCK_COMMENT_OPEN)
                              : take(1, REC_SLASH);
        case '&': return b == '=' ? take(2, REC_AND_ASSIGN) : b == '&' ? take(2, REC_ANDAND) : take(1, REC_AMP);
        case '|': return b == '=' ? take(2, REC_OR_ASSIGN) : b == '|' ? take(2, REC_OROR) : take(1, REC_PIPE);
        case '^': return b == '=' ? take(2, REC_XOR_ASSIGN) : take(1, REC_CARET);
        case '%': return b == '=' ? take(2, REC_MOD_ASSIGN) : take(1, REC_PERCENT);
        case '<': return b == '=' ? take(2, REC_LE) : b == '<' ? take(2, REC_SHL) : take(1, REC_LT);
        case '>': return b == '=' ? take(2, REC_GE) : b == '>' ? take(2, REC_SHR) : take(1, REC_GT);
        case '=': return b == '=' ? take(2, REC_EQ) : take(1, REC_ASSIGN);
        case '!': return b == '=' ? take(2, REC_NE) : take(1, REC_NOT);
        case '(': return take(1, REC_LPAREN);
        case ')': return take(1, REC_RPAREN);
        case ',': return take(1, REC_COMMA);
        case '{': return take(1, REC_LBRACE);
        case '}': return take(1, REC_RBRACE);
        case ';': return take(1, REC_SEMICOLON);
        case '?': return take(1, REC_QUESTION);
        case '~': return take(1, REC_TILDE);
        case '.': return take(1, REC_DOT);
        case ':': return take(1, REC_COLON);
        case '[': return take(1, REC_LBRACKET);
        case ']': return take(1, REC_RBRACKET);
        default: return false;
    }
}

// Each byte is summed with bit 0x20 cleared, so a letter's case does not change the key: "Ab" and
// "aB" both give 0x41 + 0x42 = 0x83. Only the low 8 bits are kept, and Intern uses the key modulo
// 32 to pick a bucket.
uint32_t NameKey(std::string_view text) {
    uint32_t key = 0;
    for (char c : text) key += static_cast<uint8_t>(c) & 0xDF;
    return key & 0xFF;
}

// ---- SymbolTable ----

uint32_t SymbolTable::Intern(std::string_view spelling) {
    // Spellings that fold to the same text share one entry, and the spelling seen first is the one
    // stored. A new symbol's index puts the bucket in the high 16 bits and its place in the bucket
    // in the low 16: the third name in bucket 5 gets 5 * 65536 + 2 = 327682. Its dense id is its
    // order of first appearance over all buckets.
    FoldedName key(spelling);
    auto it = m_byFolded.find(key.View());
    if (it != m_byFolded.end()) return m_entries[it->second].index;
    std::string folded(key.View());
    const uint32_t bucket = NameKey(spelling) % 32;
    // A bucket holds at most 65536 names, because the place within the bucket must fit the low 16
    // bits of the index.
    if (m_buckets[bucket].size() >= 65536) Raise(kErrNoMemory);
    const uint32_t dense = static_cast<uint32_t>(m_entries.size());
    const uint32_t index = bucket * 65536 + static_cast<uint32_t>(m_buckets[bucket].size());
    m_entries.push_back(Entry{std::string(spelling), index});
    m_buckets[bucket].push_back(dense);
    m_byFolded.emplace(std::move(folded), dense);
    return index;
}

// Reverses the encoding made by Intern: 327682 gives bucket 327682 >> 16 = 5 and entry 327682 &
// 0xFFFF = 2, and that entry holds the dense id.
uint32_t SymbolTable::DenseId(uint32_t symbolIndex) const { return m_buckets[symbolIndex >> 16][symbolIndex & 0xFFFF]; }

// A lookup only: never adds a name, and returns the dense id, or -1 when no spelling folds to the
// same text.
int64_t SymbolTable::Find(std::string_view spelling) const {
    FoldedName key(spelling);
    auto it = m_byFolded.find(key.View());
    return it == m_byFolded.end() ? -1 : static_cast<int64_t>(it->second);
}

// ---- positions ----

void CTokenInfos::LineAndColumn(const std::string& text, uint32_t offset, int& line, int& column) {
    // Line and column are both zero-based and are counted over the text only up to `offset`,
    // clamped to the text's length. For "a\r\nbc" with offset 4: the CR at index 1 is paired with
    // the LF, so line becomes 1 and lineStart becomes 3, and the column is 4 - 3 = 1. Two equal
    // breaks such as "\n\n" count as two lines.
    line = 0;
    uint32_t lineStart = 0;
    const uint32_t end = std::min<uint32_t>(offset, static_cast<uint32_t>(text.size()));
    for (uint32_t i = 0; i < end; ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') continue;
        // CR LF and LF CR count as one line break.
        if (i + 1 < end && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
        ++line;
        lineStart = i + 1;
    }
    column = static_cast<int>(end - std::min(lineStart, end));
}

// With kNoPosition only the code and the argument are set. A module index past the list leaves the
// module name, line and column at their defaults.
CIError CTokenInfos::MakeError(int code, int argument, uint32_t position) const {
    CIError error;
    error.code = code;
    error.argument = argument;
    if (position == kNoPosition) return error;
    uint32_t module = PositionModule(position);
    if (module < m_modules.size()) {
        error.moduleName = m_modules[module].name;
        LineAndColumn(m_modules[module].text, PositionOffset(position), error.line, error.column);
    }
    return error;
}

// ---- the lexer ----

class Lexer {
public:
    // One Lexer reads one module. It appends to the stream shared by all modules and keeps a
    // reference into the module list, so that list must not grow while the Lexer runs.
    Lexer(CTokenInfos& out, uint32_t moduleIndex)
        : m_out(out), m_tokens(out.m_tokens), m_module(out.m_modules[moduleIndex]), m_moduleIndex(moduleIndex) {}

    void Run() {
        const std::string& text = m_module.text;
        // Reading through c_str() means the terminating zero is classed kEnd. Every loop below
        // stops on it, so lookahead such as p[1] in NumberToken never passes that zero.
        m_text = reinterpret_cast<const uint8_t*>(text.c_str());
        m_singleLine = (m_module.flags & kModuleSingleLine) != 0;
        const bool main = (m_module.flags & kModuleMainBody) != 0;
        // The main body is framed by REC_MAIN_START, which carries the module tag, and
        // REC_MAIN_END, each followed by a semicolon. None of these records has a position word.
        if (main) {
            Begin(REC_MAIN_START, false);
            U32(m_module.tag);
            End();
            Simple(REC_SEMICOLON, false);
        }
        for (;;) {
            SkipBlanks();
            m_tokenStart = m_at;
            // In a single-line module Class() turns line breaks into kEnd, so the first line break
            // ends the module.
            CharClass c = Class(m_text[m_at]);
            if (c == kEnd) break;
            // A run of line breaks produces no record; it only separates tokens.
            if (c == kLineBreak) {
                while (Class(m_text[m_at]) == kLineBreak) ++m_at;
                continue;
            }
            if (c == kName) {
                NameToken();
            } else if (c == kDigit) {
                NumberToken();
            } else {
                PunctuationToken();
            }
        }
        if (main) {
            Simple(REC_MAIN_END, false);
            Simple(REC_SEMICOLON, false);
        }
    }

    // The start of the token being read. Compile uses it to place errors, so the code that raises
    // an error first moves m_tokenStart to the offending byte.
    uint32_t CurrentOffset() const { return static_cast<uint32_t>(m_tokenStart); }

private:
    CharClass Class(uint8_t c) const {
        CharClass k = kClasses.c[c];
        // A single-line module ends at its first line break.
        if (k == kLineBreak && m_singleLine) return kEnd;
        return k;
    }
    void SkipBlanks() {
        while (Class(m_text[m_at]) == kBlank) ++m_at;
    }

    // ---- writing records ----
    // Records are written straight into the stream, which always keeps room for the largest.
    void Begin(uint16_t code, bool position) {
        // The header is four bytes: the code in bytes 0–1, low byte first; the record size in byte
        // 2, filled by End; and in byte 3 a flag for a trailing position word.
        m_recordStart = m_tokens.size();
        m_position = position;
        uint8_t* header = m_tokens.Extend(4);
        header[0] = static_cast<uint8_t>(code);
        header[1] = static_cast<uint8_t>(code >> 8);
        header[2] = 0;
        header[3] = position ? 1 : 0;
    }
    void Append(const void* bytes, size_t n) { m_tokens.Append(bytes, n); }
    void U32(uint32_t v) { Append(&v, 4); }
    // The position word holds the module index and the token's start offset. The size must fit one
    // byte; the largest record written here, Function, is 4 + 16 + 4 = 24 bytes.
    void End() {
        if (m_position) U32(MakePosition(m_moduleIndex, static_cast<uint32_t>(m_tokenStart)));
        size_t size = m_tokens.size() - m_recordStart;
        m_tokens[m_recordStart + 2] = static_cast<uint8_t>(size);
    }
    // Braces get two zero operand words, so the record has room for values that are not known
    // while lexing.
    void Simple(uint16_t code, bool position = true) {
        Begin(code, position);
        if (code == REC_LBRACE || code == REC_RBRACE) {
            U32(0);
            U32(0);
        }
        End();
    }

    // ---- names ----
    std::string_view ReadRun(CharClass cls) {
        // In name mode digits continue a name, so "a1" is one name, while a name cannot start with
        // a digit because the main loop sends digits to NumberToken. A run stops after 255 bytes,
        // and the rest of a longer run is read as the following token.
        size_t start = m_at;
        while (m_at - start < 255) {
            CharClass k = Class(m_text[m_at]);
            if (k == cls || (cls == kName && k == kDigit)) {
                ++m_at;
            } else {
                break;
            }
        }
        return std::string_view(reinterpret_cast<const char*>(m_text + start), m_at - start);
    }

    // This moves m_at past the blanks. A caller that does not consume the byte found must put m_at
    // back if the blanks matter.
    uint8_t NextNonBlank() {
        SkipBlanks();
        return m_text[m_at];
    }

    uint32_t Intern(std::string_view name) { return m_out.m_symbols.Intern(name); }

    // The symbol goes into the third operand word, which the lowering reads as Operand(2); the
    // first two words stay zero.
    void NameRecord(uint16_t code, uint32_t symbol) {
        Begin(code, true);
        U32(0);
        U32(0);
        U32(symbol);
        End();
    }

    // The record for a name after "." (or after a default-object code).
    void MemberRecord(std::string_view name) {
        // A following "[" or "(" is taken into this record's code, so the index list or argument
        // list begins right after it and no bracket record is written.
        uint32_t symbol = Intern(name);
        uint8_t next = NextNonBlank();
        if (next == '[') {
            ++m_at;
            NameRecord(REC_MEMBER_ELEMENT, symbol);
        } else if (next == '(') {
            ++m_at;
            NameRecord(REC_METHOD, symbol);
        } else {
            NameRecord(REC_MEMBER, symbol);
        }
    }

    // The order of tests fixes the precedence: a keyword beats a class name, and a class name
    // beats a method with a default object. The classification is cached per symbol, so the lambda
    // runs only for a symbol not yet classified.
    void NameToken() {
        std::string_view name = ReadRun(kName);
        const size_t nameEnd = m_at;
        // Every spelling is classified once: keyword, class name, or method with a default object.
        const uint32_t symbol = Intern(name);
        const SymbolTable::Class& cls = m_out.m_symbols.Classify(symbol, [&](std::string_view spelling) {
            SymbolTable::Class c;
            c.keyword = FindKeyword(spelling);
            if (c.keyword == 0) c.classCode = m_out.m_classNames->FindClass(spelling);
            if (c.keyword == 0 && c.classCode == 0) c.defaultObject = m_out.m_classNames->FindDefaultObjectMethod(spelling);
            return c;
        });
        if (uint16_t code = cls.keyword) {
            // "Function" must be followed by a name. The record holds two zero words, the module
            // tag and the function's symbol, and the lowering later finds its descriptor through
            // the second word.
            if (code == REC_FUNCTION) {
                SkipBlanks();
                // m_tokenStart is moved so the error points at the byte that should have begun the
                // name.
                if (Class(m_text[m_at]) != kName) {
                    m_tokenStart = m_at;
                    Raise(kErrNotAFunction);
                }
                std::string_view fname = ReadRun(kName);
                Begin(REC_FUNCTION, true);
                U32(0);
                U32(0);
                U32(m_module.tag);
                U32(Intern(fname));
                End();
                return;
            }
            Begin(code, true);
            // The reserved words give room for what is stored later: the lowering reads the end
            // offset from Operand(0) of If and Else, and the descriptor index from Operand(1) of
            // For, While and Switch.
            if (code == REC_FOR || code == REC_WHILE || code == REC_SWITCH) {
                U32(0);
                U32(0);
            } else if (code == REC_IF || code == REC_ELSE || code == REC_CASE || code == REC_DEFAULT) {
                U32(0);
            }
            End();
            return;
        }
        // A class name becomes a record with that class's code and a position.
        if (cls.classCode != 0) {
            Simple(cls.classCode);
            return;
        }
        // A class-code record without a position goes first, then the name is written as a member
        // or method record, so the name is read as a member of that default object.
        if (cls.defaultObject != 0) {
            Simple(cls.defaultObject, false);
            MemberRecord(name);
            return;
        }
        // Blanks are allowed before "[" or "(": "f (x)" becomes REC_NAME_CALL with the "("
        // consumed.
        uint8_t next = NextNonBlank();
        if (next == '[') {
            ++m_at;
            NameRecord(REC_NAME_ELEMENT, symbol);
        } else if (next == '(') {
            ++m_at;
            NameRecord(REC_NAME_CALL, symbol);
        } else {
            m_at = nameEnd;  // blanks are skipped again by the next token
            NameRecord(REC_NAME, symbol);
        }
    }

    // ---- numbers ----
    void NumberToken() {
        // A "0b" or "0x" prefix reads binary or hexadecimal digits into a 32-bit value, so "0x"
        // with no digits gives 0. For "0x1FFFFFFFF", eight digits build 0x1FFFFFFF, and the ninth
        // would exceed 0xFFFFFFFF, so the last "F" is lexed next as a name. A value above
        // 0x7FFFFFFF is later read as a negative int32: 0xFFFFFFFF becomes -1.
        const uint8_t* p = m_text + m_at;
        if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B' || p[1] == 'x' || p[1] == 'X')) {
            const bool binary = p[1] == 'b' || p[1] == 'B';
            m_at += 2;
            uint64_t value = 0;
            for (;;) {
                uint8_t c = m_text[m_at];
                int digit;
                if (binary) {
                    digit = (c == '0' || c == '1') ? c - '0' : -1;
                } else if (c >= '0' && c <= '9') {
                    digit = c - '0';
                } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
                    digit = (c | 0x20) - 'a' + 10;
                } else {
                    digit = -1;
                }
                if (digit < 0) break;
                uint64_t next = value * (binary ? 2 : 16) + static_cast<uint64_t>(digit);
                if (next > 0xFFFFFFFFull) break;  // the digits that would overflow start a new token
                value = next;
                ++m_at;
            }
            Begin(REC_HEX, false);
            U32(static_cast<uint32_t>(value));
            End();
            return;
        }
        // A decimal literal takes digits, at most one point and one exponent letter (e, E, d or D)
        // with an optional sign. A second point or a second exponent letter raises a syntax error
        // at that byte.
        const size_t start = m_at;
        bool dot = false, exponent = false;
        for (;;) {
            uint8_t c = m_text[m_at];
            if (c >= '0' && c <= '9') {
                ++m_at;
            } else if (c == '.') {
                if (dot) {
                    m_tokenStart = m_at;
                    Raise(kErrSyntax);
                }
                dot = true;
                ++m_at;
            } else if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
                if (exponent) {
                    m_tokenStart = m_at;
                    Raise(kErrSyntax);
                }
                exponent = dot = true;  // no point may follow an exponent
                ++m_at;
                if (m_text[m_at] == '+' || m_text[m_at] == '-') ++m_at;
            } else {
                break;
            }
        }
        // Ten digits or fewer cannot overflow 64 bits. A value up to 2147483646 becomes REC_INT
        // directly, while "2147483647" falls through to strtod and, being above that limit, ends
        // as REC_FLOAT.
        if (!dot && !exponent && m_at - start <= 10) {
            // A plain run of digits: no need for the floating-point conversion.
            uint64_t v = 0;
            for (size_t i = start; i < m_at; ++i) v = v * 10 + static_cast<uint64_t>(m_text[i] - '0');
            if (v <= 2147483646ull) {
                Begin(REC_INT, false);
                U32(static_cast<uint32_t>(v));
                End();
                return;
            }
        }
        // strtod does not know the "d" exponent, so it is rewritten: "1d3" becomes "1e3", which is
        // 1000.0 and, having an exponent, is stored as REC_FLOAT.
        std::string digits(reinterpret_cast<const char*>(m_text + start), m_at - start);
        bool hadExponent = false;
        for (char& c : digits) {
            if (c == 'd' || c == 'D') c = 'e';
            if (c == 'e' || c == 'E') hadExponent = true;
        }
        double value = std::strtod(digits.c_str(), nullptr);
        const bool hadDot = digits.find('.') != std::string::npos;
        // This reaches runs longer than ten digits: "00000000012" has eleven digits and becomes
        // REC_INT 12. Any point or exponent keeps a value a float even when it is whole, so "3.0"
        // stays REC_FLOAT.
        if (!hadDot && !hadExponent && value >= -2147483646.0 && value <= 2147483646.0 && value == std::floor(value)) {
            Begin(REC_INT, false);
            U32(static_cast<uint32_t>(static_cast<int32_t>(value)));
            End();
            return;
        }
        // The double's bits are stored as two words, low word first, which the lowering reads back
        // with Double().
        Begin(REC_FLOAT, false);
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        U32(static_cast<uint32_t>(bits));
        U32(static_cast<uint32_t>(bits >> 32));
        End();
    }

    // ---- punctuation ----
    void PunctuationToken() {
        // Both kinds of quote start a string. They are punctuation bytes, so inside a run such as
        // "=\"" MatchPunctuation takes only the "=".
        const uint8_t first = m_text[m_at];
        if (first == '"' || first == '\'') {
            StringToken(first);
            return;
        }
        std::string_view run = ReadRun(kPunct);
        // Only a run that is exactly "." can start a member: "a.b" and "a. b" both give a member
        // record for b. A "." with any other punctuation directly after it, as in ".(", is a
        // longer run and yields REC_DOT through MatchPunctuation.
        if (run == ".") {
            uint8_t next = NextNonBlank();
            if (Class(next) == kName) {
                std::string_view name = ReadRun(kName);
                MemberRecord(name);
                return;
            }
            Simple(REC_DOT);
            return;
        }
        size_t length = 0;
        uint16_t code = 0;
        // An unknown byte such as "@" raises a syntax error placed at the start of the run.
        if (!MatchPunctuation(run, length, code)) Raise(kErrSyntax);
        m_at = m_tokenStart + length;  // scanning goes on right behind the spelling
        // A line comment leaves no record and stops before the line break or the end.
        if (code == REC_LINE_COMMENT) {
            while (Class(m_text[m_at]) != kLineBreak && Class(m_text[m_at]) != kEnd) ++m_at;
            return;
        }
        Simple(code);
    }

    // There are no escape sequences. A string ends at the matching quote, at a line break or at
    // the end; an unterminated string ends without an error. The scan runs to the end, but at most
    // 255 bytes are pooled. The record holds the literal's index in the pool.
    void StringToken(uint8_t quote) {
        ++m_at;
        const size_t start = m_at;
        while (m_text[m_at] != quote && Class(m_text[m_at]) != kLineBreak && Class(m_text[m_at]) != kEnd) ++m_at;
        size_t length = std::min<size_t>(m_at - start, 255);
        if (m_text[m_at] == quote) ++m_at;
        const uint32_t index = static_cast<uint32_t>(m_out.m_literals.size());
        m_out.m_literals.emplace_back(reinterpret_cast<const char*>(m_text + start), length);
        Begin(REC_STRING, true);
        U32(index);
        End();
        // A method called on the literal: "text".Method(
        size_t save = m_at;
        if (m_text[m_at] == '.') {
            ++m_at;
            SkipBlanks();
            if (Class(m_text[m_at]) == kName) {
                size_t nameStart = m_at;
                std::string_view name = ReadRun(kName);
                if (NextNonBlank() == '(') {
                    ++m_at;
                    // The position of the method record points at the method name, not at the
                    // string.
                    m_tokenStart = nameStart;
                    NameRecord(REC_METHOD, Intern(name));
                    return;
                }
            }
        }
        // Without "name(" after the ".", m_at goes back, so the "." is lexed in the normal way,
        // for example as a member record.
        m_at = save;
    }

    // The owner, whose symbol table, class names and literal pool the Lexer fills or reads.
    CTokenInfos& m_out;
    RecordBuffer& m_tokens;
    const ScriptModule& m_module;
    uint32_t m_moduleIndex;
    const uint8_t* m_text = nullptr;
    // m_at is the byte being read. m_tokenStart is the first byte of the current token.
    // m_recordStart is the offset of the header End completes.
    size_t m_at = 0;
    size_t m_tokenStart = 0;
    size_t m_recordStart = 0;
    // Set by Begin: whether End must append a position word.
    bool m_position = false;
    bool m_singleLine = false;
};

// ---- CTokenInfos ----

CTokenInfos::CTokenInfos() : m_classNames(&m_noClasses) {}

// Only the text before the first zero byte is kept: "ab\0cd" is stored as "ab".
void CTokenInfos::AddModule(std::string name, std::string text, uint32_t flags, uint32_t tag) {
    // Texts are always kept: a zero byte inside ends the module, as it would in place.
    text.resize(std::strlen(text.c_str()));
    m_modules.push_back(ScriptModule{std::move(name), std::move(text), flags, tag});
}

void RunPassTwo(CTokenInfos& infos);  // parser.cpp

// All earlier outputs and errors are reset, so Compile can run again on the same modules. The
// modules are lexed in order into one stream.
bool CTokenInfos::Compile() {
    m_tokens.clear();
    m_code.clear();
    m_descriptors.clear();
    m_error = CIError{};
    for (uint32_t i = 0; i < m_modules.size(); ++i) {
        Lexer lexer(*this, i);
        try {
            lexer.Run();
        } catch (const ScriptRaise& raised) {
            // The first lexing error stops the whole compile. The error is placed at the start of
            // the token being read in that module, and the partial stream is dropped.
            m_error = MakeError(raised.code, raised.argument, MakePosition(i, lexer.CurrentOffset()));
            m_tokens.clear();
            return false;
        } catch (const std::bad_alloc&) {
            m_error = MakeError(kErrNoMemory, 0, MakePosition(i, lexer.CurrentOffset()));
            m_tokens.clear();
            return false;
        }
    }
    // The stream ends with a header-only record of code 0 and size 4, with no position.
    static const uint8_t kStreamEnd[4] = {0, 0, 4, 0};
    m_tokens.Append(kStreamEnd, 4);
    // Errors from pass two arrive as a finished CIError. Whether pass two succeeds or fails, the
    // token stream's memory is released afterwards, since only its results are kept.
    try {
        RunPassTwo(*this);
    } catch (const CIError& error) {
        m_error = error;
        m_tokens.clear();
        m_tokens.shrink_to_fit();
        return false;
    }
    m_tokens.clear();
    m_tokens.shrink_to_fit();
    return true;
}

}  // namespace kestrel
