// CEMarquee: text rendering into the view or the strip, the scroll worker and its pause protocol.
#include "common/ui/EMarquee.h"

#include <algorithm>

#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"

// The worker draws only while it is resumed; every setter pauses it first. Pausing is cooperative
// here (the worker stops at its next sleep, and counts as paused while it waits on the window
// system), so PauseMarquee also waits until the worker is out of its drawing code: after that the
// owner may change the surfaces freely until it resumes the worker.

BEGIN_MESSAGE_MAP(CEMarquee, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CEMarquee::CEMarquee() = default;

// The window goes first because OnDestroy stops the worker; the surfaces and the font are freed
// after nothing can be drawing with them.
CEMarquee::~CEMarquee() {
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
    ReleaseEDC();
    if (m_hFont) ::DeleteObject(m_hFont);
}

BOOL CEMarquee::Create(LPCTSTR name, DWORD style, const RECT* rect, CWnd* parent, UINT id, HDC background) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Done before the window exists, so the view already holds a picture when the first paint
    // arrives.
    if (background) SetBackground(background, rect);
    return CWnd::Create(nullptr, name, style, *rect, parent, id);
}

// Copies the part of dc under rect as the clean background and starts the view from it. Call it
// before SetMarqueeText: MakeTextImage gives up without a valid view, and text already drawn in
// place is wiped here.
BOOL CEMarquee::SetBackground(HDC dc, const RECT* rect) {
    if (!dc || !rect || rect->right <= rect->left || rect->bottom <= rect->top) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BOOL ran = PauseMarquee();
    m_rcWnd.CopyRect(rect);
    const int w = m_rcWnd.Width(), h = m_rcWnd.Height();
    m_edcBack.CreateEDC(dc, w, h, 0);
    m_edcBack.BitBlt(0, 0, w, h, dc, rect->left, rect->top, SRCCOPY);
    m_edcView.CreateEDC(dc, w, h, 0);
    m_edcView.BitBlt(0, 0, w, h, &m_edcBack, 0, 0, SRCCOPY);
    // Resumes only what this call paused, so a marquee that was standing still stays still.
    if (ran) ResumeMarquee();
    return TRUE;
}

// A new direction counts from the worker's next step, but colour and format are baked into the
// rendered text and show only when MakeTextImage runs again.
void CEMarquee::SetMarqueeInfo(const MARQUEEINFO* pmi) {
    if (!pmi) {
        NKDbgPrintfW(u"CEMarquee::SetMarqueeInfo() pmi==NULL ERROR\r\n");
        return;
    }
    BOOL ran = PauseMarquee();
    m_info = *pmi;
    if (ran) ResumeMarquee();
}

// Text already rendered keeps its old look; the new font is used the next time MakeTextImage
// measures and draws.
void CEMarquee::SetMarqueeFont(const LOGFONT* lf) {
    if (!lf) return;
    if (!m_hFont) {
        m_hFont = ::CreateFontIndirectW(lf);
        return;
    }
    BOOL ran = PauseMarquee();
    ::DeleteObject(m_hFont);
    m_hFont = ::CreateFontIndirectW(lf);
    if (ran) ResumeMarquee();
}

// Null or empty text is ignored, so it cannot be used to clear the marquee. Longer text is cut to
// kMaxText - 1 characters.
void CEMarquee::SetMarqueeText(LPCWSTR text, int mode) {
    if (!text || !text[0]) return;
    BOOL ran = PauseMarquee();
    std::fill(std::begin(m_szText), std::end(m_szText), u'\0');
    for (int i = 0; i < kMaxText - 1 && text[i]; ++i) m_szText[i] = text[i];
    // Zero means there is nothing to scroll, so the worker stays paused and the window is
    // repainted at once from the view.
    if (!MakeTextImage()) {
        if (m_hWnd) {
            Invalidate(FALSE);
            UpdateWindow();
        }
        return;
    }
    if (mode == 1) {
        // Mode 1 starts scrolling after half a second through OnTimer, whether or not the worker
        // was running before. Other modes merely restore the earlier state.
        if (m_hWnd) SetTimer(MARQUEE_START_TIMER, 500);
    } else if (ran) {
        ResumeMarquee();
    }
}

// TRUE means this call stopped a running worker, and the caller then owes a ResumeMarquee. FALSE
// means it was already paused or does not exist.
BOOL CEMarquee::PauseMarquee() {
    if (!m_bScrolling || !m_hThread) return FALSE;
    ::SuspendThread(m_hThread);
    // The worker may count as paused while it still waits on the window system mid-step.
    while (m_bInStep.load()) ::Sleep(1);
    m_bScrolling = FALSE;
    return TRUE;
}

// The m_bScrolling test keeps suspends and resumes paired, so the thread's suspend count never
// builds up over repeated calls.
BOOL CEMarquee::ResumeMarquee() {
    if (m_bScrolling || !m_hThread) return FALSE;
    m_bScrolling = TRUE;
    ::ResumeThread(m_hThread);
    return TRUE;
}

void CEMarquee::ShowMarquee() {
    if (m_bResumeOnShow) ResumeMarquee();
    ShowWindow(SW_SHOW);
}

// Returns 1 when a strip was made for scrolling, and 0 when the text was drawn in place or could
// not be prepared. The worker must be paused, since the strip is deleted and rebuilt here.
int CEMarquee::MakeTextImage() {
    m_bResumeOnShow = FALSE;
    if (!m_edcView.IsValid()) return 0;
    HDC view = m_edcView.m_hDC;
    const int len = static_cast<int>(wce::U16Len(m_szText));
    SIZE size{0, 0};
    // Measuring needs the same font that drawText selects, or the strip width would not match the
    // text.
    HGDIOBJ old = m_hFont ? ::SelectObject(view, m_hFont) : nullptr;
    BOOL measured = ::GetTextExtentExPointW(view, m_szText, len, 0, nullptr, nullptr, &size);
    if (old) ::SelectObject(view, old);
    if (!measured) return 0;

    auto drawText = [&](HDC dc, RECT rc) {
        HGDIOBJ prev = m_hFont ? ::SelectObject(dc, m_hFont) : nullptr;
        ::SetTextColor(dc, m_info.crText);
        ::SetBkMode(dc, TRANSPARENT);
        ::DrawTextW(dc, m_szText, len, &rc, m_info.uFormat);
        if (prev) ::SelectObject(dc, prev);
    };

    // Equality counts as fitting: with a text area 200 wide, 200 pixels of text stay in place and
    // 201 need a strip.
    if (size.cx <= m_rcText.Width()) {
        // Drawn in place over a clean background (an earlier text must not show through); no strip
        // is left for the worker to scroll.
        m_edcStrip.DeleteEDC();
        if (m_edcBack.IsValid()) m_edcView.BitBlt(0, 0, m_edcView.Width(), m_edcView.Height(), &m_edcBack, 0, 0, SRCCOPY);
        drawText(view, RECT{0, 0, m_edcView.Width(), m_edcView.Height()});
        return 0;
    }

    m_edcStrip.DeleteEDC();
    const int h = m_edcView.Height();
    if (!m_edcStrip.CreateEDC(view, size.cx, h, 16)) return 0;
    // The background is stretched over the whole strip because the strip is later copied opaquely
    // over the view.
    if (m_edcBack.IsValid())
        ::StretchBlt(m_edcStrip.m_hDC, 0, 0, size.cx, h, m_edcBack.m_hDC, 0, 0, m_edcBack.Width(), m_edcBack.Height(),
                     SRCCOPY);
    drawText(m_edcStrip.m_hDC, RECT{0, 0, size.cx, h});
    // Direction 0 starts at the text's beginning and counts up; any other starts at its end and
    // counts down.
    m_nPos = m_info.nDirection == 0 ? 0 : Overflow();
    return 1;
}

// The strip offset at which the text's end meets the view's right edge: a 300-pixel strip in a
// 200-pixel view gives 100.
int CEMarquee::Overflow() const { return m_edcStrip.Width() - m_edcView.Width(); }

// For use inside a step only. Dropping m_bInStep during the sleep lets PauseMarquee return without
// sitting out the hold, so the caller must check the surfaces again afterwards.
void CEMarquee::Hold(DWORD ms) {
    m_bInStep = false;
    m_clock.sleep(ms);
    m_bInStep = true;
}

// Draws straight to the window from the worker, without waiting for a paint message.
void CEMarquee::ShowView() {
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    ::BitBlt(dc, 0, 0, m_edcView.Width(), m_edcView.Height(), m_edcView.m_hDC, 0, 0, SRCCOPY);
    ::ReleaseDC(m_hWnd, dc);
}

void CEMarquee::ScrollStep() {
    if (!m_edcView.IsValid() || !m_edcStrip.IsValid()) return;
    const int vw = m_edcView.Width(), vh = m_edcView.Height();
    if (m_edcBack.IsValid()) m_edcView.BitBlt(0, 0, vw, vh, &m_edcBack, 0, 0, SRCCOPY);
    if (m_info.nDirection == 0) {
        // With an overflow of 100, the text runs on until the offset passes 100 + kOverrun, then
        // rests and starts over.
        if (m_nPos - kOverrun > Overflow()) {
            Hold(kHoldEndMs);
            // The owner may have replaced the text during the hold, and short text leaves no
            // strip.
            if (!m_edcStrip.IsValid()) return;
            m_nPos = 0;
        }
        m_edcView.BitBlt(0, 0, vw, vh, &m_edcStrip, m_nPos, 0, SRCCOPY);
        m_nPos += m_nStepPx;
        ShowView();
        // True just after the frame at offset 0: with a step of 2 the offset has moved from 0 to
        // 2. The beginning of the text thus rests long enough to be read.
        if (m_nPos == m_nStepPx) Hold(kHoldStartMs);
    } else {
        if (m_nPos + kOverrun < 0) {
            Hold(kHoldStartMs);
            if (!m_edcStrip.IsValid()) return;
            m_nPos = Overflow();
        }
        m_edcView.BitBlt(0, 0, vw, vh, &m_edcStrip, m_nPos, 0, SRCCOPY);
        m_nPos -= m_nStepPx;
        ShowView();
        // The mirror case: with overflow 100 and step 2, the frame at 100 leaves 98, and the end
        // of the text rests.
        if (m_nPos == Overflow() - m_nStepPx) Hold(kHoldEndMs);
    }
}

void CEMarquee::RunStep() {
    m_bInStep = true;
    const DWORD start = m_clock.tick();
    ScrollStep();
    const DWORD took = m_clock.tick() - start;
    m_bInStep = false;
    // The drawing time is taken off the pause to keep the pace even: a 40 ms step that took 15
    // sleeps 25. A step that overran, or included a long hold, sleeps 0.
    m_clock.sleep(took < m_dwStepMs ? m_dwStepMs - took : 0);
}

// The thread holds a bare pointer to the marquee, so the object must outlive it; OnDestroy waits
// for this loop to end.
DWORD CEMarquee::ScrollThreadProc(LPVOID param) {
    auto* self = static_cast<CEMarquee*>(param);
    while (self->m_bRunning) self->RunStep();
    return 0;
}

int CEMarquee::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // Set before the thread exists, since the loop would end at its first test otherwise.
    m_bRunning = true;
    // Created suspended to match m_bScrolling being FALSE; the first ResumeMarquee sets it going.
    // Should creation fail, the window still opens and pausing or resuming does nothing.
    m_hThread = ::CreateThread(nullptr, 0, ScrollThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (m_hThread) ::SetThreadPriority(m_hThread, m_nThreadPriority);
    m_bScrolling = FALSE;
    return 0;
}

void CEMarquee::OnTimer(UINT_PTR id) {
    if (id != MARQUEE_START_TIMER) {
        CWnd::OnTimer(id);
        return;
    }
    // Window timers repeat, so it is removed to make the start a single event.
    KillTimer(MARQUEE_START_TIMER);
    ResumeMarquee();
}

void CEMarquee::OnDestroy() {
    KillTimer(MARQUEE_START_TIMER);
    // Cleared before the worker is woken, so that it leaves its loop at the next test.
    m_bRunning = false;
    if (m_hThread) {
        // A suspended worker could never see the flag, and the endless wait below would not
        // return.
        if (!m_bScrolling) ::ResumeThread(m_hThread);
        ::WaitForSingleObject(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    m_bScrolling = FALSE;
    // Comes after the wait, because the worker's last step may still be using these surfaces.
    ReleaseEDC();
    CWnd::OnDestroy();
}

void CEMarquee::ReleaseEDC() {
    m_edcBack.DeleteEDC();
    m_edcView.DeleteEDC();
    m_edcStrip.DeleteEDC();
    if (m_hObj) {
        ::DeleteObject(m_hObj);
        m_hObj = nullptr;
    }
}

// Repaints from the last composed view, without advancing the scroll. BeginPaint and EndPaint run
// even without a view, otherwise the region would stay invalid and WM_PAINT would keep coming.
void CEMarquee::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcView.IsValid())
        ::BitBlt(dc, 0, 0, m_edcView.Width(), m_edcView.Height(), m_edcView.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reporting the background as erased avoids a flash between frames; OnPaint covers the area with
// the view.
BOOL CEMarquee::OnEraseBkgnd(CDC*) { return TRUE; }
