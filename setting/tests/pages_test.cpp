// The settings pages in this test process over a window server, each run modally while a helper
// thread acts as the user (commands, keys, answers to the pop-ups): what each writes, applies and
// announces, on every way out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/devices/state_text.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "setting/SettingDefs.h"
#include "setting/SettingSetCustomerDlg.h"
#include "setting/SettingSetDeviceInfoDlg.h"
#include "setting/SettingSetInitializeDlg.h"
#include "setting/SettingSetRemoconDlg.h"
#include "setting/SettingSetScreenDlg.h"
#include "setting/SettingSetSoundDlg.h"
#include "setting/SettingSetSoundSetSpeedDlg.h"
#include "setting/SettingSetStartDlg.h"
#include "setting/SettingSetUpgradeDlg.h"
#include "setting/SettingSetVoiceTimeDlg.h"
#include "setting/UiBuild.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"

namespace fs = std::filesystem;
using namespace setting;

namespace {

constexpr UINT kYes = 5001, kNo = 5002;

void InstallSkin() {
    std::vector<skin::Entry> list;
    std::string err;
    ASSERT_TRUE(skin::LoadCatalogue(SKIN_CATALOGUE, &list, &err)) << err;
    for (const auto& e : list) {
        const std::string fold = skin::Fold(e.path);
        if (fold.rfind("\\residentflash\\common\\", 0) != 0 && fold.rfind("\\residentflash\\setting\\", 0) != 0) continue;
        const std::string host = skin::HostPath(wce::DeviceRoot(), e.path);
        fs::create_directories(fs::path(host).parent_path());
        ASSERT_TRUE(skin::WritePng(skin::Draw(e), host));
    }
}

DWORD Reg(const char16_t* key, const char16_t* name) {
    DWORD v = 0xDEAD;
    GetRegDWORD(HKEY_LOCAL_MACHINE, key, name, &v);
    return v;
}
void Set(const char16_t* key, const char16_t* name, DWORD v) { SetRegDWORD(HKEY_LOCAL_MACHINE, key, name, v, TRUE); }

void Post(HWND h, UINT id) { ::PostMessageW(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

void Key(UINT vk, bool down = true, bool up = true) {
    if (down) wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, vk);
    if (up) wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, vk);
}

// The pop-up that shows next: answered with the button; false when none showed in the time given
// (a short one, kept as given, where none should come).
bool Answer(UINT button, int* seen = nullptr, int timeoutMs = wmtest::kWaitLimitMs) {
    HWND popup = nullptr;
    auto shown = [&] {
        popup = ::FindWindowW(nullptr, u"Setting_Popup");
        return popup && ::IsWindowVisible(popup);
    };
    if (!(timeoutMs < wmtest::kWaitLimitMs ? wmtest::WaitAtMost(shown, timeoutMs) : wmtest::WaitUntil(shown)))
        return false;
    if (seen) ++*seen;
    const HWND owner = ::GetWindow(popup, GW_OWNER);
    Post(popup, button);
    // Destroyed (hidden, it may still hold the focus a key goes to), and its owner in front again
    // (unless the owner went too, or the next pop-up came): a key injected next reaches the page.
    return wmtest::WaitUntil([&] { return !::IsWindow(popup); }) &&
           wmtest::WaitUntil([&] {
               const HWND front = ::GetForegroundWindow();
               if (front == popup) return false;
               if (!owner || !::IsWindow(owner) || front == owner) return true;
               const HWND next = ::FindWindowW(nullptr, u"Setting_Popup");
               return next && next != popup && ::IsWindowVisible(next);
           });
}

// Runs the page modally; `act` runs on a helper thread once the page shows, with its window.
INT_PTR RunPage(CDialog& page, const std::function<void(HWND)>& act) {
    std::atomic<bool> done{false};
    std::thread helper([&] {
        HWND h = nullptr;
        if (wmtest::WaitUntil([&] {
                h = page.m_hWnd;
                return h && ::IsWindowVisible(h) && ::GetForegroundWindow() == h;
            }, 10000))
            act(h);
        else
            ADD_FAILURE() << "the page did not come in front (window " << h << ", foreground " << ::GetForegroundWindow() << ")";
        // A page the acts did not end fails the test and is closed, instead of waiting forever.
        if (h && !wmtest::WaitUntil([&] { return done.load() || !::IsWindow(h); }, 120000)) {
            ADD_FAILURE() << "the page was still open two minutes after the last act";
            ::PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
        }
    });
    const INT_PTR result = page.DoModal();
    done = true;
    helper.join();
    return result;
}

// Nothing should come: waits a little while the helper thread would act.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

class Pages : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        InstallSkin();
        SetSettingUiOptions();
        wmtest::RegisterRecorder(u"PagesWatch");
    }
    void SetUp() override {
        watch = wmtest::MakeWindow(u"PagesWatch", u"watch", WS_POPUP, RECT{0, 0, 1, 1});
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SoftWare\\Vantelric");
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"ControlPanel");
        wmtest::ClearLog();
    }
    void TearDown() override { ::DestroyWindow(watch); }
    // The broadcasts the watch window got: (message, lParam), once at least `atLeast` have come (the
    // last of them `last`, when given), and a little longer for any that should not.
    std::vector<std::pair<UINT, LPARAM>> Seen(std::initializer_list<UINT> messages, std::size_t atLeast = 0,
                                              UINT last = 0) {
        auto seen = [&] {
            std::vector<std::pair<UINT, LPARAM>> out;
            for (const auto& s : wmtest::Log())
                if (s.hwnd == watch)
                    for (UINT m : messages)
                        if (s.msg == m) out.push_back({s.msg, s.lp});
            return out;
        };
        if (atLeast)
            wmtest::PumpUntil([&] {
                const auto out = seen();
                return out.size() >= atLeast && (!last || out.back().first == last);
            });
        wmtest::Pump(200);
        return seen();
    }
    HWND watch = nullptr;
};

// The screen page holds the backlight from its opening to every close: 1374, then 1375 with its
// window, on the close button, key 214 and key 209 alike; a level is stored and applied as it
// changes; a change refused at the close button goes back to the values read at opening.
TEST_F(Pages, ScreenPageLevelsAndTheBacklightHandOver) {
    struct Close {
        const char* how;
        bool refuse;  // answer the question with 취소
    } closes[] = {{"close button, refused", true}, {"key 214", false}, {"key 209", false}};
    for (const Close& c : closes) {
        SCOPED_TRACE(c.how);
        Set(kKeySetting, u"UseAutoBright", 1);
        Set(kKeySetting, u"DayBright", 5);
        Set(kKeySetting, u"NightBright", 5);
        wmtest::ClearLog();
        CSettingSetScreenDlg page;
        HWND pageWnd = nullptr;
        int questions = 0;
        RunPage(page, [&](HWND h) {
            pageWnd = h;
            Post(h, CSettingSetScreenDlg::IDC_DAY_PLUS);
            EXPECT_TRUE(wmtest::WaitUntil([] { return Reg(kKeySetting, u"DayBright") == 6; }));
            EXPECT_TRUE(wmtest::WaitUntil([] { return Reg(kKeyBackLight, u"ACBacklightLevel") == 6; }));
            if (std::string(c.how) == "key 214") {
                Key(214);
            } else if (std::string(c.how) == "key 209") {
                Key(209);
            } else {
                Post(h, CSettingSetScreenDlg::IDC_CLOSE);
                EXPECT_TRUE(Answer(c.refuse ? kNo : kYes, &questions));
            }
        });
        EXPECT_EQ(questions, c.refuse ? 1 : 0);
        EXPECT_EQ(Reg(kKeySetting, u"DayBright"), c.refuse ? 5u : 6u);
        const auto seen = Seen({WM_SETTING_SCREEN_OPEN, WM_SETTING_SCREEN_CLOSE}, 2);
        const LPARAM lp = reinterpret_cast<LPARAM>(pageWnd);
        EXPECT_EQ(seen, (std::vector<std::pair<UINT, LPARAM>>{{WM_SETTING_SCREEN_OPEN, lp}, {WM_SETTING_SCREEN_CLOSE, lp}}));
    }
}

// Manual mode: minus at level 1 gives 0, stored and applied, minus disabled and plus enabled; the
// mode stored as 2 reads as automatic and is written back as 1.
TEST_F(Pages, ScreenPageManualLevelToZero) {
    Set(kKeySetting, u"UseAutoBright", 0);
    Set(kKeySetting, u"HandChangeBright", 1);
    Set(kKeySetting, u"NightBright", 5);  // all four stored: key 214 asks nothing
    CSettingSetScreenDlg page;
    RunPage(page, [&](HWND h) {
        Post(h, CSettingSetScreenDlg::IDC_MANUAL_MINUS);
        EXPECT_TRUE(wmtest::WaitUntil([] { return Reg(kKeyBackLight, u"ACBacklightLevel") == 0; }));
        Settle();
        Key(214);
    });
    EXPECT_EQ(Reg(kKeySetting, u"HandChangeBright"), 0u);
    EXPECT_FALSE(page.m_btn[2].IsBtnEnabled());
    EXPECT_TRUE(page.m_btn[3].IsBtnEnabled());

    Set(kKeySetting, u"UseAutoBright", 2);
    CSettingSetScreenDlg again;
    RunPage(again, [&](HWND) { Key(209); });
    EXPECT_EQ(again.m_nMode, 1);
    EXPECT_EQ(Reg(kKeySetting, u"UseAutoBright"), 1u);
}

TEST(ScreenPage, NightAtEachMonthsSunriseAndSunset) {
    struct Sun {
        int rh, rm, sh, sm;
    } sun[12] = {{7, 47, 17, 25}, {7, 36, 17, 55}, {7, 3, 18, 26},  {6, 19, 18, 26}, {5, 38, 19, 21}, {5, 13, 19, 47},
                 {5, 14, 19, 57}, {5, 35, 19, 21}, {6, 1, 19, 2},   {6, 27, 18, 15}, {6, 56, 17, 35}, {7, 27, 17, 14}};
    auto at = [](int month, int h, int m) {
        SYSTEMTIME t{};
        t.wYear = 2024;
        t.wMonth = static_cast<WORD>(month);
        t.wDay = 15;
        t.wHour = static_cast<WORD>(h);
        t.wMinute = static_cast<WORD>(m);
        return IsNightTime(t);
    };
    for (int month = 1; month <= 12; ++month) {
        const Sun& s = sun[month - 1];
        const int before = s.rm == 0 ? 59 : s.rm - 1, beforeHour = s.rm == 0 ? s.rh - 1 : s.rh;
        EXPECT_TRUE(at(month, beforeHour, before)) << month;
        EXPECT_FALSE(at(month, s.rh, s.rm)) << month;
        EXPECT_FALSE(at(month, s.sh, s.sm)) << month;
        EXPECT_TRUE(at(month, s.sh, s.sm + 1 == 60 ? 0 : s.sm + 1) || s.sm == 59) << month;
        EXPECT_FALSE(at(month, 12, 0)) << month;
        EXPECT_TRUE(at(month, 0, 0)) << month;
        EXPECT_TRUE(at(month, 23, 59)) << month;
    }
    EXPECT_FALSE(at(13, 0, 0));
    EXPECT_FALSE(at(0, 23, 0));
}

// The sound page while muted: levels stored, the driver not told; both outputs signal the jack
// event; refusing at the close writes the values read at opening back and signals again; 1380 on
// the close with the page's window.
TEST_F(Pages, SoundPageMutedLevelsDualOutputAndClose) {
    Set(kKeyVantelric, u"Mute", 1);
    Set(kKeyVolume, u"Level", 10);
    Set(kKeyVolume, u"HeadsetLevel", 10);
    Set(kKeySetting, u"UseAutoVolume", 0);
    HANDLE jack = CreateEventW(nullptr, FALSE, FALSE, hu::ipc::kEventJackInterrupt);
    ASSERT_NE(jack, nullptr);
    const std::string before = wce::dev::SoundStateText();
    CSettingSetSoundDlg page;
    HWND pageWnd = nullptr;
    int questions = 0;
    RunPage(page, [&](HWND h) {
        pageWnd = h;
        Post(h, CSettingSetSoundDlg::IDC_SPK_PLUS);
        EXPECT_TRUE(wmtest::WaitUntil([] { return Reg(kKeyVolume, u"Volume") == 11 && Reg(kKeyVolume, u"Level") == 11; }));
        Post(h, CSettingSetSoundDlg::IDC_DUAL);
        EXPECT_TRUE(wmtest::WaitUntil([] { return Reg(kKeyVantelric, u"DualSndOut") == 1; }));
        EXPECT_EQ(WaitForSingleObject(jack, 5000), WAIT_OBJECT_0);
        Post(h, CSettingSetSoundDlg::IDC_CLOSE);
        EXPECT_TRUE(Answer(kNo, &questions));
    });
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(wce::dev::SoundStateText().substr(0, before.find('\n')), before.substr(0, before.find('\n')))
        << "the driver heard a level while muted";
    EXPECT_EQ(Reg(kKeyVolume, u"Volume"), 10u);
    EXPECT_EQ(Reg(kKeyVantelric, u"DualSndOut"), 0u);
    EXPECT_EQ(WaitForSingleObject(jack, 0), WAIT_OBJECT_0) << "the refusal signals the routing again";
    const auto seen = Seen({WM_SETTING_SOUND_CLOSE, WM_APP_REQ_MUTE}, 1, WM_SETTING_SOUND_CLOSE);
    EXPECT_EQ(seen.back(), std::make_pair(WM_SETTING_SOUND_CLOSE, reinterpret_cast<LPARAM>(pageWnd)));
    CloseHandle(jack);
}

// With the sound on both outputs the driver keeps one level for both, and so does the page: switching
// it on brings the headset to the loudspeaker's level, and a change of either level is stored for
// both and shown on both bars; what a restart restores (the loudspeaker's level, then the headset's)
// is then the level the page shows.
TEST_F(Pages, SoundPageDualOutputKeepsOneLevel) {
    for (const char16_t* v : {u"Level", u"Volume"}) Set(kKeyVolume, v, 12);
    for (const char16_t* v : {u"HeadsetLevel", u"HeadsetVolume"}) Set(kKeyVolume, v, 8);
    Set(kKeySetting, u"UseAutoVolume", 0);
    CSettingSetSoundDlg page;
    auto levels = [](DWORD speaker, DWORD headset) {
        return Reg(kKeyVolume, u"Level") == speaker && Reg(kKeyVolume, u"Volume") == speaker &&
               Reg(kKeyVolume, u"HeadsetLevel") == headset && Reg(kKeyVolume, u"HeadsetVolume") == headset;
    };
    RunPage(page, [&](HWND h) {
        Post(h, CSettingSetSoundDlg::IDC_DUAL);
        EXPECT_TRUE(wmtest::WaitUntil([&] { return Reg(kKeyVantelric, u"DualSndOut") == 1 && levels(12, 12); }));
        Post(h, CSettingSetSoundDlg::IDC_HS_MINUS);
        EXPECT_TRUE(wmtest::WaitUntil([&] { return levels(11, 11); })) << "a headset change leaves the loudspeaker";
        Post(h, CSettingSetSoundDlg::IDC_SPK_PLUS);
        EXPECT_TRUE(wmtest::WaitUntil([&] { return levels(12, 12); })) << "a loudspeaker change leaves the headset";
        EXPECT_TRUE(wmtest::WaitUntil([&] { return page.m_level[0].GetLevel() == 12 && page.m_level[1].GetLevel() == 12; }));
        Post(h, CSettingSetSoundDlg::IDC_CLOSE);
        EXPECT_TRUE(Answer(kYes));
    });
    EXPECT_TRUE(levels(12, 12));
    EXPECT_NE(wce::dev::SoundStateText().find("audio levels: speaker 12, headset 12,"), std::string::npos)
        << wce::dev::SoundStateText();
}

// Automatic volume switched on the first time: the notice, both levels 13 once accepted; the next
// time no notice. Closing with no change asks nothing and still posts 1380; key 209 posts nothing.
TEST_F(Pages, SoundPageAutomaticVolumeNoticeOnce) {
    Set(kKeyVantelric, u"Mute", 0);
    Set(kKeyVolume, u"Level", 20);
    Set(kKeyVolume, u"HeadsetLevel", 20);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first switch-on" : "second switch-on");
        Set(kKeySetting, u"UseAutoVolume", 0);
        Set(kKeyVolume, u"Level", 20);
        Set(kKeyVolume, u"HeadsetLevel", 20);
        CSettingSetSoundDlg page;
        int questions = 0;
        bool notice = false;
        RunPage(page, [&](HWND h) {
            Post(h, CSettingSetSoundDlg::IDC_AUTO_ON);
            HWND n = nullptr;
            auto shown = [&] {
                n = ::GetForegroundWindow();
                RECT rc{};
                ::GetWindowRect(n, &rc);
                return n != h && rc.right - rc.left == 576 && rc.bottom - rc.top == 312;
            };
            notice = round == 0 ? wmtest::WaitUntil(shown) : wmtest::WaitAtMost(shown, 1000);
            if (notice) Post(n, 1139);
            if (round == 0) {
                EXPECT_TRUE(wmtest::WaitUntil([] { return Reg(kKeyVolume, u"Level") == 13; }));
            }
            Key(214);
            EXPECT_TRUE(Answer(kYes, &questions));
        });
        EXPECT_EQ(notice, round == 0);
        EXPECT_EQ(Reg(kKeySetting, u"UseAutoVolume"), 1u);
        EXPECT_EQ(Reg(kKeySetting, u"ShowSpeedVolumePopup"), 0u);
        EXPECT_EQ(Reg(kKeyVolume, u"HeadsetLevel"), round == 0 ? 13u : 20u);
    }
    wmtest::ClearLog();
    Seen({});
    wmtest::ClearLog();
    CSettingSetSoundDlg unchanged;
    int questions = 0;
    RunPage(unchanged, [&](HWND h) {
        Post(h, CSettingSetSoundDlg::IDC_CLOSE);
        questions += Answer(kYes, nullptr, 1500) ? 1 : 0;
    });
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(Seen({WM_SETTING_SOUND_CLOSE}, 1).size(), 1u);
    wmtest::ClearLog();
    CSettingSetSoundDlg byKey;
    RunPage(byKey, [&](HWND) { Key(209); });
    EXPECT_TRUE(Seen({WM_SETTING_SOUND_CLOSE}).empty());
}

TEST_F(Pages, SpeedChooser) {
    struct Case {
        int handed;
        std::vector<UINT> presses;
        int chosen;
    } cases[] = {{65, {}, 60}, {60, {CSettingSetSoundSetSpeedDlg::IDC_LEFT}, 100},
                 {100, {CSettingSetSoundSetSpeedDlg::IDC_RIGHT}, 60},
                 {80, {CSettingSetSoundSetSpeedDlg::IDC_RIGHT, CSettingSetSoundSetSpeedDlg::IDC_RIGHT}, 100}};
    for (const Case& c : cases) {
        CSettingSetSoundSetSpeedDlg dlg;
        dlg.m_nSpeed = c.handed;
        const INT_PTR r = RunPage(dlg, [&](HWND h) {
            for (UINT id : c.presses) Post(h, id);
            Settle();
            Key(209);
        });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(dlg.GetMinSpeed(), c.chosen) << c.handed;
    }
}

// The time-signal page: a fresh registry shows all on and stores the three values at opening;
// switching the signal off disables the radios and is written only after 확인; key-down 209 writes
// nothing.
TEST_F(Pages, TimeSignalWrittenOnlyAfterConfirmation) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SoftWare\\Vantelric\\TimeSignal");
    CSettingSetVoiceTimeDlg page;
    RunPage(page, [&](HWND h) {
        EXPECT_EQ(Reg(kKeyTimeSignal, u"TimeSignal"), 1u);
        Post(h, CSettingSetVoiceTimeDlg::IDC_USE);
        Settle();
        Key(209, true, false);
    });
    wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, 209);
    EXPECT_EQ(Reg(kKeyTimeSignal, u"TimeSignal"), 1u) << "key 209 applies nothing";
    EXPECT_FALSE(page.m_btn[2].IsBtnEnabled());
    EXPECT_EQ(page.m_btn[2].GetCheck(), 1) << "a disabled radio keeps its choice";

    CSettingSetVoiceTimeDlg confirm;
    int questions = 0;
    RunPage(confirm, [&](HWND h) {
        Post(h, CSettingSetVoiceTimeDlg::IDC_USE);
        Post(h, CSettingSetVoiceTimeDlg::IDC_ALWAYS);
        Post(h, CSettingSetVoiceTimeDlg::IDC_CLOSE);
        EXPECT_TRUE(Answer(kYes, &questions));
    });
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Reg(kKeyTimeSignal, u"TimeSignal"), 0u);
    EXPECT_EQ(Reg(kKeyTimeSignal, u"TarvoOnly"), 0u);
    EXPECT_EQ(Reg(kKeyTimeSignal, u"ChimeonUse"), 1u);

    CSettingSetVoiceTimeDlg unchanged;
    RunPage(unchanged, [&](HWND h) {
        Post(h, CSettingSetVoiceTimeDlg::IDC_CLOSE);
        questions += Answer(kYes, nullptr, 1500) ? 1 : 0;
    });
    EXPECT_EQ(questions, 1) << "no change, no question";
}

// The start page: a missing TarvoAutoRoute asks at an unchanged close and writes all three; 1034
// disables 1037 but keeps its mark; Autorun 7 selects no start radio; key 209 writes nothing.
TEST_F(Pages, StartPageQuestionAndValues) {
    int questions = 0;
    CSettingSetStartDlg page;
    RunPage(page, [&](HWND h) {
        Post(h, CSettingSetStartDlg::IDC_CLOSE);
        EXPECT_TRUE(Answer(kYes, &questions));
    });
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 0u);
    EXPECT_EQ(Reg(kKeySetting, u"TarvoAutoRoute"), 1u);

    CSettingSetStartDlg tarvo;
    RunPage(tarvo, [&](HWND h) {
        Post(h, CSettingSetStartDlg::IDC_START_TARVO);
        Post(h, CSettingSetStartDlg::IDC_BOOT_MANUAL);
        Settle();
        Key(214);
        EXPECT_TRUE(Answer(kYes, &questions));
    });
    EXPECT_FALSE(tarvo.m_btn[7].IsBtnEnabled());
    EXPECT_EQ(tarvo.m_btn[7].GetCheck(), 1);
    EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 1u);
    EXPECT_EQ(Reg(kKeySetting, u"TarvoAutoRoute"), 1u);
    EXPECT_EQ(CSettingManager::GetBootMode(kDevMicom), 1);

    Set(kKeySetting, u"Autorun", 7);
    CSettingSetStartDlg odd;
    RunPage(odd, [&](HWND h) {
        Post(h, CSettingSetStartDlg::IDC_START_DMB);
        Settle();
        Key(209);
    });
    for (int i = 3; i <= 5; ++i) {
        EXPECT_EQ(odd.m_btn[i].GetCheck(), i == 5 ? 1 : 0);
    }
    EXPECT_EQ(odd.m_nSlotRead, 9);
    EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 7u) << "key 209 writes nothing";
}

// The remote page: a refused type change writes the initial type back and announces nothing; a
// confirmed one writes, flushes and broadcasts 1388 once with the page's window; a key's function
// chosen in its dialog is written after 확인 and relabels the key.
TEST_F(Pages, RemoteControlTypeAndKeys) {
    Set(kKeyRemocon, u"Type", 0);
    int questions = 0;
    CSettingSetRemoconDlg refused;
    RunPage(refused, [&](HWND h) {
        Post(h, CSettingSetRemoconDlg::IDC_TYPE1);
        Post(h, CSettingSetRemoconDlg::IDC_CLOSE);
        EXPECT_TRUE(Answer(kNo, &questions));
    });
    EXPECT_EQ(Reg(kKeyRemocon, u"Type"), 0u);
    EXPECT_TRUE(Seen({WM_SETTING_CHANGEROTETYPE}).empty());

    CSettingSetRemoconDlg back;
    RunPage(back, [&](HWND h) {
        Post(h, CSettingSetRemoconDlg::IDC_TYPE1);
        Post(h, CSettingSetRemoconDlg::IDC_TYPE0);
        Post(h, CSettingSetRemoconDlg::IDC_CLOSE);
        questions += Answer(kYes, nullptr, 1500) ? 10 : 0;
    });
    EXPECT_EQ(questions, 1) << "the initial type again asks nothing";

    CSettingSetRemoconDlg confirmed;
    HWND pageWnd = nullptr;
    RunPage(confirmed, [&](HWND h) {
        pageWnd = h;
        Post(h, CSettingSetRemoconDlg::IDC_F1);
        HWND func = nullptr;
        ASSERT_TRUE(wmtest::WaitUntil([&] {
            func = ::GetForegroundWindow();
            return func && func != h;
        }));
        Settle();
        Post(func, 1000 + 2);  // "비디오 바로 실행"
        Post(func, 1000);
        EXPECT_TRUE(Answer(kYes, &questions));
        EXPECT_TRUE(wmtest::WaitUntil([&] { return ::GetForegroundWindow() == h; }));
        Post(h, CSettingSetRemoconDlg::IDC_TYPE1);
        Settle();
        Key(214);
        EXPECT_TRUE(Answer(kYes, &questions));
    });
    EXPECT_EQ(questions, 3);
    EXPECT_EQ(Reg(kKeyRemocon, u"F1"), 131u);
    EXPECT_EQ(Reg(kKeyRemocon, u"Type"), 1u);
    EXPECT_EQ(Seen({WM_SETTING_CHANGEROTETYPE}, 1),
              (std::vector<std::pair<UINT, LPARAM>>{{WM_SETTING_CHANGEROTETYPE, reinterpret_cast<LPARAM>(pageWnd)}}));
    EXPECT_FALSE(confirmed.m_btn[4].IsBtnEnabled()) << "keys disabled for type 1";

    // An unknown stored code shows the screen-capture label; key 209 closes at once.
    Set(kKeyRemocon, u"F2", 4242);
    CSettingSetRemoconDlg odd;
    RunPage(odd, [&](HWND) { Key(209, true, false); });
    wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, 209);
    EXPECT_EQ(Reg(kKeyRemocon, u"F2"), 4242u);
}

// The initialisation refused while another program of the table runs: a notice, nothing changed,
// and the launcher keeps its GPS port (1279 follows the check).
TEST_F(Pages, InitialisationRefusedWhileAProgramRuns) {
    Set(kKeySetting, u"Autorun", 3);
    HWND telvisto = wmtest::MakeWindow(u"PagesWatch", u"Telvisto", WS_POPUP, RECT{0, 0, 1, 1});
    CSettingSetInitializeDlg page;
    int notices = 0;
    RunPage(page, [&](HWND h) {
        Post(h, CSettingSetInitializeDlg::IDC_NO_BACKUP);
        Post(h, CSettingSetInitializeDlg::IDC_RUN);
        EXPECT_TRUE(Answer(kYes, &notices));
        Key(209);
    });
    ::DestroyWindow(telvisto);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 3u);
    EXPECT_TRUE(Seen({WM_SETTING_RESET}).empty());
}

// With no card and "데이터 백업" the notice comes and nothing runs; with "백업 안 함" the
// initialisation runs: 1279 first, then the reset's 1259; the notice's 확인 restarts the unit.
TEST_F(Pages, InitialisationRunsAndRestarts) {
    Set(kKeySetting, u"Autorun", 3);
    SetRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\TarvoSub", u"Route", 1, TRUE);
    fs::create_directories(wce::DeviceRoot() + "/ResidentFlash/VxRestore/odolineplusdata");
    const std::string state = wce::dev::DriverStateText();
    auto restarts = [](const std::string& s) { return s.substr(s.find("restarts:"), s.find('\n', s.find("restarts:")) - s.find("restarts:")); };
    CSettingSetInitializeDlg page;
    int notices = 0;
    RunPage(page, [&](HWND h) {
        Post(h, CSettingSetInitializeDlg::IDC_RUN);  // backup chosen, no card
        EXPECT_TRUE(Answer(kYes, &notices));
        EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 3u);
        Post(h, CSettingSetInitializeDlg::IDC_NO_BACKUP);
        Post(h, CSettingSetInitializeDlg::IDC_RUN);
        EXPECT_TRUE(Answer(kYes, &notices));  // the completion notice
        Key(209);
    });
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 0u);
    EXPECT_EQ(Reg(kKeySetting, u"TarvoAutoRoute"), 1u);
    EXPECT_EQ(Reg(u"Software\\TarvoSub", u"Route"), 0xDEADu);
    EXPECT_FALSE(fs::exists(wce::DeviceRoot() + "/ResidentFlash/VxRestore/odolineplusdata"));
    const auto seen = Seen({WM_SETTING_RESET, WM_APP_REQ_MUTE}, 2);
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, LPARAM>>{{WM_SETTING_RESET, 0}, {WM_APP_REQ_MUTE, 0}}));
    EXPECT_NE(restarts(wce::dev::DriverStateText()), restarts(state)) << "no restart was requested";
}

TEST_F(Pages, DeviceInformationTexts) {
    SetRegDWORD(HKEY_LOCAL_MACHINE, u"Platform", u"Revision", 0, TRUE);  // not a string: no text
    std::u16string texts[24];
    CSettingSetDeviceInfoDlg::CollectVersions(texts);
    EXPECT_EQ(texts[0], u"12345678");
    EXPECT_EQ(texts[5], u"123");
    for (int i : {1, 2, 3, 4, 6, 7, 11, 12, 13, 14, 16, 22, 23}) EXPECT_EQ(texts[i], u" ") << i;
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &k, nullptr);
    RegSetValueExW(k, u"Revision", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"1234"), 10);
    RegCloseKey(k);
    CSettingSetDeviceInfoDlg::CollectVersions(texts);
    EXPECT_EQ(texts[16], u"0234");

    CSettingSetDeviceInfoDlg page;
    std::u16string lastLabel, lastValue;
    RunPage(page, [&](HWND h) {
        lastLabel = page.m_list.GetItemText(11, 2) ? page.m_list.GetItemText(11, 2) : u"(none)";
        lastValue = page.m_list.GetItemText(11, 3) ? page.m_list.GetItemText(11, 3) : u"(none)";
        Post(h, CSettingSetDeviceInfoDlg::IDC_PAGEUP);
        Post(h, CSettingSetDeviceInfoDlg::IDC_PAGEDOWN);
        Post(h, CSettingSetDeviceInfoDlg::IDC_PAGEDOWN);
        Settle();
        Key(214);
    });
    EXPECT_EQ(page.m_nPage, 1) << "page down on page 1 keeps page 1";
    EXPECT_EQ(lastLabel, u" ") << "the right column's last row: a blank label";
    EXPECT_EQ(lastValue, u" ") << "and a blank value";
}

// The upgrade page closes a second after 1322 whatever its wParam; confirm while "VxUpdate"
// exists starts nothing.
TEST_F(Pages, UpgradePageWaitsForTheUpdateProgram) {
    for (WPARAM wp : {WPARAM{1}, WPARAM{0}}) {
        HWND running = wmtest::MakeWindow(u"PagesWatch", u"VxUpdate", WS_POPUP, RECT{0, 0, 1, 1});
        CSettingSetUpgradeDlg page;
        auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration after{};
        const INT_PTR r = RunPage(page, [&](HWND h) {
            Post(h, CSettingSetUpgradeDlg::IDC_CONFIRM);  // the update program runs already
            Settle();
            start = std::chrono::steady_clock::now();
            ::PostMessageW(h, WM_UPDATE_RUNNING, wp, 0);
            wmtest::WaitUntil([&] { return !::IsWindowVisible(h); }, 10000);
            after = std::chrono::steady_clock::now() - start;
        });
        ::DestroyWindow(running);
        EXPECT_EQ(r, IDOK);
        EXPECT_GE(after, std::chrono::milliseconds(1000));
    }
}

// The customer page changes nothing and follows a mute change at once.
TEST_F(Pages, CustomerPageFollowsMute) {
    Set(kKeyVantelric, u"Mute", 0);
    CSettingSetCustomerDlg page;
    int muted = -1;
    RunPage(page, [&](HWND h) {
        ::PostMessageW(h, WM_LAUN_MUTE_CHANGED, 1, 0);
        wmtest::WaitUntil([&] { return page.MuteFlag() == 1; });
        muted = page.MuteFlag();
        ::PostMessageW(h, WM_LAUN_MUTE_CHANGED, 7, 0);  // other values keep it
        Settle();
        Key(214);
    });
    EXPECT_EQ(muted, 1);
    EXPECT_EQ(page.MuteFlag(), 1);
    EXPECT_EQ(Reg(kKeyVantelric, u"Mute"), 0u);
}

}  // namespace
