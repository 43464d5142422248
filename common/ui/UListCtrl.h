// CUListCtrl: the skinned list (rows of sub-items in columns, selection overlay, marked row,
// position bar, animated line and page scrolling, long-text scrolling) and its row CULCItem.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/PtrList.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

#define LC_MAX_ROWS 32

// Layout record, copied whole by SetListCtrlInfo before the window is created.
struct LISTCTRLINFO {
    LISTCTRLINFO() { crTrack = 0x005A5F64; }
    EDC* pSelEDC = nullptr;          // selection skin while the list has the focus
    DWORD dwReserved0 = 0;
    int nSelDrawMode = 1;            // 1-4; 4 makes the overlay 32 bpp
    int nSkinStretch = 0;
    int nSkinBorder = 0;
    EDC* pSelEDCNoFocus = nullptr;   // NULL: the focused skin is always used
    DWORD dwReserved1[4] = {};
    CERect rcSel;                    // overlay size; tag 1: selected texts drawn into the overlay
    CERect rcPosBar;                 // tag 1: the bar is shown
    COLORREF crBar = 0;
    COLORREF crTrack;
    int nSelX = 0;
    CERect rcRows[LC_MAX_ROWS];
    int nRows = 0;
    int nLongText = 0;               // 0 off, 1 step-and-hold, 2 strips only
    DWORD dwReserved2[3] = {};
    int nClickMode = 0;              // 1: every click confirms; 2 (where the build has it): every release; else a double click
};

// Column types.
enum : int { LCT_TEXT = 1, LCT_IMAGE = 2, LCT_CHECK = 3, LCT_CHECK2 = 4, LCT_NUMBER = 9 };

struct LCCOLUMN {
    int nType;
    int nLeft;
    int nRight;
    int bLongText;
};
static_assert(sizeof(LCCOLUMN) == 16);

struct LCSUBITEM {
    int nImage = -1;       // image item index
    int nValue = -1;       // image frame or check state
    UINT uFormat = 0;      // DrawText flags, or the draw mode of an image
    COLORREF crNormal = 0;
    COLORREF crSelected = 0xFFFFFF;
    COLORREF crMarked = 0xFFFFFF;
    LPCWSTR pszText = nullptr;
    BOOL bOwned = FALSE;
    BOOL bDisabled = FALSE;  // check box neither drawn nor changed
    HFONT hFont = nullptr;   // text of a row neither selected nor marked: this font (NULL: the list's)
};

class CULCItem {
public:
    CULCItem() = default;
    CULCItem(const CULCItem&) = delete;
    CULCItem& operator=(const CULCItem&) = delete;
    virtual ~CULCItem() { RemoveAll(); }
    BOOL SetSubItems(const LCSUBITEM* items, int count);
    void RemoveAll();
    int m_nCount = 0;
    LCSUBITEM* m_pSubItems = nullptr;
};

// Scroll directions of SetCurSel.
enum : int { LCD_NONE = 0, LCD_LINEUP = 1, LCD_PAGEUP = 2, LCD_PAGEDOWN = 3, LCD_LINEDOWN = 4 };

class CUListCtrl : public CListBox {
public:
    CUListCtrl() = default;
    ~CUListCtrl() override;

    virtual BOOL Create(DWORD style, const RECT* rect, CWnd* parent, UINT id, HDC background);
    BOOL PreTranslateMessage(MSG* msg) override { return CListBox::PreTranslateMessage(msg); }

    BOOL SetListCtrlInfo(const LISTCTRLINFO* plci);
    void SetListFont(HFONT normal, HFONT selected = nullptr, HFONT marked = nullptr);
    int AddImage(const BTNIMAGEITEM* item);
    int InsertColumn(const LCCOLUMN* col, BOOL redraw = FALSE);
    void DeleteAllColumns(BOOL redraw = FALSE);
    int AddItem(const LCSUBITEM* items, int count, BOOL redraw = FALSE);
    int DeleteItem(int index, BOOL redraw = FALSE);
    void DeleteAllItems(BOOL redraw = FALSE);
    CULCItem* GetItem(int index) const { return static_cast<CULCItem*>(m_items.GetDataAt(index)); }
    int GetCount() const { return m_items.GetCount(); }
    int GetCurSel() const { return m_nCurSel; }
    int GetTopIndex() const { return m_nTop; }
    int GetMarkItem() const { return m_nMark; }
    // The text of sub-item `sub` of a row, or NULL.
    LPCWSTR GetItemText(int index, int sub) const;

    int SetCurSel(int index, int direction = LCD_NONE, BOOL partial = FALSE, BOOL notify = TRUE);
    int MoveSelUp(int n = 1);
    int MoveSelDown(int n = 1);
    int PageUp(int n = 0);
    int PageDown(int n = 0);
    int MoveItemUp();
    int MoveItemDown();
    int SetMarkItem(int index, BOOL show);
    int SetCheck(int index, int check, BOOL redraw);
    int SetCheckState(int index, int mode, BOOL redraw);
    int GetCheck(int index) const;
    int GetCheckedItems(CEPList* out) const;
    void UpdateList(BOOL show, BOOL showSelection);
    void ReleaseList();

    HDC m_hBackDC = nullptr;
    CEDC m_edcList;
    CEDC m_edcSel;
    BOOL m_bFocus = FALSE;
    CEDC m_edcPrev;
    int m_nAnimDir = 0;
    LISTCTRLINFO m_info;
    HFONT m_hFont[3] = {};
    CERect m_rcList;
    CEPList m_columns;
    CEPList m_items;
    CEPList m_images;
    int m_nCurSel = -1;
    int m_nTop = 0;
    int m_nMark = -1;
    int m_nCheckCol = -1;
    BOOL m_bDblClk = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnKillFocus(CWnd* newWnd);
    DECLARE_MESSAGE_MAP()

private:
    struct LongText {
        CEDC strip;
        CERect cell;            // window coordinates of the cell; tag 1 selected, 2 marked
        const LCSUBITEM* sub = nullptr;
        int offset = 0;
        int hold = 0;
        bool active = false;
    };
    int VisibleRows() const { return m_info.nRows; }
    int RowHeight() const { return m_info.nRows > 0 ? m_info.rcRows[0].Height() : 0; }
    int RowAt(CPoint pt) const;
    LCCOLUMN* Column(int i) const { return static_cast<LCCOLUMN*>(m_columns.GetDataAt(i)); }
    void Notify(UINT code);
    void DrawSubItems(int row, HDC dc);
    void DrawRowBackground(int row);
    void DrawCell(const LCCOLUMN& col, const LCSUBITEM& sub, int item, int row, HDC dc, bool overlayOnly);
    void DrawSelBarSkin();
    void DrawSelBar(HDC dc, int row);
    void DrawPosBar(int sel, int count, BOOL show);
    void CopyToWindow();
    void LineScroll(int direction);
    void PageScroll(int direction, int rows);
    void CheckSelScroll();
    bool MakeLongTextImage(LongText& lt, int kind);
    void LongTextStep();
    void ClearLongText();
    void RedrawSelectedOverlay(BOOL toWindow);

    LongText m_long[2];
    int m_nLongCount = 0;
    UINT_PTR m_timerDelay = 0, m_timerStep = 0;
};
