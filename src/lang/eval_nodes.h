// The node classes of the executable tree. lower.cpp builds them; eval.cpp runs them.
#pragma once
#include <vector>

#include "lang/nodes.h"
#include "lang/records.h"

namespace kestrel {

// ---- operands ----

struct IntConst final : Expr {
    int32_t value;
    CValue cached;
    static constexpr NodeKind kKind = NodeKind::kIntConst;
    explicit IntConst(int32_t v) : value(v), cached(v) {
        numCapable = true;
        kind = kKind;
    }
    Num Number(CInterpretor& x) override {
        Num n;
        n.ok = NumInto(x, n);
        return n;
    }
    bool NumInto(CInterpretor&, Num& n) {
        n.i = value;
        n.isFloat = false;
        return true;
    }
    void Eval(CInterpretor&, CValue& out) override { out.SetInt(value); }
    const CValue* Peek(CInterpretor&, CValue&) override { return &cached; }
    bool Test(CInterpretor&) override { return value != 0; }
    void Discard(CInterpretor&) override {}
    bool IsPure() const override { return true; }
    bool ConstantInt(int32_t& v) const override {
        v = value;
        return true;
    }
};

struct FloatConst final : Expr {
    double value;
    static constexpr NodeKind kKind = NodeKind::kFloatConst;
    explicit FloatConst(double v) : value(v) {
        numCapable = true;
        kind = kKind;
    }
    Num Number(CInterpretor& x) override {
        Num n;
        n.ok = NumInto(x, n);
        return n;
    }
    bool NumInto(CInterpretor&, Num& n) {
        n.d = value;
        n.isFloat = true;
        return true;
    }
    void Eval(CInterpretor&, CValue& out) override { out.SetFloat(value); }
    void Discard(CInterpretor&) override {}
    bool IsPure() const override { return true; }
};

struct StringConst final : Expr {
    StrBuf* text;
    explicit StringConst(StrBuf* t) : text(t) {}
    void Eval(CInterpretor&, CValue& out) override {
        ++text->refs;
        out.SetStringBuf(text);
    }
    void Discard(CInterpretor&) override {}
    bool IsPure() const override { return true; }
};

struct DefaultConst final : Expr {
    void Eval(CInterpretor&, CValue& out) override { out.SetDefault(); }
    void Discard(CInterpretor&) override {}
    bool IsPure() const override { return true; }
};

// Raises an error when evaluated (constructs the evaluator rejects at run time).
struct ErrorExpr final : Expr {
    int code;
    std::vector<Expr*> evaluateFirst;  // operands evaluated before the error, as the evaluator would
    explicit ErrorExpr(int c) : code(c) {}
    void Eval(CInterpretor& x, CValue& out) override;
};

// A plain name: found in the local scope, then the object scope, then the global scope (only
// the local scope right after Var).
struct NameNode final : Expr {
    uint32_t slot;
    uint32_t symbol;
    bool declaration;
    static constexpr NodeKind kKind = NodeKind::kName;
    NameNode(uint32_t sl, uint32_t sym, bool decl) : slot(sl), symbol(sym), declaration(decl) {
        numCapable = true;
        kind = kKind;
    }
    Num Number(CInterpretor& x) override {
        Num n;
        n.ok = NumInto(x, n);
        return n;
    }
    bool NumInto(CInterpretor& x, Num& n) { return ReadNum(x, n); }
    __attribute__((always_inline)) bool ReadNum(CInterpretor& x, Num& n) const {
        Variable* v = Find(x);
        if (__builtin_expect(v == nullptr, 0)) return false;
        if (v->value.IsInt()) {
            n.i = v->value.Int();
            n.isFloat = false;
            return true;
        }
        if (v->value.IsFloat()) {
            n.d = v->value.Float();
            n.isFloat = true;
            return true;
        }
        return false;
    }
    __attribute__((always_inline)) Variable* Find(CInterpretor& x) const { return Lookup(x, slot, symbol, declaration); }
    // The variable of a name: the local scope, then (unless right after Var) the object scope,
    // then the global scope.
    __attribute__((always_inline)) static Variable* Lookup(CInterpretor& x, uint32_t slot, uint32_t symbol,
                                                           bool declaration) {
        Variable* v = x.m_slots[slot];
        if (__builtin_expect(v->exists, 1)) return v;
        return declaration ? nullptr : FindOuter(x, symbol);
    }
    static Variable* FindOuter(CInterpretor& x, uint32_t symbol);
    const CValue* PeekInline(CInterpretor& x, CValue& temp) {
        Variable* v = Find(x);
        if (__builtin_expect(v != nullptr, 1)) return &v->value;
        temp.SetTarget(VALUE_UNDEFINED, static_cast<int32_t>(symbol));
        return &temp;
    }
    void Eval(CInterpretor& x, CValue& out) override;
    const CValue* Peek(CInterpretor& x, CValue& temp) override;
    void Discard(CInterpretor&) override {}
    void ResolveTarget(CInterpretor& x, Target& t) override;
    bool IsPure() const override { return true; }
};

// name[indices]
struct NameNode;
struct ElementNode final : Expr {
    uint32_t slot;
    uint32_t symbol;
    bool declaration;
    std::vector<Expr*> indices;
    static constexpr NodeKind kKind = NodeKind::kElement;
    ElementNode(uint32_t sl, uint32_t sym, bool decl) : slot(sl), symbol(sym), declaration(decl) { kind = kKind; }
    // Called once the indices are known: one or two numeric indices make the element a fast
    // operand.
    void Finish() {
        numCapable = (indices.size() == 1 || indices.size() == 2);
        for (size_t k = 0; k < indices.size(); ++k) {
            numCapable = numCapable && indices[k]->numCapable;
            if (k < 2) indexNames[k] = indices[k]->As<NameNode>();
        }
    }
    // An index as an integer on the fast path (false: take the full path).
    bool IndexNum(CInterpretor& x, size_t k, int32_t& out) {
        Num n;
        if (indexNames[k] != nullptr ? !indexNames[k]->ReadNum(x, n) : !indices[k]->EvalNum(x, n)) return false;
        if (n.isFloat) return false;
        out = n.i;
        return true;
    }
    NameNode* indexNames[2] = {nullptr, nullptr};
    __attribute__((always_inline)) inline bool NumInto(CInterpretor& x, Num& n);  // below
    Num Number(CInterpretor& x) override;
    bool Test(CInterpretor& x) override;
    void Eval(CInterpretor& x, CValue& out) override;
    const CValue* Peek(CInterpretor& x, CValue& temp) override;
    void ResolveTarget(CInterpretor& x, Target& t) override;
    bool IsPure() const override;
};

struct ThisNode final : Expr {
    void Eval(CInterpretor& x, CValue& out) override;
    bool IsPure() const override { return true; }
};

struct CurWindowNode final : Expr {
    void Eval(CInterpretor& x, CValue& out) override;
};

// The singleton object of a class with a static object (Math, Program, ...).
struct StaticObjectNode final : Expr {
    uint32_t code;
    explicit StaticObjectNode(uint32_t c) : code(c) {}
    void Eval(CInterpretor& x, CValue& out) override;
};

// ClassName.CONSTANT
struct ClassStaticNode final : Expr {
    uint32_t code;
    uint32_t symbol;
    ClassDescriptor* cacheDescriptor = nullptr;
    uint32_t cacheMember = 0;
    ClassStaticNode(uint32_t c, uint32_t s) : code(c), symbol(s) {}
    void Eval(CInterpretor& x, CValue& out) override;
};

// One ".name", ".name(args)" or ".name[indices]" after a value.
struct Link {
    uint16_t code;        // REC_METHOD, REC_MEMBER or REC_MEMBER_ELEMENT
    uint32_t symbol;
    uint32_t pos;
    std::vector<Expr*> args;  // arguments or indices
    // The per-site cache of built-in members: the member number and the class it was found in.
    ClassDescriptor* cacheDescriptor = nullptr;
    uint32_t cacheMember = 0;
    uint32_t memberHint = 0;  // where script objects keep this member (FindMemberAt)
    // A method of a singleton that maps one number to a float (ClassDescriptor::floatFunction),
    // resolved for floatFor.
    ClassDescriptor* floatFor = nullptr;
    FloatFunction floatFn = nullptr;
};

// A value followed by member accesses.
struct ChainNode final : Expr {
    static constexpr NodeKind kKind = NodeKind::kChain;
    Expr* base;
    std::vector<Link> links;
    bool baseIsName = false;  // a name that holds no object leaves the member records unread
    bool baseIsThis = false;  // This: the object scope is read without making a value of it
    uint32_t staticCode = 0;  // the class code when the base is a singleton's name
    bool memberRead = false;  // name.member or This.member: a numeric member is read in place
    bool pureMethod = false;  // name.Method(args) with arguments that cannot change the name
    explicit ChainNode(Expr* b) : base(b) { kind = kKind; }
    // Which fast paths the chain takes: a singleton's one-number float method (Math.Sqrt(x)) on
    // a numeric argument, or one member of a name or of This (read without side effects).
    void FindFastPaths() {
        memberRead = (baseIsName || baseIsThis) && links.size() == 1 && links[0].code == REC_MEMBER;
        pureMethod = baseIsName && links.size() == 1 && links[0].code == REC_METHOD;
        for (Expr* a : links[0].args) pureMethod = pureMethod && a->IsPure();
        numCapable = memberRead || (staticCode != 0 && links.size() == 1 && links[0].code == REC_METHOD &&
                                    links[0].args.size() == 1 && links[0].args[0]->numCapable);
    }
    // For memberRead chains: the member's variable when the base is a live script object that
    // has it, else null (the general path then raises what is due or makes the member).
    __attribute__((always_inline)) Variable* MemberVariable(CInterpretor& x) {
        CIBaseObjectVar* scope;
        if (baseIsThis) {
            scope = ThisScope(x);
        } else {
            Variable* var = static_cast<NameNode*>(base)->Find(x);
            CIBaseClassImpl* object =
                var != nullptr && var->value.RawType() == VALUE_OBJECT ? var->value.Object() : nullptr;
            scope = object != nullptr ? object->AsScriptObject() : nullptr;
        }
        return scope != nullptr ? scope->FindMemberAt(links[0].symbol, links[0].memberHint) : nullptr;
    }
    // memberRead: the member's number, or false (the member is missing or holds no number).
    __attribute__((always_inline)) bool MemberNum(CInterpretor& x, Num& n) {
        const Variable* m = MemberVariable(x);
        if (__builtin_expect(m == nullptr, 0)) return false;
        if (m->value.IsInt()) {
            n.i = m->value.Int();
            n.isFloat = false;
            return true;
        }
        if (m->value.IsFloat()) {
            n.d = m->value.Float();
            n.isFloat = true;
            return true;
        }
        return false;
    }
    __attribute__((always_inline)) inline bool NumInto(CInterpretor& x, Num& n);  // in eval.cpp
    Num Number(CInterpretor& x) override;
    void Eval(CInterpretor& x, CValue& out) override;
    void ResolveTarget(CInterpretor& x, Target& t) override;
    // Applies links [0, n) starting from the base value.
    void Walk(CInterpretor& x, CValue& v, size_t n);
    void ApplyLink(CInterpretor& x, Link& link, CValue& v, bool last);
    // The object scope This names, or null when it was deleted while its method runs.
    static CIBaseObjectVar* ThisScope(CInterpretor& x) {
        CIBaseObjectVar* scope = x.m_objectScope != nullptr ? x.m_objectScope : &x;
        return scope->Retired() ? nullptr : scope;
    }
};

// "text".Method(args): the method of a temporary text object made on the literal.
struct StringMethodNode final : Expr {
    StrBuf* text;
    Link link;
    explicit StringMethodNode(StrBuf* t) : text(t) {}
    void Eval(CInterpretor& x, CValue& out) override;
};

// name(args): a script function found in the object scope, then the global scope.
struct CallNode final : Expr {
    uint32_t symbol;
    std::vector<Expr*> args;
    explicit CallNode(uint32_t s) : symbol(s) {}
    void Eval(CInterpretor& x, CValue& out) override;
    const CValue* Peek(CInterpretor& x, CValue& temp) override;
    void Discard(CInterpretor& x) override;
};

// New name(args): a script object made by a global function.
struct NewScriptNode final : Expr {
    uint32_t symbol;
    std::vector<Expr*> args;
    explicit NewScriptNode(uint32_t s) : symbol(s) {}
    void Eval(CInterpretor& x, CValue& out) override;
};

// New ClassName(args)
struct NewBuiltinNode final : Expr {
    uint32_t code;
    std::vector<Expr*> args;
    explicit NewBuiltinNode(uint32_t c) : code(c) {}
    void Eval(CInterpretor& x, CValue& out) override;
};

// ---- operators ----

struct UnaryNode final : Expr {
    uint16_t op;  // REC_MINUS, REC_NOT, REC_TILDE
    bool pure;
    Expr* operand;
    UnaryNode(uint16_t o, Expr* e) : op(o), pure(e->IsPure()), operand(e) { numCapable = o == REC_MINUS && e->numCapable; }
    Num Number(CInterpretor& x) override {
        Num n;
        n.ok = NumInto(x, n);
        return n;
    }
    inline bool NumInto(CInterpretor& x, Num& n);  // below, with the inline operand reader
    void Eval(CInterpretor& x, CValue& out) override;
    bool IsPure() const override { return pure; }
};

// ++x, --x, x++, x--
struct IncDecNode final : Expr {
    Expr* target;
    int delta;
    bool prefix;
    Expr* emptyOperand;  // the postfix form's empty right operand (evaluated for order's sake)
    NameNode* name;      // the target when it is a plain name and nothing else runs
    static constexpr NodeKind kKind = NodeKind::kIncDec;
    IncDecNode(Expr* t, int d, bool p, Expr* e)
        : target(t), delta(d), prefix(p), emptyOperand(e), name(e == nullptr || e->IsPure() ? t->As<NameNode>() : nullptr) {
        kind = kKind;
    }
    void Eval(CInterpretor& x, CValue& out) override;
    void Discard(CInterpretor& x) override;
};

struct BinaryNode : Expr {
    uint16_t op;
    Expr* left;
    Expr* right;
    bool peekLeft;  // the right side cannot change what the left side read
    bool pure;
    static constexpr NodeKind kKind = NodeKind::kBinary;
    BinaryNode(uint16_t o, Expr* l, Expr* r)
        : op(o), left(l), right(r), peekLeft(r->IsPure()), pure(peekLeft && l->IsPure()) {
        kind = kKind;
    }
    void Eval(CInterpretor& x, CValue& out) override;
    bool IsPure() const override { return pure; }
    void Slow(CInterpretor& x, const CValue& a, const CValue& b, CValue& out);
};

// A binary operator specialised for its operator and for how its operands are read (see
// binary_nodes.h); made by MakeBinaryNode.
Expr* MakeBinaryNode(Program& program, uint16_t op, Expr* left, Expr* right, uint32_t pos);

// && and ||: both sides always evaluated.
struct LogicNode final : Expr {
    bool isAnd;
    Expr* left;
    Expr* right;
    bool pure;
    LogicNode(bool a, Expr* l, Expr* r) : isAnd(a), left(l), right(r), pure(l->IsPure() && r->IsPure()) {
        yieldsFlag = true;
    }
    void Eval(CInterpretor& x, CValue& out) override;
    bool Test(CInterpretor& x) override;
    bool IsPure() const override { return pure; }
};

// c ? a : b, all three evaluated.
struct CondNode final : Expr {
    Expr* cond;
    Expr* yes;
    Expr* no;
    bool pure;
    CondNode(Expr* c, Expr* y, Expr* n) : cond(c), yes(y), no(n), pure(c->IsPure() && y->IsPure() && n->IsPure()) {}
    void Eval(CInterpretor& x, CValue& out) override;
    bool IsPure() const override { return pure; }
};

// ---- long chains of operators ----

// A chain of operators whose first operands nest (1 + 1 + ... + 1, - - - x, a = b = c ...) is
// cut into segments of bounded depth, so that evaluating it never recurses deeper than one
// segment. Every segment after the first starts from a hold: the value of the segments before
// it, which the segmented node computes first, exactly as the first operand would have been.
struct HoldNode final : Expr {
    CValue* value = nullptr;  // set by the segmented node while the segment runs
    HoldNode() { numCapable = true; }
    Num Number(CInterpretor& x) override {
        Num n;
        n.ok = NumInto(x, n);
        return n;
    }
    bool NumInto(CInterpretor&, Num& n) {
        if (value->IsInt()) {
            n.i = value->Int();
            n.isFloat = false;
            return true;
        }
        if (value->IsFloat()) {
            n.d = value->Float();
            n.isFloat = true;
            return true;
        }
        return false;
    }
    void Eval(CInterpretor&, CValue& out) override { out.CopyFrom(*value); }
    const CValue* Peek(CInterpretor&, CValue&) override { return value; }
    void Discard(CInterpretor&) override {}
    bool IsPure() const override { return true; }
};

struct SegmentedNode final : Expr {
    struct Segment {
        HoldNode* hold;
        Expr* top;
    };
    Expr* first;
    std::vector<Segment> segments;
    static constexpr NodeKind kKind = NodeKind::kSegmented;
    explicit SegmentedNode(Expr* f) : first(f) { kind = kKind; }
    void Eval(CInterpretor& x, CValue& out) override;
    bool IsPure() const override {
        if (!first->IsPure()) return false;
        for (const Segment& s : segments)
            if (!s.top->IsPure()) return false;
        return true;
    }
};

struct AssignNode final : Expr {
    Expr* target;
    Expr* value;
    NameNode* name;  // the target when it is a plain name
    ElementNode* element;  // the target when it is name[index] or name[index, index]
    bool constantValue = false;  // value is the integer constant below
    int32_t constant = 0;
    Expr* appendPiece = nullptr;  // "name = name + piece" with a pure piece: the piece
    ChainNode* member = nullptr;  // the target when it is name.member or This.member
    bool numericName = false;     // "name = number": a number is written in place
    static constexpr NodeKind kKind = NodeKind::kAssign;
    AssignNode(Expr* t, Expr* v) : target(t), value(v), name(t->As<NameNode>()), element(t->As<ElementNode>()) {
        kind = kKind;
        if (auto* chain = t->As<ChainNode>(); chain != nullptr && chain->memberRead) member = chain;
        if (element != nullptr && element->indices.size() > 2) element = nullptr;
        constantValue = v->ConstantInt(constant);
        if (name != nullptr && !name->declaration) {
            if (auto* sum = v->As<BinaryNode>(); sum != nullptr && sum->op == REC_PLUS && sum->peekLeft) {
                NameNode* left = sum->left->As<NameNode>();
                if (left != nullptr && !left->declaration && left->slot == name->slot && left->symbol == name->symbol)
                    appendPiece = sum->right;
            }
        }
        numericName = name != nullptr && v->numCapable;
    }
    void Eval(CInterpretor& x, CValue& out) override;
    void Discard(CInterpretor& x) override;
    void DiscardSlow(CInterpretor& x);
    // numericName: the number written in place into an existing variable; false: nothing was
    // done, take DiscardSlow (in eval.cpp).
    __attribute__((always_inline)) inline bool StoreNumberInPlace(CInterpretor& x);
    void Store(CInterpretor& x, Target& t, CValue& v, CValue* out);
};

struct CompoundNode final : Expr {
    uint16_t op;  // the plain operator: REC_PLUS for +=, ...
    Expr* target;
    Expr* value;
    NameNode* name;  // the target when it is a plain name
    BinaryNode* sum = nullptr;  // for "+= a + b": the sum
    static constexpr NodeKind kKind = NodeKind::kCompound;
    CompoundNode(uint16_t o, Expr* t, Expr* v) : op(o), target(t), value(v), name(t->As<NameNode>()) {
        kind = kKind;
        if (o == REC_PLUS) sum = v->As<BinaryNode>();
        if (sum != nullptr && sum->op != REC_PLUS) sum = nullptr;
    }
    void Eval(CInterpretor& x, CValue& out) override;
    void Discard(CInterpretor& x) override;
    // "name op= number" on an integer variable done in place; false: nothing was done, take
    // Discard (in eval.cpp).
    __attribute__((always_inline)) inline bool DiscardInPlace(CInterpretor& x);
    CValue* Apply(CInterpretor& x, Target& t);
    void AppendSum(CInterpretor& x, CValue& v);
};

// ---- statements ----

struct ExprStmt final : Stmt {
    Expr* expr;
    explicit ExprStmt(Expr* e) : expr(e) { plainExpr = e; }
    Flow Run(CInterpretor& x) override;
};

struct BlockStmt final : Stmt {
    std::vector<Stmt*> body;
    Flow Run(CInterpretor& x) override;
};

struct IfStmt final : Stmt {
    Expr* cond;
    Stmt* then = nullptr;
    Stmt* otherwise = nullptr;
    IfStmt* elseIf = nullptr;  // otherwise, when it is the next If of an Else If chain
    explicit IfStmt(Expr* c) : cond(c) {}
    Flow Run(CInterpretor& x) override;
};

struct WhileStmt final : Stmt {
    Expr* cond;
    std::vector<Stmt*> body;
    explicit WhileStmt(Expr* c) : cond(c) {}
    Flow Run(CInterpretor& x) override;
};

struct ForStmt final : Stmt {
    Expr* init = nullptr;
    Expr* cond = nullptr;
    Expr* step = nullptr;
    std::vector<Stmt*> body;
    // The counting loop "For (...; i < bound; i++)" (or <=, >, >=, or i += constant) is
    // stepped and tested in place while i and the bound are integers.
    NameNode* counter = nullptr;
    int32_t stepBy = 0;
    uint16_t compare = 0;
    NameNode* boundName = nullptr;  // the bound: a name or an integer constant
    int32_t boundValue = 0;
    NameNode* stepName = nullptr;   // "i += name": the step is read from it
    // A counting loop whose body is the one statement "name[counter] = number;": a fill.
    ExprStmt* fillStmt = nullptr;
    AssignNode* fill = nullptr;
    ExprStmt* onlyExpr = nullptr;  // the body when it is one expression statement: run inline
    void Specialise();
    Flow Run(CInterpretor& x) override;
    bool FastStep(CInterpretor& x, bool& keepGoing);
    bool FastFill(CInterpretor& x, bool& keepGoing);
    bool StepAndBound(CInterpretor& x, const Variable* counterVar, bool stepMayBeCounter, int32_t& by, int32_t& limit);
    bool Continues(int32_t i, int32_t limit) const;
};

struct SwitchStmt final : Stmt {
    struct Case {
        Expr* expr;  // null for Default
        size_t start;
        uint32_t pos;
    };
    Expr* subject;
    std::vector<Stmt*> body;
    std::vector<Case> cases;
    explicit SwitchStmt(Expr* s) : subject(s) {}
    Flow Run(CInterpretor& x) override;
};

struct BreakStmt final : Stmt {
    Flow Run(CInterpretor&) override { return Flow::kBreak; }
};
struct ContinueStmt final : Stmt {
    Flow Run(CInterpretor&) override { return Flow::kContinue; }
};

struct ReturnStmt final : Stmt {
    Expr* value;  // null: returns 0
    explicit ReturnStmt(Expr* v) : value(v) {}
    Flow Run(CInterpretor& x) override;
};

struct DeleteStmt final : Stmt {
    Expr* value;
    explicit DeleteStmt(Expr* v) : value(v) {}
    Flow Run(CInterpretor& x) override;
};

struct ErrorStmt final : Stmt {
    int code;
    explicit ErrorStmt(int c) : code(c) {}
    Flow Run(CInterpretor& x) override;
};

struct MainStartStmt final : Stmt {
    uint32_t tag;
    explicit MainStartStmt(uint32_t t) : tag(t) {}
    Flow Run(CInterpretor& x) override;
};

struct EndStmt final : Stmt {
    Flow Run(CInterpretor& x) override;
};

// ---- inline reads of numeric operands ----

inline bool ElementNode::NumInto(CInterpretor& x, Num& n) {
    Variable* v = NameNode::Lookup(x, slot, symbol, declaration);
    if (v == nullptr || v->value.RawType() != VALUE_ARRAY) return false;
    int32_t idx[2];
    for (size_t k = 0; k < indices.size(); ++k) {
        if (!IndexNum(x, k, idx[k])) return false;
    }
    CValue* e = v->value.Array()->Existing(idx, static_cast<int>(indices.size()));
    if (e == nullptr) return false;
    if (e->IsInt()) {
        n.i = e->Int();
        n.isFloat = false;
        return true;
    }
    if (e->IsFloat()) {
        n.d = e->Float();
        n.isFloat = true;
        return true;
    }
    return false;
}

// The number of a numeric operand, the commonest kinds read inline instead of through the
// virtual call; false: take the full path. Elements are read only when numCapable (one or two
// indices).
__attribute__((always_inline)) inline bool OperandNum(CInterpretor& x, Expr* e, Num& n) {
    switch (e->kind) {
        case NodeKind::kElement:
            if (!e->numCapable) return false;
            return static_cast<ElementNode*>(e)->NumInto(x, n);
        case NodeKind::kName: return static_cast<NameNode*>(e)->ReadNum(x, n);
        case NodeKind::kIntConst: return static_cast<IntConst*>(e)->NumInto(x, n);
        case NodeKind::kChain:
            if (static_cast<ChainNode*>(e)->memberRead) return static_cast<ChainNode*>(e)->MemberNum(x, n);
            return e->EvalNum(x, n);
        default: return e->EvalNum(x, n);
    }
}

inline bool UnaryNode::NumInto(CInterpretor& x, Num& n) {
    if (!OperandNum(x, operand, n)) return false;
    if (n.isFloat) {
        n.d = -n.d;
    } else {
        n.i = static_cast<int32_t>(0u - static_cast<uint32_t>(n.i));
    }
    return true;
}

}  // namespace kestrel
