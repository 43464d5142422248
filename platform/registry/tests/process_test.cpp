// The registry across processes: writes seen at once, flushed values surviving kill -9, no lost writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/registry/registry.h"
#include "tests/support/child.h"

namespace {

// Widens byte by byte, one UTF-16 unit for each char, which is right only for ASCII. The callers
// here pass digits and plain names.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Opens the key or makes it, folding every failure into nullptr so that children can turn it into
// an exit code and tests can assert on it. The caller closes the handle.
HKEY Create(const char16_t* path) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return h;
}

LONG SetDw(HKEY h, const std::u16string& name, DWORD v) {
    return RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
}

// cb goes in as the room at v, four bytes, so a longer stored value comes back as an error instead
// of running past v. The stored type is not asked for.
LONG GetDw(HKEY h, const std::u16string& name, DWORD* v) {
    DWORD cb = sizeof *v;
    return RegQueryValueExW(h, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(v), &cb);
}

// WriterName(2, 17) gives w2_17. The writing child and the checking test both build names here, so
// the two sides cannot drift apart.
std::u16string WriterName(int writer, int i) {
    return U16(std::string("w").append(std::to_string(writer)).append("_").append(std::to_string(i)));
}

std::string ProgressPath() { return wce::DeviceRoot() + "/progress"; }

// Writes args[0] under Software\Cross\Value and exits.
HU_CHILD(write_value) {
    HKEY h = Create(u"Software\\Cross");
    if (!h) return 1;
    LONG err = SetDw(h, u"Value", static_cast<DWORD>(std::stoul(args.at(0))));
    RegCloseKey(h);
    return err == ERROR_SUCCESS ? 0 : 2;
}

// Exits 0 when Software\Cross\Value reads as args[0].
HU_CHILD(expect_value) {
    HKEY h;
    // The key and value names are spelled in another case than write_value uses, so this also
    // needs lookups to ignore case.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\cross", 0, KEY_READ, &h) != ERROR_SUCCESS) return 1;
    DWORD v = 0;
    LONG err = GetDw(h, u"value", &v);
    RegCloseKey(h);
    return err == ERROR_SUCCESS && v == std::stoul(args.at(0)) ? 0 : 2;
}

// Writes v<i> = i*7 and t<i> = text, flushes, then records i as flushed; forever.
HU_CHILD(flush_writer) {
    HKEY h = Create(u"Software\\Durable");
    if (!h) return 1;
    // Opened without O_TRUNC: the parent removes any old file before it starts this child.
    int fd = open(ProgressPath().c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return 1;
    // No end condition: only a failed call or the parent's kill stops the loop. Round 150 stores
    // v150 = 1050 and t150 = "text-150".
    for (std::uint32_t i = 0;; ++i) {
        std::u16string idx = U16(std::to_string(i));
        std::u16string text = u"text-" + idx;
        if (SetDw(h, u"v" + idx, i * 7) != ERROR_SUCCESS) return 2;
        // The size counts the terminator and is in bytes: "text-0" is 6 units, so (6 + 1) * 2 =
        // 14.
        if (RegSetValueExW(h, (u"t" + idx).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * 2)) != ERROR_SUCCESS)
            return 2;
        // The flush has to succeed before i is recorded. The other way round, a kill between the
        // two would leave the parent expecting values that were never flushed.
        if (RegFlushKey(HKEY_LOCAL_MACHINE) != ERROR_SUCCESS) return 3;
        // Offset 0 each time, so the file holds just the latest i. No fsync is needed, since
        // written file data outlives the death of the process that wrote it.
        if (pwrite(fd, &i, sizeof i, 0) != sizeof i) return 4;
        // Unflushed writes keep going too, so the kill may land in any of them.
        if (SetDw(h, u"scratch", i) != ERROR_SUCCESS) return 2;
    }
}

// Writes args[1] distinct values w<args[0]>_<i> into one shared key.
HU_CHILD(many_writer) {
    int id = std::stoi(args.at(0)), count = std::stoi(args.at(1));
    HKEY h = Create(u"Software\\Busy\\Shared");
    if (!h) return 1;
    for (int i = 0; i < count; ++i) {
        // Writer 3 stores 300017 under w3_17. With ids and counts this small no two values are
        // equal, so one stored under another's name would show.
        if (SetDw(h, WriterName(id, i), static_cast<DWORD>(id * 100000 + i)) !=
            ERROR_SUCCESS)
            return 2;
    }
    RegCloseKey(h);
    return 0;
}

// Exits 0 when every call fails with ERROR_REGISTRY_CORRUPT (the root's store is not a database).
HU_CHILD(expect_corrupt) {
    HKEY h;
    DWORD cb = 0;
    LONG create = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, nullptr, 0, 0, nullptr, &h, nullptr);
    LONG query = RegQueryValueExW(HKEY_LOCAL_MACHINE, u"X", nullptr, nullptr, nullptr, &cb);
    return create == ERROR_REGISTRY_CORRUPT && query == ERROR_REGISTRY_CORRUPT ? 0 : 1;
}

TEST(RegProcess, AWriteIsSeenByOtherProcessesAtOnce) {
    // This process keeps its key open and its connection warm across the other writers.
    HKEY h = Create(u"Software\\Cross");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(SetDw(h, u"Value", 1), ERROR_SUCCESS);
    ASSERT_EQ(hu::StartChild("expect_value", {"1"}).Wait(), 0);
    for (DWORD v : {2u, 3u}) {
        // Waiting for the child to exit fixes the order: its write is finished before the read
        // below. A value cached in this process would still show the earlier number.
        ASSERT_EQ(hu::StartChild("write_value", {std::to_string(v)}).Wait(), 0);
        DWORD got = 0;
        ASSERT_EQ(GetDw(h, u"Value", &got), ERROR_SUCCESS);
        EXPECT_EQ(got, v);
    }
    // Now the other direction: a local write made after foreign ones must reach a fresh process.
    ASSERT_EQ(SetDw(h, u"Value", 4), ERROR_SUCCESS);
    EXPECT_EQ(hu::StartChild("expect_value", {"4"}).Wait(), 0);
    RegCloseKey(h);
}

TEST(RegProcess, FlushedValuesSurviveKillOfTheWriterAndTheStoreStaysSound) {
    // A progress file left by an earlier run could satisfy the loop below before this child has
    // flushed anything.
    unlink(ProgressPath().c_str());
    auto child = hu::StartChild("flush_writer");
    ASSERT_GT(child.pid, 0);
    std::uint32_t flushed = 0;
    bool started = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = open(ProgressPath().c_str(), O_RDONLY);
        if (fd >= 0) {
            // The child creates the file before its first pwrite, so the open can succeed on an
            // empty file. The short read then leaves started false.
            started = pread(fd, &flushed, sizeof flushed, 0) == sizeof flushed;
            close(fd);
        }
        if (started && flushed >= 150) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    child.Kill();
    // 137 stands for death by signal 9. Had the writer stopped by itself, one of its own exit
    // codes, 1 to 4, would appear here.
    EXPECT_EQ(child.Wait(), 128 + 9) << "the writer was still writing when it was killed";
    // Checked only after the kill and the wait, so that a slow run does not leave the endless
    // writer behind.
    ASSERT_TRUE(started && flushed >= 150) << "writer too slow: " << flushed;
    // Re-read the progress: the last flush before the kill may have been recorded after our read.
    int fd = open(ProgressPath().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The child has been waited for, so this number is final; it may be higher than the one that
    // ended the loop.
    ASSERT_EQ(pread(fd, &flushed, sizeof flushed, 0), (ssize_t)sizeof flushed);
    close(fd);

    HKEY h;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Durable", 0, KEY_READ, &h), ERROR_SUCCESS);
    // The bound is inclusive because a number is recorded after its flush. Later values may or may
    // not have survived, so nothing is asked of them.
    for (std::uint32_t i = 0; i <= flushed; ++i) {
        std::u16string idx = U16(std::to_string(i));
        DWORD v = 0;
        ASSERT_EQ(GetDw(h, u"v" + idx, &v), ERROR_SUCCESS) << i;
        ASSERT_EQ(v, i * 7);
        WCHAR text[32] = {};
        DWORD cb = sizeof text;
        ASSERT_EQ(RegQueryValueExW(h, (u"t" + idx).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text), &cb),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::u16string(text), u"text-" + idx);
    }
    RegCloseKey(h);

    sqlite3* db = nullptr;
    // Goes to the file through SQLite itself, read-only, so the check neither relies on the
    // registry calls nor changes what the kill left. A sound database answers with the single row
    // "ok".
    ASSERT_EQ(sqlite3_open_v2(wce::reg::DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    // The statement goes first: sqlite3_close refuses to close a connection that still has one
    // open.
    sqlite3_finalize(st);
    sqlite3_close(db);

    // And the store still takes writes.
    HKEY w = Create(u"Software\\Durable");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SetDw(w, u"after", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(w), ERROR_SUCCESS);
    RegCloseKey(w);
}

TEST(RegProcess, ConcurrentWritersLoseNothing) {
    constexpr int kChildren = 4, kEach = 200;
    std::vector<hu::ChildProcess> kids;
    // All children are started before any is waited for, so that their writes overlap.
    for (int c = 0; c < kChildren; ++c) kids.push_back(hu::StartChild("many_writer", {std::to_string(c), std::to_string(kEach)}));
    for (auto& k : kids) EXPECT_EQ(k.Wait(), 0);

    HKEY h;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Busy\\Shared", 0, KEY_READ, &h), ERROR_SUCCESS);
    DWORD values = 0, subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // 4 * 200 = 800: a lost write would make it fewer, a name stored twice more.
    EXPECT_EQ(values, static_cast<DWORD>(kChildren * kEach));
    for (int c = 0; c < kChildren; ++c) {
        for (int i = 0; i < kEach; ++i) {
            DWORD v = 0;
            ASSERT_EQ(GetDw(h, WriterName(c, i), &v), ERROR_SUCCESS);
            ASSERT_EQ(v, static_cast<DWORD>(c * 100000 + i));
        }
    }
    RegCloseKey(h);
    // The key path created by all of them at once exists exactly once.
    HKEY busy;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Busy", 0, 0, &busy), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyW(busy, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    RegCloseKey(busy);
}

}  // namespace

namespace {

TEST(RegProcess, ADamagedStoreIsReportedAndLeftAsItIs) {
    // Another device root whose registry file holds something that is not a database.
    std::filesystem::path other = std::filesystem::path(wce::DeviceRoot()) / "other-root";
    std::filesystem::create_directories(other / ".system");
    const std::string junk(4096, 'x');
    // The temporary stream is destroyed at the end of this statement, so the junk is on file
    // before the child starts.
    std::ofstream(other / ".system" / "registry.db", std::ios::binary) << junk;

    std::string saved = std::getenv("DEVICE_ROOT");
    setenv("DEVICE_ROOT", other.c_str(), 1);  // only the child sees it; this process keeps its root
    auto child = hu::StartChild("expect_corrupt");
    // The child got its environment when it was started, so the root can be put back before
    // waiting for it.
    setenv("DEVICE_ROOT", saved.c_str(), 1);
    EXPECT_EQ(child.Wait(), 0);

    std::ifstream in(other / ".system" / "registry.db", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // Compared in full, so a store that was recreated, repaired or merely appended to fails here.
    EXPECT_EQ(content.str(), junk);
}

}  // namespace
