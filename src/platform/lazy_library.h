// A system library opened at its first use instead of when the process starts. The executable
// does not link the library: the dynamic loader would map it (and everything it depends on) in
// every run, although most programs never play a MIDI piece or read a joystick. The user's
// source file lists the functions it calls once, in an X-macro, and calls them through a table:
//
//   #define SQLITE_FUNCTIONS(X) X(sqlite3_open_v2) X(sqlite3_close) ...
//   KESTREL_LAZY_TABLE(SqliteApi, SQLITE_FUNCTIONS)
//   CLazyLibrary<SqliteApi> g_sqlite("the SQLite library", {"libsqlite3.so.0"});
//   ... if (!g_sqlite.Load()) fail with g_sqlite.Error(); g_sqlite->sqlite3_close(db);
//
// Each member of the table has the type of the function that the library's own header
// declares, so calls are checked as before.
#pragma once
#include <dlfcn.h>

#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#define KESTREL_LAZY_STRING_(name) #name
// Expands the name first: a header may rename a function with a macro (large-file variants).
#define KESTREL_LAZY_NAME_(name) KESTREL_LAZY_STRING_(name),
#define KESTREL_LAZY_SLOT_(name) decltype(&::name) name = nullptr;

// Declares `Type`, a table of function pointers named after the functions of `LIST`, with the
// functions' names in `Type::Names()`.
#define KESTREL_LAZY_TABLE(Type, LIST)                                   \
    struct Type {                                                        \
        LIST(KESTREL_LAZY_SLOT_)                                         \
        static const std::vector<const char*>& Names() {                 \
            static const std::vector<const char*> names{LIST(KESTREL_LAZY_NAME_)}; \
            return names;                                                \
        }                                                                \
    };

namespace kestrel {

// Opens the library once, on the first Load() (from any thread), and binds every function of
// the table. A library that is missing or lacks a function leaves Load() false and Error()
// saying which, in words for the user.
template <typename Table>
class CLazyLibrary {
public:
    CLazyLibrary(const char* what, std::initializer_list<const char*> fileNames)
        : m_what(what), m_fileNames(fileNames) {}

    bool Load() {
        std::call_once(m_once, [this] { Open(); });
        return m_loaded;
    }
    const std::string& Error() {
        Load();
        return m_error;
    }
    // The bound functions; only valid after Load() returned true.
    const Table* operator->() const { return &m_table; }

private:
    void Open() {
        void* handle = nullptr;
        std::string reason;
        for (const char* name : m_fileNames) {
            handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (handle != nullptr) break;
            const char* error = dlerror();
            if (reason.empty() && error != nullptr) reason = error;
        }
        if (handle == nullptr) {
            m_error = std::string(m_what) + " (" + *m_fileNames.begin() + ") is not installed";
            if (!reason.empty()) m_error += " (" + reason + ")";
            return;
        }
        const std::vector<const char*>& names = Table::Names();
        static_assert(sizeof(Table) % sizeof(void*) == 0);
        void** slots = reinterpret_cast<void**>(&m_table);
        for (size_t i = 0; i < names.size(); ++i) {
            slots[i] = dlsym(handle, names[i]);
            if (slots[i] == nullptr) {
                m_error = std::string(m_what) + " (" + *m_fileNames.begin() + ") lacks the function " + names[i];
                m_table = Table{};
                return;  // the library stays open: unloading it could run its destructors twice
            }
        }
        m_loaded = true;  // and stays loaded for the life of the process
    }

    const char* m_what;
    std::vector<const char*> m_fileNames;
    std::once_flag m_once;
    bool m_loaded = false;
    std::string m_error;
    Table m_table;
};

}  // namespace kestrel
