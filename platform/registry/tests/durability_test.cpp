// RegFlushKey against a power cut: a file layer under SQLite that keeps what each file held at its
// last sync and, on the cut, puts every file back to that, as a disk losing its cache would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/registry/registry.h"
#include "tests/support/child.h"

namespace {

// ---- the power-cut file layer ----

// What each database, log and journal file held when it was last synced (or when first opened).
std::mutex g_mu;
std::map<std::string, std::string> g_durable;
bool g_keepDurable = true;  // false: the layer only counts the syncs of write-ahead logs
std::atomic<int> g_logSyncs{0};
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Laid over the real file, which SQLite allocates right behind it.
struct CutFile {
    sqlite3_file base;
    sqlite3_file* real;
    const std::string* path;  // key of g_durable; null for files that are not kept
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<CutFile*>(f)->real; }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), p, n, off); }
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    return Real(f)->pMethods->xWrite(Real(f), p, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) {
    int rc = Real(f)->pMethods->xSync(Real(f), flags);
    auto* cf = reinterpret_cast<CutFile*>(f);
    if (rc == SQLITE_OK && cf->path && cf->path->ends_with("-wal")) ++g_logSyncs;
    if (rc == SQLITE_OK && cf->path && g_keepDurable) {
        std::lock_guard<std::mutex> lock(g_mu);
        g_durable[*cf->path] = Contents(*cf->path);
    }
    return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int Unlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int CheckReserved(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); }
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), off, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), off, p); }

const sqlite3_io_methods kMethods = {3,          Close,           Read,         Write,       Truncate,
                                     Sync,       FileSize,        Lock,         Unlock,      CheckReserved,
                                     FileControl, SectorSize,     DeviceCharacteristics, ShmMap, ShmLock,
                                     ShmBarrier, ShmUnmap,        Fetch,        Unfetch};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* cf = reinterpret_cast<CutFile*>(f);
    cf->base.pMethods = nullptr;
    cf->real = reinterpret_cast<sqlite3_file*>(cf + 1);
    cf->path = nullptr;
    int rc = g_real->xOpen(g_real, name, cf->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    if (name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL))) {
        std::lock_guard<std::mutex> lock(g_mu);
        // What is on the disk before this process touches a file counts as durable.
        auto it = g_durable.try_emplace(name, Contents(name)).first;
        cf->path = &it->first;
    }
    cf->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_durable.erase(name);  // a file removed stays removed
    }
    return g_real->xDelete(g_real, name, syncDir);
}

// Becomes the default file layer of this process (before its first registry call).
void InstallPowerCutLayer() {
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    g_vfs.zName = "power-cut";
    g_vfs.szOsFile = static_cast<int>(sizeof(CutFile)) + g_real->szOsFile;
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    sqlite3_vfs_register(&g_vfs, 1);
}

// Puts every kept file back to what it held at its last sync.
void CutPower() {
    std::lock_guard<std::mutex> lock(g_mu);
    for (auto& [path, data] : g_durable) std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// ---- the processes ----

HKEY Create() {
    HKEY h = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Power", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    return h;
}

LONG SetDw(HKEY h, const std::u16string& name, DWORD v) {
    return RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
}

std::u16string Name(int i) { return u"v" + std::u16string(1, static_cast<char16_t>(u'0' + i)); }

// The device as it was switched on: a store with one value, closed cleanly.
HU_CHILD(power_prepare) {
    HKEY h = Create();
    return h && SetDw(h, u"seed", 1) == ERROR_SUCCESS ? 0 : 1;
}

// Writes v0..v9 (one call each) and, from another thread's connection, "other"; flushes; writes
// "late"; then the power goes.
HU_CHILD(power_cut) {
    InstallPowerCutLayer();
    HKEY h = Create();
    if (!h) return 1;
    for (int i = 0; i < 10; ++i)
        if (SetDw(h, Name(i), static_cast<DWORD>(i * 3)) != ERROR_SUCCESS) return 2;
    LONG other = ERROR_SUCCESS;
    std::thread([&] { other = SetDw(h, u"other", 77); }).join();
    if (other != ERROR_SUCCESS) return 2;
    if (RegFlushKey(h) != ERROR_SUCCESS) return 3;
    if (SetDw(h, u"late", 1) != ERROR_SUCCESS) return 2;
    CutPower();
    _exit(0);  // nothing more reaches the disk: no close, no checkpoint
}

// Writes to args[0] what the store holds after the restart ("-" for a missing value) and whether
// SQLite finds it sound.
HU_CHILD(power_check) {
    std::string report;
    HKEY h = Create();
    std::u16string names[] = {u"seed", Name(0), Name(1), Name(2), Name(3), Name(4), Name(5),
                              Name(6),  Name(7), Name(8), Name(9), u"other", u"late"};
    for (auto& n : names) {
        DWORD v = 0, cb = sizeof v;
        LONG err = h ? RegQueryValueExW(h, n.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb) : -1;
        report.append(std::string(n.begin(), n.end())).append("=");
        report.append(err == ERROR_SUCCESS ? std::to_string(v) : "-").append(" ");
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open(wce::reg::DatabasePath().c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        report.append("integrity=").append(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::ofstream(args.at(0)) << report;
    return 0;
}

// Writes 3000 values of 200 bytes while the log is long (many times the length after which it is
// copied), waits until the copies have caught up with most of them, and writes to args[0] how
// often the log was synced meanwhile (each copy syncs it once).
HU_CHILD(log_copies) {
    InstallPowerCutLayer();
    g_keepDurable = false;
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\LogCopies", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    const std::string db = wce::reg::DatabasePath();
    const auto before = std::filesystem::file_size(db);
    const std::string blob(200, 'x');
    for (int i = 0; i < 3000; ++i) {
        const std::string n = "v" + std::to_string(i);
        const std::u16string name(n.begin(), n.end());
        if (RegSetValueExW(h, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                           static_cast<DWORD>(blob.size())) != ERROR_SUCCESS)
            return 2;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(600);  // a hang guard only
    while (std::filesystem::file_size(db) <= before + 3000 * blob.size() / 2)
        if (std::chrono::steady_clock::now() > until) return 3;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ofstream(args.at(0)) << g_logSyncs.load();
    _exit(0);  // the count as it stood: no syncs of a closing connection
}

// A log that writers keep long is copied once for each stretch it grows by, not after every write:
// each copy syncs the log, and a copy after each write kept the disk syncing without a break,
// which held up every writer's appends to the log.
TEST(RegDurability, ALongLogIsCopiedAsItGrowsNotAfterEveryWrite) {
    const std::string report = wce::DeviceRoot() + "/log-copies";
    ASSERT_EQ(hu::StartChild("log_copies", {report}).Wait(), 0);
    int syncs = -1;
    std::ifstream(report) >> syncs;
    EXPECT_GE(syncs, 1);
    // 3000 writes make some 6,000 to 9,000 log frames, copied every 1,000: a few copies, each
    // syncing the log once, and a restarted log's header; one copy per write made hundreds.
    EXPECT_LE(syncs, 40);
}

TEST(RegDurability, WritesBeforeAFlushSurviveAPowerCut) {
    // A device root of its own: the cut rewinds its files under any connection still open on them.
    std::filesystem::path root = std::filesystem::path(wce::DeviceRoot()) / "power-root";
    std::filesystem::create_directories(root);
    std::string report = (root / "report").string();
    std::string saved = std::getenv("DEVICE_ROOT");
    setenv("DEVICE_ROOT", root.c_str(), 1);  // for the children only
    int prepared = hu::StartChild("power_prepare").Wait();
    int cut = hu::StartChild("power_cut").Wait();
    int checked = hu::StartChild("power_check", {report}).Wait();
    setenv("DEVICE_ROOT", saved.c_str(), 1);
    ASSERT_EQ(prepared, 0);
    ASSERT_EQ(cut, 0);
    ASSERT_EQ(checked, 0);
    // "late" was never synced: the model does drop what did not reach the disk.
    EXPECT_EQ(Contents(report), "seed=1 v0=0 v1=3 v2=6 v3=9 v4=12 v5=15 v6=18 v7=21 v8=24 v9=27 other=77 late=- "
                                "integrity=ok");
}

// Writes never copy the write-ahead log into the database themselves; the process's checkpoint
// thread does, while the writer's connection stays open (without it, the database file would not
// grow until the last connection closed).
TEST(RegDurability, TheLogIsCopiedIntoTheDatabaseWhileTheWriterStaysOpen) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Log", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                              nullptr),
              ERROR_SUCCESS);
    const std::string db = wce::reg::DatabasePath();
    const auto before = std::filesystem::file_size(db);
    const std::string blob(200, 'x');
    for (int i = 0; i < 3000; ++i) {
        const std::string n = "v" + std::to_string(i);
        const std::u16string name(n.begin(), n.end());
        ASSERT_EQ(RegSetValueExW(h, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                                 static_cast<DWORD>(blob.size())),
                  ERROR_SUCCESS);
    }
    // A hang guard only: the copy follows the writes at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    const auto copied = before + 3000 * blob.size() / 2;  // most of the values: the last log frames may stay
    while (std::filesystem::file_size(db) <= copied && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(std::filesystem::file_size(db), copied);
    RegCloseKey(h);
}

}  // namespace
