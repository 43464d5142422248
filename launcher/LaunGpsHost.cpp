// The GPS modules inside the function manager: the seams they call (program state, settings,
// frame timers, the GPS log thread, the black-box feed) and the operations the frame calls.
#include "launcher/LaunFunction.h"
#include "launcher/LauncherFrame.h"

#include "platform/core/debug.h"

bool CLaunFunction::GpsHost::CheckProgStatus(int entry) {
    // TODO(functions): m_pOwner->CheckProgStatus(entry) == 1.
    (void)entry;
    return false;
}

bool CLaunFunction::GpsHost::IsTdmbRunning() {
    // TODO(functions): the T-DMB player runs.
    return false;
}

DWORD CLaunFunction::GpsHost::UseAutoVolume() {
    // TODO(functions): GetUseAutoVolume.
    return 0;
}

DWORD CLaunFunction::GpsHost::ContivoOnOff() {
    // TODO(functions): GetContivoOnOff.
    return 0;
}

DWORD CLaunFunction::GpsHost::UseAutoScan() {
    // TODO(functions): GetUseDMBAutoChnSearch.
    return 0;
}

void CLaunFunction::GpsHost::SetFrameTimer(UINT id, UINT ms) {
    // TODO(functions): SetTimer on the frame's window (timer 16).
    (void)id;
    (void)ms;
}

void CLaunFunction::GpsHost::KillFrameTimer(UINT id) {
    // TODO(functions): KillTimer on the frame's window.
    (void)id;
}

void CLaunFunction::GpsHost::ResumeGpsLogThread() {
    // TODO(functions): m_pOwner->ResumeGPSLog().
}

void CLaunFunction::GpsHost::SuspendGpsLogThread() {
    // TODO(functions): m_pOwner->SuspendGPSLog().
}

void CLaunFunction::GpsHost::SendGpsToBlackBox(const GpsDataToMem& record) {
    // TODO(functions): m_pOwner->SendGpsToBlackBox(record).
    (void)record;
}

bool CLaunFunction::GpsHost::SendClockToBlackBox() {
    // TODO(functions): m_pOwner->SendClockToBlackBox().
    return false;
}

int CLaunFunction::ConnectGPSPort(IGpsReceivedSink* frame, BOOL force, int port, int rate) {
    // TODO(functions): the landed module's ConnectGPSPort.
    (void)frame;
    (void)force;
    (void)port;
    (void)rate;
    return 0;
}

BOOL CLaunFunction::DisconnectGPSPort(BOOL force) {
    // TODO(functions): the landed module's DisconnectGPSPort.
    (void)force;
    return FALSE;
}

void CLaunFunction::OnGpsReceived(WPARAM wParam, LPARAM lParam) {
    // TODO(functions): the landed module's OnGpsReceived.
    (void)wParam;
    (void)lParam;
}

BOOL CLaunFunction::SetNaviGpsData(const void* record, DWORD size) {
    // TODO(functions): the landed module's SetNaviGpsData.
    (void)record;
    (void)size;
    return FALSE;
}

void CLaunFunction::CloseGpsSharedMem() {
    // TODO(functions): the landed module's CloseGpsSharedMem.
}

BOOL CLaunFunction::IsGpsPortHeld() const {
    // TODO(functions): the landed module holds the port.
    return FALSE;
}
