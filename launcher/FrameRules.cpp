// The frame's decision tables (see FrameRules.h).
#include "launcher/FrameRules.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/LauncherDefs.h"
#include "launcher/MessageTexts.h"
#include "platform/core/wstr.h"

namespace laun {

// These functions turn settings and state into small decision values for the caller to carry out;
// they start, draw and store nothing themselves. The two auto-run functions share the Autorun 2
// case between them, with StartNavigation building the common step lists. DecideHotKey settles a
// key press, and where its answer is RemoteFKey the key's assignment goes through
// DecideRemoteFKey. LightSensorTarget gives the level that StepBacklight then approaches one unit
// per tick.
bool AutorunStartsTdmbEarly(int autorun, int autoRoute, int naviDataPresent) {
    // This is the exact complement of autoRouteReady in case 2 of PlanAutorunSD, so change both
    // together or the player starts twice or not at all. Inputs 2, 1, 0 give true; 2, 1, 1 give
    // false.
    return autorun == 2 && !(autoRoute == 1 && naviDataPresent == 1);
}

namespace {

struct PlanBuilder {
    AutorunPlan plan{};
    PlanBuilder& Add(AutorunOp op, int value = 0, const WCHAR* arg = nullptr) {
        // A step past the fourth is dropped without a sign. The longest plan built here (click,
        // cursor, notice, start) fills all four slots.
        if (plan.count < 4) plan.steps[plan.count++] = {op, value, arg};
        return *this;
    }
};

// The navigation program, with arg; without it notice 10, then (fallback) the T-DMB player.
AutorunPlan StartNavigation(bool naviFile, const WCHAR* arg, bool tdmbFallback, bool clickFirst) {
    PlanBuilder b;
    if (naviFile) {
        b.Add(AutorunOp::ClickSound).Add(AutorunOp::Start, PROG_TARVO, arg);
        return b.plan;
    }
    // clickFirst only matters when the program file is absent, because the branch above always
    // begins with the click.
    if (clickFirst) b.Add(AutorunOp::ClickSound);
    b.Add(AutorunOp::RemoveCursor).Add(AutorunOp::Notice, MSG_NO_TARVO);
    if (tdmbFallback) b.Add(AutorunOp::Start, PROG_TELVISTO, kArgDmbRunning);
    return b.plan;
}

}  // namespace

AutorunPlan PlanAutorunSD(int autorun, int autoRoute, int naviDataPresent, bool naviFile, bool gpsFile) {
    const bool autoRouteReady = autoRoute == 1 && naviDataPresent == 1;
    switch (autorun) {
    case 0:
        // An empty plan has count 0, so there is nothing to carry out.
        if (!autoRouteReady) return {};
        return StartNavigation(naviFile, nullptr, false, false);
    case 1:
        return StartNavigation(naviFile, nullptr, false, false);
    case 2:
        // Without route guidance step 1 already started the T-DMB player.
        if (!autoRouteReady) return {};
        return StartNavigation(naviFile, kArgDmbPip, true, true);
    case 3:
        return StartNavigation(naviFile, kArgDmbPip, true, false);
    case 4: {
        PlanBuilder b;
        if (gpsFile)
            b.Add(AutorunOp::ClickSound).Add(AutorunOp::Start, PROG_GPS);
        else
            b.Add(AutorunOp::RemoveCursor).Add(AutorunOp::Notice, MSG_NO_GPS_PROGRAM);
        return b.plan;
    }
    default:
        return {};
    }
}

bool IsBlockedForeground(const WCHAR* title) {
    if (!title) return false;
    // The pop-up title must match exactly, while the other two names block when they appear
    // anywhere in the title.
    return wcscmp(title, hu::ipc::kWndLauncherPopup) == 0 || wcsstr(title, kWndSpeakplay) != nullptr ||
           wcsstr(title, kWndMaclinko) != nullptr;
}

HotKeyDecision DecideHotKey(const HotKeyContext& c, UINT modifiers, UINT vk) {
    constexpr HotKeyDecision kRefused{0, HotKeyAct::None, PROG_NONE, nullptr};
    constexpr HotKeyDecision kTaken{1, HotKeyAct::None, PROG_NONE, nullptr};
    // These states come before everything else, so they refuse even the mute key and the key-down
    // messages that would otherwise be taken.
    if (c.waitAutorun || c.installing || c.rearCamTop || c.updateRunning) return kRefused;
    // Computed once but applied key by key, because mute ignores it.
    const bool blocked = IsBlockedForeground(c.foreground);
    // The long-press keys come without MOD_KEYUP: accepted, nothing done.
    if (!(modifiers & MOD_KEYUP)) return kTaken;
    const bool panelInFront = c.foreground && wcscmp(c.foreground, hu::ipc::kWndQuickPanel) == 0;
    const HotKeyDecision panel{1, panelInFront ? HotKeyAct::ClosePanel : HotKeyAct::OpenPanel, PROG_NONE, nullptr};
    auto start = [&](int row, const WCHAR* arg) {
        return blocked ? kRefused : HotKeyDecision{1, HotKeyAct::StartRow, row, arg};
    };

    // A key not listed here falls through to the common table below, so 0xC0 acts the same with or
    // without remote keys.
    if (c.remoteKeys) {
        switch (vk) {
        case 0x97:  // NAVI
            return start(PROG_TARVO, nullptr);
        case 0x99:  // MULTI
            return blocked ? kRefused : panel;
        case 0xD9:  // SCREEN_CHANGE
            return blocked ? kRefused : kTaken;
        case 0x9A:
        case 0x9B:
        case 0x9C:
        case 0x9D:
            return blocked ? kRefused : HotKeyDecision{1, HotKeyAct::RemoteFKey, PROG_NONE, nullptr};
        default:
            break;
        }
    }
    switch (vk) {
    case 0xC0:  // TARVO
        return start(PROG_TARVO, nullptr);
    case 0xC3:  // DMB
        return start(PROG_TELVISTO, kArgDmbRunning);
    case 0x83:  // VIDEO
        return start(PROG_MOVARA, nullptr);
    case 0xC4:  // AUDIO
        return start(PROG_SONELLE, nullptr);
    case 0xF3:  // GAMEPACK
        return start(PROG_GAMEDECK, kArgGamePack);
    case 0xC1:  // MUTE: also over the launcher's pop-ups
        return {1, HotKeyAct::ToggleMute, PROG_NONE, nullptr};
    case 0xC5:  // MENU
        return blocked ? kRefused : panel;
    default:  // BLUETOOTH, LCD and the remote-only keys without remote keys
        return kTaken;
    }
}

RemoteDecision DecideRemoteFKey(DWORD assignment, bool popupInFront) {
    constexpr RemoteDecision kNothing{RemoteAct::None, PROG_NONE, PROG_NONE, nullptr};
    switch (assignment) {
    case REMOTE_ACT_DMB:
        return popupInFront ? kNothing : RemoteDecision{RemoteAct::StartRow, PROG_TELVISTO, PROG_TELVISTO, kArgDmbRunning};
    case REMOTE_ACT_VIDEO:
        return popupInFront ? kNothing : RemoteDecision{RemoteAct::StartRow, PROG_MOVARA, PROG_MOVARA, nullptr};
    case REMOTE_ACT_AUDIO:
        return popupInFront ? kNothing : RemoteDecision{RemoteAct::StartRow, PROG_SONELLE, PROG_SONELLE, nullptr};
    case REMOTE_ACT_GAMEPACK:
        // The one assignment whose two rows differ: the check is made on PROG_GAMEDECK, but
        // PROG_INFOCASK is what gets started.
        return popupInFront ? kNothing
                            : RemoteDecision{RemoteAct::StartRow, PROG_GAMEDECK, PROG_INFOCASK, kArgGamePack};
    case REMOTE_ACT_CAPTURE:
        return {RemoteAct::Capture, PROG_NONE, PROG_NONE, nullptr};
    case REMOTE_ACT_SETTING:
        return {RemoteAct::StartRow, PROG_SETTING, PROG_SETTING, nullptr};
    case REMOTE_ACT_PHOTO:
        return {RemoteAct::StartRow, PROG_PHOTINO, PROG_PHOTINO, nullptr};
    case REMOTE_ACT_OPEN:
        return {RemoteAct::SynthesiseOpen, PROG_NONE, PROG_NONE, nullptr};
    default:
        return kNothing;
    }
}

// The request arrives as a program code while running is indexed by row, so the code is first
// matched through kProgramTable. A code outside the group and the trip program never conflicts.
bool InfocaskConflict(int code, const BOOL running[kProgramEntries]) {
    static constexpr int kGroup[] = {PROG_ODOLINEPLUS, PROG_CAMVISTA,  PROG_PHOTINO,   PROG_KARAOKE,    PROG_MANUAL_HW,
                                     PROG_MANUAL_SW,   PROG_BBOX_LIVE, PROG_BBOX_PLAY, PROG_MANUAL_CAR};
    if (code == kProgramTable[PROG_TRIP].code) {
        for (int r : kGroup)
            if (r != PROG_ODOLINEPLUS && running[r]) return true;
        return false;
    }
    for (int self : kGroup) {
        if (kProgramTable[self].code != code) continue;
        for (int r : kGroup)
            if (r != self && running[r]) return true;
        return false;
    }
    return false;
}

int LightSensorTarget(int step, int maxBright, int minBright, int oldTarget) {
    switch (step) {
    case 0:
        return maxBright;
    case 10:
        return minBright;
    case 5:
        // The half range is truncated: with 3 and 10 the target is 3 + 7 / 2 = 6.
        return minBright + (maxBright - minBright) / 2;
    default:
        return oldTarget;
    }
}

BacklightTick StepBacklight(int current, int target) {
    if (current == target) return {current, current, true};
    const int next = current < target ? current + 1 : current - 1;
    // done is set one tick before the target itself is written. From 4 to 6, the first tick writes
    // 4 with next 5, and the second writes 5 with next 6 and done, leaving 6 to the closing write.
    return {current, next, next == target};
}

LPARAM CameraSignalNoticeParam(DWORD state, int autoStart) {
    // A non-zero state wins whatever autoStart holds.
    if (state != 0) return 4;
    return autoStart == 1 ? 3 : 0;
}

int StepVolumeLevel(int level, int delta) {
    // The limits apply to the sum, so 20 + 1 stays 20 and a starting level outside the range is
    // pulled back into it.
    int v = level + delta;
    if (v < 0) v = 0;
    if (v > 20) v = 20;
    return v;
}

}  // namespace laun
