// The evaluator: runs the nodes of the executable tree. Integer and float operands take inline
// fast paths; everything else goes through the value operations, which raise the language's
// errors. Script calls run on frames carved from the interpreter's frame stack.
#include <new>

#include "lang/eval_nodes.h"
#include "lang/function.h"
#include "lang/operators.h"

namespace kestrel {

#if defined(__GNUC__)
#define KESTREL_LIKELY(x) __builtin_expect(!!(x), 1)
#define KESTREL_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define KESTREL_LIKELY(x) (x)
#define KESTREL_UNLIKELY(x) (x)
#endif

namespace {

[[noreturn]] void RaiseAt(CInterpretor& x, uint32_t pos, int code, int argument = 0) {
    if (pos != kNoPosition) x.m_position = pos;
    Raise(code, argument);
}

// Leaves the block at the current depth: the variables created at it (or deeper) go.
inline void PopDepth(CInterpretor& x) {
    VariableLog* log = x.m_log;
    const int32_t depth = x.m_depth;
    while (log->count > 0 && log->entries[log->count - 1]->depth >= depth) {
        Variable* v = log->entries[--log->count];
        v->value.Release();
        v->exists = false;
    }
    --x.m_depth;
}

// Creates a variable in the local scope at the current depth (or reuses it when it exists).
inline Variable* CreateLocal(CInterpretor& x, uint32_t slot) {
    Variable* v = x.m_slots[slot];
    if (!v->exists) {
        v->exists = true;
        v->depth = x.m_depth;
        x.m_log->entries[x.m_log->count++] = v;
    }
    return v;
}

// The statement loop's work after one statement (or one loop iteration).
inline void Tick(CInterpretor& x) {
    if (KESTREL_UNLIKELY(--x.m_statementCounter <= 0 || x.m_attention != 0)) x.AfterStatement();
}

// An expression evaluated for its effects, the commonest statement shapes (a number assigned to
// a name, "name op= number") done inline before the virtual call.
__attribute__((always_inline)) inline void DiscardExpr(CInterpretor& x, Expr* e) {
    if (e->kind == NodeKind::kAssign) {
        auto* assign = static_cast<AssignNode*>(e);
        if (assign->numericName) {
            if (!assign->StoreNumberInPlace(x)) assign->DiscardSlow(x);
            return;
        }
        assign->Discard(x);
        return;
    }
    if (e->kind == NodeKind::kCompound) {
        auto* compound = static_cast<CompoundNode*>(e);
        if (!compound->DiscardInPlace(x)) compound->Discard(x);
        return;
    }
    e->Discard(x);
}

// One statement: an expression statement run inline (what ExprStmt::Run does), others through
// their Run.
__attribute__((always_inline)) inline Flow RunStatement(CInterpretor& x, Stmt* s) {
    if (Expr* e = s->plainExpr) {
        x.m_position = s->pos;
        DiscardExpr(x, e);
        return Flow::kNormal;
    }
    return s->Run(x);
}

void EvalIndices(CInterpretor& x, const std::vector<Expr*>& exprs, int32_t* out) {
    CValue temp;
    for (size_t i = 0; i < exprs.size(); ++i) {
        const CValue* v = exprs[i]->Peek(x, temp);
        out[i] = v->IsInt() ? v->Int() : v->GetInt();
    }
}

CArrayValue* ArrayOf(CInterpretor& x, const CValue& v, uint32_t pos) {
    if (v.RawType() != VALUE_ARRAY) RaiseAt(x, pos, kErrNotAnArray);
    return v.Array();
}

// Reads an element into out (an unset element yields the element target tag).
void ReadElement(CInterpretor& x, const CValue& arrayValue, const int32_t* idx, int n, uint32_t pos, CValue& out) {
    CArrayValue* array = ArrayOf(x, arrayValue, pos);
    x.m_position = pos;
    CValue& e = array->Element(idx, n);
    if (e.RawType() == VALUE_UNDEFINED) {
        out.SetTarget(VALUE_ARRAY_ELEMENT, 0);
        return;
    }
    out.CopyFrom(e);
}

// ---- frames ----

// Saves the evaluator's scope state and puts it back, also when an error unwinds.
struct ScopeGuard {
    CInterpretor& x;
    Variable** slots;
    VariableLog* log;
    CIBaseObjectVar* objectScope;
    int32_t depth;
    uint32_t moduleTag;
    explicit ScopeGuard(CInterpretor& in)
        : x(in),
          slots(in.m_slots),
          log(in.m_log),
          objectScope(in.m_objectScope),
          depth(in.m_depth),
          moduleTag(in.m_currentModuleTag) {}
    ~ScopeGuard() {
        x.m_slots = slots;
        x.m_log = log;
        x.m_objectScope = objectScope;
        x.m_depth = depth;
        if (x.m_currentModuleTag != moduleTag) x.SetModuleContext(moduleTag);
    }
};

}  // namespace

namespace {

// The statements of a function's body, inlined into the call.
__attribute__((always_inline)) inline Flow RunBody(CInterpretor& x, Stmt* const* statements, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Flow flow = RunStatement(x, statements[i]);
        if (KESTREL_UNLIKELY(flow != Flow::kNormal)) return flow;
        Tick(x);
    }
    return Flow::kNormal;
}

// What a call saves at the bottom of its frame and puts back when it leaves.
struct alignas(16) SavedCall {  // the variables follow it in the frame
    Variable** slots;
    VariableLog* log;
    CIBaseObjectVar* objectScope;
    int32_t depth;
    uint32_t moduleTag;
    CInterpretor::FrameMark mark;
    VariableLog ownLog;
    CIBaseObjectVar* pinned;  // the object a method runs on, kept until the method returns
};

__attribute__((always_inline)) inline void LeaveCall(CInterpretor& x, SavedCall* saved) {
    const VariableLog& log = saved->ownLog;
    for (uint32_t i = 0; i < log.count; ++i) log.entries[i]->value.Release();
    x.m_slots = saved->slots;
    x.m_log = saved->log;
    x.m_objectScope = saved->objectScope;
    x.m_depth = saved->depth;
    if (x.m_currentModuleTag != saved->moduleTag) x.SetModuleContext(saved->moduleTag);
    x.FrameRelease(saved->mark);
    if (saved->pinned != nullptr) saved->pinned->Unpin();
}

}  // namespace

// Runs a script function: arguments bound to parameters, the body on a new frame carved from
// the interpreter's frame stack. The frame holds the caller's state, the variables, the slot
// table and the log of variables to release. Inlined into plain calls, the hottest path of
// recursive scripts.
__attribute__((always_inline)) inline void CallFunctionBody(CInterpretor& x, FunctionInfo* f,
                                                            const std::vector<Expr*>& args, bool setObjectScope,
                                                            CIBaseObjectVar* objectScope, uint32_t pos, CValue& out) {
    if (KESTREL_UNLIKELY(static_cast<char*>(__builtin_frame_address(0)) < x.m_stackLimit)) RaiseAt(x, pos, kErrRecursion);
    CodeUnit* unit = f->unit;
    const size_t n = unit->slotCount;
    const CInterpretor::FrameMark mark = x.FrameTop();
    char* memory = x.FrameAlloc(sizeof(SavedCall) + n * (sizeof(Variable) + 2 * sizeof(Variable*)));
    auto* vars = reinterpret_cast<Variable*>(memory + sizeof(SavedCall));
    auto** slots = reinterpret_cast<Variable**>(memory + sizeof(SavedCall) + n * sizeof(Variable));
    auto* saved = new (memory) SavedCall{x.m_slots, x.m_log, x.m_objectScope, x.m_depth, x.m_currentModuleTag, mark,
                                         VariableLog{slots + n, 0}, nullptr};
    for (size_t i = 0; i < n; ++i) {
        new (&vars[i]) Variable();
        slots[i] = &vars[i];
    }
    VariableLog& log = saved->ownLog;
    try {
        const int32_t depth = x.m_depth + 1;
        const uint32_t params = unit->parameterCount;
        const uint32_t* paramSlots = unit->parameterSlots.data();
        const size_t given = args.size();
        if (given != 0) {
            const int level = x.m_argLevel;
            if (level >= 16) RaiseAt(x, pos, kErrTooMany);
            x.m_argLevel = level + 1;
            for (size_t i = 0; i < given; ++i) {
                if (i < params) {
                    Variable& p = vars[paramSlots[i]];
                    Expr* a = args[i];
                    // A number (a constant, a name, arithmetic on them) is bound without making
                    // a value first.
                    Num num;
                    if (a->numCapable && OperandNum(x, a, num)) {
                        if (num.isFloat) {
                            p.value.SetFloat(num.d);
                        } else {
                            p.value.SetInt(num.i);
                        }
                    } else {
                        a->Eval(x, p.value);
                        if (KESTREL_UNLIKELY(p.value.IsTarget())) {
                            if (!p.exists) {
                                p.exists = true;
                                p.depth = depth;
                                log.entries[log.count++] = &p;
                            }
                            RaiseAt(x, a->pos, kErrBadValue);  // where the argument was read
                        }
                    }
                    if (!p.exists) {
                        p.exists = true;
                        p.depth = depth;
                        log.entries[log.count++] = &p;
                    }
                } else {
                    CValue extra;
                    args[i]->Eval(x, extra);
                    if (extra.IsTarget()) RaiseAt(x, args[i]->pos, kErrBadValue);
                }
            }
            x.m_argLevel = level;
        }
        if (KESTREL_UNLIKELY(!unit->parametersValid)) RaiseAt(x, unit->parameterErrorPosition, kErrSyntax);
        for (size_t i = given; i < params; ++i) {
            Variable& p = vars[paramSlots[i]];
            p.value.SetDefault();
            if (!p.exists) {
                p.exists = true;
                p.depth = depth;
                log.entries[log.count++] = &p;
            }
        }

        x.m_slots = slots;
        x.m_log = &log;
        if (setObjectScope) {
            x.m_objectScope = objectScope;
            if (objectScope != nullptr) {
                objectScope->Pin();
                saved->pinned = objectScope;
            }
        }
        x.m_depth = depth;
        if (f->moduleTag != x.m_currentModuleTag) x.SetModuleContext(f->moduleTag);

        if (RunBody(x, unit->body.data(), unit->body.size()) == Flow::kReturn) {
            out = std::move(x.m_returnValue);
        } else {
            out.SetInt(0);  // falling off the end of a function returns 0
        }
    } catch (...) {
        x.NoteUnwoundCall(f, pos, saved->depth + 1, false);
        LeaveCall(x, saved);
        throw;
    }
    LeaveCall(x, saved);
}

void CallFunction(CInterpretor& x, FunctionInfo* f, const std::vector<Expr*>& args, bool setObjectScope,
                  CIBaseObjectVar* objectScope, uint32_t pos, CValue& out) {
    CallFunctionBody(x, f, args, setObjectScope, objectScope, pos, out);
}

void CInterpretor::CallHandler(FunctionInfo* handler, const CValue* args, uint32_t count) {
    // A handler runs with the global scope as its local scope: its parameters are global
    // variables of the handler's depth, removed when it returns.
    CodeUnit* unit = handler->unit;
    if (!unit->parametersValid) RaiseAt(*this, unit->parameterErrorPosition, kErrSyntax);
    std::vector<Variable*> slots(unit->slotSymbols.size());
    for (size_t i = 0; i < slots.size(); ++i) slots[i] = &m_globals[unit->slotSymbols[i]];

    ScopeGuard guard(*this);
    const int savedLevel = m_argLevel;
    const uint32_t interrupted = m_position;  // where the program was when the handler came
    m_slots = slots.data();
    m_log = &m_globalLog;
    m_objectScope = nullptr;
    ++m_depth;
    try {
        for (size_t i = 0; i < unit->parameterSlots.size(); ++i) {
            Variable* p = CreateLocal(*this, unit->parameterSlots[i]);
            if (i < count) {
                p->value.Assign(args[i]);
            } else {
                p->value.SetDefault();
            }
        }
        if (handler->moduleTag != m_currentModuleTag) SetModuleContext(handler->moduleTag);
        RunSequence(*this, unit->body.data(), unit->body.size());
    } catch (...) {
        NoteUnwoundCall(handler, interrupted, guard.depth + 1, true);
        throw;
    }
    m_returnValue.Release();
    PopDepth(*this);
    m_argLevel = savedLevel;
}

Flow RunSequence(CInterpretor& x, Stmt* const* statements, size_t count) {
    if (count == 1) {
        Flow flow = RunStatement(x, statements[0]);
        if (KESTREL_UNLIKELY(flow != Flow::kNormal)) return flow;
        Tick(x);
        return Flow::kNormal;
    }
    for (size_t i = 0; i < count; ++i) {
        Flow flow = RunStatement(x, statements[i]);
        if (KESTREL_UNLIKELY(flow != Flow::kNormal)) return flow;
        Tick(x);
    }
    return Flow::kNormal;
}

// ---- operands ----

void ErrorExpr::Eval(CInterpretor& x, CValue&) {
    for (Expr* e : evaluateFirst) e->Discard(x);
    RaiseAt(x, pos, code);
}

bool Expr::Test(CInterpretor& x) {
    CValue temp;
    const CValue* v = Peek(x, temp);
    if (KESTREL_LIKELY(v->IsInt())) return v->Int() != 0;
    return v->GetInt() != 0;
}

Variable* NameNode::FindOuter(CInterpretor& x, uint32_t symbol) {
    if (x.m_objectScope != nullptr) {
        if (Variable* v = x.m_objectScope->FindMember(symbol)) return v;
    }
    Variable* g = &x.m_globals[symbol];
    return g->exists ? g : nullptr;
}

void NameNode::Eval(CInterpretor& x, CValue& out) {
    Variable* v = Find(x);
    if (KESTREL_UNLIKELY(v == nullptr)) {
        out.SetTarget(VALUE_UNDEFINED, static_cast<int32_t>(symbol));
        return;
    }
    out.CopyFrom(v->value);
}

const CValue* NameNode::Peek(CInterpretor& x, CValue& temp) { return PeekInline(x, temp); }

void NameNode::ResolveTarget(CInterpretor& x, Target& t) {
    Variable* v = Find(x);
    if (v != nullptr) {
        t.kind = Target::kVariable;
        t.var = v;
        return;
    }
    t.kind = Target::kUndefinedName;
    t.slot = slot;
    t.symbol = symbol;
}

bool ElementNode::IsPure() const { return false; }  // reading may grow the array

void ElementNode::Eval(CInterpretor& x, CValue& out) {
    Variable* v = NameNode::Lookup(x, slot, symbol, declaration);
    if (v == nullptr) {
        out.SetTarget(VALUE_NEW_ARRAY, static_cast<int32_t>(symbol));  // the indices are not read
        return;
    }
    if (numCapable && v->value.RawType() == VALUE_ARRAY) {
        // One or two numeric indices (side-effect free): an element that exists is copied out
        // directly; anything else takes the general path, which reads the indices again.
        int32_t at[2];
        const size_t count = indices.size();
        if (IndexNum(x, 0, at[0]) && (count == 1 || IndexNum(x, 1, at[1]))) {
            const CValue* e = v->value.Array()->Existing(at, static_cast<int>(count));
            if (e != nullptr && e->RawType() != VALUE_UNDEFINED) {
                x.m_position = pos;
                out.CopyFrom(*e);
                return;
            }
        }
    }
    int32_t idx[10];
    EvalIndices(x, indices, idx);
    ReadElement(x, v->value, idx, static_cast<int>(indices.size()), pos, out);
}

const CValue* ElementNode::Peek(CInterpretor& x, CValue& temp) {
    Variable* v = NameNode::Lookup(x, slot, symbol, declaration);
    if (v == nullptr || indices.size() != 1 || v->value.RawType() != VALUE_ARRAY) {
        Eval(x, temp);
        return &temp;
    }
    int32_t i;
    CValue t;
    const CValue* iv = indices[0]->Peek(x, t);
    i = iv->IsInt() ? iv->Int() : iv->GetInt();
    // The variable may have changed while the index was evaluated.
    if (v->value.RawType() != VALUE_ARRAY) RaiseAt(x, pos, kErrNotAnArray);
    x.m_position = pos;
    CValue& e = v->value.Array()->Element(&i, 1);
    if (KESTREL_UNLIKELY(e.RawType() == VALUE_UNDEFINED)) {
        temp.SetTarget(VALUE_ARRAY_ELEMENT, 0);
        return &temp;
    }
    return &e;
}

Num ElementNode::Number(CInterpretor& x) {
    Num n;
    n.ok = NumInto(x, n);
    return n;
}


// "If (flags[i])": an existing integer element of a one-dimensional array tested directly; the
// numeric index has no side effects, so the general path may evaluate it again.
bool ElementNode::Test(CInterpretor& x) {
    if (numCapable && indices.size() == 1) {
        Variable* v = NameNode::Lookup(x, slot, symbol, declaration);
        int32_t i;
        if (KESTREL_LIKELY(v != nullptr && v->value.RawType() == VALUE_ARRAY && IndexNum(x, 0, i))) {
            const CValue* e = v->value.Array()->Existing(&i, 1);
            if (KESTREL_LIKELY(e != nullptr && e->IsInt())) return e->Int() != 0;
        }
    }
    return Expr::Test(x);
}

void ElementNode::ResolveTarget(CInterpretor& x, Target& t) {
    Variable* v = NameNode::Lookup(x, slot, symbol, declaration);
    if (v == nullptr) {
        t.kind = Target::kNewArray;
        t.slot = slot;
        t.symbol = symbol;
        t.indexExprs = &indices;
        return;
    }
    EvalIndices(x, indices, t.indices);
    t.count = static_cast<int>(indices.size());
    ArrayOf(x, v->value, pos);
    t.holder.CopyFrom(v->value);
    t.kind = Target::kElement;
}

void ThisNode::Eval(CInterpretor& x, CValue& out) {
    if (x.m_objectScope != nullptr && x.m_objectScope->Retired()) {
        out.SetInt(0);  // the object was deleted while its method runs: This reads 0 like every value that held it
        return;
    }
    out.SetObject(x.m_objectScope != nullptr ? static_cast<CIBaseClassImpl*>(x.m_objectScope) : &x);
}

void CurWindowNode::Eval(CInterpretor& x, CValue& out) {
    CIBaseClassImpl* window = x.CurrentWindow();
    if (window == nullptr) RaiseAt(x, pos, kErrNoCurrentWindow);
    out.SetObject(window);
}

void StaticObjectNode::Eval(CInterpretor& x, CValue& out) {
    CIBaseClassImpl* object = x.StaticObject(code);
    if (object == nullptr) RaiseAt(x, pos, kErrSyntax);
    out.SetObject(object);
}

namespace {

uint32_t ResolveMember(CInterpretor& x, ClassDescriptor* d, uint32_t symbol, ClassDescriptor*& cacheDescriptor,
                       uint32_t& cacheMember) {
    if (KESTREL_LIKELY(cacheDescriptor == d && cacheMember != 0)) return cacheMember;
    const MemberEntry* entry = d != nullptr ? d->FindMember(x.SymbolName(symbol)) : nullptr;
    if (entry == nullptr) Raise(kErrUnknownMember);
    cacheDescriptor = d;
    cacheMember = entry->code & 0xFFFF;
    return cacheMember;
}

void CallConstant(CInterpretor& x, ClassDescriptor* d, uint32_t member, CValue& out) {
    size_t index = member - d->split - 1;
    if (member <= d->split || index >= d->constantCount || d->constants[index] == nullptr) Raise(kErrUnknownMember);
    x.SetResultSlot(&out);
    d->constants[index](x, out);
}

// A member of a built-in object: arguments into the frame of the current level, then the
// class's dispatch (or its constant). Errors are first offered to the program's error hook.
// A member that writes no result yields `self` (the object, or the text a temporary String
// wraps), or the object itself when `self` is null. The caller keeps the object alive.
template <typename InvokeFn>
__attribute__((always_inline)) inline void CallMember(CInterpretor& x, ClassDescriptor* d, uint32_t code, Link& link,
                                                      CValue& out, bool withArgs, const CValue* self,
                                                      InvokeFn invoke) {
    x.m_position = link.pos;
    const uint32_t member = ResolveMember(x, d, link.symbol, link.cacheDescriptor, link.cacheMember);
    const int level = x.m_argLevel;
    int count = 0;
    if (withArgs && !link.args.empty()) {
        if (level >= 16) Raise(kErrTooMany);
        x.m_argLevel = level + 1;
        CValue* frame = x.ArgFrame(level);
        for (size_t i = 0; i < link.args.size(); ++i) link.args[i]->Eval(x, frame[i]);
        x.m_argLevel = level;
        count = static_cast<int>(link.args.size());
        // The arguments may have deleted the object (a built-in object goes at once).
        if (self != nullptr && self->RawType() == VALUE_OBJECT && self->Object() == nullptr)
            RaiseAt(x, link.pos, link.code == REC_METHOD ? kErrBadValue : kErrSyntax);
    }
    x.SetArgCount(level, count);
    x.SetCurrentMember(member);
    out.SetPendingResult();
    x.SetResultSlot(&out);
    const bool dispatch = withArgs || member < d->split || code == 2 || code == 3 || code == 0x3b;
    const int32_t depth = x.m_depth;
    try {
        if (dispatch) {
            invoke(member);
        } else {
            CallConstant(x, d, member, out);
        }
    } catch (const ScriptRaise& raised) {
        x.m_depth = depth;
        x.m_argLevel = level;
        if (!x.OfferError(raised)) throw;
        x.ForgetUnwoundCalls();
    }
}

void CallBuiltin(CInterpretor& x, CIBaseClassImpl* object, Link& link, CValue& out, bool withArgs,
                 const CValue* self) {
    CallMember(x, object->Descriptor(), object->ClassCode(), link, out, withArgs, self,
               [object](uint32_t member) { object->Invoke(member); });
    if (out.IsPendingResult()) {
        if (self != nullptr) {
            out.CopyFrom(*self);
        } else {
            out.SetObject(object);
        }
    }
}

}  // namespace

void ClassStaticNode::Eval(CInterpretor& x, CValue& out) {
    x.m_position = pos;
    ClassDescriptor* d = x.Descriptor(code);
    const uint32_t member = ResolveMember(x, d, symbol, cacheDescriptor, cacheMember);
    CallConstant(x, d, member, out);
}

// ---- member chains ----

namespace {

// Pins an object whose method is about to be called for the whole call, its arguments
// included: an argument that deletes the object then only retires it (it reads 0 at once) and
// the method still runs on its member scope, as when the method deletes its own object.
struct MethodPin {
    CIBaseObjectVar* object;
    explicit MethodPin(CIBaseObjectVar* o) : object(o) {
        if (object != nullptr) object->Pin();
    }
    ~MethodPin() {
        if (object != nullptr) object->Unpin();
    }
    MethodPin(const MethodPin&) = delete;
    MethodPin& operator=(const MethodPin&) = delete;
};

// A member called on a text value runs on the text itself when the text class can do that
// (the numbers a temporary object would have taken are still drawn, so the objects made
// afterwards are numbered as before), else on a temporary String object wrapping the text.
void CallOnText(CInterpretor& x, Link& link, CValue& v) {
    if (ClassDescriptor* d = v.StringBorrowed() ? nullptr : x.TextClass()) {
        x.NextIdentity();
        x.NextObjectNumber(d->code);
        CValue result;
        // v is the chain's own value: nothing the arguments run can reach it.
        CallMember(x, d, d->code, link, result, link.code == REC_METHOD, nullptr,
                   [&x, d, &v](uint32_t member) { d->textMethod(x, member, v); });
        if (result.IsPendingResult()) result.CopyFrom(v);
        v = std::move(result);
        return;
    }
    StrBuf* text = v.StringIsNull() ? StrBuf::Make("") : v.StringBorrowed() ? StrBuf::Make(v.StringData()) : nullptr;
    if (text == nullptr) {
        text = v.MutableBuf();
        ++text->refs;
    }
    CIBaseClassImpl* temporary = x.MakeTemporaryString(text);
    text->Release();
    if (temporary == nullptr) RaiseAt(x, link.pos, link.code == REC_METHOD ? kErrBadValue : kErrSyntax);
    CValue result;
    try {
        CallBuiltin(x, temporary, link, result, link.code == REC_METHOD, &v);
    } catch (...) {
        x.DestroyTemporaryString(temporary);
        throw;
    }
    x.DestroyTemporaryString(temporary);
    v = std::move(result);
}

// A member of a text a variable holds, run on the variable's text in place (the text class only
// reads the text), for calls whose arguments cannot change the variable; false when there is no
// text class.
__attribute__((always_inline)) inline bool CallOnTextInPlace(CInterpretor& x, Link& link, const CValue& text,
                                                             bool withArgs, CValue& out) {
    ClassDescriptor* d = x.TextClass();
    if (d == nullptr) return false;
    x.NextIdentity();
    x.NextObjectNumber(d->code);
    CValue result;
    CallMember(x, d, d->code, link, result, withArgs, nullptr,
               [&x, d, &text](uint32_t member) { d->textMethod(x, member, text); });
    if (result.IsPendingResult()) result.CopyFrom(text);
    out = std::move(result);
    return true;
}

}  // namespace

void ChainNode::ApplyLink(CInterpretor& x, Link& link, CValue& v, bool) {
    CIBaseClassImpl* object = v.Object();
    if (object == nullptr && v.Type() == VALUE_STRING && link.code != REC_MEMBER_ELEMENT) return CallOnText(x, link, v);
    if (object == nullptr) RaiseAt(x, link.pos, link.code == REC_METHOD ? kErrBadValue : kErrSyntax);
    if (CIBaseObjectVar* scope = object->AsScriptObject()) {
        Variable* m = scope->FindMemberAt(link.symbol, link.memberHint);
        switch (link.code) {
            case REC_MEMBER:
                if (m == nullptr) RaiseAt(x, link.pos, kErrBadValue);  // a missing member read as a value
                v.CopyFrom(m->value);
                return;
            case REC_METHOD: {
                if (m == nullptr) RaiseAt(x, link.pos, kErrNoSuchFunction);
                if (m->value.RawType() != VALUE_FUNCTION) RaiseAt(x, link.pos, kErrNotAFunction);
                FunctionInfo* f = m->value.Function();
                CValue keep(v);  // the object lives while its method runs
                CIBaseObjectVar* newScope = scope == static_cast<CIBaseObjectVar*>(&x) ? nullptr : scope;
                MethodPin pin(newScope);
                CallFunction(x, f, link.args, true, newScope, link.pos, v);
                return;
            }
            default: {
                if (m == nullptr) RaiseAt(x, link.pos, kErrBadValue);
                int32_t idx[10];
                EvalIndices(x, link.args, idx);
                // The indices may have deleted the object: its member is found again.
                if (v.Object() == nullptr) RaiseAt(x, link.pos, kErrSyntax);
                m = scope->FindMemberAt(link.symbol, link.memberHint);
                if (m == nullptr) RaiseAt(x, link.pos, kErrBadValue);
                CValue arrayValue(m->value);
                ReadElement(x, arrayValue, idx, static_cast<int>(link.args.size()), link.pos, v);
                return;
            }
        }
    }
    if (link.code == REC_MEMBER_ELEMENT) RaiseAt(x, link.pos, kErrSyntax);
    CValue out;  // v holds the object while its member runs
    CallBuiltin(x, object, link, out, link.code == REC_METHOD, &v);
    v = std::move(out);
}

void ChainNode::Walk(CInterpretor& x, CValue& v, size_t n) {
    for (size_t i = 0; i < n; ++i) ApplyLink(x, links[i], v, i + 1 == links.size());
}

Num ChainNode::Number(CInterpretor& x) {
    Num n;
    n.ok = NumInto(x, n);
    return n;
}

bool ChainNode::NumInto(CInterpretor& x, Num& n) {
    if (memberRead) return MemberNum(x, n);
    // Only once the site knows its function; the first call takes the full path.
    CIBaseClassImpl* object = x.StaticObject(staticCode);
    Link& call = links[0];
    if (object == nullptr || call.floatFn == nullptr || call.floatFor != object->Descriptor()) return false;
    Num a;
    if (!call.args[0]->EvalNum(x, a)) return false;
    n.d = call.floatFn(a.isFloat ? a.d : a.i);
    n.isFloat = true;
    return true;
}

void ChainNode::Eval(CInterpretor& x, CValue& out) {
    CValue v;
    if (staticCode != 0) {
        // A singleton lives for the whole run and cannot be deleted: its first member is
        // called without pinning the object. A member that sets no result yields the object.
        CIBaseClassImpl* object = x.StaticObject(staticCode);
        if (object == nullptr) RaiseAt(x, base->pos, kErrSyntax);
        Link& first = links[0];
        if (numCapable) {
            // Math.Sqrt(x) and the like: the function on the number, without an argument frame.
            ClassDescriptor* d = object->Descriptor();
            if (first.floatFor != d) {
                x.m_position = first.pos;
                const uint32_t member = ResolveMember(x, d, first.symbol, first.cacheDescriptor, first.cacheMember);
                first.floatFn = d != nullptr && d->floatFunction != nullptr ? d->floatFunction(member) : nullptr;
                first.floatFor = d;
            }
            Num a;
            if (first.floatFn != nullptr && first.args[0]->EvalNum(x, a)) {
                out.SetFloat(first.floatFn(a.isFloat ? a.d : a.i));
                return;
            }
        }
        if (first.code == REC_MEMBER_ELEMENT) RaiseAt(x, first.pos, kErrSyntax);
        CallBuiltin(x, object, first, v, first.code == REC_METHOD, nullptr);
        for (size_t i = 1; i < links.size(); ++i) ApplyLink(x, links[i], v, i + 1 == links.size());
        out = std::move(v);
        return;
    }
    size_t from = 0;
    if (baseIsName && links.size() == 1 && links[0].code == REC_METHOD) {
        // name.Method(args) on a script object: the object is read in place and held by one
        // value while its arguments run (the method pins it once it starts).
        Variable* var = static_cast<NameNode*>(base)->Find(x);
        CIBaseClassImpl* object = var != nullptr && var->value.RawType() == VALUE_OBJECT ? var->value.Object() : nullptr;
        if (CIBaseObjectVar* scope = object != nullptr ? object->AsScriptObject() : nullptr) {
            Link& link = links[0];
            Variable* m = scope->FindMemberAt(link.symbol, link.memberHint);
            if (m == nullptr) RaiseAt(x, link.pos, kErrNoSuchFunction);
            if (m->value.RawType() != VALUE_FUNCTION) RaiseAt(x, link.pos, kErrNotAFunction);
            FunctionInfo* f = m->value.Function();
            CValue keep;
            keep.CopyFrom(var->value);
            CIBaseObjectVar* newScope = scope == static_cast<CIBaseObjectVar*>(&x) ? nullptr : scope;
            MethodPin pin(newScope);
            CallFunctionBody(x, f, link.args, true, newScope, link.pos, out);
            return;
        }
        if (pureMethod && var != nullptr && var->value.RawType() == VALUE_STRING && !var->value.StringBorrowed()) {
            // text.Method(args) whose arguments cannot change the name: the text class runs on
            // the variable's text in place (its text methods only read the text).
            if (CallOnTextInPlace(x, links[0], var->value, true, out)) return;
        }
        if (object != nullptr) {
            // name.Method(args) on a built-in object: called straight from the name, the value
            // copied from the variable holding the object while the member runs.
            CValue keep;
            keep.CopyFrom(var->value);
            CallBuiltin(x, object, links[0], v, true, &keep);
            out = std::move(v);
            return;
        }
    }
    if (baseIsName && links[0].code == REC_MEMBER) {
        // name.member: nothing runs between reading the name and reading its member, so the
        // object is read in place, without a reference of its own.
        Variable* var = static_cast<NameNode*>(base)->Find(x);
        CIBaseClassImpl* object = var != nullptr && var->value.RawType() == VALUE_OBJECT ? var->value.Object() : nullptr;
        if (CIBaseObjectVar* scope = object != nullptr ? object->AsScriptObject() : nullptr) {
            Variable* m = scope->FindMemberAt(links[0].symbol, links[0].memberHint);
            if (m == nullptr) RaiseAt(x, links[0].pos, kErrBadValue);  // a missing member read as a value
            if (links.size() == 1) {
                out.CopyFrom(m->value);
                return;
            }
            v.CopyFrom(m->value);
            from = 1;
        } else if (links.size() == 1 && var != nullptr && var->value.RawType() == VALUE_STRING &&
                   !var->value.StringBorrowed()) {
            // text.Length and the like: the text class reads the variable's text in place.
            if (CallOnTextInPlace(x, links[0], var->value, false, out)) return;
        } else if (object != nullptr && links.size() == 1) {
            // name.member of a built-in object, as a method without arguments.
            CValue keep;
            keep.CopyFrom(var->value);
            CallBuiltin(x, object, links[0], v, false, &keep);
            out = std::move(v);
            return;
        }
    } else if (baseIsThis && links[0].code == REC_MEMBER) {
        // This.member: read from the object scope in place.
        if (CIBaseObjectVar* scope = ThisScope(x)) {
            Variable* m = scope->FindMemberAt(links[0].symbol, links[0].memberHint);
            if (m == nullptr) RaiseAt(x, links[0].pos, kErrBadValue);
            if (links.size() == 1) {
                out.CopyFrom(m->value);
                return;
            }
            v.CopyFrom(m->value);
            from = 1;
        }
    }
    if (from == 0) base->Eval(x, v);
    for (size_t i = from; i < links.size(); ++i) ApplyLink(x, links[i], v, i + 1 == links.size());
    out = std::move(v);
}

void ChainNode::ResolveTarget(CInterpretor& x, Target& t) {
    if (baseIsThis && links.size() == 1 && links[0].code == REC_MEMBER) {
        // This.member = ...: the object scope needs no holder, as its running method keeps it.
        if (CIBaseObjectVar* scope = ThisScope(x)) {
            t.kind = Target::kMember;
            t.scope = scope;
            t.symbol = links[0].symbol;
            t.var = scope->FindMemberAt(links[0].symbol, links[0].memberHint);
            return;
        }
    }
    CValue v;
    if (baseIsName && links.size() == 1) {
        // name.member = ...: the base is copied straight from its variable.
        Variable* var = static_cast<NameNode*>(base)->Find(x);
        if (var != nullptr) {
            v.CopyFrom(var->value);
        } else {
            base->Eval(x, v);
        }
    } else {
        base->Eval(x, v);
        Walk(x, v, links.size() - 1);
    }
    Link& link = links.back();
    CIBaseClassImpl* object = v.Object();
    if (object == nullptr) RaiseAt(x, link.pos, link.code == REC_METHOD ? kErrBadValue : kErrSyntax);
    if (link.code == REC_METHOD) {
        // A method's result is no variable.
        ApplyLink(x, link, v, true);
        t.kind = Target::kNone;
        t.value = std::move(v);
        return;
    }
    if (CIBaseObjectVar* scope = object->AsScriptObject()) {
        Variable* m = scope->FindMemberAt(link.symbol, link.memberHint);
        t.symbol = link.symbol;
        t.holder = std::move(v);
        if (link.code == REC_MEMBER) {
            t.kind = Target::kMember;
            t.var = m;
            return;
        }
        if (m == nullptr) {
            t.kind = Target::kNewMemberArray;
            t.indexExprs = &link.args;
            return;
        }
        EvalIndices(x, link.args, t.indices);
        t.count = static_cast<int>(link.args.size());
        // The indices may have deleted the object: its member is found again.
        if (t.holder.Object() == nullptr) RaiseAt(x, link.pos, kErrSyntax);
        m = scope->FindMemberAt(link.symbol, link.memberHint);
        if (m == nullptr) RaiseAt(x, link.pos, kErrBadValue);
        ArrayOf(x, m->value, link.pos);
        t.holder.CopyFrom(m->value);
        t.kind = Target::kElement;
        return;
    }
    if (link.code == REC_MEMBER_ELEMENT) RaiseAt(x, link.pos, kErrSyntax);
    x.m_position = link.pos;
    t.kind = Target::kBuiltinMember;
    t.member = ResolveMember(x, object->Descriptor(), link.symbol, link.cacheDescriptor, link.cacheMember);
    t.holder = std::move(v);
    t.var = nullptr;
    t.slot = static_cast<uint32_t>(links.size() - 1);
}

void StringMethodNode::Eval(CInterpretor& x, CValue& out) {
    x.m_position = link.pos;
    CValue v;
    ++text->refs;
    v.SetStringBuf(text);
    CallOnText(x, link, v);
    out = std::move(v);
}

// ---- calls ----

namespace {

FunctionInfo* FindFunction(CInterpretor& x, uint32_t symbol, uint32_t pos) {
    Variable* v = nullptr;
    if (x.m_objectScope != nullptr) v = x.m_objectScope->FindMember(symbol);
    if (v == nullptr) {
        Variable* g = &x.m_globals[symbol];
        if (g->exists) v = g;
    }
    if (KESTREL_UNLIKELY(v == nullptr)) RaiseAt(x, pos, kErrNoSuchFunction);
    if (KESTREL_UNLIKELY(v->value.RawType() != VALUE_FUNCTION)) RaiseAt(x, pos, kErrCalledNonFunction);
    return v->value.Function();
}

}  // namespace

void CallNode::Eval(CInterpretor& x, CValue& out) {
    FunctionInfo* f = FindFunction(x, symbol, pos);
    CallFunctionBody(x, f, args, false, nullptr, pos, out);
}

const CValue* CallNode::Peek(CInterpretor& x, CValue& temp) {
    FunctionInfo* f = FindFunction(x, symbol, pos);
    CallFunctionBody(x, f, args, false, nullptr, pos, temp);
    return &temp;
}

void CallNode::Discard(CInterpretor& x) {
    CValue out;
    Eval(x, out);
}

void NewScriptNode::Eval(CInterpretor& x, CValue& out) {
    Variable* g = &x.m_globals[symbol];
    if (!g->exists || g->value.RawType() != VALUE_FUNCTION) RaiseAt(x, pos, kErrNoSuchFunction);
    FunctionInfo* f = g->value.Function();
    auto* object = new CIBaseObjectVar(&x);
    object->Register();
    CValue result;
    result.SetObject(object);
    x.CountCreatedObject();
    CValue ignored;
    CallFunction(x, f, args, true, object, pos, ignored);
    out = std::move(result);
}

void NewBuiltinNode::Eval(CInterpretor& x, CValue& out) {
    x.m_position = pos;
    const int level = x.m_argLevel;
    if (!args.empty()) {
        if (level >= 16) Raise(kErrTooMany);
        x.m_argLevel = level + 1;
        CValue* frame = x.ArgFrame(level);
        for (size_t i = 0; i < args.size(); ++i) args[i]->Eval(x, frame[i]);
        x.m_argLevel = level;
    }
    x.SetArgCount(level, static_cast<int>(args.size()));
    x.NewBuiltin(code, out);
}

// ---- operators ----

void UnaryNode::Eval(CInterpretor& x, CValue& out) {
    operand->Eval(x, out);
    if (op == REC_MINUS && out.IsInt()) {
        out.SetInt(static_cast<int32_t>(0u - static_cast<uint32_t>(out.Int())));
        return;
    }
    // The operator applies once its operand has been read.
    x.m_position = operand->pos != kNoPosition ? operand->pos : pos;
    switch (op) {
        case REC_MINUS: OpNegate(out); break;
        case REC_NOT: OpNot(out); break;
        default: OpComplement(out); break;
    }
}

namespace {

// The variable an increment or a compound assignment works on; error 41 without one.
CValue* SourceOf(CInterpretor& x, Target& t, uint32_t pos) {
    switch (t.kind) {
        case Target::kVariable: return &t.var->value;
        case Target::kMember:
            if (t.var == nullptr) break;
            // The right side may have deleted the object, and its members with it.
            if (t.scope != nullptr ? t.scope->Retired() : t.holder.Object() == nullptr) RaiseAt(x, pos, kErrNullObject);
            return &t.var->value;
        case Target::kElement: {
            x.m_position = pos;
            CValue& e = t.holder.Array()->Element(t.indices, t.count);
            return &e;
        }
        default: break;
    }
    RaiseAt(x, pos, kErrBadValue);
}

}  // namespace

void IncDecNode::Eval(CInterpretor& x, CValue& out) {
    Target t;
    target->ResolveTarget(x, t);
    if (emptyOperand != nullptr) emptyOperand->Discard(x);
    CValue* v = SourceOf(x, t, pos);
    if (!prefix) out.CopyFrom(*v);
    if (KESTREL_LIKELY(v->IsInt())) {
        v->SetInt(static_cast<int32_t>(static_cast<uint32_t>(v->Int()) + static_cast<uint32_t>(delta)));
    } else if (v->IsFloat()) {
        v->SetFloat(v->Float() + delta);
    } else {
        x.m_position = pos;
        if (v->IsTarget()) Raise(kErrBadValue);
        CValue one(1);
        if (delta > 0) {
            OpAdd(*v, one);
        } else {
            OpSub(*v, one);
        }
    }
    if (prefix) out.CopyFrom(*v);
}

void IncDecNode::Discard(CInterpretor& x) {
    // The common "i++;": update the variable in place.
    if (name != nullptr) {
        Variable* var = name->Find(x);
        if (var != nullptr && var->value.IsInt()) {
            var->value.SetInt(static_cast<int32_t>(static_cast<uint32_t>(var->value.Int()) + static_cast<uint32_t>(delta)));
            return;
        }
    }
    CValue out;
    Eval(x, out);
}

namespace {

}  // namespace

void GenericOp(uint16_t op, CValue& l, const CValue& r) {
    switch (op) {
        case REC_PLUS: OpAdd(l, r); return;
        case REC_MINUS: OpSub(l, r); return;
        case REC_STAR: OpMul(l, r); return;
        case REC_SLASH: OpDiv(l, r); return;
        case REC_PERCENT: OpMod(l, r); return;
        case REC_LT: OpLess(l, r); return;
        case REC_LE: OpLessEq(l, r); return;
        case REC_GT: OpGreater(l, r); return;
        case REC_GE: OpGreaterEq(l, r); return;
        case REC_EQ: OpEq(l, r); return;
        case REC_NE: OpNotEq(l, r); return;
        case REC_AMP: OpAnd(l, r); return;
        case REC_PIPE: OpOr(l, r); return;
        case REC_CARET: OpXor(l, r); return;
        case REC_SHL: OpShl(l, r); return;
        case REC_SHR: OpShr(l, r); return;
        default: Raise(kErrSyntax);
    }
}


void BinaryNode::Slow(CInterpretor& x, const CValue& a, const CValue& b, CValue& out) {
    x.m_position = pos;
    if (&out != &a) out.CopyFrom(a);
    GenericOp(op, out, b);
}

void BinaryNode::Eval(CInterpretor& x, CValue& out) {
    CValue ta, tb;
    const CValue* a;
    if (peekLeft) {
        a = left->Peek(x, ta);
    } else {
        left->Eval(x, ta);
        a = &ta;
    }
    const CValue* b = right->Peek(x, tb);
    if (KESTREL_LIKELY(a->IsInt() && b->IsInt())) {
        int32_t r;
        if (KESTREL_LIKELY(IntOp(op, a->Int(), b->Int(), r))) {
            out.SetInt(r);
            return;
        }
    } else if (a->IsFloat() && b->IsFloat()) {
        if (FloatOp(op, a->Float(), b->Float(), out)) return;
    }
    if (a == &out || b == &out) {
        CValue copy(*a);
        Slow(x, copy, *b, out);
        return;
    }
    Slow(x, *a, *b, out);
}

// Both operands are evaluated, the left first. An operand that is a comparison (or another And
// or Or) answers its truth without making a value.
bool LogicNode::Test(CInterpretor& x) {
    bool l;
    if (left->yieldsFlag) {
        l = left->Test(x);
    } else {
        CValue ta;
        l = left->Peek(x, ta)->Truth();
    }
    x.m_position = pos;
    bool r;
    if (right->yieldsFlag) {
        r = right->Test(x);
        x.m_position = pos;
    } else {
        CValue tb;
        const CValue* rv = right->Peek(x, tb);
        x.m_position = pos;
        r = rv->Truth();
    }
    return isAnd ? (l && r) : (l || r);
}

void LogicNode::Eval(CInterpretor& x, CValue& out) { out.SetInt(Test(x) ? 1 : 0); }

void SegmentedNode::Eval(CInterpretor& x, CValue& out) {
    CValue current;
    first->Eval(x, current);
    for (const Segment& segment : segments) {
        // The same node may run again inside the segment (a recursive call): the hold is put
        // back as it was whichever way the segment ends.
        struct Restore {
            HoldNode* hold;
            CValue* saved;
            ~Restore() { hold->value = saved; }
        } restore{segment.hold, segment.hold->value};
        segment.hold->value = &current;
        CValue next;
        segment.top->Eval(x, next);
        current = std::move(next);
    }
    out = std::move(current);
}

void CondNode::Eval(CInterpretor& x, CValue& out) {
    CValue c, a, b;
    cond->Eval(x, c);
    yes->Eval(x, a);
    no->Eval(x, b);
    x.m_position = pos;
    out = c.GetInt() != 0 ? std::move(a) : std::move(b);
}

// ---- assignments ----

namespace {
bool IsTextOrNumber(const CValue& v) {
    return v.RawType() == VALUE_STRING || v.RawType() == VALUE_INTEGER || v.RawType() == VALUE_FLOAT;
}
}  // namespace

void AssignNode::Store(CInterpretor& x, Target& t, CValue& v, CValue* out) {
    Variable* var = nullptr;
    switch (t.kind) {
        case Target::kVariable: var = t.var; break;
        case Target::kUndefinedName: var = CreateLocal(x, t.slot); break;
        case Target::kMember: {
            // The right side may have deleted the object; while it lives, the member found
            // when the target was resolved is still its own.
            CIBaseObjectVar* scope = t.scope;
            if (scope != nullptr) {
                if (scope->Retired()) RaiseAt(x, pos, kErrNullObject);
            } else {
                scope = t.holder.Object() != nullptr ? t.holder.Object()->AsScriptObject() : nullptr;
                if (scope == nullptr) RaiseAt(x, pos, kErrNullObject);
            }
            var = t.var != nullptr ? t.var : scope->MakeMember(t.symbol, x.m_depth);
            break;
        }
        case Target::kElement: {
            x.m_position = pos;
            if (v.IsTarget()) Raise(kErrBadValue);
            CValue& e = t.holder.Array()->Element(t.indices, t.count);
            e.Assign(v);
            t.holder.Array()->NoteStored(e);
            if (out != nullptr) out->CopyFrom(e);
            return;
        }
        case Target::kNewArray:
        case Target::kNewMemberArray: {
            x.m_position = pos;
            if (v.IsTarget()) Raise(kErrBadValue);
            Variable* holder;
            if (t.kind == Target::kNewArray) {
                holder = CreateLocal(x, t.slot);
            } else {
                CIBaseObjectVar* scope = t.holder.Object() != nullptr ? t.holder.Object()->AsScriptObject() : nullptr;
                if (scope == nullptr) Raise(kErrNullObject);
                holder = scope->MakeMember(t.symbol, x.m_depth);
            }
            CValue arrayValue;
            if (holder->value.RawType() == VALUE_ARRAY) {
                arrayValue.CopyFrom(holder->value);
            } else {
                arrayValue.SetArray(x.Arrays().Create());
                holder->value.CopyFrom(arrayValue);
            }
            int32_t idx[10];
            EvalIndices(x, *t.indexExprs, idx);
            x.m_position = pos;
            CValue& e = arrayValue.Array()->Element(idx, static_cast<int>(t.indexExprs->size()));
            e.Assign(v);
            arrayValue.Array()->NoteStored(e);
            if (out != nullptr) out->CopyFrom(e);
            return;
        }
        default: RaiseAt(x, pos, kErrSyntax);  // not a variable
    }
    if (KESTREL_UNLIKELY(v.IsTarget())) RaiseAt(x, pos, kErrBadValue);
    if (v.RawType() == VALUE_OBJECT && v.Object() == nullptr) v.SetInt(0);
    if (out != nullptr) out->CopyFrom(v);
    var->value = std::move(v);
}

namespace {

// obj.Member = value on a built-in object: the member itself takes the assignment.
void AssignBuiltin(CInterpretor& x, Target& t, Expr* valueExpr, uint32_t pos, CValue& out) {
    CIBaseClassImpl* object = t.holder.Object();
    CInterpretor::PendingAssignment pending{valueExpr, false, &t.holder};
    CInterpretor::PendingAssignment* saved = x.m_pendingAssignment;
    x.m_pendingAssignment = &pending;
    CValue result(t.holder);
    try {
        x.m_position = pos;
        x.SetArgCount(x.m_argLevel, 0);
        x.SetCurrentMember(t.member);
        x.SetResultSlot(&result);
        object->Invoke(t.member);
    } catch (...) {
        x.m_pendingAssignment = saved;
        throw;
    }
    x.m_pendingAssignment = saved;
    if (!pending.taken) {
        // The member did not take it: the value has no variable to go to.
        valueExpr->Discard(x);
        RaiseAt(x, pos, kErrSyntax);
    }
    out = std::move(result);
}

}  // namespace

void AssignNode::Eval(CInterpretor& x, CValue& out) {
    Target t;
    target->ResolveTarget(x, t);
    if (t.kind == Target::kBuiltinMember) return AssignBuiltin(x, t, value, pos, out);
    CValue v;
    value->Eval(x, v);
    Store(x, t, v, &out);
}

// "name = number;" on an existing variable: written in place. The number has no effects, so
// when this gives up the general path may evaluate it again.
__attribute__((always_inline)) inline bool AssignNode::StoreNumberInPlace(CInterpretor& x) {
    Variable* var = name->Find(x);
    Num n;
    if (KESTREL_UNLIKELY(var == nullptr) || !OperandNum(x, value, n)) return false;
    if (n.isFloat) {
        var->value.SetFloat(n.d);
    } else {
        var->value.SetInt(n.i);
    }
    return true;
}

// "name[i] = number;" on an existing one-dimensional array that holds no references: kept
// small, with few stores of its own, so that stores to a large array overlap their misses.
void AssignNode::Discard(CInterpretor& x) {
    if (numericName) {
        if (StoreNumberInPlace(x)) return;
        return DiscardSlow(x);
    }
    // "name.member = number;" and "This.member = number;" on a member that exists: the number
    // has no effects, so the member is found first and written in place.
    if (member != nullptr && value->numCapable) {
        if (Variable* m = member->MemberVariable(x)) {
            Num n;
            if (OperandNum(x, value, n)) {
                if (n.isFloat) {
                    m->value.SetFloat(n.d);
                } else {
                    m->value.SetInt(n.i);
                }
                return;
            }
        }
        return DiscardSlow(x);
    }
    if (element != nullptr && element->indices.size() == 1) {
        Variable* var = NameNode::Lookup(x, element->slot, element->symbol, element->declaration);
        int32_t index;
        if (KESTREL_LIKELY(var != nullptr && var->value.RawType() == VALUE_ARRAY && element->IndexNum(x, 0, index))) {
            if (CValue* e = var->value.Array()->PlainElement(index)) {
                if (constantValue) {
                    e->OverwriteInt(constant);
                    return;
                }
                Num n;
                if (value->numCapable && value->EvalNum(x, n)) {
                    if (n.isFloat) {
                        e->OverwriteFloat(n.d);
                    } else {
                        e->OverwriteInt(n.i);
                    }
                    return;
                }
            }
        }
    }
    DiscardSlow(x);
}

void AssignNode::DiscardSlow(CInterpretor& x) {
    // The common "name[i] = value;" on an existing one-dimensional array.
    if (element != nullptr) {
        Variable* var = NameNode::Lookup(x, element->slot, element->symbol, element->declaration);
        if (var != nullptr && var->value.RawType() == VALUE_ARRAY) {
            int32_t idx[2];
            const int count = static_cast<int>(element->indices.size());
            for (int k = 0; k < count; ++k) {
                Expr* index = element->indices[k];
                if (!index->numCapable || !element->IndexNum(x, static_cast<size_t>(k), idx[k])) {
                    CValue ti;
                    const CValue* iv = index->Peek(x, ti);
                    idx[k] = iv->IsInt() ? iv->Int() : iv->GetInt();
                }
            }
            Num n;
            if (value->numCapable && value->EvalNum(x, n)) {
                x.m_position = pos;
                // An index may have replaced the variable's array ("a[a = 1] = 2;").
                if (var->value.RawType() != VALUE_ARRAY) Raise(kErrNotAnArray);
                CArrayValue* array = var->value.Array();
                if (n.isFloat) {
                    array->StoreFloat(idx, count, n.d);
                } else {
                    array->StoreInt(idx, count, n.i);
                }
                return;
            }
            CValue v;
            value->Eval(x, v);
            x.m_position = pos;
            if (KESTREL_UNLIKELY(v.IsTarget())) Raise(kErrBadValue);
            // The right side may have replaced the variable's array.
            if (var->value.RawType() != VALUE_ARRAY) Raise(kErrNotAnArray);
            CArrayValue* array = var->value.Array();
            CValue& e = array->Element(idx, count);
            if (v.RawType() == VALUE_OBJECT && v.Object() == nullptr) v.SetInt(0);
            e = std::move(v);
            array->NoteStored(e);
            return;
        }
    }
    // The common "name = value;": no target record, no copy of the result.
    if (name != nullptr) {
        Variable* var = name->Find(x);
        // "text = text + piece;" with a piece that cannot see the text: appended in place, as
        // "+=" does, instead of copying the whole text into a new one.
        if (appendPiece != nullptr && var != nullptr && var->value.RawType() == VALUE_STRING) {
            CValue tp;
            const CValue* piece = appendPiece->Peek(x, tp);
            if (piece != &var->value && IsTextOrNumber(*piece)) {
                x.m_position = pos;
                OpAdd(var->value, *piece);
                return;
            }
        }
        if (value->numCapable && var != nullptr && !numericName) {  // numericName tried it already
            Num n;
            if (value->EvalNum(x, n)) {
                if (n.isFloat) {
                    var->value.SetFloat(n.d);
                } else {
                    var->value.SetInt(n.i);
                }
                return;
            }
        }
        CValue v;
        value->Eval(x, v);
        if (KESTREL_UNLIKELY(v.IsTarget())) RaiseAt(x, pos, kErrBadValue);
        if (var == nullptr) var = CreateLocal(x, name->slot);
        var->value = std::move(v);
        return;
    }
    CValue out;
    Eval(x, out);
}

CValue* CompoundNode::Apply(CInterpretor& x, Target& t) {
    CValue tv;
    const CValue* r = value->Peek(x, tv);
    CValue* v = SourceOf(x, t, pos);
    if (KESTREL_LIKELY(v->IsInt() && r->IsInt())) {
        int32_t result;
        if (IntOp(op, v->Int(), r->Int(), result)) {
            v->SetInt(result);
            return v;
        }
    } else if (v->IsFloat() && r->IsFloat() && op != REC_SLASH && op != REC_PERCENT) {
        if (FloatOp(op, v->Float(), r->Float(), *v)) return v;
    }
    x.m_position = pos;
    if (r == v) {
        CValue copy(*r);
        GenericOp(op, *v, copy);
    } else {
        GenericOp(op, *v, *r);
    }
    if (t.kind == Target::kElement) t.holder.Array()->NoteStored(*v);  // a number may become a text
    return v;
}

void CompoundNode::Eval(CInterpretor& x, CValue& out) {
    Target t;
    target->ResolveTarget(x, t);
    out.CopyFrom(*Apply(x, t));
}

// "name op= number;" on an integer variable: in place. The operand is read without side
// effects, so when this gives up Discard may evaluate it again.
__attribute__((always_inline)) inline bool CompoundNode::DiscardInPlace(CInterpretor& x) {
    if (name == nullptr || !value->numCapable) return false;
    Variable* var = name->Find(x);
    if (var == nullptr || !var->value.IsInt()) return false;
    Num n;
    if (!OperandNum(x, value, n) || n.isFloat) return false;
    int32_t result;
    if (!IntOp(op, var->value.Int(), n.i, result)) return false;
    var->value.SetInt(result);
    return true;
}

void CompoundNode::Discard(CInterpretor& x) {
    if (DiscardInPlace(x)) return;
    if (name != nullptr) {
        Variable* var = name->Find(x);
        if (var != nullptr) {
            CValue& v = var->value;
            if (sum != nullptr && v.RawType() == VALUE_STRING) return AppendSum(x, v);
            CValue tv;
            const CValue* r = value->Peek(x, tv);
            if (KESTREL_LIKELY(v.IsInt() && r->IsInt())) {
                int32_t result;
                if (IntOp(op, v.Int(), r->Int(), result)) {
                    v.SetInt(result);
                    return;
                }
            }
            x.m_position = pos;
            if (r == &v) {
                CValue copy(*r);
                GenericOp(op, v, copy);
            } else {
                GenericOp(op, v, *r);
            }
            return;
        }
    }
    Target t;
    target->ResolveTarget(x, t);
    Apply(x, t);
}


// "text += a + b": when the sum is a text (a number or a text with a text), v + (a + b) is
// v + a + b, so both parts are appended to v in place without a temporary text.
void CompoundNode::AppendSum(CInterpretor& x, CValue& v) {
    CValue ta, tb;
    const CValue* a;
    if (sum->peekLeft) {
        a = sum->left->Peek(x, ta);
    } else {
        sum->left->Eval(x, ta);
        a = &ta;
    }
    const CValue* b = sum->right->Peek(x, tb);
    x.m_position = pos;
    // The operands' calls may have changed v; b may be v itself (v += "x" + v).
    if (v.RawType() == VALUE_STRING && b != &v && IsTextOrNumber(*a) && IsTextOrNumber(*b) &&
        (a->RawType() == VALUE_STRING || b->RawType() == VALUE_STRING)) {
        OpAdd(v, *a);
        OpAdd(v, *b);
        return;
    }
    CValue total;
    sum->Slow(x, *a, *b, total);
    x.m_position = pos;
    GenericOp(op, v, total);
}

// ---- statements ----

Flow ExprStmt::Run(CInterpretor& x) {
    x.m_position = pos;
    DiscardExpr(x, expr);
    return Flow::kNormal;
}

Flow BlockStmt::Run(CInterpretor& x) {
    ++x.m_depth;
    Flow flow = RunSequence(x, body.data(), body.size());
    PopDepth(x);
    return flow;
}

namespace {
// Conditions of If, While and For use the integer conversion.
inline bool Condition(CInterpretor& x, Expr* cond, uint32_t pos) {
    x.m_position = pos;
    return cond->Test(x);
}
}  // namespace

Flow IfStmt::Run(CInterpretor& x) {
    for (IfStmt* s = this;;) {
        x.m_position = s->pos;
        if (Condition(x, s->cond, s->pos)) return s->then != nullptr ? RunStatement(x, s->then) : Flow::kNormal;
        if (s->elseIf == nullptr) return s->otherwise != nullptr ? RunStatement(x, s->otherwise) : Flow::kNormal;
        s = s->elseIf;  // an Else If chain runs in this loop, however long it is
    }
}

Flow WhileStmt::Run(CInterpretor& x) {
    x.m_position = pos;
    if (!Condition(x, cond, pos)) return Flow::kNormal;
    ++x.m_depth;
    for (;;) {
        Flow flow = RunBody(x, body.data(), body.size());
        if (flow == Flow::kBreak) break;
        if (flow == Flow::kReturn) {
            PopDepth(x);
            return flow;
        }
        Tick(x);
        if (!Condition(x, cond, pos)) break;
    }
    PopDepth(x);
    return Flow::kNormal;
}

void ForStmt::Specialise() {
    if (body.size() == 1) onlyExpr = dynamic_cast<ExprStmt*>(body[0]);
    if (step == nullptr || cond == nullptr) return;
    auto* inc = step->As<IncDecNode>();
    auto* add = step->As<CompoundNode>();
    NameNode* stepped = nullptr;
    int32_t by = 0;
    if (inc != nullptr && inc->name != nullptr) {
        stepped = inc->name;
        by = inc->delta;
    } else if (add != nullptr && add->name != nullptr && add->op == REC_PLUS) {
        int32_t c;
        if (add->value->ConstantInt(c)) {
            by = c;
        } else if (auto* n = add->value->As<NameNode>()) {
            stepName = n;
        } else {
            return;
        }
        stepped = add->name;
    } else if (add != nullptr && add->name != nullptr && add->op == REC_MINUS) {
        int32_t c;
        if (!add->value->ConstantInt(c)) return;
        stepped = add->name;
        by = -c;
    }
    auto* test = cond->As<BinaryNode>();
    if (stepped == nullptr || test == nullptr) return;
    auto* left = test->left->As<NameNode>();
    if (left == nullptr || left->slot != stepped->slot || left->symbol != stepped->symbol ||
        left->declaration != stepped->declaration)
        return;
    if (test->op != REC_LT && test->op != REC_LE && test->op != REC_GT && test->op != REC_GE) return;
    boundName = test->right->As<NameNode>();
    if (boundName == nullptr && !test->right->ConstantInt(boundValue)) return;
    counter = stepped;
    stepBy = by;
    compare = test->op;
    if (body.size() == 1) {
        auto* statement = dynamic_cast<ExprStmt*>(body[0]);
        auto* assign = statement != nullptr ? dynamic_cast<AssignNode*>(statement->expr) : nullptr;
        if (assign != nullptr && assign->element != nullptr && assign->element->indices.size() == 1 &&
            (assign->constantValue || assign->value->numCapable)) {
            const NameNode* index = assign->element->indexNames[0];
            if (index != nullptr && index->slot == counter->slot && index->symbol == counter->symbol &&
                index->declaration == counter->declaration) {
                fillStmt = statement;
                fill = assign;
            }
        }
    }
}

// The step and the bound of a counting loop when both are integers (false: the general path
// handles the loop). A bound that is the counter itself ("i <= i") compares the stepped counter
// with itself, which only the general path does; a step that is the counter is allowed when
// asked for.
__attribute__((always_inline)) inline bool ForStmt::StepAndBound(CInterpretor& x, const Variable* counterVar,
                                                              bool stepMayBeCounter, int32_t& by, int32_t& limit) {
    by = stepBy;
    if (stepName != nullptr) {
        Variable* s = stepName->Find(x);
        if (s == nullptr || (s == counterVar && !stepMayBeCounter) || !s->value.IsInt()) return false;
        by = s->value.Int();
    }
    limit = boundValue;
    if (boundName != nullptr) {
        Variable* b = boundName->Find(x);
        if (b == nullptr || b == counterVar || !b->value.IsInt()) return false;
        limit = b->value.Int();
    }
    return true;
}

__attribute__((always_inline)) inline bool ForStmt::Continues(int32_t i, int32_t limit) const {
    switch (compare) {
        case REC_LT: return i < limit;
        case REC_LE: return i <= limit;
        case REC_GT: return i > limit;
        default: return i >= limit;
    }
}

// Runs iterations of a fill loop while nothing can happen between them: no event waits and the
// statement counter stays above its periodic point, so skipping the per-statement checks
// changes nothing a script can see. Stops (false) at anything the general path must handle: an
// element beyond the array's end, an array that may hold references, a value that is no number.
// keepGoing: whether the loop has more iterations after the last one run here.
bool ForStmt::FastFill(CInterpretor& x, bool& keepGoing) {
    Variable* v = counter->Find(x);
    Variable* arrayVar = NameNode::Lookup(x, fill->element->slot, fill->element->symbol, fill->element->declaration);
    if (v == nullptr || arrayVar == nullptr || arrayVar->value.RawType() != VALUE_ARRAY || !v->value.IsInt()) return false;
    int32_t by, limit;
    // "i += i" changes its step as it goes: the tight loop reads the step once.
    if (!StepAndBound(x, v, false, by, limit)) return false;
    CArrayValue* array = arrayVar->value.Array();
    if (array->PlainElement(0) == nullptr) return false;
    const uint32_t size = array->Size(0);
    CValue* elements = &array->At(0);
    int32_t i = v->value.Int();
    bool ran = false;
    keepGoing = true;
    // Each iteration is two statements for the counter: the body's and the loop's own step.
    while (x.m_statementCounter > 2 && x.m_attention == 0 && static_cast<uint32_t>(i) < size) {
        CValue* e = elements + i;
        if (fill->constantValue) {
            e->OverwriteInt(fill->constant);
        } else {
            x.m_position = fillStmt->pos;
            Num n;
            if (!fill->value->EvalNum(x, n)) break;
            if (n.isFloat) {
                e->OverwriteFloat(n.d);
            } else {
                e->OverwriteInt(n.i);
            }
        }
        x.m_statementCounter -= 2;
        ran = true;
        i = static_cast<int32_t>(static_cast<uint32_t>(i) + static_cast<uint32_t>(by));
        v->value.SetInt(i);
        keepGoing = Continues(i, limit);
        if (!keepGoing) break;
    }
    if (ran) x.m_position = fillStmt->pos;
    return ran;
}

// Steps the counter and tests the bound when both are integers; false: use the general path.
__attribute__((always_inline)) inline bool ForStmt::FastStep(CInterpretor& x, bool& keepGoing) {
    Variable* v = counter->Find(x);
    if (v == nullptr || !v->value.IsInt()) return false;
    int32_t by, limit;
    if (!StepAndBound(x, v, true, by, limit)) return false;
    const int32_t i = static_cast<int32_t>(static_cast<uint32_t>(v->value.Int()) + static_cast<uint32_t>(by));
    v->value.SetInt(i);
    keepGoing = Continues(i, limit);
    return true;
}

Flow ForStmt::Run(CInterpretor& x) {
    x.m_position = pos;
    if (init != nullptr) init->Discard(x);
    ++x.m_depth;
    if (cond == nullptr || Condition(x, cond, pos)) {
        Stmt* const* statements = body.data();
        const size_t count = body.size();
        for (;;) {
            bool keepGoing;
            if (fill != nullptr && FastFill(x, keepGoing)) {
                if (!keepGoing) break;
                continue;
            }
            Flow flow;
            if (count == 1) {
                if (onlyExpr != nullptr) {
                    x.m_position = onlyExpr->pos;  // what the statement's own Run does
                    DiscardExpr(x, onlyExpr->expr);
                    flow = Flow::kNormal;
                } else {
                    flow = statements[0]->Run(x);
                }
                if (KESTREL_LIKELY(flow == Flow::kNormal)) {
                    // The body's statement and the loop's own step: two counts, taken at once
                    // when neither can reach the periodic point or meet a waiting event.
                    if (KESTREL_LIKELY(x.m_statementCounter > 2 && x.m_attention == 0)) {
                        x.m_statementCounter -= 2;
                    } else {
                        Tick(x);
                        Tick(x);
                    }
                } else if (flow == Flow::kContinue) {
                    Tick(x);
                }
            } else {
                flow = RunBody(x, statements, count);
                if (flow == Flow::kNormal || flow == Flow::kContinue) Tick(x);
            }
            if (flow == Flow::kBreak) break;
            if (flow == Flow::kReturn) {
                PopDepth(x);
                return flow;
            }
            if (counter != nullptr && FastStep(x, keepGoing)) {
                if (!keepGoing) break;
                continue;
            }
            if (step != nullptr) {
                x.m_position = step->pos;
                step->Discard(x);
            }
            if (cond != nullptr && !Condition(x, cond, pos)) break;
        }
    }
    PopDepth(x);
    return Flow::kNormal;
}

Flow SwitchStmt::Run(CInterpretor& x) {
    x.m_position = pos;
    ++x.m_depth;
    CValue value;
    subject->Eval(x, value);
    size_t start = body.size() + 1;
    for (const Case& c : cases) {
        if (c.expr == nullptr) continue;
        CValue candidate;
        c.expr->Eval(x, candidate);
        x.m_position = c.expr->pos != kNoPosition ? c.expr->pos : c.pos;  // after the case's expression
        if (ValuesEqual(value, candidate)) {
            start = c.start;
            break;
        }
    }
    if (start > body.size()) {
        for (const Case& c : cases) {
            if (c.expr == nullptr) {
                start = c.start;
                break;
            }
        }
    }
    Flow flow = Flow::kNormal;
    if (start <= body.size()) {
        flow = RunSequence(x, body.data() + start, body.size() - start);
        if (flow == Flow::kBreak) flow = Flow::kNormal;
    }
    PopDepth(x);
    return flow;
}

Flow ReturnStmt::Run(CInterpretor& x) {
    x.m_position = pos;
    if (x.m_depth == 0) Raise(kErrReturnOutside);
    if (value == nullptr) {
        x.m_returnValue.SetInt(0);
    } else if (Num n; value->numCapable && OperandNum(x, value, n)) {
        if (n.isFloat) {
            x.m_returnValue.SetFloat(n.d);
        } else {
            x.m_returnValue.SetInt(n.i);
        }
    } else {
        CValue v;
        value->Eval(x, v);
        x.m_position = pos;
        if (v.IsTarget()) RaiseAt(x, value->pos, kErrBadValue);  // where the value was read
        x.m_returnValue = std::move(v);
    }
    return Flow::kReturn;
}

Flow DeleteStmt::Run(CInterpretor& x) {
    x.m_position = pos;
    CValue v;
    value->Eval(x, v);
    x.m_position = pos;
    CIBaseClassImpl* object = v.GetObject();
    if (object == &x) Raise(kErrDeleteInterpreter);
    // Singletons live from the start of the run to its end: deleting one does nothing, so the
    // names Math, Program and the others never lead to a freed object.
    if (object != nullptr && x.StaticObject(object->ClassCode()) == object) return Flow::kNormal;
    v.Release();
    x.DeleteObject(object);
    return Flow::kNormal;
}

Flow ErrorStmt::Run(CInterpretor& x) { RaiseAt(x, pos, code); }

Flow MainStartStmt::Run(CInterpretor& x) {
    x.SetModuleContext(tag);
    return Flow::kNormal;
}

Flow EndStmt::Run(CInterpretor&) { Raise(kErrEnd); }

}  // namespace kestrel
