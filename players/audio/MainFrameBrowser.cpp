// CMainFrame: the file browser window (opened by command 1 and key 194) and what the frame tells it.
#include "players/audio/MainFrame.h"

// The shared file browser is not part of this build yet: the browser command moves the frame to
// the full screen and opens nothing.
class CFileBrowser {};

void BrowserDeleter::operator()(CFileBrowser* browser) const { delete browser; }

void CMainFrame::OpenBrowser() { MoveWindow(0, 0, 800, 480, TRUE); }
BOOL CMainFrame::IsBrowserOpen() { return FALSE; }
void CMainFrame::CloseBrowser() {}
void CMainFrame::MarkBrowserItem(int) {}
void CMainFrame::ReloadBrowserList() {}
void CMainFrame::MoveBrowserItem(bool) {}
void CMainFrame::RestoreBrowserFocus() {}
BOOL CMainFrame::BrowserKey(UINT) { return FALSE; }
void CMainFrame::DrawBrowserClock() {}
