// Four services of the start-up: resident programs started without checks (ExcuteDaemon), the
// start-up storage watch that hands the card found at boot to DoSDProc, the clock thread's start
// and the navigation program's route-table path.
#include "launcher/LaunFunction.h"
#include "launcher/LauncherFrame.h"

#include "platform/core/debug.h"

void CLaunFunction::ExcuteDaemon(LPCWSTR path, PROCESS_INFORMATION* pi, LPCWSTR cmdLine) {
    // TODO(frame): CreateProcess (an empty command line means none); log a failure with
    // "[LAUNCHER]<%s> Excute Fail!(%d)".
    (void)path;
    (void)pi;
    (void)cmdLine;
}

int CLaunFunction::StartWatchRequestDeviceNoti() {
    // TODO(frame): clear the SD-card-seen flag; the watch thread, created suspended, self-deleting.
    return 0;
}

UINT CLaunFunction::ThreadWatchWatchRequestDeviceProc(LPVOID frame) {
    // TODO(frame): the device-notification queue; ReadStorageNotifications until 5 s of quiet.
    (void)frame;
    return 0;
}

int CLaunFunction::StartWatchTime() {
    // TODO(frame): ThreadWatchTimeProc created suspended, below normal; ResumeWatchSDCard.
    return 1;
}

BOOL CLaunFunction::LoadRouteTablePath() {
    // TODO(frame): NandTarvoDataPath (at most 260 bytes) + "\routetbl.bin".
    return FALSE;
}
