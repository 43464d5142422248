// CFrameWnd, CView and CFormView.
#include "platform/afx/afxapp.h"
#include "platform/afx/afxframe.h"
#include "platform/afx/afximpl.h"

// ---- CFrameWnd ----

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_SETFOCUS()
    ON_WM_SIZE()
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

// The class name may be null; PreCreateWindow then supplies one. The context is handed to CreateEx
// as the creation parameter, which OnCreate reads back to build the view.
BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CWnd* parent, LPCTSTR,
                       DWORD exStyle, CCreateContext* context) {
    m_strTitle = title;
    // The FWS_ bits mean something to the framework only, so they are kept in m_dwFrameStyle and
    // stripped from the style before the window is made.
    m_dwFrameStyle = style & (FWS_ADDTOTITLE | FWS_PREFIXTITLE | FWS_SNAPTOBARS);
    style &= ~static_cast<DWORD>(FWS_ADDTOTITLE | FWS_PREFIXTITLE | FWS_SNAPTOBARS);
    // The default rectangle's sides are CW_USEDEFAULT (INT_MIN): its width and height are not
    // computed from them (0 - INT_MIN overflows) but passed on as CW_USEDEFAULT.
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = CW_USEDEFAULT, h = CW_USEDEFAULT;
    // Only the left side is tested, so a rectangle with a real left must have three other real
    // sides. For example, (10, 20, 110, 70) becomes x 10, y 20, width 100, height 50.
    if (rect.left != CW_USEDEFAULT) {
        x = rect.left;
        y = rect.top;
        w = rect.right - rect.left;
        h = rect.bottom - rect.top;
    }
    return CreateEx(exStyle, className, title, style, x, y, w, h, parent ? parent->m_hWnd : nullptr, nullptr,
                    context);
}

// The string with the frame's id supplies the title, up to its first newline: "Editor\nDocument"
// gives "Editor", and a string without a newline is used whole.
BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDHelp = id;
    CString full, title;
    AfxLoadString(id, full);
    int nl = full.Find(u'\n');
    title = nl >= 0 ? full.Left(nl) : full;
    return Create(nullptr, title, style, rectDefault, parent, nullptr, 0, context);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) cs.lpszClass = u"AfxFrameOrView";
    return TRUE;
}

// The frame frees itself once its window is gone. It must therefore be allocated with new, and no
// pointer to it may be used after the window is destroyed.
void CFrameWnd::PostNcDestroy() { delete this; }

// A command goes to the active view first, then to the frame's own map, then to the application.
// The first one to return TRUE ends the search, so a view can override a frame or application
// handler for the same id.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Returning -1 makes the window creation fail, so a frame whose view cannot be built is not left
// open without it. The creation parameter is cast unchecked: it must be a CCreateContext or null.
int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    return OnCreateClient(cs, static_cast<CCreateContext*>(cs ? cs->lpCreateParams : nullptr)) ? 0 : -1;
}

// A frame created without a view class is valid and simply has no view.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    if (context && context->m_pNewViewClass) return CreateView(context) != nullptr;
    return TRUE;
}

// The class check makes the cast of the new object to CWnd valid. Deriving from CWnd is enough to
// be created here, but only a CView can become the active view.
CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
    if (!context || !context->m_pNewViewClass || !context->m_pNewViewClass->IsDerivedFrom(RUNTIME_CLASS(CWnd))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* view = static_cast<CWnd*>(context->m_pNewViewClass->CreateObject());
    if (!view) return nullptr;
    CRect rc;
    GetClientRect(&rc);
    if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, rc, this, id, context)) {
        // A view that failed to create deletes itself in PostNcDestroy when it had a window.
        if (!view->m_hWnd) delete view;
        return nullptr;
    }
    // The first view created becomes the active one; later ones do not displace it and need
    // SetActiveView.
    if (view->IsKindOf(RUNTIME_CLASS(CView)) && !m_pViewActive) m_pViewActive = static_cast<CView*>(view);
    return view;
}

void CFrameWnd::SetActiveView(CView* view, BOOL) {
    m_pViewActive = view;
    if (view && view->m_hWnd) view->SetFocus();
}

void CFrameWnd::ActivateFrame(int cmdShow) {
    // With -1 a frame already visible is shown as it stands, while a hidden one is shown at its
    // normal size.
    if (cmdShow == -1) cmdShow = IsWindowVisible() ? SW_SHOW : SW_SHOWNORMAL;
    ShowWindow(cmdShow);
    BringWindowToTop();
}

void CFrameWnd::InitialUpdateFrame(void*, BOOL makeVisible) {
    // The view is updated before the frame is shown, so its content is ready for the first paint.
    if (m_pViewActive) m_pViewActive->OnInitialUpdate();
    if (makeVisible) ActivateFrame();
}

void CFrameWnd::OnClose() { DestroyWindow(); }

void CFrameWnd::OnDestroy() {
    // A parent gets WM_DESTROY before its children do, and a view deletes itself when its window
    // goes. Clearing the pointer now keeps later commands, focus and size messages from reaching a
    // freed view.
    m_pViewActive = nullptr;
    CWnd::OnDestroy();
}

// Focus given to the frame is passed on to the view, so that keystrokes arrive there.
void CFrameWnd::OnSetFocus(CWnd* old) {
    if (m_pViewActive && m_pViewActive->m_hWnd)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(old);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (m_pViewActive && m_pViewActive->m_hWnd) m_pViewActive->MoveWindow(0, 0, cx, cy);
}

// ---- CView ----

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_PAINT()
    ON_WM_CREATE()
END_MESSAGE_MAP()

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) cs.lpszClass = u"AfxFrameOrView";
    return TRUE;
}

// Like the frame, a view must be allocated with new, because it deletes itself after its window is
// destroyed.
void CView::PostNcDestroy() { delete this; }
void CView::OnDraw(CDC*) {}
void CView::OnInitialUpdate() { Invalidate(); }

int CView::OnCreate(LPCREATESTRUCT cs) { return CWnd::OnCreate(cs); }

void CView::OnPaint() {
    // The paint DC must outlive OnDraw: its constructor calls BeginPaint and its destructor
    // EndPaint, which marks the area as painted.
    CPaintDC dc(this);
    OnDraw(&dc);
}

// The search starts at the parent, not at the view itself, and stops at the nearest frame, so
// nested frames resolve to the inner one. The result is null when no ancestor is a frame.
CFrameWnd* CView::GetParentFrame() const {
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (p->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(p);
    return nullptr;
}

// ---- CFormView ----

IMPLEMENT_DYNAMIC(CFormView, CView)

CFormView::CFormView(UINT templateId) : m_nIDHelp(templateId) {}

CFormView::~CFormView() {
    if (m_hWnd) DestroyWindow();
    if (m_hFont) ::DeleteObject(m_hFont);
}

// The layout comes from the dialog template whose id was given to the constructor. The class name,
// title, rectangle and context are not used.
BOOL CFormView::Create(LPCTSTR, LPCTSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id, CCreateContext*) {
    const AfxDlgTemplate* tpl = AfxFindDialogTemplate(m_nIDHelp);
    if (!tpl || !parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The template is copied because the found one is const and shared; the copy becomes a
    // borderless child in place of a popup with a caption.
    AfxDlgTemplate child = *tpl;
    child.style = (tpl->style & ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU)) | WS_CHILD;
    if (!AfxCreateFromTemplate(this, child, parent->m_hWnd, true, &m_hFont, id)) return FALSE;
    (void)rect;
    if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CFormView::PreTranslateMessage(MSG*) { return FALSE; }
void CFormView::OnDraw(CDC*) {}
