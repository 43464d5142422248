// CWinApp: the application object, its start (AfxWinMain), command line, settings and message box.
#include "platform/afx/afxapp.h"
#include "platform/afx/afximpl.h"
#include "platform/afx/afxres.h"
#include "platform/core/process.h"
#include "platform/registry/registry.h"

namespace {
// The current application object: the CWinApp constructor sets it and the destructor clears it, so
// it is null outside that lifetime. A second CWinApp takes the place of the first.
CWinApp* gApp = nullptr;
}

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
    // A null name is not stored, which leaves the choice of a name to InitApplication.
    if (appName) {
        m_appName = appName;
        m_pszAppName = m_appName;
    }
    m_bAutoDelete = FALSE;
    gApp = this;
}

CWinApp::~CWinApp() {
    // An object that a later CWinApp has replaced must not unregister its successor.
    if (gApp == this) gApp = nullptr;
    // The main thread's handle is not the application's to close.
    m_hThread = nullptr;
}

CWinApp* AfxGetApp() { return gApp; }

CWnd* AfxGetMainWnd() {
    // When the calling thread has a thread object, its answer is final, even if null; the
    // application's window is the fallback only for threads without one.
    if (CWinThread* t = AfxGetThread()) return t->GetMainWnd();
    return gApp ? gApp->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() { return gApp ? gApp->m_hInstance : ::GetModuleHandleW(nullptr); }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }
LPCTSTR AfxGetAppName() { return gApp && gApp->m_pszAppName ? gApp->m_pszAppName : u""; }

void afx_impl::MainWindowGone(CWnd* wnd) {
    // Either branch drops the pointer so that it does not dangle. The quit message goes to the
    // calling thread's queue, so it is posted only when the window was that thread's own main
    // window.
    CWinThread* t = AfxGetThread();
    if (t && t->m_pMainWnd == wnd) {
        t->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    } else if (gApp && gApp->m_pMainWnd == wnd) {
        gApp->m_pMainWnd = nullptr;
    }
}

BOOL AfxWinInit(HINSTANCE instance, HINSTANCE, LPTSTR cmdLine, int cmdShow) {
    AfxRegisterStockClasses();
    CWinApp* app = gApp;
    // Fails unless a CWinApp was constructed before start-up, usually as a global object.
    if (!app) return FALSE;
    app->m_hInstance = instance ? instance : ::GetModuleHandleW(nullptr);
    app->m_nCmdShow = cmdShow;
    app->m_nThreadID = GetCurrentThreadId();
    // The fallback is a string literal, so m_lpCmdLine must not be written through.
    app->m_lpCmdLine = cmdLine ? cmdLine : const_cast<LPTSTR>(u"");
    return TRUE;
}

int AfxWinMain(HINSTANCE instance, HINSTANCE prev, LPTSTR cmdLine, int cmdShow) {
    CWinApp* app = AfxGetApp();
    if (!app || !AfxWinInit(instance, prev, cmdLine, cmdShow)) return -1;
    if (!app->InitApplication()) return app->ExitInstance();
    // A failed InitInstance skips the message loop: a window it already made is destroyed first,
    // then ExitInstance supplies the exit code.
    if (!app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

BOOL CWinApp::InitApplication() {
    // The application's name: its own, the title string, or the program's file name.
    if (!m_pszAppName) {
        CString t;
        if (AfxLoadString(AFX_IDS_APP_TITLE, t)) {
            m_appName = t;
        } else {
            std::u16string self = wce::SelfDevicePath();
            // Keeps what lies between the last backslash and the last dot: "\Dir\tool.v2.exe"
            // gives "tool.v2".
            auto slash = self.find_last_of(u'\\');
            std::u16string exe = slash == std::u16string::npos ? self : self.substr(slash + 1);
            auto dot = exe.find_last_of(u'.');
            if (dot != std::u16string::npos) exe.resize(dot);
            m_appName = exe.c_str();
        }
        m_pszAppName = m_appName;
    }
    if (!m_pszExeName) {
        m_exeName = m_appName;
        m_pszExeName = m_exeName;
    }
    // Shares the name's pointer instead of copying; SectionPath uses it as the settings subkey.
    if (!m_pszProfileName) m_pszProfileName = m_pszAppName;
    return TRUE;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

int CWinApp::Run() {
    if (!m_pMainWnd) {
        // Nothing to show: the program ends as the framework's programs do without a main window.
        return ExitInstance();
    }
    return CWinThread::Run();
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return CWinThread::PreTranslateMessage(msg); }

// ---- command line ----

std::vector<CString> AfxSplitCommandLine(LPCTSTR line) {
    // Quotes toggle grouping anywhere in a word and are dropped; a backslash does not escape them.
    // The flag any marks a started word, so "" yields an empty word while runs of blanks yield
    // none. For example, a x"y z" "" gives three words: a, xy z and an empty one. An unclosed
    // quote runs to the end of the line.
    std::vector<CString> words;
    if (!line) return words;
    std::u16string cur;
    bool quoted = false, any = false;
    for (const char16_t* p = line; *p; ++p) {
        char16_t c = *p;
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (any) words.emplace_back(cur.c_str());
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) words.emplace_back(cur.c_str());
    return words;
}

void CCommandLineInfo::ParseParam(LPCTSTR param, BOOL flag, BOOL) {
    // Flags arrive without their leading / or -, match in any case, and are ignored when unknown.
    if (flag) {
        CString f(param);
        if (f.CompareNoCase(u"nologo") == 0) m_bShowSplash = FALSE;
        else if (f.CompareNoCase(u"Embedding") == 0) m_bRunEmbedded = TRUE, m_bShowSplash = FALSE;
        else if (f.CompareNoCase(u"Automation") == 0) m_bRunAutomated = TRUE, m_bShowSplash = FALSE;
        return;
    }
    // The first file name wins and later ones are ignored. It turns FileNew into FileOpen but
    // leaves any other shell command alone.
    if (m_strFileName.IsEmpty()) {
        m_strFileName = param;
        if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
    }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    auto words = AfxSplitCommandLine(m_lpCmdLine);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const CString& w = words[i];
        BOOL last = i + 1 == words.size();
        // A lone "-" or "/" is passed as a plain parameter. Quotes are already gone here, so a
        // quoted "-x" still counts as a flag.
        if (w.GetLength() > 1 && (w[0] == u'/' || w[0] == u'-'))
            info.ParseParam(w.Mid(1), TRUE, last);
        else
            info.ParseParam(w, FALSE, last);
    }
}

// ---- settings ----

void CWinApp::SetRegistryKey(LPCTSTR key) {
    // A null key switches stored settings off: reads then return their defaults and writes return
    // FALSE.
    if (!key) {
        m_pszRegistryKey = nullptr;
        return;
    }
    // The copy is needed because the overload taking a string id passes a temporary.
    m_registryKey = key;
    m_pszRegistryKey = m_registryKey;
}

void CWinApp::SetRegistryKey(UINT stringId) { SetRegistryKey(AfxLoadString(stringId)); }

CString CWinApp::SectionPath(LPCTSTR section) const {
    // Key "Key", profile "App" and section "Main" give Software\Key\App\Main; a null or empty
    // section stops at App.
    CString path(u"Software\\");
    path += m_pszRegistryKey ? m_pszRegistryKey : u"";
    path += u"\\";
    path += m_pszProfileName ? m_pszProfileName : AfxGetAppName();
    if (section && *section) {
        path += u"\\";
        path += section;
    }
    return path;
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int def) {
    if (!m_pszRegistryKey || !entry) return static_cast<UINT>(def);
    // Negative values survive as bit patterns: a stored -1 returns as 4294967295, which the caller
    // must cast back to int.
    return wce::reg::GetDword(HKEY_CURRENT_USER, SectionPath(section).Str(), entry, static_cast<DWORD>(def));
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    if (!m_pszRegistryKey || !entry) return FALSE;
    return wce::reg::SetDword(HKEY_CURRENT_USER, SectionPath(section).Str(), entry, static_cast<DWORD>(value)) ==
           ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def) {
    if (!m_pszRegistryKey || !entry) return CString(def);
    auto v = wce::reg::GetString(HKEY_CURRENT_USER, SectionPath(section).Str(), entry, def ? def : u"");
    return CString(v.c_str());
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    // A null value is refused and does not delete the entry.
    if (!m_pszRegistryKey || !entry || !value) return FALSE;
    return wce::reg::SetString(HKEY_CURRENT_USER, SectionPath(section).Str(), entry, value) == ERROR_SUCCESS;
}

void CWinApp::BeginWaitCursor() {
    // Calls nest: only the outermost one saves the old cursor, and the matching last EndWaitCursor
    // restores it.
    if (m_waitCount++ == 0) m_waitOld = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void CWinApp::EndWaitCursor() {
    // A surplus call is ignored, so the count never drops below zero.
    if (m_waitCount > 0 && --m_waitCount == 0) ::SetCursor(m_waitOld);
}

// ---- message boxes ----

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
    // The main window, if there is one, owns the box; the unnamed third parameter is ignored.
    CWnd* main = AfxGetMainWnd();
    return ::MessageBoxW(main ? main->m_hWnd : nullptr, text ? text : u"", AfxGetAppName(), type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT) { return AfxMessageBox(AfxLoadString(stringId), type); }
