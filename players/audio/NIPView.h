// CNIPView: the player over the navigation screen (480 x 426, "NIPView", id 1001): a row of
// buttons, the scrolling title with the current and total time, a thin progress bar, a track
// counter and the track list; a compact volume bar opens over the top area.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/EMarquee.h"
#include "common/ui/NIPVolumeWnd.h"
#include "common/ui/UBtn.h"
#include "common/ui/UListCtrl.h"
#include "platform/afx/afxwin.h"
#include "players/audio/ViewParts.h"

class CMainFrame;

class CNIPView : public CWnd {
    DECLARE_DYNAMIC(CNIPView)
public:
    explicit CNIPView(CMainFrame* frame);
    ~CNIPView() override;
    BOOL Create(CWnd* parent);

    void UpdateAll();
    void UpdateTitle();
    void UpdateTime();
    void UpdateProgress();
    void UpdatePlayButton();
    void UpdateVolume();
    void UpdateMute();
    void FillTrackList();
    void SetCurSel(int index);
    void MarkPlayingTrack(int index);
    void MoveListItemUp(int index);
    void MoveListItemDown(int index);
    void ToggleVolumeWnd();
    void HideVolumeWnd();
    BOOL IsVolumeWndVisible() const;
    void FocusPlayButton();
    void RestoreFocus();
    void PauseMarquee();
    void ResumeMarquee();
    BOOL OnKey(UINT vk);

    // The position a release at (x, y) seeks to: zone A the bar, B before it (0), C after it (the
    // total); -1 outside the zones.
    static long SeekPositionAt(int x, int y, long total);
    CUListCtrl& TrackList() { return m_list; }
    CUBtn& Button(UINT id) { return m_btn[id - 100]; }
    CNIPVolumeWnd3& VolumeBar() { return m_volume; }
    UINT FocusedId() const { return m_nFocusedId; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnButtonClicked(UINT id);
    afx_msg void OnButtonSetFocus(UINT id);
    afx_msg void OnButtonKillFocus(UINT id);
    afx_msg void OnListSelChange();
    afx_msg void OnListClick();
    afx_msg void OnListSetFocus();
    afx_msg void OnListKillFocus();
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg LRESULT OnVolumeWndLeave(WPARAM wp, LPARAM lp);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void InitListCtrl();
    void CreateButtons();
    void CreateVolumeWnd();
    void CreateMarquee();
    void InitKeyNavigation();
    void DrawTrackCounter();
    void FocusControl(UINT id);
    void Flush(const RECT& rc) { InvalidateRect(&rc, FALSE); }

    CMainFrame* m_pFrame;
    CEDC m_edc;
    CUListCtrl m_list;
    CUBtn m_btn[13];
    CEMarquee m_marquee;
    CEDC m_edcCurTimeBack, m_edcTotalTimeBack, m_edcNowDigits, m_edcAllDigits, m_edcProgressBack, m_edcProgressFill;
    KeyNavMap m_nav;
    UINT m_nFocusedId = 0;
    CNIPVolumeWnd3 m_volume;
};
