// CImgViewFrame: the pictures of a folder, loading one into the main picture, fitting and turning it,
// the full view with its arrows and counter, and the way back to the album.
#include "common/ui/EGDILib.h"
#include "common/ui/FileEnum.h"
#include "common/ui/OutlinedText.h"
#include "common/ui/PopUpDlg.h"
#include "platform/core/debug.h"
#include "platform/core/sysinfo.h"
#include "players/common/SkinImage.h"
#include "players/picture/ImgViewFrame.h"

// ---- the picture list ----

int CImgViewFrame::ScanPictureFolder(const CString& folder) {
    CString path = folder;
    // Names are appended directly to the folder, so it must end in a backslash. The empty test
    // comes first because it keeps the index from becoming -1.
    if (path.IsEmpty() || path[path.GetLength() - 1] != u'\\') path += u'\\';
    CString pattern = path + u"*.*";
    pattern.MakeLower();
    CEFindFolder finder;
    CEFileList found;
    if (finder.FindFile(pattern)) {
        BOOL more;
        do {
            // The entry is examined before the loop tests more, so the one fetched when
            // FindNextFile reports the end is still taken.
            more = finder.FindNextFile();
            WIN32_FIND_DATA fd;
            if (!finder.GetFindData(&fd)) continue;
            if (photino::IsFileEntry(fd) && photino::IsPictureName(fd.cFileName)) found.AddItem(CEFileList::ITEM_FILE, &fd);
        } while (more);
    }
    const int n = found.GetFileCount();
    // Returning before FreePictures keeps the old list, folder and selection when the new folder
    // holds no pictures.
    if (n <= 0) return 0;
    found.Sort(CEFileList::SORT_NAME, 0, TRUE);
    FreePictures();
    int selected = 0;
    for (int i = 0; i < found.GetCount(); ++i) {
        const WIN32_FIND_DATA* fd = found.GetAt(i);
        // The entries in found go away with it, so m_pictures gets heap copies that it must
        // delete.
        m_pictures.AddTail(new WIN32_FIND_DATA(*fd));
        // This compares with the old folderName and fileName, so it has to run before folderName
        // is replaced below. Without a match the first picture is selected.
        if (path + fd->cFileName == m_settings.folderName + m_settings.fileName) selected = i;
    }
    m_settings.folderName = path;
    m_nSelected = selected;
    return n;
}

// ---- loading and fitting ----

PhotinoAvailPhys& PhotinoMemoryHook() {
    // The probe is returned by reference, so a caller can put another function in its place and
    // OpenPicture will use that one.
    static PhotinoAvailPhys probe = [] {
        MEMORYSTATUS ms{};
        ms.dwLength = sizeof ms;
        ::GlobalMemoryStatus(&ms);
        return ms.dwAvailPhys;
    };
    return probe;
}

// The old picture is released first, so after any failure no picture is loaded. fileName changes
// only on success and keeps naming the last picture that opened.
BOOL CImgViewFrame::OpenPicture(LPCWSTR name) {
    m_image.Release();
    if (!name) return FALSE;
    if (!m_image.Load(m_settings.folderName + name)) {
        NKDbgPrintfW(u"[Photino] OpenPicture(%s) -> load failed\r\n", name);
        return FALSE;
    }
    // For the slide show the work ends here: RunSlideShow does the fitting and turning itself, and
    // the memory check with its popup is skipped on its thread.
    if (m_nState == STATE_SLIDESHOW) {
        m_settings.fileName = name;
        return TRUE;
    }
    // The product is taken in 64 bits, since large sides could overflow 32. The number of pixels
    // is compared with the free bytes: 4000 by 3000 needs more than 12,000,000 free.
    const std::uint64_t pixels = static_cast<std::uint64_t>(m_image.m_ImageInfo.Width) * m_image.m_ImageInfo.Height;
    if (pixels >= PhotinoMemoryHook()()) {
        if (!m_bMemoryWarningShown) {
            m_bMemoryWarningShown = TRUE;
            POPUPINFO info{};
            info.nType = POPUP_OK;
            CPopUpDlg popup(this);
            popup.SetPopUpInfo(kTextNoMemory, &info);
            m_bModalOpen = true;
            popup.DoModal();
            m_bModalOpen = false;
        }
        m_image.Release();
        return FALSE;
    }
    FitToScreen();
    ApplyRotation();
    m_settings.fileName = name;
    return TRUE;
}

// Must run before ApplyRotation, which reads the fitMode stored here. Mode 2 resizes with the
// sides swapped because a quarter turn swaps them back: a 300 by 480 target is resized to 480 by
// 300, and turning it gives 300 by 480.
void CImgViewFrame::FitToScreen() {
    const photino::Fit fit =
        photino::FitToScreen(static_cast<int>(m_image.m_ImageInfo.Width), static_cast<int>(m_image.m_ImageInfo.Height));
    m_settings.fitMode = static_cast<DWORD>(fit.fitMode);
    const UINT w = static_cast<UINT>(fit.rc.right - fit.rc.left), h = static_cast<UINT>(fit.rc.bottom - fit.rc.top);
    if (fit.fitMode == 1) m_image.Resize(w, h, InterpolationHintDefault);
    else if (fit.fitMode == 2) m_image.Resize(h, w, InterpolationHintDefault);
}

void CImgViewFrame::ApplyRotation() {
    if (m_settings.fitMode != 2) return;
    if (m_settings.imageRotate == 1) m_image.Rotate(90, InterpolationHintDefault);
    else if (m_settings.imageRotate == 2) m_image.Rotate(270, InterpolationHintDefault);
}

// The two flags split the work: compose builds the picture in m_edcNew, show copies that to the
// back surface and the window. Arrows and counter go only onto the back surface, so m_edcNew keeps
// the bare picture and a later show can redraw it without them. With nothing loaded the screen
// stays as it is.
void CImgViewFrame::DrawPicture(BOOL compose, BOOL show) {
    if (!m_image.IsLoaded() || !m_edcNew.IsValid()) return;
    if (compose) {
        const RECT rc = m_settings.displayRatio == 1
                            ? RECT{0, 0, photino::kScreenW, photino::kScreenH}
                            : photino::PlaceOnScreen(static_cast<int>(m_image.m_ImageInfo.Width),
                                                     static_cast<int>(m_image.m_ImageInfo.Height));
        m_edcNew.FillSolidRect(kShowGrey);
        m_image.Draw(m_edcNew.m_hDC, &rc);
    }
    if (show) {
        m_edcBack.BitBlt(0, 0, photino::kScreenW, photino::kScreenH, &m_edcNew, 0, 0, SRCCOPY);
        if (m_nState == STATE_VIEW) {
            DrawArrows(m_edcBack.m_hDC);
            DrawCounter(m_edcBack.m_hDC);
        }
        CopyToWindow(0, 0, photino::kScreenW, photino::kScreenH);
    }
}

void CImgViewFrame::DrawArrows(HDC dc) {
    skinimg::Blend(dc, 20, 196, m_edcArrowLeft, m_nArrowSprite, 2);
    skinimg::Blend(dc, 692, 196, m_edcArrowRight, m_nArrowSprite, 2);
}

void CImgViewFrame::DrawCounter(HDC dc) {
    CString page;
    // The index starts at 0 and the display at 1. load() takes the plain int out, because an
    // atomic cannot be passed through variable arguments.
    page.Format(kTextPageFormat, m_nSelected + 1, m_nCount.load());
    HGDIOBJ old = m_hFont ? ::SelectObject(dc, m_hFont) : nullptr;
    const RECT counter{20, 410, 314, 440}, name{20, 440, 780, 470};
    const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawOutlinedText(dc, page, -1, &counter, format, 0xFFFFFF, 0x000000);
    if (LPCWSTR n = PictureName(m_nSelected)) DrawOutlinedText(dc, n, -1, &name, format, 0xFFFFFF, 0x000000);
    // The old font goes back so that the surface does not keep m_hFont selected.
    if (old) ::SelectObject(dc, old);
}

// ---- the full view ----

void CImgViewFrame::OpenFullView() {
    if (m_nState != STATE_ALBUM || m_nCount <= 0 || m_nSelected < 0) return;
    BeginWaitCursor();
    // On success the thread stays stopped for as long as the view is open; BackToAlbum starts it
    // again.
    StopThumbnailThread();
    BOOL ok;
    // The index alone is not enough: StepPicture sets m_nShown even when loading failed, so the
    // picture must also be loaded.
    if (m_nShown == m_nSelected && m_image.IsLoaded()) {
        ApplyRotation();
        ok = TRUE;
    } else {
        ok = OpenPicture(PictureName(m_nSelected));
    }
    EndWaitCursor();
    if (!ok) {
        StartThumbnailThread();  // the album stays as it was, and goes on loading
        return;
    }
    m_nShown = m_nSelected.load();
    m_nPreviousState = m_nState;
    m_nState = STATE_VIEW;
    ShowControls(FALSE);
    m_nArrowSprite = 0;
    DrawPicture(TRUE, TRUE);
    SetTimer(TIMER_ARROWS, 2000);
}

void CImgViewFrame::StepPicture(int direction) {
    if (m_nState == STATE_SLIDESHOW || m_nCount <= 0) return;
    const int count = m_nCount;
    int next = m_nSelected + (direction < 0 ? -1 : 1);
    // Stepping wraps at both ends: with 5 pictures, 0 goes back to 4 and 4 goes on to 0.
    if (next < 0) next = count - 1;
    if (next >= count) next = 0;
    m_nSelected = next;
    BeginWaitCursor();
    ::Sleep(100);
    OpenPicture(PictureName(next));
    ::Sleep(100);
    EndWaitCursor();
    // Setting the same timer id again restarts its 2 seconds, so every step gives the arrows their
    // full time.
    SetTimer(TIMER_ARROWS, 2000);
    m_nArrowSprite = 0;
    DrawPicture(TRUE, TRUE);
    m_nShown = next;
}

void CImgViewFrame::BackToAlbum(BOOL startThumbnails) {
    // The show's thread moves m_nSelected, so it must have ended before the page is worked out
    // from it.
    if (m_pEffectThread) {
        StopSlideShowThread();
        EndWaitCursor();
    }
    m_settings.slideShowRunning = false;
    // Whole division rounds down to the start of a page: with 6 to a page, selection 14 gives 14 /
    // 6 * 6 = 12.
    if (m_nSelected >= 0) m_nFirstOnPage = m_nSelected / photino::kPerPage * photino::kPerPage;
    m_nState = STATE_ALBUM;
    if (g_bSlideShowMode) return;  // no album here: the screen stays, a tap ends the program
    DrawPage(TRUE, TRUE);
    ShowControls(TRUE);
    if (startThumbnails) StartThumbnailThread();
}

void CImgViewFrame::ShowControls(BOOL show) {
    if (g_bSlideShowMode) return;
    for (CUBtn& b : m_btn)
        if (b.m_hWnd) b.ShowWindow(show ? SW_SHOW : SW_HIDE);
    for (CEMarquee* m : {&m_wndName, &m_wndPage})
        if (m->m_hWnd) m->ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (!show) {
        SetFocus();  // keys come to the frame while the buttons are hidden
    } else if (m_nFocus >= 0 && m_nFocus < kFocusGrid && m_btn[m_nFocus].m_hWnd) {
        // The button that had the focus before hiding gets its highlight back; a focus on the grid
        // needs nothing here.
        m_btn[m_nFocus].SetBtnFocus(TRUE);
    }
}
