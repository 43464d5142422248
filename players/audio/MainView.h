// CMainView: the audio player's full view (800 x 480, "MainView", id 1000): top bar with clock and
// sound state, the info panel (animation, album picture or lyrics), the track list with its paging
// and reordering buttons, repeat/shuffle/section buttons, scrolling title, times, progress bar,
// bottom buttons and the slider volume window. It acts only by posting player commands (2134).
//
// MainView.cpp: creation, layout and input; MainViewDraw.cpp: time, progress, clock and counter;
// MainViewInfo.cpp: the album picture and lyrics panel.
#pragma once

#include <memory>

#include "common/ui/EDC.h"
#include "common/ui/EMarquee.h"
#include "common/ui/UBtn.h"
#include "common/ui/UListCtrl.h"
#include "platform/afx/afxwin.h"
#include "players/audio/ViewParts.h"
#include "players/audio/VolumeWnd.h"

class CMainFrame;

class CMainView : public CWnd {
    DECLARE_DYNAMIC(CMainView)
public:
    explicit CMainView(CMainFrame* frame);
    ~CMainView() override;
    BOOL Create(CWnd* parent);

    // ---- refreshes the frame calls ----
    void UpdateAll();
    void UpdateTitle();
    void UpdateTime();
    void UpdateProgress();
    void UpdateClock();
    void UpdatePlayButton();
    void UpdateShuffleButton();
    void UpdateRepeatButton();
    void UpdateSectionButton();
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

    // ---- the info panel ----
    void SetTagInfo(int flag);
    void DrawAnimationFrame(int frame);
    void AnimateTick();
    void DrawAlbumPanel(BOOL now);
    void DrawLyricsPanel(BOOL now);
    void SetInfoMode(int mode);
    void SetLyricsText(const char16_t* text);

    // ---- what tests read ----
    // The position a release at (x, y) seeks to, by the progress bar's zones; -1 outside them.
    static long SeekPositionAt(int x, int y, long total);
    // A release that switches the album picture to the lyrics.
    static bool IsAlbumTap(int x, int y);
    int InfoMode() const { return m_nInfoMode; }
    BOOL TagFlag() const { return m_bTagFlag; }
    CUListCtrl& TrackList() { return m_list; }
    CUListCtrl& LyricsList() { return m_lyricsList; }
    CEdit& LyricsBox() { return m_lyricsBox; }
    CUBtn& Button(UINT id) { return m_btn[id - kFirstButton]; }
    UINT FocusedId() const { return m_nFocusedId; }
    CEDC& Picture() { return m_edc; }
    static constexpr UINT kFirstButton = 100;
    static constexpr int kButtons = 17;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnButtonClicked(UINT id);
    afx_msg void OnButtonSetFocus(UINT id);
    afx_msg void OnButtonKillFocus(UINT id);
    afx_msg void OnListSelChange();
    afx_msg void OnListClick();
    afx_msg void OnLyricsListClick();
    afx_msg void OnListSetFocus();
    afx_msg void OnListKillFocus();
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg LRESULT OnVolumeWndLeave(WPARAM wp, LPARAM lp);
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void InitListCtrl();
    void InitLyricsList();
    void CreateButtons();
    void CreateVolumeWnd();
    void CreateMarquee();
    void InitKeyNavigation();
    void DrawTrackCounter();
    void DrawListTitle(BOOL focused);
    void DrawCurrentTime(long ms);
    void DrawTotalTime(long ms);
    void Flush(const RECT& rc);
    void FocusControl(UINT id);

    CMainFrame* m_pFrame;
    CUListCtrl m_list;
    CEDC m_edc;
    CEDC m_edcLyricsSel;
    CUBtn m_btn[kButtons];
    CEMarquee m_marquee;
    // Kept pictures.
    CEDC m_edcAnimation, m_edcCurTimeBack, m_edcTotalTimeBack, m_edcNowDigits, m_edcAllDigits, m_edcClockBack;
    CEDC m_edcProgressBack, m_edcProgressFill;
    CEDC m_edcAlbumFrame, m_edcAlbumGlare, m_edcAlbum, m_edcNoImage, m_edcLyricsBack;
    BOOL m_bTagFlag = FALSE;
    CEdit m_lyricsBox;
    CFont m_lyricsFont;
    CUListCtrl m_lyricsList;
    int m_nInfoMode = 0;
    KeyNavMap m_nav;
    UINT m_nFocusedId = 0;
    CVolumeWnd m_volume;
    HFONT m_hMarqueeFont = nullptr;
};
