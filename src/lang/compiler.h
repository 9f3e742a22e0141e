// The compiler (`CTokenInfos`): pass one turns each script module's text into a stream of token
// records; pass two checks the syntax and writes the compiled stream with its block descriptors
// and linked offsets. The lowering pass (lower.h) then builds what the evaluator runs.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lang/class_names.h"
#include "lang/error.h"
#include "lang/folded_key.h"
#include "lang/records.h"

namespace kestrel {

// A growable stream of record bytes. Unlike a vector of bytes it never clears what it grows
// into: records are always written right after they are made room for.
class RecordBuffer {
public:
    RecordBuffer() = default;
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;
    ~RecordBuffer() { std::free(m_data); }

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    uint8_t& operator[](size_t i) { return m_data[i]; }
    const uint8_t& operator[](size_t i) const { return m_data[i]; }
    void clear() { m_size = 0; }
    void shrink_to_fit() {
        if (m_size == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
        }
    }
    void reserve(size_t n) {
        if (n <= m_capacity) return;
        auto* grown = static_cast<uint8_t*>(std::realloc(m_data, n));
        if (grown == nullptr) throw std::bad_alloc();
        m_data = grown;
        m_capacity = n;
    }
    // Makes room for n more bytes and returns where they go.
    uint8_t* Extend(size_t n) {
        if (m_size + n > m_capacity) reserve(std::max(m_capacity * 2, m_size + n + 4096));
        uint8_t* at = m_data + m_size;
        m_size += n;
        return at;
    }
    void Append(const void* bytes, size_t n) { std::memcpy(Extend(n), bytes, n); }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Module flags: bit 0 single-line mode, bit 1 keep a copy of the text, bit 3 main body.
inline constexpr uint32_t kModuleSingleLine = 1;
inline constexpr uint32_t kModuleCopyText = 2;
inline constexpr uint32_t kModuleMainBody = 8;

// The deepest nesting of statements and expressions the compiler takes (error 134 beyond); each
// of these is a level: a statement inside another (an If and the block it governs are two),
// parentheses, argument and index lists, the parts of "?:".
inline constexpr int kMaxNesting = 512;

struct ScriptModule {
    std::string name;  // an element path such as Main://Sources/Game
    std::string text;
    uint32_t flags = 0;
    uint32_t tag = 0;  // the pack module's position (0 for the start-up text)
};

enum BlockKind : uint32_t { kBlockFor = 1, kBlockPlain = 3, kBlockWhile = 4, kBlockSwitch = 5, kBlockFunction = 6 };

struct BlockDescriptor {
    uint32_t kind = 0;
    uint32_t body = 0;       // offset of the body's "{"
    uint32_t end = 0;        // offset of the body's "}"
    uint32_t condition = 0;  // For/While: offset of the condition; Function: symbol index of its name
    uint32_t step = 0;       // For: offset of the step; Switch: offset of Default; Function: its record
    uint32_t module = 0;     // Function: module tag
};

// Every identifier spelling, interned once. Symbol indices are (bucket × 65536) + position in
// the bucket, the bucket being the name key modulo 32; dense numbers count symbols from 0.
class SymbolTable {
public:
    // Interns the spelling (letter case ignored) and returns its symbol index.
    uint32_t Intern(std::string_view spelling);
    uint32_t DenseId(uint32_t symbolIndex) const;
    uint32_t SymbolIndex(uint32_t denseId) const { return m_entries[denseId].index; }
    const std::string& Spelling(uint32_t denseId) const { return m_entries[denseId].spelling; }
    uint32_t Count() const { return static_cast<uint32_t>(m_entries.size()); }
    // The dense id of a spelling, or -1.
    int64_t Find(std::string_view spelling) const;

    // What the lexer found a spelling to be, worked out once per symbol.
    struct Class {
        uint16_t keyword = 0;
        uint16_t classCode = 0;
        uint16_t defaultObject = 0;
        bool known = false;
    };
    template <typename F>
    const Class& Classify(uint32_t symbolIndex, F&& classify) {
        const uint32_t dense = DenseId(symbolIndex);
        if (m_classes.size() <= dense) m_classes.resize(dense + 1);
        Class& c = m_classes[dense];
        if (!c.known) {
            c = classify(std::string_view(m_entries[dense].spelling));
            c.known = true;
        }
        return c;
    }

private:
    struct Entry {
        std::string spelling;  // as first written
        uint32_t index;
    };
    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_buckets[32];  // dense ids by bucket, in order of first appearance
    std::vector<Class> m_classes;         // by dense id
    std::unordered_map<std::string, uint32_t, TextHash, TextEqual> m_byFolded;
};

// Name key of the lookup tables: the sum of the bytes with bit 5 cleared, modulo 256.
uint32_t NameKey(std::string_view text);

class CTokenInfos {
public:
    CTokenInfos();

    void SetClassNames(const IClassNames* classNames) { m_classNames = classNames; }
    // Adds a script module; modules are compiled in the order they were added.
    void AddModule(std::string name, std::string text, uint32_t flags, uint32_t tag);
    // Pass one over every module, then pass two. False when an error stopped the compile.
    bool Compile();
    const CIError& Error() const { return m_error; }

    // The compiled program.
    const RecordBuffer& Code() const { return m_code; }
    RecordBuffer& MutableCode() { return m_code; }
    const std::vector<BlockDescriptor>& Descriptors() const { return m_descriptors; }
    const SymbolTable& Symbols() const { return m_symbols; }
    const std::vector<std::string>& Literals() const { return m_literals; }
    const std::vector<ScriptModule>& Modules() const { return m_modules; }
    const RecordBuffer& Tokens() const { return m_tokens; }  // kept only until pass two ends

    // Line (from 0) and column of a byte offset in a module's text.
    static void LineAndColumn(const std::string& text, uint32_t offset, int& line, int& column);
    // An error at a position word (kNoPosition: without line).
    CIError MakeError(int code, int argument, uint32_t position) const;

private:
    friend class Lexer;
    friend class Parser;

    const IClassNames* m_classNames;
    NoClassNames m_noClasses;
    std::vector<ScriptModule> m_modules;
    SymbolTable m_symbols;
    std::vector<std::string> m_literals;
    RecordBuffer m_tokens;
    RecordBuffer m_code;
    std::vector<BlockDescriptor> m_descriptors;
    CIError m_error;
};

// The keyword table: code of a keyword spelled this way (letter case ignored), or 0.
uint16_t FindKeyword(std::string_view spelling);
// The longest prefix of a punctuation run that is an operator spelling; its length and code.
bool MatchPunctuation(std::string_view run, size_t& length, uint16_t& code);

}  // namespace kestrel
