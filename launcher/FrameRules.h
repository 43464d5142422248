// The frame's decisions as plain functions of their inputs: the auto-run table, the hot keys and
// remote F keys, the program box's conflict group, the light-sensor target and the backlight
// step. The frame gathers the inputs (registry, windows, files), asks these, and does what they say.
#pragma once

#include "launcher/ProgramTable.h"
#include "platform/core/types.h"

namespace laun {

// ---- auto-run ----

// Auto-run step 1: the T-DMB player starts at once ("DMB_RUNNING") for Autorun 2 unless the
// navigation program will start with automatic route guidance (TarvoAutoRoute 1 and its data).
bool AutorunStartsTdmbEarly(int autorun, int autoRoute, int naviDataPresent);

enum class AutorunOp { ClickSound, RemoveCursor, Notice, Start };
struct AutorunStep {
    AutorunOp op;
    int value;          // the notice code or the program row
    const WCHAR* arg;   // the command line of a start (NULL: none)
};
struct AutorunPlan {
    int count;
    AutorunStep steps[4];
};

// Auto-run step 2's table by Autorun: what to do, in order, given the settings and which of the
// navigation program (row 0) and the GPS program (row 1) are on the card.
AutorunPlan PlanAutorunSD(int autorun, int autoRoute, int naviDataPresent, bool naviFile, bool gpsFile);

// ---- hot keys ----

// A foreground window over which the launcher's keys do nothing: its pop-ups, the text-to-speech
// player and the phone-mirroring program.
bool IsBlockedForeground(const WCHAR* title);

struct HotKeyContext {
    bool waitAutorun;      // start-up not finished
    bool installing;       // the program box installs a program
    bool rearCamTop;       // the rear camera covers the screen
    bool updateRunning;    // the update program runs
    bool remoteKeys;       // remote control Type 0
    const WCHAR* foreground;  // title of the foreground window ("" for none)
};

enum class HotKeyAct {
    None,
    StartRow,     // "start row": check, then start (row, arg)
    ToggleMute,
    OpenPanel,    // post WM_RUN_MULTI (1, 0) to the frame
    ClosePanel,   // post WM_RUN_MULTI (0, 0) to the frame
    RemoteFKey,   // OnRemoteFKey(vk)
};
struct HotKeyDecision {
    int result;   // what OnHotKey returns: 1 taken, 0 refused
    HotKeyAct act;
    int row;
    const WCHAR* arg;
};

HotKeyDecision DecideHotKey(const HotKeyContext& context, UINT modifiers, UINT vk);

enum class RemoteAct {
    None,
    StartRow,       // check checkRow, then start startRow with arg
    Capture,        // broadcast WM_LAUN_CAPTURE
    SynthesiseOpen, // key VK_LAUN_OPEN down and up
};
struct RemoteDecision {
    RemoteAct act;
    int checkRow;
    int startRow;
    const WCHAR* arg;
};

// The action of a remote F key's assignment (Software\Vantelric\Remocon F1-F4); with a launcher
// pop-up in front the program starts of 0xC3, 0x83, 0xC4 and 0xB9 do nothing.
RemoteDecision DecideRemoteFKey(DWORD assignment, bool popupInFront);

// ---- program box requests ----

// Whether a start by code (WM_RUN_INFOCASK) is refused by the conflict group: rows 8-15 and 18
// exclude each other, and the trip program (code 30) runs beside none of them but row 8.
bool InfocaskConflict(int code, const BOOL running[kProgramEntries]);

// ---- backlight ----

// The light-sensor target: the maximum for ambient step 0, the minimum for 10, the middle
// (integer division) for 5; other steps keep the target as it was.
int LightSensorTarget(int step, int maxBright, int minBright, int oldTarget);

// One tick of the backlight stepping toward the target: the level to write now, the level the
// next tick starts from, and whether the stepping ends (then `final` is written once more).
struct BacklightTick {
    int write;
    int next;
    bool done;
};
BacklightTick StepBacklight(int current, int target);

// ---- camera signal ----

// The camera viewer's redraw notice (WM_LAUN_AVIN_NOTIFY, wParam 1) for one signal of the camera's
// signal-state event: lParam 4 (colour key back) when the state reads non-zero, 3 (background)
// when it reads zero and AutoStart is 1, 0 for no notice.
LPARAM CameraSignalNoticeParam(DWORD state, int autoStart);

// ---- home screen ----

// The home screen's key-focus table: {left, up, right, down} for icons 0-8.
struct HomeKeyMapRow {
    int left, up, right, down;
};
inline constexpr HomeKeyMapRow kHomeKeyMap[kHomeIcons] = {
    {8, 2, 1, 2}, {0, 8, 2, 8}, {1, 0, 3, 0}, {2, 0, 4, 0}, {3, 0, 5, 0},
    {4, 1, 6, 1}, {5, 1, 7, 1}, {6, 1, 8, 1}, {7, 1, 0, 1},
};

// The volume keys' step: level - 1 (not below 0) or + 1 (not above 20).
int StepVolumeLevel(int level, int delta);

}  // namespace laun
