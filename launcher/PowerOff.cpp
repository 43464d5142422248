// The power-off sequences and the device's actions behind them.
#include "launcher/PowerOff.h"

#include "platform/core/debug.h"

namespace {

class CDevicePowerOffActions final : public IPowerOffActions {
public:
    // TODO(screens): PostMessage to HWND_BROADCAST, CreateProcess of Ending.exe, waveOutMessage on
    // device 0, Sleep, SetSystemPowerState(NULL, POWER_STATE_SUSPEND, POWER_FORCE).
    void Broadcast(UINT) override {}
    void StartEnding() override {}
    void AudioMessage(UINT) override {}
    void Sleep(DWORD) override {}
    void Suspend() override {}
};

}  // namespace

IPowerOffActions& DevicePowerOffActions() {
    static CDevicePowerOffActions actions;
    return actions;
}

void RunPowerOff(IPowerOffActions& actions, PowerOffSequence sequence) {
    // TODO(screens): the steps of the sequence, in order.
    (void)actions;
    (void)sequence;
}
