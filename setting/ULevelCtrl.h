// CULevelCtrl: the level bar of the screen and sound pages: a skinned background, a bar filled in
// whole steps, the level and "/maximum"; it reports each change to its page with
// WM_LEVELCTRL_CHANGED and never touches the registry or the device.
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"
#include "platform/core/cstring.h"

// The layout a page hands to the control before it is created; rectangles in the page's client
// coordinates. The words the control does not read keep their places.
struct LEVELCTRLINFO {
    UINT nID;
    DWORD dwReserved0;
    LPCWSTR pszBgImage;     // below \ResidentFlash\Common\ ("-+Btn_cen_bg.png")
    RECT rcCtrl;
    DWORD dwReserved1;
    LPCWSTR pszBarImage;    // two frames stacked: the empty bar above, the filled bar below
    RECT rcBar;
    DWORD dwReserved2;
    RECT rcLevelText;
    DWORD dwReserved3;
    COLORREF crLevelText;
    RECT rcMaxText;
    DWORD dwReserved4;
    COLORREF crMaxText;
    DWORD dwReserved5;      // the pages put 1 here
    int nMaxLevel;          // above 0
    int nInitLevel;
    DWORD dwReserved6;      // the pages put 22 here
};

// The filled width at a level: whole steps of bar width / maximum (integer division).
int LevelFillWidth(int barWidth, int maxLevel, int level);

class CULevelCtrl : public CWnd {
public:
    CULevelCtrl();
    ~CULevelCtrl() override;

    int SetLevelInfo(const LEVELCTRLINFO* info);
    virtual BOOL Create(DWORD style, const RECT* rect, CWnd* parent, UINT id, HDC background);
    // One step up (down), kept within 0 and the maximum; redrawn; the level is posted to the parent
    // even when it did not change.
    void LevelUp();
    void LevelDown();
    // Sets the level without a report (a page reloading its values).
    void SetLevel(int level, BOOL redraw);
    int GetLevel() const { return m_nLevel; }
    void ShowCtrl(int cmdShow);
    void DrawLevel(BOOL update);
    void CreateImages();
    void ReleaseImages();

    CEDC m_edcCanvas;
    CEDC m_edcBg;
    CEDC m_edcBarEmpty;
    CEDC m_edcBarFull;
    // The filled width the last drawing used (for the page's tests).
    int m_nFilledWidth = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    void Report();
    HDC m_hBackDC = nullptr;
    LEVELCTRLINFO m_info{};
    HFONT m_hFont = nullptr;
    int m_nLevel = 0;
    CString m_strLevel;
    CERect m_rcLevel;
    int m_nMaxShown = 0;
    CString m_strMax;
    CERect m_rcMax;
};
