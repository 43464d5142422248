// CSettingData: load and save of the four settings through CRegistry.
#include "vehiclelog/data/settings.h"

#include "vehiclelog/data/vlog_registry.h"

// Moves the four settings between this object and the registry. Load fills the fields from the
// key; if the key cannot be opened, it saves the values the object currently holds and still
// returns 1. Save creates the key when needed and gives up silently if that fails.
int CSettingData::Load() {
    CRegistry reg;
    if (!reg.Open(HKEY_LOCAL_MACHINE, kOdolineSettingsKey)) {
        Save(2);
        return 1;
    }
    hidePopup = static_cast<std::int32_t>(reg.QueryDWORD(u"HIDE_POPUP"));
    detectStation = static_cast<std::int32_t>(reg.QueryDWORD(u"DETECT_STATION"));
    showAlarm = static_cast<std::int32_t>(reg.QueryDWORD(u"SHOW_ALARM"));
    autoInput = static_cast<std::int32_t>(reg.QueryDWORD(u"AUTO_INPUT"));
    return 1;
}

void CSettingData::Save(int which) {
    CRegistry reg;
    if (!reg.Create(HKEY_LOCAL_MACHINE, kOdolineSettingsKey)) return;
    // A value other than 0 or 1, such as the 2 from Load, passes both tests.
    if (which != 1) reg.SetDWORD(u"HIDE_POPUP", static_cast<DWORD>(hidePopup));
    if (which != 0) {
        reg.SetDWORD(u"DETECT_STATION", static_cast<DWORD>(detectStation));
        reg.SetDWORD(u"SHOW_ALARM", static_cast<DWORD>(showAlarm));
        reg.SetDWORD(u"AUTO_INPUT", static_cast<DWORD>(autoInput));
    }
    CRegistry::Flush(HKEY_LOCAL_MACHINE);
}
