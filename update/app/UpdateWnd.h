// The update program's step windows: the base CEUpdateWnd and the start, continue (progress), done
// and two error windows, each a full-screen child of the frame drawing from memory DCs.
#pragma once

#include <atomic>
#include <string>

#include "platform/afx/afxwin.h"
#include "update/app/EBitmapButton.h"
#include "update/app/MemoryDC.h"

// Window ids and the buttons they report with WM_CTRL_NOTIFY (wParam window, lParam button).
inline constexpr UINT IDW_UPDATE_START = 10001;
inline constexpr UINT IDW_UPDATE_CONTINUE = 10002;
inline constexpr UINT IDW_UPDATE_DONE = 10003;
inline constexpr UINT IDW_UPDATE_ERROR = 10005;
inline constexpr UINT IDC_UPDATE_CANCEL = 1001;
inline constexpr UINT IDC_UPDATE_OK = 1002;

// Bitmap resources of the screens.
inline constexpr UINT IDB_BAR_EMPTY = 132;
inline constexpr UINT IDB_CONTINUE = 135;
inline constexpr UINT IDB_DONE = 136;
inline constexpr UINT IDB_FAILED = 137;
inline constexpr UINT IDB_DATA_ERROR = 138;
inline constexpr UINT IDB_BACKGROUND = 139;
inline constexpr UINT IDB_BAR_FULL = 142;
inline constexpr UINT IDB_START = 143;
inline constexpr UINT IDB_EXIT_BUTTON = 146;
inline constexpr UINT IDB_CANCEL_BUTTON = 154;
inline constexpr UINT IDB_START_BUTTON = 155;

// CreateStep comes first, because Init measures the client area of the existing window. A derived
// window changes its look by drawing into m_dcScreen and invalidating; the paint handlers here
// serve them all.
class CEUpdateWnd : public CWnd {
public:
    BOOL CreateStep(LPCWSTR name, CWnd* parent, UINT id);
    virtual void Init(HINSTANCE module, UINT id);
    // The base version only requests a repaint; an override may first draw into m_dcScreen.
    virtual void Redraw(BOOL erase);

    // The picture without changing parts, from which Init fills the screen copy.
    CMemoryDC m_dcBackground;
    // What OnPaint shows. While its handle is null, nothing is painted.
    CMemoryDC m_dcScreen;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

// Returns the user's choice to the frame as a posted message, so the frame acts on it after the
// handler here has returned.
class CEUpdateStartWnd : public CEUpdateWnd {
public:
    void Init(HINSTANCE module, UINT id) override;
    void Redraw(BOOL erase) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnBnClickedCancle();

    HWND m_hSavedFocus = nullptr;
    CEBitmapButton m_btnStart;
    // Installed system's version text; Redraw draws it in the upper box.
    std::u16string m_strSysVer;
    // Version text drawn in the lower box, 30 pixels further down.
    std::u16string m_strDatVer;
    CEBitmapButton m_btnCancel;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CEUpdateContinueWnd : public CEUpdateWnd {
public:
    // Hides the base's CreateStep, which is not virtual: a call through a CEUpdateWnd pointer or
    // reference runs the base's version instead of this one.
    BOOL CreateStep(LPCWSTR name, CWnd* parent, UINT id);
    void Init(HINSTANCE module, UINT id) override;
    void Redraw(BOOL erase) override;

    BOOL SetPos(int pos);
    BOOL SetMax(int max);
    int GetPos() const { return m_nPos; }
    BOOL DrawProgress(BOOL onScreen);

    // The percentage DrawProgress writes for a position on a bar from 0 to max.
    static int PercentText(int pos, int max);
    // Static like PercentText, so both results depend on the two arguments alone and can be
    // checked without a window.
    static int BarWidth(int pos, int max);

    // The three bar values are atomic, so one thread can set them while another reads without a
    // lock. Each is atomic only by itself: a reader may see a new maximum with an old position.
    std::atomic<int> m_nMin{0};
    std::atomic<int> m_nMax{1000};
    std::atomic<int> m_nPos{0};
    CMemoryDC m_dcBarFull;
    CMemoryDC m_dcBarEmpty;
    HFONT m_hPercentFont = nullptr;

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class CEUpdateDoneWnd : public CEUpdateWnd {
public:
    void Init(HINSTANCE module, UINT id) override;
    void DrawDoneWndText();
    void CreateCountTextBG();

    HFONT m_hCountFont = nullptr;
    HGDIOBJ m_hOldFont = nullptr;
    CMemoryDC m_dcPatch;
    CMemoryDC m_dcCount[5];
    int m_nCount = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// Both error windows: one picture and one exit button.
class CEUpdateErrWnd : public CEUpdateWnd {
public:
    // The picture is fixed at construction, which lets the two derived classes differ in nothing
    // but the resource id they pass.
    explicit CEUpdateErrWnd(UINT picture) : m_nPicture(picture) {}
    void Init(HINSTANCE module, UINT id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CEBitmapButton m_btnExit;

private:
    UINT m_nPicture;
};

// Passes picture 138 where CEUpdateFailedWnd passes 137; buttons and behaviour are those of
// CEUpdateErrWnd.
class CEUpdateDataErrWnd : public CEUpdateErrWnd {
public:
    CEUpdateDataErrWnd() : CEUpdateErrWnd(IDB_DATA_ERROR) {}
};

class CEUpdateFailedWnd : public CEUpdateErrWnd {
public:
    CEUpdateFailedWnd() : CEUpdateErrWnd(IDB_FAILED) {}
};
