// Starts the download tests' HTTP server (tests/platform/http_fixture.py) on 127.0.0.1 for one
// test and stops it when the test ends.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace kestrel::test {

class LocalHttpServer {
public:
    // Spawns python3 on the fixture script with its standard output sent to a pipe, then reads the
    // first line the script prints as the port number; if the pipe or the spawn fails, the port
    // stays 0.
    LocalHttpServer() {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child closes its copy of the read end, so only the parent reads the port line.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string script = std::string(KESTREL_SOURCE_DIR) + "/tests/platform/http_fixture.py";
        char* argv[] = {const_cast<char*>("python3"), script.data(), nullptr};
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Closing the parent's write end lets read return end-of-file if the child exits before
        // printing a newline, instead of blocking forever.
        close(out[1]);
        std::string line;
        char c;
        while (m_pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        // A first line that is not a number makes std::stoi throw out of the constructor.
        m_port = line.empty() ? 0 : std::stoi(line);
    }
    // SIGTERM stops the server, and waitpid reaps the child so it does not outlive the test as a
    // zombie.
    ~LocalHttpServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Copies are deleted so exactly one object owns the child process and stops it.
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace kestrel::test
