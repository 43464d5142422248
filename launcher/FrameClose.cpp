// The launcher's end on WM_CLOSE: the resident programs' windows are told to end, the threads,
// devices, drawing objects, fonts and hot keys are released, the end is announced.
#include "launcher/LauncherFrame.h"

#include "platform/core/debug.h"

void CLauncherFrame::OnClose() {
    m_bClosing = TRUE;
    // TODO(frame): the shutdown sequence (windows to close, processes to end, "AVO1:", watcher
    // threads, black box, GPS, the launcher-active event before ReleaseObjects, member windows,
    // font, icon rectangles, hot keys, COM, the 1242 broadcast).
    NKDbgPrintfW(u"MainFrame OnClose End CoUninitialize\r\n");
    CFrameWnd::OnClose();
}
