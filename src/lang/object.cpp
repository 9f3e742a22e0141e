/*
 * Looks up class members by name or number, manages the lifetime of interpreter objects, and
 * stores the members of script objects. BuildHash fills one bucket array twice, by code low byte
 * and by name key, and must run before FindMember or FindByNumber. Each object owns an
 * ObjectHandle that values reach it through. Destruction clears the handle's object pointer so
 * holders see it as gone, and deletes the handle only when its refs are zero. Script objects keep
 * members inline first, then in a vector, and add a symbol map once there are kIndexFrom of them.
 */
#include "lang/object.h"

#include "lang/compiler.h"
#include "lang/interpreter.h"

namespace kestrel {

// ---- ClassDescriptor ----

namespace {
// Case is folded for ASCII letters only. All of b must match and then a must end: "Name" against
// "nAME" is true, while "Names" against "name" fails at the last check.
bool SameNoCase(const char* a, std::string_view b) {
    size_t i = 0;
    for (; i < b.size(); ++i) {
        char x = a[i], y = b[i];
        if (x == '\0') return false;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return a[i] == '\0';
}
}  // namespace

void ClassDescriptor::BuildHash() {
    for (auto& bucket : buckets) bucket.clear();
    // Entry 0 of the table is never indexed. Buckets 0 to 255 are keyed by code low byte, and
    // those from 256 up by NameKey.
    for (size_t i = 1; i < tableSize; ++i) {
        const MemberEntry* e = &table[i];
        buckets[e->code & 0xFF].push_back(e);
        buckets[256 + NameKey(e->name)].push_back(e);
    }
}

const MemberEntry* ClassDescriptor::FindMember(std::string_view name) const {
    for (const MemberEntry* e : buckets[256 + NameKey(name)]) {
        if (SameNoCase(e->name, name)) return e;
    }
    return nullptr;
}

const MemberEntry* ClassDescriptor::FindByNumber(uint32_t member) const {
    // The bucket comes from the low byte, but entries match on the code's low 16 bits, and the
    // first one pushed wins.
    for (const MemberEntry* e : buckets[member & 0xFF]) {
        if ((e->code & 0xFFFF) == member) return e;
    }
    return nullptr;
}

// ---- CIBaseClassImpl ----

CIBaseClassImpl::CIBaseClassImpl(CInterpretor* interpreter, ClassDescriptor* descriptor, bool list)
    : m_interpreter(interpreter), m_descriptor(descriptor) {
    m_classCode = descriptor != nullptr ? descriptor->code : 0;
    // With no interpreter the identity is 1 and the object is never listed.
    uint32_t identity = interpreter != nullptr ? interpreter->NextIdentity() : 1;
    m_handle = new ObjectHandle{this, 0, identity};
    if (list && interpreter != nullptr) interpreter->ListObject(this);
}

CIBaseClassImpl::~CIBaseClassImpl() {
    if (m_listed && m_interpreter != nullptr) m_interpreter->UnlistObject(this);
    m_handle->object = nullptr;
    if (m_handle->refs == 0) delete m_handle;
}

void CIBaseClassImpl::Invoke(uint32_t) {}

void CIBaseClassImpl::Destroy(uint32_t) { delete this; }

bool CIBaseClassImpl::DependsOn(CIBaseClassImpl*) { return false; }

void CIBaseClassImpl::Construct() { Register(); }

uint32_t CIBaseClassImpl::Register() {
    m_number = m_interpreter != nullptr ? m_interpreter->NextObjectNumber(m_classCode) : 1;
    m_alive = 1;
    return m_number;
}

// ---- CIBaseObjectVar ----

CIBaseObjectVar::CIBaseObjectVar(CInterpretor* interpreter) : CIBaseClassImpl(interpreter, nullptr, interpreter != nullptr) {
    m_scriptObject = true;
}

CIBaseObjectVar::~CIBaseObjectVar() = default;

bool CIBaseObjectVar::DependsOn(CIBaseClassImpl*) {
    // Members that refer to a deleted object read as 0 through their handles.
    return false;
}

void CIBaseObjectVar::Destroy(uint32_t flags) {
    // While the object's code is running it is retired rather than deleted.
    if (m_running == 0) {
        CIBaseClassImpl::Destroy(flags);
        return;
    }
    // A second Destroy during the same run does nothing.
    if (m_retired) return;
    m_retired = true;
    m_alive = 0;
    if (m_listed && m_interpreter != nullptr) m_interpreter->UnlistObject(this);
    // Values that held the object now read 0; the object keeps a handle of its own to the end.
    m_handle->object = nullptr;
    const uint32_t identity = m_handle->identity;
    if (m_handle->refs == 0) delete m_handle;
    // The new handle keeps the same identity, so code still running reaches the object while
    // holders of the old handle see nothing.
    m_handle = new ObjectHandle{this, 0, identity};
}

int64_t CIBaseObjectVar::Position(uint32_t symbol) const {
    // From kIndexFrom members up, lookup uses the map; below that it is a linear scan.
    if (m_count >= kIndexFrom) {
        auto it = m_index.find(symbol);
        return it == m_index.end() ? -1 : it->second;
    }
    for (uint32_t i = 0; i < m_count; ++i)
        if (SymbolAt(i) == symbol) return i;
    return -1;
}

Variable* CIBaseObjectVar::FindMember(uint32_t symbol) {
    const int64_t at = Position(symbol);
    return at < 0 ? nullptr : VariableAt(static_cast<uint32_t>(at));
}

Variable* CIBaseObjectVar::FindAndHint(uint32_t symbol, uint32_t& hint) {
    const int64_t at = Position(symbol);
    // On a miss, hint is left as it was.
    if (at < 0) return FindMember(symbol);  // the global scope answers by its own means
    hint = static_cast<uint32_t>(at);
    return VariableAt(hint);
}

Variable* CIBaseObjectVar::MakeMember(uint32_t symbol, int32_t depth) {
    const int64_t at = Position(symbol);
    if (at >= 0) return VariableAt(static_cast<uint32_t>(at));
    Variable* made;
    // Later members get their own heap Variable, so pointers already handed out stay valid when
    // m_more reallocates.
    if (m_count < kInline) {
        m_symbols[m_count] = symbol;
        made = &m_inline[m_count];
    } else {
        m_more.push_back(Member{symbol, std::make_unique<Variable>()});
        made = m_more.back().var.get();
    }
    made->exists = true;
    made->depth = depth;
    ++m_count;
    // Reaching kIndexFrom builds the map from every member at once; each later member is added
    // singly.
    if (m_count == kIndexFrom) {
        for (uint32_t i = 0; i < m_count; ++i) m_index.emplace(SymbolAt(i), i);
    } else if (m_count > kIndexFrom) {
        m_index.emplace(symbol, m_count - 1);
    }
    return made;
}

}  // namespace kestrel
