// Enumeration through per-handle cursors: the same answers as a plain "n-th in creation order"
// query on the store, whatever is written between the calls; the indexes it runs on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"

namespace {

constexpr std::int64_t kLocalMachineId = 3;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A connection of its own on the store, answering with the query enumeration was first written
// with (OFFSET over the rows of the key in id order): the reference.
class Reference {
public:
    Reference() { EXPECT_EQ(sqlite3_open(wce::reg::DatabasePath().c_str(), &db_), SQLITE_OK); }
    ~Reference() { sqlite3_close(db_); }

    std::int64_t Child(std::int64_t parent, std::u16string_view name) {
        Stmt st(db_, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
        sqlite3_bind_int64(st.s, 1, parent);
        sqlite3_bind_blob(st.s, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
        return sqlite3_step(st.s) == SQLITE_ROW ? sqlite3_column_int64(st.s, 0) : 0;
    }

    struct Item {
        std::u16string name;
        DWORD type = 0;
        std::string data;
        bool operator==(const Item&) const = default;
    };
    std::optional<Item> ValueAt(std::int64_t key, DWORD index) {
        Stmt st(db_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
        sqlite3_bind_int64(st.s, 1, key);
        sqlite3_bind_int64(st.s, 2, index);
        if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
        return Item{Text(st.s, 0), static_cast<DWORD>(sqlite3_column_int64(st.s, 1)), Bytes(st.s, 2)};
    }
    std::optional<std::u16string> SubKeyAt(std::int64_t key, DWORD index) {
        Stmt st(db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
        sqlite3_bind_int64(st.s, 1, key);
        sqlite3_bind_int64(st.s, 2, index);
        if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
        return Text(st.s, 0);
    }
    std::vector<std::u16string> ValueNames(std::int64_t key) {
        return Names("SELECT name FROM vals WHERE key = ?1", key);
    }
    std::vector<std::u16string> SubKeyNames(std::int64_t key) {
        return Names("SELECT name FROM keys WHERE parent = ?1", key);
    }
    sqlite3* Db() const { return db_; }

private:
    struct Stmt {
        Stmt(sqlite3* db, const char* sql) { EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK); }
        ~Stmt() { sqlite3_finalize(s); }
        sqlite3_stmt* s = nullptr;
    };
    std::vector<std::u16string> Names(const char* sql, std::int64_t key) {
        Stmt st(db_, sql);
        sqlite3_bind_int64(st.s, 1, key);
        std::vector<std::u16string> out;
        while (sqlite3_step(st.s) == SQLITE_ROW) out.push_back(Text(st.s, 0));
        return out;
    }
    static std::string Bytes(sqlite3_stmt* s, int col) {
        auto p = static_cast<const char*>(sqlite3_column_blob(s, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
    }
    static std::u16string Text(sqlite3_stmt* s, int col) {
        std::string b = Bytes(s, col);
        std::u16string out(b.size() / 2, u'\0');
        if (!out.empty()) std::memcpy(out.data(), b.data(), out.size() * 2);
        return out;
    }
    sqlite3* db_ = nullptr;
};

HKEY Open(const char16_t* path) {
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    return h;
}

LONG SetDw(HKEY h, const std::u16string& name, DWORD v) {
    return RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
}

// Several handles walk one key's values and sub-keys (on, again, back to the start, or jumping)
// while values and sub-keys are added, rewritten and deleted before, at and after where they stand,
// some by another thread's connection. Every answer must be the reference's at that moment.
TEST(RegEnum, CursorsAgreeWithTheOffsetQueryWhateverIsWrittenDuringAWalk) {
    HKEY writer = Open(u"Software\\EnumWalk");
    for (int i = 0; i < 30; ++i) ASSERT_EQ(SetDw(writer, U16("v" + std::to_string(i)), i), ERROR_SUCCESS);
    for (int i = 0; i < 12; ++i) RegCloseKey(Open(U16("Software\\EnumWalk\\k" + std::to_string(i)).c_str()));
    Reference ref;
    const std::int64_t key = ref.Child(ref.Child(kLocalMachineId, u"Software"), u"EnumWalk");
    ASSERT_NE(key, 0);

    struct Walker {
        HKEY h;
        long value = -1;  // index last asked for, per kind
        long subKey = -1;
    };
    std::vector<Walker> walkers;
    for (int i = 0; i < 3; ++i) walkers.push_back({Open(u"SOFTWARE\\enumwalk")});

    std::mt19937 rng(20240611);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    int made = 100;
    // A write, on this thread or on a fresh one (its own connection).
    auto write = [&](auto op) {
        if (pick(8) == 0) {
            std::thread t(op);
            t.join();
        } else {
            op();
        }
    };
    // The next index a walker asks for: mostly the one after, sometimes the same again (as after
    // ERROR_MORE_DATA), the start, or anywhere.
    auto nextIndex = [&](long last) -> DWORD {
        size_t r = pick(20);
        if (r < 14 || last < 0) return static_cast<DWORD>(last + 1);
        if (r < 16) return static_cast<DWORD>(last);
        if (r < 18) return 0;
        return static_cast<DWORD>(pick(45));
    };

    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        Walker& w = walkers[pick(walkers.size())];
        switch (pick(12)) {
            case 0:
            case 1:
            case 2: {
                DWORD index = nextIndex(w.value);
                WCHAR name[32];
                DWORD cch = 32, type = 0, cb = 16;
                char data[16];
                LONG err = RegEnumValueW(w.h, index, name, &cch, nullptr, &type, reinterpret_cast<BYTE*>(data), &cb);
                auto expect = ref.ValueAt(key, index);
                if (!expect) {
                    ASSERT_EQ(err, ERROR_NO_MORE_ITEMS) << "value index " << index;
                    w.value = -1;
                } else {
                    ASSERT_EQ(err, ERROR_SUCCESS) << "value index " << index;
                    EXPECT_EQ((Reference::Item{std::u16string(name, cch), type, std::string(data, cb)}), *expect)
                        << "value index " << index;
                    w.value = index;
                }
                break;
            }
            case 3:
            case 4: {
                DWORD index = nextIndex(w.subKey);
                WCHAR name[32];
                DWORD cch = 32;
                LONG err = RegEnumKeyExW(w.h, index, name, &cch, nullptr, nullptr, nullptr, nullptr);
                auto expect = ref.SubKeyAt(key, index);
                if (!expect) {
                    ASSERT_EQ(err, ERROR_NO_MORE_ITEMS) << "sub-key index " << index;
                    w.subKey = -1;
                } else {
                    ASSERT_EQ(err, ERROR_SUCCESS) << "sub-key index " << index;
                    EXPECT_EQ(std::u16string(name, cch), *expect) << "sub-key index " << index;
                    w.subKey = index;
                }
                break;
            }
            case 5:
            case 6:  // a new value
                write([&, n = made++] { EXPECT_EQ(SetDw(writer, U16("v" + std::to_string(n)), n), ERROR_SUCCESS); });
                break;
            case 7: {  // a value rewritten in place (another type and size)
                auto names = ref.ValueNames(key);
                if (names.empty()) break;
                std::u16string name = names[pick(names.size())];
                write([&, name] {
                    EXPECT_EQ(RegSetValueExW(writer, name.c_str(), 0, REG_BINARY,
                                             reinterpret_cast<const BYTE*>("rewritten"), 9),
                              ERROR_SUCCESS);
                });
                break;
            }
            case 8:
            case 9: {  // a value deleted; sometimes written again at once (it then comes last)
                auto names = ref.ValueNames(key);
                if (names.empty()) break;
                std::u16string name = names[pick(names.size())];
                bool again = pick(2) == 0;
                write([&, name, again] {
                    EXPECT_EQ(RegDeleteValueW(writer, name.c_str()), ERROR_SUCCESS);
                    if (again) {
                        EXPECT_EQ(SetDw(writer, name, 1), ERROR_SUCCESS);
                    }
                });
                break;
            }
            case 10: {  // a new sub-key
                std::u16string name = U16("k" + std::to_string(made++));
                write([&, name] {
                    HKEY k = nullptr;
                    EXPECT_EQ(RegCreateKeyExW(writer, name.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr),
                              ERROR_SUCCESS);
                    RegCloseKey(k);
                });
                break;
            }
            case 11: {  // a sub-key deleted
                auto names = ref.SubKeyNames(key);
                if (names.empty()) break;
                std::u16string name = names[pick(names.size())];
                write([&, name] { EXPECT_EQ(RegDeleteKeyW(writer, name.c_str()), ERROR_SUCCESS); });
                break;
            }
        }
        if (HasFatalFailure()) break;
    }
    for (auto& w : walkers) RegCloseKey(w.h);
    RegCloseKey(writer);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\EnumWalk");
}

// A store made before the enumeration indexes existed gets them when a connection opens it, and
// keeps its schema version (2, the places of its items); ordered walks of one key then run on them without a sort.
TEST(RegEnum, AStoreWithoutTheIndexesGetsThemWhenOpened) {
    HKEY h = Open(u"Software\\EnumIndex");
    ASSERT_EQ(SetDw(h, u"a", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDw(h, u"b", 2), ERROR_SUCCESS);
    Reference ref;
    auto scalar = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(ref.Db(), sql, -1, &st, nullptr), SQLITE_OK) << sql;
        std::string out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                auto t = sqlite3_column_text(st, c);
                out.append(t ? reinterpret_cast<const char*>(t) : "").append("|");
            }
        }
        sqlite3_finalize(st);
        return out;
    };
    const char* kIndexes =
        "SELECT name FROM sqlite_master WHERE type = 'index' AND name IN ('keys_by_parent', 'vals_by_key') "
        "ORDER BY name";
    ASSERT_EQ(scalar(kIndexes), "keys_by_parent|vals_by_key|") << "a new store has them";
    ASSERT_EQ(sqlite3_exec(ref.Db(), "DROP INDEX keys_by_parent; DROP INDEX vals_by_key;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(scalar(kIndexes), "");

    // A thread of its own opens a connection of its own.
    std::thread([] {
        WCHAR name[32];
        DWORD cch = 32;
        EXPECT_EQ(RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    }).join();
    EXPECT_EQ(scalar(kIndexes), "keys_by_parent|vals_by_key|");
    EXPECT_EQ(scalar("PRAGMA user_version"), "2|");
    const struct {
        const char* query;
        const char* index;
    } walks[] = {{"EXPLAIN QUERY PLAN SELECT id, name FROM vals WHERE key = 5 ORDER BY id", "vals_by_key"},
                 {"EXPLAIN QUERY PLAN SELECT id, name FROM keys WHERE parent = 5 ORDER BY id", "keys_by_parent"}};
    for (const auto& w : walks) {
        std::string plan = scalar(w.query);
        EXPECT_NE(plan.find(w.index), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
    // Enumeration is unchanged.
    WCHAR name[8];
    DWORD cch = 8;
    ASSERT_EQ(RegEnumValueW(h, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, cch), u"b");
    RegCloseKey(h);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\EnumIndex");
}

// A store of the first version (no places) gets them when a connection opens it, numbered in
// creation order per key, gaps of earlier deletes closed; enumeration by index then finds each item
// in one step, and deletes afterwards keep the numbering whole.
TEST(RegEnum, AStoreWithoutPlacesGetsThemInCreationOrderWhenOpened) {
    HKEY h = Open(u"Software\\EnumPlaces");
    for (int i = 0; i < 6; ++i) ASSERT_EQ(SetDw(h, U16("v" + std::to_string(i)), static_cast<DWORD>(i)), ERROR_SUCCESS);
    for (const char16_t* k : {u"k0", u"k1", u"k2"}) {
        HKEY sub = Open((std::u16string(u"Software\\EnumPlaces\\") + k).c_str());
        RegCloseKey(sub);
    }
    ASSERT_EQ(RegDeleteValueW(h, u"v1"), ERROR_SUCCESS);
    Reference ref;
    const std::int64_t key = ref.Child(ref.Child(kLocalMachineId, u"Software"), u"EnumPlaces");
    ASSERT_NE(key, 0);
    // Back to the first version's form: no places, no indexes on them, version 1.
    ASSERT_EQ(sqlite3_exec(ref.Db(),
                           "BEGIN; DROP INDEX keys_by_pos; DROP INDEX vals_by_pos; ALTER TABLE keys DROP COLUMN pos; "
                           "ALTER TABLE vals DROP COLUMN pos; PRAGMA user_version=1; COMMIT;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(ref.Db());
    // A thread of its own opens a connection of its own.
    std::thread([&] {
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\EnumPlaces", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
        auto valueAt = [&](DWORD i) {
            WCHAR name[16];
            DWORD cch = 16;
            LONG err = RegEnumValueW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
            return err == ERROR_SUCCESS ? std::u16string(name, cch) : u"error " + U16(std::to_string(err));
        };
        auto subKeyAt = [&](DWORD i) {
            WCHAR name[16];
            DWORD cch = 16;
            LONG err = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
            return err == ERROR_SUCCESS ? std::u16string(name, cch) : u"error " + U16(std::to_string(err));
        };
        // Asked out of order, so that no cursor helps.
        for (DWORD i : {4u, 0u, 2u, 1u, 3u, 5u}) EXPECT_EQ(valueAt(i), ref.ValueAt(key, i) ? ref.ValueAt(key, i)->name : u"error 259") << i;
        for (DWORD i : {2u, 0u, 1u, 3u}) EXPECT_EQ(subKeyAt(i), ref.SubKeyAt(key, i).value_or(u"error 259")) << i;
        EXPECT_EQ(RegDeleteValueW(k, u"v0"), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteKeyW(k, u"k1"), ERROR_SUCCESS);
        EXPECT_EQ(SetDw(k, u"v9", 9), ERROR_SUCCESS);
        for (DWORD i : {4u, 0u, 3u, 1u, 2u, 5u}) EXPECT_EQ(valueAt(i), ref.ValueAt(key, i) ? ref.ValueAt(key, i)->name : u"error 259") << i;
        for (DWORD i : {1u, 0u, 2u}) EXPECT_EQ(subKeyAt(i), ref.SubKeyAt(key, i).value_or(u"error 259")) << i;
        RegCloseKey(k);
    }).join();
    Reference after;
    auto scalar = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(after.Db(), sql, -1, &st, nullptr), SQLITE_OK) << sql;
        std::string out = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
        sqlite3_finalize(st);
        return out;
    };
    EXPECT_EQ(scalar("PRAGMA user_version"), "2");
    const std::string places = "SELECT group_concat(pos) FROM (SELECT pos FROM %s = " + std::to_string(key) + " ORDER BY id)";
    auto placesOf = [&](const char* rows) {
        char sql[256];
        std::snprintf(sql, sizeof sql, places.c_str(), rows);
        return scalar(sql);
    };
    EXPECT_EQ(placesOf("vals WHERE key"), "0,1,2,3,4");
    EXPECT_EQ(placesOf("keys WHERE parent"), "0,1");
    RegCloseKey(h);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\EnumPlaces");
}

}  // namespace
