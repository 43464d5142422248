// CWnd: the HWND map, the framework's window procedure, creation, subclassing and destruction.
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/afx/afximpl.h"
#include "platform/core/wstr.h"

namespace {

// Ties window handles to CWnd objects and routes their messages. CreateEx or SubclassWindow binds
// an object to a handle; AfxWndProc then looks the object up, WindowProc tries the message maps
// through OnWndMsg, and whatever stays unhandled goes to the procedure kept in m_pfnSuper. On
// WM_DESTROY the object is unbound and queued, and PostNcDestroy runs once no framework procedure
// is left running on that thread. The permanent handle map is shared between threads under gMapMu,
// while the object being created, the nesting depth, the temporary objects and the queue belong to
// each thread.
std::mutex gMapMu;
std::unordered_map<HWND, CWnd*>& Permanent() {
    // Built on first use, so a window bound while another source file's statics are initialised
    // still finds a map. Callers hold gMapMu.
    static std::unordered_map<HWND, CWnd*> m;
    return m;
}

thread_local CWnd* t_wndInit = nullptr;  // the object whose window is being created
thread_local int t_depth = 0;            // framework window procedures running on this thread
thread_local std::vector<CWnd*> t_gone;  // windows destroyed, waiting for PostNcDestroy
thread_local std::map<HWND, std::unique_ptr<CWnd>>* t_temps = nullptr;
thread_local std::vector<MSG> t_current;  // the messages being handled, innermost last

void MapAdd(HWND h, CWnd* w) {
    std::lock_guard lk(gMapMu);
    Permanent()[h] = w;
}
void MapRemove(HWND h, CWnd* w) {
    std::lock_guard lk(gMapMu);
    auto it = Permanent().find(h);
    // The handle may meanwhile belong to another object, whose entry must stay.
    if (it != Permanent().end() && it->second == w) Permanent().erase(it);
}

}  // namespace

int afx_impl::ProcDepth() { return t_depth; }

// ---- CCmdTarget ----

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The null handler in the last entry ends the scan in FindMessageEntry, and the null base
    // function in the map ends the chain.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT nCode, UINT nID) const {
    // Goes from the most derived map towards the base, so a derived class's entry wins over an
    // inherited one.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->pnRegMsg) {
                // Registered messages get their number at run time, so the entry points to the
                // variable that holds it. While that is 0 the entry matches nothing, not even
                // WM_NULL.
                if (*e->pnRegMsg && *e->pnRegMsg == message) return e;
                continue;
            }
            if (e->nMessage != message) continue;
            // Only commands compare code and id: an entry for ids 100 to 110 takes 105 but not
            // 111.
            if (message == WM_COMMAND && (e->nCode != nCode || nID < e->nID || nID > e->nLastID)) continue;
            return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void*, AFX_CMDHANDLERINFO* pHandlerInfo) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (!e) return FALSE;
    // With pHandlerInfo the caller only learns that a handler exists; it is not run.
    if (pHandlerInfo) return TRUE;
    // Rebuilds wParam with the id in the low word and the code in the high word: id 3117 with
    // EN_CHANGE gives 0x03000C2D. The handler sees lParam as 0.
    AFX_MSGCALL call{WM_COMMAND, static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(nID, nCode))), 0, nID, static_cast<UINT>(nCode), 0};
    e->pfn(this, call);
    return TRUE;
}

// ---- CWnd: the map ----

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // Temporary objects only borrow their window, so they leave it alive.
    if (m_hWnd && !m_bTemporary && FromHandlePermanent(m_hWnd) == this) {
        // The window outlives no object of ours: destroy it (its WM_DESTROY reaches CWnd's handlers).
        ::DestroyWindow(m_hWnd);
        if (m_hWnd) Detach();
    }
    // The destruction above may have queued this object when it ran inside a framework procedure;
    // left there, AfxFlushDestroyed would call into a dead object.
    std::erase(t_gone, this);
    std::lock_guard lk(gMapMu);
    for (auto it = Permanent().begin(); it != Permanent().end();)
        it = it->second == this ? Permanent().erase(it) : std::next(it);
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard lk(gMapMu);
    auto it = Permanent().find(hwnd);
    return it == Permanent().end() ? nullptr : it->second;
}

// Gives a non-null object for any non-null handle. Without a permanent object it makes a temporary
// one, reused on this thread until AfxDeleteTempMaps frees it, so the pointer must not be kept
// beyond that.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    if (CWnd* w = FromHandlePermanent(hwnd)) return w;
    if (!t_temps) t_temps = new std::map<HWND, std::unique_ptr<CWnd>>;
    auto& slot = (*t_temps)[hwnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;
        slot->m_bTemporary = true;
    }
    return slot.get();
}

void AfxDeleteTempMaps() {
    if (t_temps) t_temps->clear();
    AfxDeleteTempGdiObjects();
}

BOOL CWnd::Attach(HWND hwnd) {
    // Refusing when either side is already bound keeps one object per handle and one handle per
    // object.
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    m_hWnd = hwnd;
    MapAdd(hwnd, this);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h) MapRemove(h, this);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd)) return FALSE;
    auto old = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    // Storing AfxWndProc as its own m_pfnSuper would make DefWindowProc call back into it without
    // end.
    if (old == &CWnd::AfxWndProc) {
        // A window of one of the framework's classes: its default handling is the class's own.
        m_pfnSuper = afx_impl::ClassProcOf(hwnd);
    } else {
        m_pfnSuper = old;
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc));
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND h = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    if (!h) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SubclassWindow(h);
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    auto cur = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC));
    // The old procedure goes back only while AfxWndProc is still the current one, so a later
    // subclassing is not cut off. A window of a framework class keeps AfxWndProc, which serves
    // windows without an object through ClassProcOf.
    if (cur == &CWnd::AfxWndProc && m_pfnSuper && m_pfnSuper != afx_impl::ClassProcOf(m_hWnd))
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- the window procedure ----

LRESULT CALLBACK CWnd::AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd && t_wndInit) {
        // The first message of a window CWnd::CreateEx is making: bind it now.
        wnd = t_wndInit;
        // Cleared at once, so a window created while this message is handled does not bind to the
        // same object. CreateEx also reads the change as proof of binding.
        t_wndInit = nullptr;
        wnd->m_hWnd = hwnd;
        MapAdd(hwnd, wnd);
        if (!wnd->m_pfnSuper) wnd->m_pfnSuper = afx_impl::ClassProcOf(hwnd);
    }
    if (!wnd) {
        WNDPROC proc = afx_impl::ClassProcOf(hwnd);
        return proc ? proc(hwnd, message, wParam, lParam) : ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    ++t_depth;
    // Kept for Default, which repeats the message with its original parameters. It is a stack
    // because handlers can send further messages.
    t_current.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    LRESULT r = wnd->WindowProc(message, wParam, lParam);
    t_current.pop_back();
    // The object is read here after its handlers have run, so a WM_DESTROY handler must not delete
    // it; PostNcDestroy is the place for that.
    if (message == WM_DESTROY && wnd->m_hWnd == hwnd) {
        // WM_DESTROY is a window's last message here: unbind it, PostNcDestroy follows.
        wnd->Detach();
        t_gone.push_back(wnd);
    }
    --t_depth;
    // Only the outermost call flushes, because PostNcDestroy may delete an object that an inner
    // call is still using.
    if (t_depth == 0) AfxFlushDestroyed();
    return r;
}

void CWnd::AfxFlushDestroyed() {
    while (!t_gone.empty()) {
        CWnd* w = t_gone.front();
        // Removed before the call, since PostNcDestroy may delete the object or destroy more
        // windows and change the queue.
        t_gone.erase(t_gone.begin());
        afx_impl::MainWindowGone(w);
        w->PostNcDestroy();
    }
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // Outside any framework procedure there is no message to repeat, so the result is 0.
    if (t_current.empty()) return 0;
    const MSG& m = t_current.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// FALSE means nothing handled the message, and WindowProc then passes it to DefWindowProc.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT r = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *result = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        if (!OnNotify(wParam, lParam, &r)) return FALSE;
        *result = r;
        return TRUE;
    }
    UINT ctlColor = 0;
    UINT key = message;
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        // The colour messages are consecutive and share one map key; the offset tells the handler
        // which kind came, from 0 for a message box to 6 for a static control.
        ctlColor = message - WM_CTLCOLORMSGBOX;
        key = AFX_WM_CTLCOLOR;
    }
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(key, 0, 0);
    // Without a shared colour handler, an entry for the exact message still counts.
    if (!e && key != message) e = FindMessageEntry(message, 0, 0);
    if (!e && message == WM_DRAWITEM) {
        // An owner-drawn child with an object of its own draws itself.
        auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        if (CWnd* child = dis ? FromHandlePermanent(dis->hwndItem) : nullptr) {
            child->DrawItem(dis);
            *result = TRUE;
            return TRUE;
        }
        return FALSE;
    }
    if (!e) return FALSE;
    AFX_MSGCALL call{message, wParam, lParam, ctlColor, 0, 0};
    e->pfn(this, call);
    *result = call.result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* msg) {
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = FromHandlePermanent(h))
            if (w->PreTranslateMessage(msg)) return TRUE;
        // Stops after the first window that is not a child: GetParent of a popup gives its owner,
        // which would otherwise be offered the message too.
        if (h == hWndStop || !(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return FALSE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        ::SendMessageW(c, message, wParam, lParam);
        // A child without an object of its own gets a temporary one for the descent.
        if (deep) FromHandle(c)->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

// ---- creation and destruction ----

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) cs.lpszClass = u"AfxWnd";
    return TRUE;
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
    // CreateWindowExW takes a child's id in the menu argument; without WS_CHILD the id is dropped.
    HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, menu, param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    if (m_hWnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    AfxRegisterStockClasses();
    // CREATESTRUCT lists height before width and y before x.
    CREATESTRUCT cs{param, nullptr, idOrMenu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                    className, exStyle};
    if (!PreCreateWindow(cs)) {
        // Lets an object that deletes itself in PostNcDestroy do so even though no window was
        // made; nothing may touch its members afterwards.
        PostNcDestroy();
        return FALSE;
    }
    // Creations can nest, so the pending object of an outer one is put back afterwards.
    CWnd* outer = t_wndInit;
    t_wndInit = this;
    m_pfnSuper = nullptr;
    HWND h = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                               cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Still this object means no message of the new window passed through AfxWndProc.
    bool bound = t_wndInit != this;
    t_wndInit = outer;
    if (!h) {
        // Creation can fail after binding, for example when a creation message is refused, and the
        // dead handle must not stay in the map.
        if (bound && m_hWnd) Detach();
        return FALSE;
    }
    // A class of the program's own (not the framework's): its creation messages went to its own
    // procedure; from now on the object sees every message.
    if (!bound) SubclassWindow(h);
    return m_hWnd == h;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    HWND h = m_hWnd;
    BOOL ok = ::DestroyWindow(h);
    if (m_hWnd == h && !::IsWindow(h)) {
        // The window did not pass through the framework's procedure on its way out.
        Detach();
        t_gone.push_back(this);
    }
    // Inside a framework procedure the outermost AfxWndProc does this instead. PostNcDestroy may
    // delete this object, so only the local result is used afterwards.
    if (t_depth == 0) AfxFlushDestroyed();
    return ok;
}

void CWnd::PostNcDestroy() {}

// ---- modal loops ----

int CWnd::RunModalLoop(DWORD) {
    m_nFlags |= WF_CONTINUEMODAL | WF_MODALLOOP;
    MSG msg;
    while (ContinueModal()) {
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            // WM_QUIT ends the loop and is left for the outer loop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            if (m_nFlags & WF_CONTINUEMODAL) EndModalLoop(-1);
            break;
        }
        // This is the wake-up posted by EndModalLoop; going round again lets the loop condition
        // see the cleared flag.
        if (msg.message == WM_NULL && msg.hwnd == m_hWnd) continue;
        if (!WalkPreTranslateTree(m_hWnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // The window may have been destroyed during dispatch; the loop would otherwise wait on for
        // one that no longer exists.
        if (!m_hWnd || !::IsWindow(m_hWnd)) break;
    }
    m_nFlags &= ~static_cast<DWORD>(WF_MODALLOOP);
    return m_nModalResult;
}

void CWnd::EndModalLoop(int result) {
    m_nModalResult = result;
    // A second call only replaces the result and posts no further wake-up.
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~static_cast<DWORD>(WF_CONTINUEMODAL);
        // Wakes the loop if it waits for a message.
        if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    }
}
