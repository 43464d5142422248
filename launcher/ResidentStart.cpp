// Four services of the start-up: resident programs started without checks (ExcuteDaemon), the
// start-up storage watch that hands the card found at boot to DoSDProc, the clock thread's start
// and the navigation program's route-table path.
#include "launcher/LaunFunction.h"
#include "launcher/LauncherFrame.h"

#include "platform/afx/afxwin.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/errtext.h"
#include "platform/core/sync.h"
#include "platform/core/wstr.h"

#include "platform/devices/msgqueue.h"
#include "platform/devices/pnp.h"
#include "platform/devices/supervisor.h"

namespace {

// The watch ends once the notifications have been quiet this long.
constexpr DWORD kStorageQuietMs = 5000;
constexpr DWORD kStorageSliceMs = 100;
// Messages of the queue: a device-detail record with its name.
constexpr DWORD kStorageMessageMax = 96;

// A notice the reader left in the queue would wake the watch at once, again and again: it is
// taken out (no message of the queue is larger than its message size).
void DropUnreadNotice(HANDLE queue) {
    if (::WaitForSingleObject(queue, 0) != WAIT_OBJECT_0) return;
    unsigned char buffer[kStorageMessageMax];
    DWORD read = 0, flags = 0;
    if (::ReadMsgQueue(queue, buffer, sizeof buffer, &read, 0, &flags))
        NKDbgPrintfW(u"[LAUNCHER] storage watch: a notice left unread (%u bytes) dropped\r\n", read);
}

}  // namespace

void CLaunFunction::ExcuteDaemon(LPCWSTR path, PROCESS_INFORMATION* pi, LPCWSTR cmdLine) {
    if (!path) return;
    PROCESS_INFORMATION local{};
    if (!pi) pi = &local;
    // An empty command line means none at all; a given one is passed unchanged (in a copy the
    // call may write into).
    WCHAR line[MAX_PATH] = {};
    const bool withLine = cmdLine && cmdLine[0];
    if (withLine) StringCchPrintfW(line, MAX_PATH, u"%s", cmdLine);
    // A resident program that runs already (the launcher started again after it died) is left as it
    // is: a second copy would show itself (Netwisp) or run twice (Snapgrab).
    DWORD running = 0;
    if (!wce::dev::StartProgramOnce(path, withLine ? line : nullptr, 0, pi, &running)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_ALREADY_EXISTS) {
            NKDbgPrintfW(u"[LAUNCHER]<%s> runs already (pid %u): not started again\r\n", path, running);
            return;
        }
        const char* why = wce::ErrorText(err);
        NKDbgPrintfW(u"[LAUNCHER]<%s> Excute Fail!(%d) %hs\r\n", path, static_cast<int>(err), why ? why : "");
        return;
    }
    NKDbgPrintfW(u"[LAUNCHER]<%s> started\r\n", path);
    // Nothing waits for a resident program: its handles are not kept.
    ::CloseHandle(pi->hProcess);
    ::CloseHandle(pi->hThread);
    pi->hProcess = nullptr;
    pi->hThread = nullptr;
}

int CLaunFunction::StartWatchRequestDeviceNoti() {
    NKDbgPrintfW(u"StartWatchRequestDeviceNoti(SDCARD)\r\n");
    if (m_pFrame) m_pFrame->m_bSDCardSeen = FALSE;
    CWinThread* thread = AfxBeginThread(ThreadWatchWatchRequestDeviceProc, m_pFrame, THREAD_PRIORITY_NORMAL, 0,
                                        CREATE_SUSPENDED);
    if (!thread) return 0;
    // Kept (not self-deleting): the frame's close waits for the watch, which uses the frame.
    thread->m_bAutoDelete = FALSE;
    m_pThreadSDWatch = thread;
    thread->ResumeThread();
    return 0;
}

UINT CLaunFunction::ThreadWatchWatchRequestDeviceProc(LPVOID param) {
    auto* frame = static_cast<CLauncherFrame*>(param);
    if (!frame) return 0;
    MSGQUEUEOPTIONS options{};
    options.dwSize = sizeof options;
    options.dwFlags = 0;
    options.dwMaxMessages = 0;
    options.cbMaxMessage = kStorageMessageMax;
    options.bReadAccess = TRUE;
    HANDLE queue = ::CreateMsgQueue(nullptr, &options);
    if (!queue) {
        NKDbgPrintfW(u"[LAUNCHER] storage watch: no message queue (%u)\r\n", ::GetLastError());
        return 0;
    }
    const GUID anyClass{};
    HANDLE request = ::RequestDeviceNotifications(&anyClass, queue, TRUE);
    CLaunFunction& fm = frame->m_cFuncMgr;
    fm.ReadStorageNotifications(queue, frame);
    // Every notice keeps the watch for another quiet period; the first quiet one ends it. The wait
    // is cut in slices so that a closing frame is noticed at once.
    DWORD lastNotice = ::GetTickCount();
    while (!frame->m_bClosing && ::GetTickCount() - lastNotice < kStorageQuietMs) {
        if (::WaitForSingleObject(queue, kStorageSliceMs) == WAIT_OBJECT_0) {
            fm.ReadStorageNotifications(queue, frame);
            lastNotice = ::GetTickCount();
            DropUnreadNotice(queue);
        }
    }
    if (!frame->m_bClosing) fm.ReadStorageNotifications(queue, frame);
    if (request) ::StopDeviceNotifications(request);
    ::CloseMsgQueue(queue);
    NKDbgPrintfW(u"EndWatchRequestDeviceNoti(SDCARD)\r\n");
    return 0;
}

int CLaunFunction::StartWatchTime() {
    // The clock thread works on the function manager (it reaches the frame through it).
    CWinThread* thread = AfxBeginThread(ThreadWatchTimeProc, this, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    if (thread) {
        thread->m_bAutoDelete = TRUE;
        m_pThreadTime = thread;
        ResumeWatchSDCard();
    }
    m_bTimeExit = FALSE;
    return 1;
}

BOOL CLaunFunction::LoadRouteTablePath() {
    WCHAR folder[130] = {};
    // At most 260 bytes: 129 characters and the terminator.
    if (!GetRegString(HKEY_LOCAL_MACHINE, laun::kKeyVantelric, u"NandTarvoDataPath", folder, sizeof folder))
        return FALSE;
    folder[129] = 0;
    if (!folder[0]) return FALSE;
    StringCchPrintfW(m_szRouteTablePath, MAX_PATH, u"%s\\routetbl.bin", folder);
    return TRUE;
}
