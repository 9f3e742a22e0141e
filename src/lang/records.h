// Record codes of the token stream and the compiled stream, and the record layout: u16 code,
// u8 size (header included), u8 flags (bit 0: a position word ends the record), operands, and
// the optional u32 position word (module index in bits 24-31, byte offset in bits 0-23).
#pragma once
#include <cstdint>
#include <cstring>

namespace kestrel {

enum RecordCode : uint16_t {
    REC_END = 0x00,           // end of a stream
    // 0x01 to 0x3b are the class codes of the built-in classes
    REC_NAME_CALL = 0x3d,     // name directly followed by "(": a script function call
    REC_NAME = 0x3e,          // plain name
    REC_NAME_ELEMENT = 0x3f,  // name directly followed by "[": an array element
    REC_METHOD = 0x40,        // "." name "(": method call (two cache words, symbol)
    REC_MEMBER = 0x41,        // "." name: member
    REC_MEMBER_ELEMENT = 0x42,// "." name "[": member element
    REC_VAR = 0x43,
    REC_NEW = 0x44,
    REC_FOR = 0x45,
    REC_RETURN = 0x46,
    REC_BREAK = 0x47,
    REC_CONTINUE = 0x48,
    REC_DELETE = 0x49,
    REC_FUNCTION = 0x4a,
    REC_THIS = 0x4b,
    REC_IF = 0x4c,
    REC_ELSE = 0x4d,
    REC_WHILE = 0x4e,
    REC_IN = 0x4f,            // reserved word that no construct accepts
    REC_CURWINDOW = 0x50,
    REC_SWITCH = 0x51,
    REC_CASE = 0x52,
    REC_DEFAULT = 0x53,
    REC_MAIN_START = 0x54,    // start of the main body (module tag)
    REC_MAIN_END = 0x55,      // end of the main body
    REC_INT = 0x56,           // decimal integer literal
    REC_HEX = 0x57,           // binary or hexadecimal literal
    REC_INT2 = 0x58,          // integer operand the lexer never writes
    REC_STRING = 0x59,        // string literal (index into the literal pool)
    REC_FLOAT = 0x5a,         // floating-point literal
    REC_ZERO = 0x5b,          // the integer 0
    REC_TRUE = 0x5c,
    REC_FALSE = 0x5d,
    REC_ON = 0x5e,
    REC_OFF = 0x5f,
    REC_DEFAULT_VALUE = 0x60, // the default value
    REC_LPAREN = 0x61,
    REC_RPAREN = 0x62,
    REC_COMMA = 0x63,
    REC_LBRACE = 0x64,
    REC_RBRACE = 0x65,
    REC_SEMICOLON = 0x66,
    // Operators: their code is their precedence, weakest first.
    REC_ASSIGN = 0x69,
    REC_ADD_ASSIGN = 0x6a,
    REC_SUB_ASSIGN = 0x6b,
    REC_MUL_ASSIGN = 0x6c,
    REC_DIV_ASSIGN = 0x6d,
    REC_AND_ASSIGN = 0x6e,
    REC_OR_ASSIGN = 0x6f,
    REC_XOR_ASSIGN = 0x70,
    REC_MOD_ASSIGN = 0x71,
    REC_SHL_ASSIGN = 0x72,
    REC_SHR_ASSIGN = 0x73,
    REC_QUESTION = 0x74,
    REC_ANDAND = 0x75,
    REC_OROR = 0x76,
    REC_GE = 0x77,
    REC_LE = 0x78,
    REC_EQ = 0x79,
    REC_LT = 0x7a,
    REC_GT = 0x7b,
    REC_NE = 0x7c,
    REC_NOT = 0x7d,
    REC_TILDE = 0x7e,
    REC_INC = 0x7f,
    REC_DEC = 0x80,
    REC_PLUS = 0x81,
    REC_MINUS = 0x82,
    REC_SLASH = 0x83,
    REC_STAR = 0x84,
    REC_AMP = 0x85,
    REC_PIPE = 0x86,
    REC_CARET = 0x87,
    REC_PERCENT = 0x88,
    REC_SHL = 0x89,
    REC_SHR = 0x8a,
    REC_DOT = 0x96,
    REC_COLON = 0x98,
    REC_LBRACKET = 0x99,
    REC_RBRACKET = 0x9a,
    REC_LINE_COMMENT = 0x9b,
    REC_BLOCK_COMMENT_OPEN = 0x9c,   // no block comments: no statement accepts these
    REC_BLOCK_COMMENT_CLOSE = 0x9d,
};

inline constexpr uint16_t kFirstClassCode = 1;
inline constexpr uint16_t kLastClassCode = 59;
inline constexpr uint16_t kFirstOperator = REC_ASSIGN;
inline constexpr uint16_t kLastOperator = REC_SHR;

inline bool IsClassCode(uint16_t code) { return code >= kFirstClassCode && code <= kLastClassCode; }
inline bool IsOperator(uint16_t code) { return code >= kFirstOperator && code <= kLastOperator; }
inline bool IsCompoundAssign(uint16_t code) { return code >= REC_ADD_ASSIGN && code <= REC_SHR_ASSIGN; }

// Reading records from a stream of bytes.
struct Record {
    const uint8_t* p;
    uint16_t Code() const { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
    uint8_t Size() const { return p[2]; }
    bool HasPosition() const { return (p[3] & 1) != 0; }
    uint32_t Operand(int index) const {
        uint32_t v;
        std::memcpy(&v, p + 4 + index * 4, 4);
        return v;
    }
    void SetOperand(int index, uint32_t value) const {
        std::memcpy(const_cast<uint8_t*>(p) + 4 + index * 4, &value, 4);
    }
    double Double() const {
        double d;
        std::memcpy(&d, p + 4, 8);
        return d;
    }
    uint32_t Position() const {
        uint32_t v;
        std::memcpy(&v, p + Size() - 4, 4);
        return v;
    }
};

// Position words.
inline uint32_t MakePosition(uint32_t module, uint32_t offset) { return (module << 24) | (offset & 0xFFFFFF); }
inline uint32_t PositionModule(uint32_t position) { return position >> 24; }
inline uint32_t PositionOffset(uint32_t position) { return position & 0xFFFFFF; }
inline constexpr uint32_t kNoPosition = 0xFFFFFFFF;

}  // namespace kestrel
