// CWinThread (worker and user-interface threads, AfxBeginThread) and CWinApp (the application
// object: start-up, command line, message loop, registry key, main window).
#pragma once

#include "platform/afx/afxwnd.h"
#include <vector>

#include "platform/core/sync.h"
#include "platform/core/threads.h"

using AFX_THREADPROC = UINT (*)(LPVOID param);

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC proc, LPVOID param);
    ~CWinThread() override;

    // Starts the thread (suspended with CREATE_SUSPENDED); FALSE when it cannot be made.
    BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
    DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
    DWORD SuspendThread() { return ::SuspendThread(m_hThread); }
    BOOL SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
    int GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    operator HANDLE() const { return m_hThread; }

    // ---- user-interface threads ----
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG count);
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
    virtual void Delete();

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;  // deleted when the thread ends
    CWnd* m_pMainWnd = nullptr;
    MSG m_msgCur{};

    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

private:
    static DWORD ThreadEntry(LPVOID self);
};

// A worker thread running proc(param); the object deletes itself when the thread ends unless
// m_bAutoDelete is cleared before the thread runs (create it suspended for that).
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
// A user-interface thread of a CWinThread class made with DECLARE_DYNCREATE.
CWinThread* AfxBeginThread(const CRuntimeClass* cls, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD flags = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
CWinThread* AfxGetThread();
void AfxEndThread(UINT exitCode, BOOL deleteObject = TRUE);

// Command-line words as the application sees them.
class CCommandLineInfo : public CObject {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };
    CCommandLineInfo() = default;
    // Called for each word: a flag ("/x" or "-x", without its mark) or a parameter.
    virtual void ParseParam(LPCTSTR param, BOOL flag, BOOL last);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    CString m_strFileName;  // the first parameter
    CString m_strPrinterName, m_strDriverName, m_strPortName;
};

// Splits a command line into words: blanks separate them, double quotes group blanks into a word.
std::vector<CString> AfxSplitCommandLine(LPCTSTR line);

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    int ExitInstance() override;
    int Run() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void ParseCommandLine(CCommandLineInfo& info);
    // Settings go under HKEY_CURRENT_USER\Software\<key>\<application name>.
    void SetRegistryKey(LPCTSTR key);
    void SetRegistryKey(UINT stringId);
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int def);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def = nullptr);
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    HCURSOR LoadStandardCursor(LPCTSTR id) const { return ::LoadCursorW(nullptr, id); }
    HCURSOR LoadCursor(UINT id) const { return ::LoadCursorW(m_hInstance, MAKEINTRESOURCEW(id)); }
    void BeginWaitCursor();
    void EndWaitCursor();

    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;  // the words after the program's name
    int m_nCmdShow = SW_SHOW;
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    LPCTSTR m_pszExeName = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    CString m_appName, m_registryKey, m_exeName, m_cmdLine;
    HCURSOR m_waitOld = nullptr;
    int m_waitCount = 0;
    CString SectionPath(LPCTSTR section) const;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
LPCTSTR AfxGetAppName();
// Sets the application's instance, command line and name; done by AfxWinMain.
BOOL AfxWinInit(HINSTANCE instance, HINSTANCE prev, LPTSTR cmdLine, int cmdShow);
// The program's start: InitApplication, InitInstance, then Run (or ExitInstance when InitInstance
// fails). Returns the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE prev, LPTSTR cmdLine, int cmdShow);
// A message box owned by the main window, captioned with the application's name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = UINT(-1));
// Gives a message to the thread's PreTranslateMessage chain; TRUE when it was taken.
BOOL AfxPreTranslateMessage(MSG* msg);
BOOL AfxPumpMessage();
