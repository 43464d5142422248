// COdolinePlus_Deamon's hand-offs: the station step that asks the gas-station service, its answer
// that starts the refuelling question, the accepted refuelling and the toll fee that start the
// vehicle log. Each record is decoded and its sender checked before anything starts.
#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/ShellOpen.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/devices/trust/trust.h"
#include "platform/windowing/system.h"
#include "vehiclelog/services/daemon/OdolinePlus_Deamon.h"
#include "vehiclelog/services/service_names.h"

void COdolinePlus_Deamon::StationStep() {
    const bool questionOpen = ::FindWindowW(nullptr, vlogsvc::kGasPopupName) != nullptr;
    ReadSettings();
    // Off, or the question is open: the counter keeps its value.
    if (m_dwDetectStation == 0 || questionOpen) return;
    if (StopCounterTick(&m_nStopCount, m_cMileage.PreviousValid(), m_stCurrent)) StartFuelLocator();
}

void COdolinePlus_Deamon::StartFuelLocator() {
    std::u16string args;
    if (!FuelLocatorCommandLine(m_cMileage.PreviousValid(), &args)) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] position out of range: no gas-station question\r\n"));
        return;
    }
    if (m_strFuelLocator.empty()) return;
    // A program of the card runs by itself only when signed with a trusted key, and from the very
    // bytes the check read (the check says why not in its own debug line).
    if (!wce::StartTrustedCardProgram(m_strFuelLocator.c_str(), args.c_str())) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] %s not started (%u)\r\n", m_strFuelLocator.c_str(), ::GetLastError()));
        return;
    }
    ++m_nFuelLocatorStarts;
    RETAILMSG(1, (u"[OdolinePlus_Deamon] gas-station service started: %s\r\n", args.c_str()));
}

BOOL COdolinePlus_Deamon::OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
    if (!cds) return FALSE;
    if (cds->dwData >= STATION_INFO_COPY_FIRST && cds->dwData <= STATION_INFO_COPY_LAST) {
        OnStationInfo(cds);
        return TRUE;
    }
    if (cds->dwData == TOLL_FEE_COPY) {
        OnTollFee(cds);
        return TRUE;
    }
    return FALSE;
}

void COdolinePlus_Deamon::OnStationInfo(const COPYDATASTRUCT* cds) {
    // Only the gas-station service this daemon starts may answer: the checked program of its path,
    // not any file put there.
    const std::u16string sender = wce::GetMessageSenderImagePath();
    if (m_strFuelLocator.empty() || !wce::MessageSenderRunsProgram(m_strFuelLocator)) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] station answer from <%s> ignored\r\n", sender.c_str()));
        ++m_nRefused;
        return;
    }
    m_stStation = DecodeStationInfo(cds->lpData, cds->cbData);
    const std::u16string name = StationName(m_stStation);
    const bool inputOpen = ::FindWindowW(vlogsvc::kInputFuelClass, nullptr) != nullptr;
    const bool ask = m_stStation.distance <= kStationNearDistance && !inputOpen;
    RETAILMSG(1, (u"[OdolinePlus_Deamon] station <%s> at %d (%u bytes, %d entries): %s\r\n", name.c_str(),
                  static_cast<int>(m_stStation.distance), static_cast<unsigned>(cds->cbData),
                  static_cast<int>(m_stStation.count),
                  ask ? u"question" : inputOpen ? u"no question (refuelling input open)" : u"no question (too far)"));
    if (!ask) return;
    ShellExecuteOpen(vlogsvc::kGasPopupProgram, nullptr);
    ++m_nQuestionStarts;
}

void COdolinePlus_Deamon::OnTollFee(const COPYDATASTRUCT* cds) {
    // Only the navigation program (the process owning its main window) sends tolls.
    const DWORD sender = wce::GetMessageSenderProcessId();
    DWORD navi = 0;
    if (HWND w = ::FindWindowW(hu::ipc::kWndClassTarvo, nullptr)) ::GetWindowThreadProcessId(w, &navi);
    if (navi == 0 || sender != navi) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] toll from process %u ignored (navigation program %u)\r\n", sender, navi));
        ++m_nRefused;
        return;
    }
    std::int32_t fee = 0;
    if (!DecodeTollFee(cds->lpData, cds->cbData, &fee)) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] toll record of %u bytes ignored\r\n", static_cast<unsigned>(cds->cbData)));
        ++m_nRefused;
        return;
    }
    ReadSettings();
    if (m_dwAutoInput == 0) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] toll %d: AUTO_INPUT off\r\n", static_cast<int>(fee)));
        return;
    }
    StartTollInput(fee);
}

void COdolinePlus_Deamon::StartTollInput(std::int32_t fee) {
    const std::u16string line = TollCommandLine(fee);
    if (line.empty()) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] toll %d out of range: not entered\r\n", static_cast<int>(fee)));
        return;
    }
    RETAILMSG(1, (u"[OdolinePlus_Deamon] toll entry %s\r\n", line.c_str()));
    ShellExecuteOpen(vlogsvc::kOdolinePlusProgram, line.c_str());
    ++m_nVehicleLogStarts;
}

LRESULT COdolinePlus_Deamon::OnGasAccepted(WPARAM wParam, LPARAM) {
    // Only the refuelling question accepts (it has ended by now; the sender's program is kept).
    const std::u16string sender = wce::GetMessageSenderImagePath();
    if (!SameDevicePath(sender, vlogsvc::kGasPopupProgram)) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] 2515 from <%s> ignored\r\n", sender.c_str()));
        ++m_nRefused;
        return 1;
    }
    if (wParam == 1) StartRefuelEntry();
    return 1;
}

void COdolinePlus_Deamon::StartRefuelEntry() {
    const std::u16string line = RefuelCommandLine(GasolinePrice(m_stStation));
    RETAILMSG(1, (u"[OdolinePlus_Deamon] refuelling entry <%s>\r\n", line.c_str()));
    ShellExecuteOpen(vlogsvc::kOdolinePlusProgram, line.empty() ? nullptr : line.c_str());
    ++m_nVehicleLogStarts;
}
