// CLaunVolWnd: the home screen's volume window, one row (speaker or earphone) or two rows, shown
// for three seconds after each volume key.
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

class CLaunVolWnd : public CWnd {
    DECLARE_DYNAMIC(CLaunVolWnd)
public:
    CLaunVolWnd();
    ~CLaunVolWnd() override;

    // The child window "LauncherVolWnd" of the frame, id 5011, hidden.
    BOOL Create(CWnd* frame);
    BOOL IsCreated() const { return m_bCreated; }
    // kind 0 speaker, 1 earphone, 2 both; mark is the level's volume position (-1: read the
    // level); show 0 hides. Shows for 3000 ms from the last call.
    void ShowVolume(int kind, int mark, int level, BOOL show);
    // Frees the surfaces and the font, posts WM_CLOSE.
    void Close();
    BOOL PreTranslateMessage(MSG* msg) override;

    // Fill widths of the 176-pixel full bar for levels 0-20.
    static const int kFillWidths[21];

    CEDC m_edcMain;              // 298 x 98
    RECT m_rcWnd;                // (251, 191, 549, 289) in the frame
    RECT m_rcLabel1;             // (8, 14)-(68, 37)
    CEDC m_edcLabelSpeaker;      // 60 x 23
    CEDC m_edcLabelEarphone;
    CEDC m_edcBarEmpty;          // 176 x 6
    CEDC m_edcBarFull;
    int m_anFillWidth[21];
    RECT m_rcLabel2;             // (8, 63)-(68, 86)
    RECT m_rcNumber1;            // (259, 14)-(290, 37)
    RECT m_rcNumber2;            // (259, 63)-(290, 86)
    RECT m_rcShown;              // the window's current place
    CEDC m_edcOneRowBg;          // 298 x 49
    CEDC m_edcTwoRowBg;          // 298 x 98
    HFONT m_hNumberFont;         // 25 pixels
    BOOL m_bCreated = FALSE;     // made and not closed; its surfaces are drawn when it first shows
    WCHAR m_szNumber[8];

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    void CreateDrawing();
    // One row for output (0 speaker, 1 earphone) at level at row y0 (0 or 49); -1 leaves the bar
    // empty and the number blank.
    void DrawRow(int output, int level, int y0);
    void DrawVolume(int kind, int mark, int level, BOOL redraw);
};
