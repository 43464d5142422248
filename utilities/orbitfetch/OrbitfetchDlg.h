// COrbitfetchDlg: Orbitfetch's hidden dialog. It waits for the Wi-Fi manager's connection report,
// downloads the extended-ephemeris data at most once a day, converts it, leaves it on the data
// partition and then ends; until one download has succeeded it tries again at every connection.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"

inline constexpr UINT IDD_ORBITFETCH_DIALOG = 102;

class COrbitfetchDlg : public CDialog {
public:
    explicit COrbitfetchDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // Execution 1 or 2 and State 5 under HKLM "SOFTWARE\Vantelric\WiFi".
    static BOOL WiFiConnected();
    // The source address: HKLM "Software\Vantelric\Orbitfetch" "Server" with the data's path
    // appended; empty when no server is set.
    static std::string SourceUrl();
    // One download run (up to three tries); TRUE once a download has completed.
    BOOL DownloadRun();

    BOOL m_bDownloadComplete = FALSE;
    BOOL m_bDownloaded = FALSE;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnWiFiState(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CheckAndDownload();
};
