// CTpegBackupDlg: VxTpegBackup's hidden dialog. It checks the durable traffic data at start, answers
// the launcher's question (1424), restores and then watches the working folder and copies changed
// files to the data partition while the vehicle moves; on the launcher's order (1425) it formats the
// data partition and starts afresh. The partition format and FAT check are in TpegBackupFormat.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ipc/gps_record.h"
#include "platform/afx/afxwin.h"
#include "platform/devices/fatshim.h"
#include "utilities/tpegbackup/TpegCrc.h"

class CTpegBackupDlg : public CDialog {
public:
    explicit CTpegBackupDlg(CWnd* parent = nullptr);
    ~CTpegBackupDlg() override;

    BOOL OnInitDialog() override;
    // Loads \Windows\Fatshim.dll's exports; FALSE when it or one of them is missing (the program
    // does not start without them).
    BOOL LoadFatshim();

    // The data partition: its first format, its FAT check and the fresh start's format.
    // FormatDataFlash returns TRUE only when a "DataFlash" partition of "DSK1:" was dismounted,
    // formatted and mounted again.
    BOOL FormatNewPartition();
    DWORD CheckDataFlashFat();
    BOOL FormatDataFlash();

    // Status state, backup state, third state (Config.dat); results of the start-up check (0 not
    // checked, 1 mismatch, 2 match).
    tpegbackup::CrcConfig m_stCrcConfig{};
    tpegbackup::CrcConfig m_stCRCCheck{};
    std::uint32_t m_dwBackupSum = 0;
    std::uint32_t m_dwStatusSum = 0;
    BOOL m_bSpeedEnable = FALSE;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnTpegBackupCrcCheck(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTpegBackupDoBackup(WPARAM wParam, LPARAM lParam);
    afx_msg void OnBnClickedBtnWrite();
    afx_msg void OnBnClickedBtnClose();
    DECLARE_MESSAGE_MAP()

private:
    // Whether the message being handled came from the launcher or from this program itself.
    bool FromLauncherOrSelf(const char16_t* what) const;
    void ReCalcCRC();
    void StartupCheck();
    void AfterBootFileCopy(const std::u16string& folder, bool insideBackup = false);
    void StopWatches();
    void StartWatches();
    void OnGpsTick();
    void OnMakeWorkWatch();
    void OnMakeBackupWatch();
    void OnChangePoll();
    void ScheduleChangePoll();
    void StartChangePoll();
    void OnOnceCopy();
    void AddLog(const WCHAR* text);
    void SaveConfig();
    void MakeDurableFolders();

    BOOL m_bPrevSpeedEnable = FALSE;
    BOOL m_bDebugOverride = FALSE;
    BOOL m_bBackupPending = FALSE;
    BOOL m_bChangePolling = FALSE;   // timer 10 runs
    BOOL m_bPollWhileMoving = FALSE;  // the vehicle moved at the last tick (the poll's reason)
    HANDLE m_hBackupWatch = nullptr;
    HANDLE m_hWorkWatch = nullptr;
    HANDLE m_hCheckDone = nullptr;
    std::vector<std::u16string> m_aChangedNames;
    COdolinePlus_DeamonGPS m_cGps;
    GpsDataToMem m_stGps{};

    HMODULE m_hFatshim = nullptr;
    PFN_VXGETSTOREINFO m_pfnGetStoreInfo = nullptr;
    PFN_VXFREEFATBUF m_pfnFreeFatBuf = nullptr;
    PFN_VXALLOCFATBUF m_pfnAllocFatBuf = nullptr;
    PFN_VXGETFATSTATUS m_pfnGetFatStatus = nullptr;
    VxFatStoreTable m_stStoreTable{};
    DWORD m_dwFatBuffer = 0;
    DWORD m_dwFatStatus = 0;

};
