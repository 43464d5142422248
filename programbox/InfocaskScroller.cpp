// CInfocaskFrame: the one-line description under the picture, scrolled 1 px every 30 ms by its own
// thread when it is wider than its 426-px place.
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "programbox/InfocaskFrame.h"

namespace {
// Draws the description from a background thread. SetDescription stores the text and sets
// m_bScroll; the thread then calls ScrollStep about every 30 ms until a step finds that the text
// fits or the list is empty, and clears the flag. PrepareScroller copies the bare background, so
// it must run on the finished back buffer before StartScroller. The text and the surfaces are used
// under m_drawLock.
constexpr int kX = 56, kY = 383, kW = 426, kH = 21, kStripW = 1704;
}

void CInfocaskFrame::PrepareScroller() {
    std::lock_guard<std::recursive_mutex> lock(m_drawLock);
    if (!m_edcBack.IsValid()) return;
    if (m_edcStripBack.CreateEDC(m_edcBack.m_hDC, kW, kH, 16))
        m_edcStripBack.BitBlt(0, 0, kW, kH, m_edcBack.m_hDC, kX, kY, SRCCOPY);
    m_hFont3 = hu::ui::MakeFont(21, 400, 2 /* variable pitch */);
    if (m_edcStrip.CreateEDC(m_edcBack.m_hDC, kStripW, kH, 16)) {
        ::SelectObject(m_edcStrip.m_hDC, m_hFont3);
        ::SetBkMode(m_edcStrip.m_hDC, TRANSPARENT);
        ::SetTextColor(m_edcStrip.m_hDC, 0x1D1916);
    }
}

void CInfocaskFrame::StartScroller() {
    // Assigning to a std::thread that is still joinable would end the program.
    if (m_scroller.joinable()) return;
    m_bRun = 1;
    m_scroller = std::thread([this] {
        while (m_bRun) {
            if (m_bScroll) {
                ScrollStep();
                const RECT rc{kX, kY, kX + kW, kY + kH};
                ::InvalidateRect(m_hWnd, &rc, FALSE);
            }
            ::Sleep(30);
        }
    });
}

// Must not be called with m_drawLock held: the thread may be waiting for it in ScrollStep, and
// join would never return.
void CInfocaskFrame::StopScroller() {
    m_bRun = 0;
    if (m_scroller.joinable()) m_scroller.join();
}

void CInfocaskFrame::SetDescription(const std::u16string& text) {
    std::lock_guard<std::recursive_mutex> lock(m_drawLock);
    m_strDesc = text;
    m_bScroll = 1;
}

void CInfocaskFrame::ScrollStep() {
    std::lock_guard<std::recursive_mutex> lock(m_drawLock);
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    if (m_list.GetCount() <= 0) {
        m_strDesc.clear();
        m_bScroll = 0;
        if (m_edcDescBack.IsValid()) m_edcBack.BitBlt(kX, 385, kW, 18, m_edcDescBack.m_hDC, 0, 0, SRCCOPY);
        const RECT rc{kX, 385, kX + kW, 403};
        ::InvalidateRect(m_hWnd, &rc, FALSE);
        return;
    }
    if (m_edcStripBack.IsValid()) m_edcBack.BitBlt(kX, kY, kW, kH, m_edcStripBack.m_hDC, 0, 0, SRCCOPY);
    HGDIOBJ old = ::SelectObject(b, m_hFont3);
    ::SetBkMode(b, TRANSPARENT);
    ::SetTextColor(b, 0x1D1916);
    SIZE sz{};
    ::GetTextExtentPoint32W(b, m_strDesc.c_str(), static_cast<int>(m_strDesc.size()), &sz);
    const int w = sz.cx;
    if (w > kW && m_edcStrip.IsValid()) {
        m_bScroll = 1;
        // Puts the bare background under the part about to show, so the text moves while the
        // background stays still.
        m_edcStrip.BitBlt(m_nScrollOffset, 0, kW, kH, b, kX, kY, SRCCOPY);
        RECT all{0, 0, kStripW, kH};
        ::DrawTextW(m_edcStrip.m_hDC, m_strDesc.c_str(), -1, &all, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        m_edcBack.BitBlt(kX, kY, kW, kH, m_edcStrip.m_hDC, m_nScrollOffset, 0, SRCCOPY);
        if (m_nScrollOffset != 0) {
            ++m_nScrollOffset;
        } else if (m_nPause == 30) {
            // Reached on the 31st step at offset 0, so the text rests for roughly 0.93 s before it
            // moves.
            m_nPause = 0;
            m_nScrollOffset = 1;
        } else {
            ++m_nPause;
        }
        // Starts over once the end has been shown: with w 600 the last offset drawn is 223, which
        // shows 223 to 649, 49 px past the text.
        if (m_nScrollOffset >= w - 376) m_nScrollOffset = 0;
    } else {
        m_bScroll = 0;
        RECT rc{kX, kY, kX + kW, kY + kH};
        ::DrawTextW(b, m_strDesc.c_str(), -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::SelectObject(b, old);
}
