// The registry: a tree of keys under seven predefined roots, each key holding named values of a
// type number and exact bytes, kept in one SQLite database per user. Every call is one
// transaction, so a crash leaves each call either done or not done, and several processes can
// use the database at once (write-ahead log, busy timeout). Names are bytes in the program's
// code page and match without regard to ASCII letter case.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace kestrel {

// The Windows value types the store knows by number (any other number is kept as given).
enum RegistryType : uint32_t {
    kRegNone = 0, kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7, kRegQword = 11,
};

// The predefined root handles 0x80000000 (classes root) to 0x80000006 (dynamic data).
inline constexpr uint32_t kRegRootFirst = 0x80000000u;
inline constexpr uint32_t kRegRootLast = 0x80000006u;

// Limits that keep a bad path from growing without bound (the usual registry limits).
inline constexpr size_t kRegMaxKeyName = 255;  // bytes of one key name
inline constexpr size_t kRegMaxDepth = 512;    // levels below a root
inline constexpr size_t kRegMaxValueName = 16383;

using RegistryKey = int64_t;  // 0: no key

class RegistryStore {
public:
    struct Value {
        uint32_t type = kRegNone;
        std::vector<uint8_t> data;
    };

    ~RegistryStore();
    // Opens (creating as needed) the database at a host path. A file that is not a database or
    // fails its check is moved aside as "NAME.corrupt-N", what can still be read of it is copied
    // into a new database, and `note` says so. Null (with `note`) when nothing can be opened.
    static std::unique_ptr<RegistryStore> Open(const std::string& hostFile, std::string& note);

    // The key of a predefined root handle, or 0.
    static RegistryKey Root(uint32_t handle);

    // A key below `parent` by a path of names separated by backslashes (an empty path is the
    // parent itself; a trailing backslash is allowed). 0 when it does not exist or the path is
    // not valid (an empty name inside it, a name too long, too deep).
    RegistryKey OpenKey(RegistryKey parent, std::string_view path);
    // The same, creating the missing keys.
    RegistryKey CreateKey(RegistryKey parent, std::string_view path);
    bool KeyExists(RegistryKey key);
    // Deletes the key at the path with all its subkeys and values; an empty path deletes the
    // subkeys of `parent` and keeps it. False when the key does not exist.
    bool DeleteTree(RegistryKey parent, std::string_view path);

    // Subkey names sorted without regard to case; value names in the order they were first set.
    // Nothing when the key does not exist.
    std::optional<std::vector<std::string>> SubKeys(RegistryKey key);
    std::optional<std::vector<std::string>> ValueNames(RegistryKey key);

    std::optional<Value> GetValue(RegistryKey key, std::string_view name);
    bool SetValue(RegistryKey key, std::string_view name, uint32_t type, const void* data, size_t size);
    bool DeleteValue(RegistryKey key, std::string_view name);

    // PRAGMA integrity_check gives "ok" (tests and tools).
    bool CheckIntegrity();

private:
    explicit RegistryStore(sqlite3* db) : m_db(db) {}
    bool Prepare();
    RegistryKey Walk(RegistryKey parent, std::string_view path, bool create);

    sqlite3* m_db;
    std::recursive_mutex m_mutex;
};

// The database of this user: $KESTREL_REGISTRY_DIR/registry.db, by default under the user's
// data folder ($XDG_DATA_HOME/kestrel/registry). Opened at first use and kept for the process;
// opened again when the setting names another folder. Null when it cannot be opened.
RegistryStore* UserRegistry();
// The database file UserRegistry uses now.
std::string UserRegistryFile();

}  // namespace kestrel
