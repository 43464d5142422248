// CSettingData: the vehicle log's four settings under HKLM Software\Vantelric\OdolinePlus.
#pragma once

#include <cstdint>

#include "platform/core/types.h"

inline constexpr const char16_t* kOdolineSettingsKey = u"Software\\Vantelric\\OdolinePlus";

class CSettingData {
public:
    CSettingData() = default;
    virtual ~CSettingData() = default;
    CSettingData(const CSettingData&) = delete;
    CSettingData& operator=(const CSettingData&) = delete;

    // Reads the four values (missing or not a DWORD: 0); writes the defaults when the key is absent.
    int Load();
    // which 0: HIDE_POPUP; 1: DETECT_STATION, SHOW_ALARM, AUTO_INPUT; otherwise all four.
    void Save(int which);

    std::int32_t hidePopup = 0;
    std::int32_t detectStation = 0;
    std::int32_t showAlarm = 0;
    std::int32_t autoInput = 1;
};
