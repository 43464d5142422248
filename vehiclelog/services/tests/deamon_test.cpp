// The daemon's dialog in-process, its ticks driven one by one: the hidden window, the settings read
// before each use, the station step against the signed stand-in of the gas-station service, the
// station answers, the accepted refuelling, the toll fees, the GPS block of any content, the close
// that stores the counted distance, and a second reminder check while one is open.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "common/ipc/messages.h"
#include "platform/core/process.h"
#include "platform/devices/trust/trust.h"
#include "vehiclelog/services/daemon/DeamonDefs.h"
#include "vehiclelog/services/daemon/OdolinePlus_Deamon.h"
#include "vehiclelog/services/lib/odolinepluslib.h"
#include "vehiclelog/services/service_names.h"
#include "vehiclelog/services/tests/services_support.h"

namespace {

using namespace svctest;

const std::u16string kLocator = u"\\SDMMC\\TARVO\\RES\\FuelLocator.exe";
const std::u16string kOtherLocator = u"\\ResidentFlash\\Test\\FuelLocator.exe";
const std::u16string kVehicleLog = u"\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe";
const std::u16string kNavigation = u"\\ResidentFlash\\Test\\Navigation.exe";
const std::u16string kMileFile = u"\\ResidentFlash\\VxRestore\\OdolinePlusData\\MILE.DAT";

// A program started by the test, kept until it has ended. A program of the card starts as the daemon
// starts it, from the bytes the trust check read, unless `fromFile` asks for its file as it is.
struct Started {
    PROCESS_INFORMATION pi{};
    bool ok = false;
    Started(const std::u16string& path, const std::u16string& args, bool fromFile = false) {
        if (!fromFile && path.rfind(u"\\SDMMC\\", 0) == 0) {
            ok = wce::StartTrustedCardProgram(path.c_str(), args.c_str(), &pi.hProcess);
            return;
        }
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::u16string line = args;
        ok = CreateProcessW(path.c_str(), line.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &si, &pi);
    }
    ~Started() {
        if (pi.hProcess) CloseHandle(pi.hProcess);
        if (pi.hThread) CloseHandle(pi.hThread);
    }
    bool Ended() const { return ok && WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }
};

GasStationInfo Station(std::int32_t distance, std::int32_t count, std::vector<FuelEntry> fuel) {
    GasStationInfo s{};
    s.distance = distance;
    s.count = count;
    const char16_t name[] = u"한빛주유소";
    std::memcpy(s.name, name, sizeof name);
    for (std::size_t i = 0; i < fuel.size() && i < 4; ++i) s.fuel[i] = fuel[i];
    return s;
}

FuelEntry Fuel(std::int16_t kind, std::int32_t price) { return FuelEntry{kind, {0, 0}, price}; }

class Deamon : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        ServerSuite::SetUpTestSuite();
        std::string out;
        // The build's image (the skin, the question program), the registry, the trusted key, a card.
        ASSERT_EQ(Ctl({"init"}, &out), 0) << out;
        Install(HU_FUELLOCATOR_STANDIN, kLocator);
        ASSERT_TRUE(Sign(kLocator));
        Install(HU_FUELLOCATOR_STANDIN, kOtherLocator);
        ASSERT_TRUE(Sign(kOtherLocator));
        // The vehicle log is a recorder here: its command lines are what the tests read.
        Install(HU_FUELLOCATOR_STANDIN, kVehicleLog);
        Install(HU_NAVI_STANDIN, kNavigation);
    }

    void SetUp() override {
        SetSetting(u"DETECT_STATION", 0);
        SetSetting(u"SHOW_ALARM", 0);
        SetSetting(u"AUTO_INPUT", 1);
        for (const auto& p : {kLocator, kOtherLocator, kVehicleLog}) ClearStarts(p);
        fs::remove(Host(kLocator.substr(0, kLocator.rfind(u'.')) + u".answer"));
        dlg = std::make_unique<COdolinePlus_Deamon>();
        ASSERT_TRUE(dlg->Create(IDD_ODOLINEPLUS_DEAMON, nullptr));
        // The test drives the ticks.
        ::KillTimer(dlg->m_hWnd, TIMER_GPS);
        ::KillTimer(dlg->m_hWnd, TIMER_MILEAGE);
    }

    // Closes the refuelling question (asked again until its window is gone) and waits until its
    // program has let go of its single-instance mutex: a question started before that would see the
    // ending copy and end at once.
    static bool CloseQuestion() {
        return wmtest::PumpUntil(
            [] {
                HWND q = FindWindowW(nullptr, vlogsvc::kGasPopupName);
                if (q) {
                    PostMessageW(q, WM_CLOSE, 0, 0);
                    return false;
                }
                HANDLE held = OpenMutexW(SYNCHRONIZE, FALSE, vlogsvc::kGasPopupName);
                if (held) CloseHandle(held);
                return held == nullptr && Running(u"OdolinePlus_GasPopup.exe") == 0;
            },
            20000);
    }

    // devicectl's send or post of a message to the daemon's window, served while it waits.
    bool CtlMessage(const char* how, UINT msg, WPARAM wp, LPARAM lp, std::string* out = nullptr) {
        std::atomic<bool> done{false};
        int rc = -1;
        std::string text;
        std::thread t([&] {
            rc = Ctl({how, "OdolinePlus_Deamon", std::to_string(msg), std::to_string(wp), std::to_string(lp)}, &text);
            done = true;
        });
        wmtest::PumpUntil([&] { return done.load(); }, 20000);
        t.join();
        if (out) *out = text;
        return rc == 0;
    }

    void TearDown() override {
        // A stand-in started late in a test must not answer the next test's daemon.
        EXPECT_TRUE(wmtest::PumpUntil(
            [] { return Running(u"FuelLocator.exe") == 0 && Running(u"Navigation.exe") == 0 && Running(u"OdolinePlus.exe") == 0; },
            20000));
        CloseQuestion();
        if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
        dlg.reset();
    }

    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) dlg->SendMessage(WM_TIMER, TIMER_GPS, 0);
    }

    // Runs a program and serves the daemon's window until it has ended.
    bool RunToEnd(const std::u16string& path, const std::u16string& args, bool fromFile = false) {
        Started p(path, args, fromFile);
        return p.ok && wmtest::PumpUntil([&] { return p.Ended(); }, 20000);
    }

    // Waits (serving the daemon) until the recorder at `path` has noted `n` starts.
    static bool WaitStarts(const std::u16string& path, std::size_t n) {
        return wmtest::PumpUntil([&] { return Starts(path).size() >= n; }, 20000);
    }

    GpsPublisher gps;
    std::unique_ptr<COdolinePlus_Deamon> dlg;
};

TEST_F(Deamon, HiddenToolWindowFoundByItsTitle) {
    EXPECT_EQ(FindWindowW(nullptr, vlogsvc::kDeamonName), dlg->m_hWnd);
    WCHAR cls[64] = {};
    GetClassNameW(dlg->m_hWnd, cls, 64);
    EXPECT_EQ(std::u16string(cls), u"OdolinePlus_Deamon");
    EXPECT_FALSE(dlg->IsWindowVisible());
    RECT rc{};
    dlg->GetWindowRect(&rc);
    EXPECT_EQ(rc.left, -1);
    EXPECT_EQ(rc.top, -1);
    EXPECT_EQ(rc.right - rc.left, 1);
    EXPECT_EQ(rc.bottom - rc.top, 1);
    const LONG ex = GetWindowLongW(dlg->m_hWnd, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(ex & WS_EX_APPWINDOW);
    EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
    EXPECT_EQ(dlg->m_strFuelLocator, kLocator);
}

TEST_F(Deamon, SettingsReadBeforeEachUse) {
    struct Case {
        const char* what;
        std::function<void()> set;
        DWORD detect, alarm, input;
    } cases[] = {
        {"all on", [] { SetSetting(u"DETECT_STATION", 1); SetSetting(u"SHOW_ALARM", 1); SetSetting(u"AUTO_INPUT", 1); }, 1, 1, 1},
        {"one off", [] { SetSetting(u"SHOW_ALARM", 0); }, 1, 0, 1},
        {"a string", [] { wce::reg::SetString(HKEY_LOCAL_MACHINE, kOdolineSettingsKey, u"DETECT_STATION", u"1"); }, 0, 0, 1},
        {"a value gone", [] {
             HKEY k = nullptr;
             RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOdolineSettingsKey, 0, 0, &k);
             RegDeleteValueW(k, u"AUTO_INPUT");
             RegCloseKey(k);
         }, 0, 0, 0},
        {"the key gone: kept", [] { SetSetting(u"AUTO_INPUT", 7); RegDeleteKeyW(HKEY_LOCAL_MACHINE, kOdolineSettingsKey); }, 0, 0, 0},
    };
    dlg->ReadSettings();
    for (auto& c : cases) {
        c.set();
        dlg->ReadSettings();
        EXPECT_EQ(dlg->m_dwDetectStation, c.detect) << c.what;
        EXPECT_EQ(dlg->m_dwShowAlarm, c.alarm) << c.what;
        EXPECT_EQ(dlg->m_dwAutoInput, c.input) << c.what;
    }
    // The tick re-reads them: switched on between two ticks, the stop is counted from the next.
    gps.Publish(Fix(37.5, 127.0));
    Tick();
    EXPECT_EQ(dlg->m_nStopCount, 0);
    SetSetting(u"DETECT_STATION", 1);
    Tick();
    EXPECT_EQ(dlg->m_nStopCount, 1);
}

TEST_F(Deamon, ServiceStartsOnTheSeventyFirstStandingTickWithTheStopsPosition) {
    SetSetting(u"DETECT_STATION", 1);
    gps.Publish(Fix(37.5, 127.0));
    Tick(70);
    EXPECT_EQ(dlg->m_nFuelLocatorStarts, 0);
    EXPECT_EQ(dlg->m_nStopCount, 70);
    Tick();
    EXPECT_EQ(dlg->m_nFuelLocatorStarts, 1);
    EXPECT_EQ(dlg->m_nStopCount, 0);
    ASSERT_TRUE(WaitStarts(kLocator, 1));
    EXPECT_EQ(Starts(kLocator), std::vector<std::string>{"45720000 13500000"});
    // Still standing: asked again 71 ticks later.
    Tick(70);
    EXPECT_EQ(dlg->m_nFuelLocatorStarts, 1);
    Tick();
    EXPECT_EQ(dlg->m_nFuelLocatorStarts, 2);
}

TEST_F(Deamon, NoServiceWhenOffUntrustedOrWhileTheQuestionIsOpen) {
    gps.Publish(Fix(37.5, 127.0));
    // Off: the counter stays.
    Tick(80);
    EXPECT_EQ(dlg->m_nStopCount, 0);

    // The question open: counting freezes, and goes on from there once it is gone.
    SetSetting(u"DETECT_STATION", 1);
    Tick(40);
    wmtest::RegisterRecorder(u"GasQuestionStandIn");
    HWND question = wmtest::MakeWindow(u"GasQuestionStandIn", vlogsvc::kGasPopupName, WS_POPUP, RECT{0, 0, 1, 1});
    Tick(100);
    EXPECT_EQ(dlg->m_nStopCount, 40);
    DestroyWindow(question);
    Tick(30);
    EXPECT_EQ(dlg->m_nStopCount, 70);
    // Switched off during the stop: frozen as well.
    SetSetting(u"DETECT_STATION", 0);
    Tick(10);
    EXPECT_EQ(dlg->m_nStopCount, 70);
    SetSetting(u"DETECT_STATION", 1);

    // Not signed, or signed for other content: never started; the counter resets as when it is.
    const std::string sig = Host(kLocator) + ".sig";
    const std::string kept = ReadText(sig);
    fs::remove(sig);
    Tick();
    EXPECT_EQ(dlg->m_nStopCount, 0);
    EXPECT_EQ(dlg->m_nFuelLocatorStarts, 0);
    WriteBytes(sig, kept.data(), kept.size());
    {
        // Replaced whole: a copy started a moment ago may still be running from the old file.
        const std::string host = Host(kLocator);
        fs::copy_file(host, host + ".new", fs::copy_options::overwrite_existing);
        std::ofstream(host + ".new", std::ios::binary | std::ios::app) << "changed after signing";
        fs::rename(host + ".new", host);
    }
    Tick(71);
    EXPECT_EQ(dlg->m_nFuelLocatorStarts, 0);
    Install(HU_FUELLOCATOR_STANDIN, kLocator);
    ASSERT_TRUE(Sign(kLocator));
    Tick(71);
    EXPECT_EQ(dlg->m_nFuelLocatorStarts, 1);
    ASSERT_TRUE(WaitStarts(kLocator, 1));
}

TEST_F(Deamon, GpsBlockOfAnyContentCountsNothingWrong) {
    SetSetting(u"DETECT_STATION", 1);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        GpsDataToMem record;
    } cases[] = {
        {"zero", GpsDataToMem{}},
        {"valid 0", Fix(37.5, 127.0, 0.0f, 0)},
        {"NaN latitude", Fix(nan, 127.0)},
        {"NaN longitude", Fix(37.5, nan)},
        {"infinite latitude", Fix(inf, 127.0)},
        {"NaN speed", Fix(37.5, 127.0, nan)},
        {"valid 2", Fix(37.5, 127.0, 0.0f, 2)},
    };
    for (const Case& c : cases) {
        gps.Publish(c.record);
        Tick(3);
        EXPECT_EQ(dlg->m_cMileage.Accumulator(), 0.0) << c.what;
    }
    // Garbage in every byte.
    unsigned char junk[32];
    for (int i = 0; i < 32; ++i) junk[i] = static_cast<unsigned char>(0xFF - i);
    gps.PublishBytes(junk);
    Tick(3);
    // A NaN position as the last valid one: the service is never asked with it.
    gps.Publish(Fix(nan, nan));
    Tick(71);
    EXPECT_EQ(dlg->m_nFuelLocatorStarts, 0);
    // Good fixes count again, measured from the first good one.
    gps.Publish(Fix(37.5, 127.0, 30.0f));
    Tick();
    gps.Publish(Fix(37.5 + 0.00045, 127.0, 30.0f));
    Tick();
    EXPECT_NEAR(dlg->m_cMileage.Accumulator(), 50.0, 1.0);
}

TEST_F(Deamon, StationAnswersStartTheQuestionOrNot) {
    wmtest::RegisterRecorder(u"INPUTFDATAPOPUP");
    const GasStationInfo near = Station(30, 2, {Fuel(FUEL_DIESEL, 1500), Fuel(FUEL_GASOLINE, 1800)});
    struct Case {
        const char* what;
        std::u16string sender;
        GasStationInfo record;
        std::size_t size;
        bool inputOpen;
        bool question;
        std::int32_t storedDistance;
        bool fromFile = false;  // the sender started from its file, not from the checked bytes
    } cases[] = {
        {"distance 30", kLocator, near, 100, false, true, 30},
        {"distance 31", kLocator, Station(31, 2, {Fuel(FUEL_GASOLINE, 1800)}), 100, false, false, 31},
        {"refuelling input open", kLocator, near, 100, true, false, 30},
        {"count 9", kLocator, Station(12, 9, {Fuel(FUEL_GASOLINE, 1800)}), 100, false, true, 12},
        {"short record", kLocator, Station(5, 2, {Fuel(FUEL_GASOLINE, 1800)}), 20, false, true, 5},
        {"long record", kLocator, near, 150, false, true, 30},
        {"another program", kOtherLocator, Station(1, 1, {Fuel(FUEL_GASOLINE, 1)}), 100, false, false, -1},
        {"the service's file started as it is", kLocator, Station(2, 1, {Fuel(FUEL_GASOLINE, 1)}), 100, false, false,
         -1, true},
    };
    std::int32_t lastDistance = 0;
    for (const Case& c : cases) {
        HWND input = c.inputOpen ? wmtest::MakeWindow(u"INPUTFDATAPOPUP", u"", WS_POPUP, RECT{0, 0, 1, 1}) : nullptr;
        const int before = dlg->m_nQuestionStarts;
        WriteAnswer(c.sender, STATION_INFO_COPY_FIRST + (before % 5), c.record, c.size);
        ASSERT_TRUE(RunToEnd(c.sender, u"0 0", c.fromFile)) << c.what;
        EXPECT_EQ(dlg->m_nQuestionStarts - before, c.question ? 1 : 0) << c.what;
        const std::int32_t expected = c.storedDistance < 0 ? lastDistance : c.storedDistance;
        EXPECT_EQ(dlg->m_stStation.distance, expected) << c.what;
        lastDistance = dlg->m_stStation.distance;
        if (c.size < 100) {
            EXPECT_EQ(dlg->m_stStation.count, 0) << c.what;
        }
        if (input) DestroyWindow(input);
        if (c.question) {
            ASSERT_TRUE(wmtest::PumpUntil([] { return FindWindowW(nullptr, vlogsvc::kGasPopupName) != nullptr; }, 20000))
                << c.what;
            ASSERT_TRUE(CloseQuestion());
        }
    }
    fs::remove(Host(kOtherLocator.substr(0, kOtherLocator.rfind(u'.')) + u".answer"));
}

TEST_F(Deamon, AcceptedRefuellingStartsTheVehicleLogWithTheGasolinePrice) {
    struct Case {
        GasStationInfo record;
        const char* line;
    } cases[] = {
        {Station(10, 2, {Fuel(FUEL_DIESEL, 1500), Fuel(FUEL_GASOLINE, 1800)}), "-F:1800"},
        {Station(10, 9, {Fuel(FUEL_LPG, 900), Fuel(FUEL_DIESEL, 1500), Fuel(FUEL_PREMIUM, 2000), Fuel(FUEL_GASOLINE, 1700)}), "-F:1700"},
        {Station(10, 1, {Fuel(FUEL_DIESEL, 1500), Fuel(FUEL_GASOLINE, 1800)}), ""},
        {Station(10, 1, {Fuel(FUEL_GASOLINE, 0)}), ""},
        {Station(10, 1, {Fuel(FUEL_GASOLINE, 10000000)}), ""},
    };
    std::size_t starts = 0;
    for (const Case& c : cases) {
        WriteAnswer(kLocator, STATION_INFO_COPY_LAST, c.record);
        ASSERT_TRUE(RunToEnd(kLocator, u"0 0"));
        ASSERT_TRUE(wmtest::PumpUntil([] { return FindWindowW(nullptr, vlogsvc::kGasPopupName) != nullptr; }, 20000));
        // The question's OK has the focus: Enter answers it.
        ASSERT_TRUE(wmtest::PumpUntil(
            [] { return GetForegroundWindow() == FindWindowW(nullptr, vlogsvc::kGasPopupName) && QuestionFocusOn(1); }, 20000));
        wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, VK_RETURN);
        wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, VK_RETURN);
        ASSERT_TRUE(WaitStarts(kVehicleLog, ++starts)) << c.line;
        EXPECT_EQ(Starts(kVehicleLog).back(), c.line);
        ASSERT_TRUE(wmtest::PumpUntil([] { return !FindWindowW(nullptr, vlogsvc::kGasPopupName); }, 20000));
    }
    // 2515 from anyone else starts nothing (and is still answered 1).
    const int before = dlg->m_nVehicleLogStarts, refused = dlg->m_nRefused;
    std::string answer;
    ASSERT_TRUE(CtlMessage("send", WM_ODOLINE_GAS_ACCEPTED, 1, 0, &answer));
    EXPECT_EQ(answer, "1\n");
    ASSERT_TRUE(CtlMessage("post", WM_ODOLINE_GAS_ACCEPTED, 1, 0));
    EXPECT_TRUE(wmtest::PumpUntil([&] { return dlg->m_nRefused == refused + 2; }, 20000));
    EXPECT_EQ(dlg->m_nVehicleLogStarts, before);
}

TEST_F(Deamon, TollFeesFromTheNavigationProgramWithinRange) {
    struct Case {
        const char16_t* args;
        DWORD autoInput;
        const char* line;  // nullptr: nothing started
    } cases[] = {
        {u"2500", 1, "-M:2500"},       {u"999999", 1, "-M:999999"},   {u"1 4", 1, "-M:1"},
        {u"0", 1, nullptr},            {u"-5", 1, nullptr},           {u"1000000", 1, nullptr},
        {u"2500", 0, nullptr},         {u"2500 3", 1, nullptr},       {u"2500 --no-window", 1, nullptr},
        {u"3000 200", 1, "-M:3000"},
    };
    std::size_t starts = 0;
    for (const Case& c : cases) {
        SetSetting(u"AUTO_INPUT", c.autoInput);
        const int before = dlg->m_nVehicleLogStarts;
        ASSERT_TRUE(RunToEnd(kNavigation, c.args)) << wce::ToUtf8(c.args);
        EXPECT_EQ(dlg->m_nVehicleLogStarts - before, c.line ? 1 : 0) << wce::ToUtf8(c.args);
        if (!c.line) continue;
        ASSERT_TRUE(WaitStarts(kVehicleLog, ++starts));
        EXPECT_EQ(Starts(kVehicleLog).back(), c.line);
    }
}

TEST_F(Deamon, CloseStoresTheCountedDistanceAndNeverOverAnUnreadableTotal) {
    ASSERT_EQ(SetMileage(1000), 1);
    // 1.7 km north in steps of about 50 m.
    for (int i = 0; i <= 34; ++i) {
        gps.Publish(Fix(37.5 + i * 0.00045, 127.0, 54.0f));
        Tick();
    }
    EXPECT_NEAR(dlg->m_cMileage.Accumulator(), 1700.0, 20.0);
    dlg->SendMessage(WM_CLOSE);
    EXPECT_EQ(GetMileage(), 1002u);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return !dlg->IsWindowVisible(); }, 5000));
    dlg->DestroyWindow();

    // A damaged total is left byte for byte; the counted distance is not written over it.
    dlg = std::make_unique<COdolinePlus_Deamon>();
    ASSERT_TRUE(dlg->Create(IDD_ODOLINEPLUS_DEAMON, nullptr));
    ::KillTimer(dlg->m_hWnd, TIMER_GPS);
    WriteBytes(Host(kMileFile), "\x07\x01", 2);
    for (int i = 0; i <= 34; ++i) {
        gps.Publish(Fix(37.6 + i * 0.00045, 127.0, 54.0f));
        Tick();
    }
    dlg->SendMessage(WM_CLOSE);
    EXPECT_EQ(ReadText(Host(kMileFile)), std::string("\x07\x01", 2));
}

}  // namespace
