// The write gate across processes: writers in tight loops never fail, turns go in arrival order,
// writers that die waiting or holding the gate block nobody, a table from an earlier boot is reset;
// value writes made together by the writer at the head keep their order and each its own result,
// and those a writer was making when it died are made by the others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/registry/registry.h"
#include "platform/registry/write_gate.h"
#include "tests/support/child.h"

namespace {

namespace gate = wce::reg::gate;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string OrderPath() { return wce::DeviceRoot() + "/gate-order"; }
std::string HeldPath() { return wce::DeviceRoot() + "/gate-held"; }

HKEY Create(const char16_t* path) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return h;
}

LONG SetDw(HKEY h, const std::u16string& name, DWORD v) {
    return RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
}

// Polls until the gate holds n places; false when that never happens.
bool WaitForOccupied(int n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (gate::OccupiedSlots() == n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes as fast as it can: args[1] rounds of rewriting its own value and adding a new one; exits
// 2 at the first failed write.
HU_CHILD(tight_writer) {
    const std::string id = args.at(0);
    const int rounds = std::stoi(args.at(1));
    HKEY h = Create(u"Software\\Tight");
    if (!h) return 1;
    for (int i = 0; i < rounds; ++i) {
        if (SetDw(h, U16("w" + id), static_cast<DWORD>(i)) != ERROR_SUCCESS) return 2;
        if (SetDw(h, U16("w" + id + "_" + std::to_string(i)), static_cast<DWORD>(i)) != ERROR_SUCCESS) return 2;
    }
    RegCloseKey(h);
    return 0;
}

// A file that tells the take_turn child named `name` to go to the gate.
std::string GoPath(const std::string& name) { return wce::DeviceRoot() + "/gate-go-" + name; }

// Once told to go, waits for its turn, writes args[0] to the order file, and leaves. It is started
// before it is needed and waits for the word, so that a loaded machine's slow process start does not
// count against the time a waiter queues before it gives up its place.
HU_CHILD(take_turn) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(GoPath(args.at(0)).c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gate::Pass pass;
    if (!pass.Entered()) return 1;
    int fd = open(OrderPath().c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    bool ok = fd >= 0 && write(fd, args.at(0).data(), args.at(0).size()) == static_cast<ssize_t>(args.at(0).size());
    if (fd >= 0) close(fd);
    return ok ? 0 : 2;
}

// Takes the gate, says so with a file, and keeps it until killed.
HU_CHILD(hold_gate) {
    gate::Pass pass;
    if (!pass.Entered()) return 1;
    std::ofstream(HeldPath()) << "held";
    for (;;) pause();
}

// Exits 0 when a write has its turn at once through the gate.
HU_CHILD(write_in_turn) {
    HKEY h = Create(u"Software\\Turn");
    if (!h || SetDw(h, u"v", 1) != ERROR_SUCCESS) return 1;
    RegCloseKey(h);
    gate::Pass pass;
    return pass.Entered() ? 0 : 2;
}

// A file the test makes once the children it waits on are where it wants them.
std::string MarkPath(const std::string& name) { return wce::DeviceRoot() + "/gate-mark-" + name; }

// Makes a mark whole at once (written aside, then renamed), so that one seen is one read whole.
void Mark(const std::string& name, const std::string& text) {
    const std::string path = MarkPath(name);
    std::ofstream(path + ".tmp") << text;
    rename((path + ".tmp").c_str(), path.c_str());
}

bool WaitForFile(const std::string& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Opens args[1] below HKLM, says so (mark "ready-<args[0]>"), and once told to go writes one
// DWORD value named args[2], args[3], as a program would; exits 0 when the write returned args[4]
// (an ERROR_* code).
HU_CHILD(offer_write) {
    const std::string& id = args.at(0);
    HKEY h = Create(U16(args.at(1)).c_str());
    if (!h) return 1;
    Mark("ready-" + id, "ready");
    if (!WaitForFile(GoPath(id))) return 3;
    LONG err = SetDw(h, U16(args.at(2)), static_cast<DWORD>(std::stoul(args.at(3))));
    RegCloseKey(h);
    return err == std::stol(args.at(4)) ? 0 : 10;
}

// Holds the head through the gate itself: its first group (its own write alone) ends once the
// test has queued two more writers; its second, theirs, says so (mark "claimed") and never ends.
HU_CHILD(stalled_maker) {
    struct Stalling : gate::Maker {
        int groups = 0;
        void Make(const std::vector<gate::Write>& group, std::vector<std::int32_t>& results) override {
            if (++groups == 1) {
                Mark("making", "making");
                WaitForFile(MarkPath("queued"));
                for (auto& r : results) r = ERROR_SUCCESS;
                return;
            }
            Mark("claimed", std::to_string(group.size()));
            for (;;) pause();
        }
    } maker;
    gate::Write w;
    w.key = 1;
    w.name = u"m";
    gate::Pass pass(w, maker);
    return 1;  // never made: killed before
}

// While this process holds the gate, five writers queue one after the other: new values a, d,
// "shared" written by b and then e, and c writing to a key deleted meanwhile. Once the gate is free
// the writer that takes the head makes them in one go; they must land in arrival order (creation
// order, the last "shared" wins) and each writer must get its own result.
TEST(RegGate, WritesMadeTogetherKeepArrivalOrderAndEachItsResult) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Group");
    HKEY gone = Create(u"Software\\Group\\Gone");
    ASSERT_NE(gone, nullptr);
    RegCloseKey(gone);
    struct Writer {
        const char* id;
        const char* key;
        const char* name;
        DWORD value;
        LONG expected;
    };
    const Writer writers[] = {
        {"a", "Software\\Group", "a", 1, ERROR_SUCCESS},
        {"b", "Software\\Group", "shared", 2, ERROR_SUCCESS},
        {"c", "Software\\Group\\Gone", "c", 3, ERROR_KEY_DELETED},
        {"d", "Software\\Group", "d", 4, ERROR_SUCCESS},
        {"e", "Software\\Group", "shared", 5, ERROR_SUCCESS},
    };
    std::vector<hu::ChildProcess> kids;
    for (const Writer& w : writers) {
        unlink(GoPath(w.id).c_str());
        unlink(MarkPath(std::string("ready-") + w.id).c_str());
        kids.push_back(hu::StartChild("offer_write", {w.id, w.key, w.name, std::to_string(w.value),
                                                      std::to_string(w.expected)}));
    }
    for (const Writer& w : writers) ASSERT_TRUE(WaitForFile(MarkPath(std::string("ready-") + w.id)));
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Group\\Gone"), ERROR_SUCCESS);

    std::optional<gate::Pass> held(std::in_place);
    ASSERT_TRUE(held->Entered());
    int queued = 1;
    for (const Writer& w : writers) {
        std::ofstream(GoPath(w.id)) << "go";
        ASSERT_TRUE(WaitForOccupied(++queued)) << w.id;
    }
    held.reset();
    for (size_t i = 0; i < kids.size(); ++i) EXPECT_EQ(kids[i].Wait(), 0) << writers[i].id;

    HKEY h = Create(u"Software\\Group");
    ASSERT_NE(h, nullptr);
    std::vector<std::u16string> order;
    for (DWORD i = 0;; ++i) {
        WCHAR name[32];
        DWORD cch = 32;
        if (RegEnumValueW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        order.emplace_back(name, cch);
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"a", u"shared", u"d"}));
    DWORD v = 0, cb = sizeof v;
    ASSERT_EQ(RegQueryValueExW(h, u"shared", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
    EXPECT_EQ(v, 5u);
    RegCloseKey(h);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Group");
    EXPECT_EQ(gate::OccupiedSlots(), 0);
    for (const Writer& w : writers) {
        unlink(GoPath(w.id).c_str());
        unlink(MarkPath(std::string("ready-") + w.id).c_str());
    }
}

// A writer at the head takes the writes of two others and dies making them: the two are told
// nothing by it, find it dead, and make their writes themselves.
TEST(RegGate, WritesTakenByAWriterThatDiesAreMadeByTheOthers) {
    for (const char* m : {"making", "queued", "claimed", "ready-x", "ready-y"}) unlink(MarkPath(m).c_str());
    for (const char* id : {"x", "y"}) unlink(GoPath(id).c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Orphans");
    auto x = hu::StartChild("offer_write", {"x", "Software\\Orphans", "x", "1", std::to_string(ERROR_SUCCESS)});
    auto y = hu::StartChild("offer_write", {"y", "Software\\Orphans", "y", "2", std::to_string(ERROR_SUCCESS)});
    ASSERT_TRUE(WaitForFile(MarkPath("ready-x")));
    ASSERT_TRUE(WaitForFile(MarkPath("ready-y")));
    auto maker = hu::StartChild("stalled_maker");
    ASSERT_TRUE(WaitForFile(MarkPath("making")));
    std::ofstream(GoPath("x")) << "go";
    ASSERT_TRUE(WaitForOccupied(2));
    std::ofstream(GoPath("y")) << "go";
    ASSERT_TRUE(WaitForOccupied(3));
    Mark("queued", "queued");
    ASSERT_TRUE(WaitForFile(MarkPath("claimed")));
    EXPECT_EQ(ReadFile(MarkPath("claimed")), "2");
    maker.Kill();
    EXPECT_EQ(maker.Wait(), 128 + 9);
    EXPECT_EQ(x.Wait(), 0);
    EXPECT_EQ(y.Wait(), 0);

    HKEY h = Create(u"Software\\Orphans");
    ASSERT_NE(h, nullptr);
    for (auto [name, want] : {std::pair{u"x", 1u}, std::pair{u"y", 2u}}) {
        DWORD v = 0, cb = sizeof v;
        EXPECT_EQ(RegQueryValueExW(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
        EXPECT_EQ(v, want);
    }
    RegCloseKey(h);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Orphans");
    EXPECT_EQ(gate::OccupiedSlots(), 0);
    for (const char* m : {"making", "queued", "claimed", "ready-x", "ready-y"}) unlink(MarkPath(m).c_str());
    for (const char* id : {"x", "y"}) unlink(GoPath(id).c_str());
}

TEST(RegGate, EightProcessesWritingInTightLoopsNeverFail) {
    constexpr int kWriters = 8, kRounds = 150;
    std::vector<hu::ChildProcess> kids;
    for (int i = 0; i < kWriters; ++i)
        kids.push_back(hu::StartChild("tight_writer", {std::to_string(i), std::to_string(kRounds)}));
    for (auto& k : kids) EXPECT_EQ(k.Wait(), 0) << "a write failed";

    HKEY h = Create(u"Software\\Tight");
    ASSERT_NE(h, nullptr);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, static_cast<DWORD>(kWriters * (kRounds + 1)));
    for (int i = 0; i < kWriters; ++i) {
        DWORD v = 0, cb = sizeof v;
        std::u16string name = U16("w" + std::to_string(i));
        ASSERT_EQ(RegQueryValueExW(h, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
        EXPECT_EQ(v, static_cast<DWORD>(kRounds - 1));
    }
    RegCloseKey(h);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Tight");
    EXPECT_EQ(gate::OccupiedSlots(), 0) << "every writer gave its place back";
}

// While this process holds the gate, a, b and c queue in that order; a is killed while waiting and c
// then takes the place a had in the table. Turns follow arrival (b before c), not table places, and
// the dead writer is skipped.
TEST(RegGate, TurnsGoInArrivalOrderAndADeadWaiterIsSkipped) {
    unlink(OrderPath().c_str());
    const auto go = [](const char* name) { std::ofstream(GoPath(name)) << "go"; };
    for (const char* name : {"a", "b", "c"}) unlink(GoPath(name).c_str());
    auto a = hu::StartChild("take_turn", {"a"});
    auto b = hu::StartChild("take_turn", {"b"});
    auto c = hu::StartChild("take_turn", {"c"});
    std::optional<gate::Pass> held(std::in_place);
    ASSERT_TRUE(held->Entered());
    go("a");
    ASSERT_TRUE(WaitForOccupied(2));
    go("b");
    ASSERT_TRUE(WaitForOccupied(3));
    a.Kill();
    EXPECT_EQ(a.Wait(), 128 + 9);
    ASSERT_TRUE(WaitForOccupied(2)) << "b drops the slot of the writer that died ahead of it";
    go("c");
    ASSERT_TRUE(WaitForOccupied(3));
    held.reset();
    EXPECT_EQ(b.Wait(), 0);
    EXPECT_EQ(c.Wait(), 0);
    EXPECT_EQ(ReadFile(OrderPath()), "bc");
    unlink(OrderPath().c_str());
    for (const char* name : {"a", "b", "c"}) unlink(GoPath(name).c_str());
}

TEST(RegGate, AWriterKilledHoldingTheGateBlocksNobody) {
    unlink(HeldPath().c_str());
    auto holder = hu::StartChild("hold_gate");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(HeldPath().c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(access(HeldPath().c_str(), F_OK), 0);
    holder.Kill();
    EXPECT_EQ(holder.Wait(), 128 + 9);

    // The next writer has its turn (rather than giving up waiting and going ahead without it).
    gate::Pass pass;
    EXPECT_TRUE(pass.Entered());
    EXPECT_EQ(gate::OccupiedSlots(), 1);
    unlink(HeldPath().c_str());
}

// The gate file survives a restart of the device, but the processes in it do not: a table from
// another boot is set up afresh, even when one of its slots names a process that runs now.
TEST(RegGate, ATableFromAnEarlierBootIsReset) {
    ASSERT_EQ(gate::OccupiedSlots(), 0);  // maps the table
    int fd = open((wce::SystemDir() + "/registry.gate").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* p = mmap(nullptr, sizeof(gate::Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(p, MAP_FAILED);
    auto* b = static_cast<gate::Block*>(p);
    std::memcpy(b->bootId, "an earlier boot", 16);
    gate::Slot& stale = b->slots[7];
    stale.ticket = 0;
    stale.start = 0;          // any start time
    stale.pid = getppid();    // alive, and not the child's own
    stale.turn.store(1);      // "holding" the gate
    EXPECT_EQ(hu::StartChild("write_in_turn").Wait(), 0);
    EXPECT_STRNE(b->bootId, "an earlier boot");
    EXPECT_EQ(b->slots[7].pid, 0);
    munmap(p, sizeof(gate::Block));
}

}  // namespace
