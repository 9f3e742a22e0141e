// Program: the running program's own controls: end and restart, waiting, the command line, type
// tests, arrays, strings of the pack, colours, event delivery, and the error hook (OnError) that
// catches errors of built-in calls.
#pragma once
#include "classes/core/class_support.h"
#include "lang/error.h"
#include "lang/object.h"

namespace kestrel {

class CIProgram final : public CIBaseClassImpl {
public:
    CIProgram(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Invoke(uint32_t member) override;
    bool IsKeptAlive() override { return true; }

    // An error raised in a built-in call: recorded, and consumed when a handler is installed.
    bool OfferError(const ScriptRaise& raised);
    void SetCapabilities(const HostCapabilities& c) { m_capabilities = c; }
    const CIError& LastError() const { return m_lastError; }

private:
    CIError m_lastError;
    FunctionInfo* m_handler = nullptr;
    HostCapabilities m_capabilities;
};

// The directory of the program as scripts expect it: a drive, backslashes, a trailing backslash.
std::string ScriptDirectory(const std::string& hostDirectory);

}  // namespace kestrel
