// CWinThread: worker threads over CreateThread (suspended start, auto-delete) and the message
// loop of user-interface threads.
#include "platform/afx/afxapp.h"
#include "platform/afx/afximpl.h"

namespace {
// The object whose ThreadEntry is running on this thread. It stays null on threads started any
// other way, including the application's main thread.
thread_local CWinThread* t_thread = nullptr;
}

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
    if (m_hThread) ::CloseHandle(m_hThread);
    // This clears the pointer only when the object dies on its own thread, since other threads see
    // their own copy of t_thread.
    if (t_thread == this) t_thread = nullptr;
}

CWinThread* AfxGetThread() {
    if (t_thread) return t_thread;
    // The main thread is recognised by its id and gets the application object; an unknown thread
    // gets null.
    return AfxGetApp() && AfxGetApp()->m_nThreadID == GetCurrentThreadId() ? AfxGetApp() : nullptr;
}

// Body of every thread started by CWinThread::CreateThread. A worker runs its procedure; a
// user-interface thread runs InitInstance and then Run, or goes straight to ExitInstance when
// InitInstance returns FALSE. Delete comes last because self may no longer exist after it, which
// is why the exit code is kept in a local.
DWORD CWinThread::ThreadEntry(LPVOID p) {
    auto* self = static_cast<CWinThread*>(p);
    t_thread = self;
    DWORD code;
    if (self->m_pfnThreadProc) {
        code = self->m_pfnThreadProc(self->m_pThreadParams);
    } else if (self->InitInstance()) {
        code = static_cast<DWORD>(self->Run());
    } else {
        code = static_cast<DWORD>(self->ExitInstance());
    }
    AfxDeleteTempMaps();
    t_thread = nullptr;
    self->Delete();
    return code;
}

void CWinThread::Delete() {
    if (m_bAutoDelete) delete this;
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES sa) {
    // One object starts one thread: the handle stays set until the destructor, even after the
    // thread has ended.
    if (m_hThread) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Always made suspended so that the handle and id are in place before the thread runs.
    DWORD id = 0;
    m_hThread = ::CreateThread(sa, stackSize, &CWinThread::ThreadEntry, this, CREATE_SUSPENDED, &id);
    if (!m_hThread) return FALSE;
    m_nThreadID = id;
    if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
    return TRUE;
}

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Thread messages travel through the thread's main window.
    if (!m_pMainWnd || !m_pMainWnd->m_hWnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ::PostMessageW(m_pMainWnd->m_hWnd, message, wParam, lParam);
}

// The thread is created suspended whatever the flags say, so that its priority is set before it
// runs. A caller that wants to keep an auto-deleting object passes CREATE_SUSPENDED, clears
// m_bAutoDelete and then resumes the thread.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES sa) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* t = new CWinThread(proc, param);
    if (!t->CreateThread(flags | CREATE_SUSPENDED, stackSize, sa)) {
        // No thread will run to free the object, so auto-delete is forced on to make Delete
        // release it.
        t->m_bAutoDelete = TRUE;
        t->Delete();
        return nullptr;
    }
    t->SetThreadPriority(priority);
    if (!(flags & CREATE_SUSPENDED)) t->ResumeThread();
    return t;
}

CWinThread* AfxBeginThread(const CRuntimeClass* cls, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES sa) {
    // This check is what makes the static_cast below valid. CreateObject can still return null for
    // a class that is not creatable.
    if (!cls || !cls->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* t = static_cast<CWinThread*>(cls->CreateObject());
    if (!t) return nullptr;
    if (!t->CreateThread(flags | CREATE_SUSPENDED, stackSize, sa)) {
        delete t;
        return nullptr;
    }
    t->SetThreadPriority(priority);
    if (!(flags & CREATE_SUSPENDED)) t->ResumeThread();
    return t;
}

// ThreadEntry never gets control back after ExitThread, so its cleanup is repeated here. Reading
// t_thread instead of calling AfxGetThread keeps the application object from being deleted.
void AfxEndThread(UINT exitCode, BOOL deleteObject) {
    CWinThread* t = t_thread;
    AfxDeleteTempMaps();
    if (t) {
        t_thread = nullptr;
        if (deleteObject) t->Delete();
    }
    ::ExitThread(exitCode);
}

// A user-interface thread must override this and return TRUE, or it ends without reaching Run.
BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() {
    AfxDeleteTempMaps();
    // After Run this is the wParam of WM_QUIT, the code given to PostQuitMessage.
    return static_cast<int>(m_msgCur.wParam);
}

BOOL AfxPreTranslateMessage(MSG* msg) {
    if (CWinThread* t = AfxGetThread()) return t->PreTranslateMessage(msg);
    return CWnd::WalkPreTranslateTree(nullptr, msg);
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    if (!msg->hwnd) return FALSE;
    CWnd* main = GetMainWnd();
    if (CWnd::WalkPreTranslateTree(main ? main->m_hWnd : nullptr, msg)) return TRUE;
    // The main window sees the messages of the thread's other top-level windows last, unless a
    // modal window has disabled it.
    if (main && main->m_hWnd && ::IsWindowEnabled(main->m_hWnd)) {
        CWnd* top = CWnd::FromHandle(msg->hwnd)->GetTopLevelParent();
        if (top && top->m_hWnd != main->m_hWnd) return main->PreTranslateMessage(msg);
    }
    return FALSE;
}

BOOL CWinThread::PumpMessage() {
    // GetMessageW returns 0 for WM_QUIT. The message is kept in a member because Run and
    // ExitInstance read it afterwards.
    if (!::GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageW(&m_msgCur);
    }
    return TRUE;
}

BOOL AfxPumpMessage() {
    if (CWinThread* t = AfxGetThread()) return t->PumpMessage();
    MSG m;
    if (!::GetMessageW(&m, nullptr, 0, 0)) return FALSE;
    if (!AfxPreTranslateMessage(&m)) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
    return TRUE;
}

// Returning FALSE says that no idle work is left, which ends the idle loop in Run until it is
// armed again.
BOOL CWinThread::OnIdle(LONG count) {
    if (count == 0 && afx_impl::ProcDepth() == 0) AfxDeleteTempMaps();
    return FALSE;
}

int CWinThread::Run() {
    bool idle = true;
    LONG idleCount = 0;
    for (;;) {
        MSG peek;
        // While the queue is empty, OnIdle is called with 0, 1, 2 and so on, until it returns
        // FALSE or a message arrives. PumpMessage then blocks.
        while (idle && !::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE))
            if (!OnIdle(idleCount++)) idle = false;
        if (!PumpMessage()) return ExitInstance();
        // WM_TIMER and WM_NULL do not arm idle work again, so a ticking timer does not set it off
        // on each tick.
        if (m_msgCur.message != WM_TIMER && m_msgCur.message != WM_NULL) {
            idle = true;
            idleCount = 0;
        }
    }
}
