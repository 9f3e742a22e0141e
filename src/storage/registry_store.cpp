/*
 * Keeps a registry of keys and values in an SQLite database whose library is loaded at first use:
 * reg_key rows form a tree through their parent id, with the seven roots as ids 1 to 7 under
 * parent 0, and reg_value rows belong to a key id. Names are stored as given but matched through
 * FoldName, and the UNIQUE constraints allow one folded name per parent or per key. The query and
 * edit methods lock the store's recursive mutex, so they can call KeyExists while holding it, and
 * run their Statements inside a Transaction where several steps must agree. Open retries passing
 * errors, and moves a damaged file aside before salvaging it into a new one; UserRegistry shares
 * one store per registry file path.
 */
#include "storage/registry_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/host_info.h"
#include "storage/atomic_file.h"
#include "storage/ini_file.h"

#include "platform/lazy_library.h"

namespace kestrel {
namespace {

// the SQLite library is opened at the first use (platform/lazy_library.h).
#define SQLITEAPI_FUNCTIONS(X) \
    X(sqlite3_bind_blob64) \
    X(sqlite3_bind_int64) \
    X(sqlite3_bind_text) \
    X(sqlite3_bind_zeroblob) \
    X(sqlite3_busy_timeout) \
    X(sqlite3_changes) \
    X(sqlite3_close) \
    X(sqlite3_column_blob) \
    X(sqlite3_column_bytes) \
    X(sqlite3_column_int64) \
    X(sqlite3_errcode) \
    X(sqlite3_errstr) \
    X(sqlite3_exec) \
    X(sqlite3_finalize) \
    X(sqlite3_last_insert_rowid) \
    X(sqlite3_open_v2) \
    X(sqlite3_prepare_v2) \
    X(sqlite3_reset) \
    X(sqlite3_step)
KESTREL_LAZY_TABLE(SqliteApi, SQLITEAPI_FUNCTIONS)
CLazyLibrary<SqliteApi> g_sqlite("the SQLite library", {"libsqlite3.so.0"});

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// Passed to sqlite3_busy_timeout, so a database locked by another connection is retried for up to
// 10 seconds before a call fails with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 10000;

// Prepare stores index i under id i + 1, so HKEY_CLASSES_ROOT is id 1 and HKEY_DYN_DATA id 7; the
// checks "id <= 7" elsewhere rely on this.
const char* const kRootNames[] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// A prepared statement, finalised when the scope ends.
class Statement {
public:
    // When preparing fails, m_stmt stays null: ok() then reports false and Step returns
    // SQLITE_ERROR.
    Statement(sqlite3* db, const char* sql) { g_sqlite->sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { g_sqlite->sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return m_stmt != nullptr; }
    Statement& Int(int i, int64_t v) {
        g_sqlite->sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& Text(int i, std::string_view v) {
        // An empty view may have a null data pointer, which would bind SQL NULL and break the NOT
        // NULL columns; "" binds an empty text. SQLITE_TRANSIENT makes SQLite copy the bytes, so
        // the view need not outlive the call.
        g_sqlite->sqlite3_bind_text(m_stmt, i, v.data() != nullptr ? v.data() : "", static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Blob(int i, const void* data, size_t size) {
        // A zero-length blob is bound as zeroblob(0), an empty blob rather than NULL, even when
        // data is null.
        if (size == 0) {
            g_sqlite->sqlite3_bind_zeroblob(m_stmt, i, 0);
        } else {
            g_sqlite->sqlite3_bind_blob64(m_stmt, i, data, size, SQLITE_TRANSIENT);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_stmt != nullptr ? g_sqlite->sqlite3_step(m_stmt) : SQLITE_ERROR; }
    int64_t ColumnInt(int c) { return g_sqlite->sqlite3_column_int64(m_stmt, c); }
    // Read as a blob, so the stored bytes come back unconverted; a NULL or empty column yields a
    // null pointer and so an empty string.
    std::string ColumnText(int c) {
        const void* p = g_sqlite->sqlite3_column_blob(m_stmt, c);
        return p != nullptr ? std::string(static_cast<const char*>(p), static_cast<size_t>(g_sqlite->sqlite3_column_bytes(m_stmt, c)))
                            : std::string();
    }
    sqlite3_stmt* get() { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

bool Exec(sqlite3* db, const char* sql) { return g_sqlite->sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// One transaction: rolled back unless Commit succeeds.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at the start, waiting under the busy timeout, instead
    // of at the first write; plain BEGIN only gives readers one consistent snapshot.
    Transaction(sqlite3* db, bool write) : m_db(db) { m_open = Exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    ~Transaction() {
        if (m_open) Exec(m_db, "ROLLBACK");
    }
    bool ok() const { return m_open; }
    // m_open is cleared first so the destructor does not roll back a second time; a failed COMMIT
    // is rolled back here and reported as false.
    bool Commit() {
        if (!m_open) return false;
        m_open = false;
        if (Exec(m_db, "COMMIT")) return true;
        Exec(m_db, "ROLLBACK");
        return false;
    }

private:
    sqlite3* m_db;
    bool m_open;
};

// Splits a key path; false when it is not a valid one.
bool SplitKeyPath(std::string_view path, std::vector<std::string_view>& names) {
    // One trailing backslash is dropped, and an empty path or "\" yields no names and true,
    // meaning the parent itself. "Software\Kestrel\" gives two names; a leading or doubled
    // backslash makes an empty name and false, as does a name over kRegMaxKeyName or more than
    // kRegMaxDepth names.
    names.clear();
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return true;
    size_t i = 0;
    // After the last name i becomes size + 1, which ends the loop.
    while (i <= path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view name = path.substr(i, j - i);
        if (name.empty() || name.size() > kRegMaxKeyName) return false;
        names.push_back(name);
        if (names.size() > kRegMaxDepth) return false;
        i = j + 1;
    }
    return true;
}

sqlite3* OpenDatabase(const std::string& file) {
    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves the connection unlocked by SQLite; the store's m_mutex serialises
    // its use.
    if (g_sqlite->sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can hand back a connection even when it fails, and that connection must
        // still be closed.
        g_sqlite->sqlite3_close(db);
        return nullptr;
    }
    g_sqlite->sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

// Copies what can be read of the keys and values of a damaged database into a sound one.
void Salvage(const std::string& damaged, sqlite3* into) {
    sqlite3* old = nullptr;
    if (g_sqlite->sqlite3_open_v2(damaged.c_str(), &old, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        g_sqlite->sqlite3_close(old);
        return;
    }
    Transaction t(into, true);
    {
        // Roots already exist through Prepare; copied keys keep their ids so each parent link
        // still points at its copied parent, and rows clashing on id or on UNIQUE(parent, folded)
        // are skipped.
        Statement read(old, "SELECT id, parent, name, folded FROM reg_key WHERE id > 7");
        Statement write(into, "INSERT OR IGNORE INTO reg_key(id, parent, name, folded) VALUES (?1, ?2, ?3, ?4)");
        // A read error ends the copying at that row; what was copied before it stays.
        while (read.ok() && write.ok() && read.Step() == SQLITE_ROW) {
            write.Int(1, read.ColumnInt(0)).Int(2, read.ColumnInt(1)).Text(3, read.ColumnText(2)).Text(4, read.ColumnText(3));
            write.Step();
            g_sqlite->sqlite3_reset(write.get());
        }
    }
    {
        // Inserted without their old ids in ascending id order, values get new ids in the same
        // order, so ValueNames still lists them as before.
        Statement read(old, "SELECT key, name, folded, type, data FROM reg_value ORDER BY id");
        Statement write(into, "INSERT OR IGNORE INTO reg_value(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)");
        while (read.ok() && write.ok() && read.Step() == SQLITE_ROW) {
            std::string data = read.ColumnText(4);
            write.Int(1, read.ColumnInt(0)).Text(2, read.ColumnText(1)).Text(3, read.ColumnText(2)).Int(4, read.ColumnInt(3));
            write.Blob(5, data.data(), data.size());
            write.Step();
            g_sqlite->sqlite3_reset(write.get());
        }
    }
    // Keys whose parent was lost hang under no root: give them up, with their values.
    Exec(into,
         "WITH RECURSIVE live(id) AS (SELECT id FROM reg_key WHERE id <= 7 UNION ALL "
         "SELECT k.id FROM reg_key k JOIN live ON k.parent = live.id) "
         "DELETE FROM reg_key WHERE id NOT IN live");
    // Values of keys removed as unreachable, or of keys never copied, are dropped too.
    Exec(into, "DELETE FROM reg_value WHERE key NOT IN (SELECT id FROM reg_key)");
    t.Commit();
    g_sqlite->sqlite3_close(old);
}

}  // namespace

RegistryStore::~RegistryStore() { g_sqlite->sqlite3_close(m_db); }

bool RegistryStore::Prepare() {
    // WAL lets readers go on while one writer writes; synchronous=FULL syncs the log at every
    // commit.
    if (!Exec(m_db, "PRAGMA journal_mode=WAL") || !Exec(m_db, "PRAGMA synchronous=FULL")) return false;
    Transaction t(m_db, true);
    if (!t.ok()) return false;
    if (!Exec(m_db,
              "CREATE TABLE IF NOT EXISTS reg_key(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, "
              "name TEXT NOT NULL, folded TEXT NOT NULL, UNIQUE(parent, folded));"
              "CREATE TABLE IF NOT EXISTS reg_value(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, "
              "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
              "UNIQUE(key, folded));")) {
        return false;
    }
    // OR IGNORE makes reopening an existing database harmless: roots already present keep their
    // rows.
    Statement root(m_db, "INSERT OR IGNORE INTO reg_key(id, parent, name, folded) VALUES (?1, 0, ?2, ?3)");
    for (int i = 0; i < 7; ++i) {
        root.Int(1, i + 1).Text(2, kRootNames[i]).Text(3, FoldName(kRootNames[i]));
        if (root.Step() != SQLITE_DONE) return false;
        g_sqlite->sqlite3_reset(root.get());
    }
    if (!t.Commit()) return false;
    Statement check(m_db, "PRAGMA quick_check");
    // Only a sound file gives "ok" as the first row; Open reads the connection's error code after
    // a false result to tell damage from a passing failure.
    return check.Step() == SQLITE_ROW && check.ColumnText(0) == "ok";
}

// Sets note whenever it fails and when it rebuilds a damaged file; a successful normal open leaves
// note empty.
std::unique_ptr<RegistryStore> RegistryStore::Open(const std::string& hostFile, std::string& note) {
    note.clear();
    if (!g_sqlite.Load()) {
        note = g_sqlite.Error() + "; the registry cannot be used";
        return nullptr;
    }
    std::unique_ptr<RegistryStore> store;
    int code = SQLITE_OK;
    // Another program making the same database at the same moment gives passing errors: only a
    // file that is not a database, or a damaged one, is set aside.
    for (int attempt = 0;; ++attempt) {
        sqlite3* db = OpenDatabase(hostFile);
        if (db == nullptr) {
            note = "the registry database " + hostFile + " cannot be opened";
            return nullptr;
        }
        store.reset(new RegistryStore(db));
        if (store->Prepare()) return store;
        // Read before store.reset(), whose destructor closes db and with it the error code.
        code = g_sqlite->sqlite3_errcode(db);
        store.reset();
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) break;
        // Attempts 0 to 100 make 101 tries with 100 pauses of 20 ms, about 2 seconds of sleep
        // besides any busy waits.
        if (attempt >= 100) {
            note = "the registry database " + hostFile + " cannot be used now: " + g_sqlite->sqlite3_errstr(code);
            return nullptr;
        }
        usleep(20000);
    }
    // Damaged: keep the file for the user, start a new one with what can be read of it.
    std::string aside;
    struct stat st;
    // The first name not found by stat is used: "registry.db.corrupt-1", then "-2" and so on.
    for (int n = 1;; ++n) {
        aside = hostFile + ".corrupt-" + std::to_string(n);
        if (stat(aside.c_str(), &st) != 0) break;
    }
    if (rename(hostFile.c_str(), aside.c_str()) != 0) {
        note = "the registry database " + hostFile + " is damaged and cannot be moved aside";
        return nullptr;
    }
    // The WAL file travels with the database so its unmerged pages stay with the kept copy; the
    // -shm file is only an index of the WAL, and is removed.
    rename((hostFile + "-wal").c_str(), (aside + "-wal").c_str());
    unlink((hostFile + "-shm").c_str());
    sqlite3* db = OpenDatabase(hostFile);
    if (db == nullptr) return nullptr;
    store.reset(new RegistryStore(db));
    if (!store->Prepare()) return nullptr;
    // Called after Prepare so the new file already has its tables and roots.
    Salvage(aside, db);
    note = "the registry database " + hostFile + " was damaged; it was kept as " + aside +
           " and what could be read of it was copied into a new one";
    return store;
}

RegistryKey RegistryStore::Root(uint32_t handle) {
    // Any handle outside kRegRootFirst..kRegRootLast gives 0, which Walk and the other methods
    // treat as no key.
    return handle >= kRegRootFirst && handle <= kRegRootLast ? static_cast<RegistryKey>(handle - kRegRootFirst + 1) : 0;
}

bool RegistryStore::KeyExists(RegistryKey key) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement s(m_db, "SELECT 1 FROM reg_key WHERE id = ?1");
    return s.Int(1, key).Step() == SQLITE_ROW;
}

// Callers hold m_mutex and a transaction. Each name is looked up by its folded form under the
// current key; for parent 2 and "Software\Kestrel", "software" is found under 2 and then "kestrel"
// under that key's id. A missing name is inserted only when create is set, and its new rowid
// becomes the current key. An empty path returns parent itself; any failure returns 0.
RegistryKey RegistryStore::Walk(RegistryKey parent, std::string_view path, bool create) {
    std::vector<std::string_view> names;
    if (parent == 0 || !SplitKeyPath(path, names) || !KeyExists(parent)) return 0;
    Statement find(m_db, "SELECT id FROM reg_key WHERE parent = ?1 AND folded = ?2");
    Statement add(m_db, "INSERT INTO reg_key(parent, name, folded) VALUES (?1, ?2, ?3)");
    RegistryKey key = parent;
    for (std::string_view name : names) {
        const std::string folded = FoldName(name);
        find.Int(1, key).Text(2, folded);
        const int rc = find.Step();
        if (rc == SQLITE_ROW) {
            key = find.ColumnInt(0);
        } else if (rc == SQLITE_DONE && create) {
            add.Int(1, key).Text(2, name).Text(3, folded);
            if (add.Step() != SQLITE_DONE) return 0;
            // Both statements are reset after each use so they can be bound again for the next
            // name.
            g_sqlite->sqlite3_reset(add.get());
            key = g_sqlite->sqlite3_last_insert_rowid(m_db);
        } else {
            return 0;
        }
        g_sqlite->sqlite3_reset(find.get());
    }
    return key;
}

RegistryKey RegistryStore::OpenKey(RegistryKey parent, std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Transaction t(m_db, false);
    return t.ok() ? Walk(parent, path, false) : 0;
}

RegistryKey RegistryStore::CreateKey(RegistryKey parent, std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Transaction t(m_db, true);
    if (!t.ok()) return 0;
    // Keys inserted for a path that later fails are undone, because the transaction is committed
    // only when Walk returns a key.
    RegistryKey key = Walk(parent, path, true);
    return key != 0 && t.Commit() ? key : 0;
}

bool RegistryStore::DeleteTree(RegistryKey parent, std::string_view path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Transaction t(m_db, true);
    if (!t.ok()) return false;
    RegistryKey key = Walk(parent, path, false);
    if (key == 0) return false;
    // An empty path names the parent itself, which stays (a root always does); its subkeys go.
    const bool keepTop = path.empty() || path == "\\" || key <= 7;
    // "tree" is the key and all its descendants; ?2 is excluded, so spared = 0, which no key has,
    // deletes all of them. Values go first, while their keys can still be found.
    Statement values(m_db,
                     "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_key k JOIN tree ON k.parent = tree.id) "
                     "DELETE FROM reg_value WHERE key IN (SELECT id FROM tree WHERE id <> ?2)");
    Statement keys(m_db,
                   "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_key k JOIN tree ON k.parent = tree.id) "
                   "DELETE FROM reg_key WHERE id IN (SELECT id FROM tree WHERE id <> ?2)");
    const RegistryKey spared = keepTop ? key : 0;
    if (values.Int(1, key).Int(2, spared).Step() != SQLITE_DONE) return false;
    if (keys.Int(1, key).Int(2, spared).Step() != SQLITE_DONE) return false;
    return t.Commit();
}

std::optional<std::vector<std::string>> RegistryStore::SubKeys(RegistryKey key) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Transaction t(m_db, false);
    if (!t.ok() || !KeyExists(key)) return std::nullopt;
    // Sorted by folded name, so siblings come out in case-insensitive order; an existing key
    // without subkeys gives an empty list, a missing key or a step error nothing.
    Statement s(m_db, "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY folded, name");
    s.Int(1, key);
    std::vector<std::string> names;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) names.push_back(s.ColumnText(0));
    if (rc != SQLITE_DONE) return std::nullopt;
    return names;
}

std::optional<std::vector<std::string>> RegistryStore::ValueNames(RegistryKey key) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Transaction t(m_db, false);
    if (!t.ok() || !KeyExists(key)) return std::nullopt;
    // In id order, that is the order in which values were first created, since SetValue's upsert
    // keeps an existing row with its id and stored name.
    Statement s(m_db, "SELECT name FROM reg_value WHERE key = ?1 ORDER BY id");
    s.Int(1, key);
    std::vector<std::string> names;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) names.push_back(s.ColumnText(0));
    if (rc != SQLITE_DONE) return std::nullopt;
    return names;
}

std::optional<RegistryStore::Value> RegistryStore::GetValue(RegistryKey key, std::string_view name) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // No transaction: this single statement reads one snapshot. A missing key and a missing value
    // both give nothing.
    Statement s(m_db, "SELECT type, data FROM reg_value WHERE key = ?1 AND folded = ?2");
    s.Int(1, key).Text(2, FoldName(name));
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    Value v;
    v.type = static_cast<uint32_t>(s.ColumnInt(0));
    const auto* p = static_cast<const uint8_t*>(g_sqlite->sqlite3_column_blob(s.get(), 1));
    // An empty value's blob comes back as a null pointer with 0 bytes, which gives an empty
    // vector.
    v.data.assign(p, p + g_sqlite->sqlite3_column_bytes(s.get(), 1));
    return v;
}

bool RegistryStore::SetValue(RegistryKey key, std::string_view name, uint32_t type, const void* data, size_t size) {
    // The name length is checked before locking, so an over-long name fails without touching the
    // database.
    if (name.size() > kRegMaxValueName) return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Transaction t(m_db, true);
    if (!t.ok() || !KeyExists(key)) return false;
    Statement s(m_db,
                "INSERT INTO reg_value(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    // On a folded-name match only type and data are replaced, so the name keeps the letter case it
    // was first written with.
    s.Int(1, key).Text(2, name).Text(3, FoldName(name)).Int(4, type).Blob(5, data, size);
    return s.Step() == SQLITE_DONE && t.Commit();
}

bool RegistryStore::DeleteValue(RegistryKey key, std::string_view name) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Transaction t(m_db, true);
    if (!t.ok()) return false;
    Statement s(m_db, "DELETE FROM reg_value WHERE key = ?1 AND folded = ?2");
    s.Int(1, key).Text(2, FoldName(name));
    // sqlite3_changes makes deleting an absent value report false; the transaction is then rolled
    // back with nothing changed.
    return s.Step() == SQLITE_DONE && g_sqlite->sqlite3_changes(m_db) > 0 && t.Commit();
}

bool RegistryStore::CheckIntegrity() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Unlike the quick_check in Prepare, integrity_check also checks indexes against their tables.
    Statement s(m_db, "PRAGMA integrity_check");
    return s.Step() == SQLITE_ROW && s.ColumnText(0) == "ok";
}

std::string UserRegistryFile() { return RegistryDirectory() + "/registry.db"; }

RegistryStore* UserRegistry() {
    static std::mutex mutex;
    static std::unique_ptr<RegistryStore> store;
    static std::string openedFile;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string file = UserRegistryFile();
    // The store is reused only while the registry file path stays the same; when RegistryDirectory
    // gives another path, the old store is closed and any pointer to it becomes invalid. A failed
    // open leaves store null, so the next call tries again.
    if (store && file == openedFile) return store.get();
    store.reset();
    openedFile = file;
    MakeHostDirectories(RegistryDirectory());
    std::string note;
    store = RegistryStore::Open(file, note);
    if (!note.empty()) std::fprintf(stderr, "kestrel: %s\n", note.c_str());
    return store.get();
}

}  // namespace kestrel
