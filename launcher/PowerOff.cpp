// The power-off sequences and the device's actions behind them.
#include "launcher/PowerOff.h"

#include "common/ipc/messages.h"
#include "launcher/LauncherDefs.h"
#include "platform/core/debug.h"
#include "platform/core/errtext.h"
#include "platform/core/files.h"
#include "platform/core/process.h"
#include "platform/core/clock.h"
#include "platform/devices/mmsystem.h"
#include "platform/devices/power.h"
#include "platform/windowing/winuser.h"

namespace {

// Runs the fixed power-off sequences: RunPowerOff picks the steps, their order and the waits, and
// the IPowerOffActions it is given carries them out. The steps run one after another on the
// calling thread, so the call returns only after the last suspend request has returned. No action
// reports a result, so a step that fails is at most logged and the later steps still run.
class CDevicePowerOffActions final : public IPowerOffActions {
public:
    // Posted, not sent: the sequence goes on without waiting for a window to handle the message.
    void Broadcast(UINT message) override { ::PostMessageW(HWND_BROADCAST, message, 0, 0); }

    void StartEnding() override {
        // Started without waiting and without keeping a handle; a missing program only logs.
        if (::GetFileAttributesW(laun::kEndingProgram) == INVALID_FILE_ATTRIBUTES) {
            NKDbgPrintfW(u"[LAUNCHER] %s not found\r\n", laun::kEndingProgram);
            return;
        }
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(laun::kEndingProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            // Read first, before another call can overwrite the thread's last error.
            const DWORD err = ::GetLastError();
            const char* why = wce::ErrorText(err);
            NKDbgPrintfW(u"[LAUNCHER]<%s> Excute Fail!(%d) %hs\r\n", laun::kEndingProgram, static_cast<int>(err), why ? why : "");
            return;
        }
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }

    void AudioMessage(UINT message) override { ::waveOutMessage(reinterpret_cast<HWAVEOUT>(0), message, 0, 0); }

    // The leading :: reaches the system call; a plain Sleep(ms) would call this method again
    // without end.
    void Sleep(DWORD ms) override { ::Sleep(ms); }

    void Suspend() override {
        const DWORD r = ::SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, POWER_FORCE);
        if (r != ERROR_SUCCESS) NKDbgPrintfW(u"SetSystemPowerState -> %d\r\n", static_cast<int>(r));
    }
};

// Steps 1 to 7 of every pop-up sequence: the broadcasts, Ending.exe, the audio driver, the wait
// and the first suspend.
void PowerOffUpToSuspend(IPowerOffActions& a) {
    a.Broadcast(WM_LAUN_POWEROFF);
    a.Broadcast(WM_LAUN_POWEROFF_FINAL);
    a.StartEnding();
    a.AudioMessage(WODM_LAUN_MUTE_ON);
    a.AudioMessage(WODM_LAUN_EXT_SPEAKER_LEVEL);
    // Nothing above waits for the posted messages or for Ending.exe, so this pause is the time
    // they get before the suspend.
    a.Sleep(3000);
    a.Suspend();
}

}  // namespace

IPowerOffActions& DevicePowerOffActions() {
    // Built on the first call and kept until the process ends: callers may hold the reference and
    // must not delete it.
    static CDevicePowerOffActions actions;
    return actions;
}

void RunPowerOff(IPowerOffActions& actions, PowerOffSequence sequence) {
    NKDbgPrintfW(u"[LAUNCHER] power off (%d)\r\n", static_cast<int>(sequence));
    switch (sequence) {
    case PowerOffSequence::PowerKey:
        PowerOffUpToSuspend(actions);
        // The unit may wake at once (a key held): suspend once more a second later.
        actions.Sleep(1000);
        actions.Suspend();
        break;
    case PowerOffSequence::AcCountdown:
    case PowerOffSequence::AcTap:
        PowerOffUpToSuspend(actions);
        break;
    // Not built on PowerOffUpToSuspend: WM_LAUN_POWEROFF_FINAL is not broadcast, the audio
    // messages go before Ending.exe, and the wait is shorter.
    case PowerOffSequence::AcRemovedFourth:
        actions.Broadcast(WM_LAUN_POWEROFF);
        actions.AudioMessage(WODM_LAUN_MUTE_ON);
        actions.AudioMessage(WODM_LAUN_EXT_SPEAKER_LEVEL);
        actions.StartEnding();
        actions.Sleep(800);
        actions.Suspend();
        break;
    }
}
