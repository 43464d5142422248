// CTDmbControlWnd: the 160x480 bar right of the 4:3 picture: close, previous and next channel,
// scan, volume down and up, the mute toggle and the antenna indicator.
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"
#include "players/dmb/player/AntennaIcon.h"

class CTDmbMainFrame;
struct KEYNAVENTRY;

class CTDmbControlWnd : public CWnd {
    DECLARE_DYNAMIC(CTDmbControlWnd)
public:
    enum { IDC_CTL_CLOSE = 101, IDC_CTL_PREV, IDC_CTL_NEXT, IDC_CTL_SCAN, IDC_CTL_VOLDOWN, IDC_CTL_VOLUP, IDC_CTL_SOUND };
    struct NavEntry {
        CWnd* control;
        CWnd* left;
        CWnd* right;
        CWnd* up;
        CWnd* down;
    };

    BOOL Create(CTDmbMainFrame* frame);
    BOOL PreTranslateMessage(MSG* msg) override;
    void MoveFocus(UINT key);
    void BuildKeyNav(CWnd* screen);
    CUBtn& Btn(UINT id) { return m_btn[id - IDC_CTL_CLOSE]; }

    CAntennaIcon m_antenna;
    CWnd* m_pFocusCtrl = nullptr;
    std::vector<NavEntry> m_keyNav;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnCommandRange(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    CTDmbMainFrame* m_pFrame = nullptr;
    CEDC m_edcBack, m_edcSoundOn, m_edcSoundOff;
    // The buttons' pictures outlive the buttons, which let go of them as they go.
    std::vector<std::unique_ptr<CEDC>> m_images;
    CUBtn m_btn[7];
};
