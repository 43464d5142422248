// The real ways out of the function manager: the platform's calls (CLaunSystemIo) and the frame
// (CLaunFrameSide).
#include "launcher/LaunFunctionIo.h"

#include "launcher/LaunFunction.h"
#include "launcher/LauncherFrame.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/devices_hook.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sysinfo.h"
#include "platform/core/threads.h"
#include "platform/devices/msgqueue.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"

// ---- CLaunSystemIo ----

BOOL CLaunSystemIo::DeviceControl(LPCWSTR device, DWORD access, DWORD share, DWORD creation, DWORD code,
                                  const void* in, DWORD inSize, void* out, DWORD outSize, bool* opened) {
    *opened = false;
    // Only a driver may answer: a name no driver claims is not looked for among the files.
    HANDLE h = INVALID_HANDLE_VALUE;
    if (!wce::OpenDeviceByName(device, access, share, creation, 0, &h) || h == INVALID_HANDLE_VALUE) {
        // The caller sees the same error whatever kept the driver from opening.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    *opened = true;
    // DeviceIoControl needs somewhere to put the count when no overlapped structure is given. The
    // count is not passed on, so callers do not learn how much of the output was filled.
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(h, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr);
    // Saved first because CloseHandle may change the last error, and callers log it after a
    // refused code.
    const DWORD err = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(h);
    SetLastError(err);
    return ok;
}

bool CLaunSystemIo::RunningProcesses(std::vector<std::u16string>* names) {
    names->clear();
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE || snap == nullptr) return false;
    PROCESSENTRY32W pe{};
    // Process32FirstW fails unless the size is filled in beforehand.
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
        // Forces an end to the name, so that building the string cannot run past the array.
        pe.szExeFile[MAX_PATH - 1] = 0;
        names->emplace_back(pe.szExeFile);
    }
    CloseToolhelp32Snapshot(snap);
    return true;
}

// The null test matters: FindWindowW with neither class nor title matches any window, and the
// answer would be true.
bool CLaunSystemIo::WindowExists(LPCWSTR title) { return title && FindWindowW(nullptr, title) != nullptr; }

bool CLaunSystemIo::TopLevelTitles(std::vector<std::u16string>* titles) {
    titles->clear();
    std::vector<wce::wm::WindowRecord> all;
    if (!wce::wm::ListWindows(&all)) return false;
    // A window without a parent counts as top-level. Titles can be moved out because the list is
    // local and is dropped afterwards.
    for (wce::wm::WindowRecord& w : all)
        if (!w.parent) titles->push_back(std::move(w.title));
    return true;
}

DWORD CLaunSystemIo::AvailablePhysicalMemory() {
    MEMORYSTATUS ms{};
    ms.dwLength = sizeof ms;
    GlobalMemoryStatus(&ms);
    return ms.dwAvailPhys;
}

// The counter wraps after about 49.7 days, so compare ticks by unsigned subtraction, as GpsLogStep
// does, not by which is larger.
DWORD CLaunSystemIo::TickCount() { return GetTickCount(); }

// The leading :: reaches the platform's Sleep; without it the method would call itself.
void CLaunSystemIo::Sleep(DWORD ms) { ::Sleep(ms); }

bool CLaunSystemIo::ReadNotification(HANDLE queue, void* buffer, DWORD size, DWORD* read) {
    *read = 0;
    DWORD flags = 0;
    // A timeout of 0 makes the call return at once when the queue is empty.
    if (ReadMsgQueue(queue, buffer, size, read, 0, &flags)) return true;
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        // Longer than any notification may be: taken off the queue so that it does not block the
        // ones behind it, and handed on as unreadable.
        std::vector<unsigned char> whole(*read);
        // On a buffer that is too small, ReadMsgQueue reports the length it needs, which sizes the
        // second read. For a 200-byte message and a 64-byte buffer the result is true with *read
        // at 200 and the caller's buffer not filled, so callers must compare *read with their size
        // before using the bytes.
        DWORD n = 0;
        if (!whole.empty() && ReadMsgQueue(queue, whole.data(), static_cast<DWORD>(whole.size()), &n, 0, &flags)) {
            *read = n;
            return true;
        }
    }
    *read = 0;
    return false;
}

// ---- CLaunFrameSide ----

namespace {
// The frame is looked up again on each call, so a frame that comes or goes later is noticed. Null
// covers a missing owner, a missing frame and a window not yet created.
HWND FrameWindow(CLaunFunction* owner) {
    CLauncherFrame* f = owner ? owner->Frame() : nullptr;
    return f ? f->GetSafeHwnd() : nullptr;
}
}  // namespace

bool CLaunFrameSide::IsClosing() {
    CLauncherFrame* f = m_pOwner->Frame();
    // The flag is loaded atomically because the GPS log thread polls it while the frame's thread
    // runs.
    return f && f->m_bClosing.load();
}

void CLaunFrameSide::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    if (HWND h = FrameWindow(m_pOwner)) PostMessageW(h, message, wParam, lParam);
}

void CLaunFrameSide::SetTimer(UINT id, UINT ms) {
    // With no callback the timer arrives as WM_TIMER in the frame window, on the frame's thread.
    // Setting an id that is already running restarts it with the new period.
    if (HWND h = FrameWindow(m_pOwner)) ::SetTimer(h, id, ms, nullptr);
}

void CLaunFrameSide::KillTimer(UINT id) {
    if (HWND h = FrameWindow(m_pOwner)) ::KillTimer(h, id);
}

void CLaunFrameSide::StoreClockTime(const SYSTEMTIME& time) {
    CLauncherFrame* f = m_pOwner->Frame();
    if (!f) return;
    // SYSTEMTIME is several fields wide, so without the lock another thread could read a
    // half-copied time.
    EnterCriticalSection(&f->m_csStartup);
    f->m_mi.time = time;
    LeaveCriticalSection(&f->m_csStartup);
}

bool CLaunFrameSide::BrightnessHeld() {
    CLauncherFrame* f = m_pOwner->Frame();
    return f && (f->m_bBrightEditing || f->m_bSetTouchLock);
}

bool CLaunFrameSide::TakeCardSeen() {
    CLauncherFrame* f = m_pOwner->Frame();
    // The exchange sets the flag and returns its old value in one step, so of two threads calling
    // together only one gets true. Without a frame nothing is set and the answer is false.
    return f && !f->m_bSDCardSeen.exchange(TRUE);
}

int CLaunFrameSide::StartProgram(int row, LPCWSTR cmdLine) {
    CLauncherFrame* f = m_pOwner->Frame();
    // Without a frame the result is 0, the same as a program that did not start.
    return f ? f->ExcuteProgram(row, nullptr, cmdLine) : 0;
}

HWND CLaunFrameSide::PromptParent() { return FrameWindow(m_pOwner); }
