// CMiniView: the audio player's mini view (363 x 83, "MiniView", id 1002), a player bar floating over
// the navigation screen: animation, draggable title, seven buttons and its own volume bar. The bar
// is dragged by its free areas and by its title.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"
#include "players/audio/MiniVolumeWnd.h"
#include "players/audio/PIPMarquee.h"
#include "players/audio/ViewParts.h"

class CMainFrame;

class CMiniView : public CWnd {
    DECLARE_DYNAMIC(CMiniView)
public:
    explicit CMiniView(CMainFrame* frame);
    ~CMiniView() override;
    BOOL Create(CWnd* parent);

    void UpdateAll();
    void UpdateTitle();
    void DrawAnimationFrame(int frame);
    void AnimateTick();
    void UpdatePlayButton();
    void UpdateMute();
    void UpdateVolume();
    void ToggleVolumeWnd();
    // The hardware volume keys: 0 hides the bar, 1 shows it.
    void ShowVolumeWnd(int show);
    void HideVolumeWnd();
    BOOL IsVolumeWndVisible() const;
    void FocusPlayButton();
    void RestoreFocus();
    void PauseMarquee();
    void ResumeMarquee();
    BOOL OnKey(UINT vk);

    CMiniVolumeWnd& VolumeWnd() { return m_volume; }
    CUBtn& Button(UINT id) { return m_btn[id - 100]; }
    UINT FocusedId() const { return m_nFocusedId; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnButtonClicked(UINT id);
    afx_msg void OnButtonSetFocus(UINT id);
    afx_msg void OnButtonKillFocus(UINT id);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg LRESULT OnDragEnded(WPARAM wp, LPARAM lp);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateButtons();
    void CreateMarquee();

    CMainFrame* m_pFrame;
    CEDC m_edc;
    CUBtn m_btn[8];  // 100-107; 105 is never created
    CPIPMarquee m_marquee;
    CEDC m_edcAnimation, m_edcStill;
    KeyNavMap m_nav;
    UINT m_nFocusedId = 0;
    RECT m_rcDrag{};
    CBarDrag m_drag;
    CMiniVolumeWnd m_volume;
};
