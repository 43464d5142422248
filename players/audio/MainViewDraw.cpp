// CMainView: the current and total time, the progress bar with the A-B section, the clock with the
// sound state, and the track counter; each erased from a kept copy of the background and redrawn.
#include <algorithm>

#include "common/ui/EGDILib.h"
#include "platform/core/clock.h"
#include "players/audio/MainFrame.h"
#include "players/audio/MainView.h"
#include "players/audio/SonelleDefs.h"

namespace {
constexpr COLORREF kSectionInk = RGB(255, 105, 23);
}  // namespace

// The kept background goes down first because the glyphs are drawn over whatever the picture
// holds, and the old digits would show through. Glyph 10 is the separator, 4 pixels wide against
// 11 for a digit, so the x values must change along with those widths.
void CMainView::DrawCurrentTime(long ms) {
    const HmsDigits d = SplitTime(ms);
    HDC dc = m_edc.m_hDC;
    m_edc.BitBlt(640, 391, 76, 16, &m_edcCurTimeBack, 0, 0, SRCCOPY);
    const struct {
        int x, glyph;
    } glyphs[] = {{640, d.h10}, {653, d.h1}, {664, 10}, {668, d.m10}, {679, d.m1}, {690, 10}, {694, d.s10}, {705, d.s1}};
    for (const auto& g : glyphs) DrawGlyph(dc, g.x, 391, m_edcNowDigits, g.glyph, g.glyph == 10 ? 4 : 11, 16);
    Flush(RECT{640, 391, 716, 407});
}

// Works like DrawCurrentTime with a smaller glyph sheet: digits are 9 wide and 13 high, separators
// 2 wide. Glyph 11 stands in front of the hours.
void CMainView::DrawTotalTime(long ms) {
    const HmsDigits d = SplitTime(ms);
    HDC dc = m_edc.m_hDC;
    m_edc.BitBlt(720, 393, 80, 13, &m_edcTotalTimeBack, 0, 0, SRCCOPY);
    const struct {
        int x, glyph;
    } glyphs[] = {{720, 11}, {732, d.h10}, {741, d.h1}, {750, 10}, {752, d.m10},
                  {761, d.m1}, {770, 10},  {772, d.s10}, {781, d.s1}};
    for (const auto& g : glyphs) DrawGlyph(dc, g.x, 393, m_edcAllDigits, g.glyph, g.glyph == 10 ? 2 : 9, 13);
    Flush(RECT{720, 393, 800, 406});
}

void CMainView::UpdateTime() {
    CSBaseMediaPlayer* player = m_pFrame->Player();
    long cur = 0, total = 0;
    // Without a player, or while it is stopped or not ready, both times stay 0 and are still
    // drawn, so the last file's times do not remain on the screen.
    if (player && player->GetPlayState() != PLAYSTATE_STOPPED && player->GetPlayState() != PLAYSTATE_NOTREADY) {
        cur = player->GetCurTime();
        total = player->GetTotalTime();
    }
    DrawCurrentTime(cur);
    DrawTotalTime(total);
}

void CMainView::UpdateProgress() {
    CSBaseMediaPlayer* player = m_pFrame->Player();
    // The empty bar is restored before the fill, since the fill can be shorter than last time
    // after a seek backwards. With nothing loaded this is all that is drawn.
    m_edc.BitBlt(20, 375, 760, 8, &m_edcProgressBack, 0, 0, SRCCOPY);
    if (player && player->GetPlayState() != PLAYSTATE_STOPPED && player->GetPlayState() != PLAYSTATE_NOTREADY) {
        double cur = player->GetCurTime(), total = player->GetTotalTime();
        // Avoids a division by zero when the length is not known: 0 / 1 gives an empty bar.
        if (total <= 0) {
            total = 1;
            cur = 0;
        }
        // The bar is 760 pixels long: 90 s of 240 s fills 285. The clamp holds the fill inside it
        // if the position runs past the total.
        const int fill = std::clamp(static_cast<int>(cur / total * 760), 0, 760);
        if (fill > 0) m_edc.BitBlt(20, 375, fill, 8, &m_edcProgressFill, 0, 0, SRCCOPY);
        if (player->GetSectionRepeat() != SECTION_NONE) {
            const double start = player->GetSectionStart(), end = player->GetSectionEnd();
            int x1 = 20 + static_cast<int>(start / total * 760);
            // A section without a usable end reaches to the current position, so it grows with the
            // fill. With both ends set, 60 s to 120 s of 240 s gives 210 to 400.
            int x2 = (end >= 1 && end > start) ? 20 + static_cast<int>(end / total * 760) : 20 + fill;
            // A section starting at 0 is drawn from 23, not 20.
            x1 = std::clamp(x1, 23, 780);
            x2 = std::clamp(x2, 23, 780);
            RECT rc{x1, 377, x2, 379};
            m_edc.FillSolidRect(&rc, kSectionInk);
        }
    }
    Flush(RECT{20, 369, 780, 392});
}

void CMainView::UpdateClock() {
    CEDC* ampm = m_pFrame->GetSkinImage(12);
    CEDC* digits = m_pFrame->GetSkinImage(13);
    CEDC* soundIcon = m_pFrame->GetSkinImage(14);
    CEDC* soundOnOff = m_pFrame->GetSkinImage(15);
    // The am/pm and digit pictures are required because their heights give the row sizes below;
    // the two sound pictures may be absent.
    if (!ampm || !digits || !m_edc.IsValid()) return;
    HDC dc = m_edc.m_hDC;
    m_edc.BitBlt(537, 0, 170, 30, &m_edcClockBack, 0, 0, SRCCOPY);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const int hour12 = ClockHour12(now.wHour);
    const bool pm = now.wHour >= 12;
    // Every part is blended over the top bar with its own transparency (copied, the pictures' clear
    // parts stood as black boxes on the bar).
    auto blend = [dc](int x, int w, int h, CEDC& img, int sy) {
        // AlphaBlend fails when the source rectangle leaves the bitmap, so the size is cut to what
        // the picture holds.
        w = std::min(w, img.Width());
        h = std::min(h, img.Height() - sy);
        if (w > 0 && h > 0) ::AlphaBlend(dc, x, 0, w, h, img.m_hDC, 0, sy, w, h, kLibBlend);
    };
    const int rowH = ampm->Height() / 2;
    blend(606, 26, rowH, *ampm, pm ? rowH : 0);
    const int cell = digits->Height() / 11;
    // Cells are stacked in one column, with the separator as the eleventh. For hour12 2 and minute
    // 5 the cells are 0, 2, 10, 0, 5.
    const struct {
        int x, glyph;
    } glyphs[] = {{634, hour12 / 10}, {650, hour12 % 10}, {666, 10}, {674, now.wMinute / 10}, {690, now.wMinute % 10}};
    for (const auto& g : glyphs) blend(g.x, 16, cell, *digits, g.glyph * cell);
    const int row = m_pFrame->Settings().GetMute() ? 30 : 0;
    if (soundIcon) blend(537, 23, 30, *soundIcon, row);
    if (soundOnOff) blend(560, 26, 30, *soundOnOff, row);
    Flush(RECT{537, 0, 707, 30});
}

void CMainView::DrawTrackCounter() {
    if (!m_edc.IsValid()) return;
    RECT rc{638, 65, 718, 85};
    m_edc.FillSolidRect(&rc, 0xA1A1A1);
    const int count = m_list.GetCount();
    // The list counts from 0 and the counter from 1: row 4 is shown as 5, and an empty list as 0.
    const int sel = count == 0 ? 0 : m_list.GetCurSel() + 1;
    const std::u16string text = CounterText(sel, count, false);
    HGDIOBJ old = nullptr;
    if (HFONT f = m_pFrame->GetFont(3)) old = ::SelectObject(m_edc.m_hDC, f);
    ::SetTextColor(m_edc.m_hDC, RGB(22, 25, 29));
    ::SetBkMode(m_edc.m_hDC, TRANSPARENT);
    ::DrawTextW(m_edc.m_hDC, text.c_str(), -1, &rc, DT_RIGHT);
    // The picture's DC outlives this call, so the frame's font must not stay selected in it.
    if (old) ::SelectObject(m_edc.m_hDC, old);
    Flush(rc);
}
