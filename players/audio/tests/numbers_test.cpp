// The audio player's fixed numbers written out as the system defines them: the messages it takes,
// the player commands of 2134 and the browser's notices, its timers and their periods, its child
// windows and sizes, the volume range and the announcement masks. The other tests name these
// through the program's own header; this table is where a wrong number in it shows.
#include <gtest/gtest.h>

#include <cstdint>

#include "players/audio/SonelleDefs.h"

namespace {

struct Number {
    const char* name;
    std::int64_t code;   // as the program has it
    std::int64_t fixed;  // as the system defines it
};
#define N(name, fixed) Number{#name, static_cast<std::int64_t>(name), fixed}

void Check(const Number* rows, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(rows[i].code, rows[i].fixed) << rows[i].name;
}

TEST(SonelleNumbers, MessagesItTakes) {
    const Number rows[] = {
        N(WM_PLAYER_CTRL, 2134),       N(WM_PLAYER_NOTIFY_MSG, 2124), N(WM_APPLY_VOLUME, 2125),
        N(WM_BROWSER_NOTIFY, 2224),    N(WM_POPUP_DESTROYED, 2135),   N(WM_VOLWND_HIDDEN, 3024),
        N(WM_VOLWND_SETLEVEL, 3025),   N(WM_TARVO_START_MENT, 1727),  N(WM_TARVO_STOP_MENT, 1728),
        N(WM_B2B_START_MENT, 1427),    N(WM_B2B_STOP_MENT, 1428),     N(WM_AUDIO_SILENCE_ON, 2827),
        N(WM_AUDIO_SILENCE_OFF, 2828), N(WM_START_TARVO_FOR_MUSIC_PIP, 1737), N(APP_SONELLE, 4),
    };
    Check(rows, std::size(rows));
}

TEST(SonelleNumbers, PlayerCommandsAndBrowserNotices) {
    const Number rows[] = {
        N(CMD_STOP, 0),           N(CMD_OPEN_BROWSER, 1),  N(CMD_PLAYPAUSE, 2),      N(CMD_PLAY_INDEX, 3),
        N(CMD_PAUSE, 4),          N(CMD_PREV, 7),          N(CMD_NEXT, 8),           N(CMD_SEEK, 9),
        N(CMD_SET_VOLUME, 10),    N(CMD_TOGGLE_VOLWND, 11), N(CMD_VOLUME_UP, 12),    N(CMD_VOLUME_DOWN, 13),
        N(CMD_TOGGLE_MUTE, 14),   N(CMD_SHOW_NAVI, 15),    N(CMD_SECTION, 16),       N(CMD_SHUFFLE, 17),
        N(CMD_REPEAT, 18),        N(CMD_CHANGE_VIEW, 19),  N(CMD_MOVE_MINI, 20),     N(CMD_SEEK_TIME, 21),
        N(CMD_CLOSE, 22),         N(CMD_ITEM_UP, 23),      N(CMD_ITEM_DOWN, 24),     N(CMD_SELECT_INDEX, 26),
        N(CMD_RUN_MULTI, 27),     N(CMD_USER_ACTIVITY, 28), N(CMD_FOCUS_HIDDEN, 29),
        N(BRN_ITEM_UP, 0),        N(BRN_ITEM_DOWN, 1),     N(BRN_PLAY, 2),           N(BRN_PLAYING_DELETED, 3),
        N(BRN_LIST_CHANGED, 4),   N(BRN_BROWSER_CLOSED, 5),
    };
    Check(rows, std::size(rows));
}

TEST(SonelleNumbers, TimersWindowsAndLevels) {
    const Number rows[] = {
        N(TIMER_START, 1000),     N(TIMER_ACTIVITY, 1001), N(kActivityMs, 3000),     N(TIMER_AB_WATCH, 1002),
        N(kAbWatchMs, 500),       N(TIMER_NAVI_MENT, 1003), N(TIMER_CLOCK, 1004),    N(kClockMs, 1000),
        N(TIMER_FOCUS_IDLE, 1005), N(kFocusIdleMs, 10000), N(TIMER_B2B_MENT, 1006),  N(TIMER_STORAGE, 4130),
        N(kStorageMs, 300),       N(IDC_VIEW_FULL, 1000),  N(IDC_VIEW_NIP, 1001),    N(IDC_VIEW_MINI, 1002),
        N(IDC_VOL_INDICATOR, 101), N(VIEW_FULL, 0),        N(VIEW_NIP, 1),           N(VIEW_MINI, 2),
        N(kMiniWidth, 363),       N(kMiniHeight, 83),      N(kNipWidth, 480),        N(kNipHeight, 426),
        N(kMaxVolume, 20),        N(kDuckVolume, 4),       N(kMentNavi, 0x01),       N(kMentB2B, 0x10),
        N(kLowerMent, 0x01),      N(kLowerSilence, 0x10),
    };
    Check(rows, std::size(rows));
}

}  // namespace
