// CImgViewFrame: keys (PreTranslateMessage), taps, the buttons' commands, the folder browser, the
// options dialog and deleting a picture.
#include "common/ipc/messages.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "players/picture/DlgOption.h"
#include "players/picture/ImgViewFrame.h"
#include "players/picture/UFileDialog.h"

// ---- keys and the messages of other programs ----

BOOL CImgViewFrame::PreTranslateMessage(MSG* msg) {
    // Keys are taken here before dispatch, whichever of the program's windows has the focus, while
    // the messages in the switch count only when they are addressed to the frame itself. Only
    // messages fetched from the queue pass through, so those in the switch must be posted: a sent
    // one goes straight to the window procedure. Nothing is swallowed, since each message still
    // goes on to CFrameWnd.
    if (!g_bSlideShowMode) {
        if (msg->message == WM_KEYDOWN) KeyDown(static_cast<UINT>(msg->wParam));
        else if (msg->message == WM_KEYUP) KeyUp(static_cast<UINT>(msg->wParam));
    }
    if (msg->hwnd == m_hWnd) {
        switch (msg->message) {
        case WM_TPEGBACKUP_DO_BACKUP:  // 1425: here, the folder browser
            // The timer lets this message finish before the browser's modal loop begins. SetTimer
            // with the same id replaces a pending timer, so two requests within 50 ms open one
            // browser.
            SetTimer(TIMER_BROWSER, 50);
            break;
        case WM_LAUN_MUTE_CHANGED:
            if (!g_bSlideShowMode && m_nState == STATE_ALBUM && m_edcBack.IsValid()) {
                ::EnterCriticalSection(&m_csDraw);
                // The back surface is shared, so drawing the icon and copying it out stay under
                // one lock. Only the 50 by 30 strip at (537, 0) reaches the window.
                m_topBar.DrawSound(m_edcBack.m_hDC);
                CopyToWindow(537, 0, 50, 30);
                ::LeaveCriticalSection(&m_csDraw);
            }
            break;
        case WM_SETTING_CHANGEROTETYPE:
            ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegRemocon, u"Type", &m_dwRemoconType, 1);
            break;
        default:
            break;
        }
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

// Movement sits on key-down, which repeats while a key is held; the actions sit in KeyUp, so
// holding Enter does not open and close the view over and over.
void CImgViewFrame::KeyDown(UINT vk) {
    if (m_nState == STATE_VIEW) {
        if (vk == VK_LEFT || vk == VK_HU_PREV) StepPicture(-1);
        else if (vk == VK_RIGHT || vk == VK_HU_NEXT) StepPicture(1);
        return;
    }
    if (m_nState != STATE_ALBUM) return;
    if (m_nFocus == kFocusGrid) {
        if (m_nCount <= 0) return;
        // AlbumState fills a working copy, and the photino function changes that copy and returns
        // the move to be shown. The new selection and first item must be stored back before
        // ApplyMove draws them.
        photino::Album a = AlbumState();
        photino::Move move;
        switch (vk) {
        case VK_LEFT: move = photino::MoveLeft(a); break;
        case VK_UP: move = photino::RowUp(a); break;
        case VK_RIGHT: move = photino::MoveRight(a); break;
        case VK_DOWN: move = photino::RowDown(a); break;
        case VK_HU_PREV: move = photino::PreviousItem(a); break;
        case VK_HU_NEXT: move = photino::NextItem(a); break;
        default: return;
        }
        m_nSelected = a.selected;
        m_nFirstOnPage = a.firstOnPage;
        ApplyMove(move);
        return;
    }
    int next = -1;
    // The four arrow codes are consecutive (left, up, right, down), so a range test covers them.
    if (vk >= VK_LEFT && vk <= VK_DOWN) {
        next = m_keyMap.GetNext(m_nFocus, vk);
    } else if (vk == VK_HU_PREV || vk == VK_HU_NEXT) {
        // m_nFocus holds a button's id minus IDC_BTN_CLOSE, so the close button is 0. The grid is
        // a stop in the previous/next ring between the close and page-up buttons; all other steps
        // come from m_ringMap, which is asked with the left and right codes.
        if ((vk == VK_HU_PREV && m_nFocus == IDC_BTN_PAGEUP - IDC_BTN_CLOSE) ||
            (vk == VK_HU_NEXT && m_nFocus == IDC_BTN_CLOSE - IDC_BTN_CLOSE))
            next = kFocusGrid;
        else
            next = m_ringMap.GetNext(m_nFocus, vk == VK_HU_PREV ? VK_LEFT : VK_RIGHT);
    } else {
        return;
    }
    // A negative result means no neighbour in that direction, and the focus stays where it is.
    if (next >= 0 && next < kFocusGrid) FocusButton(next);
    else if (next == kFocusGrid) FocusGrid();
}

void CImgViewFrame::KeyUp(UINT vk) {
    switch (vk) {
    case VK_RETURN:
        if (m_nState == STATE_SLIDESHOW && m_settings.slideShowRunning) BackToAlbum(TRUE);
        else if (m_nState == STATE_ALBUM) OpenFullView();
        else if (m_nState == STATE_VIEW) BackToAlbum(TRUE);
        break;
    case VK_HU_BROWSER:
        SetTimer(TIMER_BROWSER, 50);
        break;
    case VK_HU_SLIDESHOW:
        if (m_nState == STATE_SLIDESHOW && m_settings.slideShowRunning) BackToAlbum(TRUE);
        else if (m_nState == STATE_ALBUM) StartSlideShow();
        break;
    case VK_HU_HOME:
    case VK_HU_CLOSE:
        PostMessage(WM_CLOSE);
        break;
    default:
        break;
    }
}

// ---- taps ----

void CImgViewFrame::OnLButtonDown(UINT, CPoint pt) {
    if (m_nState == STATE_ALBUM) {
        m_ptPressed = POINT{pt.x, pt.y};
        m_nPreviousState = 0;
    } else if (m_nState == STATE_VIEW) {
        // Three zones across the screen: x up to 266 steps back, 267 to 506 returns to the album,
        // 507 and above steps forward.
        if (pt.x < 267) StepPicture(-1);
        else if (pt.x < 507) BackToAlbum(TRUE);
        else StepPicture(1);
        // BackToAlbum has already set the album state when the finger lifts, so the release of
        // this same tap would be read as a tap on the album. The 1 makes OnLButtonUp ignore it.
        m_nPreviousState = 1;
    }
}

void CImgViewFrame::OnLButtonUp(UINT, CPoint pt) {
    if (g_bSlideShowMode) {
        PostMessage(WM_CLOSE);
        return;
    }
    if (m_nState == STATE_SLIDESHOW) {
        BackToAlbum(TRUE);
    } else if (m_nState == STATE_ALBUM && m_nPreviousState != 1 && (m_ptPressed.x || m_ptPressed.y) && m_nCount > 0) {
        const int swipe = photino::Swipe(m_ptPressed.y, pt.y);
        photino::Album a = AlbumState();
        if (swipe != 0) {
            const photino::Move move = swipe < 0 ? photino::PreviousPage(a) : photino::NextPage(a);
            m_nSelected = a.selected;
            m_nFirstOnPage = a.firstOnPage;
            ApplyMove(move);
        } else {
            // The third argument limits the hit test to filled cells: with 20 pictures and a page
            // starting at 18, only 2 cells can be hit.
            const int cell = photino::CellAt(pt.x, pt.y, a.count - a.firstOnPage);
            if (cell >= 0) {
                m_nFocus = kFocusGrid;
                SetFocus();
                m_nSelected = a.firstOnPage + cell;
                DrawPage(TRUE, TRUE);
            }
        }
    }
    // (0, 0) stands for no pending press, which the album branch tests, so a release without its
    // own press selects nothing.
    m_ptPressed = POINT{0, 0};
    m_nPreviousState = 0;
}

void CImgViewFrame::OnLButtonDblClk(UINT, CPoint pt) {
    if (m_nState != STATE_ALBUM || m_nCount <= 0) return;
    const int first = m_nFirstOnPage;
    const int cell = photino::CellAt(pt.x, pt.y, m_nCount - first);
    if (cell < 0) return;
    m_nSelected = first + cell;
    OpenFullView();
}

// ---- commands ----

void CImgViewFrame::OnButton(UINT id) {
    // The four movement buttons need a filled album, while the other commands do their own state
    // checks or need none. Cases that do not set a move return from the switch, so the code below
    // it runs only with a valid one.
    const bool album = m_nState == STATE_ALBUM && m_nCount > 0;
    photino::Album a = AlbumState();
    photino::Move move;
    switch (id) {
    case IDC_BTN_CLOSE: PostMessage(WM_CLOSE); return;
    case IDC_BTN_PAGEUP:
        if (!album) return;
        move = photino::PreviousPage(a);
        break;
    case IDC_BTN_UP:
        if (!album) return;
        move = photino::RowUp(a);
        break;
    case IDC_BTN_DOWN:
        if (!album) return;
        move = photino::RowDown(a);
        break;
    case IDC_BTN_PAGEDOWN:
        if (!album) return;
        move = photino::NextPage(a);
        break;
    case IDC_BTN_OPTION: OpenOptions(); return;
    case IDC_BTN_OPEN: OpenFolderBrowser(); return;
    case IDC_BTN_SLIDESHOW:
        if (m_nState == STATE_SLIDESHOW && m_settings.slideShowRunning) BackToAlbum(TRUE);
        else if (m_nState == STATE_ALBUM) StartSlideShow();
        return;
    case IDC_BTN_DELETE: OnClickRemove(); return;
    case IDC_BTN_MULTI: Broadcast(WM_RUN_MULTI, 1, 0); return;
    default: return;
    }
    m_nSelected = a.selected;
    m_nFirstOnPage = a.firstOnPage;
    ApplyMove(move);
}

void CImgViewFrame::OpenOptions() {
    CDlgOption dlg(this);
    m_bModalOpen = true;
    const INT_PTR r = dlg.DoModal();
    m_bModalOpen = false;
    if (r == IDOK) ReadOptions(&m_settings);
}

void CImgViewFrame::OpenFolderBrowser() {
    if (m_nState != STATE_ALBUM) return;
    // This list owns its entries. On OK they move into m_pictures; whatever is left in it is
    // deleted at the end.
    CEPList result;
    CUFileDialog dlg(this);
    dlg.m_nFilterMode = photino::FILTER_PICTURE;
    dlg.SetStartPath(m_settings.folderName, m_settings.fileName);
    dlg.SetResultList(&result);
    if (m_hThumbGate) ::ResetEvent(m_hThumbGate);  // the thumbnail thread waits before its next picture
    m_bModalOpen = true;
    const INT_PTR r = dlg.DoModal();
    m_bModalOpen = false;
    if (r == IDOK) {
        m_settings.pickedPath = dlg.m_strChosenPath;
        m_settings.fileName = dlg.m_strFileName;
        // Cutting the name off the full path keeps the trailing backslash: "\A\b.jpg" has 8
        // characters and the name 5, which leaves "\A\". Other code joins folderName and a name
        // directly and relies on it.
        m_settings.folderName =
            m_settings.pickedPath.Left(m_settings.pickedPath.GetLength() - m_settings.fileName.GetLength());
        // The thread must have ended before FreePictures destroys the entries it walks.
        StopThumbnailThread();
        if (result.GetCount() > 0) {
            FreePictures();
            int selected = 0, i = 0;
            while (auto* fd = static_cast<WIN32_FIND_DATA*>(result.RemoveHead())) {
                // A picked name that is not in the list leaves the selection at 0.
                if (selected == 0 && m_settings.fileName == fd->cFileName) selected = i;
                m_pictures.AddTail(fd);
                ++i;
            }
            m_nSelected = selected;
        }
        // Old indexes mean nothing in the new list, so the loaded picture is dropped and
        // OpenFullView cannot reuse it.
        m_nShown = -1;
        m_image.Release();
        RebuildArrays(TRUE);
        BackToAlbum(TRUE);
    } else if (m_hThumbGate) {
        ::SetEvent(m_hThumbGate);
    }
    while (result.GetCount() > 0) delete static_cast<WIN32_FIND_DATA*>(result.RemoveHead());
}

void CImgViewFrame::OnClickRemove() {
    const int count = m_nCount, selected = m_nSelected;
    if (count <= 0 || selected < 0 || selected >= count) return;
    // The next picture will take over this index, and OpenFullView would otherwise show the
    // removed one for it.
    if (m_nShown == selected) {
        m_image.Release();
        m_nShown = -1;
    }
    // The path is built before the list changes; after RemoveAt the same index names another
    // picture.
    const CString path = m_settings.folderName + PictureName(selected);
    CString question;
    question.Format(kTextDeleteFormat, static_cast<LPCWSTR>(path));
    POPUPINFO info{};
    info.nType = POPUP_OKCANCEL;
    CPopUpDlg popup(this);
    popup.SetPopUpInfo(question, &info);
    m_bModalOpen = true;
    const INT_PTR r = popup.DoModal();
    m_bModalOpen = false;
    if (r != IDOK) return;

    BeginWaitCursor();
    // The loader walks the list: it stops before the list changes and starts again after.
    StopThumbnailThread();
    delete static_cast<WIN32_FIND_DATA*>(m_pictures.RemoveAt(selected));
    ::EnterCriticalSection(&m_csDraw);
    // Pictures and thumbnails are parallel lists, so the same index must leave both.
    delete static_cast<CEDC*>(m_settings.thumbnails.RemoveAt(selected));
    ::LeaveCriticalSection(&m_csDraw);
    const int left = m_pictures.GetCount();
    // Removing the last of 5 pictures (index 4) leaves 4 and selects 3; removing the only one
    // gives -1. Elsewhere the index stays and now means the following picture.
    if (selected == left) m_nSelected = left - 1;
    const BOOL deleted = ::DeleteFileW(path);
    NKDbgPrintfW(u"[Photino] DeleteFile(%s) = %d, error %u\r\n", static_cast<LPCWSTR>(path), deleted, ::GetLastError());
    RebuildArrays(FALSE);
    EndWaitCursor();
    DrawPage(TRUE, TRUE);
    // The selection can fall before the page when the page's only picture is removed. Near the
    // start the album goes to its first page with item 0 selected; further on, PreviousPage works
    // out the new position.
    if (m_nSelected < m_nFirstOnPage && m_nSelected > 0) {
        if (m_nSelected < photino::kPerPage + 1) {
            m_nSelected = 0;
            m_nFirstOnPage = 0;
            PageSlide(false);
            DrawPage(TRUE, TRUE);
        } else {
            photino::Album a = AlbumState();
            const photino::Move move = photino::PreviousPage(a);
            m_nSelected = a.selected;
            m_nFirstOnPage = a.firstOnPage;
            ApplyMove(move);
        }
    }
    StartThumbnailThread();
}
