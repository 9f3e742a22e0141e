// What users must never lose: a child process writes INI keys and registry values in a loop and
// is killed at random moments; afterwards the file parses and the database is sound, and both
// hold everything whose write had returned. And two processes writing one file and one key at
// once lose nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "storage/ini_file.h"
#include "storage/registry_store.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::TempDir;

// Writes key i (INI, then registry) for i = first, first + step, ... and reports each number on
// the pipe once both writes returned. Never returns.
[[noreturn]] void Writer(const std::string& iniPath, const std::string& dbPath, int first, int step, int count,
                         int reportFd) {
    std::string note;
    auto store = RegistryStore::Open(dbPath, note);
    if (!store) _exit(2);
    const RegistryKey key = store->CreateKey(RegistryStore::Root(0x80000001u), "Crash\\Test");
    if (key == 0) _exit(3);
    const int ready = -1;  // the writes begin now
    if (reportFd >= 0 && write(reportFd, &ready, sizeof ready) != sizeof ready) _exit(6);
    for (int n = 0; n < count; ++n) {
        const int i = first + n * step;
        const std::string name = "k" + std::to_string(i);
        const std::string value = "value " + std::to_string(i);
        if (!ini::Write(iniPath, "Scores", name, value)) _exit(4);
        if (!store->SetValue(key, name, kRegSz, value.c_str(), value.size() + 1)) _exit(5);
        if (reportFd >= 0 && write(reportFd, &i, sizeof i) != sizeof i) _exit(6);
    }
    _exit(0);
}

// Every key of the list is in both stores.
void ExpectAll(const std::string& iniPath, RegistryStore& store, const std::vector<int>& numbers) {
    const RegistryKey key = store.OpenKey(RegistryStore::Root(0x80000001u), "Crash\\Test");
    for (int i : numbers) {
        const std::string name = "k" + std::to_string(i);
        const std::string value = "value " + std::to_string(i);
        auto fromIni = ini::Read(iniPath, "scores", name);
        ASSERT_TRUE(fromIni) << name;
        EXPECT_EQ(*fromIni, value);
        ASSERT_NE(key, 0);
        auto fromRegistry = store.GetValue(key, name);
        ASSERT_TRUE(fromRegistry) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(fromRegistry->data.data())), value);
    }
}

TEST(StorageCrash, KilledWritersLoseNothingThatReturned) {
    TempDir dir;
    const std::string iniPath = dir / "scores.ini";
    const std::string dbPath = dir / "registry.db";
    std::mt19937 random(12345);
    int next = 0;  // the first number the next child writes
    std::vector<int> confirmed;
    for (int round = 0; round < 100; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            Writer(iniPath, dbPath, next, 1, 1000000, fds[1]);
        }
        close(fds[1]);
        int ready = 0;
        ASSERT_EQ(read(fds[0], &ready, sizeof ready), static_cast<ssize_t>(sizeof ready));
        usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(1000, 60000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        int last = next - 1, i;
        while (read(fds[0], &i, sizeof i) == sizeof i) {
            last = i;
            confirmed.push_back(i);
        }
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "round " << round;

        ini::ClearCache();
        std::string note;
        auto store = RegistryStore::Open(dbPath, note);
        ASSERT_NE(store, nullptr) << note;
        EXPECT_TRUE(note.empty()) << note;
        ASSERT_TRUE(store->CheckIntegrity()) << "round " << round;
        ExpectAll(iniPath, *store, confirmed);
        if (HasFatalFailure()) return;
        next = last + 2;  // a write that had not returned may or may not be there
    }
    EXPECT_GT(confirmed.size(), 20u);  // the kills came while writes were going on
}

TEST(StorageConcurrency, TwoWritersOfOneFileAndKeyLoseNothing) {
    TempDir dir;
    const std::string iniPath = dir / "shared.ini";
    const std::string dbPath = dir / "registry.db";
    constexpr int kEach = 150;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) Writer(iniPath, dbPath, c, 2, kEach, -1);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    ini::ClearCache();
    std::string note;
    auto store = RegistryStore::Open(dbPath, note);
    ASSERT_NE(store, nullptr);
    std::vector<int> all;
    for (int i = 0; i < 2 * kEach; ++i) all.push_back(i);
    ExpectAll(iniPath, *store, all);
    EXPECT_EQ(ini::Keys(iniPath, "Scores").size(), static_cast<size_t>(2 * kEach));
}

}  // namespace
}  // namespace kestrel
