// The lowering pass: reads the compiled stream (with its descriptors and linked offsets) and
// builds the executable tree. Expressions are built by running the evaluator's precedence
// algorithm over the records (an operator binds tighter than every operator with a smaller
// code; equal codes associate to the left), so the tree does exactly what the record-by-record
// evaluation would; only the re-reading is saved.
#include <unordered_map>

#include "lang/eval_nodes.h"
#include "lang/function.h"

namespace kestrel {

// Holds the state of one lowering run. The fields unit, mainUnit, unitSlots and contexts describe
// the unit being built and are reset before each function and before the main body.
struct Lowering {
    const CTokenInfos& compiled;
    CInterpretor& interpreter;
    Program& program;
    const RecordBuffer& code;
    std::vector<uint32_t> positions;  // position word at or before each record (by offset / 4)
    CodeUnit* unit = nullptr;
    bool mainUnit = false;
    std::unordered_map<uint32_t, uint32_t> unitSlots;  // dense symbol → slot of the unit
    // The offset of the first record after a Var, or -1. The name record found exactly there is
    // marked as a declaration.
    int64_t declarationMarker = -1;

    // A stack of the enclosing loops, switches and blocks, consulted only to decide whether Break
    // or Continue is allowed.
    enum Context : uint8_t { kLoop, kSwitch, kBlock };
    std::vector<Context> contexts;

    Lowering(const CTokenInfos& c, CInterpretor& i, Program& p)
        : compiled(c), interpreter(i), program(p), code(c.Code()) {}

    // ---- reading ----
    Record At(uint32_t offset) const { return Record{code.data() + offset}; }
    uint16_t Code(uint32_t offset) const { return At(offset).Code(); }
    // Steps over a record by its size byte, so `offset` must be the start of a record.
    uint32_t Next(uint32_t offset) const { return offset + At(offset).Size(); }
    // Valid for record starts, which lie on multiples of 4; IndexPositions fills only those
    // entries.
    uint32_t PosAt(uint32_t offset) const { return positions[offset / 4]; }
    uint32_t Dense(uint32_t symbolIndex) const { return compiled.Symbols().DenseId(symbolIndex); }

    // Each record start gets the last position word seen at or before it, so records without one,
    // such as numbers, take the position of an earlier record. The walk stops at REC_END or at a
    // zero size, which would otherwise never advance.
    void IndexPositions() {
        positions.assign(code.size() / 4 + 1, kNoPosition);
        uint32_t last = kNoPosition;
        for (uint32_t at = 0; at < code.size();) {
            Record r = At(at);
            if (r.HasPosition()) last = r.Position();
            positions[at / 4] = last;
            if (r.Code() == REC_END || r.Size() == 0) break;
            at += r.Size();
        }
    }

    // Throws, so lowering stops at the first such error, and the error is placed at the position
    // indexed for that record.
    [[noreturn]] void Fail(int errorCode, uint32_t offset) { throw compiled.MakeError(errorCode, 0, PosAt(offset)); }

    // In the main unit a symbol's slot is its dense id. In a function, slots are handed out in
    // order of first use: a body using x, y, then x again gives x slot 0 and y slot 1.
    uint32_t SlotFor(uint32_t dense) {
        if (mainUnit) return dense;
        auto it = unitSlots.find(dense);
        if (it != unitSlots.end()) return it->second;
        uint32_t slot = static_cast<uint32_t>(unit->slotSymbols.size());
        unit->slotSymbols.push_back(dense);
        unitSlots.emplace(dense, slot);
        return slot;
    }

    // E and S allocate expression and statement nodes through the program and give them a source
    // position.
    template <typename T, typename... A>
    T* E(uint32_t pos, A&&... args) {
        T* node = program.MakeExpr<T>(std::forward<A>(args)...);
        node->pos = pos;
        return node;
    }
    template <typename T, typename... A>
    T* S(uint32_t pos, A&&... args) {
        T* node = program.MakeStmt<T>(std::forward<A>(args)...);
        node->pos = pos;
        return node;
    }

    // ---- expressions ----

    // Expressions nest no deeper than the compiler allows, except through the third parts of
    // a chain of "?:", which nest here: the same limit holds for them.
    int expressionDepth = 0;
    // The destructor lowers the depth even when Fail throws out of Expression.
    struct Deeper {
        int& depth;
        ~Deeper() { --depth; }
    };

    // How many operators may stand on one chain of first operands before it is cut.
    static constexpr uint16_t kSegmentLength = 64;

    // The operator node make(first) over the first operand `left`, with long chains of first
    // operands cut into segments (SegmentedNode): extending a segmented chain adds to its last
    // segment, or starts a new segment on a hold when that one is full.
    template <typename Make>
    Expr* Chained(Expr* left, uint32_t pos, Make make) {
        // `spine` counts the operators along a chain of first operands: each node built here gets
        // base->spine + 1. When the base has reached 64, the new operator is built over a fresh
        // HoldNode with spine 1. A SegmentedNode starting from the original left operand then
        // collects the segments.
        auto* segmented = left->As<SegmentedNode>();
        Expr* base = segmented != nullptr ? segmented->segments.back().top : left;
        if (base->spine >= kSegmentLength) {
            auto* hold = E<HoldNode>(pos);
            Expr* node = make(hold);
            node->spine = 1;
            if (segmented == nullptr) segmented = E<SegmentedNode>(pos, left);
            segmented->segments.push_back(SegmentedNode::Segment{hold, node});
            return segmented;
        }
        Expr* node = make(base);
        node->spine = static_cast<uint16_t>(base->spine + 1);
        if (segmented == nullptr) return node;
        segmented->segments.back().top = node;
        return segmented;
    }

    // Operator precedence with two stacks. Before a new operator is pushed, every pending operator
    // whose code is not smaller is reduced. So in "a op1 b op2 c", if op1's code is at least
    // op2's, "a op1 b" is built first.
    Expr* Expression(uint32_t& at) {
        // Each nested Expression, whether a parenthesis, an argument or a third part of "?:",
        // counts against kMaxNesting.
        if (++expressionDepth > kMaxNesting) Fail(kErrRecursion, at);
        Deeper deeper{expressionDepth};
        std::vector<Expr*> values;
        struct Pending {
            uint16_t op;
            uint32_t pos;
        };
        std::vector<Pending> ops;
        Expr* emptyOperand = nullptr;  // what stands for the operand after a postfix operator
        for (;;) {
            // After a postfix operator, the operand prepared below is used instead of reading a
            // record.
            values.push_back(emptyOperand != nullptr ? emptyOperand : Operand(at));
            emptyOperand = nullptr;
            const uint16_t c = Code(at);
            // The expression ends at the first record that is not an operator, and `at` is left
            // there for the caller.
            if (!IsOperator(c)) break;
            while (!ops.empty() && c <= ops.back().op) Reduce(values, ops.back().op, ops.back().pos, at), ops.pop_back();
            ops.push_back(Pending{c, PosAt(at)});
            at = Next(at);
            if (c == REC_INC || c == REC_DEC) {
                // The empty operand of a postfix operator: the default value before ";", ","
                // or ")"; any other record there is an error when it runs (nothing is read).
                const uint16_t next = Code(at);
                if (next != REC_SEMICOLON && next != REC_COMMA && next != REC_RPAREN) {
                    emptyOperand = E<ErrorExpr>(PosAt(at), kErrSyntax);
                }
            }
        }
        // The operators still pending are reduced from the top of the stack down, so the values
        // collapse to one tree.
        while (!ops.empty()) {
            Reduce(values, ops.back().op, ops.back().pos, at);
            ops.pop_back();
        }
        return values.front();
    }

    void Reduce(std::vector<Expr*>& values, uint16_t op, uint32_t opPos, uint32_t& at) {
        Expr* right = values.back();
        values.pop_back();
        Expr* left = values.back();
        values.pop_back();
        // The position of the record where the reduction happens is preferred; the operator's own
        // position is used when there is none.
        const uint32_t pos = PosAt(at) != kNoPosition ? PosAt(at) : opPos;
        Expr* node;
        if (op == REC_QUESTION) {
            // The third part is everything after the ":" up to the end of the expression.
            if (Code(at) == REC_COLON) at = Next(at);
            // This recursion takes all the rest of the expression: in "a ? b : c + d" the third
            // part is "c + d".
            Expr* third = Expression(at);
            node = E<CondNode>(pos, left, right, third);
        } else if (op == REC_ASSIGN) {
            node = Chained(left, pos, [&](Expr* l) -> Expr* { return E<AssignNode>(pos, l, right); });
        } else if (IsCompoundAssign(op)) {
            // Indexed by op - REC_ADD_ASSIGN, so this relies on the compound-assignment codes
            // being consecutive and in this same order.
            static const uint16_t plain[] = {REC_PLUS, REC_MINUS, REC_STAR, REC_SLASH, REC_AMP,
                                             REC_PIPE, REC_CARET, REC_PERCENT, REC_SHL, REC_SHR};
            node = Chained(left, pos, [&](Expr* l) -> Expr* { return E<CompoundNode>(pos, plain[op - REC_ADD_ASSIGN], l, right); });
        } else if (op == REC_ANDAND || op == REC_OROR) {
            node = Chained(left, pos, [&](Expr* l) -> Expr* { return E<LogicNode>(pos, op == REC_ANDAND, l, right); });
        } else if (op == REC_INC || op == REC_DEC) {
            // A postfix increment or decrement, built as a binary node whose right side is the
            // empty operand prepared in Expression; false marks it as not prefix.
            node = Chained(left, pos, [&](Expr* l) -> Expr* { return E<IncDecNode>(pos, l, op == REC_INC ? 1 : -1, false, right); });
        } else if (op == REC_NOT || op == REC_TILDE) {
            // Both operands are still kept to be evaluated before the syntax error is reported.
            node = Chained(left, pos, [&](Expr* l) -> Expr* {
                auto* error = E<ErrorExpr>(pos, kErrSyntax);  // not binary operators
                error->evaluateFirst = {l, right};
                return error;
            });
        } else {
            node = Chained(left, pos, [&](Expr* l) { return MakeBinaryNode(program, op, l, right, pos); });
        }
        values.push_back(node);
    }

    // The "(" was already taken into the call or method record. An immediate ")" gives no
    // arguments. A missing ")" is not an error here: `at` is left on the record that ended the
    // last argument.
    std::vector<Expr*> Arguments(uint32_t& at) {
        std::vector<Expr*> args;
        if (Code(at) == REC_RPAREN) {
            at = Next(at);
            return args;
        }
        for (;;) {
            args.push_back(Expression(at));
            if (Code(at) == REC_COMMA) {
                at = Next(at);
                continue;
            }
            if (Code(at) == REC_RPAREN) at = Next(at);
            return args;
        }
    }

    // At least one index expression is read. A missing "]" leaves `at` on the record that ended
    // the last index.
    std::vector<Expr*> Indices(uint32_t& at) {
        std::vector<Expr*> indices;
        for (;;) {
            indices.push_back(Expression(at));
            if (Code(at) == REC_COMMA) {
                at = Next(at);
                continue;
            }
            if (Code(at) == REC_RBRACKET) at = Next(at);
            return indices;
        }
    }

    static bool IsLink(uint16_t c) { return c == REC_METHOD || c == REC_MEMBER || c == REC_MEMBER_ELEMENT; }

    // The third operand is the symbol index, turned into a dense id. Methods read an argument list
    // and member elements read an index list.
    Link ReadLink(uint32_t& at) {
        Link link;
        Record r = At(at);
        link.code = r.Code();
        link.symbol = Dense(r.Operand(2));
        link.pos = PosAt(at);
        at = Next(at);
        if (link.code == REC_METHOD) link.args = Arguments(at);
        if (link.code == REC_MEMBER_ELEMENT) link.args = Indices(at);
        return link;
    }

    // Without a following link the base comes back unchanged. Otherwise one ChainNode collects
    // every consecutive link: "a.b[1].c(2)" is a name with three links.
    Expr* Chain(Expr* base, uint32_t& at, bool baseIsName = false, uint32_t staticCode = 0, bool baseIsThis = false) {
        if (!IsLink(Code(at))) return base;
        auto* chain = E<ChainNode>(base->pos, base);
        chain->baseIsName = baseIsName;
        chain->baseIsThis = baseIsThis;
        chain->staticCode = staticCode;
        while (IsLink(Code(at))) chain->links.push_back(ReadLink(at));
        chain->FindFastPaths();
        return chain;
    }

    // The class codes for which a class name followed by a link yields a chain on a
    // StaticObjectNode.
    static bool IsStaticObjectClass(uint16_t c) {
        return c == 2 || c == 3 || c == 4 || c == 0x27 || c == 0x38 || c == 0x39 || c == 0x3b;
    }

    // Reads one operand together with any links after it, and leaves `at` on the record that
    // follows.
    Expr* Operand(uint32_t& at) {
        const Record r = At(at);
        const uint16_t c = r.Code();
        const uint32_t pos = PosAt(at);
        if (IsClassCode(c)) {
            at = Next(at);
            if (IsStaticObjectClass(c) && IsLink(Code(at))) return Chain(E<StaticObjectNode>(pos, c), at, false, c);
            // For other class codes a single member after the class name gives a ClassStaticNode
            // constant, and further links may follow it.
            if (Code(at) == REC_MEMBER) {
                Record m = At(at);
                auto* constant = E<ClassStaticNode>(PosAt(at), c, Dense(m.Operand(2)));
                at = Next(at);
                return Chain(constant, at);
            }
            // Only a member may follow a class name: read what follows, then fail there.
            auto* error = E<ErrorExpr>(pos, kErrSyntax);
            // Any links are still read over a throwaway base, so `at` moves past them and the
            // error stays at the class name.
            if (IsLink(Code(at))) Chain(E<IntConst>(pos, 0), at);
            return error;
        }
        switch (c) {
            case REC_INT:
            case REC_HEX:
            case REC_INT2:
                at = Next(at);
                // The operand word is read as a signed 32-bit value, so a hex record holding
                // 0xFFFFFFFF yields -1.
                return E<IntConst>(pos, static_cast<int32_t>(r.Operand(0)));
            case REC_FLOAT: at = Next(at); return E<FloatConst>(pos, r.Double());
            case REC_TRUE:
            case REC_ON: at = Next(at); return E<IntConst>(pos, 1);
            case REC_FALSE:
            case REC_OFF:
            case REC_ZERO: at = Next(at); return E<IntConst>(pos, 0);
            case REC_DEFAULT_VALUE: at = Next(at); return E<DefaultConst>(pos);
            case REC_COMMA:
            case REC_RPAREN:
            // `at` does not move, so the caller still sees the terminator.
            case REC_SEMICOLON: return E<DefaultConst>(pos);  // an operand is due: the default value
            case REC_STRING: {
                // Program literals are built in Run in the same order as the compiler's pool, so
                // the record's index selects the same text.
                StrBuf* text = program.literals[r.Operand(0)];
                at = Next(at);
                // A literal directly followed by a method record, as in "text".Len(, becomes a
                // method call on that literal.
                if (Code(at) == REC_METHOD) {
                    auto* method = E<StringMethodNode>(pos, text);
                    method->link = ReadLink(at);
                    return Chain(method, at);
                }
                return Chain(E<StringConst>(pos, text), at);
            }
            case REC_LPAREN: {
                at = Next(at);
                Expr* inner = Expression(at);
                if (Code(at) == REC_RPAREN) at = Next(at);
                return Chain(inner, at);
            }
            case REC_MINUS:
            case REC_NOT:
            case REC_TILDE:
            case REC_INC:
            case REC_DEC: {
                // A run of prefix operators of any length: read in place, applied innermost first.
                struct Prefix {
                    uint16_t op;
                    uint32_t pos;
                };
                std::vector<Prefix> prefixes;
                // For "-!x" the prefixes are read as [-, !], and the loop below applies them from
                // the last one read: "!" to x first, then "-" to that result.
                for (uint16_t p = c; p == REC_MINUS || p == REC_NOT || p == REC_TILDE || p == REC_INC || p == REC_DEC;
                     p = Code(at)) {
                    prefixes.push_back(Prefix{p, PosAt(at)});
                    at = Next(at);
                }
                Expr* operand = Operand(at);
                for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
                    const Prefix prefix = *it;
                    operand = Chained(operand, prefix.pos, [&](Expr* o) -> Expr* {
                        if (prefix.op == REC_INC || prefix.op == REC_DEC)
                            return E<IncDecNode>(prefix.pos, o, prefix.op == REC_INC ? 1 : -1, true, nullptr);
                        return E<UnaryNode>(prefix.pos, prefix.op, o);
                    });
                }
                return operand;
            }
            case REC_NAME: {
                const uint32_t dense = Dense(r.Operand(2));
                // Only the name standing exactly at the marker is a declaration: in "Var a = b"
                // only a is one.
                const bool decl = declarationMarker == static_cast<int64_t>(at);
                at = Next(at);
                return Chain(E<NameNode>(pos, SlotFor(dense), dense, decl), at, true);
            }
            case REC_NAME_ELEMENT: {
                const uint32_t dense = Dense(r.Operand(2));
                const bool decl = declarationMarker == static_cast<int64_t>(at);
                at = Next(at);
                auto* element = E<ElementNode>(pos, SlotFor(dense), dense, decl);
                element->indices = Indices(at);
                element->Finish();
                return Chain(element, at);
            }
            case REC_NAME_CALL: {
                // The "(" was taken into the record, so the argument list follows at once.
                auto* call = E<CallNode>(pos, Dense(r.Operand(2)));
                at = Next(at);
                call->args = Arguments(at);
                return Chain(call, at);
            }
            case REC_THIS: {
                at = Next(at);
                return Chain(E<ThisNode>(pos), at, false, 0, true);
            }
            case REC_CURWINDOW: at = Next(at); return Chain(E<CurWindowNode>(pos), at);
            // A class code after New creates a built-in object. Any other record is taken as the
            // script class's name, whose symbol is in the third operand; the lexer writes "Foo("
            // as a call record with the "(" consumed, so the arguments come next.
            case REC_NEW: {
                at = Next(at);
                const Record what = At(at);
                if (IsClassCode(what.Code())) {
                    auto* node = E<NewBuiltinNode>(PosAt(at), what.Code());
                    at = Next(at);
                    node->args = Arguments(at);
                    return Chain(node, at);
                }
                auto* node = E<NewScriptNode>(PosAt(at), Dense(what.Operand(2)));
                at = Next(at);
                node->args = Arguments(at);
                return Chain(node, at);
            }
            default:
                // Records the evaluator cannot read as an operand (the main body markers).
                at = Next(at);
                return E<ErrorExpr>(pos, kErrSyntax);
        }
    }

    // ---- statements ----

    std::vector<Stmt*> Sequence(uint32_t from, uint32_t to) {
        // Statements that yield null, such as separators and skipped function bodies, are left out
        // of the list.
        std::vector<Stmt*> out;
        uint32_t at = from;
        while (at < to) {
            if (Stmt* s = Statement(at)) out.push_back(s);
        }
        return out;
    }

    // The statement in [at, end): null when the region is empty.
    Stmt* Governed(uint32_t at, uint32_t end) {
        if (at >= end) return nullptr;
        std::vector<Stmt*> list = Sequence(at, end);
        if (list.empty()) return nullptr;
        if (list.size() == 1) return list.front();
        auto* block = S<BlockStmt>(list.front()->pos);  // cannot happen with a well-formed stream
        block->body = std::move(list);
        return block;
    }

    // Skips at most one semicolon.
    uint32_t SkipSemicolon(uint32_t at) { return Code(at) == REC_SEMICOLON ? Next(at) : at; }

    // Reads one statement starting at `at` and leaves `at` after it. Null means the records read
    // there produce no statement.
    Stmt* Statement(uint32_t& at) {
        const Record r = At(at);
        const uint16_t c = r.Code();
        const uint32_t pos = PosAt(at);
        switch (c) {
            case REC_END:
            case REC_MAIN_END: at = Next(at); return S<EndStmt>(pos);
            case REC_MAIN_START: at = Next(at); return S<MainStartStmt>(pos, r.Operand(0));
            case REC_SEMICOLON:
            // Case and Default are handled by Switch; met here, like In, they produce nothing.
            case REC_DEFAULT:
            case REC_IN: at = Next(at); return nullptr;
            // A function's body is lowered on its own by LowerFunction. Here it is jumped over, to
            // the record after the end offset in its descriptor.
            case REC_FUNCTION: {
                const BlockDescriptor& d = compiled.Descriptors()[r.Operand(1)];
                at = Next(d.end);
                return nullptr;
            }
            case REC_LBRACE: {
                // The brace's first operand is the offset of its matching close, and the body lies
                // between the two.
                const uint32_t close = r.Operand(0);
                contexts.push_back(kBlock);
                auto* block = S<BlockStmt>(pos);
                block->body = Sequence(Next(at), close);
                contexts.pop_back();
                at = Next(close);
                return block;
            }
            case REC_IF: {
                // An Else whose statement is an If continues the chain in this loop.
                IfStmt* first = nullptr;
                IfStmt* previous = nullptr;
                for (;;) {
                    // An If's first operand is the end of the region it governs, and an Else, if
                    // any, stands there. "If (a) x; Else If (b) y; Else z;" gives an If on a whose
                    // otherwise is the If on b (also stored as elseIf), whose own otherwise is z.
                    const uint32_t end = At(at).Operand(0);
                    uint32_t cursor = Next(at);
                    auto* node = S<IfStmt>(PosAt(at), Expression(cursor));
                    if (previous != nullptr) previous->otherwise = previous->elseIf = node;
                    if (first == nullptr) first = node;
                    node->then = Governed(cursor, end);
                    at = end;
                    if (Code(at) != REC_ELSE) break;
                    const uint32_t elseEnd = At(at).Operand(0);
                    const uint32_t inner = Next(at);
                    // The inner If continues the chain only when its region ends inside the Else's
                    // region.
                    if (Code(inner) == REC_IF && At(inner).Operand(0) <= elseEnd) {
                        previous = node;
                        at = inner;
                        continue;
                    }
                    node->otherwise = Governed(inner, elseEnd);
                    at = elseEnd;
                    // Further Else records after one If are reached only to be jumped over.
                    while (Code(at) == REC_ELSE) at = At(at).Operand(0);
                    break;
                }
                return first;
            }
            case REC_ELSE: at = r.Operand(0); return nullptr;  // an Else reached in sequence is jumped over
            case REC_FOR: {
                // The descriptor gives the offsets of the condition, step, body and end, where 0
                // means that part is absent. The init expression is read directly after the For
                // record unless a semicolon stands there.
                const BlockDescriptor& d = compiled.Descriptors()[r.Operand(1)];
                auto* node = S<ForStmt>(pos);
                uint32_t cursor = Next(at);
                if (Code(cursor) != REC_SEMICOLON) node->init = Expression(cursor);
                if (d.condition != 0) {
                    uint32_t c2 = d.condition;
                    node->cond = Expression(c2);
                }
                if (d.step != 0) {
                    uint32_t c3 = d.step;
                    node->step = Expression(c3);
                }
                contexts.push_back(kLoop);
                node->body = Sequence(Next(d.body), d.end);
                contexts.pop_back();
                node->Specialise();
                at = Next(d.end);
                return node;
            }
            case REC_WHILE: {
                const BlockDescriptor& d = compiled.Descriptors()[r.Operand(1)];
                uint32_t cursor = d.condition;
                auto* node = S<WhileStmt>(pos, Expression(cursor));
                contexts.push_back(kLoop);
                node->body = Sequence(Next(d.body), d.end);
                contexts.pop_back();
                at = Next(d.end);
                return node;
            }
            case REC_SWITCH: return Switch(at);
            // The nearest enclosing loop or switch decides; blocks are passed over. Break may bind
            // to a switch, while Continue passes over switches to reach a loop, so a Continue
            // inside a Switch inside a While is allowed. With no such context an ErrorStmt is
            // built, and its error is reported when it runs.
            case REC_BREAK:
            case REC_CONTINUE: {
                at = SkipSemicolon(Next(at));
                const bool isBreak = c == REC_BREAK;
                for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) {
                    if (*it == kLoop || (*it == kSwitch && isBreak)) {
                        if (isBreak) return S<BreakStmt>(pos);
                        return S<ContinueStmt>(pos);
                    }
                }
                return S<ErrorStmt>(pos, isBreak ? kErrBreakOutside : kErrContinueOutside);
            }
            case REC_RETURN: {
                uint32_t cursor = Next(at);
                // The value is absent only when a semicolon directly follows Return.
                Expr* value = Code(cursor) == REC_SEMICOLON ? nullptr : Expression(cursor);
                at = SkipSemicolon(cursor);
                return S<ReturnStmt>(pos, value);
            }
            case REC_DELETE: {
                uint32_t cursor = Next(at);
                Expr* value = Expression(cursor);
                at = SkipSemicolon(cursor);
                return S<DeleteStmt>(pos, value);
            }
            case REC_VAR: {
                uint32_t cursor = Next(at);
                // The marker is cleared after the expression, so names read later are never taken
                // as declarations.
                declarationMarker = cursor;
                Expr* value = Expression(cursor);
                declarationMarker = -1;
                at = SkipSemicolon(cursor);
                return S<ExprStmt>(pos, value);
            }
            default: {
                // Any other record begins an expression statement.
                uint32_t cursor = at;
                Expr* value = Expression(cursor);
                if (cursor == at) cursor = Next(cursor);  // never stand still
                at = SkipSemicolon(cursor);
                return S<ExprStmt>(pos, value);
            }
        }
    }

    // All statements between labels go into one flat body. Each Case or Default records the number
    // of body statements before it as the index where execution enters, so control falls through
    // in body order. A Default preceded by two statements gets index 2.
    Stmt* Switch(uint32_t& at) {
        const Record r = At(at);
        const BlockDescriptor& d = compiled.Descriptors()[r.Operand(1)];
        uint32_t cursor = Next(at);
        auto* node = S<SwitchStmt>(PosAt(at), Expression(cursor));
        contexts.push_back(kSwitch);
        uint32_t p = Next(d.body);
        while (p < d.end) {
            const uint16_t c = Code(p);
            if (c == REC_CASE) {
                const uint32_t casePos = PosAt(p);
                p = Next(p);
                Expr* value = Expression(p);
                p = SkipSemicolon(p);
                node->cases.push_back(SwitchStmt::Case{value, node->body.size(), casePos});
                continue;
            }
            if (c == REC_DEFAULT) {
                node->cases.push_back(SwitchStmt::Case{nullptr, node->body.size(), PosAt(p)});
                p = Next(p);
                continue;
            }
            if (Stmt* s = Statement(p)) node->body.push_back(s);
        }
        contexts.pop_back();
        at = Next(d.end);
        return node;
    }

    // ---- units ----

    void LowerFunction(const BlockDescriptor& d, FunctionInfo* info) {
        // Every piece of per-unit state is reset, so slots and contexts never carry over from the
        // previous unit.
        auto owned = std::make_unique<CodeUnit>();
        unit = owned.get();
        mainUnit = false;
        unitSlots.clear();
        contexts.clear();
        unit->function = info;
        // Parameters: "(" names separated by "," ")" after the Function record.
        uint32_t at = Next(d.step);
        // The scan starts after the Function record, at the offset kept in the descriptor's step
        // field, and stops at ")" or at the body. Parameter names take slots in order, and a
        // repeated name reuses its slot. Any record other than a name or a comma marks the list
        // invalid.
        if (Code(at) == REC_LPAREN) {
            at = Next(at);
            while (Code(at) != REC_RPAREN && at < d.body) {
                const Record p = At(at);
                if (p.Code() == REC_NAME) {
                    unit->parameterSlots.push_back(SlotFor(Dense(p.Operand(2))));
                } else if (p.Code() != REC_COMMA) {
                    // Only the first bad record's position is kept, since the flag is cleared
                    // right after it is stored.
                    if (unit->parametersValid) unit->parameterErrorPosition = PosAt(at);
                    unit->parametersValid = false;
                }
                at = Next(at);
            }
        }
        unit->body = Sequence(Next(d.body), d.end);
        unit->closePosition = PosAt(d.end);
        // The slot count covers parameters and every other name used in the body.
        unit->slotCount = static_cast<uint32_t>(unit->slotSymbols.size());
        unit->parameterCount = static_cast<uint32_t>(unit->parameterSlots.size());
        info->unit = unit;
        program.units.push_back(std::move(owned));
    }

    // The order is: position index, literal pool, one FunctionInfo per function descriptor, every
    // function body, then the main body.
    void Run() {
        IndexPositions();
        program.symbolCount = compiled.Symbols().Count();
        for (const std::string& text : compiled.Literals()) program.literals.push_back(StrBuf::Make(text));

        // Functions first, so that their descriptors are known to the main program.
        const auto& descriptors = compiled.Descriptors();
        for (uint32_t i = 0; i < descriptors.size(); ++i) {
            if (descriptors[i].kind != kBlockFunction) continue;
            auto info = std::make_unique<FunctionInfo>();
            // For a function descriptor the condition field holds the function's symbol index.
            info->symbol = descriptors[i].condition;
            info->nameId = Dense(descriptors[i].condition);
            info->name = compiled.Symbols().Spelling(info->nameId);
            info->moduleTag = descriptors[i].module;
            info->descriptor = i;
            info->recordOffset = descriptors[i].step;
            // Identities are negative and follow descriptor order: the first function gets -1, the
            // second -2.
            info->identity = -static_cast<int32_t>(program.functions.size() + 1);
            program.functions.push_back(std::move(info));
        }
        for (auto& info : program.functions) LowerFunction(descriptors[info->descriptor], info.get());

        auto owned = std::make_unique<CodeUnit>();
        unit = owned.get();
        mainUnit = true;
        contexts.clear();
        // One slot per dense symbol, in order, matching the identity mapping SlotFor uses for the
        // main unit.
        for (uint32_t i = 0; i < program.symbolCount; ++i) unit->slotSymbols.push_back(i);
        // The main body spans the whole stream from offset 0; the Function records in it are
        // jumped over by Statement.
        unit->body = Sequence(0, static_cast<uint32_t>(code.size()));
        program.main = unit;
        program.units.push_back(std::move(owned));
    }
};

// Any lowering error leaves as a thrown CIError, so no partly built program is returned.
std::unique_ptr<Program> LowerProgram(const CTokenInfos& compiled, CInterpretor& interpreter) {
    auto program = std::make_unique<Program>();
    Lowering lowering(compiled, interpreter, *program);
    lowering.Run();
    return program;
}

}  // namespace kestrel
