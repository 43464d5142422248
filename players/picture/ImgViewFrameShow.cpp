// CImgViewFrame: the slide show: starting and stopping its thread, the thread itself with its fade,
// push and mosaic transitions, and the stop it asks for when a whole pass loaded nothing.
#include "common/ui/PopUpDlg.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "players/picture/ImgViewFrame.h"

// Runs the slide show on a worker thread that loads a picture, composes it off screen, plays a
// transition to the window, waits, and moves the selection on. The window's thread starts it here
// and ends it through BackToAlbum, which calls StopSlideShowThread and waits for the worker to
// finish. Both sides share m_bThreadEffect, the flag tested in every loop, and the m_hShowGate
// event, on which the worker waits between pictures. The worker never stops the show itself: it
// posts a message, and the window's thread does the rest.
void CImgViewFrame::StartSlideShow() {
    if (m_nCount <= 0) return;
    if (m_nState == STATE_SLIDESHOW && m_settings.slideShowRunning) {
        BackToAlbum(TRUE);
        return;
    }
    StopThumbnailThread();
    m_nState = STATE_SLIDESHOW;
    m_settings.slideShowRunning = true;
    ShowControls(FALSE);
    if (m_hShowGate) ::SetEvent(m_hShowGate);
    // The flag must be set before the thread exists, because its loop ends as soon as it reads
    // false.
    m_bThreadEffect = true;
    m_pEffectThread = AfxBeginThread(ThreadDrawEffect, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!m_pEffectThread) {
        m_bThreadEffect = false;
        return;
    }
    // The thread is created suspended so that this is set before it can run. With auto-delete on,
    // MFC would destroy the object at the thread's end, while StopSlideShowThread still needs its
    // handle and deletes it.
    m_pEffectThread->m_bAutoDelete = FALSE;
    m_pEffectThread->ResumeThread();
}

void CImgViewFrame::StopSlideShowThread() {
    if (!m_pEffectThread) return;
    // A paused thread would never reach its end: it goes on first.
    if (m_settings.slideShowPaused) {
        m_pEffectThread->ResumeThread();
        m_settings.slideShowPaused = false;
    }
    if (m_hShowGate) ::SetEvent(m_hShowGate);
    // The worker may be inside a transition or a wait; both test this flag, so it must be cleared
    // before the endless wait for the thread.
    m_bThreadEffect = false;
    ::WaitForSingleObject(m_pEffectThread->m_hThread, INFINITE);
    delete m_pEffectThread;
    m_pEffectThread = nullptr;
}

UINT CImgViewFrame::ThreadDrawEffect(LPVOID param) {
    static_cast<CImgViewFrame*>(param)->RunSlideShow();
    return 0;
}

BOOL CImgViewFrame::WaitPeriods(int periods) {
    // Sleeping in slices of 100 ms lets a stop take effect within about one slice: 30 periods last
    // some 3 seconds but can end early.
    for (int k = 0; k < periods && m_bThreadEffect; ++k) ::Sleep(100);
    return m_bThreadEffect;
}

namespace {
// Copies rectangles of a surface to a window with one DC.
void ToWindow(HWND wnd, const CEDC& from, const std::vector<RECT>& rects) {
    // GetDC with a null window returns the DC of the whole screen, so the pictures would be drawn
    // over the desktop.
    if (!wnd) return;
    HDC dc = ::GetDC(wnd);
    if (!dc) return;
    for (const RECT& r : rects) ::BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, from.m_hDC, r.left, r.top, SRCCOPY);
    ::ReleaseDC(wnd, dc);
}
}  // namespace

void CImgViewFrame::Transition(int limit, DWORD effect) {
    const int W = photino::kScreenW, H = photino::kScreenH;
    const std::vector<RECT> whole{RECT{0, 0, W, H}};
    if (effect == 1) {
        double v = 0;
        for (int i = 0; i < limit && m_bThreadEffect;) {
            // The sum is kept as a double to hold the half steps: the alphas run 25, 51, 76, 102
            // and reach 255 on the tenth step, where adding a whole 25 would give only 250.
            v += 25.5;
            i = static_cast<int>(v);
            // Each frame starts again from the old picture; blending over the previous frame would
            // add up the earlier alphas.
            m_edcBack.BitBlt(0, 0, W, H, &m_edcOld, 0, 0, SRCCOPY);
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(i), 0};
            ::AlphaBlend(m_edcBack.m_hDC, 0, 0, W, H, m_edcNew.m_hDC, 0, 0, W, H, blend);
            ToWindow(m_hWnd, m_edcBack, whole);
        }
    } else if (effect == 2) {
        for (int i = 0; i < limit && m_bThreadEffect; ++i) {
            // c is how many columns of the new picture are in view. With a width of 800 and c =
            // 200, old columns 200 to 799 move to the left edge and new columns 0 to 199 fill the
            // right.
            const int c = photino::kPushTable[i];
            m_edcBack.BitBlt(0, 0, W - c, H, &m_edcOld, c, 0, SRCCOPY);
            m_edcBack.BitBlt(W - c, 0, c, H, &m_edcNew, 0, 0, SRCCOPY);
            ToWindow(m_hWnd, m_edcBack, whole);
            ::Sleep(i == limit - 1 ? 50 : 1);
        }
    } else if (effect == 3) {
        for (int k = 0; k < limit && m_bThreadEffect; ++k) {
            std::vector<RECT> changed;
            // The mosaic does not redraw the old picture: it relies on m_edcBack still holding it,
            // with the tiles of earlier steps on top. A negative alpha copies the tile outright,
            // and only touched tiles go to the window.
            for (const photino::TileOp& op : photino::MosaicStep(m_nMosaic, k)) {
                const RECT r = photino::TileRect(op.tile);
                if (op.alpha < 0) {
                    m_edcBack.BitBlt(r.left, r.top, 40, 40, &m_edcNew, r.left, r.top, SRCCOPY);
                } else {
                    const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(op.alpha), 0};
                    ::AlphaBlend(m_edcBack.m_hDC, r.left, r.top, 40, 40, m_edcNew.m_hDC, r.left, r.top, 40, 40, blend);
                }
                changed.push_back(r);
            }
            ToWindow(m_hWnd, m_edcBack, changed);
            ::Sleep(1);
        }
    }
}

void CImgViewFrame::RunSlideShow() {
    // Time and effect are read once, so a change in the settings counts from the next start.
    const int periods = photino::SlidePeriods(m_settings.slideShowTime);
    const DWORD effect = m_settings.slideShowEffect;
    const int limit = photino::StepLimit(effect);
    bool first = true, loaded = false;
    while (m_bThreadEffect) {
        if (first && !g_bSlideShowMode) BeginWaitCursor();
        const int count = m_nCount, selected = m_nSelected;
        const BOOL ok = selected >= 0 && selected < count && OpenPicture(PictureName(selected));
        if (ok) {
            FitToScreen();
            ApplyRotation();
            if (effect == 3) photino::MosaicOrder(::GetTickCount(), m_nMosaic);
            // In the normal mode the first picture appears without a transition. In slide-show
            // mode first stays true, and every picture goes through one.
            if (!first || g_bSlideShowMode) {
                // What is on the back surface is saved as the old picture before the new one is
                // composed into m_edcNew.
                m_edcOld.BitBlt(0, 0, photino::kScreenW, photino::kScreenH, &m_edcBack, 0, 0, SRCCOPY);
                DrawPicture(TRUE, FALSE);
                Transition(limit, effect);
                // This leaves the complete new picture on screen for effects 2 and 3, and is the
                // only drawing when the effect is none of the three.
                if (effect != 1) {
                    m_edcBack.BitBlt(0, 0, photino::kScreenW, photino::kScreenH, &m_edcNew, 0, 0, SRCCOPY);
                    ToWindow(m_hWnd, m_edcBack, {RECT{0, 0, photino::kScreenW, photino::kScreenH}});
                }
                WaitPeriods(periods);
            }
            if (first && !g_bSlideShowMode) {
                EndWaitCursor();
                DrawPicture(TRUE, TRUE);
                WaitPeriods(periods);
                first = false;
            }
            loaded = true;
        } else if (first && !g_bSlideShowMode) {
            EndWaitCursor();
        }
        ::WaitForSingleObject(m_hShowGate, INFINITE);
        if (!m_bThreadEffect) break;
        int next = m_nSelected + 1;
        if (next >= m_nCount) {
            // The message has to be posted: its handler waits for this thread to end, so sending
            // it would leave each waiting for the other.
            if (!loaded) {
                // A whole pass loaded nothing: the window stops the show.
                ::PostMessageW(m_hWnd, WM_SLIDESHOW_STOP, 0, 0);
                ::Sleep(500);
            }
            next = 0;
            loaded = false;
        }
        m_nSelected = next;
        m_nShown = next;
    }
}

LRESULT CImgViewFrame::OnMsgSlideShowStop(WPARAM, LPARAM) {
    // The message may arrive after a tap has already ended the show; it is then dropped.
    if (m_nState != STATE_SLIDESHOW) return 0;
    m_settings.slideShowRunning = false;
    BackToAlbum(TRUE);
    POPUPINFO info{};
    info.nType = POPUP_OK;
    info.dwTimeout = 3000;
    CPopUpDlg popup(this);
    popup.SetPopUpInfo(kTextNothingToShow, &info);
    m_bModalOpen = true;
    popup.DoModal();
    m_bModalOpen = false;
    return 0;
}
