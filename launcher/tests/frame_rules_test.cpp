// The frame's decision tables: auto-run, hot keys and remote F keys, the program box's conflict
// group, the backlight stepping, the volume keys' step, the camera signal notice, and the home
// screen's key map and icon/code maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/FrameRules.h"
#include "common/ui/KeyMap.h"
#include "launcher/LauncherDefs.h"
#include "launcher/LauncherFrame.h"
#include "launcher/MessageTexts.h"
#include "launcher/ProgramTable.h"

namespace {

using laun::AutorunOp;

// A plan as text: "click", "cursor", "notice 10", "start 2 DMB_RUNNING".
std::string Describe(const laun::AutorunPlan& plan) {
    std::string out;
    for (int i = 0; i < plan.count; ++i) {
        const laun::AutorunStep& s = plan.steps[i];
        if (!out.empty()) out += ", ";
        switch (s.op) {
        case AutorunOp::ClickSound:
            out += "click";
            break;
        case AutorunOp::RemoveCursor:
            out += "cursor";
            break;
        case AutorunOp::Notice:
            out += "notice " + std::to_string(s.value);
            break;
        case AutorunOp::Start:
            out += "start " + std::to_string(s.value);
            if (s.arg) out += " " + std::string(s.arg, s.arg + std::char_traits<char16_t>::length(s.arg));
            break;
        }
    }
    return out;
}

TEST(AutorunDecision, FirstStepStartsTheTelevisionOnlyWithoutRouteGuidance) {
    struct Case {
        int autorun, autoRoute, naviData;
        bool early;
    } cases[] = {
        {2, 0, 1, true},   // no automatic route guidance
        {2, 1, 0, true},   // guidance wanted but no navigation data
        {2, 1, 1, false},  // the navigation program starts with the television in step 2
        {3, 0, 0, false},  // Autorun 3 waits for the card step
        {0, 0, 0, false},
        {1, 1, 1, false},
        {4, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autorun << "/" << c.autoRoute << "/" << c.naviData);
        EXPECT_EQ(laun::AutorunStartsTdmbEarly(c.autorun, c.autoRoute, c.naviData), c.early);
    }
}

TEST(AutorunDecision, CardStepByAutorunSetting) {
    struct Case {
        int autorun, autoRoute, naviData;
        bool naviFile, gpsFile;
        const char* plan;
    } cases[] = {
        // 0: the navigation program only with automatic route guidance.
        {0, 1, 1, true, false, "click, start 0"},
        {0, 1, 1, false, false, "cursor, notice 10"},
        {0, 0, 1, true, false, ""},
        {0, 1, 0, true, false, ""},
        // 1: the navigation program.
        {1, 0, 0, true, false, "click, start 0"},
        {1, 0, 0, false, true, "cursor, notice 10"},
        // 2: with guidance the navigation program over the television, else nothing (step 1 ran).
        {2, 1, 1, true, false, "click, start 0 DMB_PIP"},
        {2, 1, 1, false, false, "click, cursor, notice 10, start 2 DMB_RUNNING"},
        {2, 0, 1, true, false, ""},
        // 3: the same without the guidance condition.
        {3, 0, 0, true, false, "click, start 0 DMB_PIP"},
        {3, 0, 0, false, false, "cursor, notice 10, start 2 DMB_RUNNING"},
        // 4: the GPS program.
        {4, 0, 0, false, true, "click, start 1"},
        {4, 0, 0, true, false, "cursor, notice 11"},
        // Anything else starts nothing.
        {5, 1, 1, true, true, ""},
        {-1, 1, 1, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Autorun " << c.autorun << " route " << c.autoRoute << " data "
                                        << c.naviData << " navi " << c.naviFile << " gps " << c.gpsFile);
        EXPECT_EQ(Describe(laun::PlanAutorunSD(c.autorun, c.autoRoute, c.naviData, c.naviFile, c.gpsFile)), c.plan);
    }
}

// ---- hot keys ----

constexpr UINT kUp = MOD_KEYUP;

laun::HotKeyContext Ready(const WCHAR* fg = u"Movara", bool remote = false) {
    return laun::HotKeyContext{false, false, false, false, remote, fg};
}

TEST(HotKeyGating, RefusedWhileTheLauncherOrTheDeviceIsBusy) {
    laun::HotKeyContext busy[4] = {Ready(), Ready(), Ready(), Ready()};
    busy[0].waitAutorun = true;
    busy[1].installing = true;
    busy[2].rearCamTop = true;
    busy[3].updateRunning = true;
    for (const auto& c : busy) {
        // Even mute, and even a long-press key, is refused then.
        for (UINT vk : {0xC0u, 0xC1u, 0xC5u}) {
            laun::HotKeyDecision d = laun::DecideHotKey(c, kUp, vk);
            EXPECT_EQ(d.result, 0) << vk;
            EXPECT_EQ(d.act, laun::HotKeyAct::None);
        }
        EXPECT_EQ(laun::DecideHotKey(c, 0, 0x8C).result, 0);
    }
}

TEST(HotKeyGating, KeysOfEveryRemoteType) {
    struct Case {
        UINT vk;
        laun::HotKeyAct act;
        int row;
        const char* arg;
    } cases[] = {
        {0xC0, laun::HotKeyAct::StartRow, PROG_TARVO, nullptr},
        {0xC3, laun::HotKeyAct::StartRow, PROG_TELVISTO, "DMB_RUNNING"},
        {0xC4, laun::HotKeyAct::StartRow, PROG_SONELLE, nullptr},
        {0x83, laun::HotKeyAct::StartRow, PROG_MOVARA, nullptr},
        {0xF3, laun::HotKeyAct::StartRow, PROG_GAMEDECK, "GAMEPACK"},
        {0xC1, laun::HotKeyAct::ToggleMute, PROG_NONE, nullptr},
        {0xC5, laun::HotKeyAct::OpenPanel, PROG_NONE, nullptr},
        {0x84, laun::HotKeyAct::None, PROG_NONE, nullptr},  // Bluetooth
        {0xCD, laun::HotKeyAct::None, PROG_NONE, nullptr},  // LCD
        // The remote-only keys do nothing (but are taken) without remote keys.
        {0x97, laun::HotKeyAct::None, PROG_NONE, nullptr},
        {0x99, laun::HotKeyAct::None, PROG_NONE, nullptr},
        {0x9A, laun::HotKeyAct::None, PROG_NONE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        laun::HotKeyDecision d = laun::DecideHotKey(Ready(), kUp, c.vk);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.act, c.act);
        EXPECT_EQ(d.row, c.row);
        if (c.arg)
            EXPECT_EQ(std::u16string(d.arg), std::u16string(c.arg, c.arg + strlen(c.arg)));
        else
            EXPECT_EQ(d.arg, nullptr);
    }
}

TEST(HotKeyGating, BlockedForegroundsRefuseStartsButNotMute) {
    for (const WCHAR* fg : {u"Launcher_Popup", u"Speakplay", u"TTS Speakplay 2", u"Maclinko Link"}) {
        SCOPED_TRACE(testing::Message() << std::string(fg, fg + std::char_traits<char16_t>::length(fg)));
        for (UINT vk : {0xC0u, 0xC3u, 0xC4u, 0x83u, 0xF3u, 0xC5u}) EXPECT_EQ(laun::DecideHotKey(Ready(fg), kUp, vk).result, 0);
        laun::HotKeyDecision mute = laun::DecideHotKey(Ready(fg), kUp, 0xC1);
        EXPECT_EQ(mute.result, 1);
        EXPECT_EQ(mute.act, laun::HotKeyAct::ToggleMute);
        // The remote-only keys are refused too.
        for (UINT vk : {0x97u, 0x99u, 0xD9u, 0x9Au}) EXPECT_EQ(laun::DecideHotKey(Ready(fg, true), kUp, vk).result, 0);
    }
    // "Launcher_Popup" must be the whole title; the others are looked for inside it.
    EXPECT_EQ(laun::DecideHotKey(Ready(u"Launcher_Popup2"), kUp, 0xC0).result, 1);
    EXPECT_FALSE(laun::IsBlockedForeground(u"Launcher"));
    EXPECT_FALSE(laun::IsBlockedForeground(nullptr));
}

TEST(HotKeyGating, LongPressKeysAreTakenWithoutAction) {
    for (UINT vk : {0x8Cu, 0x8Du, 0x8Eu, 0x8Fu, 0xC0u}) {
        laun::HotKeyDecision d = laun::DecideHotKey(Ready(u"Launcher_Popup", true), 0, vk);
        EXPECT_EQ(d.result, 1) << vk;
        EXPECT_EQ(d.act, laun::HotKeyAct::None);
    }
}

TEST(HotKeyGating, RemoteKeysAndThePanelToggle) {
    EXPECT_EQ(laun::DecideHotKey(Ready(u"Movara", true), kUp, 0x97).act, laun::HotKeyAct::StartRow);
    EXPECT_EQ(laun::DecideHotKey(Ready(u"Movara", true), kUp, 0x97).row, PROG_TARVO);
    EXPECT_EQ(laun::DecideHotKey(Ready(u"Movara", true), kUp, 0xD9).act, laun::HotKeyAct::None);
    EXPECT_EQ(laun::DecideHotKey(Ready(u"Movara", true), kUp, 0xD9).result, 1);
    for (UINT vk = 0x9A; vk <= 0x9D; ++vk)
        EXPECT_EQ(laun::DecideHotKey(Ready(u"Movara", true), kUp, vk).act, laun::HotKeyAct::RemoteFKey);
    // MULTI and MENU open the panel, or close it when it is in front.
    for (UINT vk : {0x99u, 0xC5u}) {
        EXPECT_EQ(laun::DecideHotKey(Ready(u"Movara", true), kUp, vk).act, laun::HotKeyAct::OpenPanel);
        EXPECT_EQ(laun::DecideHotKey(Ready(u"MultiWnd", true), kUp, vk).act, laun::HotKeyAct::ClosePanel);
    }
}

TEST(HotKeyGating, RegistrationTableMatchesTheKeys) {
    // Sixteen keys on their release, the four long presses on the press.
    int keyUp = 0;
    for (const LaunHotKeyDef& def : kLaunHotKeys) keyUp += def.modifiers == MOD_KEYUP;
    EXPECT_EQ(keyUp, 16);
    for (int i = HK_F1_LONG; i <= HK_F4_LONG; ++i) EXPECT_EQ(kLaunHotKeys[i].modifiers, 0u);
    // Every key is unregistered exactly once.
    std::vector<int> seen(HK_COUNT, 0);
    for (LaunHotKey k : kLaunHotKeyUnregisterOrder) ++seen[k];
    for (int n : seen) EXPECT_EQ(n, 1);
}

TEST(RemoteFKeys, AssignmentTable) {
    struct Case {
        DWORD value;
        laun::RemoteAct act;
        int checkRow, startRow;
        bool blockedByPopup;
    } cases[] = {
        {0xC3, laun::RemoteAct::StartRow, PROG_TELVISTO, PROG_TELVISTO, true},
        {0x83, laun::RemoteAct::StartRow, PROG_MOVARA, PROG_MOVARA, true},
        {0xC4, laun::RemoteAct::StartRow, PROG_SONELLE, PROG_SONELLE, true},
        {0xB9, laun::RemoteAct::StartRow, PROG_GAMEDECK, PROG_INFOCASK, true},
        {0xBD, laun::RemoteAct::Capture, PROG_NONE, PROG_NONE, false},
        {0xBE, laun::RemoteAct::StartRow, PROG_SETTING, PROG_SETTING, false},
        {0xBB, laun::RemoteAct::StartRow, PROG_PHOTINO, PROG_PHOTINO, false},
        {0xC2, laun::RemoteAct::SynthesiseOpen, PROG_NONE, PROG_NONE, false},
        {0x00, laun::RemoteAct::None, PROG_NONE, PROG_NONE, false},
        {0xFFFFFFFF, laun::RemoteAct::None, PROG_NONE, PROG_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        laun::RemoteDecision d = laun::DecideRemoteFKey(c.value, false);
        EXPECT_EQ(d.act, c.act);
        EXPECT_EQ(d.checkRow, c.checkRow);
        EXPECT_EQ(d.startRow, c.startRow);
        laun::RemoteDecision overPopup = laun::DecideRemoteFKey(c.value, true);
        EXPECT_EQ(overPopup.act, c.blockedByPopup ? laun::RemoteAct::None : c.act);
    }
    EXPECT_EQ(std::u16string(laun::DecideRemoteFKey(0xB9, false).arg), u"GAMEPACK");
    EXPECT_EQ(std::u16string(laun::DecideRemoteFKey(0xC3, false).arg), u"DMB_RUNNING");
}

// ---- program box requests ----

TEST(InfocaskConflict, GroupRowsExcludeEachOtherAndTheTripProgramSparesTheVehicleLog) {
    struct Case {
        int code;
        std::vector<int> running;
        bool refused;
    } cases[] = {
        {5, {}, false},                               // pictures, nothing runs
        {5, {PROG_KARAOKE}, true},                    // pictures while karaoke runs
        {5, {PROG_PHOTINO}, false},                   // only itself runs
        {5, {PROG_TRIP}, false},                      // the trip program is not in the group
        {5, {PROG_MOVARA, PROG_SONELLE}, false},      // players are not in the group
        {31, {PROG_BBOX_PLAY}, true},                 // the two black-box programs
        {60, {PROG_CAMVISTA}, true},                  // car knowledge while the camera runs
        {30, {PROG_ODOLINEPLUS}, false},              // trip beside the vehicle log
        {30, {PROG_ODOLINEPLUS, PROG_MANUAL_SW}, true},
        {30, {}, false},
        {3, {PROG_KARAOKE, PROG_PHOTINO}, false},     // video is outside the group
        {100, {PROG_KARAOKE}, false},                 // no such code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        BOOL running[kProgramEntries] = {};
        for (int r : c.running) running[r] = TRUE;
        EXPECT_EQ(laun::InfocaskConflict(c.code, running), c.refused);
    }
}

// ---- backlight and volume ----

TEST(Backlight, LightSensorTargetByAmbientStep) {
    EXPECT_EQ(laun::LightSensorTarget(0, 10, 2, 7), 10);
    EXPECT_EQ(laun::LightSensorTarget(10, 10, 2, 7), 2);
    EXPECT_EQ(laun::LightSensorTarget(5, 10, 2, 7), 6);
    EXPECT_EQ(laun::LightSensorTarget(5, 9, 2, 7), 5);  // integer division
    EXPECT_EQ(laun::LightSensorTarget(3, 10, 2, 7), 7);  // other steps keep the target
}

TEST(Backlight, SteppingWritesEachLevelAndTheTargetOnceMore) {
    struct Case {
        int from, to;
        std::vector<int> writes;
    } cases[] = {
        {2, 5, {2, 3, 4, 5}},
        {6, 4, {6, 5, 4}},
        {3, 3, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        std::vector<int> writes;
        int level = c.from;
        for (int tick = 0; tick < 20; ++tick) {
            laun::BacklightTick t = laun::StepBacklight(level, c.to);
            writes.push_back(t.write);
            level = t.next;
            if (t.done) {
                if (t.next != t.write) writes.push_back(t.next);
                break;
            }
        }
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(level, c.to);
    }
}

TEST(VolumeKeys, StepStaysWithinTheLevels) {
    EXPECT_EQ(laun::StepVolumeLevel(20, +1), 20);
    EXPECT_EQ(laun::StepVolumeLevel(0, -1), 0);
    EXPECT_EQ(laun::StepVolumeLevel(7, +1), 8);
    EXPECT_EQ(laun::StepVolumeLevel(7, -1), 6);
    EXPECT_EQ(laun::StepVolumeLevel(35, -1), 20);  // a stored level out of range comes back in
}

TEST(CameraSignal, NoticeByStateAndAutoStart) {
    EXPECT_EQ(laun::CameraSignalNoticeParam(1, 0), 4);
    EXPECT_EQ(laun::CameraSignalNoticeParam(0x11, 1), 4);
    EXPECT_EQ(laun::CameraSignalNoticeParam(0, 1), 3);
    EXPECT_EQ(laun::CameraSignalNoticeParam(0, 0), 0);
}

// ---- home screen maps ----

TEST(HomeKeyMap, NeighboursAndWrapping) {
    CEKeyMap map;
    for (const laun::HomeKeyMapRow& r : laun::kHomeKeyMap) map.AddItem(r.left, r.up, r.right, r.down);
    ASSERT_EQ(map.GetCount(), 9);
    EXPECT_EQ(map.GetRight(8), 0);  // right from the last icon wraps to the first
    EXPECT_EQ(map.GetLeft(0), 8);
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(map.GetUp(i), 0) << i;
        EXPECT_EQ(map.GetDown(i), 0) << i;
    }
    for (int i = 5; i <= 8; ++i) {
        EXPECT_EQ(map.GetUp(i), 1) << i;
        EXPECT_EQ(map.GetDown(i), 1) << i;
    }
    // Walking right visits every icon once and comes back.
    int at = 0;
    std::vector<int> seen;
    for (int i = 0; i < 9; ++i) {
        at = map.GetRight(at);
        seen.push_back(at);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
    // Items past the table give 0.
    EXPECT_EQ(map.GetLeft(9), 0);
    EXPECT_EQ(map.GetDown(-1), 0);
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetRight(0), 0);
    EXPECT_EQ(map.AddItem(1, 2, 3, 4), 0);  // indices start again
}

TEST(HomeMaps, IconToRow) {
    const int rows[kHomeIcons] = {0, 2, 8, 1, 6, 5, 10, 3, 7};
    for (int icon = 0; icon < kHomeIcons; ++icon) {
        EXPECT_EQ(CLauncherFrame::IconToProgram(icon), rows[icon]) << icon;
        // The table's own home-icon column agrees.
        EXPECT_EQ(kProgramTable[rows[icon]].homeIcon, icon);
    }
    for (int icon : {-1, 9, 100}) EXPECT_EQ(CLauncherFrame::IconToProgram(icon), PROG_NONE) << icon;
}

TEST(HomeMaps, ProgramCodeToRow) {
    // Every row with a code is reached by it except the card program box's 100.
    for (int row = 0; row < kProgramEntries; ++row) {
        int code = kProgramTable[row].code;
        if (code < 0 || row == PROG_CARDBOX) continue;
        EXPECT_EQ(CLauncherFrame::ProgramCodeToIndex(code), row) << code;
    }
    // Codes the program box sends that have no row, and others.
    for (int code : {16, 61, 62, 100, 6, -1, 65, 1000}) EXPECT_EQ(CLauncherFrame::ProgramCodeToIndex(code), PROG_NONE) << code;
}

}  // namespace
