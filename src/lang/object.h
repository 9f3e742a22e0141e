// The base of every object a script can hold: built-in objects (windows, timers, files...) and
// script objects (`CIBaseObjectVar`, made by `New` on a script function). Values refer to an
// object through its weak handle, so deleting an object turns every value that held it into 0.
// Class descriptors carry what the evaluator needs of a built-in class: its member names and
// numbers, its constants and how to make an object of it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lang/value.h"

namespace kestrel {

class CInterpretor;
class CIBaseClassImpl;
struct ClassDescriptor;

// One entry of a class's name table: member number, name, group word and flags (bit 31: the
// member is a constant). The first entry of every table names the class itself.
struct MemberEntry {
    uint32_t code;
    const char* name;
    uint32_t group;
    uint32_t flags;
};
inline constexpr uint32_t kMemberConstant = 0x80000000u;

using ConstantFn = void (*)(CInterpretor& interpreter, CValue& out);
using ObjectFactory = CIBaseClassImpl* (*)(CInterpretor& interpreter, ClassDescriptor& descriptor);
using FloatFunction = double (*)(double);
using TextMethod = void (*)(CInterpretor& interpreter, uint32_t member, const CValue& text);

// What the interpreter keeps per class code that the program uses.
struct ClassDescriptor {
    CInterpretor* interpreter = nullptr;
    uint32_t code = 0;
    std::string name;
    const MemberEntry* table = nullptr;  // entry 0 is the class itself
    size_t tableSize = 0;
    uint32_t split = 0;                  // member numbers below it are methods and events
    const ConstantFn* constants = nullptr;  // entry (member - split - 1)
    size_t constantCount = 0;
    ObjectFactory create = nullptr;      // null: New is refused
    // Methods that take one number and give a float with no other effect (Math.Sqrt): the
    // function for a member number, or null. The evaluator calls them without an argument frame.
    FloatFunction (*floatFunction)(uint32_t member) = nullptr;
    // A class whose objects stand for a text (String): runs a member on a text value directly,
    // so that a method called on a text needs no temporary object.
    TextMethod textMethod = nullptr;
    bool indexed = false;                // the program's used-class list names the class

    // 512 buckets: 0-255 by the low byte of the member number, 256-511 by the name key.
    std::vector<const MemberEntry*> buckets[512];

    void BuildHash();
    // The member with this name (letter case ignored), or null.
    const MemberEntry* FindMember(std::string_view name) const;
    const MemberEntry* FindByNumber(uint32_t code) const;
};

class CIBaseClassImpl {
public:
    CIBaseClassImpl(CInterpretor* interpreter, ClassDescriptor* descriptor, bool list = true);
    virtual ~CIBaseClassImpl();
    CIBaseClassImpl(const CIBaseClassImpl&) = delete;
    CIBaseClassImpl& operator=(const CIBaseClassImpl&) = delete;

    // Runs the method or event setter with this member number.
    virtual void Invoke(uint32_t member);
    // Removes the object from its class list, releases what it owns and frees it.
    virtual void Destroy(uint32_t flags);
    // Whether this object depends on `object` and must be deleted with it.
    virtual bool DependsOn(CIBaseClassImpl* object);
    // Takes the New arguments from the current argument frame and creates the resource.
    virtual void Construct();
    virtual uint32_t Register();
    virtual void Deactivate() { m_alive = 0; }
    // Whether the object survives a collection.
    virtual bool IsKeptAlive() { return References() > 0; }
    virtual uint32_t AllowedProgramKinds() { return 0xFFFFFFFFu; }
    // Script objects answer with their member scope.
    inline class CIBaseObjectVar* AsScriptObject();
    // New of a class whose objects stand for a plain value (String): true with the value.
    virtual bool NewYieldsValue(CValue&) { return false; }

    CInterpretor* Interpreter() const { return m_interpreter; }
    ClassDescriptor* Descriptor() const { return m_descriptor; }
    uint32_t ClassCode() const { return m_classCode; }
    uint32_t Number() const { return m_number; }
    bool Alive() const { return m_alive != 0; }
    uint32_t Mark() const { return m_mark; }
    void SetMark(uint32_t mark) { m_mark = mark; }
    int32_t References() const { return static_cast<int32_t>(m_handle->refs); }
    ObjectHandle* Handle() const { return m_handle; }
    uint32_t Identity() const { return m_handle->identity; }

    // Links of the interpreter's list of objects of the same class code (newest first).
    CIBaseClassImpl* m_prevInClass = nullptr;
    CIBaseClassImpl* m_nextInClass = nullptr;
    bool m_listed = false;

protected:
    friend class CInterpretor;
    CInterpretor* m_interpreter;
    ClassDescriptor* m_descriptor;
    ObjectHandle* m_handle;
    uint32_t m_number = 0;
    uint32_t m_alive = 0;
    uint32_t m_mark = 0;
    uint32_t m_classCode = 0;
    bool m_scriptObject = false;  // a CIBaseObjectVar (the interpreter included)
};

// A script variable: a value and the block depth at which it was created.
struct Variable {
    CValue value;
    int32_t depth = 0;
    bool exists = false;
};

// A script object: its members are script variables, found by symbol.
class CIBaseObjectVar : public CIBaseClassImpl {
public:
    explicit CIBaseObjectVar(CInterpretor* interpreter);
    // For the interpreter itself, which is its own owner and sits in no object list.
    CIBaseObjectVar() : CIBaseClassImpl(nullptr, nullptr, false) { m_scriptObject = true; }
    ~CIBaseObjectVar() override;
    bool DependsOn(CIBaseClassImpl* object) override;

    // The member of that dense symbol, or null.
    virtual Variable* FindMember(uint32_t symbol);
    // The member, created when missing (at the given block depth).
    virtual Variable* MakeMember(uint32_t symbol, int32_t depth);
    // FindMember for a site that remembers in `hint` where its last lookup found the member:
    // objects made by one constructor keep their members in the same order, so a site that
    // meets many of them finds each member at once. A member's variable never moves or goes
    // while its object lives.
    __attribute__((always_inline)) Variable* FindMemberAt(uint32_t symbol, uint32_t& hint) {
        if (hint < m_count && SymbolAt(hint) == symbol) return VariableAt(hint);
        return FindAndHint(symbol, hint);
    }

    // While one of its methods runs, the object is pinned: deleting it then only retires it
    // (every value that held it reads 0 at once, it leaves its class list), and it is freed when
    // the last of its running methods returns, so the running code keeps its member scope.
    void Destroy(uint32_t flags) override;
    bool IsKeptAlive() override { return m_running > 0 || References() > 0; }
    void Pin() { ++m_running; }
    void Unpin() {
        if (--m_running == 0 && m_retired) delete this;
    }
    bool Retired() const { return m_retired; }

private:
    Variable* FindAndHint(uint32_t symbol, uint32_t& hint);
    int64_t Position(uint32_t symbol) const;

    __attribute__((always_inline)) uint32_t SymbolAt(uint32_t i) const {
        return i < kInline ? m_symbols[i] : m_more[i - kInline].symbol;
    }
    __attribute__((always_inline)) Variable* VariableAt(uint32_t i) {
        return i < kInline ? &m_inline[i] : m_more[i - kInline].var.get();
    }

    // Members in the order they were made: the first few inside the object (one load from the
    // object finds them), the rest each in its own block; an index by symbol once there are many.
    struct Member {
        uint32_t symbol;
        std::unique_ptr<Variable> var;
    };
    static constexpr uint32_t kInline = 6;
    static constexpr uint32_t kIndexFrom = 12;
    uint32_t m_count = 0;
    uint32_t m_symbols[kInline] = {};
    Variable m_inline[kInline];
    std::vector<Member> m_more;
    std::unordered_map<uint32_t, uint32_t> m_index;
    uint32_t m_running = 0;
    bool m_retired = false;
};

inline CIBaseObjectVar* CIBaseClassImpl::AsScriptObject() {
    return m_scriptObject ? static_cast<CIBaseObjectVar*>(this) : nullptr;
}

}  // namespace kestrel
