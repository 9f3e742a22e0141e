// Starting and watching other programs: no shell is ever involved. A command line is split into
// an argument vector by the rules Windows programs apply to their command line, the program is
// found as Windows would find it (a path, else beside the application, else on the PATH) and
// started with posix_spawn.
#pragma once
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The arguments of a command line, as the C runtime of a Windows program splits it: blanks
// separate arguments; double quotes group (and may start and stop anywhere in an argument);
// 2n backslashes before a quote give n backslashes and the quote acts, 2n+1 give n backslashes
// and a literal quote; other backslashes are literal; "" inside a quoted run is a literal quote.
// The first argument (the program) takes quotes only, no backslash rules, as Windows does.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The host path of a program named as Windows would name it (bytes in the program's code page).
// A name with a separator or a drive is a path (mapped like every other path); a bare name is
// looked for in `applicationDirectory` (a host path; may be empty), then on the PATH. A name
// ending in ".exe" that is not found is looked for once more without it. Empty when not found
// or not executable.
std::string FindProgram(std::string_view name, const std::string& applicationDirectory);

// A started process. Its exit is noticed when asked (no signal handler is installed). When the
// object goes while the process still runs, the process goes on and is reaped in the background.
class CHostProcess {
public:
    // Starts the program at `path` (a host path) with `argv` (host texts; argv[0] is the name it
    // sees). Null on failure, with `error` set.
    static std::unique_ptr<CHostProcess> Start(const std::string& path, const std::vector<std::string>& argv,
                                               std::string& error);
    ~CHostProcess();
    CHostProcess(const CHostProcess&) = delete;
    CHostProcess& operator=(const CHostProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // True while the process runs.
    bool Running();
    // The exit code once it has ended: its exit status, or the code given to RequestQuit or Kill
    // when that signal ended it, or 128 + the signal number for other signals. Nothing while it
    // runs; nothing either when its status cannot be read.
    std::optional<int> ExitCode();
    // SIGTERM; `exitCode` is reported when that signal ends it.
    void RequestQuit(int exitCode);
    // SIGKILL; `exitCode` is reported when that signal ends it.
    void Kill(int exitCode);
    // Waits up to `ms` milliseconds (negative: without limit) for the process to end. True when
    // it ended or its status can no longer be read.
    bool WaitForExit(int ms);

private:
    explicit CHostProcess(pid_t pid) : m_pid(pid) {}
    // Reaps the process when it has ended; `block` waits for it.
    void Poll(bool block);

    pid_t m_pid;
    bool m_reaped = false;
    bool m_lost = false;  // the status cannot be read (reaped elsewhere)
    int m_status = 0;
    int m_quitCode = 0;
    int m_killCode = 0;
    bool m_quitSent = false;
    bool m_killSent = false;
};

// Runs a program to its end and returns its exit status (-1 when it could not be started or was
// ended by a signal). For short host commands of the runtime itself.
int RunHostCommand(const std::vector<std::string>& argv);

}  // namespace kestrel
