// The GPS modules inside the function manager: the seams they call (program state, settings,
// frame timers, the GPS log thread, the black-box feed) and the operations the frame calls.
#include "launcher/LaunFunction.h"

#include "platform/core/debug.h"

// The GPS modules reach the function manager through this host, so m_pOwner must be set before
// they call. Only a status of exactly 1 counts as running.
bool CLaunFunction::GpsHost::CheckProgStatus(int entry) { return m_pOwner->CheckProgStatus(entry) == 1; }

bool CLaunFunction::GpsHost::IsTdmbRunning() { return m_pOwner->CheckProgStatus(PROG_TELVISTO) == 1; }

// Reads the registry on each call, with 0 for an absent value.
DWORD CLaunFunction::GpsHost::UseAutoVolume() { return static_cast<DWORD>(m_pOwner->GetUseAutoVolume()); }

// Also refreshes the owner's m_nContivoOnOff.
DWORD CLaunFunction::GpsHost::ContivoOnOff() { return static_cast<DWORD>(m_pOwner->GetContivoOnOff()); }

// Gives 0 or 1, whatever number is stored.
DWORD CLaunFunction::GpsHost::UseAutoScan() { return static_cast<DWORD>(m_pOwner->GetUseDMBAutoChnSearch()); }

// Timers belong to the frame, so the request goes on to the owner's frame side.
void CLaunFunction::GpsHost::SetFrameTimer(UINT id, UINT ms) { m_pOwner->m_pFrameSide->SetTimer(id, ms); }

void CLaunFunction::GpsHost::KillFrameTimer(UINT id) { m_pOwner->m_pFrameSide->KillTimer(id); }

void CLaunFunction::GpsHost::ResumeGpsLogThread() { m_pOwner->ResumeGPSLog(); }

void CLaunFunction::GpsHost::SuspendGpsLogThread() { m_pOwner->SuspendGPSLog(); }

void CLaunFunction::GpsHost::SendGpsToBlackBox(const GpsDataToMem& record) { m_pOwner->SendGpsToBlackBox(record); }

// Turns any non-zero BOOL into true.
bool CLaunFunction::GpsHost::SendClockToBlackBox() { return m_pOwner->SendClockToBlackBox() != FALSE; }

// From here on the calls run the other way: the frame calls the manager, which passes them to
// m_cGps.
int CLaunFunction::ConnectGPSPort(IGpsReceivedSink* frame, BOOL force, int port, int rate) {
    return m_cGps.ConnectGPSPort(frame, force, port, rate);
}

BOOL CLaunFunction::DisconnectGPSPort(BOOL force) { return m_cGps.DisconnectGPSPort(force); }

void CLaunFunction::OnGpsReceived(WPARAM wParam, LPARAM lParam) { m_cGps.OnGpsReceived(wParam, lParam); }

BOOL CLaunFunction::SetNaviGpsData(const void* record, DWORD size) { return m_cGps.SetNaviGpsData(record, size); }

void CLaunFunction::CloseGpsSharedMem() { m_cGps.CloseGpsSharedMem(); }

BOOL CLaunFunction::IsGpsPortHeld() const { return m_cGps.HoldsGpsPort() ? TRUE : FALSE; }
