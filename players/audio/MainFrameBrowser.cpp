// CMainFrame: the shared file browser window (opened by command 1 and key 194), what the frame lends
// it (fonts, skin images, the play list) and what the frame tells it.
#include "players/audio/MainFrame.h"

#include "players/common/FileBrowser.h"

void BrowserDeleter::operator()(CFileBrowser* browser) const { delete browser; }

HFONT CMainFrame::BrowserFont(int index) { return GetFont(index); }

CEDC* CMainFrame::BrowserImage(int index) { return GetSkinImage(index); }

CPlayList* CMainFrame::BrowserPlayList() { return &m_playList; }

void CMainFrame::OpenBrowser() {
    MoveWindow(0, 0, 800, 480, TRUE);
    if (IsBrowserOpen()) return;
    m_pBrowser.reset();
    std::unique_ptr<CFileBrowser, BrowserDeleter> browser(new CFileBrowser(this, AudioBrowserConfig()));
    if (!browser->Create(this, RECT{0, 0, 800, 480}, IDC_BROWSER)) return;
    ::SetWindowPos(browser->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    m_pBrowser = std::move(browser);
}

BOOL CMainFrame::IsBrowserOpen() { return m_pBrowser && m_pBrowser->m_hWnd ? TRUE : FALSE; }

void CMainFrame::CloseBrowser() {
    // The browser is closed from the frame's own handlers only, never from inside the browser's.
    if (IsBrowserOpen()) m_pBrowser->SendMessage(WM_CLOSE);
    m_pBrowser.reset();
}

void CMainFrame::MarkBrowserItem(int index) {
    if (IsBrowserOpen()) m_pBrowser->MarkPlayListItem(index);
}

void CMainFrame::ReloadBrowserList() {
    if (IsBrowserOpen()) m_pBrowser->RefreshPlayList();
}

void CMainFrame::MoveBrowserItem(bool up) {
    if (!IsBrowserOpen()) return;
    if (up)
        m_pBrowser->MovePlayListItemUp();
    else
        m_pBrowser->MovePlayListItemDown();
}

void CMainFrame::RestoreBrowserFocus() {
    if (IsBrowserOpen()) m_pBrowser->RestoreFocus();
}

BOOL CMainFrame::BrowserKey(UINT vk) { return IsBrowserOpen() && m_pBrowser->OnKey(vk) ? TRUE : FALSE; }

void CMainFrame::DrawBrowserClock() {
    if (IsBrowserOpen()) m_pBrowser->DrawClock();
}

static_assert(WM_BROWSER_NOTIFY == WM_FB_COMMAND && WPARAM{BRN_PLAYING_DELETED} == WPARAM{CMD_FB_STOP} &&
                  WPARAM{BRN_BROWSER_CLOSED} == WPARAM{CMD_FB_CLOSING} &&
                  WPARAM{BRN_LIST_CHANGED} == WPARAM{CMD_FB_PLAYLIST_CHANGED},
              "the frame reads the browser's notices by the browser's own codes");
