// CUBar: the quick panel's level bar, a child window showing a level 0..n-1 as a partly filled
// bar drawn from a two-state skin picture over its parent's background.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/EImage.h"
#include "platform/afx/afxwin.h"

class CUBar : public CWnd {
    DECLARE_DYNAMIC(CUBar)
public:
    CUBar();
    ~CUBar() override;

    // Init (when background is not NULL) and the id first, then the hidden child window "Slider".
    BOOL Create(const RECT* rect, CWnd* parent, int id, HDC background, HDC source, LPCWSTR picture);
    // Keeps the rectangle, makes the surfaces from the background and the picture; returns 1.
    int Init(HDC background, const RECT* rect, HDC source, LPCWSTR picture);
    // Allocates the fill widths for n levels (21 or 11).
    void SetLevelCount(int n);
    // Negative -> 0, else min(level, n - 1); no redraw.
    void SetLevel(int level);
    int GetLevel() const { return m_nCurIconPosIdx; }
    void StepUp();
    void StepDown();
    // Recomposes the display surface and invalidates the window without erase.
    void Draw();
    BOOL PreTranslateMessage(MSG* msg) override;

    // Fill widths of the 56-pixel skin for n = 21 or 11 levels; NULL for other counts.
    static const int* FillWidthTable(int n);

    RECT m_rcBar;
    CEDC m_edcDisplay;      // w x h
    CEDC m_edcPicture;      // w x 2h: empty bar above, full bar below
    CEDC m_edcBackground;   // w x h
    CEImage m_cImage;
    int m_nCtrlId;
    int m_nCurIconPosIdx;
    int* m_pnFillWidth;     // owned, n entries
    int m_nLevelCount;

protected:
    afx_msg void OnPaint();
    afx_msg void OnClose();
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    DECLARE_MESSAGE_MAP()
};
