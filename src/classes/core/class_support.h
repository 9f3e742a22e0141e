// The class framework's side of the interpreter: the singletons made at the start of a run,
// the temporary text object of methods called on texts, the error hook of built-in calls, Delete
// with the cascade through the dependent-class lists, and the collection of unreferenced objects.
#pragma once
#include <memory>
#include <vector>

#include "classes/core/class_registry.h"
#include "lang/interpreter.h"

namespace kestrel {

// What the host can really do, for the Program class's capability questions.
struct HostCapabilities {
    bool trackerModules = false;
    bool movies = false;
    bool speech = false;
    // Asked when a program first wants to know and the flag above is false: finding out opens
    // the engine's library, which a program that never asks should not pay for at start.
    bool (*trackerModulesProbe)() = nullptr;
    bool (*speechProbe)() = nullptr;
};

class CCoreClassSupport final : public IClassSupport {
public:
    explicit CCoreClassSupport(HostCapabilities capabilities = {}) : m_capabilities(capabilities) {}

    // Builds the compiler's class lookups and the interpreter's descriptors for a pack's
    // used-class list, and installs this support on the interpreter.
    void Attach(CInterpretor& interpreter, const std::vector<std::string>& usedClasses, bool allClasses = false);

    void StartRun(CInterpretor& x) override;
    CIBaseClassImpl* MakeTemporaryString(CInterpretor& x, StrBuf* text) override;
    void DestroyTemporaryString(CInterpretor& x, CIBaseClassImpl* object) override;
    ClassDescriptor* TextClass(CInterpretor& x) override;
    bool OfferError(CInterpretor& x, const ScriptRaise& raised) override;
    void DeleteObject(CInterpretor& x, CIBaseClassImpl* object) override;
    void Collect(CInterpretor& x) override;

    const HostCapabilities& Capabilities() const { return m_capabilities; }

private:
    void Mark(CInterpretor& x, CIBaseClassImpl* object);
    void MakeDefaultGameInput(CInterpretor& x);

    HostCapabilities m_capabilities;
    std::unique_ptr<CClassNames> m_names;
};

}  // namespace kestrel
