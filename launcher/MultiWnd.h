// CMultiWnd: the quick panel "MultiWnd": nine program buttons, speaker and earphone volume, the
// brightness in one of three layouts, mute and close buttons, and a top bar with a clock.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "launcher/UBar.h"
#include "platform/afx/afxwin.h"

class CLauncherFrame;

// Button indices (= value of m_nFocusedIdx).
enum MultiBtnIndex : int {
    MBTN_CLOSE = 0,
    MBTN_PROG_FIRST = 1,       // 1-9: the program buttons
    MBTN_PROG_LIVEVIEW = 9,    // the black-box live view, shown only when its program is on the card
    MBTN_PROG_LAST = 9,
    MBTN_MUTE = 10,
    MBTN_SPK_DOWN = 11,
    MBTN_SPK_UP = 12,
    MBTN_EAR_DOWN = 13,
    MBTN_EAR_UP = 14,
    MBTN_DAY_DOWN = 15,
    MBTN_DAY_UP = 16,
    MBTN_NIGHT_DOWN = 17,
    MBTN_NIGHT_UP = 18,
    MBTN_HAND_DOWN = 19,
    MBTN_HAND_UP = 20,
    MBTN_MAX_DOWN = 21,
    MBTN_MAX_UP = 22,
    MBTN_MIN_DOWN = 23,
    MBTN_MIN_UP = 24,
    MBTN_COUNT = 25,
};

// Level bars, by position in m_bar.
enum MultiBarIndex : int {
    MBAR_SPEAKER,   // 5060
    MBAR_EARPHONE,  // 5061
    MBAR_DAY,       // 5070
    MBAR_NIGHT,     // 5071
    MBAR_HAND,      // 5072
    MBAR_MAX,       // 5073
    MBAR_MIN,       // 5074
    MBAR_COUNT,
};

struct MultiKeyMapItem {
    int left, right, up, down;
};

class CMultiWnd : public CWnd {
    DECLARE_DYNAMIC(CMultiWnd)
public:
    CMultiWnd();
    ~CMultiWnd() override;

    // The hidden pop-up "MultiWnd" over the whole screen.
    BOOL Create(CLauncherFrame* frame);
    BOOL IsCreated() const { return m_edcBackground.IsValid(); }
    void RefreshAll();
    // FALSE (nothing changed) while a program that covers the panel runs; else enables, checks and
    // disables the program buttons and marks the focus.
    BOOL UpdateProgramButtons();
    void StopHideTimer();
    void UpdateMuteButton();
    void DrawSoundIndicator();
    // From the frame's m_mi time (called on the frame's thread for the clock thread's tick).
    void DrawClock();
    void ClosePanel();
    void ReleaseButtons();
    BOOL PreTranslateMessage(MSG* msg) override;

    // The live-view button (index 9): shown and enabled, or hidden and disabled.
    void SetLiveViewButton(BOOL show, BOOL enable);
    // The decrease/increase pair of a level: volume item 1 speaker, 0 earphone; brightness items
    // 0 day, 1 night, 2 manual, 3 maximum, 4 minimum. The lowest level disables the decrease
    // button, the highest (20 volume, 10 brightness) the increase button.
    void UpdateStepButtons(BOOL volume, int item, int level);
    // Program-table row of program button 1-9: (0, 1, 2, 5, 6, 10, 8, 7, 14)[button - 1].
    static int GetProgramIndex(int button);
    // The brightness layout for these settings (RefreshBrightness reads them): the light sensor's
    // maximum and minimum when useLightSensor is not 0, else day and night (autoBright 1) or the
    // manual value. levels by item: 0 day, 1 night, 2 manual, 3 maximum, 4 minimum.
    void ShowBrightnessLayout(int useLightSensor, int autoBright, const int levels[5]);
    // The top bar's clock: glyphs (0-9, 10 the colon) for hour and minute of a 12-hour clock, and
    // whether the PM glyph shows. 0:xx and 12:xx show 12; 13:xx shows 01.
    static void ClockGlyphs(int hour, int minute, int glyphs[5], BOOL* pm);

    // ---- members, in order ----
    RECT m_rcGrid[14];
    RECT m_rcIcon[14];
    RECT m_rcLabel[14];
    RECT m_rcWnd;                   // (0, 0, 800, 480)
    CEDC m_edcBackground;           // 800 x 480, the composed panel
    CEDC m_edcClockGlyphs;          // 11 frames: 0-9 and the colon
    CEDC m_edcAmPmGlyphs;           // 2 frames
    CEDC m_edcClockBackup;          // 100 x 30 under the clock at (606, 0)
    CEDC m_edcSoundBackup;          // under the sound indicator at (537, 0)
    CEDC m_edcSoundIndicator;       // 49 x 60, two frames of 30 rows
    RECT m_rcClock;                 // (606, 0, 708, 30)
    RECT m_rcSound;                 // (537, 0, 657, 30)
    HFONT m_hLabelFont;             // 20 pixels
    HFONT m_hNumberFont;            // 18 pixels
    RECT m_rcLevelNumber[5];
    CEDC m_edcSkinPressed;          // "\ResidentFlash\Common\Btn_select.png"
    CEDC m_edcSkinFocus;            // "\ResidentFlash\Launcher\Res\Btn_focus.png"
    CUBtn* m_pBtn;                  // MBTN_COUNT buttons, allocated by CreateLayout
    MultiKeyMapItem* m_pKeyMap;     // MBTN_COUNT entries
    int m_nBtnCount;                // 25
    CEDC m_edcSoundOffIcon;
    CEDC m_edcSoundOnIcon;
    CEDC m_edcBrightLabel[5];       // "주간", "야간", "화면", "최대", "최소", 44 x 17
    CEDC m_edcPerTenLabel[5];       // "/10", 34 x 16
    CEDC m_edcBlankLabel;           // 44 x 17
    CEDC m_edcBlankPerTen;          // 34 x 16
    CUBar m_barBright[5];           // 5070-5074
    int m_nFocusedIdx;
    int m_nAutoBright;              // UseAutoBright last read
    CUBar m_barVolume[2];           // 5060, 5061
    BOOL m_bBusy;                   // a program start is under way
    BOOL m_bProgramStarted;         // a program was started from the panel
    BOOL m_bHideRequested;          // closed by the user: no hide timer on deactivation
    int m_nUseLSensor;              // UseLightSensor last read
    CLauncherFrame* m_pFrame;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnBtnClicked(UINT id);
    afx_msg void OnBtnSetFocus(UINT id);
    afx_msg void OnBtnKillFocus(UINT id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

    void CreateLayout();
    void DrawBackground();
    void CreateButtons();
    void CreateIndicators();
    // Program buttons 1-9.
    void StartProgram(int button);
    void DrawLevelNumber(int id, int level);
    void RefreshVolume();
    void RefreshBrightness();
    // The bar of index MultiBarIndex.
    CUBar* Bar(int index);
};
