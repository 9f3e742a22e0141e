// Pass two: reads the token stream of all modules, checks the syntax of statements and
// expressions, and writes the compiled stream. Records are copied as they are (expressions
// stay in written order; the evaluator's precedence comes later), with block descriptors and
// the offsets that link control records to where execution continues.
#include <cstring>
#include <string>
#include <vector>

#include "lang/compiler.h"

namespace kestrel {

class Parser {
public:
    explicit Parser(CTokenInfos& infos) : m_infos(infos), m_in(infos.m_tokens), m_out(infos.m_code) {}

    void Run() {
        m_out.clear();
        m_out.reserve(m_in.size() + m_in.size() / 4);
        while (Code() != REC_END) Statement();
        Emit(Rec());  // stream end
    }

private:
    // ---- reading ----
    Record Rec() const { return Record{m_in.data() + m_at}; }
    uint16_t Code() const { return Rec().Code(); }
    uint16_t CodeAfter() const { return Record{m_in.data() + m_at + Rec().Size()}.Code(); }
    void Skip() {
        if (Code() != REC_END) m_at += Rec().Size();
    }

    // ---- writing ----
    uint32_t Here() const { return static_cast<uint32_t>(m_out.size()); }
    // Copies the current input record and moves on; returns its offset in the output.
    uint32_t Emit() { return Emit(Rec(), true); }
    uint32_t Emit(Record r, bool advance = false) {
        uint32_t at = Here();
        m_out.Append(r.p, r.Size());
        if (r.HasPosition()) m_lastPosition = r.Position();
        if (advance) Skip();
        return at;
    }
    // Writes a record of `operands` u32 words, with the position of the given input record.
    uint32_t EmitWith(uint16_t code, int operands, Record positionOf) {
        uint32_t at = Here();
        bool position = positionOf.HasPosition();
        uint8_t size = static_cast<uint8_t>(4 + operands * 4 + (position ? 4 : 0));
        const uint8_t header[4] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), size,
                                   static_cast<uint8_t>(position ? 1 : 0)};
        m_out.Append(header, 4);
        for (int i = 0; i < operands; ++i) Put32(0);
        if (position) {
            Put32(positionOf.Position());
            m_lastPosition = positionOf.Position();
        }
        return at;
    }
    void Put32(uint32_t v) { m_out.Append(&v, 4); }
    void Patch(uint32_t recordAt, int operand, uint32_t value) { Record{m_out.data() + recordAt}.SetOperand(operand, value); }

    uint32_t NewDescriptor(uint32_t kind) {
        m_infos.m_descriptors.push_back(BlockDescriptor{kind, 0, 0, 0, 0, 0});
        return static_cast<uint32_t>(m_infos.m_descriptors.size() - 1);
    }
    BlockDescriptor& Descriptor(uint32_t index) { return m_infos.m_descriptors[index]; }

    [[noreturn]] void Fail(int code) {
        // Pass-two errors point at the last record written that carries a position.
        CIError error = m_infos.MakeError(code, 0, m_lastPosition);
        const uint32_t here = Rec().HasPosition() ? Rec().Position() : m_lastPosition;
        CIError hint = m_infos.MakeError(code, 0, here);
        error.hintLine = hint.line;
        error.hintColumn = hint.column;
        throw error;
    }
    // A bracket that is open while the text inside it is read: the words of a syntax error
    // that stops before it is closed.
    struct Opener {
        const char* expected;  // "expected ')' to close the condition of If"
        uint32_t position;
        bool byBracket;  // the position is the bracket's (else the start of the call or element)
    };
    struct Open {
        Parser& parser;
        Open(Parser& p, const char* expected, bool byBracket) : parser(p) {
            parser.m_open.push_back(Opener{expected, parser.m_lastPosition, byBracket});
        }
        ~Open() { parser.m_open.pop_back(); }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
    };
    // A syntax error where the innermost open bracket should have been closed.
    [[noreturn]] void FailToClose(int code) {
        if (m_open.empty()) Fail(code);
        const Opener opener = m_open.back();
        try {
            Fail(code);
        } catch (CIError& error) {
            const CIError opened = m_infos.MakeError(code, 0, opener.position);
            error.expected = opener.expected;
            error.openedLine = opened.line;
            error.openedColumn = opened.column;
            error.openedByBracket = opener.byBracket;
            throw;
        }
    }

    // One particular record must follow: ";" missing is 6, ")" missing is 2, anything else 16.
    void Expect(uint16_t code) {
        if (Code() == code) {
            Emit();
            return;
        }
        Fail(code == REC_SEMICOLON ? kErrMissingSemicolon : code == REC_RPAREN ? kErrMissingParen : kErrSyntax);
    }

    // Statements and expressions nested deeper than kMaxNesting raise error 134 at the record
    // that goes one level too deep, so no text can exhaust the stack of this pass, the
    // lowering or the evaluator. Flat chains of operators and Else If chains are no nesting.
    struct Nest {
        Parser& parser;
        explicit Nest(Parser& p) : parser(p) {
            if (++parser.m_nesting > kMaxNesting) {
                if (parser.Rec().HasPosition()) parser.m_lastPosition = parser.Rec().Position();
                parser.Fail(kErrRecursion);
            }
        }
        ~Nest() { --parser.m_nesting; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
    };

    // ---- statements ----
    void Statement() {
        Nest nest(*this);
        const uint16_t code = Code();
        if (IsClassCode(code)) {
            if (CodeAfter() != REC_METHOD && CodeAfter() != REC_MEMBER) Fail(kErrSyntax);
            ExpressionStatement();
            return;
        }
        switch (code) {
            case REC_NAME_CALL:
            case REC_NAME:
            case REC_NAME_ELEMENT:
            case REC_THIS:
            case REC_CURWINDOW:
            case REC_STRING: ExpressionStatement(); return;
            case REC_VAR:
            case REC_DELETE:
                Emit();
                if (Code() == REC_SEMICOLON) Fail(kErrSyntax);
                Expression(false, false);
                Expect(REC_SEMICOLON);
                return;
            case REC_RETURN:
                // A Return without an expression returns the integer 0.
                Emit();
                if (Code() != REC_SEMICOLON) Expression(false, false);
                Expect(REC_SEMICOLON);
                return;
            case REC_BREAK:
            case REC_CONTINUE:
            case REC_MAIN_START:
            case REC_MAIN_END:
                Emit();
                Expect(REC_SEMICOLON);
                return;
            case REC_IF: IfStatement(); return;
            case REC_FOR: ForStatement(); return;
            case REC_WHILE: WhileStatement(); return;
            case REC_SWITCH: SwitchStatement(); return;
            case REC_LBRACE: Block(); return;
            case REC_FUNCTION: FunctionDefinition(); return;
            case REC_SEMICOLON: Skip(); return;  // an empty statement is not written
            case REC_END: Fail(kErrUnclosedBlock);
            default: Fail(kErrSyntax);
        }
    }

    void ExpressionStatement() {
        Expression(false, false);
        Expect(REC_SEMICOLON);
    }

    // "(" condition ")" as the maximal expression that starts at "(".
    void Condition(const char* expected) {
        if (Code() != REC_LPAREN) Fail(kErrSyntax);
        m_conditionOf = expected;
        Expression(false, true);
    }

    // An Else whose statement is another If continues the chain in this loop (not by
    // recursion); its offset is patched once the whole chain is written.
    void IfStatement() {
        std::vector<uint32_t> chained;
        for (;;) {
            const uint32_t ifAt = Emit();
            Condition("expected ')' to close the condition of If");
            Statement();
            Patch(ifAt, 0, Here());
            bool elseIf = false;
            while (Code() == REC_ELSE) {
                const uint32_t elseAt = Emit();
                if (Code() == REC_IF) {
                    chained.push_back(elseAt);
                    elseIf = true;
                    break;
                }
                Statement();
                Patch(elseAt, 0, Here());
            }
            if (!elseIf) break;
        }
        for (uint32_t elseAt : chained) Patch(elseAt, 0, Here());
    }

    // A loop body: a block, or one statement wrapped in "{" and "}" of the loop's descriptor.
    void LoopBody(uint32_t descriptor, Record positionOf) {
        BlockDescriptor& d = Descriptor(descriptor);
        (void)d;
        if (Code() == REC_LBRACE) {
            Block(descriptor);
            return;
        }
        if (Code() == REC_END) Fail(kErrUnclosedBlock);
        const uint32_t open = EmitWith(REC_LBRACE, 2, positionOf);
        Statement();
        const uint32_t close = EmitWith(REC_RBRACE, 2, positionOf);
        LinkBlock(open, close, descriptor);
    }

    void LinkBlock(uint32_t open, uint32_t close, uint32_t descriptor) {
        Patch(open, 0, close);
        Patch(open, 1, descriptor);
        Patch(close, 0, open);
        Patch(close, 1, descriptor);
        Descriptor(descriptor).body = open;
        Descriptor(descriptor).end = close;
    }

    // "{" statements "}"; a plain block gets a descriptor of its own.
    void Block(int64_t descriptor = -1) {
        uint32_t index = descriptor >= 0 ? static_cast<uint32_t>(descriptor) : NewDescriptor(kBlockPlain);
        const uint32_t open = Emit();
        while (Code() != REC_RBRACE) {
            if (Code() == REC_END) Fail(kErrUnclosedBlock);
            Statement();
        }
        const uint32_t close = Emit();
        LinkBlock(open, close, index);
    }

    void ForStatement() {
        const Record forRecord = Rec();
        const uint32_t forAt = Emit();
        const uint32_t index = NewDescriptor(kBlockFor);
        Patch(forAt, 1, index);
        if (Code() != REC_LPAREN) Fail(kErrSyntax);
        Skip();  // the "(" belongs to the For
        if (Code() != REC_SEMICOLON) Expression(false, false);
        Expect(REC_SEMICOLON);
        if (Code() != REC_SEMICOLON) {
            Descriptor(index).condition = Here();
            Expression(false, false);
        }
        Expect(REC_SEMICOLON);
        if (Code() != REC_RPAREN) {
            Descriptor(index).step = Here();
            Expression(true, false);  // ends at the ")" that closes the For
        } else {
            Emit();
        }
        LoopBody(index, forRecord);
    }

    void WhileStatement() {
        const Record whileRecord = Rec();
        const uint32_t whileAt = Emit();
        const uint32_t index = NewDescriptor(kBlockWhile);
        Patch(whileAt, 1, index);
        Descriptor(index).condition = Here();
        Condition("expected ')' to close the condition of While");
        LoopBody(index, whileRecord);
    }

    void SwitchStatement() {
        const uint32_t switchAt = Emit();
        const uint32_t index = NewDescriptor(kBlockSwitch);
        Patch(switchAt, 1, index);
        Condition("expected ')' to close the value of Switch");
        if (Code() != REC_LBRACE) Fail(kErrSyntax);
        const uint32_t open = Emit();
        int64_t previous = -1;  // the last Case/Default record, to link to the next one
        bool caseEnded = false;  // a Break closed the current case's statements
        while (Code() != REC_RBRACE) {
            const uint16_t code = Code();
            if (code == REC_CASE || code == REC_DEFAULT) {
                const uint32_t at = Emit();
                if (previous < 0) {
                    Patch(switchAt, 0, at);
                } else {
                    Patch(static_cast<uint32_t>(previous), 0, at);
                }
                previous = at;
                caseEnded = false;
                if (code == REC_CASE) {
                    Expression(false, false);
                    if (Code() != REC_COLON) Fail(kErrSyntax);
                    const Record colon = Rec();
                    Skip();
                    EmitWith(REC_SEMICOLON, 0, colon);  // the ":" becomes a ";"
                } else {
                    if (Descriptor(index).step == 0) Descriptor(index).step = at;
                    if (Code() != REC_COLON) Fail(kErrSyntax);
                    Skip();
                }
                continue;
            }
            if (code == REC_END) Fail(kErrUnclosedBlock);
            if (previous < 0 || caseEnded) Fail(kErrSyntax);
            if (code == REC_BREAK) {
                Emit();
                if (Code() != REC_SEMICOLON) Fail(kErrSyntax);
                Emit();
                caseEnded = true;
                continue;
            }
            Statement();
        }
        const uint32_t close = Emit();
        if (previous >= 0) Patch(static_cast<uint32_t>(previous), 0, close);
        LinkBlock(open, close, index);
    }

    void FunctionDefinition() {
        const Record function = Rec();
        const uint32_t index = NewDescriptor(kBlockFunction);
        const uint32_t at = EmitWith(REC_FUNCTION, 2, function);
        Patch(at, 1, index);
        Descriptor(index).condition = function.Operand(3);  // the name's symbol index
        Descriptor(index).step = at;
        Descriptor(index).module = function.Operand(2);
        Skip();
        if (Code() == REC_LPAREN) {
            Emit();
            Open open(*this, "expected ')' to close the parameters of the function", true);
            int count = 0;
            if (Code() != REC_RPAREN) {
                for (;;) {
                    if (Code() == REC_END) Fail(kErrUnclosedBlock);
                    if (++count > 15) Fail(kErrTooMany);
                    Emit();  // the parameter's name (checked when it is bound)
                    if (Code() == REC_COMMA) {
                        Emit();
                        continue;
                    }
                    if (Code() == REC_RPAREN) break;
                    FailToClose(kErrSyntax);
                }
            }
            Emit();  // ")"
        }
        if (Code() == REC_END) Fail(kErrUnclosedBlock);
        if (Code() != REC_LBRACE) Fail(kErrMissingBrace);
        Block(index);
    }

    // ---- expressions ----

    static bool EndsExpression(uint16_t code) {
        return code == REC_COMMA || code == REC_SEMICOLON || code == REC_COLON || code == REC_RBRACKET ||
               code == REC_RPAREN || code == REC_END;
    }
    static bool IsBinary(uint16_t code) { return IsOperator(code) && code != REC_QUESTION && code != REC_INC && code != REC_DEC; }

    // An expression up to a record that ends it. With closeParen, it ends at (and consumes) the
    // ")" that closes it; with mayStop, any record that cannot continue it ends it.
    void Expression(bool closeParen, bool mayStop) {
        Nest nest(*this);
        for (;;) {
            Operand();
            uint16_t code = Code();
            if (code == REC_INC || code == REC_DEC) {
                // Postfix: the operand that follows is the empty one. An operator after it is
                // accepted here and fails when it runs (error 16), like any record other than
                // ";", "," or ")" where that operand is due.
                Emit();
                code = Code();
            }
            if (code == REC_QUESTION) {
                Emit();
                Expression(false, false);
                if (Code() != REC_COLON) Fail(kErrSyntax);
                Emit();
                continue;
            }
            if (IsBinary(code)) {
                Emit();
                continue;
            }
            if (code == REC_RPAREN) {
                if (closeParen) {
                    Emit();
                    return;
                }
                return;  // a ")" that closes the caller's level
            }
            if (EndsExpression(code)) {
                if (closeParen) {
                    if (code == REC_END) Fail(kErrUnclosedBlock);
                    FailToClose(kErrSyntax);
                }
                return;
            }
            if (mayStop) return;
            if (closeParen) FailToClose(kErrSyntax);
            Fail(kErrSyntax);
        }
    }

    // Argument list after a call or method record: ")" at once, or 1 to 15 expressions.
    void Arguments() {
        Open open(*this, "expected ')' to close the arguments of the call", false);
        if (Code() == REC_RPAREN) {
            Emit();
            return;
        }
        int count = 0;
        for (;;) {
            if (++count > 15) Fail(kErrTooMany);
            if (Code() != REC_COMMA) Expression(false, false);  // an empty argument is the default
            if (Code() == REC_COMMA) {
                Emit();
                continue;
            }
            if (Code() == REC_RPAREN) {
                Emit();
                return;
            }
            FailToClose(Code() == REC_END ? kErrMissingParen : kErrSyntax);
        }
    }

    // Index list after an element record: 1 to 10 expressions ended by "]".
    void Indices() {
        Open open(*this, "expected ']' to close the index", false);
        int count = 0;
        for (;;) {
            if (++count > 10) Fail(kErrTooMany);
            Expression(false, false);
            if (Code() == REC_COMMA) {
                Emit();
                continue;
            }
            if (Code() == REC_RBRACKET) {
                Emit();
                return;
            }
            FailToClose(kErrSyntax);
        }
    }

    void MemberChain() {
        for (;;) {
            const uint16_t code = Code();
            if (code == REC_METHOD) {
                Emit();
                Arguments();
            } else if (code == REC_MEMBER) {
                Emit();
            } else if (code == REC_MEMBER_ELEMENT) {
                Emit();
                Indices();
            } else {
                return;
            }
        }
    }

    void Operand() {
        // Prefix operators: a run of any length is read in place.
        for (;;) {
            const uint16_t prefix = Code();
            if (prefix != REC_NOT && prefix != REC_TILDE && prefix != REC_MINUS && prefix != REC_INC && prefix != REC_DEC) break;
            Emit();
        }
        const uint16_t code = Code();
        if (IsClassCode(code)) {
            if (CodeAfter() != REC_METHOD && CodeAfter() != REC_MEMBER) Fail(kErrSyntax);
            Emit();
            MemberChain();
            return;
        }
        switch (code) {
            case REC_MAIN_START:
            case REC_MAIN_END:
            case REC_INT:
            case REC_HEX:
            case REC_INT2:
            case REC_FLOAT:
            case REC_ZERO:
            case REC_TRUE:
            case REC_FALSE:
            case REC_ON:
            case REC_OFF: Emit(); return;
            case REC_COMMA: return;  // the empty operand
            case REC_NAME:
            case REC_MEMBER:
            case REC_THIS:
            case REC_CURWINDOW:
            case REC_STRING:
                Emit();
                MemberChain();
                return;
            case REC_NAME_ELEMENT:
            case REC_MEMBER_ELEMENT:
                Emit();
                Indices();
                MemberChain();
                return;
            case REC_NAME_CALL:
            case REC_METHOD:
                Emit();
                Arguments();
                MemberChain();
                return;
            case REC_NEW:
                Emit();
                if (IsClassCode(Code())) {
                    Emit();
                    if (Code() != REC_LPAREN) Fail(kErrSyntax);
                    Skip();  // the "(" is not written
                    Arguments();
                } else if (Code() == REC_NAME_CALL) {
                    Emit();
                    Arguments();
                } else {
                    Fail(kErrNewWhat);
                }
                MemberChain();
                return;
            case REC_LPAREN: {
                const char* expected = m_conditionOf != nullptr ? m_conditionOf : "expected ')' to close the parenthesis";
                m_conditionOf = nullptr;
                Emit();
                Open open(*this, expected, true);
                Expression(true, false);
                MemberChain();
                return;
            }
            default: Fail(kErrSyntax);
        }
    }

    CTokenInfos& m_infos;
    const RecordBuffer& m_in;
    RecordBuffer& m_out;
    size_t m_at = 0;
    std::vector<Opener> m_open;              // the brackets open where the parser is
    const char* m_conditionOf = nullptr;     // the words for the "(" of a condition about to be read
    uint32_t m_lastPosition = kNoPosition;
    int m_nesting = 0;
};

void RunPassTwo(CTokenInfos& infos) {
    Parser parser(infos);
    try {
        parser.Run();
    } catch (const ScriptRaise& raised) {
        // A memory failure while writing.
        throw infos.MakeError(raised.code, raised.argument, kNoPosition);
    } catch (const std::bad_alloc&) {
        throw infos.MakeError(kErrNoMemory, 0, kNoPosition);
    }
}

}  // namespace kestrel
