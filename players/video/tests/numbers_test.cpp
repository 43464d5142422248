// The video player's fixed numbers written out as the system defines them: the messages it takes,
// the player commands of 2134, its timers, its child windows and buttons, the screen modes and the
// overlay's colour key. The other tests name these through the program's own header; this table is
// where a wrong number in it shows.
#include <gtest/gtest.h>

#include "tests/support/fixed_numbers.h"
#include "players/video/MovaraDefs.h"

namespace {

TEST(MovaraNumbers, MessagesAndPlayerCommands) {
    hu::test::CheckFixedNumbers({
        HU_FIXED(WM_KIT_EVENT, 1090),
        HU_FIXED(WM_PLAYER_NEXT, 1091),
        HU_FIXED(WM_PLAYER_BADFILE_MSG, 1093),
        HU_FIXED(WM_PLAYER_BADFILE_ALT, 4113),
        HU_FIXED(WM_LAUN_AC_MODE_ON, 1269),
        HU_FIXED(WM_LAUN_AC_MODE_OFF, 1270),
        HU_FIXED(WM_SETTING_CLOSE, 2026),
        HU_FIXED(WM_NIPVOLUME_CLOSED, 2027),
        HU_FIXED(WM_VIDEO_FILEBROWSER_CLOSE, 2028),
        HU_FIXED(WM_VOLUMEWND_HIDDEN, 3024),
        HU_FIXED(WM_NIPVIEW_VOLUME_LEAVE, 3027),
        HU_FIXED(WM_PLAYER_CTRL, 2134),
        HU_FIXED(APP_MOVARA, 3),
        HU_FIXED(PCMD_PLAYPAUSE, 2),
        HU_FIXED(PCMD_PREV, 7),
        HU_FIXED(PCMD_NEXT, 8),
        HU_FIXED(PCMD_SEEK_X, 9),
        HU_FIXED(PCMD_SET_VOLUME, 10),
        HU_FIXED(PCMD_TOGGLE_VOLUMEBAR, 11),
        HU_FIXED(PCMD_VOLUME_UP, 12),
        HU_FIXED(PCMD_VOLUME_DOWN, 13),
        HU_FIXED(PCMD_MUTE, 14),
        HU_FIXED(PCMD_CLOSE, 22),
        HU_FIXED(PCMD_RUN_MULTI, 27),
    });
}

TEST(MovaraNumbers, TimersWindowsButtonsAndTheScreen) {
    hu::test::CheckFixedNumbers({
        HU_FIXED(TIMER_PROGRESS, 1),
        HU_FIXED(TIMER_RESUME, 4),
        HU_FIXED(TIMER_CHECK_ACTIVATE, 8),
        HU_FIXED(TIMER_CLOCK, 9),
        HU_FIXED(TIMER_HIDE_FOCUS, 10),
        HU_FIXED(TIMER_SCREEN_FOCUS, 11),
        HU_FIXED(TIMER_MENT, 1200),
        HU_FIXED(TIMER_MEDIA_CHANGE, 4130),
        HU_FIXED(IDW_SCREEN, 59749),
        HU_FIXED(IDW_VOLUMEWND, 59750),
        HU_FIXED(IDW_SETTING, 59751),
        HU_FIXED(IDW_VOLUMEPOPUP, 59752),
        HU_FIXED(IDW_SEEKBAR, 59753),
        HU_FIXED(IDW_VIDEO, 59754),
        HU_FIXED(IDW_NIPVIEW, 1001),
        HU_FIXED(IDW_PLAYLIST, 1016),
        HU_FIXED(IDW_FILEBROWSER, 1017),
        HU_FIXED(IDW_MARQUEE, 1111),
        HU_FIXED(IDC_BTN_CLOSE, 1001),
        HU_FIXED(IDC_BTN_PAGEUP, 1002),
        HU_FIXED(IDC_BTN_UP, 1003),
        HU_FIXED(IDC_BTN_DOWN, 1004),
        HU_FIXED(IDC_BTN_PAGEDOWN, 1005),
        HU_FIXED(IDC_BTN_SETTING, 1006),
        HU_FIXED(IDC_BTN_PREV, 1007),
        HU_FIXED(IDC_BTN_PLAY, 1008),
        HU_FIXED(IDC_BTN_NEXT, 1009),
        HU_FIXED(IDC_BTN_OPEN, 1010),
        HU_FIXED(IDC_BTN_SUBTITLE, 1011),
        HU_FIXED(IDC_BTN_TARVO, 1013),
        HU_FIXED(IDC_BTN_VOLUME, 1014),
        HU_FIXED(IDC_BTN_MULTI, 1015),
        HU_FIXED(NIP_SCREEN, 1),
        HU_FIXED(NORMAL_SCREEN, 2),
        HU_FIXED(SCREEN43, 3),
        HU_FIXED(FULL_SCREEN, 4),
        HU_FIXED(SCREEN_COLORKEY, 0xF800F8),
    });
}

}  // namespace
