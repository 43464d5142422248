// CImgViewFrame: construction, creation, the timers, activation, storage removal, the wait cursor
// and the exit.
#include "players/picture/ImgViewFrame.h"

#include "common/ipc/messages.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "platform/core/find.h"
#include "platform/core/notify.h"
#include "platform/core/process.h"
#include "players/picture/DlgHelp.h"

BOOL g_bSlideShowMode = FALSE;

IMPLEMENT_DYNCREATE(CImgViewFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CImgViewFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_CLOSE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_ACTIVATE()
    ON_WM_TIMER()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_BTN_CLOSE, IDC_BTN_LAST, OnButton)
    ON_CONTROL_RANGE(BN_SETFOCUS, IDC_BTN_CLOSE, IDC_BTN_LAST, OnBtnSetFocus)
    ON_MESSAGE(WM_SLIDESHOW_STOP, OnMsgSlideShowStop)
END_MESSAGE_MAP()

CImgViewFrame::CImgViewFrame() { ::InitializeCriticalSection(&m_csDraw); }

CImgViewFrame::~CImgViewFrame() {
    StopThumbnailThread();
    StopSlideShowThread();
    for (CUBtn& b : m_btn)
        if (b.m_hWnd) b.DestroyWindow();
    FreePictures();
    FreeThumbnails();
    if (m_hFont) ::DeleteObject(m_hFont);
    if (m_hThumbGate) ::CloseHandle(m_hThumbGate);
    if (m_hShowGate) ::CloseHandle(m_hShowGate);
    if (m_hChangeNotify) ::FindCloseChangeNotification(m_hChangeNotify);
    if (m_hCursorModule) ::FreeLibrary(m_hCursorModule);
    ::DeleteCriticalSection(&m_csDraw);
}

BOOL CImgViewFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS);
    cs.x = cs.y = 0;
    cs.cx = photino::kScreenW;
    cs.cy = photino::kScreenH;
    cs.style |= WS_CLIPCHILDREN;
    return TRUE;
}

void CImgViewFrame::Broadcast(UINT message, WPARAM wParam, LPARAM lParam) {
    ::PostMessageW(HWND_BROADCAST, message, wParam, lParam);
}

int CImgViewFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    SetForegroundWindow();
    SetWindowText(g_bSlideShowMode ? kNameSlideShow : kNamePhotino);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, photino::kScreenW, photino::kScreenH, SWP_NOZORDER | SWP_SHOWWINDOW);

    ReadSettings(&m_settings);
    m_bPicturesAtStart = FALSE;
    if (!m_settings.folderName.IsEmpty() && !m_settings.fileName.IsEmpty() &&
        ScanPictureFolder(m_settings.folderName) > 0) {
        RebuildArrays(TRUE);
        m_bPicturesAtStart = TRUE;
    }

    HDC dc = ::GetDC(m_hWnd);
    for (CEDC* b : {&m_edcBack, &m_edcOld, &m_edcNew}) b->CreateEDC(dc, photino::kScreenW, photino::kScreenH, 16);
    ::ReleaseDC(m_hWnd, dc);
    if (g_bSlideShowMode) {
        for (CEDC* b : {&m_edcBack, &m_edcOld, &m_edcNew}) b->FillSolidRect(kShowGrey);
        m_nState = STATE_SLIDESHOW;
    } else {
        Broadcast(WM_APP_STATE, APP_PHOTINO, STATE_START);
        Broadcast(WM_APP_STATE, APP_PHOTINO, 3);
        m_nState = STATE_ALBUM;
        for (CEDC* b : {&m_edcBack, &m_edcOld, &m_edcNew}) b->FillSolidRect(kAlbumGrey);
        CreateAlbum();
        m_bModalOpen = true;
        if (ReadHelpView() == 1) {
            CDlgHelp help(this);
            help.DoModal();
        }
        m_bModalOpen = false;
    }

    ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegRemocon, u"Type", &m_dwRemoconType, 1);
    m_hThumbGate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hShowGate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hChangeNotify = ::FindFirstChangeNotificationW(u"\\", FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    if (m_hChangeNotify == INVALID_HANDLE_VALUE) m_hChangeNotify = nullptr;

    SetTimer(TIMER_STORAGE, 500);
    if (!g_bSlideShowMode || m_bPicturesAtStart) SetTimer(TIMER_START, 100);
    else DrawNoticeScreen();
    if (!g_bSlideShowMode) SetTimer(TIMER_CLOCK, 1000);
    return 0;
}

BOOL CImgViewFrame::OnEraseBkgnd(CDC*) { return FALSE; }

void CImgViewFrame::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid())
        ::BitBlt(dc, 0, 0, photino::kScreenW, photino::kScreenH, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

void CImgViewFrame::CopyToWindow(int x, int y, int w, int h) {
    if (!m_hWnd || !m_edcBack.IsValid()) return;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    ::BitBlt(dc, x, y, w, h, m_edcBack.m_hDC, x, y, SRCCOPY);
    ::ReleaseDC(m_hWnd, dc);
}

// ---- timers ----

void CImgViewFrame::OnTimer(UINT_PTR id) {
    switch (id) {
    case TIMER_START:
        KillTimer(TIMER_START);
        if (m_bPicturesAtStart && m_nCount > 0) {
            if (m_nState == STATE_ALBUM) {
                DrawPage(TRUE, TRUE);
                StartThumbnailThread();
            } else if (m_nState == STATE_SLIDESHOW) {
                StartSlideShow();
            }
        } else if (!g_bSlideShowMode) {
            FocusButton(0);
        }
        break;
    case TIMER_STORAGE:
        OnStorageTimer();
        break;
    case TIMER_ARROWS:
        KillTimer(TIMER_ARROWS);
        if (m_nState == STATE_VIEW) {
            m_nArrowSprite = 1;
            DrawPicture(FALSE, TRUE);
        }
        break;
    case TIMER_CLOCK:
        if (m_nState == STATE_ALBUM && m_edcBack.IsValid()) {
            ::EnterCriticalSection(&m_csDraw);
            const BOOL drawn = m_topBar.DrawClock(m_edcBack.m_hDC, FALSE);
            if (drawn) CopyToWindow(606, 0, 110, 30);
            ::LeaveCriticalSection(&m_csDraw);
        }
        break;
    case TIMER_BROWSER:
        KillTimer(TIMER_BROWSER);
        OpenFolderBrowser();
        break;
    default:
        CFrameWnd::OnTimer(id);
        break;
    }
}

void CImgViewFrame::OnStorageTimer() {
    if (m_nCount <= 0 || !m_hChangeNotify) return;
    if (::WaitForSingleObject(m_hChangeNotify, 0) != WAIT_OBJECT_0) return;
    // The folder is looked up by its own name (a search ending in "\" names no entry).
    CString folder = m_settings.folderName;
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == u'\\') folder = folder.Left(folder.GetLength() - 1);
    WIN32_FIND_DATA fd{};
    HANDLE find = ::FindFirstFileW(folder, &fd);
    if (find == INVALID_HANDLE_VALUE) StorageRemoved();
    else ::FindClose(find);
    ::FindNextChangeNotification(m_hChangeNotify);
}

void CImgViewFrame::StorageRemoved() {
    NKDbgPrintfW(u"[Photino] storage removed: %s\r\n", static_cast<LPCWSTR>(m_settings.folderName));
    BeginWaitCursor();
    if (m_pEffectThread) StopSlideShowThread();
    else StopThumbnailThread();
    EndWaitCursor();
    m_settings.slideShowRunning = false;
    m_image.Release();
    FreePictures();
    FreeThumbnails();
    m_nFirstOnPage = 0;
    m_nCount = 0;
    m_nSelected = -1;
    m_nShown = -1;
    RebuildArrays(FALSE);
    m_nState = STATE_ALBUM;
    DrawPage(FALSE, TRUE);
    ShowControls(TRUE);
    if (m_wndName.m_hWnd) m_wndName.SetMarqueeText(u" ", 0);
    if (m_wndPage.m_hWnd) m_wndPage.SetMarqueeText(u" ", 0);
    if (::GetForegroundWindow() != m_hWnd) return;
    const LPCWSTR text = m_settings.folderName.Find(u"\\SDMMC\\") >= 0     ? kTextSdRemoved
                         : m_settings.folderName.Find(u"\\USB Disk\\") >= 0 ? kTextUsbRemoved
                                                                              : kTextCardRemoved;
    POPUPINFO info{};
    info.nType = POPUP_OK;
    info.dwTimeout = 5000;
    CPopUpDlg popup(this);
    popup.SetPopUpInfo(text, &info);
    popup.DoModal();
}

// ---- activation ----

void CImgViewFrame::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CFrameWnd::OnActivate(state, other, minimized);
    const bool showRuns = m_settings.slideShowRunning && m_nState == STATE_SLIDESHOW && m_pEffectThread;
    if (state == WA_INACTIVE) {
        if (!g_bSlideShowMode && !m_bModalOpen) Broadcast(WM_APP_ACTIVATE, APP_PHOTINO, STATE_INACTIVE);
        if (showRuns && !m_settings.slideShowPaused) {
            m_pEffectThread->SuspendThread();
            m_settings.slideShowPaused = true;
        }
    } else {
        if (!g_bSlideShowMode && !m_bModalOpen) Broadcast(WM_APP_ACTIVATE, APP_PHOTINO, STATE_ACTIVE);
        if (!m_bSkipResume && showRuns && m_settings.slideShowPaused) {
            m_pEffectThread->ResumeThread();
            m_settings.slideShowPaused = false;
        }
        if (!g_bSlideShowMode && m_nFocus >= 0 && m_nFocus < kFocusGrid && m_btn[m_nFocus].m_hWnd)
            m_btn[m_nFocus].SetBtnFocus(TRUE);
    }
    m_bSkipResume = FALSE;
}

// ---- wait cursor ----

void CImgViewFrame::BeginWaitCursor() {
    if (!m_bCursorTried) {
        m_bCursorTried = true;
        m_hCursorModule = ::LoadLibraryW(kSpinresPath);
        if (m_hCursorModule)
            m_hWaitCursor = ::LoadAnimatedCursor(reinterpret_cast<HINSTANCE>(m_hCursorModule), 101, 10, 50);
        else
            m_hWaitCursor = ::LoadCursorW(nullptr, IDC_WAIT);
    }
    m_hOldCursor = ::SetCursor(m_hWaitCursor);
}

void CImgViewFrame::EndWaitCursor() { ::SetCursor(m_hOldCursor); }

// ---- the notice of a slide show with nothing to show ----

void CImgViewFrame::DrawNoticeScreen() {
    if (!m_edcBack.IsValid()) return;
    m_edcBack.FillSolidRect(kNoticeGrey);
    LOGFONTW lf{};
    lf.lfHeight = -static_cast<LONG>(::GetDeviceCaps(m_edcBack.m_hDC, LOGPIXELSY) * 0.25);
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = HANGUL_CHARSET;
    for (int i = 0; kFaceNotice[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = kFaceNotice[i];
    HFONT font = ::CreateFontIndirectW(&lf);
    HGDIOBJ old = font ? ::SelectObject(m_edcBack.m_hDC, font) : nullptr;
    ::SetBkMode(m_edcBack.m_hDC, TRANSPARENT);
    ::SetTextColor(m_edcBack.m_hDC, 0xFFFFFF);
    RECT rc{0, 150, photino::kScreenW, 380};
    ::DrawTextW(m_edcBack.m_hDC, kTextNotice, -1, &rc, DT_CENTER | DT_WORDBREAK);
    if (old) ::SelectObject(m_edcBack.m_hDC, old);
    if (font) ::DeleteObject(font);
    CopyToWindow(0, 0, photino::kScreenW, photino::kScreenH);
}

// ---- the exit ----

void CImgViewFrame::OnClose() {
    if (!g_bSlideShowMode) KillTimer(TIMER_CLOCK);
    KillTimer(TIMER_ARROWS);
    KillTimer(TIMER_STORAGE);
    if (m_hChangeNotify) ::FindCloseChangeNotification(m_hChangeNotify);
    m_hChangeNotify = nullptr;
    BeginWaitCursor();
    StopThumbnailThread();
    if (m_hThumbGate) ::CloseHandle(m_hThumbGate);
    m_hThumbGate = nullptr;
    m_settings.slideShowRunning = false;
    StopSlideShowThread();
    if (m_hShowGate) ::CloseHandle(m_hShowGate);
    m_hShowGate = nullptr;

    // The picture to come back to: the selected one, or the last when none is.
    const int count = m_nCount;
    if (count > 0) {
        const int keep = m_nSelected >= 0 && m_nSelected < count ? m_nSelected.load() : count - 1;
        if (LPCWSTR name = PictureName(keep)) m_settings.fileName = name;
    }
    SaveSettings(m_settings, count > 0);

    FreePictures();
    FreeThumbnails();
    m_order.clear();
    m_dimensions.clear();
    m_image.Release();
    for (CEDC* b : {&m_edcBack, &m_edcOld, &m_edcNew, &m_edcBase}) b->DeleteEDC();
    EndWaitCursor();
    Broadcast(WM_APP_ACTIVATE, APP_PHOTINO, STATE_INACTIVE);
    Broadcast(WM_APP_STATE, APP_PHOTINO, STATE_END);
    CFrameWnd::OnClose();
}

void CImgViewFrame::FreePictures() {
    while (m_pictures.GetCount() > 0) delete static_cast<WIN32_FIND_DATA*>(m_pictures.RemoveHead());
}

void CImgViewFrame::FreeThumbnails() {
    ::EnterCriticalSection(&m_csDraw);
    while (m_settings.thumbnails.GetCount() > 0) delete static_cast<CEDC*>(m_settings.thumbnails.RemoveHead());
    ::LeaveCriticalSection(&m_csDraw);
}

LPCWSTR CImgViewFrame::PictureName(int i) const {
    auto* fd = static_cast<const WIN32_FIND_DATA*>(m_pictures.GetDataAt(i));
    return fd ? fd->cFileName : nullptr;
}
