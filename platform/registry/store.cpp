// The registry's SQLite store: schema, per-thread connections, and the key and value queries.
#include "platform/registry/store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/core/devroot.h"
#include "platform/registry/registry.h"
#include "platform/registry/write_gate.h"

namespace wce::reg {
std::string DatabasePath() { return wce::SystemDir() + "/registry.db"; }
}  // namespace wce::reg

namespace wce::reg::store {
namespace {

// 2: every sub-key and value has its place in its key's creation order (pos, from 0 with no gap),
// so that the index-th item is found by one index step.
constexpr int kSchemaVersion = 2;
constexpr int kBusyTimeoutMs = 5000;
// Write-ahead log frames after which a writer copies the log into the database (SQLite's default).
constexpr int kCheckpointFrames = 1000;

// Rows of the meta table: RegFlushKey's counter, and the count of delete transactions (an
// enumeration cursor stays valid while it is unchanged).
constexpr int kMetaFlushes = 1;
constexpr int kMetaDeletes = 2;

// keys: AUTOINCREMENT so a deleted key's id is never given to a new key (a handle to the deleted key
// must keep failing). Names are UTF-16 blobs; "folded" is the name as compared.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " pos INTEGER,"
    " UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " pos INTEGER,"
    " UNIQUE(key, folded));"
    "CREATE TABLE IF NOT EXISTS meta(k INTEGER PRIMARY KEY, v INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO meta(k, v) VALUES(1, 0);";

// Sub-keys and values of one key in creation order, for enumeration. Added to stores made before
// them when they are opened; the schema version stays, as older stores differ in nothing else.
const char* const kIndexes =
    "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, id);"
    "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key, id);"
    "CREATE INDEX IF NOT EXISTS keys_by_pos ON keys(parent, pos);"
    "CREATE INDEX IF NOT EXISTS vals_by_pos ON vals(key, pos);";

// A store of version 1 gets the places of its items, numbered in creation order.
const char* const kAddPlaces =
    "ALTER TABLE keys ADD COLUMN pos INTEGER;"
    "ALTER TABLE vals ADD COLUMN pos INTEGER;"
    "UPDATE keys SET pos = t.r FROM (SELECT id, row_number() OVER (PARTITION BY parent ORDER BY id) - 1 AS r "
    "FROM keys) AS t WHERE t.id = keys.id;"
    "UPDATE vals SET pos = t.r FROM (SELECT id, row_number() OVER (PARTITION BY key ORDER BY id) - 1 AS r "
    "FROM vals) AS t WHERE t.id = vals.id;";

LONG MapErr(int rc, bool write) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return ERROR_SUCCESS;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ERROR_REGISTRY_CORRUPT;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_CANTOPEN:
            return ERROR_CANTOPEN;
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_TOOBIG:
            return ERROR_INVALID_PARAMETER;
        default:
            return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// The process's checkpoint thread: copies the write-ahead log into the database when a writer
// found it long, on a connection of its own. A passive checkpoint holds up no writer or reader,
// and the log keeps every committed write until it is copied, so leaving the copy to this thread
// changes nothing a write guarantees. Started on first use; a forked child starts its own. Its
// state is never freed: the thread may still wait on it while the process exits.
struct Checkpointer {
    std::mutex mu;
    std::condition_variable cv;
    std::string path;  // the store to checkpoint next; empty: nothing asked
    pid_t pid = 0;

    static void Run(Checkpointer* self) {
        sqlite3* db = nullptr;
        std::string open;
        std::unique_lock lk(self->mu);
        for (;;) {
            self->cv.wait(lk, [self] { return !self->path.empty(); });
            std::string path = std::move(self->path);
            self->path.clear();
            lk.unlock();
            if (!db || path != open) {
                if (db) sqlite3_close(db);
                db = nullptr;
                open = path;
                if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                    SQLITE_OK) {
                    sqlite3_close(db);
                    db = nullptr;
                }
                // A connection that has read nothing has not opened the log yet, and its checkpoint
                // would copy nothing: read once first.
                if (db) {
                    sqlite3_busy_timeout(db, kBusyTimeoutMs);
                    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
                }
            }
            if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lk.lock();
        }
    }
};

void RequestCheckpoint() {
    static std::mutex startMu;
    static Checkpointer* cp = nullptr;
    Checkpointer* c;
    {
        std::lock_guard lk(startMu);
        if (!cp || cp->pid != getpid()) {
            // First request of this process (or of a forked child, which has no thread: the
            // parent's state is left as it is).
            auto* fresh = new Checkpointer;
            fresh->pid = getpid();
            try {
                std::thread(&Checkpointer::Run, fresh).detach();
            } catch (const std::system_error&) {
                delete fresh;
                return;  // no thread now: the log is copied at a later request
            }
            cp = fresh;
        }
        c = cp;
    }
    {
        std::lock_guard lk(c->mu);
        c->path = DatabasePath();
    }
    c->cv.notify_one();
}

// One connection of one thread of one process (a connection never crosses a fork).
class Conn {
public:
    ~Conn() {
        if (!db_ || pid_ != getpid()) return;
        for (auto& [sql, st] : cache_) sqlite3_finalize(st);
        sqlite3_close(db_);
    }

    LONG Open() {
        pid_ = getpid();
        std::string path = DatabasePath();
        int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) return MapErr(rc, true);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // The log is copied into the database by the writer after it has left the write gate (see
        // AfterWrite), not inside its commit, so that the copy holds up no other writer.
        sqlite3_wal_hook(db_, &Conn::WalHook, this);
        rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return MapErr(rc, true);
        int version = 0;
        if ((rc = UserVersion(&version)) != SQLITE_OK) return MapErr(rc, false);
        if (version == kSchemaVersion) {
            EnsureIndexes();
            return ERROR_SUCCESS;
        }
        if (version > kSchemaVersion) return ERROR_REGISTRY_CORRUPT;  // written by a newer layer
        // First use of this root's store: create it, or bring an older one up to this version
        // (another process may be doing the same).
        gate::Pass pass;
        if ((rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) != SQLITE_OK) return MapErr(rc, true);
        rc = UserVersion(&version);
        if (rc == SQLITE_OK && version == 0) rc = CreateSchema();
        if (rc == SQLITE_OK && version == 1) rc = AddPlaces();
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return MapErr(rc, true);
        }
        return ERROR_SUCCESS;
    }

    // A prepared statement kept for the connection's life; nullptr on failure (see LastError).
    sqlite3_stmt* Prepare(const char* sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) return nullptr;
        cache_.emplace(sql, st);
        return st;
    }

    // After a write, outside the gate: once the log has grown long, has it copied into the
    // database by the process's checkpoint thread, so that the copy and its syncs are no part of
    // any write call. While writers keep the log busy a copy rarely catches up with it and the log
    // stays long: a copy is asked again only when the log has grown by as much again since the
    // last one this connection asked for (or has started over), never after each write, whose
    // syncs of the log would otherwise follow one another and hold up every writer's appends.
    void AfterWrite() {
        const int frames = walFrames_;
        if (frames < askedAtFrames_) askedAtFrames_ = 0;  // the log started over since
        if (frames < kCheckpointFrames || (askedAtFrames_ && frames - askedAtFrames_ < kCheckpointFrames)) return;
        askedAtFrames_ = frames;
        RequestCheckpoint();
    }

    int LastError() const { return sqlite3_errcode(db_); }
    sqlite3* Db() const { return db_; }
    pid_t Pid() const { return pid_; }
    void Abandon() {  // inherited through fork: never touch the parent's connection
        db_ = nullptr;
        cache_.clear();
    }

private:
    static int WalHook(void* self, sqlite3*, const char*, int frames) {
        static_cast<Conn*>(self)->walFrames_ = frames;
        return SQLITE_OK;
    }

    // The enumeration indexes, for a store made before them. Without them enumeration still works
    // (only slower), so a store that cannot take them now is used as it is.
    void EnsureIndexes() {
        sqlite3_stmt* st = nullptr;
        int have = 0;
        if (sqlite3_prepare_v2(db_,
                               "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                               "('keys_by_parent', 'vals_by_key', 'keys_by_pos', 'vals_by_pos')",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            have = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        if (have == 4) return;
        gate::Pass pass;
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
        if (sqlite3_exec(db_, kIndexes, nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    int UserVersion(int* version) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                *version = sqlite3_column_int(st, 0);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
        return rc;
    }

    int AddPlaces() {
        int rc = sqlite3_exec(db_, kAddPlaces, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, kIndexes, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        return sqlite3_exec(db_, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), nullptr, nullptr,
                            nullptr);
    }

    int CreateSchema() {
        int rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db_, kIndexes, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        static const struct {
            KeyId id;
            std::u16string_view name;
        } roots[] = {{kClassesRoot, u"HKEY_CLASSES_ROOT"},
                     {kCurrentUser, u"HKEY_CURRENT_USER"},
                     {kLocalMachine, u"HKEY_LOCAL_MACHINE"},
                     {kUsers, u"HKEY_USERS"}};
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db_, "INSERT OR IGNORE INTO keys(id, parent, name, folded, pos) "
                                "VALUES(?1, 0, ?2, ?3, (SELECT count(*) FROM keys WHERE parent = 0))", -1,
                                &st, nullptr);
        for (auto& r : roots) {
            if (rc != SQLITE_OK) break;
            std::u16string folded = Fold(r.name);
            sqlite3_bind_int64(st, 1, r.id);
            sqlite3_bind_blob(st, 2, r.name.data(), static_cast<int>(r.name.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_blob(st, 3, folded.data(), static_cast<int>(folded.size() * 2), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) return rc;
        return sqlite3_exec(db_, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), nullptr, nullptr,
                            nullptr);
    }

    sqlite3* db_ = nullptr;
    pid_t pid_ = 0;
    int walFrames_ = 0;       // frames in the log after this connection's last commit
    int askedAtFrames_ = 0;   // frames in the log when this connection last asked for a copy (0: none since it started over)
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

// The calling thread's connection, opened on first use.
LONG GetConn(Conn** out) {
    thread_local std::unique_ptr<Conn> conn;
    if (conn && conn->Pid() != getpid()) {
        conn->Abandon();
        conn.reset();
    }
    if (!conn) {
        auto c = std::make_unique<Conn>();
        LONG err = c->Open();
        if (err != ERROR_SUCCESS) return err;
        conn = std::move(c);
    }
    *out = conn.get();
    return ERROR_SUCCESS;
}

// A cached statement in use; reset when the query goes out of scope.
class Query {
public:
    Query(Conn& c, const char* sql) : conn_(c), st_(c.Prepare(sql)) {}
    ~Query() {
        if (st_) {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool Ok() const { return st_ != nullptr; }
    LONG PrepareError(bool write) const { return MapErr(conn_.LastError(), write); }
    void Int(int i, std::int64_t v) { sqlite3_bind_int64(st_, i, v); }
    void Blob(int i, const void* p, size_t n) {
        static const char empty = 0;  // a zero-length blob must not bind as NULL
        sqlite3_bind_blob(st_, i, n ? p : &empty, static_cast<int>(n), SQLITE_TRANSIENT);
    }
    void Name(int i, std::u16string_view s) { Blob(i, s.data(), s.size() * sizeof(char16_t)); }
    int Step() { return sqlite3_step(st_); }

    std::int64_t ColInt(int c) { return sqlite3_column_int64(st_, c); }
    std::string ColBlob(int c) {
        const void* p = sqlite3_column_blob(st_, c);
        int n = sqlite3_column_bytes(st_, c);
        return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    std::u16string ColName(int c) {
        std::string b = ColBlob(c);
        std::u16string s(b.size() / 2, u'\0');
        if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
        return s;
    }

private:
    Conn& conn_;
    sqlite3_stmt* st_;
};

// A write in its turn: holds a place in the write gate for its lifetime, then lets the connection
// tidy the log. Statements of the write must end before it does.
class WriteScope {
public:
    explicit WriteScope(Conn& c) : conn_(c) {}
    ~WriteScope() {
        pass_.reset();
        conn_.AfterWrite();
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

private:
    Conn& conn_;
    std::optional<gate::Pass> pass_{std::in_place};
};

// One write transaction taken at once (BEGIN IMMEDIATE) in its turn, rolled back unless committed.
class WriteTxn {
public:
    explicit WriteTxn(Conn& c) : conn_(c) {}
    ~WriteTxn() {
        if (active_) Run("ROLLBACK");
    }
    LONG Begin() {
        scope_.emplace(conn_);
        int rc = Run("BEGIN IMMEDIATE");
        active_ = rc == SQLITE_DONE;
        return active_ ? LONG(ERROR_SUCCESS) : MapErr(rc, true);
    }
    LONG Commit() {
        int rc = Run("COMMIT");
        if (rc != SQLITE_DONE) return MapErr(rc, true);
        active_ = false;
        return ERROR_SUCCESS;
    }

private:
    int Run(const char* sql) {
        Query q(conn_, sql);
        if (!q.Ok()) return conn_.LastError();
        return q.Step();
    }
    Conn& conn_;
    std::optional<WriteScope> scope_;  // left once the destructor's rollback has run
    bool active_ = false;
};

// A read transaction: the statements inside see one snapshot of the store.
class ReadTxn {
public:
    explicit ReadTxn(Conn& c) : conn_(c) {}
    ~ReadTxn() {
        if (active_) Run("COMMIT");
    }
    LONG Begin() {
        int rc = Run("BEGIN");
        active_ = rc == SQLITE_DONE;
        return active_ ? LONG(ERROR_SUCCESS) : MapErr(rc, false);
    }

private:
    int Run(const char* sql) {
        Query q(conn_, sql);
        if (!q.Ok()) return conn_.LastError();
        return q.Step();
    }
    Conn& conn_;
    bool active_ = false;
};

LONG StepDone(Query& q, bool write) {
    int rc = q.Step();
    return rc == SQLITE_DONE ? LONG(ERROR_SUCCESS) : MapErr(rc, write);
}

// ERROR_SUCCESS when the key exists, ERROR_KEY_DELETED when not.
LONG KeyExists(Conn& c, KeyId key) {
    Query q(c, "SELECT 1 FROM keys WHERE id = ?1");
    if (!q.Ok()) return q.PrepareError(false);
    q.Int(1, key);
    int rc = q.Step();
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? LONG(ERROR_KEY_DELETED) : MapErr(rc, false);
}

// The error for a row that was not found: the key itself is gone, or only the item is missing.
LONG Missing(Conn& c, KeyId key, LONG notFound) {
    LONG err = KeyExists(c, key);
    return err == ERROR_SUCCESS ? notFound : err;
}

// Counts a delete transaction (inside it): enumeration cursors taken before it are no longer valid.
LONG CountDelete(Conn& c) {
    Query q(c, "INSERT INTO meta(k, v) VALUES(?1, 1) ON CONFLICT(k) DO UPDATE SET v = v + 1");
    if (!q.Ok()) return q.PrepareError(true);
    q.Int(1, kMetaDeletes);
    return StepDone(q, true);
}

// Moves the items after a deleted one's place up by one (inside the delete's transaction).
LONG ClosePlace(Conn& c, const char* sql, KeyId key, std::int64_t pos) {
    Query q(c, sql);
    if (!q.Ok()) return q.PrepareError(true);
    q.Int(1, key);
    q.Int(2, pos);
    return StepDone(q, true);
}

LONG FindChild(Conn& c, KeyId parent, const std::u16string& folded, KeyId* out) {
    Query q(c, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    if (!q.Ok()) return q.PrepareError(false);
    q.Int(1, parent);
    q.Name(2, folded);
    int rc = q.Step();
    if (rc == SQLITE_ROW) {
        *out = q.ColInt(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? LONG(ERROR_FILE_NOT_FOUND) : MapErr(rc, false);
}

LONG ValidComponents(const std::vector<std::u16string_view>& parts) {
    for (auto p : parts)
        if (p.size() > WCE_REG_MAX_KEY_NAME) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// Walks the components below base, creating missing ones when create is set (inside a write
// transaction).
LONG Walk(Conn& c, KeyId base, const std::vector<std::u16string_view>& parts, bool create, KeyId* out,
          bool* created) {
    if (created) *created = false;
    KeyId cur = base;
    bool first = true;
    for (auto part : parts) {
        std::u16string folded = Fold(part);
        KeyId next = 0;
        LONG err = FindChild(c, cur, folded, &next);
        if (err == ERROR_FILE_NOT_FOUND) {
            if (first) {
                LONG e = KeyExists(c, base);
                if (e != ERROR_SUCCESS) return e;
            }
            if (!create) return ERROR_FILE_NOT_FOUND;
            Query q(c,
                    "INSERT INTO keys(parent, name, folded, pos) "
                    "VALUES(?1, ?2, ?3, (SELECT coalesce(max(pos) + 1, 0) FROM keys WHERE parent = ?1))");
            if (!q.Ok()) return q.PrepareError(true);
            q.Int(1, cur);
            q.Name(2, part);
            q.Name(3, folded);
            if ((err = StepDone(q, true)) != ERROR_SUCCESS) return err;
            next = sqlite3_last_insert_rowid(c.Db());
            if (created) *created = true;
        } else if (err != ERROR_SUCCESS) {
            return err;
        }
        cur = next;
        first = false;
    }
    if (parts.empty()) {
        LONG e = KeyExists(c, base);
        if (e != ERROR_SUCCESS) return e;
    }
    *out = cur;
    return ERROR_SUCCESS;
}

}  // namespace

LONG CheckKey(KeyId key) {
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    return KeyExists(*c, key);
}

LONG OpenPath(KeyId base, std::u16string_view path, KeyId* out) {
    auto parts = SplitPath(path);
    if (LONG err = ValidComponents(parts)) return err;
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    return Walk(*c, base, parts, false, out, nullptr);
}

LONG CreatePath(KeyId base, std::u16string_view path, KeyId* out, bool* created) {
    auto parts = SplitPath(path);
    if (LONG err = ValidComponents(parts)) return err;
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    *created = false;
    LONG err = Walk(*c, base, parts, false, out, nullptr);
    if (err != ERROR_FILE_NOT_FOUND) return err;  // found, or a real failure
    WriteTxn txn(*c);
    if ((err = txn.Begin()) != ERROR_SUCCESS) return err;
    if ((err = Walk(*c, base, parts, true, out, created)) != ERROR_SUCCESS) return err;
    return txn.Commit();
}

LONG DeleteTree(KeyId key) {
    if (IsRoot(key)) return ERROR_ACCESS_DENIED;
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    WriteTxn txn(*c);
    LONG err = txn.Begin();
    if (err != ERROR_SUCCESS) return err;
    if ((err = KeyExists(*c, key)) != ERROR_SUCCESS) return err == ERROR_KEY_DELETED ? LONG(ERROR_FILE_NOT_FOUND) : err;
    KeyId parent = 0;
    std::int64_t pos = 0;
    {
        Query q(*c, "SELECT parent, pos FROM keys WHERE id = ?1");
        if (!q.Ok()) return q.PrepareError(false);
        q.Int(1, key);
        int rc = q.Step();
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? LONG(ERROR_FILE_NOT_FOUND) : MapErr(rc, false);
        parent = q.ColInt(0);
        pos = q.ColInt(1);
    }
    static const char* const kDeletes[] = {
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
        "DELETE FROM vals WHERE key IN sub",
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) "
        "DELETE FROM keys WHERE id IN sub",
    };
    for (const char* sql : kDeletes) {
        Query q(*c, sql);
        if (!q.Ok()) return q.PrepareError(true);
        q.Int(1, key);
        if ((err = StepDone(q, true)) != ERROR_SUCCESS) return err;
    }
    if ((err = ClosePlace(*c, "UPDATE keys SET pos = pos - 1 WHERE parent = ?1 AND pos > ?2", parent, pos)) !=
        ERROR_SUCCESS)
        return err;
    if ((err = CountDelete(*c)) != ERROR_SUCCESS) return err;
    return txn.Commit();
}

LONG GetValue(KeyId key, std::u16string_view name, Value* out) {
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    std::u16string folded = Fold(name);
    Query q(*c, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
    if (!q.Ok()) return q.PrepareError(false);
    q.Int(1, key);
    q.Name(2, folded);
    int rc = q.Step();
    if (rc == SQLITE_ROW) {
        out->name = q.ColName(0);
        out->type = static_cast<DWORD>(q.ColInt(1));
        out->data = q.ColBlob(2);
        return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE) return MapErr(rc, false);
    return Missing(*c, key, ERROR_FILE_NOT_FOUND);
}

namespace {

// One statement: written only while the key exists; an existing value keeps its spelling and its
// place in the enumeration (a new one comes last: its id is above every id in use).
const char* const kSetValueSql =
    "INSERT INTO vals(key, name, folded, type, data, pos) "
    "SELECT ?1, ?2, ?3, ?4, ?5, (SELECT coalesce(max(pos) + 1, 0) FROM vals WHERE key = ?1) "
    "WHERE EXISTS(SELECT 1 FROM keys WHERE id = ?1) "
    "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";

// Writes one value; *failed tells a failed statement from a missing key.
LONG Upsert(Conn& c, KeyId key, std::u16string_view name, DWORD type, const void* data, size_t size, bool* failed) {
    *failed = true;
    Query q(c, kSetValueSql);
    if (!q.Ok()) return q.PrepareError(true);
    q.Int(1, key);
    q.Name(2, name);
    q.Name(3, Fold(name));
    q.Int(4, type);
    q.Blob(5, data, size);
    if (LONG err = StepDone(q, true)) return err;
    *failed = false;
    return sqlite3_changes(c.Db()) > 0 ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG Upsert(Conn& c, const gate::Write& w, bool* failed) {
    return Upsert(c, w.key, w.name, w.type, w.data.data(), w.data.size(), failed);
}

// Makes the value writes offered through the gate, in the order given: a group in one transaction,
// each write with its own result. Should the group fail as a whole (a full disk, say), it is rolled
// back and each write made alone, so that one write's failure is no other's.
class GroupMaker final : public gate::Maker {
public:
    explicit GroupMaker(Conn& c) : c_(c) {}

    void Make(const std::vector<gate::Write>& group, std::vector<std::int32_t>& results) override {
        if (group.size() > 1 && Together(group, results)) return;
        bool failed;
        for (size_t i = 0; i < group.size(); ++i) results[i] = Upsert(c_, group[i], &failed);
    }

private:
    bool Together(const std::vector<gate::Write>& group, std::vector<std::int32_t>& results) {
        if (Run("BEGIN IMMEDIATE") != SQLITE_DONE) return false;
        bool failed = false;
        for (size_t i = 0; i < group.size() && !failed; ++i) results[i] = Upsert(c_, group[i], &failed);
        if (!failed && Run("COMMIT") == SQLITE_DONE) return true;
        Run("ROLLBACK");
        return false;
    }

    int Run(const char* sql) {
        Query q(c_, sql);
        if (!q.Ok()) return c_.LastError();
        return q.Step();
    }

    Conn& c_;
};

}  // namespace

LONG SetValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size) {
    if (name.size() > WCE_REG_MAX_VALUE_NAME || size > WCE_REG_MAX_DATA) return ERROR_INVALID_PARAMETER;
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    if (!c->Prepare(kSetValueSql)) return MapErr(c->LastError(), true);  // compiled before the turn, not in it
    bool failed;
    if (!gate::Fits(name.size(), size)) {
        WriteScope turn(*c);
        return Upsert(*c, key, name, type, data, size, &failed);
    }
    // Offered to the group: made by whichever writer holds the head, this one or another.
    gate::Write w;
    w.key = key;
    w.type = type;
    w.name.assign(name);
    if (size) w.data.assign(reinterpret_cast<const char*>(data), size);
    GroupMaker maker(*c);
    bool done;
    LONG err;
    {
        gate::Pass pass(w, maker);
        done = pass.Done();
        err = pass.Result();
    }
    if (!done) err = Upsert(*c, w, &failed);  // the gate could not have it made: alone
    c->AfterWrite();
    return err;
}

LONG DeleteValue(KeyId key, std::u16string_view name) {
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    std::u16string folded = Fold(name);
    WriteTxn txn(*c);
    LONG err = txn.Begin();
    if (err != ERROR_SUCCESS) return err;
    std::int64_t pos = -1;
    {
        Query q(*c, "DELETE FROM vals WHERE key = ?1 AND folded = ?2 RETURNING pos");
        if (!q.Ok()) return q.PrepareError(true);
        q.Int(1, key);
        q.Name(2, folded);
        int rc = q.Step();
        if (rc == SQLITE_ROW) {
            pos = q.ColInt(0);
            rc = q.Step();
        }
        if (rc != SQLITE_DONE) return MapErr(rc, true);
    }
    if (pos < 0) return Missing(*c, key, ERROR_FILE_NOT_FOUND);
    if ((err = ClosePlace(*c, "UPDATE vals SET pos = pos - 1 WHERE key = ?1 AND pos > ?2", key, pos)) != ERROR_SUCCESS)
        return err;
    if ((err = CountDelete(*c)) != ERROR_SUCCESS) return err;
    return txn.Commit();
}

namespace {

// The three ways to one item of an enumeration; columns: row id, then the item's own.
struct EnumSql {
    const char* atIndex;   // ?2: index (the item's place)
    const char* atRow;     // ?2: the cursor's row, asked for again
    const char* afterRow;  // ?2: the cursor's row; the next one
};
constexpr EnumSql kKeyEnum = {
    "SELECT id, name FROM keys WHERE parent = ?1 AND pos = ?2",
    "SELECT id, name FROM keys WHERE parent = ?1 AND id = ?2",
    "SELECT id, name FROM keys WHERE parent = ?1 AND id > ?2 ORDER BY id LIMIT 1",
};
constexpr EnumSql kValueEnum = {
    "SELECT id, name, type, data FROM vals WHERE key = ?1 AND pos = ?2",
    "SELECT id, name, type, data FROM vals WHERE key = ?1 AND id = ?2",
    "SELECT id, name, type, data FROM vals WHERE key = ?1 AND id > ?2 ORDER BY id LIMIT 1",
};

// The index-th item of a key in creation order. New items always come last (ids only grow) and
// updates keep their row, so while no delete has happened since the cursor was taken, the item at
// index i+1 is the row after the cursor's: one index step instead of a walk over the first i.
template <typename Take>
LONG EnumAt(Conn& c, const EnumSql& sql, KeyId key, DWORD index, EnumCursor* cursor, Take take) {
    ReadTxn txn(c);
    if (LONG err = txn.Begin()) return err;
    std::int64_t deletes = 0;
    {
        Query q(c, "SELECT coalesce((SELECT v FROM meta WHERE k = ?1), 0)");
        if (!q.Ok()) return q.PrepareError(false);
        q.Int(1, kMetaDeletes);
        int rc = q.Step();
        if (rc != SQLITE_ROW) return MapErr(rc, false);
        deletes = q.ColInt(0);
    }
    const char* text = sql.atIndex;
    std::int64_t arg = index;
    if (cursor && cursor->key == key && cursor->deletes == deletes && cursor->row != 0) {
        if (index == cursor->index) {
            text = sql.atRow;
            arg = cursor->row;
        } else if (index == cursor->index + 1) {
            text = sql.afterRow;
            arg = cursor->row;
        }
    }
    Query q(c, text);
    if (!q.Ok()) return q.PrepareError(false);
    q.Int(1, key);
    q.Int(2, arg);
    int rc = q.Step();
    if (rc == SQLITE_ROW) {
        take(q);
        if (cursor) *cursor = EnumCursor{key, deletes, index, q.ColInt(0)};
        return ERROR_SUCCESS;
    }
    if (cursor) *cursor = EnumCursor{};
    if (rc != SQLITE_DONE) return MapErr(rc, false);
    return Missing(c, key, ERROR_NO_MORE_ITEMS);
}

}  // namespace

LONG EnumKey(KeyId key, DWORD index, std::u16string* name, EnumCursor* cursor) {
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    return EnumAt(*c, kKeyEnum, key, index, cursor, [&](Query& q) { *name = q.ColName(1); });
}

LONG EnumValue(KeyId key, DWORD index, Value* out, EnumCursor* cursor) {
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    return EnumAt(*c, kValueEnum, key, index, cursor, [&](Query& q) {
        out->name = q.ColName(1);
        out->type = static_cast<DWORD>(q.ColInt(2));
        out->data = q.ColBlob(3);
    });
}

LONG QueryInfo(KeyId key, KeyInfo* out) {
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    if (LONG err = KeyExists(*c, key)) return err;
    {
        Query q(*c, "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?1");
        if (!q.Ok()) return q.PrepareError(false);
        q.Int(1, key);
        int rc = q.Step();
        if (rc != SQLITE_ROW) return MapErr(rc, false);
        out->subKeys = static_cast<DWORD>(q.ColInt(0));
        out->maxSubKeyLen = static_cast<DWORD>(q.ColInt(1) / 2);
    }
    Query q(*c,
            "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) FROM vals WHERE key = ?1");
    if (!q.Ok()) return q.PrepareError(false);
    q.Int(1, key);
    int rc = q.Step();
    if (rc != SQLITE_ROW) return MapErr(rc, false);
    out->values = static_cast<DWORD>(q.ColInt(0));
    out->maxValueNameLen = static_cast<DWORD>(q.ColInt(1) / 2);
    out->maxDataLen = static_cast<DWORD>(q.ColInt(2));
    return ERROR_SUCCESS;
}

LONG Flush() {
    Conn* c;
    if (LONG err = GetConn(&c)) return err;
    // A commit made with synchronous=FULL syncs the whole write-ahead log, and with it every frame
    // committed before it by any process; frames already moved into the database file were synced
    // by that checkpoint.
    auto run = [&](const char* sql) {
        Query q(*c, sql);
        if (!q.Ok()) return q.PrepareError(true);
        return StepDone(q, true);
    };
    LONG err = run("PRAGMA synchronous=FULL");
    if (err != ERROR_SUCCESS) return err;
    {
        WriteTxn txn(*c);
        if ((err = txn.Begin()) == ERROR_SUCCESS) {
            Query q(*c, "UPDATE meta SET v = v + 1 WHERE k = ?1");
            if (q.Ok()) {
                q.Int(1, kMetaFlushes);
                err = StepDone(q, true);
            } else {
                err = q.PrepareError(true);
            }
        }
        if (err == ERROR_SUCCESS) err = txn.Commit();
    }
    LONG restore = run("PRAGMA synchronous=NORMAL");
    return err != ERROR_SUCCESS ? err : restore;
}

}  // namespace wce::reg::store
