// The launcher's message texts: 190 Korean texts addressed by code, the frame's copy of them, and
// the names of the codes its callers use.
#pragma once

#include "common/ui/PopUpDlg.h"
#include "platform/core/types.h"

inline constexpr int kMessageTextCount = 190;   // codes 0-189
inline constexpr int kMessageTextLength = 256;  // UTF-16 units per slot, the terminator included

// Codes the launcher shows or that CheckExcutableApp returns. Groups: 0-1 battery and power;
// 2-3 memory and program count; 4-6 key lock; 7-9 devices and AV input; 10-21 missing programs,
// card or power mode; 22-23 mute; 24-187 programs that cannot run together; 188 the update offer;
// 189 the update's need for external power.
enum LaunMessageCode : int {
    MSG_BATTERY_SHUTDOWN = 0,
    MSG_POWER_LOW = 1,
    MSG_NO_MEMORY = 2,
    MSG_TOO_MANY_PROGRAMS = 3,
    MSG_KEYLOCK_ON = 4,
    MSG_KEYLOCK_OFF = 5,
    MSG_KEYLOCK_HINT = 6,
    MSG_NO_TARVO = 10,
    MSG_NO_GPS_PROGRAM = 11,
    MSG_NO_KARAOKE = 12,
    MSG_NO_AUDIO = 13,
    MSG_NO_VIDEO = 14,
    MSG_NO_MANUAL_HW = 15,
    MSG_NO_MANUAL_SW = 16,
    MSG_NO_CARD = 20,
    MSG_MUTE_ON = 22,
    MSG_MUTE_OFF = 23,
    MSG_EMPTY = 137,          // the slot that stays empty
    MSG_UPDATE_FOUND = 188,
    MSG_UPDATE_NEEDS_POWER = 189,
    // Not a slot: "%s %s 함께 실행할 수 없습니다." built from the function manager's program names
    // and its last refused pair.
    MSG_CONFLICT_PAIR = 191,
};

// The text of code 0-189 as the table gives it (code 137 is empty); NULL for any other code.
const WCHAR* LauncherMessageText(int code);

// The pop-up record ShowNotice shows a code with: the short timed notices (0, 1, 4, 5, 6, 22, 23)
// 516 x 234 without a button and centred, 12-14 closing after 3 s, 188 a question with two
// answers, every other code one answer button at the default size.
POPUPINFO LauncherNoticeRecord(int code);

// What ShowNotice answers without showing anything while the rear camera covers the screen: a
// question (188, the update offer) counts as "no", so nothing starts without the user's yes; any
// other notice as seen (TRUE).
BOOL NoticeAnswerWhenCovered(int code);

// Code 191's sentence: "<started program, topic form> <program in the way, with-form> 함께 실행할
// 수 없습니다."; an empty name for a missing one. Always terminated within size units.
void FormatConflictText(const WCHAR* startedTopic, const WCHAR* runningWith, WCHAR* out, int size);
