// The device's power-off sequences: the power pop-up's A (power-key countdown ended), B
// (external-power countdown ended), C (tap during the external-power countdown), and the window
// procedure's immediate power-off after the fourth removal of external power.
#pragma once

#include "platform/core/types.h"

enum class PowerOffSequence {
    PowerKey,          // A: 1319, 1314, Ending.exe, audio 0x5011 and 0x5017, 3000 ms, suspend,
                       //    1000 ms after it returns, suspend again
    AcCountdown,       // B: A's steps up to the first suspend
    AcTap,             // C: the same steps as B
    AcRemovedFourth,   // 1319, audio 0x5011 and 0x5017, Ending.exe, 800 ms, suspend
};

// What the sequences do to the device; tests give their own to see the order and the waits.
class IPowerOffActions {
public:
    virtual ~IPowerOffActions() = default;
    virtual void Broadcast(UINT message) = 0;                // PostMessage(HWND_BROADCAST, message, 0, 0)
    virtual void StartEnding() = 0;                          // CreateProcess of Ending.exe, not waited for
    virtual void AudioMessage(UINT message) = 0;             // waveOutMessage(device 0, message, 0, 0)
    virtual void Sleep(DWORD ms) = 0;
    virtual void Suspend() = 0;                              // SetSystemPowerState(suspend, forced)
};

// The device's own actions.
IPowerOffActions& DevicePowerOffActions();

// Runs one sequence (the pop-up's hiding and release stay with the caller).
void RunPowerOff(IPowerOffActions& actions, PowerOffSequence sequence);
