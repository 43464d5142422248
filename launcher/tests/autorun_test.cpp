// The card's auto-run on a launcher frame of this process: which programs from removable media
// start by themselves (signed for their path by a trusted key, checked again right before the start,
// a refusal named in the debug log), the update question answered yes or no and a card swapped while
// it shows, the vehicle-log reminder, and the card-arrival step with its factory-tool branch.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/PopUpDlg.h"
#include "launcher/ProgramStart.h"
#include "launcher/tests/e2e_support.h"
#include "launcher/tests/frame_support.h"
#include "launcher/tests/func_util.h"
#include "launcher/tests/screens_support.h"
#include "platform/core/debug.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/devices/trust/trust.h"
#include "platform/devices/trust/tests/test_keys.h"
#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;

// ---- keys, files and the log ----

// The host file of a device path on the card (its folders are made).
std::string CardHost(const std::u16string& devicePath) {
    for (std::size_t i = 1; i < devicePath.size(); ++i)
        if (devicePath[i] == u'\\') CreateDirectoryW(devicePath.substr(0, i).c_str(), nullptr);
    std::string host;
    EXPECT_EQ(wce::MapPath(devicePath, wce::PathMust::ParentExist, &host), 0u);
    return host;
}

// Replaced whole, as a card writer does it.
void PutHost(const std::string& host, const std::string& bytes) {
    {
        std::ofstream f(host + ".new", std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    fs::permissions(host + ".new", fs::perms::owner_all, fs::perm_options::add);
    fs::rename(host + ".new", host);
}

// How a program on the card is signed.
enum class Signing { Signed, Unsigned, UntrustedKey, ChangedAfterSigning, SignedForAnotherPath };

const char* Name(Signing s) {
    switch (s) {
    case Signing::Signed: return "signed";
    case Signing::Unsigned: return "unsigned";
    case Signing::UntrustedKey: return "signed by an untrusted key";
    case Signing::ChangedAfterSigning: return "changed after signing";
    case Signing::SignedForAnotherPath: return "signed for another path";
    }
    return "?";
}

// The debug log of this process from `from` on.
std::string LogSince(std::size_t from) {
    std::string log = e2e::ReadHost(wce::DebugLogPath());
    return from < log.size() ? log.substr(from) : std::string();
}
std::size_t LogSize() { return e2e::ReadHost(wce::DebugLogPath()).size(); }

// A port notice of the storage card as the platform hands it.
std::vector<unsigned char> CardNotice() {
    const std::u16string name = u"DSK2:";
    std::vector<unsigned char> b(12 + 260 * 2, 0);
    DWORD hdr[3] = {static_cast<DWORD>(12 + (name.size() + 1) * 2), DBT_DEVTYP_PORT, 0};
    std::memcpy(b.data(), hdr, 12);
    std::memcpy(b.data() + 12, name.data(), name.size() * 2);
    return b;
}

using frametest::Call;
using frametest::RecordingStarter;
using AutoFrame = frametest::LiveFrame;

// The device's own starter, with the file changed just before every trusted start.
class SwappingStarter final : public IProgramStarter {
public:
    explicit SwappingStarter(std::function<void()> swap) : swap_(std::move(swap)) {
        device_ = SetProgramStarter(nullptr);
        SetProgramStarter(this);
    }
    ~SwappingStarter() override { SetProgramStarter(device_); }
    int trusted = 0, opened = 0;
    BOOL ShellOpen(LPCWSTR file, LPCWSTR p) override {
        ++opened;
        return device_->ShellOpen(file, p);
    }
    BOOL CreateProgram(LPCWSTR path, LPCWSTR cmd) override { return device_->CreateProgram(path, cmd); }
    BOOL StartTrusted(LPCWSTR file, LPCWSTR p) override {
        ++trusted;
        swap_();
        return device_->StartTrusted(file, p);
    }

private:
    std::function<void()> swap_;
    IProgramStarter* device_ = nullptr;
};

constexpr char16_t kFactest[] = u"\\SDMMC\\Factest.exe";
constexpr char16_t kIdScribe[] = u"\\SDMMC\\IdScribe.exe";
constexpr char16_t kSerialScribe[] = u"\\SDMMC\\SerialScribe.exe";
constexpr char16_t kTrip[] = u"\\SDMMC\\Infocask\\TRIP\\TRIP.exe";
constexpr char16_t kUpdater[] = u"\\SDMMC\\DeviceUpdate.exe";

class AutoRun : public screens::Suite {
public:
    static void SetUpTestSuite() {
        screens::Suite::SetUpTestSuite();
        functest::InsertCard();
    }
    void SetUp() override {
        std::string fp;
        ASSERT_EQ(wce::AddTrustedKey(trusted_.pub, &fp), ERROR_SUCCESS);
        program_ = e2e::ReadHost(HU_TESTPROG);
        ASSERT_FALSE(program_.empty());
        NewFrame();
    }
    void TearDown() override {
        for (const char16_t* name : {u"Factest", u"IdScribe", u"SerialScribe", u"TRIP", u"DeviceUpdate", u"Other"})
            EndProgram(name);
        frame_.reset();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(wce::DeviceRoot() + "/.system/cards/sdmmc", ec))
            fs::remove_all(e.path(), ec);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\LauncherTest");
        functest::ClearLauncherRegistry();
        wmtest::ClearHandlers();
        wmtest::ClearLog();
    }

    void NewFrame() {
        frame_.reset();
        frame_ = std::make_unique<AutoFrame>();
        ASSERT_TRUE(frame_->Open());
    }
    // The stand-in program at the card path, signed as asked.
    void PutProgram(const std::u16string& path, Signing signing, const std::string& bytes = {}) {
        const std::string host = CardHost(path);
        PutHost(host, bytes.empty() ? program_ : bytes);
        fs::remove(host + ".sig");
        switch (signing) {
        case Signing::Unsigned: break;
        case Signing::Signed:
        case Signing::ChangedAfterSigning:
            ASSERT_EQ(wce::SignHostFile(trusted_.priv, host, path), ERROR_SUCCESS);
            break;
        case Signing::UntrustedKey:
            ASSERT_EQ(wce::SignHostFile(stranger_.priv, host, path), ERROR_SUCCESS);
            break;
        case Signing::SignedForAnotherPath:
            ASSERT_EQ(wce::SignHostFile(trusted_.priv, host, u"\\SDMMC\\Other.exe"), ERROR_SUCCESS);
            break;
        }
        if (signing == Signing::ChangedAfterSigning) PutHost(host, e2e::ReadHost(host) + "changed");
    }
    // Ends the stand-in program with its window's title, if it runs.
    static void EndProgram(const char16_t* title) {
        HWND w = ::FindWindowW(nullptr, title);
        if (w) ::PostMessageW(w, WM_CLOSE, 0, 0);
        const std::u16string file = std::u16string(title) + u".exe";
        EXPECT_TRUE(wmtest::WaitUntil([&] { return !e2e::Running(file); }, 30000)) << wce::ToUtf8(file) << " still runs";
    }
    static bool Started(const char16_t* name) {
        return wmtest::WaitUntil([&] { return e2e::NoteOf(name).started; }, 30000);
    }

    // Auto-run step 2 (the card), while a helper answers the update question when it shows; `before`
    // runs once the question shows, before the answer. True when the question showed.
    bool RunCardStep(bool yes, std::function<void()> before = {}) {
        std::atomic<bool> done{false}, shown{false};
        std::thread helper([&] {
            HWND w = nullptr;
            while (!done && !((w = ::FindWindowW(nullptr, hu::ipc::kWndLauncherPopup)) && ::IsWindowVisible(w)))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (done) return;
            shown = true;
            if (before) before();
            ::PostMessageW(w, WM_COMMAND, MAKEWPARAM(yes ? IDC_POPUP_OK : IDC_POPUP_CANCEL, BN_CLICKED), 0);
        });
        frame_->DoAutoRunSDStep();
        done = true;
        helper.join();
        return shown;
    }
    void CardArrival() {
        std::vector<unsigned char> notice = CardNotice();
        frame_->OnDeviceChangeMsg(DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(notice.data()));
    }

    trusttest::KeyPair trusted_ = trusttest::MakeKey();
    trusttest::KeyPair stranger_ = trusttest::MakeKey();
    std::string program_;
    std::unique_ptr<AutoFrame> frame_;
};

// ---- section: programs that start by themselves ----

struct AutoPath {
    const char* name;
    const char16_t* file;
    const char16_t* title;  // the stand-in program's window and note
    std::function<void()> run;
    bool tool;              // a factory tool: the launcher closes for it
};

class AutoRunPaths : public AutoRun {
protected:
    std::vector<AutoPath> Paths() {
        auto cardFound = [this] { frame_->DoSDProc(); };
        return {
            {"Factest.exe when the card is found", kFactest, u"Factest", cardFound, true},
            {"IdScribe.exe when the card is found", kIdScribe, u"IdScribe", cardFound, true},
            {"SerialScribe.exe when the card is found", kSerialScribe, u"SerialScribe", cardFound, true},
            {"the trip program on card arrival", kTrip, u"TRIP", [this] { CardArrival(); }, false},
            {"the trip program after a power-off cancel", kTrip, u"TRIP", [this] { frame_->OnPowerOffCancel(); }, false},
            {"the card's updater, the question answered yes", kUpdater, u"DeviceUpdate", [this] { RunCardStep(true); },
             false},
        };
    }
};

TEST_F(AutoRunPaths, OnlyAProgramSignedForItsPathByATrustedKeyStartsByItself) {
    for (const AutoPath& path : Paths()) {
        for (Signing signing : {Signing::Signed, Signing::Unsigned, Signing::UntrustedKey,
                                Signing::ChangedAfterSigning, Signing::SignedForAnotherPath}) {
            SCOPED_TRACE(std::string(path.name) + ", " + Name(signing));
            NewFrame();
            PutProgram(path.file, signing);
            const std::size_t logFrom = LogSize();
            path.run();
            const std::u16string fileName = fs::path(wce::ToUtf8(path.file)).filename().u16string();
            if (signing == Signing::Signed) {
                // Started, from its checked copy, and known by its device path (the note is made under
                // the name the program reads from its own path).
                EXPECT_TRUE(Started(path.title));
                if (path.tool) {
                    EXPECT_TRUE(screens::Pump([&] { return frame_->closes == 1; }, 30000)) << "the launcher stays";
                }
            } else {
                // Not started (the start is refused before any process exists), and named in the log.
                EXPECT_FALSE(e2e::Running(fileName));
                EXPECT_FALSE(e2e::NoteOf(path.title).started);
                const std::string log = LogSince(logFrom);
                const std::string named = wce::ToUtf8(std::u16string(path.file).substr(1)) + " may not run";
                EXPECT_NE(log.find(named), std::string::npos) << log;
            }
            EndProgram(path.title);
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\LauncherTest");
            std::error_code ec;
            fs::remove(CardHost(path.file), ec);
            fs::remove(CardHost(path.file) + ".sig", ec);
        }
    }
}

// Each automatic start checks the file again right before it: a signed program replaced after the
// launcher looked at it does not run.
TEST_F(AutoRunPaths, AProgramReplacedRightBeforeItsStartDoesNotRun) {
    for (const AutoPath& path : Paths()) {
        SCOPED_TRACE(path.name);
        NewFrame();
        PutProgram(path.file, Signing::Signed);
        // The replacement: another build of a program (here the same one with bytes added), unsigned.
        SwappingStarter starter([&] { PutHost(CardHost(path.file), program_ + "replaced"); });
        const std::size_t logFrom = LogSize();
        path.run();
        EXPECT_EQ(starter.trusted, 1);
        EXPECT_EQ(starter.opened, 0);
        EXPECT_FALSE(e2e::Running(fs::path(wce::ToUtf8(path.file)).filename().u16string()));
        EXPECT_NE(LogSince(logFrom).find(wce::ToUtf8(std::u16string(path.file).substr(1)) + " may not run"),
                  std::string::npos);
        EndProgram(path.title);
        std::error_code ec;
        fs::remove(CardHost(path.file), ec);
        fs::remove(CardHost(path.file) + ".sig", ec);
    }
}

// The update question shows while the card is swapped: the answer yes starts nothing that was not
// checked, and the auto-run goes on (here the trip program starts).
TEST_F(AutoRun, ACardSwappedWhileTheUpdateQuestionShowsRunsNothingUnchecked) {
    struct Case {
        const char* name;
        std::function<void(AutoRun&)> swap;
    } cases[] = {
        {"another program, unsigned", [](AutoRun& a) { a.PutProgram(kUpdater, Signing::Unsigned, a.program_ + "x"); }},
        {"a signed card tool with its signature, under the updater's name",
         [](AutoRun& a) {
             a.PutProgram(kFactest, Signing::Signed);
             fs::copy_file(CardHost(kFactest), CardHost(kUpdater), fs::copy_options::overwrite_existing);
             fs::copy_file(CardHost(kFactest) + ".sig", CardHost(kUpdater) + ".sig",
                           fs::copy_options::overwrite_existing);
         }},
        {"the updater's signature gone", [](AutoRun&) { fs::remove(CardHost(kUpdater) + ".sig"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewFrame();
        PutProgram(kUpdater, Signing::Signed);
        PutProgram(kTrip, Signing::Signed);
        const std::size_t logFrom = LogSize();
        EXPECT_TRUE(RunCardStep(true, [&] { c.swap(*this); }));
        EXPECT_FALSE(e2e::Running(u"DeviceUpdate.exe"));
        EXPECT_FALSE(e2e::Running(u"Factest.exe"));
        EXPECT_NE(LogSince(logFrom).find("SDMMC\\DeviceUpdate.exe may not run"), std::string::npos);
        // Nothing waits for an update that never started; the rest of the auto-run ran.
        EXPECT_FALSE(frame_->m_bAutoUpgradeWait);
        EXPECT_FALSE(frame_->m_bWaitCursorShown);
        EXPECT_TRUE(Started(u"TRIP"));
        EndProgram(u"TRIP");
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\LauncherTest");
        fs::remove(CardHost(kFactest));
    }
}

// ---- section: the card's auto-run step (timer 22) ----

class AutoRunSteps : public AutoRun {
protected:
    void SetUp() override {
        AutoRun::SetUp();
        previous_ = SetProgramStarter(&starter_);
        wmtest::RegisterRecorder(u"AutoRunDaemon");
    }
    void TearDown() override {
        SetProgramStarter(previous_);
        if (daemon_) ::DestroyWindow(daemon_);
        AutoRun::TearDown();
    }
    // The vehicle-log daemon's window, answering the reminder question (2509) with `answer`.
    void Daemon(LRESULT answer) {
        daemon_ = wmtest::MakeWindow(u"AutoRunDaemon", u"OdolinePlus_Deamon", WS_POPUP, RECT{0, 0, 1, 1});
        wmtest::OnMessage(2509, [answer](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return answer; });
    }
    void SetAutorun(DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", 0, nullptr, 0, 0, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"Autorun", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        RegCloseKey(key);
    }
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        for (const Call& c : starter_.calls) out.push_back(c.how + " " + wce::ToUtf8(c.file));
        return out;
    }
    RecordingStarter starter_;
    IProgramStarter* previous_ = nullptr;
    HWND daemon_ = nullptr;
};

TEST_F(AutoRunSteps, TheUpdateAnsweredYesStartsTheUpdaterAndNothingElse) {
    PutProgram(kUpdater, Signing::Signed);
    PutProgram(kTrip, Signing::Signed);
    Daemon(1);
    SetAutorun(1);
    PutProgram(u"\\SDMMC\\TARVO\\Tarvo.exe", Signing::Unsigned);
    frame_->m_bWaitAutorun = TRUE;
    EXPECT_TRUE(RunCardStep(true));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"trusted SDMMC\\DeviceUpdate.exe"}));
    EXPECT_TRUE(frame_->m_bAutoUpgradeWait);
    EXPECT_TRUE(frame_->m_bWaitCursorShown);
    EXPECT_FALSE(frame_->m_bWaitAutorun);
    EXPECT_EQ(wmtest::Count(2509), 0);  // the reminder is not asked

    // Answered no: the rest of the step runs (the trip program, then the reminder, which starts the
    // vehicle log and ends the step).
    starter_.calls.clear();
    NewFrame();
    EXPECT_TRUE(RunCardStep(false));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"trusted SDMMC\\Infocask\\TRIP\\TRIP.exe",
                                                 "open \\ResidentFlash\\OdolinePlus\\OdolinePlus.exe"}));
    EXPECT_FALSE(frame_->m_bAutoUpgradeWait);
    EXPECT_EQ(wmtest::Count(2509), 1);

    // An unsigned updater is not even offered.
    starter_.calls.clear();
    NewFrame();
    PutProgram(kUpdater, Signing::Unsigned);
    EXPECT_FALSE(RunCardStep(true));
    EXPECT_EQ(starter_.calls.size(), 2u);
    EXPECT_EQ(Calls()[0], "trusted SDMMC\\Infocask\\TRIP\\TRIP.exe");
}

TEST_F(AutoRunSteps, TheVehicleLogReminderDecidesBeforeTheAutorunSetting) {
    SetAutorun(1);
    PutProgram(u"\\SDMMC\\TARVO\\Tarvo.exe", Signing::Unsigned);
    struct Case {
        const char* name;
        int daemon;  // -1: no daemon window; else its answer
        std::vector<std::string> calls;
        int asked;
    } cases[] = {
        {"a due reminder", 1, {"open \\ResidentFlash\\OdolinePlus\\OdolinePlus.exe"}, 1},
        {"no reminder due", 0, {"trusted SDMMC\\TARVO\\Tarvo.exe"}, 1},
        {"no vehicle-log daemon", -1, {"trusted SDMMC\\TARVO\\Tarvo.exe"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewFrame();
        starter_.calls.clear();
        wmtest::ClearLog();
        wmtest::ClearHandlers();
        if (daemon_) ::DestroyWindow(daemon_);
        daemon_ = nullptr;
        if (c.daemon >= 0) Daemon(c.daemon);
        const std::size_t logFrom = LogSize();
        EXPECT_FALSE(RunCardStep(true));  // no update on the card: no question
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(wmtest::Count(2509), c.asked);
        EXPECT_NE(LogSince(logFrom).find("OdolinePlus_Deamon bCarRun( " + std::to_string(c.daemon > 0 ? 1 : 0) + ")"),
                  std::string::npos);
    }
}

TEST_F(AutoRunSteps, TheCardArrivalStepRunsTheFirstFactoryToolOrArmsTheAutoRun) {
    struct Case {
        const char* name;
        std::vector<const char16_t*> tools;  // signed, on the card
        std::vector<std::string> calls;
        bool closes;  // the launcher closes for the tool
    } cases[] = {
        {"no tool", {}, {}, false},
        {"the test tool", {kFactest}, {"trusted \\SDMMC\\Factest.exe"}, true},
        {"the test tool first of all three", {kSerialScribe, kIdScribe, kFactest}, {"trusted \\SDMMC\\Factest.exe"}, true},
        {"the ID tool before the serial tool", {kSerialScribe, kIdScribe}, {"trusted \\SDMMC\\IdScribe.exe"}, true},
        {"the serial tool", {kSerialScribe}, {"trusted \\SDMMC\\SerialScribe.exe"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewFrame();
        starter_.calls.clear();
        std::error_code ec;
        fs::remove_all(CardHost(u"\\SDMMC\\Infocask"), ec);
        for (const char16_t* tool : {kFactest, kIdScribe, kSerialScribe}) fs::remove(CardHost(tool), ec);
        for (const char16_t* tool : c.tools) PutProgram(tool, Signing::Signed);
        const std::size_t logFrom = LogSize();
        EXPECT_EQ(frame_->DoSDProc(), 0);
        EXPECT_EQ(Calls(), c.calls);
        const std::string log = LogSince(logFrom);
        if (c.closes) {
            // The launcher closes itself for the tool; the card's auto-run is not armed.
            EXPECT_TRUE(screens::Pump([&] { return frame_->closes == 1; }, 30000));
            EXPECT_NE(log.find("Run " + c.calls[0].substr(8)), std::string::npos) << log;
            EXPECT_FALSE(functest::Exists(u"\\SDMMC\\Infocask"));
            EXPECT_EQ(log.find("End DoSDProc"), std::string::npos);
        } else {
            // The folder of the card's programs is made and the auto-run step follows 100 ms later.
            EXPECT_TRUE(functest::Exists(u"\\SDMMC\\Infocask"));
            EXPECT_TRUE(screens::Pump([&] { return frame_->m_bSDAutoRunDone != FALSE; }, 30000));
            EXPECT_EQ(frame_->TimerCount(22), 1);
            EXPECT_NE(log.find("End DoSDProc"), std::string::npos);
            EXPECT_EQ(frame_->closes, 0);
        }
    }
    // A tool whose signature does not hold stops the search (the later tools are not tried) and the
    // auto-run goes on.
    NewFrame();
    starter_.calls.clear();
    PutProgram(kFactest, Signing::Unsigned);
    PutProgram(kIdScribe, Signing::Signed);
    EXPECT_EQ(frame_->DoSDProc(), 0);
    EXPECT_TRUE(starter_.calls.empty());
    EXPECT_TRUE(screens::Pump([&] { return frame_->m_bSDAutoRunDone != FALSE; }, 30000));
}

TEST_F(AutoRunSteps, TheVerboseLogSwitchOnTheCardTurnsTheLinesOn) {
    SetLaunVerboseLog(false);
    EXPECT_EQ(frame_->DoSDProc(), 0);
    EXPECT_FALSE(LaunVerboseLog());
    CardHost(u"\\SDMMC\\x");
    functest::PutFile(u"\\SDMMC\\ShowLaunRetail.txt");
    EXPECT_EQ(frame_->DoSDProc(), 0);
    EXPECT_TRUE(LaunVerboseLog());
    SetLaunVerboseLog(false);
}

}  // namespace
