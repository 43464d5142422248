// CNetworkAddPage: the full-screen page on which a network is entered by hand (SSID, security
// automatic or by hand, authentication, encryption, key; DHCP or a fixed address with its mask,
// gateway and name servers). Leaving it stores the network in the saved list (replacing a profile of
// the same SSID) and writes NetSetup.cfg.
#pragma once

#include <memory>
#include <string>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"
#include "wifi/NetSetupRecord.h"

class CMainFrame;

// What the page's controls hold when the record is built.
struct AddPageEntries {
    std::u16string ssid, key, ip, dns1, mask, dns2, gateway;
    int securityAuto = 1;  // 1 automatic, 0 by hand
    int authIndex = 0;     // 0..5: open, WPA, WPA2, shared, PSK, PSK2
    int encIndex = 0;      // 0..3: none, WEP, TKIP, AES
    int dhcp = 1;
};

// The text is four dot-separated parts of 1 to 3 decimal digits (runs of dots count as one, leading
// and trailing dots are ignored); the values are not checked.
BOOL IsValidIP(const WCHAR* text);
// Builds the 292-byte record from the entries: FALSE (the record is then of no use) for a missing
// SSID, an SSID above 32 bytes of UTF-8, a missing key by hand, a key the chosen encryption cannot
// take, or a fixed address that is not valid (an address part above 255 included; empty ones are 0).
BOOL BuildAddRecord(const AddPageEntries& in, APINFO* out);

class CNetworkAddPage : public CDialog {
public:
    explicit CNetworkAddPage(CMainFrame* parent);
    ~CNetworkAddPage() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // For tests.
    int FocusIndex() const { return m_nFocus; }
    int CurrentTab() const { return m_nTab; }
    CUBtn& Button(int index) { return m_btn[index]; }
    CEdit* Edit(UINT id);
    AddPageEntries Entries();

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnButton(UINT id);
    afx_msg void OnEditSetFocus(UINT id);
    afx_msg void OnEditKillFocus(UINT id);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg LRESULT OnInputPanelHidden(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void CreateControls();
    void DrawSecurityTab();
    void DrawIpTab();
    void DrawEditFrame(UINT id, BOOL focused, BOOL enabled);
    void UpdateRadioStates();
    void ApplyFocus();
    void SaveNetwork();

    CMainFrame* m_pMain;
    CEDC m_edcPage, m_edcTabFocus, m_edcRadio, m_edcBtnFocus;
    HFONT m_hFont18 = nullptr, m_hFont19 = nullptr, m_hFont20 = nullptr, m_hFont35 = nullptr;
    CUBtn m_btn[17];
    std::unique_ptr<CEdit> m_edits[7];
    std::unique_ptr<CStatic> m_pHidden;
    HBRUSH m_hWhite = nullptr, m_hGrey = nullptr;
    int m_bSecurityAuto = 1;
    int m_nAuth = 0;
    int m_nEnc = 0;
    int m_bDhcp = 1;
    int m_nTab = 0;
    int m_bSipShown = 0;
    UINT m_nSipEdit = 0;
    int m_nFocus = 3;
    APINFO* m_pRecord = nullptr;
};
