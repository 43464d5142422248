// The launcher's fixed numbers written out as the system defines them: the messages it takes and
// sends, its timers and their periods, the drivers' control codes and the audio driver's messages,
// the hot keys and the remote's actions, the program rows, the application numbers and the notice
// codes. The other tests name these through the code's own headers; this table is where a wrong
// number in a header shows.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/ipc/messages.h"
#include "launcher/LauncherDefs.h"
#include "launcher/MessageTexts.h"
#include "launcher/ProgramTable.h"
#include "launcher/gps/gps_function.h"

namespace {

struct Number {
    const char* name;
    std::int64_t code;  // as the code has it
    std::int64_t fixed; // as the system defines it
};

void Check(const Number* rows, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(rows[i].code, rows[i].fixed) << rows[i].name;
}
#define N(name, fixed) Number{#name, static_cast<std::int64_t>(name), fixed}

TEST(LauncherNumbers, SystemWideMessages) {
    const Number rows[] = {
        N(WM_EARJACK_CHANGED, 1223),         N(NM_APP_MUTE_SELF, 1224),
        N(WM_LAUN_AVIN_NOTIFY, 1242),        N(WM_APP_STATE, 1243),
        N(WM_LAUN_MUTE_CHANGED, 1258),       N(WM_APP_REQ_MUTE, 1259),
        N(WM_APP_SET_VOLUME_LEVEL, 1260),    N(WM_LAUN_POWER_BATTERY, 1270),
        N(WM_SETTING_RESET, 1279),           N(WM_LAUN_REARCAM_SIGNAL, 1294),
        N(WM_LAUN_REARCAM_OFF, 1295),        N(WM_RUN_INFOCASK, 1299),
        N(WM_LAUN_SYSTEM_OFF, 1304),         N(WM_LAUN_VOLUME_CHANGED, 1305),
        N(WM_LAUN_BRIGHTNESS_CHANGED, 1309), N(WM_LAUN_POWEROFF_CANCEL, 1310),
        N(WM_LAUN_GPS_POSITION, 1311),       N(WM_LAUN_POWEROFF_FINAL, 1314),
        N(WM_LAUN_RUN_TARVO, 1315),          N(WM_LAUN_POWEROFF, 1319),
        N(WM_LAUN_GPS_RECEIVED, 1321),       N(WM_UPDATE_RUNNING, 1322),
        N(WM_RUN_MULTI, 1323),               N(WM_SETTING_SCREEN_OPEN, 1374),
        N(WM_SETTING_SCREEN_CLOSE, 1375),    N(WM_SETTING_SOUND_OPEN, 1379),
        N(WM_SETTING_SOUND_CLOSE, 1380),     N(WM_SETTING_CHANGEROTETYPE, 1388),
        N(WM_TPEGBACKUP_CRC_CHECK, 1424),    N(WM_TPEGBACKUP_DO_BACKUP, 1425),
        N(MSG_TPEGBACKUP_DO_FORMAT_COMPLETE, 1426), N(WM_APP_ACTIVATE, 1635),
        N(WM_TARVO_QUERY_LAUNCHER, 1725),    N(WM_TARVO_EXIT, 1726),
        N(WM_TARVO_NIP_DMB, 1735),           N(WM_TARVO_SPEED, 1736),
        N(WM_TTFFMSG_TARVO, 1789),           N(WM_CNMSG_TARVO, 1790),
        N(WM_LAUN_TARVO_RUNNING, 1825),      N(WM_DMB_RUN_TARVO, 1934),
        N(WM_ODOLINE_CHECK_ALARM, 2509),     N(WM_AVIN_SIGNAL_ON, 3044),
        N(WM_AVIN_SIGNAL_OFF, 3045),         N(WM_REARCAM_WNDZORDER, 3129),
        N(WM_CONTIVO_ONOFF, 3334),           N(WM_WIFI_STATE, 3425),
        N(WM_LAUN_BLACKBOX_LINK, 3727),      N(WM_OS_AC_ATTACHED, 13569),
        N(WM_OS_AC_DETACHED, 13570),         N(WM_OS_LIGHT_SENSOR, 13571),
        N(WM_LAUN_CAPTURE, 13824),           N(WM_OS_POWERKEY_LONG_PRESSED, 13825),
        N(WM_OS_TOUCH_LOCK, 13826),          N(WM_OS_TOUCH_UNLOCK, 13827),
        N(NM_APP_MUTE, 21505),               N(WM_BATTERY_CRITICAL, 29969),
        N(STATE_START, 1),                   N(STATE_END, 2),
        N(APP_REQ_MUTE_TOGGLE, 0xFFFFFFFF),
    };
    Check(rows, std::size(rows));
}

TEST(LauncherNumbers, TimersAndTheirPeriods) {
    const Number rows[] = {
        N(TIMER_DOCREATE, 10),         N(kDoCreateDelayMs, 500),    N(TIMER_AUTORUN, 11),
        N(kAutorunDelayMs, 100),       N(TIMER_POLL_LATILONGITUDE, 16), N(TIMER_MAINRUN_WAIT, 17),
        N(kMainRunWaitMs, 2000),       N(TIMER_AUTORUN_SD, 22),     N(TIMER_NAVI_FIX, 40),
        N(kNaviFixDelayMs, 10),        N(TIMER_CLOCK, 45),          N(kClockPeriodMs, 2000),
        N(TIMER_CLOCK_START, 46),      N(kClockStartMs, 200),       N(TIMER_BKL_STEP, 60),
        N(kBklStepMs, 100),            N(TIMER_SPEED_VOLUME, 61),   N(kSpeedVolumeDelayMs, 50),
        N(TIMER_SAVETTFF, 80),         N(kSaveTtffDelayMs, 30000),
    };
    Check(rows, std::size(rows));
}

TEST(LauncherNumbers, DriversControlCodesAndTheGpsPort) {
    const Number rows[] = {
        N(IOCTL_PIC_LAUNCHER_READY, 0xD0000010),    N(IOCTL_PIC_REARCAM_GUIDELINE, 0xD000001C),
        N(IOCTL_AVO_LAUNCHER_CLOSE, 0xB0000198),    N(IOCTL_TVP_SET_CHANNEL, 0xA0010010),
        N(IOCTL_BKL_GET_LEVEL, 0x220008),           N(WODM_LAUN_SPEAKER_LEVEL, 0x500D),
        N(WODM_LAUN_EARPHONE_LEVEL, 0x500F),        N(WODM_LAUN_EXT_SPEAKER_LEVEL, 0x5017),
        N(WODM_LAUN_MUTE_ON, 0x5011),               N(WODM_LAUN_MUTE_OFF, 0x5010),
        N(kGpsComPort, 7),                          N(kGpsBaudRate, 9600),
    };
    Check(rows, std::size(rows));
    EXPECT_EQ(std::u16string(kDevPic), u"PIC1:");
    EXPECT_EQ(std::u16string(kDevAvOut), u"AVO1:");
    EXPECT_EQ(std::u16string(kDevTvp), u"TVP1:");
    EXPECT_EQ(std::u16string(kDevBacklight), u"BKL1:");
    EXPECT_EQ(std::u16string(kDevBlackBox), u"MTK1:");
}

TEST(LauncherNumbers, HotKeysInTheirOrderAndTheRemotesActions) {
    struct Key {
        const char16_t* name;
        UINT modifiers;
        UINT vk;
    } keys[] = {
        {u"TARVO_HOT_KEY", 0x1000, 0xC0},   {u"DMB_HOT_KEY", 0x1000, 0xC3},
        {u"AUDIO_HOT_KEY", 0x1000, 0xC4},   {u"MENU_HOT_KEY", 0x1000, 0xC5},
        {u"VIDEO_HOT_KEY", 0x1000, 0x83},   {u"MUTE_HOT_KEY", 0x1000, 0xC1},
        {u"BLUETOOH_HOT_KEY", 0x1000, 0x84}, {u"LCD_HOT_KEY", 0x1000, 0xCD},
        {u"GAMEPACK_HOT_KEY", 0x1000, 0xF3}, {u"F1_HOT_KEY", 0x1000, 0x9A},
        {u"F2_HOT_KEY", 0x1000, 0x9B},      {u"F3_HOT_KEY", 0x1000, 0x9C},
        {u"F4_HOT_KEY", 0x1000, 0x9D},      {u"F1_LONG_HOT_KEY", 0, 0x8C},
        {u"F2_LONG_HOT_KEY", 0, 0x8D},      {u"F3_LONG_HOT_KEY", 0, 0x8E},
        {u"F4_LONG_HOT_KEY", 0, 0x8F},      {u"SCREEN_CHANGE_HOT_KEY", 0x1000, 0xD9},
        {u"NAVI_HOT_KEY", 0x1000, 0x97},    {u"MULTI_HOT_KEY", 0x1000, 0x99},
    };
    ASSERT_EQ(std::size(keys), static_cast<std::size_t>(HK_COUNT));
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(kLaunHotKeys[i].atomName), keys[i].name);
        EXPECT_EQ(kLaunHotKeys[i].modifiers, keys[i].modifiers);  // MOD_KEYUP is 0x1000
        EXPECT_EQ(kLaunHotKeys[i].vk, keys[i].vk);
    }
    EXPECT_EQ(kHotKeyChainLength, 9);
    const Number acts[] = {
        N(REMOTE_ACT_DMB, 0xC3),     N(REMOTE_ACT_VIDEO, 0x83),   N(REMOTE_ACT_AUDIO, 0xC4),
        N(REMOTE_ACT_GAMEPACK, 0xB9), N(REMOTE_ACT_CAPTURE, 0xBD), N(REMOTE_ACT_SETTING, 0xBE),
        N(REMOTE_ACT_PHOTO, 0xBB),   N(REMOTE_ACT_OPEN, 0xC2),
    };
    Check(acts, std::size(acts));
}

TEST(LauncherNumbers, ProgramRowsApplicationNumbersAndNoticeCodes) {
    const Number rows[] = {
        N(PROG_TARVO, 0),        N(PROG_GPS, 1),          N(PROG_TELVISTO, 2),     N(PROG_INFOCASK, 3),
        N(PROG_GAMEDECK, 4),     N(PROG_SONELLE, 5),      N(PROG_MOVARA, 6),       N(PROG_SETTING, 7),
        N(PROG_ODOLINEPLUS, 8),  N(PROG_CAMVISTA, 9),     N(PROG_PHOTINO, 10),     N(PROG_KARAOKE, 11),
        N(PROG_MANUAL_HW, 12),   N(PROG_MANUAL_SW, 13),   N(PROG_BBOX_LIVE, 14),   N(PROG_BBOX_PLAY, 15),
        N(PROG_TRIP, 16),        N(PROG_CARDBOX, 17),     N(PROG_MANUAL_CAR, 18),  N(PROG_CONTIVO, 19),
        N(PROG_CONTIVO_START, 20), N(PROG_SYNCORIA, 21),  N(PROG_SPEAKPLAY, 22),   N(kProgramRows, 23),
        N(APP_TELVISTO, 2),      N(APP_MOVARA, 3),        N(APP_SONELLE, 4),       N(APP_PHOTINO, 5),
        N(APP_ODOLINEPLUS, 7),   N(APP_INFOCASK, 8),      N(APP_SETTING, 10),      N(APP_CAMVISTA, 15),
        N(MSG_BATTERY_SHUTDOWN, 0), N(MSG_POWER_LOW, 1),  N(MSG_NO_MEMORY, 2),     N(MSG_TOO_MANY_PROGRAMS, 3),
        N(MSG_KEYLOCK_ON, 4),    N(MSG_KEYLOCK_OFF, 5),   N(MSG_KEYLOCK_HINT, 6),  N(MSG_NO_TARVO, 10),
        N(MSG_NO_GPS_PROGRAM, 11), N(MSG_NO_KARAOKE, 12), N(MSG_NO_AUDIO, 13),     N(MSG_NO_VIDEO, 14),
        N(MSG_NO_MANUAL_HW, 15), N(MSG_NO_MANUAL_SW, 16), N(MSG_NO_CARD, 20),      N(MSG_MUTE_ON, 22),
        N(MSG_MUTE_OFF, 23),     N(MSG_UPDATE_FOUND, 188), N(MSG_UPDATE_NEEDS_POWER, 189),
        N(MSG_CONFLICT_PAIR, 191),
    };
    Check(rows, std::size(rows));
}

}  // namespace
