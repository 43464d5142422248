// The video player's fixed numbers written out as the system defines them: the messages it takes,
// the player commands of 2134, its timers, its child windows and buttons, the screen modes and the
// overlay's colour key. The other tests name these through the program's own header; this table is
// where a wrong number in it shows.
#include <gtest/gtest.h>

#include <cstdint>

#include "players/video/MovaraDefs.h"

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

TEST(MovaraNumbers, MessagesAndPlayerCommands) {
    const Number rows[] = {
        N(WM_KIT_EVENT, 1090),         N(WM_PLAYER_NEXT, 1091),          N(WM_PLAYER_BADFILE_MSG, 1093),
        N(WM_PLAYER_BADFILE_ALT, 4113), N(WM_LAUN_AC_MODE_ON, 1269),     N(WM_LAUN_AC_MODE_OFF, 1270),
        N(WM_SETTING_CLOSE, 2026),     N(WM_NIPVOLUME_CLOSED, 2027),     N(WM_VIDEO_FILEBROWSER_CLOSE, 2028),
        N(WM_VOLUMEWND_HIDDEN, 3024),  N(WM_NIPVIEW_VOLUME_LEAVE, 3027), N(WM_PLAYER_CTRL, 2134),
        N(APP_MOVARA, 3),
        N(PCMD_PLAYPAUSE, 2),          N(PCMD_PREV, 7),                  N(PCMD_NEXT, 8),
        N(PCMD_SEEK_X, 9),             N(PCMD_SET_VOLUME, 10),           N(PCMD_TOGGLE_VOLUMEBAR, 11),
        N(PCMD_VOLUME_UP, 12),         N(PCMD_VOLUME_DOWN, 13),          N(PCMD_MUTE, 14),
        N(PCMD_CLOSE, 22),             N(PCMD_RUN_MULTI, 27),
    };
    Check(rows, std::size(rows));
}

TEST(MovaraNumbers, TimersWindowsButtonsAndTheScreen) {
    const Number rows[] = {
        N(TIMER_PROGRESS, 1),      N(TIMER_RESUME, 4),        N(TIMER_CHECK_ACTIVATE, 8), N(TIMER_CLOCK, 9),
        N(TIMER_HIDE_FOCUS, 10),   N(TIMER_SCREEN_FOCUS, 11), N(TIMER_MENT, 1200),        N(TIMER_MEDIA_CHANGE, 4130),
        N(IDW_SCREEN, 59749),      N(IDW_VOLUMEWND, 59750),   N(IDW_SETTING, 59751),      N(IDW_VOLUMEPOPUP, 59752),
        N(IDW_SEEKBAR, 59753),     N(IDW_VIDEO, 59754),       N(IDW_NIPVIEW, 1001),       N(IDW_PLAYLIST, 1016),
        N(IDW_FILEBROWSER, 1017),  N(IDW_MARQUEE, 1111),
        N(IDC_BTN_CLOSE, 1001),    N(IDC_BTN_PAGEUP, 1002),   N(IDC_BTN_UP, 1003),        N(IDC_BTN_DOWN, 1004),
        N(IDC_BTN_PAGEDOWN, 1005), N(IDC_BTN_SETTING, 1006),  N(IDC_BTN_PREV, 1007),      N(IDC_BTN_PLAY, 1008),
        N(IDC_BTN_NEXT, 1009),     N(IDC_BTN_OPEN, 1010),     N(IDC_BTN_SUBTITLE, 1011),  N(IDC_BTN_TARVO, 1013),
        N(IDC_BTN_VOLUME, 1014),   N(IDC_BTN_MULTI, 1015),
        N(NIP_SCREEN, 1),          N(NORMAL_SCREEN, 2),       N(SCREEN43, 3),             N(FULL_SCREEN, 4),
        N(SCREEN_COLORKEY, 0xF800F8),
    };
    Check(rows, std::size(rows));
}

}  // namespace
