// CNIPView: the compact view that fills the 480 x 426 frame over the navigation screen: title bar
// with six buttons, the scrolling title, elapsed and total time, a tappable progress bar, the play
// list with its page counter and the compact volume bar. Every command goes to the frame as a
// player command.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/EMarquee.h"
#include "common/ui/NIPVolumeWnd.h"
#include "common/ui/UBtn.h"
#include "common/ui/UListCtrl.h"
#include "platform/afx/afxwin.h"

class CMainFrame;

#define IDC_NIP_CLOSE 100
#define IDC_NIP_PLAY 101
#define IDC_NIP_SOUND 102
#define IDC_NIP_PREV 103
#define IDC_NIP_NEXT 104
#define IDC_NIP_TARVO 106
#define IDC_NIP_PICTURE 5
#define IDC_NIP_LIST 13000
#define IDC_NIP_VOLUME 13002
#define IDC_NIP_MARQUEE 13003

class CNIPView : public CWnd {
    DECLARE_DYNAMIC(CNIPView)
public:
    CNIPView() = default;
    ~CNIPView() override;

    // A hidden child "NIPView" of the frame at (0, 0), 480 x 426, identifier 1001.
    BOOL Create(CMainFrame* frame);
    void UpdateAll();
    void DrawTitle();
    void DrawTimes();
    void DrawProgress();
    void DrawPageCount();
    void DrawPlayStatus();
    void UpdateVolume();
    void UpdateMute();
    void FillList();
    void ToggleVolumeBar();
    int SetCurSel(int index);
    void SetFocusId(UINT id) { m_nFocusId = id; }
    // Key-downs the frame hands over: 1 when handled.
    int ProcessKey(UINT vk);

    // The view's key-navigation move from a control for a key: the target id, 0 for none.
    static UINT NavTarget(UINT from, UINT vk);

    UINT m_nFocusId = 0;
    BOOL m_bFocusHidden = FALSE;
    CString m_strTitle;                   // what the marquee was given
    CString m_strElapsed, m_strTotal;     // "hh:mm:ss" drawn, empty when blank
    int m_nProgressWidth = 0;
    CString m_strPageCount;
    CUListCtrl m_list;
    CNIPVolumeWnd3 m_wndVolume;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnButtonClicked(UINT id);
    afx_msg void OnButtonSetFocus(UINT id);
    afx_msg LRESULT OnVolumeLeave(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void CreateBackground();
    void CreateList();
    void CreateButtons();
    void DrawTime(int ms, bool total);
    void FocusTarget(UINT id);
    CUBtn* ButtonOf(UINT id);
    void HideVolumeBar();

    CMainFrame* m_pFrame = nullptr;
    CEDC m_edcBack, m_edcBarBg, m_edcBarFill, m_edcUnderTitle, m_edcUnderElapsed, m_edcUnderTotal;
    CEDC m_edcNow, m_edcAll;
    std::vector<std::unique_ptr<CEDC>> m_btnImages;  // before the buttons, which point into it
    CUBtn m_btn[6];
    CEMarquee m_wndMarquee;
    HFONT m_hMarqueeFont = nullptr;
};
