// The audio player's fixed numbers written out as the system defines them: the messages it takes,
// the player commands of 2134 and the browser's notices, its timers and their periods, its child
// windows and sizes, the volume range and the announcement masks. The other tests name these
// through the program's own header; this table is where a wrong number in it shows.
#include <gtest/gtest.h>

#include "tests/support/fixed_numbers.h"
#include "players/audio/SonelleDefs.h"

namespace {

// Checks constants from SonelleDefs.h against literal numbers, so an edited or shifted value shows
// up here by itself. Each test hands one list of HU_FIXED pairs, a constant and its expected
// number, to CheckFixedNumbers. The tests share no state and may run in any order. The right-hand
// side has to stay a plain literal: writing it through another constant from the header would let
// both sides move together.
TEST(SonelleNumbers, MessagesItTakes) {
    hu::test::CheckFixedNumbers({
        HU_FIXED(WM_PLAYER_CTRL, 2134),
        HU_FIXED(WM_PLAYER_NOTIFY_MSG, 2124),
        HU_FIXED(WM_APPLY_VOLUME, 2125),
        HU_FIXED(WM_BROWSER_NOTIFY, 2224),
        HU_FIXED(WM_POPUP_DESTROYED, 2135),
        HU_FIXED(WM_VOLWND_HIDDEN, 3024),
        HU_FIXED(WM_VOLWND_SETLEVEL, 3025),
        HU_FIXED(WM_TARVO_START_MENT, 1727),
        HU_FIXED(WM_TARVO_STOP_MENT, 1728),
        HU_FIXED(WM_B2B_START_MENT, 1427),
        HU_FIXED(WM_B2B_STOP_MENT, 1428),
        HU_FIXED(WM_AUDIO_SILENCE_ON, 2827),
        HU_FIXED(WM_AUDIO_SILENCE_OFF, 2828),
        HU_FIXED(WM_START_TARVO_FOR_MUSIC_PIP, 1737),
        HU_FIXED(APP_SONELLE, 4),
    });
}

// Both sets start at 0, so a bare number means nothing without knowing its set: 1 is
// CMD_OPEN_BROWSER as a command but BRN_ITEM_DOWN as a notice. The command numbers have gaps at 5,
// 6 and 25, so inserting a name into a run must not renumber those after it.
TEST(SonelleNumbers, PlayerCommandsAndBrowserNotices) {
    hu::test::CheckFixedNumbers({
        HU_FIXED(CMD_STOP, 0),
        HU_FIXED(CMD_OPEN_BROWSER, 1),
        HU_FIXED(CMD_PLAYPAUSE, 2),
        HU_FIXED(CMD_PLAY_INDEX, 3),
        HU_FIXED(CMD_PAUSE, 4),
        HU_FIXED(CMD_PREV, 7),
        HU_FIXED(CMD_NEXT, 8),
        HU_FIXED(CMD_SEEK, 9),
        HU_FIXED(CMD_SET_VOLUME, 10),
        HU_FIXED(CMD_TOGGLE_VOLWND, 11),
        HU_FIXED(CMD_VOLUME_UP, 12),
        HU_FIXED(CMD_VOLUME_DOWN, 13),
        HU_FIXED(CMD_TOGGLE_MUTE, 14),
        HU_FIXED(CMD_SHOW_NAVI, 15),
        HU_FIXED(CMD_SECTION, 16),
        HU_FIXED(CMD_SHUFFLE, 17),
        HU_FIXED(CMD_REPEAT, 18),
        HU_FIXED(CMD_CHANGE_VIEW, 19),
        HU_FIXED(CMD_MOVE_MINI, 20),
        HU_FIXED(CMD_SEEK_TIME, 21),
        HU_FIXED(CMD_CLOSE, 22),
        HU_FIXED(CMD_ITEM_UP, 23),
        HU_FIXED(CMD_ITEM_DOWN, 24),
        HU_FIXED(CMD_SELECT_INDEX, 26),
        HU_FIXED(CMD_RUN_MULTI, 27),
        HU_FIXED(CMD_USER_ACTIVITY, 28),
        HU_FIXED(CMD_FOCUS_HIDDEN, 29),
        HU_FIXED(BRN_ITEM_UP, 0),
        HU_FIXED(BRN_ITEM_DOWN, 1),
        HU_FIXED(BRN_PLAY, 2),
        HU_FIXED(BRN_PLAYING_DELETED, 3),
        HU_FIXED(BRN_LIST_CHANGED, 4),
        HU_FIXED(BRN_BROWSER_CLOSED, 5),
    });
}

// Equal numbers here are not clashes, because they belong to different sets: 1000 is both
// TIMER_START and IDC_VIEW_FULL, a timer and a child window. Likewise kMentNavi and kLowerMent are
// both 0x01, but one is a bit of the announcement mask and the other of the lowering mask. Within
// one mask the bits must stay distinct, since they are combined and cleared separately.
TEST(SonelleNumbers, TimersWindowsAndLevels) {
    hu::test::CheckFixedNumbers({
        HU_FIXED(TIMER_START, 1000),    HU_FIXED(TIMER_ACTIVITY, 1001),   HU_FIXED(kActivityMs, 3000),
        HU_FIXED(TIMER_AB_WATCH, 1002), HU_FIXED(kAbWatchMs, 500),        HU_FIXED(TIMER_NAVI_MENT, 1003),
        HU_FIXED(TIMER_CLOCK, 1004),    HU_FIXED(kClockMs, 1000),         HU_FIXED(TIMER_FOCUS_IDLE, 1005),
        HU_FIXED(kFocusIdleMs, 10000),  HU_FIXED(TIMER_B2B_MENT, 1006),   HU_FIXED(TIMER_STORAGE, 4130),
        HU_FIXED(kStorageMs, 300),      HU_FIXED(IDC_VIEW_FULL, 1000),    HU_FIXED(IDC_VIEW_NIP, 1001),
        HU_FIXED(IDC_VIEW_MINI, 1002),  HU_FIXED(IDC_VOL_INDICATOR, 101), HU_FIXED(VIEW_FULL, 0),
        HU_FIXED(VIEW_NIP, 1),          HU_FIXED(VIEW_MINI, 2),           HU_FIXED(kMiniWidth, 363),
        HU_FIXED(kMiniHeight, 83),      HU_FIXED(kNipWidth, 480),         HU_FIXED(kNipHeight, 426),
        HU_FIXED(kMaxVolume, 20),       HU_FIXED(kDuckVolume, 4),         HU_FIXED(kMentNavi, 0x01),
        HU_FIXED(kMentB2B, 0x10),       HU_FIXED(kLowerMent, 0x01),       HU_FIXED(kLowerSilence, 0x10),
    });
}

}  // namespace
