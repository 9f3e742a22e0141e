// Process: starts another program from a command line, watches it, reads its exit code, asks it
// to quit (SIGTERM) or ends it (SIGKILL). One started process per object. No shell is involved:
// the command line is split into arguments as a Windows program splits its own, and the program
// is found as Windows finds it (platform/posix/host_process.h).
#pragma once
#include <memory>
#include <string>

#include "lang/object.h"
#include "platform/posix/host_process.h"

namespace kestrel {

class CIProcess final : public CIBaseClassImpl {
public:
    CIProcess(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Construct() override;
    void Invoke(uint32_t member) override;

    CHostProcess* Held() const { return m_process.get(); }

private:
    int32_t Run();
    int32_t ExitCode();

    std::unique_ptr<CHostProcess> m_process;
    std::string m_commandLine;
};

}  // namespace kestrel
