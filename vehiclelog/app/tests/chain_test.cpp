// The chain from the editing pages to the maintenance reminder: the pages write C.DAT, R.DAT, F.DAT
// and M.DAT as the user saves and deletes; the ones that touch an item's interval or its newest
// replacement post 2520 to the running daemon (its own process, from the device's image), which
// rebuilds SpareInfo.dat from the real C.DAT, R.DAT and MILE.DAT through the data library; and the
// launcher's question at start-up (2509) then brings the reminder up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/registry/registry.h"
#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/MainWnd.h"
#include "vehiclelog/app/NumPad.h"
#include "vehiclelog/app/PageLists.h"
#include "vehiclelog/app/YesNoPopup.h"
#include "vehiclelog/app/tests/fixture.h"

namespace {

using odotest::WaitFor;
using odotest::WithUser;

constexpr std::uint32_t kMileage = 25000;
constexpr const char16_t* kDaemonProgram = u"\\ResidentFlash\\OdolinePlus\\OdolinePlus_Deamon.exe";

// One item of SpareInfo.dat as the daemon wrote it (54-byte records: code, distance, distance2,
// interval, base, base2, ...).
struct Reminder {
    std::int32_t code, interval, base, distance;
    bool operator==(const Reminder&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Reminder& r) {
    return o << "{code " << r.code << ", interval " << r.interval << ", due " << r.base << ", distance " << r.distance
             << "}";
}

Reminder Due(std::int32_t code, std::int32_t interval, std::int32_t base) {
    return Reminder{code, interval, base, std::abs(base - static_cast<std::int32_t>(kMileage))};
}

std::vector<Reminder> SpareInfo() {
    std::ifstream f(odotest::Host("ResidentFlash/VxRestore/OdolinePlusData/SpareInfo.dat"), std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<Reminder> out;
    for (std::size_t at = 0; at + 54 <= b.size(); at += 54) {
        std::int32_t v[6];
        std::memcpy(v, b.data() + at, sizeof v);
        out.push_back(Reminder{v[0], v[3], v[4], v[1]});
    }
    return out;
}

// The card of this test: a folder of its own, inserted as the storage card.
std::string Card() { return wce::SystemDir() + "/cards/chain"; }

template <typename T>
std::vector<T> CardRecords(const char* name) {
    std::ifstream f(Card() + "/OdolinePlusData/" + name, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<T> out(b.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), b.data(), out.size() * sizeof(T));
    return out;
}

// The items of C.DAT with an interval set.
std::vector<CDataItem> SetItems() {
    std::vector<CDataItem> out;
    for (const CDataItem& c : CardRecords<CDataItem>("C.DAT"))
        if (c.interval > 0) out.push_back(c);
    return out;
}

class Chain : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        // The build's image (the programs, the data library, the skin, the texts) and the sample card.
        std::string out;
        ASSERT_EQ(wmtest::RunDevicectl({"init"}, &out), 0) << out;
        odotest::fs::remove_all(Card());
        odotest::fs::create_directories(Card() + "/OdolinePlusData");
        wmtest::RunDevicectl({"card", "out"});
        ASSERT_EQ(wmtest::RunDevicectl({"card", "in", Card()}, &out), 0) << out;
        ASSERT_EQ(vlog::WriteMileage(kMileage), static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\OdolinePlus", u"SHOW_ALARM", 1),
                  static_cast<LONG>(ERROR_SUCCESS));
        odotest::LoadGlobals();
        ASSERT_EQ(g_MileData.Mileage(), kMileage);
        pad = new CNumPad;
        ASSERT_TRUE(pad->CreatePad(g_hInstance));
        main = new CMainWnd;
        ASSERT_TRUE(main->CreateModeless(0, kOdolineClass, kOdolineClass, WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                                         g_hInstance));
        main->ShowPage(1, 0, FALSE);
        main->SelectNormalStart();
        ShowWindow(main->Handle(), SW_SHOWNORMAL);
        // The daemon as the launcher starts it at boot.
        STARTUPINFOW si{};
        si.cb = sizeof si;
        ASSERT_TRUE(CreateProcessW(kDaemonProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &daemon));
        ASSERT_TRUE(wmtest::PumpUntil([] { return FindWindowW(nullptr, u"OdolinePlus_Deamon") != nullptr; }));
    }
    static void TearDownTestSuite() {
        if (daemon.hProcess) {
            if (HWND w = FindWindowW(nullptr, u"OdolinePlus_Deamon")) PostMessageW(w, WM_CLOSE, 0, 0);
            if (!wmtest::PumpUntil([] { return WaitForSingleObject(daemon.hProcess, 0) == WAIT_OBJECT_0; }))
                TerminateProcess(daemon.hProcess, 1);
            WaitForSingleObject(daemon.hProcess, INFINITE);
            CloseHandle(daemon.hProcess);
            CloseHandle(daemon.hThread);
            daemon = {};
        }
        delete main;
        delete pad;
        main = nullptr;
        pad = nullptr;
    }
    static void Show(int page, int hi = 0, LPARAM value = 0) {
        SendMessageW(main->Handle(), WM_ODOLINE_SHOW_PAGE, static_cast<WPARAM>((hi << 16) | page), value);
        wmtest::Pump(30);
    }
    // The page once the window shows it (what a page posted is served first); null when it never does.
    template <typename Page>
    static Page* Shown(int page) {
        if (!wmtest::PumpUntil([&] { return main->PageId() == page; })) return nullptr;
        return dynamic_cast<Page*>(main->Page());
    }
    // A command that must pass without a notice: one that comes up is a failure, and is closed.
    static void Command(int id) {
        std::atomic<bool> done{false};
        std::thread watch([&] {
            while (!done) {
                if (HWND w = FindWindowW(u"CHECKPOPUP", nullptr)) {
                    ADD_FAILURE() << "command " << id << " brought up a notice";
                    PostMessageW(w, WM_COMMAND, kOkButtonId, 0);
                    WaitFor([&] { return !IsWindow(w); });
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        SendMessageW(main->Handle(), WM_COMMAND, static_cast<WPARAM>(id), 0);
        done = true;
        watch.join();
    }
    // A command whose pop-up the user answers with `answer`.
    static void CommandAnswered(int id, const char16_t* popup, WPARAM answer) {
        WithUser(popup, [id] { Command(id); return 0; }, [answer](HWND w) { PostMessageW(w, WM_COMMAND, answer, 0); });
    }
    // Waits (serving the window) until the daemon has written the reminders.
    static ::testing::AssertionResult Rebuilt(const std::vector<Reminder>& want) {
        if (wmtest::PumpUntil([&] { return SpareInfo() == want; })) return ::testing::AssertionSuccess();
        auto r = ::testing::AssertionFailure() << "SpareInfo.dat holds";
        for (const auto& x : SpareInfo()) r << " " << x;
        return r;
    }
    static CNumPad* pad;
    static CMainWnd* main;
    static PROCESS_INFORMATION daemon;
};
CNumPad* Chain::pad = nullptr;
CMainWnd* Chain::main = nullptr;
PROCESS_INFORMATION Chain::daemon{};

TEST_F(Chain, PagesWriteTheRecordsAndTheDaemonRebuildsTheReminders) {
    // ---- the interval page: the timing belt every 10,000 km; no replacement yet, due at 10,000 ----
    Show(3);
    Show(15, 1, 3);
    auto* interval = Shown<CSpareCycleEditPage>(15);
    ASSERT_NE(interval, nullptr);
    interval->Box(1506)->SetInt(10000, FALSE);
    Command(1504);
    ASSERT_NE(Shown<CSpareCycleListPage>(3), nullptr);
    ASSERT_EQ(SetItems().size(), 1u);
    EXPECT_EQ(SetItems()[0].code, 3);
    EXPECT_EQ(SetItems()[0].interval, 10000);
    EXPECT_TRUE(Rebuilt({Due(3, 10000, 10000)}));

    // ---- the replacement record page from the item list: next due = odometer + interval ----
    Show(4);
    Show(17, 0, 3);
    auto* repl = Shown<CReplaceEditPage>(17);
    ASSERT_NE(repl, nullptr);
    EXPECT_EQ(repl->Record().nextDue, kMileage + 10000);
    repl->Box(1709)->SetInt(70000, FALSE);
    CommandAnswered(1705, u"RDATAPOPUP", kOkButtonId);
    ASSERT_NE(Shown<CSpareListPage>(4), nullptr) << "back to the item list";
    auto r = CardRecords<RDataItem>("R.DAT");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, 3);
    EXPECT_EQ(r[0].odometer, kMileage);
    EXPECT_EQ(r[0].nextDue, kMileage + 10000);
    EXPECT_EQ(r[0].cost, 70000);
    EXPECT_TRUE(Rebuilt({Due(3, 10000, 35000)}));

    // ---- the item list: an item added through its type pop-up and the interval page, then deleted ----
    Show(3);
    WithUser(u"CTYPEPOPUP", [] { Command(302); return 0; }, [](HWND w) {
        PostMessageW(w, WM_COMMAND, 9701 + 6, 0);  // the clutch disc
        PostMessageW(w, WM_COMMAND, 9700, 0);
    });
    auto* added = Shown<CSpareCycleEditPage>(15);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Item().code, 6);
    Command(1504);
    ASSERT_NE(Shown<CSpareCycleListPage>(3), nullptr);
    ASSERT_EQ(SetItems().size(), 2u);
    EXPECT_EQ(SetItems()[1].code, 6);
    EXPECT_TRUE(Rebuilt({Due(3, 10000, 35000), Due(6, GetDefaultInterval(6), GetDefaultInterval(6))}));
    CommandAnswered(3100 + 6, u"YESNOPOPUP", 9600);
    ASSERT_EQ(SetItems().size(), 1u);
    EXPECT_TRUE(Rebuilt({Due(3, 10000, 35000)}));

    // ---- a refuelling and an expense through their record pages ----
    Show(8);
    Show(16, 0, 0);
    auto* fuel = Shown<CFuelEditPage>(16);
    ASSERT_NE(fuel, nullptr);
    fuel->Box(1606)->SetInt(1500, FALSE);
    fuel->Box(1607)->SetInt(45000, FALSE);
    for (int k = 0; k < 2; ++k) {  // the litres follow from the two boxes at the page's next paint
        InvalidateRect(main->Handle(), nullptr, FALSE);
        UpdateWindow(main->Handle());
    }
    CommandAnswered(1604, u"FDATAPOPUP", kOkButtonId);
    ASSERT_NE(Shown<CFuelListPage>(8), nullptr);
    auto f = CardRecords<FDataItem>("F.DAT");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].amount, 45000);
    EXPECT_NEAR(f[0].litres, 30.0f, 1e-3);
    Show(10);
    Show(18, 0, 0);
    auto* expense = Shown<CExpenseFormPage>(18);
    ASSERT_NE(expense, nullptr);
    expense->Box(1808)->SetInt(3000, FALSE);
    Command(1805);
    ASSERT_NE(Shown<CExpenseListPage>(10), nullptr);
    ASSERT_EQ(CardRecords<MDataItem>("M.DAT").size(), 1u);
    EXPECT_EQ(CardRecords<MDataItem>("M.DAT")[0].amount, 3000);

    // ---- deletes on the record pages of the lists: the files lose the records ----
    Show(8);
    Show(12, 0, 0);
    ASSERT_NE(Shown<CFuelRecordPage>(12), nullptr);
    CommandAnswered(1204, u"YESNOPOPUP", 9600);
    ASSERT_NE(Shown<CFuelListPage>(8), nullptr);
    EXPECT_TRUE(CardRecords<FDataItem>("F.DAT").empty());
    Show(10);
    Show(14, 0, 0);
    ASSERT_NE(Shown<CExpenseViewPage>(14), nullptr);
    CommandAnswered(1404, u"YESNOPOPUP", 9600);
    ASSERT_NE(Shown<CExpenseListPage>(10), nullptr);
    EXPECT_TRUE(CardRecords<MDataItem>("M.DAT").empty());
    // The item's newest (and only) replacement goes: due again from its interval alone.
    Show(9);
    Show(13, 0, 0);
    ASSERT_NE(Shown<CReplaceViewPage>(13), nullptr);
    CommandAnswered(1304, u"YESNOPOPUP", 9600);
    ASSERT_NE(Shown<CReplaceListPage>(9), nullptr);
    EXPECT_TRUE(CardRecords<RDataItem>("R.DAT").empty());
    EXPECT_TRUE(Rebuilt({Due(3, 10000, 10000)}));
    Show(1);

    // ---- the launcher's question at start-up: the reminder comes up, its close answers 0 ----
    LRESULT answer = -1;
    std::thread ask([&] { answer = SendMessageW(FindWindowW(nullptr, u"OdolinePlus_Deamon"), 2509, 0, 0); });
    HWND reminder = nullptr;
    const bool shown = wmtest::PumpUntil([&] {
        std::vector<wce::wm::WindowRecord> all;
        wce::wm::ListWindows(&all);
        for (const auto& w : all)
            if (w.depth == 0 && w.cls == u"#32770" && (w.style & WS_VISIBLE))
                reminder = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w.hwnd));
        return reminder != nullptr;
    });
    if (shown) PostMessageW(reminder, WM_COMMAND, 2101, 0);
    wmtest::PumpUntil([&] { return answer != -1; });
    ask.join();
    ASSERT_TRUE(shown) << "no reminder";
    EXPECT_EQ(answer, 0);
}

}  // namespace
