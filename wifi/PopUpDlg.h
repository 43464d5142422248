// The Wi-Fi manager's message pop-up (its own build of the library's pop-up): a 576 x 352 box with a
// message, an optional second text under a caution line or on a highlighted box, and one or two
// answer buttons ("확인" 5001 ends with IDOK, the other answer 5002 with IDCANCEL).
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

namespace netwisp {

#define IDC_NWPOPUP_OK 5001
#define IDC_NWPOPUP_CANCEL 5002

// Pop-up types: 0 "확인"; 1 "취소" (or "재시도") and "확인"; 4 "무선 네트워크 켜기" and "확인";
// 6 "아니오"; any other value no buttons.
enum : int { NWPOPUP_OK = 0, NWPOPUP_OKCANCEL = 1, NWPOPUP_WIFION_OK = 4, NWPOPUP_NO = 6 };
// Second-text styles.
enum : int { NWPOPUP_PLAIN = 0, NWPOPUP_CAUTION = 1, NWPOPUP_BOX = 2 };

struct POPUPINFO {
    int nWidth, nHeight;               // replaced by 576 x 352 at start
    int nLeft, nTop, nRight, nBottom;  // computed at start
    RECT rcBtn1, rcBtn2;               // pop-up coordinates, computed at start
    int nType;
    LOGFONTW lfMessage;                // all zero: the default fonts
    LOGFONTW lfButton;
    DWORD dwTimeout;                   // ms after which the pop-up ends with IDOK; 0 none
    HWND hNotifyWnd;                   // asked (SendMessage) before "확인" ends the pop-up
    UINT uNotifyMsg;
    int nLabelSelector;                // type 1: 2 labels the first button "재시도"
    LPARAM lNotifyParam;
    int nSecondStyle;
};

class CPopUpDlg : public CDialog {
public:
    explicit CPopUpDlg(CWnd* parent = nullptr);
    ~CPopUpDlg() override;

    // Copies each text that is given (an absent one stays empty) and the whole record.
    void SetPopUpInfo(LPCWSTR message, LPCWSTR second, LPCWSTR caution, const POPUPINFO* info);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // For tests: what was laid out.
    int MessageLines() const { return m_nMessageLines; }
    RECT CautionRect() const { return m_rcCaution; }
    RECT SecondRect() const { return m_rcSecond; }
    RECT BoxRect() const { return m_rcBox; }
    const POPUPINFO& Info() const { return m_info; }
    CUBtn& Button(int i) { return m_btn[i]; }
    LPCWSTR ButtonLabel(int i) const { return m_pszLabel[i]; }
    int FocusIndex() const { return m_nFocus; }

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnBtnClicked(UINT id);
    afx_msg void OnBtnKillFocus(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    int ButtonCount() const;
    void CreatePopUpFont();
    void CalcLayout();
    void CreateBackground();
    void CreateButtons();
    void DrawMessage();
    int CalcTextRect(const WCHAR* text, RECT* area, UINT* format);
    void ReleaseDrawing();

    WCHAR m_szMessage[512] = {};
    WCHAR m_szSecond[512] = {};
    WCHAR m_szCaution[512] = {};
    POPUPINFO m_info{};
    CEDC m_edcBack;
    CEDC m_edcSelect;
    CEDC m_edcFocus;
    HFONT m_hMsgFont = nullptr;
    HFONT m_hSecondFont = nullptr;
    HFONT m_hBtnFont = nullptr;
    CUBtn m_btn[2];
    int m_nFocus = 0;
    HWND m_hFocusWnd = nullptr;
    int m_nMessageLines = 0;
    RECT m_rcCaution{}, m_rcSecond{}, m_rcBox{};
    LPCWSTR m_pszLabel[2] = {};
};

}  // namespace netwisp
