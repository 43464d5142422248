// The function manager's watch threads: the AV signal and AV event watchers, the clock with the
// day/night backlight, the speed-dependent volume; their start, suspension and end; the
// video-input channel switch.
#include "launcher/LaunFunction.h"

#include "launcher/LauncherFrame.h"
#include "platform/core/debug.h"

int CLaunFunction::StartWatchThreads() {
    // TODO(functions): StartWatchAVSignal, StartWatchTime, StartWatchSpeedVolume (resumed unless
    // automatic volume is off), StartGPSLog (left suspended).
    return 0;
}

int CLaunFunction::StartWatchAVSignal() {
    // TODO(functions): the AV detection event, both AV threads, ResumeWatchAVSignal.
    return 0;
}

void CLaunFunction::ResumeWatchAVSignal() {
    // TODO(functions): resume both AV threads that are not running.
}

BOOL CLaunFunction::EndWatchAVSignal() {
    // TODO(functions): stop flag, exit event, 2000 ms wait (then the cooperative terminate), close
    // the three handles.
    return FALSE;
}

BOOL CLaunFunction::EndWatchAVEvent() {
    // TODO(functions): as EndWatchAVSignal, for "SYNC LOCK" and the exit event.
    return FALSE;
}

BOOL CLaunFunction::EndWatchSTime() {
    // TODO(functions): exit flag, wait for the clock thread.
    return FALSE;
}

int CLaunFunction::ResumeWatchSDCard() {
    // TODO(functions): resume the clock thread once (running flag).
    return 0;
}

BOOL CLaunFunction::SetChannel(DWORD channel) {
    // TODO(functions): "TVP1:" 0xA0010010 with the 4-byte channel.
    (void)channel;
    return FALSE;
}

int CLaunFunction::FirstCheckRearCamSignalOnce() {
    // TODO(functions): the first call only: the detection event's data; the camera viewer.
    m_bFirstCheckAVlSync = FALSE;
    return 0;
}

BOOL CLaunFunction::IsTripComputerFitted() {
    // TODO(functions): HKCU SOFTWARE\Tripdial\ TRIP_COM_VER contains "TFT".
    return FALSE;
}

UINT CLaunFunction::ThreadWatchAVSignalProc(LPVOID frame) {
    // TODO(functions): InputSignal, 1294, "EVENT_AFTER_REARCAM" (set here), the camera start posted
    // to the frame (WM_LAUN_REARCAM_START); 1242 (1,4)/(1,3) on the camera's signal state.
    (void)frame;
    return 0;
}

UINT CLaunFunction::ThreadWatchAVEventProc(LPVOID frame) {
    // TODO(functions): "SYNC LOCK": InputSignal, 1294, 1295.
    (void)frame;
    return 0;
}

UINT CLaunFunction::ThreadWatchTimeProc(LPVOID frame) {
    // TODO(functions): every second: FormatClockText, m_mi's time under the start-up lock,
    // WM_LAUN_CLOCK_TICK to the frame.
    (void)frame;
    return 0;
}

UINT CLaunFunction::ThreadWatchSpeedVolumeProc(LPVOID frame) {
    // TODO(functions): every 500 ms: timer 61 (50 ms) when automatic volume is on and not on battery.
    (void)frame;
    return 0;
}

void CLaunFunction::FormatClockText() {
    // TODO(functions): the local time into m_stCurTime, then the text.
    FormatClockText(m_stCurTime, m_szClockText, 16);
}

void CLaunFunction::FormatClockText(const SYSTEMTIME& time, WCHAR* out, int size) {
    // TODO(functions): "%02d:%02d %s".
    (void)time;
    if (out && size > 0) out[0] = 0;
}

void CLaunFunction::ApplyAutoBrightness(const SYSTEMTIME& time, BOOL force) {
    // TODO(functions): manual with force: HandChangeBright; by time: night or day level on a change.
    (void)time;
    (void)force;
}

BOOL CLaunFunction::IsNightTime(const SYSTEMTIME& time) {
    // TODO(functions): the sunrise and sunset table by month, minute precision.
    (void)time;
    return FALSE;
}

int CLaunFunction::StartWatchSpeedVolume() {
    // TODO(functions): clear the speed; the thread created suspended (kept), resumed.
    return 0;
}

void CLaunFunction::ResumeWatchSpeedVolume() {
    // TODO(functions): clear the levels, read the levels and MinSpeed, resume.
}

void CLaunFunction::SuspendWatchSpeedVolume() {
    // TODO(functions): suspend the speed-volume thread.
}

void CLaunFunction::EndWatchSpeedVolume() {
    // TODO(functions): exit flag, resume, wait, delete.
}

void CLaunFunction::ApplySpeedVolume(int speed) {
    // TODO(functions): the receiver's or the given speed; the user's level below MinSpeed, the
    // target above; the registry keeps the user's level.
    (void)speed;
}

int CLaunFunction::SpeedVolumeTarget(int speed) {
    // TODO(functions): 16 for 60-79, 18 for 80-99, 20 for 100 and more, -1 below 60.
    (void)speed;
    return -1;
}

void CLaunFunction::ReadStorageNotifications(HANDLE queue, CLauncherFrame* frame) {
    // TODO(functions): every pending message; the first attached "SDMMC" while the frame's flag is
    // clear sets it and posts WM_LAUN_SDCARD_FOUND.
    (void)queue;
    (void)frame;
}
