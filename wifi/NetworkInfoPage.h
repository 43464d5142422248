// CNetworkInfoPage: the connection (name, DHCP or fixed, address, mask, gateway, name servers) and,
// on its second tab, the adapter's MAC address and this program's version. It follows
// WM_WIFI_STATE: state 2 blanks the values, state 1 reads them anew.
#pragma once

#include <string>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CMainFrame;

// The product version of a program file ("\StringFileInfo\<lang><cp>\ProductVersion"); FALSE when it
// has no version resource.
BOOL GetAllProductVersion(LPCWSTR path, WCHAR* out, int size);
// A hardware address as "00.1A.2B.3C.4D.5E".
std::u16string MacText(const BYTE* address, UINT length);

class CNetworkInfoPage : public CDialog {
public:
    explicit CNetworkInfoPage(CMainFrame* parent);
    ~CNetworkInfoPage() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // For tests: the seven connection values as last drawn, the tab, the focus index.
    const std::u16string* Values() const { return m_values; }
    const std::u16string& MacAddress() const { return m_strMac; }
    int CurrentTab() const { return m_nTab; }
    int FocusIndex() const { return m_nFocus; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnButton(UINT id);
    afx_msg LRESULT OnWifiState(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DrawConnectionLabels();
    void DrawConnectionValues();
    void DrawDeviceInfo();
    void Redraw();

    CMainFrame* m_pMain;
    int m_nFocus = 0;
    CEDC m_edcPage, m_edcBackCopy, m_edcTabFocus;
    CUBtn m_btn[3];
    HFONT m_hFont = nullptr;
    std::u16string m_strMac;
    std::u16string m_values[7];
    int m_bUnavailable = 0;
    int m_nTab = 0;
};
