// CEMarquee: a one-line text window whose text, when too wide, scrolls sideways in a worker thread
// of its own, drawn over a copy of the parent's background.
#pragma once

#include <atomic>

#include "common/ui/EDC.h"
#include "platform/core/clock.h"
#include "platform/afx/afxwin.h"
#include "platform/core/threads.h"

// The timer that starts the scrolling a moment after a text was set (mode 1).
#define MARQUEE_START_TIMER 5200

struct MARQUEEINFO {
    COLORREF crText;
    UINT uFormat;      // DrawText flags
    int nDirection;    // 0: the text moves to the left; any other value: to the right
};
static_assert(sizeof(MARQUEEINFO) == 12);

class CEMarquee : public CWnd {
public:
    // Scrolling rhythm: pixels per step, time per step (the defaults of m_nStepPx and m_dwStepMs)
    // and the holds at the ends of a pass.
    static constexpr int kStepPx = 2;
    static constexpr DWORD kStepMs = 200;
    static constexpr DWORD kHoldStartMs = 1000;   // direction 0: after the first step of a pass
    static constexpr DWORD kHoldEndMs = 500;      // direction 0: before starting over
    static constexpr int kOverrun = 4;            // how far past the end a pass runs
    static constexpr int kMaxText = 1024;         // the text buffer, terminator included

    CEMarquee();
    ~CEMarquee() override;

    using CWnd::Create;
    virtual BOOL Create(LPCTSTR name, DWORD style, const RECT* rect, CWnd* parent, UINT id, HDC background);
    BOOL SetBackground(HDC dc, const RECT* rect);
    void SetMarqueeInfo(const MARQUEEINFO* pmi);
    void SetMarqueeFont(const LOGFONT* lf);
    void SetMarqueeText(LPCWSTR text, int mode);
    BOOL PauseMarquee();
    BOOL ResumeMarquee();
    void ShowMarquee();

    // Renders the current text: 1 when it is wider than the text rectangle (and now scrolls from its
    // start position), 0 when it was drawn in place.
    int MakeTextImage();
    // One step of the scroll, with its holds at the ends of a pass; the worker calls it, and so may
    // the owner while the worker is paused.
    void ScrollStep();
    // One turn of the worker: a step, then the rest of the step time (the step's own time is
    // subtracted, never below 0).
    void RunStep();
    // How far the strip reaches past the view (strip width - view width).
    int Overflow() const;
    void ReleaseEDC();

    CEDC m_edcBack;    // the parent's pixels under the window
    CEDC m_edcView;    // what the window shows
    CEDC m_edcStrip;   // the whole text on a stretched copy of the background (16 bpp)
    CERect m_rcWnd;    // parent coordinates
    HGDIOBJ m_hObj = nullptr;
    std::atomic<int> m_nPos{0};            // pixels into the strip
    std::atomic<bool> m_bRunning{false};   // the worker loops while set
    BOOL m_bScrolling = FALSE;             // the worker has been resumed
    BOOL m_bResumeOnShow = FALSE;
    CERect m_rcText;   // a text wider than this is scrolled (empty: every text)
    HANDLE m_hThread = nullptr;
    MARQUEEINFO m_info{};
    WCHAR m_szText[kMaxText] = {};
    HFONT m_hFont = nullptr;
    // Priority the worker runs at (a program's build may raise it before the window is created).
    int m_nThreadPriority = THREAD_PRIORITY_IDLE;
    // This window's rhythm: pixels per step and milliseconds per step (a program's build may set
    // them before the text scrolls).
    int m_nStepPx = kStepPx;
    DWORD m_dwStepMs = kStepMs;
    // The clock the worker's steps and holds go by (tests give one of their own).
    struct Clock {
        DWORD (*tick)();
        void (*sleep)(DWORD ms);
    };
    Clock m_clock{&::GetTickCount, &::Sleep};

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    static DWORD ScrollThreadProc(LPVOID param);
    // Sleeps inside a step; the owner may change the surfaces meanwhile.
    void Hold(DWORD ms);
    void ShowView();
    // Set by the worker while it works on the surfaces (outside its sleeps).
    std::atomic<bool> m_bInStep{false};
};
