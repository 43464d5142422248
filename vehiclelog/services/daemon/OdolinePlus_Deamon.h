// COdolinePlus_Deamon: the vehicle-log daemon's hidden dialog. It counts driven distance from the
// shared GPS record, asks the gas-station service at a long stop, hands refuelling and toll fees to
// the vehicle log, and keeps and shows the maintenance reminders.
#pragma once

#include <cstdint>
#include <string>

#include "common/ipc/gps_record.h"
#include "platform/afx/afxwin.h"
#include "vehiclelog/services/mileage.h"
#include "vehiclelog/services/spareinfo.h"
#include "vehiclelog/services/station.h"

class COdolinePlus_Deamon : public CDialog {
public:
    explicit COdolinePlus_Deamon(CWnd* parent = nullptr);
    ~COdolinePlus_Deamon() override;

    BOOL OnInitDialog() override;

    // Re-reads DETECT_STATION, SHOW_ALARM and AUTO_INPUT; a missing value, or one that is not a
    // DWORD, reads as 0; when the key cannot be opened the values stay as they were.
    void ReadSettings();
    // The station step at the end of every one-second tick.
    void StationStep();

    // The samples, the stop counter and the copies of the settings.
    GpsDataToMem m_stCurrent{};
    int m_nStopCount = 0;
    DWORD m_dwDetectStation = 0;
    DWORD m_dwShowAlarm = 0;
    DWORD m_dwAutoInput = 0;
    // The gas-station service on the card; empty without a usable card folder name.
    std::u16string m_strFuelLocator;
    // The last station answer (zeroed at start).
    GasStationInfo m_stStation{};
    COdolinePlus_Deamon_SpareinfoData m_cSpareInfo;
    LibraryMileageStore m_cMileStore;
    CMileageCounter m_cMileage;
    // Counts for the checks of what the daemon did (starts that were made).
    int m_nFuelLocatorStarts = 0;
    int m_nQuestionStarts = 0;
    int m_nVehicleLogStarts = 0;
    // Messages refused for their sender or their size.
    int m_nRefused = 0;
    // The reminder dialog is open (a second 2509 meanwhile answers 0 and shows nothing).
    bool m_bSparePopupOpen = false;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnCopyData(CWnd* wnd, COPYDATASTRUCT* cds);
    afx_msg LRESULT OnGasAccepted(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCheckAlarm(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDataChanged(WPARAM wParam, LPARAM lParam);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Hide();
    void BuildFuelLocatorPath();
    void OnGpsTick();
    void StartFuelLocator();
    void OnStationInfo(const COPYDATASTRUCT* cds);
    void OnTollFee(const COPYDATASTRUCT* cds);
    void StartTollInput(std::int32_t fee);
    void StartRefuelEntry();

    COdolinePlus_DeamonGPS m_cGps;
    LibraryMaintenanceSource m_cMaintenance;
};
