// The launcher's fixed numbers written out as the system defines them: the messages it takes and
// sends, its timers and their periods, the drivers' control codes and the audio driver's messages,
// the hot keys and the remote's actions, the program rows, the application numbers and the notice
// codes. The other tests name these through the code's own headers; this table is where a wrong
// number in a header shows.
#include <gtest/gtest.h>

#include "tests/support/fixed_numbers.h"
#include "common/ipc/messages.h"
#include "launcher/LauncherDefs.h"
#include "launcher/MessageTexts.h"
#include "launcher/ProgramTable.h"
#include "launcher/gps/gps_function.h"
#include "common/ipc/http_record.h"
#include "platform/devices/supervisor.h"

namespace {

// The message numbers here lie between WM_USER (1024) and 0x7FFF, the range Windows leaves to each
// window class. Nothing in the system gives them a meaning, so sender and receiver agree only by
// using the same number. WM_EARJACK_CHANGED, for example, is WM_USER + 199 = 1223. A changed
// number still compiles and is still delivered, but the receiver takes it for another message or
// ignores it.
TEST(LauncherNumbers, SystemWideMessages) {
    // The last three rows are values and not messages: STATE_START, STATE_END and
    // APP_REQ_MUTE_TOGGLE, which has all 32 bits set and so equals -1 cast to a DWORD. A constant
    // that is not listed is not checked, so a new message needs a row of its own.
    hu::test::CheckFixedNumbers({
        HU_FIXED(WM_EARJACK_CHANGED, 1223),
        HU_FIXED(NM_APP_MUTE_SELF, 1224),
        HU_FIXED(WM_LAUN_AVIN_NOTIFY, 1242),
        HU_FIXED(WM_APP_STATE, 1243),
        HU_FIXED(WM_LAUN_MUTE_CHANGED, 1258),
        HU_FIXED(WM_APP_REQ_MUTE, 1259),
        HU_FIXED(WM_APP_SET_VOLUME_LEVEL, 1260),
        HU_FIXED(WM_LAUN_POWER_BATTERY, 1270),
        HU_FIXED(WM_SETTING_RESET, 1279),
        HU_FIXED(WM_LAUN_REARCAM_SIGNAL, 1294),
        HU_FIXED(WM_LAUN_REARCAM_OFF, 1295),
        HU_FIXED(WM_RUN_INFOCASK, 1299),
        HU_FIXED(WM_LAUN_SYSTEM_OFF, 1304),
        HU_FIXED(WM_LAUN_VOLUME_CHANGED, 1305),
        HU_FIXED(WM_LAUN_BRIGHTNESS_CHANGED, 1309),
        HU_FIXED(WM_LAUN_POWEROFF_CANCEL, 1310),
        HU_FIXED(WM_LAUN_GPS_POSITION, 1311),
        HU_FIXED(WM_LAUN_POWEROFF_FINAL, 1314),
        HU_FIXED(WM_LAUN_RUN_TARVO, 1315),
        HU_FIXED(WM_LAUN_POWEROFF, 1319),
        HU_FIXED(WM_LAUN_GPS_RECEIVED, 1321),
        HU_FIXED(WM_UPDATE_RUNNING, 1322),
        HU_FIXED(WM_RUN_MULTI, 1323),
        HU_FIXED(WM_SETTING_SCREEN_OPEN, 1374),
        HU_FIXED(WM_SETTING_SCREEN_CLOSE, 1375),
        HU_FIXED(WM_SETTING_SOUND_OPEN, 1379),
        HU_FIXED(WM_SETTING_SOUND_CLOSE, 1380),
        HU_FIXED(WM_SETTING_CHANGEROTETYPE, 1388),
        HU_FIXED(WM_TPEGBACKUP_CRC_CHECK, 1424),
        HU_FIXED(WM_TPEGBACKUP_DO_BACKUP, 1425),
        HU_FIXED(MSG_TPEGBACKUP_DO_FORMAT_COMPLETE, 1426),
        HU_FIXED(WM_APP_ACTIVATE, 1635),
        HU_FIXED(WM_TARVO_QUERY_LAUNCHER, 1725),
        HU_FIXED(WM_TARVO_EXIT, 1726),
        HU_FIXED(WM_TARVO_NIP_DMB, 1735),
        HU_FIXED(WM_TARVO_SPEED, 1736),
        HU_FIXED(WM_TTFFMSG_TARVO, 1789),
        HU_FIXED(WM_CNMSG_TARVO, 1790),
        HU_FIXED(WM_LAUN_TARVO_RUNNING, 1825),
        HU_FIXED(WM_DMB_RUN_TARVO, 1934),
        HU_FIXED(WM_ODOLINE_CHECK_ALARM, 2509),
        HU_FIXED(WM_AVIN_SIGNAL_ON, 3044),
        HU_FIXED(WM_AVIN_SIGNAL_OFF, 3045),
        HU_FIXED(WM_REARCAM_WNDZORDER, 3129),
        HU_FIXED(WM_CONTIVO_ONOFF, 3334),
        HU_FIXED(WM_WIFI_STATE, 3425),
        HU_FIXED(WM_LAUN_BLACKBOX_LINK, 3727),
        HU_FIXED(WM_OS_AC_ATTACHED, 13569),
        HU_FIXED(WM_OS_AC_DETACHED, 13570),
        HU_FIXED(WM_OS_LIGHT_SENSOR, 13571),
        HU_FIXED(WM_LAUN_CAPTURE, 13824),
        HU_FIXED(WM_OS_POWERKEY_LONG_PRESSED, 13825),
        HU_FIXED(WM_OS_TOUCH_LOCK, 13826),
        HU_FIXED(WM_OS_TOUCH_UNLOCK, 13827),
        HU_FIXED(NM_APP_MUTE, 21505),
        HU_FIXED(WM_BATTERY_CRITICAL, 29969),
        HU_FIXED(STATE_START, 1),
        HU_FIXED(STATE_END, 2),
        HU_FIXED(APP_REQ_MUTE_TOGGLE, 0xFFFFFFFF),
    });
}

// Identifiers and delays stand together, the delays in milliseconds: TIMER_SAVETTFF goes with
// 30000, half a minute. The identifiers must stay distinct, because SetTimer with an identifier
// already running on the same window replaces that timer instead of adding one. TIMER_CLOCK_START
// (46, 200 ms) and TIMER_CLOCK (45, 2000 ms) are therefore two timers.
TEST(LauncherNumbers, TimersAndTheirPeriods) {
    hu::test::CheckFixedNumbers({
        HU_FIXED(TIMER_DOCREATE, 10),
        HU_FIXED(kDoCreateDelayMs, 500),
        HU_FIXED(TIMER_AUTORUN, 11),
        HU_FIXED(kAutorunDelayMs, 100),
        HU_FIXED(TIMER_POLL_LATILONGITUDE, 16),
        HU_FIXED(TIMER_MAINRUN_WAIT, 17),
        HU_FIXED(kMainRunWaitMs, 2000),
        HU_FIXED(TIMER_AUTORUN_SD, 22),
        HU_FIXED(TIMER_NAVI_FIX, 40),
        HU_FIXED(kNaviFixDelayMs, 10),
        HU_FIXED(TIMER_CLOCK, 45),
        HU_FIXED(kClockPeriodMs, 2000),
        HU_FIXED(TIMER_CLOCK_START, 46),
        HU_FIXED(kClockStartMs, 200),
        HU_FIXED(TIMER_BKL_STEP, 60),
        HU_FIXED(kBklStepMs, 100),
        HU_FIXED(TIMER_SPEED_VOLUME, 61),
        HU_FIXED(kSpeedVolumeDelayMs, 50),
        HU_FIXED(TIMER_SAVETTFF, 80),
        HU_FIXED(kSaveTtffDelayMs, 30000),
    });
}

// The driver on the other side knows a request only by its number, so these cannot be renumbered
// in the launcher alone. Note the order of the mute pair: on is 0x5011 and off is 0x5010, the
// reverse of what one might assume when adding to the list.
TEST(LauncherNumbers, DriversControlCodesAndTheGpsPort) {
    hu::test::CheckFixedNumbers({
        HU_FIXED(IOCTL_PIC_LAUNCHER_READY, 0xD0000010),
        HU_FIXED(IOCTL_PIC_REARCAM_GUIDELINE, 0xD000001C),
        HU_FIXED(IOCTL_AVO_LAUNCHER_CLOSE, 0xB0000198),
        HU_FIXED(IOCTL_TVP_SET_CHANNEL, 0xA0010010),
        HU_FIXED(IOCTL_BKL_GET_LEVEL, 0x220008),
        HU_FIXED(WODM_LAUN_SPEAKER_LEVEL, 0x500D),
        HU_FIXED(WODM_LAUN_EARPHONE_LEVEL, 0x500F),
        HU_FIXED(WODM_LAUN_EXT_SPEAKER_LEVEL, 0x5017),
        HU_FIXED(WODM_LAUN_MUTE_ON, 0x5011),
        HU_FIXED(WODM_LAUN_MUTE_OFF, 0x5010),
        HU_FIXED(kGpsComPort, 7),
        HU_FIXED(kGpsBaudRate, 9600),
    });
    // Wrapping each name in a string compares the characters and not the addresses. The colon
    // belongs to the name: Windows CE opens a stream device by its prefix, index and colon.
    EXPECT_EQ(std::u16string(kDevPic), u"PIC1:");
    EXPECT_EQ(std::u16string(kDevAvOut), u"AVO1:");
    EXPECT_EQ(std::u16string(kDevTvp), u"TVP1:");
    EXPECT_EQ(std::u16string(kDevBacklight), u"BKL1:");
    EXPECT_EQ(std::u16string(kDevBlackBox), u"MTK1:");
}

// The position in the list counts as much as the values, since row i is compared with
// kLaunHotKeys[i]; a key put in the middle shifts every row after it. The four LONG rows have no
// modifier, so unlike the others they do not ask for a message when the key is released.
TEST(LauncherNumbers, HotKeysInTheirOrderAndTheRemotesActions) {
    struct Key {
        const char16_t* name;
        UINT modifiers;
        UINT vk;
    } keys[] = {
        {u"TARVO_HOT_KEY", 0x1000, 0xC0},    {u"DMB_HOT_KEY", 0x1000, 0xC3},   {u"AUDIO_HOT_KEY", 0x1000, 0xC4},
        {u"MENU_HOT_KEY", 0x1000, 0xC5},     {u"VIDEO_HOT_KEY", 0x1000, 0x83}, {u"MUTE_HOT_KEY", 0x1000, 0xC1},
        {u"BLUETOOH_HOT_KEY", 0x1000, 0x84}, {u"LCD_HOT_KEY", 0x1000, 0xCD},   {u"GAMEPACK_HOT_KEY", 0x1000, 0xF3},
        {u"F1_HOT_KEY", 0x1000, 0x9A},       {u"F2_HOT_KEY", 0x1000, 0x9B},    {u"F3_HOT_KEY", 0x1000, 0x9C},
        {u"F4_HOT_KEY", 0x1000, 0x9D},       {u"F1_LONG_HOT_KEY", 0, 0x8C},    {u"F2_LONG_HOT_KEY", 0, 0x8D},
        {u"F3_LONG_HOT_KEY", 0, 0x8E},       {u"F4_LONG_HOT_KEY", 0, 0x8F},    {u"SCREEN_CHANGE_HOT_KEY", 0x1000, 0xD9},
        {u"NAVI_HOT_KEY", 0x1000, 0x97},     {u"MULTI_HOT_KEY", 0x1000, 0x99},
    };
    // Ends the test before the loop when the counts differ, as the loop indexes kLaunHotKeys by
    // this list's positions. There are twenty rows.
    ASSERT_EQ(std::size(keys), static_cast<std::size_t>(HK_COUNT));
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(i);
        // The name is compared letter for letter, BLUETOOH_HOT_KEY included: an atom is found by
        // its text, so another spelling would be another atom.
        EXPECT_EQ(std::u16string(kLaunHotKeys[i].atomName), keys[i].name);
        EXPECT_EQ(kLaunHotKeys[i].modifiers, keys[i].modifiers);  // MOD_KEYUP is 0x1000
        EXPECT_EQ(kLaunHotKeys[i].vk, keys[i].vk);
    }
    EXPECT_EQ(kHotKeyChainLength, 9);
    // Three of the actions have the code of the hot key of the same name: DMB 0xC3, VIDEO 0x83 and
    // AUDIO 0xC4. GAMEPACK does not: its action is 0xB9 and its hot key 0xF3, so one list cannot
    // stand in for the other.
    hu::test::CheckFixedNumbers({
        HU_FIXED(REMOTE_ACT_DMB, 0xC3),
        HU_FIXED(REMOTE_ACT_VIDEO, 0x83),
        HU_FIXED(REMOTE_ACT_AUDIO, 0xC4),
        HU_FIXED(REMOTE_ACT_GAMEPACK, 0xB9),
        HU_FIXED(REMOTE_ACT_CAPTURE, 0xBD),
        HU_FIXED(REMOTE_ACT_SETTING, 0xBE),
        HU_FIXED(REMOTE_ACT_PHOTO, 0xBB),
        HU_FIXED(REMOTE_ACT_OPEN, 0xC2),
    });
}

// PROG_ and APP_ numbers are separate series for the same programs and must not be mixed. MOVARA
// is row 6 but application 3, and INFOCASK is row 3 but application 8. Only TELVISTO has 2 in
// both, so a mix-up tried out with that program alone would not show.
TEST(LauncherNumbers, ProgramRowsApplicationNumbersAndNoticeCodes) {
    // PROG_ values index kProgramTable, so kProgramRows is one more than the last row: 22 + 1 =
    // 23. A program added at the end moves both, while one put in between renumbers the rows after
    // it. The notice codes have gaps, and a text may exist for a code that has no name here.
    hu::test::CheckFixedNumbers({
        HU_FIXED(PROG_TARVO, 0),
        HU_FIXED(PROG_GPS, 1),
        HU_FIXED(PROG_TELVISTO, 2),
        HU_FIXED(PROG_INFOCASK, 3),
        HU_FIXED(PROG_GAMEDECK, 4),
        HU_FIXED(PROG_SONELLE, 5),
        HU_FIXED(PROG_MOVARA, 6),
        HU_FIXED(PROG_SETTING, 7),
        HU_FIXED(PROG_ODOLINEPLUS, 8),
        HU_FIXED(PROG_CAMVISTA, 9),
        HU_FIXED(PROG_PHOTINO, 10),
        HU_FIXED(PROG_KARAOKE, 11),
        HU_FIXED(PROG_MANUAL_HW, 12),
        HU_FIXED(PROG_MANUAL_SW, 13),
        HU_FIXED(PROG_BBOX_LIVE, 14),
        HU_FIXED(PROG_BBOX_PLAY, 15),
        HU_FIXED(PROG_TRIP, 16),
        HU_FIXED(PROG_CARDBOX, 17),
        HU_FIXED(PROG_MANUAL_CAR, 18),
        HU_FIXED(PROG_CONTIVO, 19),
        HU_FIXED(PROG_CONTIVO_START, 20),
        HU_FIXED(PROG_SYNCORIA, 21),
        HU_FIXED(PROG_SPEAKPLAY, 22),
        HU_FIXED(kProgramRows, 23),
        HU_FIXED(APP_TELVISTO, 2),
        HU_FIXED(APP_MOVARA, 3),
        HU_FIXED(APP_SONELLE, 4),
        HU_FIXED(APP_PHOTINO, 5),
        HU_FIXED(APP_ODOLINEPLUS, 7),
        HU_FIXED(APP_INFOCASK, 8),
        HU_FIXED(APP_SETTING, 10),
        HU_FIXED(APP_CAMVISTA, 15),
        HU_FIXED(MSG_BATTERY_SHUTDOWN, 0),
        HU_FIXED(MSG_POWER_LOW, 1),
        HU_FIXED(MSG_NO_MEMORY, 2),
        HU_FIXED(MSG_TOO_MANY_PROGRAMS, 3),
        HU_FIXED(MSG_KEYLOCK_ON, 4),
        HU_FIXED(MSG_KEYLOCK_OFF, 5),
        HU_FIXED(MSG_KEYLOCK_HINT, 6),
        HU_FIXED(MSG_NO_TARVO, 10),
        HU_FIXED(MSG_NO_GPS_PROGRAM, 11),
        HU_FIXED(MSG_NO_KARAOKE, 12),
        HU_FIXED(MSG_NO_AUDIO, 13),
        HU_FIXED(MSG_NO_VIDEO, 14),
        HU_FIXED(MSG_NO_MANUAL_HW, 15),
        HU_FIXED(MSG_NO_MANUAL_SW, 16),
        HU_FIXED(MSG_NO_CARD, 20),
        HU_FIXED(MSG_MUTE_ON, 22),
        HU_FIXED(MSG_MUTE_OFF, 23),
        HU_FIXED(MSG_UPDATE_FOUND, 188),
        HU_FIXED(MSG_UPDATE_NEEDS_POWER, 189),
        HU_FIXED(MSG_CONFLICT_PAIR, 191),
    });
}

// The programs the launcher starts at boot are those the device host brings back when they die,
// with the same command lines, in the same order.
TEST(LauncherNumbers, BootProgramsAreTheSupervisedResidentPrograms) {
    // The expected boot order is written out by hand, each entry a path and its command line,
    // empty when there is none. The launcher's own start code is not called, so a change there has
    // to be repeated here. Only the sixth entry, TELVISTO, has an argument.
    const std::pair<std::u16string, std::u16string> boot[] = {
        {laun::kOrbitfetchProgram, u""},     {laun::kNetwispProgram, u""},
        {laun::kTpegBackupProgram, u""},     {laun::kChimeonProgram, u""},
        {laun::kBoxwardenProgram, u""},      {kProgramTable[PROG_TELVISTO].path, laun::kArgLauncherRunning},
        {laun::kOdolineDaemonProgram, u""},  {laun::kSnapgrabProgram, u""},
        {hu::ipc::kFeedwardenProgram, u""},
    };
    // Folds only the letters A to Z, by adding 32 ('T', 84, becomes 't', 116); other characters
    // stay as they are. The string is taken by value, so the caller's text is not changed.
    auto lower = [](std::u16string s) {
        for (char16_t& c : s)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        return s;
    };
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(std::size(boot), std::size(wce::dev::kResidentPrograms));
    for (std::size_t i = 0; i < std::size(boot); ++i) {
        const auto& r = wce::dev::kResidentPrograms[i];
        // Paths are compared without regard to case, since Windows file names do not depend on it;
        // the command lines below must match exactly.
        EXPECT_EQ(lower(boot[i].first), lower(r.path)) << i;
        // A null command line counts as an empty one. It is tested first because a string must not
        // be built from a null pointer.
        EXPECT_EQ(boot[i].second, r.commandLine ? std::u16string(r.commandLine) : std::u16string()) << i;
    }
}

}  // namespace
