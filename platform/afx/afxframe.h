// CFrameWnd (top-level frames, LoadFrame from the frame resource), CView and CFormView (a child
// window made from a dialog template inside a frame), CCreateContext.
#pragma once

#include "platform/afx/afxdlg.h"
#include "platform/afx/afxwnd.h"

// Declares frame windows and the views inside them. A CCreateContext carries the view's class
// through frame creation: Create and LoadFrame take it, OnCreateClient and CreateView receive it,
// and the frame keeps a pointer to its one active view. CFormView gets its window from a dialog
// template, yet overrides the same virtual Create as other child windows, so a caller can make it
// without knowing the difference.
class CView;
class CFrameWnd;

struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// Frame styles kept by the frame, not given to the window.
#define FWS_ADDTOTITLE 0x00008000L
// The FWS_ bits share one DWORD with the WS_ bits on the way in: LoadFrame's default style is
// 0x00CF0000 | 0x8000 = 0x00CF8000.
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    static const CRect rectDefault;
    CFrameWnd();
    ~CFrameWnd() override;

    BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
                CWnd* parent = nullptr, LPCTSTR menuName = nullptr, DWORD exStyle = 0,
                CCreateContext* context = nullptr);
    // The frame of resource `id`: its title is the first part (up to '\n') of string `id`.
    virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                           CCreateContext* context = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual void ActivateFrame(int cmdShow = -1);
    void InitialUpdateFrame(void* doc, BOOL makeVisible);
    // Stores the text only; the caption of an existing window stays as it is.
    void SetTitle(LPCTSTR title) { m_strTitle = title; }
    CString GetTitle() const { return m_strTitle; }

    CString m_strTitle;
    UINT m_nIDHelp = 0;
    DWORD m_dwFrameStyle = 0;

protected:
    // The result goes back to the window API through ON_WM_CREATE: -1 makes window creation fail,
    // 0 lets it go on.
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    CView* m_pViewActive = nullptr;
};

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;
    virtual void OnDraw(CDC* dc);
    virtual void OnInitialUpdate();
    CFrameWnd* GetParentFrame() const;

protected:
    afx_msg void OnPaint();
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    DECLARE_MESSAGE_MAP()
};

// There is no constructor without arguments here, so a derived class meant for m_pNewViewClass has
// to supply one, along with DECLARE_DYNCREATE.
class CFormView : public CView {
    DECLARE_DYNAMIC(CFormView)
public:
    explicit CFormView(UINT templateId);
    ~CFormView() override;
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnDraw(CDC* dc) override;
    UINT m_nIDHelp;

private:
    // The template's controls draw with this font, so it has to outlive them.
    HFONT m_hFont = nullptr;
};
