// The function manager's watch threads: the AV signal and AV event watchers, the clock with the
// day/night backlight, the speed-dependent volume; their start, suspension and end; the
// video-input channel switch and the start-up storage notifications.
#include "launcher/LaunFunction.h"

#include "common/ipc/messages.h"
#include "launcher/FrameRules.h"
#include "launcher/StorageNotice.h"
#include "platform/afx/afxwin.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/core/wstr.h"
#include "platform/windowing/winuser.h"

namespace {

// Posting keeps the watcher threads from being held up by a window that is slow to answer.
void Broadcast(UINT message, WPARAM wParam, LPARAM lParam) { PostMessageW(HWND_BROADCAST, message, wParam, lParam); }

// OnAVDetect compares the whole number with this before it tests bit 0, so 3 is taken as a plain
// signal and not as the rear camera.
constexpr DWORD kAvDataRearCam = 1;      // the detection event: the rear camera was attached
// This and the next are separate bits: 0x11 is a rear camera with a signal, 0x10 a rear camera
// whose signal is gone.
constexpr DWORD kSyncSignal = 0x01;      // "SYNC LOCK": a signal is present
constexpr DWORD kSyncRearCam = 0x10;     // "SYNC LOCK": the source is the rear camera
// EndWatcher may wait this long twice, before and after terminating the thread, so ending one
// watcher can take about four seconds.
constexpr DWORD kWatcherEndMs = 2000;
constexpr DWORD kClockThreadPeriodMs = 1000;
constexpr DWORD kSpeedPeriodMs = 500;

// A worker thread object that stays after its function returns (the owner waits and deletes).
CWinThread* MakeThread(AFX_THREADPROC proc, LPVOID param, int priority) {
    // Created suspended so that m_bAutoDelete is cleared before the thread can run; a thread that
    // finished early would otherwise delete the object its owner still points to. The caller has
    // to resume it.
    CWinThread* t = AfxBeginThread(proc, param, priority, 0, CREATE_SUSPENDED);
    if (t) t->m_bAutoDelete = FALSE;
    return t;
}

// Ends a watcher: wakes it, waits up to kWatcherEndMs, else asks it to stop. TRUE when it ended by
// itself. The object is deleted once its thread has ended; one that will not end is left behind.
BOOL EndWatcher(CWinThread*& thread, HANDLE wake, const char16_t* endedLine, const char16_t* terminatedLine) {
    if (!thread) return FALSE;
    // The caller sets its exit flag before calling, so the woken thread finds the flag when it
    // looks.
    if (wake) SetEvent(wake);
    // A watcher that was made but not yet resumed could not react to the event, so it is let run
    // here. On a running thread the call has no effect.
    ResumeThread(thread->m_hThread);
    BOOL ended = WaitForSingleObject(thread->m_hThread, kWatcherEndMs) == WAIT_OBJECT_0;
    if (ended) {
        RETAILMSG(LaunVerboseLog(), (u"%s\r\n", endedLine));
    } else {
        // The last resort: the thread gets no chance to release what it holds.
        TerminateThread(thread->m_hThread, 0);
        RETAILMSG(1, (u"%s\r\n", terminatedLine));
        // Termination may take effect only after the call returns, so the end is waited for before
        // the object is deleted.
        if (WaitForSingleObject(thread->m_hThread, kWatcherEndMs) != WAIT_OBJECT_0) {
            thread = nullptr;  // still running: its object cannot go
            return FALSE;
        }
    }
    // Needed because MakeThread turned self-deletion off.
    delete thread;
    thread = nullptr;
    return ended;
}

// Clearing the handle makes a second call harmless, which the end functions rely on when they run
// with nothing open.
void CloseOnce(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
}

}  // namespace

// ---- start and end ----

int CLaunFunction::StartWatchThreads() {
    StartWatchAVSignal();
    StartWatchTime();
    StartWatchSpeedVolume();
    if (!m_bAutoVolumeOff) ResumeWatchSpeedVolume();
    StartGPSLog();
    return 1;
}

// Ends both earlier watchers first, so a restart leaves no second thread or open handle. The two
// are set up independently: if one event is missing the other watcher still runs, and the result
// is 1 if at least one thread was made.
int CLaunFunction::StartWatchAVSignal() {
    EndWatchAVSignal();
    EndWatchAVEvent();
    // The flags are cleared only now because the two end calls above set the exit flags; in the
    // reverse order the new threads would leave at once.
    m_bAVSignalExit = FALSE;
    m_bAVSignalRunning = FALSE;
    m_bAVEventExit = FALSE;
    m_bAVEventRunning = FALSE;

    const WCHAR* detectName = IsTripComputerFitted() ? hu::ipc::kEventRearCamTrip : hu::ipc::kEventAvInDetect;
    // Opens but does not create the event, so the watcher starts only if another part of the
    // system has already made it.
    m_hAVDetectEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, detectName);
    if (!m_hAVDetectEvent) {
        RETAILMSG(1, (u"[LaunFunction] StartWatchAVSignal: no event %s (%u)\r\n", detectName, GetLastError()));
        // With no thread yet, this just closes whatever handles were opened.
        EndWatchAVSignal();
    } else {
        // Manual reset, so the exit signal stays up until the thread sees it. If this event cannot
        // be made the watcher still starts and waits for the detection event alone.
        m_hAVSignalExitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_pThreadAVSignal = MakeThread(ThreadWatchAVSignalProc, this, THREAD_PRIORITY_BELOW_NORMAL);
        if (!m_pThreadAVSignal) EndWatchAVSignal();
    }

    m_hSyncLockEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, hu::ipc::kEventSyncLock);
    m_hAVEventExitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Both handles are required here, since ThreadWatchAVEventProc waits on two without checking
    // them.
    if (!m_hSyncLockEvent || !m_hAVEventExitEvent) {
        RETAILMSG(1, (u"[LaunFunction] StartWatchAVSignal: no \"SYNC LOCK\" (%u)\r\n", GetLastError()));
        EndWatchAVEvent();
    } else {
        m_pThreadAVEvent = MakeThread(ThreadWatchAVEventProc, this, THREAD_PRIORITY_NORMAL);
        if (!m_pThreadAVEvent) EndWatchAVEvent();
    }
    // The threads were made suspended and do nothing until this call.
    ResumeWatchAVSignal();
    return m_pThreadAVSignal || m_pThreadAVEvent ? 1 : 0;
}

// The running flags keep a second call from resuming a thread again, and a watcher that was not
// made is passed over.
void CLaunFunction::ResumeWatchAVSignal() {
    if (m_pThreadAVSignal && !m_bAVSignalRunning) {
        m_pThreadAVSignal->ResumeThread();
        m_bAVSignalRunning = TRUE;
    }
    if (m_pThreadAVEvent && !m_bAVEventRunning) {
        m_pThreadAVEvent->ResumeThread();
        m_bAVEventRunning = TRUE;
    }
}

// The exit flag goes up before the wake event, and the handles are closed after EndWatcher because
// the thread waits on them. Also closes the event that OnAVDetect makes for the camera viewer.
// TRUE means the thread ended by itself.
BOOL CLaunFunction::EndWatchAVSignal() {
    m_bAVSignalExit = TRUE;
    BOOL ended = EndWatcher(m_pThreadAVSignal, m_hAVSignalExitEvent, u"EndWatchAVSignal", u"Terminate Thread - Signal");
    m_bAVSignalRunning = FALSE;
    if (!m_pThreadAVSignal) {
        CloseOnce(m_hAVDetectEvent);
        CloseOnce(m_hAVSignalExitEvent);
        CloseOnce(m_hAfterRearCamEvent);
    }
    return ended;
}

// Ends the "SYNC LOCK" watcher in the same order: flag, wake, wait, then the handles. Calling it
// with no thread returns FALSE and still closes open handles.
BOOL CLaunFunction::EndWatchAVEvent() {
    m_bAVEventExit = TRUE;
    BOOL ended = EndWatcher(m_pThreadAVEvent, m_hAVEventExitEvent, u"EndWatchAVEvent", u"Terminate Thread - Event");
    m_bAVEventRunning = FALSE;
    if (!m_pThreadAVEvent) {
        CloseOnce(m_hSyncLockEvent);
        CloseOnce(m_hAVEventExitEvent);
    }
    return ended;
}

// Must not be called from the clock thread, which would wait for itself for ever. A running clock
// sees the flag after its current sleep, so the wait normally lasts up to about a second.
BOOL CLaunFunction::EndWatchSTime() {
    m_bTimeExit = TRUE;
    if (!m_pThreadTime) return FALSE;
    // A clock thread made to delete itself keeps its object once it runs (ThreadWatchTimeProc), so
    // it can be waited for here; one that was never resumed is ended before it starts.
    const bool ran = m_bTimeRunning;
    if (!ran) TerminateThread(m_pThreadTime->m_hThread, 0);
    WaitForSingleObject(m_pThreadTime->m_hThread, INFINITE);
    // By the time a started thread has ended, ThreadWatchTimeProc has cleared m_bAutoDelete, so
    // the object is deleted here. One that did not start had no chance to clear it, hence the
    // `!ran` test.
    if (!ran || !m_pThreadTime->m_bAutoDelete) delete m_pThreadTime;
    m_pThreadTime = nullptr;
    m_bTimeRunning = FALSE;
    RETAILMSG(LaunVerboseLog(), (u"EndWatchSTime\r\n"));
    return TRUE;
}

// What it resumes is the clock thread, m_pThreadTime. The flag keeps a second call from resuming
// it again, and tells EndWatchSTime that the thread has run.
int CLaunFunction::ResumeWatchSDCard() {
    if (m_pThreadTime && !m_bTimeRunning) {
        m_bTimeRunning = TRUE;
        m_pThreadTime->ResumeThread();
    }
    return 1;
}

// `opened` separates a device that could not be opened from a request that failed. Both return
// FALSE, but only the second gets as far as the debug line.
BOOL CLaunFunction::SetChannel(DWORD channel) {
    bool opened = false;
    BOOL ok = m_pSystemIo->DeviceControl(kDevTvp, GENERIC_READ, 0, OPEN_EXISTING, IOCTL_TVP_SET_CHANNEL, &channel,
                                         sizeof channel, nullptr, 0, &opened);
    if (!opened) return FALSE;
    RETAILMSG(LaunVerboseLog(), (u"SetChannel - %s successfully opened\r\n", kDevTvp));
    return ok;
}

int CLaunFunction::FirstCheckRearCamSignalOnce() {
    // The exchange lets a single caller through and clears the flag in one step. While the flag is
    // set, OnAVDetect and OnAVSyncLock leave a rear camera with a signal to this check, so the
    // viewer is not started twice.
    if (!m_bFirstCheckAVlSync.exchange(FALSE)) return 0;
    // Reads the number attached to the event without waiting, so a camera detected before this
    // call is still noticed.
    if (!m_hAVDetectEvent || GetEventData(m_hAVDetectEvent) == 0) return 0;
    if (GetAutorunAVIN() == 1) {
        m_pFrameSide->StartProgram(PROG_CAMVISTA, laun::kArgAvAutorun);
        SetInputSignal(1);
        Broadcast(WM_LAUN_REARCAM_SIGNAL, 1, 0);
        return 1;
    }
    // Without autorun the signal is recorded but no program starts, so the result is 0.
    SetInputSignal(1);
    return 0;
}

// A missing value gives FALSE. The search is case-sensitive and finds "TFT" anywhere in the text.
// The answer decides which detection event StartWatchAVSignal opens.
BOOL CLaunFunction::IsTripComputerFitted() {
    WCHAR text[64] = {};
    if (!GetRegString(HKEY_CURRENT_USER, laun::kKeyTripdial, u"TRIP_COM_VER", text, sizeof text)) return FALSE;
    return wcsstr(text, u"TFT") != nullptr;
}

// ---- the AV watchers ----

void CLaunFunction::OnAVDetect(DWORD data) {
    if (data == kAvDataRearCam) {
        // Until the start-up check has run, an attached rear camera is left to
        // FirstCheckRearCamSignalOnce.
        if (!m_bFirstCheckAVlSync) {
            if (GetAutorunAVIN() == 1) {
                // While the games run the camera is left alone.
                if (CheckProgStatus(PROG_GAMEDECK) != 1) {
                    SetInputSignal(1);
                    Broadcast(WM_LAUN_REARCAM_SIGNAL, 1, 0);
                    if (m_hAfterRearCamEvent) CloseHandle(m_hAfterRearCamEvent);
                    // Made and reset before the start is posted, so that the frame cannot find a
                    // signal left from an earlier camera session. The name may already exist, in
                    // which case this returns the existing event, possibly still set.
                    m_hAfterRearCamEvent = CreateEventW(nullptr, TRUE, FALSE, hu::ipc::kEventAfterRearCam);
                    if (m_hAfterRearCamEvent) ResetEvent(m_hAfterRearCamEvent);
                    // The start itself is the frame's work.
                    m_pFrameSide->Post(WM_LAUN_REARCAM_START, 0, 0);
                }
            } else {
                SetInputSignal(1);
                Broadcast(WM_LAUN_REARCAM_SIGNAL, 1, 0);
            }
        }
    } else if (data & 1) {
        SetInputSignal(1);
        Broadcast(WM_LAUN_REARCAM_SIGNAL, 1, 0);
    } else {
        // Also the path that releases waiters: the event set below is the one made when the rear
        // camera was started.
        SetInputSignal(0);
        Broadcast(WM_LAUN_REARCAM_SIGNAL, 0, 0);
        // Whoever waits for the camera viewer to finish (the frame's thread may) goes on.
        if (HANDLE after = OpenEventW(EVENT_ALL_ACCESS, FALSE, hu::ipc::kEventAfterRearCam)) {
            SetEvent(after);
            CloseHandle(after);
        }
    }
    // The camera viewer's picture follows the signal state.
    if (LPARAM lp = laun::CameraSignalNoticeParam(data, GetAutorunAVIN())) Broadcast(WM_LAUN_AVIN_NOTIFY, 1, lp);
}

// Handles the four combinations of the two bits: 0x11 is a rear camera with a signal, 0x10 a lost
// rear camera, which gets its own message, 0x01 another source with a signal and 0x00 none.
void CLaunFunction::OnAVSyncLock(DWORD data) {
    if (data & kSyncRearCam) {
        if (data & kSyncSignal) {
            // The start-up check has not run yet and will report the camera itself.
            if (m_bFirstCheckAVlSync) return;
            if (GetAutorunAVIN() == 1) return;  // the AV-signal watcher starts the viewer
            SetInputSignal(1);
            Broadcast(WM_LAUN_REARCAM_SIGNAL, 1, 0);
        } else {
            SetInputSignal(0);
            Broadcast(WM_LAUN_REARCAM_OFF, 0, 0);
        }
    } else if (data & kSyncSignal) {
        SetInputSignal(1);
        Broadcast(WM_LAUN_REARCAM_SIGNAL, 1, 0);
    } else {
        SetInputSignal(0);
        Broadcast(WM_LAUN_REARCAM_SIGNAL, 0, 0);
    }
}

// Sleeps until the detection event or the exit event is set, then hands the event's number to
// OnAVDetect. The handles are copied once, so they have to stay open while the loop runs.
UINT CLaunFunction::ThreadWatchAVSignalProc(LPVOID param) {
    auto* self = static_cast<CLaunFunction*>(param);
    const HANDLE waits[2] = {self->m_hAVDetectEvent, self->m_hAVSignalExitEvent};
    // The exit event may be missing; a null handle in the list would make the wait fail at once.
    const DWORD count = waits[1] ? 2 : 1;
    while (!self->m_bAVSignalExit && !self->m_pFrameSide->IsClosing()) {
        DWORD r = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
        // If both events are set the wait reports the first, so the exit flag is tested again
        // before acting. A failed wait also ends the loop.
        if (r != WAIT_OBJECT_0 || self->m_bAVSignalExit || self->m_pFrameSide->IsClosing()) break;
        self->OnAVDetect(GetEventData(waits[0]));
    }
    return 0;
}

// The same loop for "SYNC LOCK", with both handles guaranteed by StartWatchAVSignal. It does not
// look at the frame's closing state and ends through its flag and exit event.
UINT CLaunFunction::ThreadWatchAVEventProc(LPVOID param) {
    auto* self = static_cast<CLaunFunction*>(param);
    const HANDLE waits[2] = {self->m_hSyncLockEvent, self->m_hAVEventExitEvent};
    while (!self->m_bAVEventExit) {
        DWORD r = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (r != WAIT_OBJECT_0 || self->m_bAVEventExit) break;
        self->OnAVSyncLock(GetEventData(waits[0]));
    }
    return 0;
}

// ---- the clock ----

void CLaunFunction::ClockTick() {
    FormatClockText();
    m_pFrameSide->StoreClockTime(m_stCurTime);
    // The quick panel's clock and the day/night backlight are the frame's work.
    if (!m_pFrameSide->IsClosing()) m_pFrameSide->Post(WM_LAUN_CLOCK_TICK, 0, 0);
}

UINT CLaunFunction::ThreadWatchTimeProc(LPVOID param) {
    auto* self = static_cast<CLaunFunction*>(param);
    // The thread may have been made to delete itself; its object stays so that EndWatchSTime can
    // wait for it.
    if (self->m_pThreadTime && self->m_pThreadTime->m_nThreadID == GetCurrentThreadId())
        self->m_pThreadTime->m_bAutoDelete = FALSE;
    while (!self->m_bTimeExit && !self->m_pFrameSide->IsClosing()) {
        // Ticks before sleeping, so the time is there as soon as the thread starts. The period is
        // the sleep plus the work, but no error builds up because the time is read afresh.
        self->ClockTick();
        self->m_pSystemIo->Sleep(kClockThreadPeriodMs);
    }
    return 0;
}

void CLaunFunction::FormatClockText() {
    GetLocalTime(&m_stCurTime);
    FormatClockText(m_stCurTime, m_szClockText, 16);
}

// Writes a 12-hour text, so 13:05 becomes "01:05 PM". A null buffer or a size of zero or less is
// left untouched.
void CLaunFunction::FormatClockText(const SYSTEMTIME& time, WCHAR* out, int size) {
    if (!out || size <= 0) return;
    int hour = time.wHour % 24;
    const WCHAR* half = u"AM";
    if (hour > 12) {
        hour -= 12;
        half = u"PM";
    }
    WCHAR text[32];
    wsprintfW(text, u"%02d:%02d %s", hour, time.wMinute % 60, half);
    int i = 0;
    // Cuts the text to fit and leaves room for the terminator: with size 4, "01:05 PM" becomes
    // "01:".
    for (; text[i] && i + 1 < size; ++i) out[i] = text[i];
    out[i] = 0;
}

// In mode 0 the hand-set level is applied, and only when forced. In mode 1 the day or night level
// is chosen, provided the brightness is not held and the GPS time is valid; `force` plays no part
// there.
void CLaunFunction::ApplyAutoBrightness(const SYSTEMTIME& time, BOOL force) {
    if (m_nLCDBKLChangeMode == 0) {
        if (force) SetBacklightLevel(GetHandChangeBright(), TRUE);
        return;
    }
    if (m_nLCDBKLChangeMode != 1 || m_pFrameSide->BrightnessHeld() || !m_cGps.IsValidTime()) return;
    const int night = IsNightTime(time) ? 1 : 0;
    // -1 means that nothing has been decided yet. Skipping an unchanged decision avoids a registry
    // write, a flush and an event on repeated calls.
    if (m_nBrightDecision != -1 && m_nBrightDecision == night) return;
    SetBacklightLevel(night ? GetNightBright() : GetDayBright(), TRUE);
    m_nBrightDecision = night;
}

// Looks up the month's daylight span. In January it runs from minute 467 (7:47) to 1045 (17:25),
// so 17:25 is still day and 17:26 is night.
BOOL CLaunFunction::IsNightTime(const SYSTEMTIME& time) {
    struct Daylight {
        int from, until;  // minutes of the day, both inclusive
    };
    static constexpr Daylight kDaylight[12] = {
        {7 * 60 + 47, 17 * 60 + 25}, {7 * 60 + 36, 17 * 60 + 55}, {7 * 60 + 3, 18 * 60 + 26},
        {6 * 60 + 19, 18 * 60 + 26}, {5 * 60 + 38, 19 * 60 + 21}, {5 * 60 + 13, 19 * 60 + 47},
        {5 * 60 + 14, 19 * 60 + 57}, {5 * 60 + 35, 19 * 60 + 21}, {6 * 60 + 1, 19 * 60 + 2},
        {6 * 60 + 27, 18 * 60 + 15}, {6 * 60 + 56, 17 * 60 + 35}, {7 * 60 + 27, 17 * 60 + 14},
    };
    // Guards the table index; an invalid month counts as day.
    if (time.wMonth < 1 || time.wMonth > 12) return FALSE;
    const Daylight& d = kDaylight[time.wMonth - 1];
    const int minute = time.wHour * 60 + time.wMinute;
    return minute < d.from || minute > d.until;
}

// ---- the speed-dependent volume ----

int CLaunFunction::StartWatchSpeedVolume() {
    m_nSpeed = 0;
    if (m_pThreadSpeedVolume) return 1;
    m_bSpeedVolumeExit = FALSE;
    m_pThreadSpeedVolume = MakeThread(ThreadWatchSpeedVolumeProc, this, THREAD_PRIORITY_BELOW_NORMAL);
    if (!m_pThreadSpeedVolume) return 0;
    m_pThreadSpeedVolume->ResumeThread();
    m_bSpeedVolumeRunning = TRUE;
    return 1;
}

void CLaunFunction::ResumeWatchSpeedVolume() {
    // Forgets the level last applied, so the next ApplySpeedVolume compares afresh and sets the
    // volume again if needed.
    m_nAutoVolumeLevel = -1;
    m_nLastSpeakerLevel = GetSpeakerVolume();
    m_nLastHeadsetLevel = GetHeadsetVolume();
    m_nMinSpeed = GetMinSpeed();
    if (m_pThreadSpeedVolume && !m_bSpeedVolumeRunning) {
        m_pThreadSpeedVolume->ResumeThread();
        m_bSpeedVolumeRunning = TRUE;
    }
}

// The flag allows one suspension at a time, so that a single resume is enough to undo it.
void CLaunFunction::SuspendWatchSpeedVolume() {
    if (m_pThreadSpeedVolume && m_bSpeedVolumeRunning) {
        m_pThreadSpeedVolume->SuspendThread();
        m_bSpeedVolumeRunning = FALSE;
    }
}

void CLaunFunction::EndWatchSpeedVolume() {
    if (!m_pThreadSpeedVolume) return;
    // Set before the thread is let go, so it leaves at its next loop test. ResumeThread returns
    // the previous suspend count: from a count of 2 it gives 2, then 1, and the loop stops there.
    m_bSpeedVolumeExit = TRUE;
    // Every suspension is undone so that the thread can see its exit flag.
    for (DWORD previous = ResumeThread(m_pThreadSpeedVolume->m_hThread); previous != 0xFFFFFFFFu && previous > 1;
         previous = ResumeThread(m_pThreadSpeedVolume->m_hThread)) {
    }
    // The thread may be in the middle of its sleep, so this can take about half a second.
    WaitForSingleObject(m_pThreadSpeedVolume->m_hThread, INFINITE);
    delete m_pThreadSpeedVolume;
    m_pThreadSpeedVolume = nullptr;
    m_bSpeedVolumeRunning = FALSE;
}

// Only asks the frame for a timer twice a second, and skips that while automatic volume is off or
// in battery mode.
UINT CLaunFunction::ThreadWatchSpeedVolumeProc(LPVOID param) {
    auto* self = static_cast<CLaunFunction*>(param);
    while (!self->m_bSpeedVolumeExit) {
        // The volume itself is set on the frame's thread (timer 61).
        if (!self->m_bAutoVolumeOff && !self->m_bBatteryMode) self->m_pFrameSide->SetTimer(TIMER_SPEED_VOLUME, kSpeedVolumeDelayMs);
        self->m_pSystemIo->Sleep(kSpeedPeriodMs);
    }
    return 0;
}

// -1 means that the speed is to be taken from the GPS receiver; any other number is the speed
// itself in km/h. The user's level is read again on each call, so a changed setting counts at
// once.
void CLaunFunction::ApplySpeedVolume(int speed) {
    if (speed == -1) {
        if (CheckProgStatus(PROG_TARVO) == 1 || CheckProgStatus(PROG_GPS) == 1) {
            // The navigation program reports the speed itself (WM_TARVO_SPEED).
        } else if (m_cGps.HoldsGpsPort()) {
            // Turns knots into km/h: 54 knots give 100.008, stored as 100. Zero, negative or
            // absurd results of 1000 and more become 0.
            const double kmh = m_cGps.Parser().m_dRMCGroundSpeed * 1.852;
            m_nSpeed = kmh > 0 && kmh < 1000 ? static_cast<int>(kmh) : 0;
        } else {
            // No source for the speed, so the volume stays as it is.
            return;
        }
    } else {
        m_nSpeed = speed;
    }
    const int user = GetSpeakerVolume();
    // GetSpeakerVolume gives -1 when its registry key cannot be reached.
    if (user < 0) return;
    // Remembers the level it set, so that the tests below can skip a repeat.
    auto apply = [&](int level) {
        SetSpeakerVolume(level, FALSE);
        if (IsAutoExtSpeaker()) SetExtVolume(level, FALSE);
        m_nAutoVolumeLevel = level;
    };
    const int now = m_nSpeed;
    // Below the minimum speed the volume goes back to the user's own level.
    if (now < m_nMinSpeed) {
        if (m_nAutoVolumeLevel != user) apply(user);
        return;
    }
    const int target = SpeedVolumeTarget(now);
    // The speed may only raise the volume above the user's level. At 85 km/h the target is 18, so
    // a user at 12 gets 18 and a user at 19 is left alone.
    if (target != -1 && user < target && m_nAutoVolumeLevel != target) apply(target);
}

// The tests must run from the highest speed down, or 100 would already match the step for 60. 79
// gives 16, and below 60 there is no target.
int CLaunFunction::SpeedVolumeTarget(int speed) {
    if (speed >= 100) return 20;
    if (speed >= 80) return 18;
    if (speed >= 60) return 16;
    return -1;
}

// ---- the start-up storage watch ----

void CLaunFunction::ReadStorageNotifications(HANDLE queue, CLauncherFrame* frame) {
    (void)frame;  // the owner's frame: reached through the frame side
    // Aligned to four bytes so that DWORD fields at its start can be read directly.
    alignas(4) BYTE message[kStorageNoticeMaxBytes];
    DWORD read = 0;
    // Drains the queue until no message is left. One that cannot be parsed is logged and skipped,
    // so it does not block those behind it.
    while (m_pSystemIo->ReadNotification(queue, message, sizeof message, &read)) {
        StorageNotice notice;
        if (!ParseStorageNotice(message, read, &notice)) {
            RETAILMSG(1, (u"[LaunFunction] a device notification of %u bytes is not readable\r\n", read));
            continue;
        }
        // The order matters: TakeCardSeen is asked only for an attached card folder, so other
        // storage does not reach it.
        if (notice.attached && notice.name == laun::kCardFolder && m_pFrameSide->TakeCardSeen())
            m_pFrameSide->Post(WM_LAUN_SDCARD_FOUND, 0, 0);
    }
}
