#include "classes/system/process_class.h"

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "io/code_page.h"

namespace kestrel {

enum ProcessMember : uint32_t {
    kSetCommandLine = 1, kGetCommandLine, kRestart, kRun, kIsProcessRunning, kGetExitCode, kSendQuitMessage,
    kTerminate, kProcessSplit,
};

constexpr uint32_t kClassProcess = 52;
constexpr int32_t kStillActive = 259;
// How long Restart lets a process that was asked to quit take before it is ended.
constexpr int kQuitGraceMs = 10000;

constexpr MemberEntry kProcessTable[] = {
    {kClassProcess, "Process", 0, 0},
    {kSetCommandLine, "SetCommandLine", 0, 0},
    {kGetCommandLine, "GetCommandLine", 0, 0},
    {kRestart, "Restart", 0, 0},
    {kRun, "Run", 0, 0},
    {kIsProcessRunning, "IsProcessRunning", 0, 0},
    {kGetExitCode, "GetExitCode", 0, 0},
    {kSendQuitMessage, "SendQuitMessage", 0, 0},
    {kTerminate, "Terminate", 0, 0},
};

extern const ClassDefinition kProcessClass = {
    kClassProcess, kProcessTable, std::size(kProcessTable), kProcessSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIProcess(x, d); },
};

void CIProcess::Construct() {
    CInterpretor& x = *m_interpreter;
    if (ArgIsText(x, 0)) m_commandLine = x.Arg(0).StringData();
    int32_t run = 1;
    if (!x.ArgIsDefault(1)) {
        run = x.ArgInt(1);
        if (run != 0 && run != 1) Raise(kErrArgumentType);
    }
    Register();
    if (run == 1) Run();
}

int32_t CIProcess::Run() {
    if (m_process) return 0;
    std::vector<std::string> args = SplitCommandLine(m_commandLine);
    if (args.empty() || args[0].empty()) return 0;
    const std::string path = FindProgram(args[0], m_interpreter->ApplicationDirectory());
    if (path.empty()) return 0;
    // Arguments are often file names: they travel as the host names files. The program sees
    // the path it was started from as its name (multi-call programs choose by it).
    for (std::string& a : args) a = AnsiToHostName(a);
    args[0] = path;
    std::string error;
    m_process = CHostProcess::Start(path, args, error);
    return m_process ? 1 : 0;
}

int32_t CIProcess::ExitCode() {
    if (!m_process) return 0;
    if (m_process->Running()) return kStillActive;
    return m_process->ExitCode().value_or(0);
}

void CIProcess::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    auto codeArg = [&](int i) { return x.ArgIsDefault(i) ? 0 : x.ArgInt(i); };
    switch (member) {
        case kSetCommandLine:
            m_commandLine = ArgIsText(x, 0) ? x.Arg(0).StringData() : "";
            return;
        case kGetCommandLine: ResultText(x, m_commandLine); return;
        case kRestart: {
            if (m_process) {
                m_process->RequestQuit(codeArg(0));
                // A program that ignores the request would hold the runtime forever.
                if (!m_process->WaitForExit(kQuitGraceMs)) {
                    m_process->Kill(codeArg(0));
                    m_process->WaitForExit(-1);
                }
                m_process.reset();
            }
            ResultInt(x, Run());
            return;
        }
        case kRun: ResultInt(x, Run()); return;
        case kIsProcessRunning: ResultInt(x, m_process && m_process->Running() ? 1 : 0); return;
        case kGetExitCode: ResultInt(x, ExitCode()); return;
        case kSendQuitMessage:
            if (m_process) m_process->RequestQuit(codeArg(0));
            return;
        case kTerminate:
            if (m_process) {
                m_process->Kill(codeArg(0));
                m_process->WaitForExit(1000);  // so that the exit code reads at once, as it does on Windows
            }
            return;
        default: CIBaseClassImpl::Invoke(member); return;
    }
}

}  // namespace kestrel
