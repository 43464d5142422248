// CScreenWnd: the window the video shows in. It paints black around the displayed picture and the
// colour key over it, shows an idle picture while nothing plays, switches the four screen modes on
// taps and the mode key, draws the SAMI captions over the picture, shows the seek bar on a tap at
// the top of a whole-screen picture and draws its focus frame.
#pragma once

#include <memory>

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"
#include "players/video/SamiParser.h"

class CMainFrame;
class CSRPlayMgr;

#define SCREEN_TIMER_CAPTION 3
#define SCREEN_TIMER_SEEKBAR_HIDE 5
#define SCREEN_TIMER_SEEKBAR_DRAW 6

class CScreenWnd : public CWnd {
public:
    CScreenWnd() = default;
    ~CScreenWnd() override;

    BOOL Create(CMainFrame* frame, CSRPlayMgr* manager);

    void SetSize(int mode);
    void CycleScreenMode();
    // The caption file of a movie: its path with the final four characters replaced by ".smi";
    // empty for a path shorter than 5 characters.
    static CString CaptionPath(const CString& movie);
    int LoadSubtitle(const CString& movie);
    void StartSubtitle();
    void StopSubtitle();
    void ClearSubtitle();
    void DrawSubtitle();
    void DrawIdleImage(int kind);
    void Refresh();
    void DrawBlackImage();
    void ReleaseScreen();

    int m_nScreenMode = 2;
    BOOL m_bSubtitleLoaded = FALSE;
    BOOL m_bCaptionShown = TRUE;
    int m_nMissCount = 0;
    BOOL m_bForceRedraw = FALSE;
    BOOL m_bSeekBarShown = FALSE;
    // What the last caption tick drew (tests and the e2e check read it).
    CString m_strCaption;
    const CSamiParser* Parser() const { return m_pParser.get(); }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    void InitBG();
    void MakeCaptionFont();
    void PaintKeyed(HDC dc);
    void DrawFocusFrame(HDC dc, int w, int h);
    void ShowSeekBar();
    void MoveSelf(int x, int y, int w, int h);
    void TapDirect(int mode);
    void TapBackToNormal();
    bool TarvoExists() const;

    CMainFrame* m_pFrame = nullptr;
    CSRPlayMgr* m_pMgr = nullptr;
    std::unique_ptr<CSamiParser> m_pParser;
    HFONT m_hCaptionFont = nullptr;
    CEDC m_edcCaption;  // the 800 x 480 caption composition surface while captions run
    BOOL m_bCaptionTimer = FALSE;
    int m_nVideoX = 0, m_nVideoY = 0, m_nVideoW = 0, m_nVideoH = 0;
    CEDC m_eMemDC;          // 800 x 480 composition, colour key when made
    CEDC m_eIdleVideoFull;  // 800 x 480 wide idle picture
    CEDC m_edcIdleNormal;   // 400 x 289
    CEDC m_edcIdleNip;      // 475 x 283
};
