// CUpdateApp: single instance, relocation to "\VxUpdate.exe" with its library, and the frame.
#include "update/app/UpdateApp.h"

#include <cstdio>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/wstr.h"
#include "platform/devices/trust/trust.h"
#include "update/app/MainFrame.h"
#include "update/app/UpdateDoc.h"
#include "update/app/UpdateFiles.h"

using namespace hu::update;

namespace {
// Keeps the program to one instance, moves it from the card into the object store and opens the
// frame. A run from the card copies itself and the library, then starts the store copy with the
// page count and recovery flag on its command line. That second run recognises its own path, skips
// the copying, reads the line and creates the frame. If a copy fails, the run from the card
// carries on and creates the frame itself.
HANDLE gMutex = nullptr;
constexpr UINT IDR_UPDATE_FRAME = 128;
constexpr DWORD kRelocationStoreBytes = 7168000;

// The first non-option word of a command line.
std::u16string FirstWord(LPCWSTR line) {
    std::u16string w;
    if (!line) return w;
    while (*line == u' ' || *line == u'\t') ++line;
    // An option as the first word gives an empty result, even when a plain word follows it.
    if (*line == u'/' || *line == u'-') return w;
    while (*line && *line != u' ' && *line != u'\t') w += *line++;
    return w;
}

// Copies a card file into the object store, with its signature beside it.
bool CopyWithSignature(const std::u16string& from, const std::u16string& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return false;
    const std::u16string sigFrom = from + u".sig", sigTo = to + u".sig";
    // A missing signature does not fail the copy, but one left at the target by an earlier copy
    // must go: it would otherwise sit beside a file it does not belong to.
    if (!CopyFileW(sigFrom.c_str(), sigTo.c_str(), FALSE)) DeleteFileW(sigTo.c_str());
    return true;
}

constexpr char16_t kStoreProgram[] = u"\\VxUpdate.exe";
}  // namespace

CUpdateApp& UpdateApp() { return *static_cast<CUpdateApp*>(AfxGetApp()); }

CUpdateApp::CUpdateApp() : CWinApp(u"Update") {}

// 1500 pages with recovery give "1500,Recovery". The word must contain no blank, because FirstWord
// stops at one.
std::u16string CUpdateApp::RestartCommandLine(int storePages, BOOL recovery) {
    std::u16string s = Wide(std::to_string(storePages));
    if (recovery) s += u",Recovery";
    return s;
}

// An empty word leaves both outputs as they were. "1500,Recovery" sets 1500 and TRUE, while "1500"
// sets the pages alone and never clears the flag. A bare "Recovery" has no digits and gives 0
// pages; InitInstance has already set the flag for it.
void CUpdateApp::ParseRestartWord(const std::u16string& word, int* storePages, BOOL* recovery) {
    if (word.empty()) return;
    const std::size_t comma = word.find(u',');
    if (comma != std::u16string::npos && comma > 0) {
        *storePages = _wtol(word.substr(0, comma).c_str());
        if (word.substr(comma + 1) == u"Recovery") *recovery = TRUE;
    } else {
        *storePages = _wtol(word.c_str());
    }
}

// Only the marker's presence counts; its contents are not read.
BOOL CUpdateApp::FindPartitionResizeFile() {
    HANDLE h = CreateFileW(u"\\SDMMC\\CheckResize.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(h);
    return TRUE;
}

BOOL CUpdateApp::InitInstance() {
    gMutex = CreateMutexW(nullptr, FALSE, u"MutexVxUpdate");
    // Read at once, before another call can overwrite the code that tells a new mutex from an
    // existing one.
    const DWORD created = GetLastError();
    const DWORD wait = WaitForSingleObject(gMutex, 0);
    // The mutex's last owner ended without releasing it, so this copy takes over although the
    // mutex already existed.
    if (wait == WAIT_ABANDONED) {
        UpdTrace("InitInstance/WAIT_ABANDONED");
    } else if (created == ERROR_ALREADY_EXISTS) {
        // Setting the handle's low bit is the Windows CE idiom for also bringing the window's
        // owned windows forward.
        if (HWND other = ::FindWindowW(nullptr, u"VxUpdate"))
            ::SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(other) | 1));
        UpdTrace("InitInstance RETURN");
        return FALSE;
    }
    const std::u16string word = FirstWord(m_lpCmdLine);
    if (word == u"Recovery") m_bStartRecoveryAgent = TRUE;

    WCHAR module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::u16string self(module);
    const std::size_t slash = self.rfind(u'\\');
    // "\VxUpdate.exe" has its last backslash at 0, "\SDMMC\VxUpdate.exe" at 6.
    const bool fromRoot = slash == 0;
    UpdTrace(fromRoot ? "ObjectStore Run !" : "SD Mem Run !");

    // A program in the root under another name also comes in here, but it only copies the library
    // and is not restarted.
    if (self != kStoreProgram) {
        CUpdateDoc doc;
        const DWORD r = doc.ResizeObjectStore(kRelocationStoreBytes);
        UpdTrace("ResizeObjectStore [0x%08X]", r);
        // The program relocates as the bytes its trust check sealed, never the card's file as it is by
        // then: checked once, copied from the check's copy and started from it.
        wce::CheckedCardProgram checked;
        if (!fromRoot) {
            checked = wce::CheckCardProgram(self.c_str());
            if (!checked || !wce::CopyCheckedCardProgram(checked, kStoreProgram)) {
                UpdTrace("CP Err!!! UPdate.exe GetLastError[%u]", GetLastError());
                m_bStoreCopyOK = FALSE;
            }
        }
        if (!CopyWithSignature(u"\\SDMMC\\VxUpdate.dll", u"\\VxUpdate.dll")) {
            UpdTrace("CP Err!!! UPdate.dll GetLastError[%u]", GetLastError());
            m_bStoreCopyOK = FALSE;
        }
        // Handed on to the restarted copy, whose frame uses it in OnDestroy to set the memory
        // division.
        m_nStorePages = static_cast<int>(doc.m_dwStorePages);
        if (!fromRoot) {
            // Must come before the restart: the new copy would otherwise find the mutex in
            // existence and leave at once.
            CloseHandle(gMutex);
            gMutex = nullptr;
            if (m_bStoreCopyOK) {
                UpdTrace("EXE UPdate");
                const std::u16string cmd = RestartCommandLine(m_nStorePages, m_bStartRecoveryAgent);
                HANDLE process = nullptr;
                if (wce::StartCheckedCardProgram(checked, cmd.c_str(), &process, nullptr, kStoreProgram))
                    CloseHandle(process);
                else
                    UpdTrace("EXE UPdate Err [%u]", GetLastError());
                return FALSE;
            }
        }
    }

    // Also reached when a copy failed; an empty command line then keeps the page count taken
    // above.
    ParseRestartWord(FirstWord(m_lpCmdLine), &m_nStorePages, &m_bStartRecoveryAgent);
    UpdTrace("m_nStorePages [%d]", m_nStorePages);
    // Must be set before LoadFrame, because CMainFrame::OnCreate reads it to decide on the
    // automatic start.
    if (FindPartitionResizeFile()) m_bStartDemoLauncher = TRUE;

    RegisterUpdateResources();
    auto* frame = new CMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_UPDATE_FRAME, 0xCF8000)) {
        m_pMainWnd = nullptr;
        return FALSE;
    }
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
}

int CUpdateApp::ExitInstance() {
    if (gMutex) {
        CloseHandle(gMutex);
        gMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}
