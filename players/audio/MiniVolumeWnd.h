// CMiniVolumeWnd: the mini view's volume bar (363 x 83, over the whole bar): the level with its
// number, minus, plus and mute buttons and the sound button that closes it; hidden 5 s after the
// last change.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"
#include "players/audio/ViewParts.h"

class CMainFrame;

class CMiniVolumeWnd : public CWnd {
public:
    explicit CMiniVolumeWnd(CMainFrame* frame) : m_pFrame(frame) {}
    ~CMiniVolumeWnd() override;
    BOOL Create(CWnd* parent, UINT id);

    void ResetHideTimer();
    void SetVolume(int level);
    void SetMute(BOOL mute);
    void HideVolume();
    void RestoreFocus();
    void FocusSoundButton();
    BOOL MoveFocus(UINT vk);

    // The level a release at (x, y) sets (13 pixels a level from x 71), -1 outside (71,0)-(344,32).
    static int LevelAt(int x, int y);
    // The filled part of the level bar for a level.
    static int FilledWidth(int level);
    int Level() const { return m_nLevel; }
    CUBtn& Button(UINT id) { return m_btn[id - 900]; }
    UINT FocusedId() const { return m_nFocusedId; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnButtonClicked(UINT id);
    afx_msg void OnButtonSetFocus(UINT id);
    afx_msg void OnButtonKillFocus(UINT id);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateButtons();

    CMainFrame* m_pFrame;
    CEDC m_edc, m_edcLevelBack, m_edcLevelFull, m_edcNumberBack;
    CUBtn m_btn[4];  // 900-903
    UINT_PTR m_nTimer = 0;
    KeyNavMap m_nav;
    UINT m_nFocusedId = 0;
    int m_nLevel = 0;
};
