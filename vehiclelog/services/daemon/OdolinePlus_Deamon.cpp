// COdolinePlus_Deamon: the hidden window, the settings, the one-second and ten-minute timers, and
// the close that stores the distance counted since the last store.
#include "vehiclelog/services/daemon/OdolinePlus_Deamon.h"

#include "common/ipc/messages.h"
#include "platform/core/debug.h"
#include "platform/registry/registry.h"
#include "vehiclelog/data/datafiles.h"
#include "vehiclelog/data/settings.h"
#include "vehiclelog/services/daemon/DeamonDefs.h"
#include "vehiclelog/services/service_names.h"

namespace {

constexpr REGSAM kSettingsAccess = 0x20019;  // read

// A REG_DWORD value; 0 when it is missing or of another type or size.
DWORD QuerySetting(HKEY key, const WCHAR* name) {
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return 0;
    return value;
}

const char16_t* StoreResultName(CMileageCounter::StoreResult r) {
    switch (r) {
    case CMileageCounter::StoreResult::Stored: return u"stored";
    case CMileageCounter::StoreResult::Skipped: return u"skipped";
    default: return u"failed";
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(COdolinePlus_Deamon, CDialog)
    ON_WM_TIMER()
    ON_WM_COPYDATA()
    ON_MESSAGE(WM_ODOLINE_GAS_ACCEPTED, OnGasAccepted)
    ON_MESSAGE(WM_ODOLINE_CHECK_ALARM, OnCheckAlarm)
    ON_MESSAGE(WM_ODOLINE_DATA_CHANGED, OnDataChanged)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

COdolinePlus_Deamon::COdolinePlus_Deamon(CWnd* parent)
    : CDialog(IDD_ODOLINEPLUS_DEAMON, parent), m_cMileage(m_cMileStore) {
    RegisterDeamonResources();
}

COdolinePlus_Deamon::~COdolinePlus_Deamon() = default;

BOOL COdolinePlus_Deamon::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(vlogsvc::kDeamonName);
    Hide();
    m_stCurrent = GpsDataToMem{};
    m_nStopCount = 0;
    m_dwDetectStation = m_dwShowAlarm = m_dwAutoInput = 0;
    m_stStation = GasStationInfo{};
    m_cSpareInfo.Reset();
    BuildFuelLocatorPath();
    SetTimer(TIMER_GPS, TIMER_GPS_MS);
    SetTimer(TIMER_MILEAGE, TIMER_MILEAGE_MS);
    SetTimer(TIMER_HIDE, TIMER_HIDE_MS);
    return FALSE;
}

void COdolinePlus_Deamon::Hide() {
    ::SetWindowPos(m_hWnd, nullptr, -1, -1, 1, 1, kHidePosFlags);
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
}

void COdolinePlus_Deamon::BuildFuelLocatorPath() {
    m_strFuelLocator.clear();
    // The card folder name as the data library reads it: a name that does not fit is refused.
    if (!vlog::LoadSdFolder() || !g_szSdFolder[0]) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] no card folder name: no gas-station service\r\n"));
        return;
    }
    m_strFuelLocator = std::u16string(g_szSdFolder) + vlogsvc::kFuelLocatorTail;
}

void COdolinePlus_Deamon::ReadSettings() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOdolineSettingsKey, 0, kSettingsAccess, &key) != ERROR_SUCCESS) return;
    m_dwDetectStation = QuerySetting(key, u"DETECT_STATION");
    m_dwShowAlarm = QuerySetting(key, u"SHOW_ALARM");
    m_dwAutoInput = QuerySetting(key, u"AUTO_INPUT");
    RegCloseKey(key);
}

void COdolinePlus_Deamon::OnTimer(UINT_PTR id) {
    switch (id) {
    case TIMER_GPS:
        OnGpsTick();
        break;
    case TIMER_MILEAGE: {
        const double metres = m_cMileage.Accumulator();
        CMileageCounter::StoreResult r = m_cMileage.StoreMileage();
        RETAILMSG(1, (u"[OdolinePlus_Deamon] mileage %s (%d m counted)\r\n", StoreResultName(r), static_cast<int>(metres)));
        break;
    }
    case TIMER_HIDE:
        KillTimer(TIMER_HIDE);
        Hide();
        break;
    default:
        CDialog::OnTimer(id);
        break;
    }
}

void COdolinePlus_Deamon::OnGpsTick() {
    // A failed read keeps the former sample; the tick goes on with it.
    m_cGps.ReadGpsData(&m_stCurrent);
    m_cMileage.OnGpsSample(m_stCurrent);
    StationStep();
}

void COdolinePlus_Deamon::OnClose() {
    KillTimer(TIMER_GPS);
    KillTimer(TIMER_MILEAGE);
    // The distance counted since the last store is kept: one store before the end.
    const double metres = m_cMileage.Accumulator();
    CMileageCounter::StoreResult r = m_cMileage.StoreMileage();
    RETAILMSG(1, (u"[OdolinePlus_Deamon] closing: mileage %s (%d m counted)\r\n", StoreResultName(r),
                  static_cast<int>(metres)));
    CDialog::OnClose();
}

void COdolinePlus_Deamon::OnDestroy() {
    CDialog::OnDestroy();
    KillTimer(TIMER_GPS);
}
