// The hidden window "CPlaycoreHandler": the kit posts its event records here (message 32868).
#include "platform/core/threads.h"
#include "platform/windowing/winuser.h"
#include "players/engine/CSMediaPlayer.h"

LRESULT CALLBACK PlaycoreHandlerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PLAYCORE_EVENT) return 0;  // WM_PLAYER_BADFILE among them: the error event says it
    // The record is a pointer: only the kit in this process can have posted a real one.
    if (wce::GetMessageSenderProcessId() != GetCurrentProcessId()) return 0;
    if (!wParam) return 0;
    CSRMediaEvent ev = *reinterpret_cast<const CSRMediaEvent*>(wParam);
    if (g_pPlaycoreCurrent) g_pPlaycoreCurrent->OnKitEvent(ev);
    if (g_pPlaycoreFactory) g_pPlaycoreFactory->FreeEvent(reinterpret_cast<void*>(wParam));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
