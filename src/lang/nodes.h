// The executable form of a compiled program: expression and statement nodes that the lowering
// pass builds from the compiled stream. Operator precedence, the order in which operands are
// evaluated, and the block structure are those of the record-by-record evaluator; the tree only
// saves re-reading records. Every node that can raise knows the position word to report.
#pragma once
#include <cstdint>
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "lang/interpreter.h"
#include "lang/value.h"

namespace kestrel {

struct Expr;
struct Stmt;

// Where an assignment writes.
struct Target {
    enum Kind : uint8_t {
        kNone,            // no variable: assignment raises 16, compound assignment 41
        kVariable,        // an existing variable or member
        kUndefinedName,   // a name that exists nowhere: assignment creates it in the local scope
        kElement,         // an element of an existing array
        kNewArray,        // an array variable that does not exist yet
        kMember,          // a member of a script object (created when missing)
        kNewMemberArray,  // a member array that does not exist yet
        kBuiltinMember,   // a member of a built-in object: the member takes the assignment itself
    };
    Kind kind = kNone;
    Variable* var = nullptr;
    uint32_t slot = 0;
    uint32_t symbol = 0;
    CValue holder;    // keeps the array or the object alive while the right side runs
    int32_t indices[10];
    int count = 0;
    const std::vector<Expr*>* indexExprs = nullptr;
    uint32_t member = 0;
    CIBaseObjectVar* scope = nullptr;  // kMember on This: the object scope (no holder needed)
    CValue value;     // kNone: the value the left side produced
};

// A number on the fast path: an integer or a double, never anything else. Sixteen bytes with
// the double first, so that a node hands it back in two registers rather than through memory.
struct Num {
    double d = 0.0;
    int32_t i = 0;
    bool isFloat = false;
    bool ok = false;  // as a result of Number(): the expression gave a number
};

// The few node kinds the lowering and the fast paths look for (others are kOther).
enum class NodeKind : uint8_t {
    kOther, kName, kIntConst, kFloatConst, kElement, kIncDec, kCompound, kBinary, kSegmented, kChain, kAssign
};

struct Expr {
    uint32_t pos = kNoPosition;
    NodeKind kind = NodeKind::kOther;
    // EvalNum may answer: the expression is made only of numbers, names, elements and
    // arithmetic. Such an expression has no effects, so trying it first costs nothing extra.
    bool numCapable = false;
    // The value is always the integer 0 or 1 (a comparison, And, Or): its truth is its Test.
    bool yieldsFlag = false;
    // The length of the chain of first operands below this node (operators whose first operand
    // is another operator); the lowering cuts chains into segments before this gets large.
    uint16_t spine = 0;
    virtual ~Expr() = default;
    template <typename T>
    T* As() {
        return kind == T::kKind ? static_cast<T*>(this) : nullptr;
    }
    // The value when it is a number, with no effect at all; false means "take the full path"
    // (the value is not a number, or reading it would grow an array or raise an error).
    bool EvalNum(CInterpretor& x, Num& n) {
        n = Number(x);
        return n.ok;
    }
    // EvalNum's answer as one value (n.ok false: take the full path).
    virtual Num Number(CInterpretor&) { return Num{}; }
    // The value, written into out.
    virtual void Eval(CInterpretor& x, CValue& out) = 0;
    // The value for reading only: a pointer to it where no copy is needed, else into temp.
    virtual const CValue* Peek(CInterpretor& x, CValue& temp) {
        Eval(x, temp);
        return &temp;
    }
    // Evaluated for its effects; the value is not needed.
    virtual void Discard(CInterpretor& x) {
        CValue temp;
        Eval(x, temp);
    }
    // Evaluated as the left side of an assignment.
    virtual void ResolveTarget(CInterpretor& x, Target& t) {
        t.kind = Target::kNone;
        Eval(x, t.value);
    }
    // The condition of If, While and For: the integer conversion, not zero.
    virtual bool Test(CInterpretor& x);
    // No calls, no assignments: an operand to its left may be read in place.
    virtual bool IsPure() const { return false; }
    // The integer when the expression is a constant one.
    virtual bool ConstantInt(int32_t&) const { return false; }
};

enum class Flow : uint8_t { kNormal, kBreak, kContinue, kReturn };

struct Stmt {
    uint32_t pos = kNoPosition;
    Expr* plainExpr = nullptr;  // an expression statement's expression: statement loops run it inline
    virtual ~Stmt() = default;
    virtual Flow Run(CInterpretor& x) = 0;
};

// Runs statements in order with the statement loop's work between them.
Flow RunSequence(CInterpretor& x, Stmt* const* statements, size_t count);

// A script function's or the main program's executable form.
struct CodeUnit {
    std::vector<uint32_t> slotSymbols;  // dense symbol of each local slot
    std::vector<uint32_t> parameterSlots;
    uint32_t slotCount = 0;             // the sizes above, kept at hand for calls
    uint32_t parameterCount = 0;
    bool parametersValid = true;        // false: a parameter is not a plain name (error 16 at the call)
    uint32_t parameterErrorPosition = kNoPosition;
    std::vector<Stmt*> body;
    uint32_t closePosition = kNoPosition;  // of the body's "}"
    FunctionInfo* function = nullptr;
};


// Memory for the nodes of one program: carved from large blocks, freed together.
class NodeArena {
public:
    void* Allocate(size_t size, size_t align) {
        size_t at = (m_used + align - 1) & ~(align - 1);
        if (m_blocks.empty() || at + size > kBlock) {
            m_blocks.emplace_back(new char[std::max(kBlock, size)]);
            at = 0;
        }
        m_used = at + size;
        return m_blocks.back().get() + at;
    }

private:
    static constexpr size_t kBlock = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;
};

// Owns every node of a program.
struct Program {
    NodeArena arena;
    std::vector<Expr*> exprs;  // in the arena: destroyed by hand
    std::vector<Stmt*> stmts;
    std::vector<std::unique_ptr<CodeUnit>> units;
    std::vector<std::unique_ptr<FunctionInfo>> functions;
    std::vector<StrBuf*> literals;  // one shared buffer per string literal
    CodeUnit* main = nullptr;
    uint32_t symbolCount = 0;

    ~Program() {
        for (Expr* e : exprs) e->~Expr();
        for (Stmt* s : stmts) s->~Stmt();
        for (StrBuf* s : literals) s->Release();
    }
    template <typename T, typename... A>
    T* MakeExpr(A&&... args) {
        T* raw = new (arena.Allocate(sizeof(T), alignof(T))) T(std::forward<A>(args)...);
        exprs.push_back(raw);
        return raw;
    }
    template <typename T, typename... A>
    T* MakeStmt(A&&... args) {
        T* raw = new (arena.Allocate(sizeof(T), alignof(T))) T(std::forward<A>(args)...);
        stmts.push_back(raw);
        return raw;
    }
};

// Builds the executable form of a compiled program (errors as CIError with positions).
std::unique_ptr<Program> LowerProgram(const CTokenInfos& compiled, CInterpretor& interpreter);

}  // namespace kestrel
