// CNipWnd: the top bar of the compact view beside the navigation screen: close, TV and radio tabs,
// sound, previous and next channel, scan and hide buttons, the antenna indicator, its focus ring
// and the show and hide of the compact volume window.
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"
#include "players/dmb/player/AntennaIcon.h"

class CTDmbMainFrame;

class CNipWnd : public CWnd {
    DECLARE_DYNAMIC(CNipWnd)
public:
    enum { IDC_NIP_CLOSE = 101, IDC_NIP_PREV, IDC_NIP_NEXT, IDC_NIP_SCAN, IDC_NIP_SOUND, IDC_NIP_TV, IDC_NIP_RADIO,
           IDC_NIP_HIDE };
    struct NavEntry {
        CWnd* control;
        CWnd* left;
        CWnd* right;
        CWnd* up;
        CWnd* down;
    };

    BOOL Create(CTDmbMainFrame* frame);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void ShowVolume(BOOL show);
    void OnKey(UINT key);
    void BeginTimer(int slot);
    void EndTimer(int slot);
    CUBtn& Btn(UINT id) { return m_btn[id - IDC_NIP_CLOSE]; }
    void BuildKeyNav(CWnd* screen);

    CAntennaIcon m_antenna;
    CWnd* m_pFocus = nullptr;
    BOOL m_bHiddenByUser = FALSE;
    std::vector<NavEntry> m_keyNav;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnVolumeHidden(WPARAM wp, LPARAM lp);
    afx_msg void OnCommandRange(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    CTDmbMainFrame* m_pFrame = nullptr;
    CEDC m_edcBack, m_edcTabFocus, m_edcTabSelect;
    // The buttons' pictures outlive the buttons, which let go of them as they go.
    std::vector<std::unique_ptr<CEDC>> m_images;
    CUBtn m_btn[8];
    HFONT m_hFont = nullptr;
    UINT_PTR m_uHideTimer = 0;
};
