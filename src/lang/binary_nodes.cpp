// Binary operators specialised at compile time for their operator and for how each operand is
// read: a plain name (read in place), an integer constant, or any expression. Integers, floats
// and integer-float mixes take inline paths; everything else goes to the generic operation.
#include <cstring>

#include "lang/eval_nodes.h"
#include "lang/operators.h"

namespace kestrel {
namespace {

// Operand readers. Read returns a pointer to the operand's value, which may be temp or storage
// elsewhere. ReadNum fills a Num, or returns false when the number path cannot be used. AnyOperand
// goes through the node's virtual Peek and through OperandNum.
struct AnyOperand {
    static const CValue* Read(Expr* e, CInterpretor& x, CValue& temp) { return e->Peek(x, temp); }
    __attribute__((always_inline)) static bool ReadNum(Expr* e, CInterpretor& x, Num& n) { return OperandNum(x, e, n); }
};
// A name is read in place, so the returned pointer may lead to the variable itself rather than to
// temp.
struct NameOperand {
    static const CValue* Read(Expr* e, CInterpretor& x, CValue& temp) {
        return static_cast<NameNode*>(e)->PeekInline(x, temp);
    }
    __attribute__((always_inline)) static bool ReadNum(Expr* e, CInterpretor& x, Num& n) {
        return static_cast<NameNode*>(e)->ReadNum(x, n);
    }
};
struct ConstOperand {
    // An integer constant keeps a prepared value in cached, so neither the interpreter nor temp is
    // touched.
    static const CValue* Read(Expr* e, CInterpretor&, CValue&) { return &static_cast<IntConst*>(e)->cached; }
    static bool ReadNum(Expr* e, CInterpretor&, Num& n) {
        n.i = static_cast<IntConst*>(e)->value;
        n.isFloat = false;
        return true;
    }
};

struct FloatConstOperand {
    // A float constant has no prepared value here, so Read goes through Peek, while ReadNum takes
    // the number directly.
    static const CValue* Read(Expr* e, CInterpretor& x, CValue& temp) { return e->Peek(x, temp); }
    static bool ReadNum(Expr* e, CInterpretor&, Num& n) {
        n.d = static_cast<FloatConst*>(e)->value;
        n.isFloat = true;
        return true;
    }
};

constexpr bool IsComparison(uint16_t op) {
    return op == REC_LT || op == REC_LE || op == REC_GT || op == REC_GE || op == REC_EQ || op == REC_NE;
}
// Operators whose integer-float mix is computed in floats (the text and identity coercions and
// the arithmetic one agree on that).
constexpr bool MixesToFloat(uint16_t op) {
    return op == REC_PLUS || op == REC_MINUS || op == REC_STAR || op == REC_SLASH || IsComparison(op);
}

template <uint16_t Op>
inline bool FloatCompare(double a, double b) {
    switch (Op) {
        case REC_LT: return a < b;
        case REC_LE: return a <= b;
        case REC_GT: return a > b;
        case REC_GE: return a >= b;
        case REC_EQ: return !(a < b) && !(b < a);
        default: return a < b || b < a;  // REC_NE
    }
}

// Float result (or comparison); false for division by zero (the generic path raises).
template <uint16_t Op>
inline bool FloatApply(double a, double b, CValue& out) {
    // Comparisons store 1 or 0 as an integer. Operators with no float form, such as % or the bit
    // operators, reach the final false and leave the generic path to decide.
    if constexpr (IsComparison(Op)) {
        out.SetInt(FloatCompare<Op>(a, b));
        return true;
    } else if constexpr (Op == REC_PLUS) {
        out.SetFloat(a + b);
    } else if constexpr (Op == REC_MINUS) {
        out.SetFloat(a - b);
    } else if constexpr (Op == REC_STAR) {
        out.SetFloat(a * b);
    } else if constexpr (Op == REC_SLASH) {
        if (b == 0.0) return false;
        out.SetFloat(a / b);
    } else {
        return false;
    }
    return true;
}

constexpr bool NumericOperator(uint16_t op) {
    return op == REC_PLUS || op == REC_MINUS || op == REC_STAR || op == REC_SLASH || op == REC_PERCENT ||
           IsComparison(op) || op == REC_AMP || op == REC_PIPE || op == REC_CARET || op == REC_SHL || op == REC_SHR;
}

// The operator on two numbers; false where the generic path must decide (division by zero,
// float operands of integer operators).
template <uint16_t Op>
__attribute__((always_inline)) inline bool NumApply(const Num& a, const Num& b, Num& r) {
    // Two integers go straight to IntOp, and its false also sends the node to the generic path.
    if (!a.isFloat && !b.isFloat) {
        r.isFloat = false;
        return IntOp(Op, a.i, b.i, r.i);
    }
    // Integer-only operators refuse any float operand, e.g. 7 % 2.5 returns false here.
    if constexpr (!MixesToFloat(Op)) {
        return false;
    } else {
        // A mix is widened to doubles: 3 + 0.5 gives x 3.0, y 0.5 and the float 3.5, while 3 < 0.5
        // gives the integer 0.
        const double x = a.isFloat ? a.d : a.i;
        const double y = b.isFloat ? b.d : b.i;
        if constexpr (IsComparison(Op)) {
            r.isFloat = false;
            r.i = FloatCompare<Op>(x, y);
            return true;
        } else {
            r.isFloat = true;
            if constexpr (Op == REC_PLUS) {
                r.d = x + y;
            } else if constexpr (Op == REC_MINUS) {
                r.d = x - y;
            } else if constexpr (Op == REC_STAR) {
                r.d = x * y;
            } else {
                if (y == 0.0) return false;
                r.d = x / y;
            }
            return true;
        }
    }
}

__attribute__((always_inline)) inline void WriteNum(const Num& n, CValue& out) {
    if (n.isFloat) {
        out.SetFloat(n.d);
    } else {
        out.SetInt(n.i);
    }
}

template <uint16_t Op, typename L, typename R>
struct BinNode final : BinaryNode {
    BinNode(Expr* l, Expr* r) : BinaryNode(Op, l, r) {
        // numCapable is fixed when the node is built. Only a numeric operator over two numCapable
        // operands tries the Num path first, and an outer node built over this one can then do the
        // same.
        numCapable = NumericOperator(Op) && l->numCapable && r->numCapable;
    }

    Num Number(CInterpretor& x) override {
        Num n;
        n.ok = NumInto(x, n);
        return n;
    }
    __attribute__((always_inline)) bool NumInto(CInterpretor& x, Num& n) {
        Num a, b;
        // This short-circuits, so on any false the right operand may not have been read and n is
        // incomplete. Eval and Test then start again on the value path, which reads both operands
        // anew.
        return L::ReadNum(left, x, a) && R::ReadNum(right, x, b) && NumApply<Op>(a, b, n);
    }
    // A binary result never exists in storage, so Peek always evaluates into temp.
    const CValue* Peek(CInterpretor& x, CValue& temp) override {
        Eval(x, temp);
        return &temp;
    }

    // Both operands read; the result into out, or the truth into *truth.
    inline void Compute(CInterpretor& x, CValue& out) {
        CValue ta, tb;
        const CValue* a = L::Read(left, x, ta);
        // This is the common integer case. Because a may be a name's own storage, its value is
        // taken into av, and the rest of this branch uses av rather than *a once the right operand
        // has been read.
        if (__builtin_expect(a->IsInt(), 1)) {
            const int32_t av = a->Int();  // read before the right side runs
            const CValue* b = R::Read(right, x, tb);
            if (__builtin_expect(b->IsInt(), 1)) {
                int32_t r;
                if (IntOp(Op, av, b->Int(), r)) {
                    out.SetInt(r);
                    return;
                }
            } else if (MixesToFloat(Op) && b->IsFloat()) {
                // An integer against a float uses floats for + - * / and comparisons, e.g. 2 * 1.5
                // gives 3.0. A false from FloatApply, as for division by 0.0, falls through to
                // Slow.
                if (FloatApply<Op>(av, b->Float(), out)) return;
            }
            // Slow gets a value rebuilt from av rather than *a, for the same reason.
            CValue copy(av);
            Slow(x, copy, *b, out);
            return;
        }
        // A float left follows the same pattern, with its value saved in ad.
        if (a->IsFloat()) {
            const double ad = a->Float();
            const CValue* b = R::Read(right, x, tb);
            if (b->IsFloat()) {
                if (FloatApply<Op>(ad, b->Float(), out)) return;
            } else if (MixesToFloat(Op) && b->IsInt()) {
                if (FloatApply<Op>(ad, b->Int(), out)) return;
            }
            CValue copy;
            copy.SetFloat(ad);
            Slow(x, copy, *b, out);
            return;
        }
        // For any other left value, unless peekLeft is set, a value not already in ta is copied
        // there before the right operand is read.
        if (a != &ta && !peekLeft) {
            ta.CopyFrom(*a);
            a = &ta;
        }
        const CValue* b = R::Read(right, x, tb);
        if (a == &out || b == &out) {
            CValue copy(*a);
            Slow(x, copy, *b, out);
            return;
        }
        Slow(x, *a, *b, out);
    }

    void Eval(CInterpretor& x, CValue& out) override {
        // The Num path comes first. When it declines, Compute works on full values and ends in
        // Slow for anything that is not an integer or a float.
        if (numCapable) {
            Num n;
            if (NumInto(x, n)) return WriteNum(n, out);
        }
        Compute(x, out);
    }

    bool Test(CInterpretor& x) override {
        if (numCapable) {
            Num n;
            // A numeric result is true when nonzero, and a float result is judged through
            // TruncateToInt.
            if (NumInto(x, n)) return n.isFloat ? TruncateToInt(n.d) != 0 : n.i != 0;
        }
        if constexpr (IsComparison(Op)) {
            // Integer comparisons answer without making a value.
            CValue ta, tb;
            const CValue* a = L::Read(left, x, ta);
            if (__builtin_expect(a->IsInt(), 1)) {
                const int32_t av = a->Int();
                const CValue* b = R::Read(right, x, tb);
                if (__builtin_expect(b->IsInt(), 1)) {
                    const int32_t bv = b->Int();
                    switch (Op) {
                        case REC_LT: return av < bv;
                        case REC_LE: return av <= bv;
                        case REC_GT: return av > bv;
                        case REC_GE: return av >= bv;
                        case REC_EQ: return av == bv;
                        default: return av != bv;
                    }
                }
                // An integer left with a non-integer right goes to Slow with a copy of av, and the
                // truth is the result's Int.
                CValue result;
                CValue copy(av);
                Slow(x, copy, *b, result);
                return result.Int() != 0;
            }
            CValue result;
            CValue ta2;
            // As in Compute, a value read in place is copied, here to ta2, before the right
            // operand runs, unless peekLeft is set.
            if (!peekLeft && a != &ta) {
                ta2.CopyFrom(*a);
                a = &ta2;
            }
            const CValue* b = R::Read(right, x, tb);
            // A float left against either kind of number compares as doubles, e.g. 2.5 < 3 is
            // true.
            if (a->IsFloat() && (b->IsFloat() || b->IsInt())) return FloatCompare<Op>(a->Float(), b->IsInt() ? b->Int() : b->Float());
            if (a->RawType() == VALUE_STRING && b->RawType() == VALUE_STRING) {
                // Two texts compare byte by byte, without copies.
                const int c = std::strcmp(a->StringData(), b->StringData());  // unsigned bytes
                switch (Op) {
                    case REC_LT: return c < 0;
                    case REC_LE: return c <= 0;
                    case REC_GT: return c > 0;
                    case REC_GE: return c >= 0;
                    case REC_EQ: return c == 0;
                    default: return c != 0;
                }
            }
            Slow(x, *a, *b, result);
            return result.Int() != 0;
        } else {
            CValue result;
            Compute(x, result);
            // Non-comparison operators build the full result. An integer answers at once, and any
            // other type is converted by GetInt.
            if (__builtin_expect(result.IsInt(), 1)) return result.Int() != 0;
            return result.GetInt() != 0;
        }
    }
};

// Chooses the operand readers from the node kinds. The left is specialised only as a name; the
// right as a name, an integer constant or a float constant; anything else uses AnyOperand. For
// example a + 1 becomes BinNode<REC_PLUS, NameOperand, ConstOperand>, while 1 + a becomes
// BinNode<REC_PLUS, AnyOperand, NameOperand>.
template <uint16_t Op>
Expr* MakeFor(Program& program, Expr* left, Expr* right) {
    const bool leftName = left->kind == NodeKind::kName;
    const bool rightName = right->kind == NodeKind::kName;
    const bool rightConst = right->kind == NodeKind::kIntConst;
    const bool rightFloat = right->kind == NodeKind::kFloatConst;
    if (leftName) {
        if (rightFloat) return program.MakeExpr<BinNode<Op, NameOperand, FloatConstOperand>>(left, right);
        if (rightConst) return program.MakeExpr<BinNode<Op, NameOperand, ConstOperand>>(left, right);
        if (rightName) return program.MakeExpr<BinNode<Op, NameOperand, NameOperand>>(left, right);
        return program.MakeExpr<BinNode<Op, NameOperand, AnyOperand>>(left, right);
    }
    if (rightFloat) return program.MakeExpr<BinNode<Op, AnyOperand, FloatConstOperand>>(left, right);
    if (rightConst) return program.MakeExpr<BinNode<Op, AnyOperand, ConstOperand>>(left, right);
    if (rightName) return program.MakeExpr<BinNode<Op, AnyOperand, NameOperand>>(left, right);
    return program.MakeExpr<BinNode<Op, AnyOperand, AnyOperand>>(left, right);
}

}  // namespace

// Each operator listed gets its own set of specialised nodes, and any other operator code gets the
// unspecialised BinaryNode.
Expr* MakeBinaryNode(Program& program, uint16_t op, Expr* left, Expr* right, uint32_t pos) {
    Expr* node;
    switch (op) {
        case REC_PLUS: node = MakeFor<REC_PLUS>(program, left, right); break;
        case REC_MINUS: node = MakeFor<REC_MINUS>(program, left, right); break;
        case REC_STAR: node = MakeFor<REC_STAR>(program, left, right); break;
        case REC_SLASH: node = MakeFor<REC_SLASH>(program, left, right); break;
        case REC_PERCENT: node = MakeFor<REC_PERCENT>(program, left, right); break;
        case REC_LT: node = MakeFor<REC_LT>(program, left, right); break;
        case REC_LE: node = MakeFor<REC_LE>(program, left, right); break;
        case REC_GT: node = MakeFor<REC_GT>(program, left, right); break;
        case REC_GE: node = MakeFor<REC_GE>(program, left, right); break;
        case REC_EQ: node = MakeFor<REC_EQ>(program, left, right); break;
        case REC_NE: node = MakeFor<REC_NE>(program, left, right); break;
        case REC_AMP: node = MakeFor<REC_AMP>(program, left, right); break;
        case REC_PIPE: node = MakeFor<REC_PIPE>(program, left, right); break;
        case REC_CARET: node = MakeFor<REC_CARET>(program, left, right); break;
        case REC_SHL: node = MakeFor<REC_SHL>(program, left, right); break;
        case REC_SHR: node = MakeFor<REC_SHR>(program, left, right); break;
        default: node = program.MakeExpr<BinaryNode>(op, left, right); break;
    }
    node->pos = pos;
    // yieldsFlag marks the comparison operators, whose results are the integers 1 or 0.
    node->yieldsFlag = IsComparison(op);
    return node;
}

}  // namespace kestrel
