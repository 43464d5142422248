// CUBtn: the skinned owner-drawn button (push, check, radio, multi-image, image-list and text-list
// styles), composed in a 16-bpp back buffer over the parent's background.
#pragma once

#include <vector>

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

#ifndef MAKEWPARAM
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#endif

// A text item: copied by AddBtnText; with bOwned the button keeps its own copy of the text.
struct BTNTEXTITEM {
    LPCWSTR pszText;
    RECT rc;             // button coordinates
    DWORD dwReserved0;
    UINT uFormat;        // DrawText flags
    COLORREF crText[4];  // normal, pressed, disabled, focus
    DWORD dwReserved1;
    BOOL bOwned;
};

// An image item (also the list's images): a surface with frames stacked vertically, or a file
// decoded when the window is created.
struct BTNIMAGEITEM {
    EDC* pEDC;
    int nFrames;
    int nDrawMode;       // 1 BitBlt, 2 StretchBlt, 3 key 0xFF00FF, 4 alpha blend
    DWORD dwReserved0[2];
    BOOL bFromFile;
    LPCWSTR pszPath;
    RECT rc;             // one frame, button coordinates
    DWORD dwReserved1;
    int nKind;           // 4: frame follows the image index in style 4; 5: fixed decoration
};

// Button states (bits of m_nState).
enum : UINT { UBS_PRESSED = 1, UBS_DRAWDISABLED = 2, UBS_DISABLED = 4, UBS_CHECKED = 8, UBS_FOCUSED = 16 };
// Background entries.
enum : int { UBE_NORMAL = 0, UBE_PRESSED = 1, UBE_DISABLED = 2, UBE_FOCUS = 3 };

class CUBtn : public CButton {
public:
    CUBtn();
    ~CUBtn() override;

    virtual BOOL Create(int style, const RECT* rect, CWnd* parent, UINT id, HDC background);
    BOOL DestroyWindow() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    BOOL SetBtnEDC(int nIdx, CEDC* pEDC, int drawMode, int stretchType, int border, BOOL noBackground = FALSE);
    void SetBtnFont(HFONT normal, HFONT pressed = nullptr, HFONT disabled = nullptr, HFONT focus = nullptr);
    int AddBtnText(const BTNTEXTITEM* item);
    int AddBtnImage(const BTNIMAGEITEM* item);
    // Replaces the text of text item `index` (copied when the item owns its text).
    BOOL SetBtnText(int index, LPCWSTR text);
    // Replaces the text of text item `index`: the item's own copy, if it holds one, is freed; with
    // ownCopy 1 the item keeps a copy of the text, otherwise the caller's pointer; with redraw 1 the
    // button is redrawn on its window at once. Returns the index, or -1 (nothing changed) when no
    // text item has it.
    int SetBtnText(int index, LPCWSTR text, int ownCopy, int redraw);
    void UpdateBtn(BOOL show);
    int SelectImg(int index, BOOL redraw);
    int SetImgIdx(int index);
    int SetTextIdx(int index);
    int GetImgIdx() const { return m_nImgIdx; }
    void SetCheck(int check);
    int GetCheck() const;
    void EnableBtn(BOOL enable);
    BOOL IsBtnEnabled() const;
    void SetBtnFocus(BOOL focus);
    BOOL IsFocus() const { return (m_nState & UBS_FOCUSED) != 0; }

    int m_nStyle = 0;
    UINT m_nState = 0;
    int m_nImgIdx = 0;
    int m_nImgCount = 0;     // style 4: steps a click cycles through
    int m_nTextIdx = 0;
    HDC m_hBackDC = nullptr;
    CEDC m_edc;
    CERect m_rcBtn;
    struct Background {
        EDC* pEDC = nullptr;
        BOOL bSet = FALSE;
        int nDrawMode = 0;
        int nStretch = 0;
        int nBorder = 0;
        BOOL bNoBackground = FALSE;
    } m_bg[4];
    HFONT m_hFont[4] = {};
    BOOL m_bTracking = FALSE;
    BOOL m_bFollowWindow = FALSE;
    BOOL m_bFocusable = TRUE;
    BOOL m_bEnterOnKeyDown = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnMouseMove(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnKillFocus(CWnd* newWnd);
    DECLARE_MESSAGE_MAP()

private:
    void Notify(UINT code);
    bool Disabled() const { return (m_nState & (UBS_DISABLED | UBS_DRAWDISABLED)) != 0; }
    void DrawBackground(int entry, HDC dc);
    void DrawDisabledBackground();
    void DrawBtnImage(int state, HDC dc);
    void DrawImageItem(const BTNIMAGEITEM& it, int frame, HDC dc);
    void DrawBtnText(int state, HDC dc);
    void DrawOneText(const BTNTEXTITEM& t, int state, UINT extra, HDC dc);
    void LoadBtnImages();
    void ReleaseItems();

    std::vector<BTNTEXTITEM> m_texts;
    std::vector<BTNIMAGEITEM> m_images;
};
