/*
 * Locates and starts host programs, then follows them until they end. SplitCommandLine turns a
 * Windows-style command line into an argument list, FindProgram maps a program name to an
 * executable host path, and CHostProcess::Start spawns it with posix_spawn. Each query on the
 * object runs Poll first; m_reaped and m_lost make the child's status be collected at most once.
 * m_quitSent and m_killSent let ExitCode report the code given to RequestQuit or Kill rather than
 * the signal. RunHostCommand is a separate run that blocks until the child ends.
 */
#include "platform/posix/host_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "io/code_page.h"
#include "io/host_path.h"

// Passed to posix_spawn, so children inherit the runtime's environment.
extern char** environ;

namespace kestrel {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    // A path counts only when it is a regular file the process may execute; a directory with its x
    // bits set fails S_ISREG.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool EndsWithExe(std::string_view name) {
    if (name.size() < 4) return false;
    std::string_view tail = name.substr(name.size() - 4);
    // OR with 0x20 folds ASCII upper case, so ".EXE" and ".Exe" match.
    return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' && (tail[3] | 0x20) == 'e';
}

// The name and, for a name ending in ".exe", the name without it.
std::vector<std::string> NameForms(const std::string& name) {
    std::vector<std::string> forms{name};
    // size > 4 keeps a name that is just ".exe" from adding an empty form.
    if (EndsWithExe(name) && name.size() > 4) forms.push_back(name.substr(0, name.size() - 4));
    return forms;
}

void SleepMs(int ms) {
    // Splits ms into seconds and nanoseconds: 1250 gives 1 s and 250000000 ns.
    struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size() && Blank(line[i])) ++i;
    // An empty or all-blank line gives no arguments at all.
    if (i >= line.size()) return args;
    // The program: quotes group, nothing is escaped.
    std::string program;
    bool quoted = false;
    // Example: "C:\Program Files\a.exe" -x gives the program C:\Program Files\a.exe with its
    // backslashes kept, then the argument -x.
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && Blank(c)) {
            break;
        } else {
            program += c;
        }
        ++i;
    }
    args.push_back(std::move(program));
    // The arguments: the C runtime's rules.
    for (;;) {
        while (i < line.size() && Blank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool inQuotes = false;
        while (i < line.size()) {
            const char c = line[i];
            // Backslashes are literal unless a quote follows them: 2n backslashes before a quote
            // give n backslashes and leave the quote to toggle; 2n+1 give n backslashes and a
            // literal quote. Example: a\\\"b gives a\"b.
            if (c == '\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++n;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                    // With an even count the quote is handled by the next turn.
                } else {
                    arg.append(n, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';  // "" inside quotes: a literal quote
                    i += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++i;
                continue;
            }
            // A blank ends the argument only outside quotes; "" alone still adds an empty
            // argument.
            if (!inQuotes && Blank(c)) break;
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string FindProgram(std::string_view name, const std::string& applicationDirectory) {
    if (name.empty()) return {};
    const bool hasDrive = name.size() >= 2 && name[1] == ':';
    // A name with a drive, a slash or a backslash is a path, so there is no search: C:\tools\x.exe
    // is tried as resolved, then without ".exe".
    if (hasDrive || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
        const std::string host = ResolveHostPath(name);
        if (IsExecutableFile(host)) return host;
        if (EndsWithExe(name)) {
            const std::string bare = ResolveHostPath(name.substr(0, name.size() - 4));
            if (IsExecutableFile(bare)) return bare;
        }
        return {};
    }
    // A bare name is searched in the application directory and then in each PATH entry; every
    // directory is tried for the full name before any is tried for the form without ".exe".
    const std::vector<std::string> forms = NameForms(AnsiToHostName(name));
    std::vector<std::string> dirs;
    if (!applicationDirectory.empty()) dirs.push_back(applicationDirectory);
    const char* path = std::getenv("PATH");
    // An unset or empty PATH falls back to a fixed list; an empty entry, as in "a::b", stands for
    // the current directory.
    std::string_view list = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!list.empty()) {
        const size_t colon = list.find(':');
        std::string_view dir = list.substr(0, colon);
        dirs.emplace_back(dir.empty() ? "." : dir);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    for (const std::string& form : forms) {
        for (const std::string& dir : dirs) {
            std::string candidate = dir;
            // No entry in dirs is empty, since blank PATH entries became ".", so back() is
            // defined.
            if (candidate.back() != '/') candidate += '/';
            candidate += form;
            if (IsExecutableFile(candidate)) return candidate;
        }
    }
    return {};
}

std::unique_ptr<CHostProcess> CHostProcess::Start(const std::string& path, const std::vector<std::string>& argv,
                                                  std::string& error) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Dispositions the runtime ignores would be inherited; the child starts with the defaults
    // and an empty signal mask.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The default-signal set and the mask take effect only with these two flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawn returns its error number rather than setting errno.
        error = std::strerror(rc);
        return nullptr;
    }
    return std::unique_ptr<CHostProcess>(new CHostProcess(pid));
}

CHostProcess::~CHostProcess() {
    // A child that has already ended is reaped here; one still running is left to the detached
    // thread below.
    Poll(false);
    if (m_reaped || m_lost) return;
    // The process goes on; a thread waits for its end so that it leaves no zombie behind.
    const pid_t pid = m_pid;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// waitpid gives the pid once the child has ended and 0 under WNOHANG while it runs; EINTR retries
// and any other error marks the child lost. Once either state is reached, later calls return at
// once, because a second waitpid on a reaped pid would fail.
void CHostProcess::Poll(bool block) {
    if (m_reaped || m_lost) return;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(m_pid, &status, block ? 0 : WNOHANG);
        if (r == m_pid) {
            m_reaped = true;
            m_status = status;
            return;
        }
        if (r == 0) return;
        if (errno == EINTR) continue;
        m_lost = true;  // ECHILD: somebody else reaped it
        return;
    }
}

bool CHostProcess::Running() {
    Poll(false);
    return !m_reaped && !m_lost;
}

std::optional<int> CHostProcess::ExitCode() {
    Poll(false);
    if (!m_reaped) return std::nullopt;
    // A normal exit gives its code, and death by a signal gives 128 plus the signal, so SIGKILL
    // gives 137, unless this object sent that signal. A lost child has no code.
    if (WIFEXITED(m_status)) return WEXITSTATUS(m_status);
    if (WIFSIGNALED(m_status)) {
        const int sig = WTERMSIG(m_status);
        if (sig == SIGKILL && m_killSent) return m_killCode;
        if (sig == SIGTERM && m_quitSent) return m_quitCode;
        return 128 + sig;
    }
    return std::nullopt;
}

void CHostProcess::RequestQuit(int exitCode) {
    // Running polls first, so a process that has already ended is not signalled and its real exit
    // code is not replaced.
    if (!Running()) return;
    m_quitSent = true;
    m_quitCode = exitCode;
    kill(m_pid, SIGTERM);
}

void CHostProcess::Kill(int exitCode) {
    if (!Running()) return;
    m_killSent = true;
    m_killCode = exitCode;
    kill(m_pid, SIGKILL);
}

bool CHostProcess::WaitForExit(int ms) {
    // A negative ms waits without limit and reports true even for a lost child.
    if (ms < 0) {
        Poll(true);
        return true;
    }
    // Otherwise the process is polled every 5 ms; the count ignores time spent polling, so the
    // real wait can run somewhat past ms.
    for (int waited = 0;; waited += 5) {
        if (!Running()) return true;
        if (waited >= ms) return false;
        SleepMs(5);
    }
}

int RunHostCommand(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0]. A failed start, a failed wait and death by a signal
    // all give -1, which no exit status (0 to 255) can equal.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kestrel
