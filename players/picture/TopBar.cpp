// CTopBar: the top bar and its sound and clock indicators.
#include "players/picture/TopBar.h"

#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/clock.h"
#include "players/common/SkinImage.h"
#include "players/picture/PhotinoDefs.h"

namespace {
// Builds the top bar once in an off-screen bitmap and draws the sound and clock indicators over
// it. Load must come first. The bitmap never holds the indicators, so each of them can restore its
// own strip from it before blending anew.
std::u16string Common(const char16_t* file) { return std::u16string(kCommonFolder) + file; }
}  // namespace

void CTopBar::Load(LPCWSTR titleImage) {
    skinimg::Load(m_edcLeft, Common(u"Top_leftBg.png"));
    skinimg::Load(m_edcTitle, titleImage);
    skinimg::Load(m_edcRight, Common(u"Top_rightBg.png"));
    skinimg::Load(m_edcSpeaker, Common(u"indi_sound_icon.png"));
    skinimg::Load(m_edcOnOff, Common(u"indi_sound_onoff.png"));
    skinimg::Load(m_edcLine, Common(u"indi_divisionline.png"));
    skinimg::Load(m_edcAmPm, Common(u"indi_am_pm.png"));
    skinimg::Load(m_edcDigits, Common(u"indi_time_number.png"));
    // Drops the earlier bitmap so that Load can run again with another title.
    m_edcBar.DeleteEDC();
    HDC screen = ::GetDC(nullptr);
    m_edcBar.CreateEDC(screen, 800, 31, 16);
    ::ReleaseDC(nullptr, screen);
    if (!m_edcBar.IsValid()) return;
    m_edcBar.FillSolidRect(kAlbumGrey);
    HDC b = m_edcBar.m_hDC;
    if (m_edcLeft.IsValid())
        EGDILib::StretchBlt(b, 0, 0, 704, 31, m_edcLeft.m_hDC, 0, 0, m_edcLeft.Width(), m_edcLeft.Height(), SRCCOPY,
                            STRETCH_PLAIN, 0, FALSE);
    // The title goes on after the stretched background, which would otherwise cover it.
    skinimg::Blend(b, 0, 0, m_edcTitle);
    skinimg::Blend(b, 704, 0, m_edcRight);
}

void CTopBar::DrawBar(HDC dc) {
    if (m_edcBar.IsValid()) ::BitBlt(dc, 0, 0, 800, 31, m_edcBar.m_hDC, 0, 0, SRCCOPY);
}

void CTopBar::DrawSound(HDC dc) {
    DWORD mute = 0;
    ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegVantelric, u"Mute", &mute, 0);
    const int row = mute ? 1 : 0;
    // Restoring the background first keeps the blended icons from piling up on their previous
    // state.
    if (m_edcBar.IsValid()) ::BitBlt(dc, 537, 0, 50, 30, m_edcBar.m_hDC, 537, 0, SRCCOPY);
    skinimg::Blend(dc, 537, 0, m_edcSpeaker, row, 2);
    skinimg::Blend(dc, 560, 0, m_edcOnOff, row, 2);
    skinimg::Blend(dc, 596, 0, m_edcLine);
}

BOOL CTopBar::DrawClock(HDC dc, BOOL force) {
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    // Lets a caller ask every second while drawing only when the minute changes; FALSE means
    // nothing was drawn.
    if (!force && st.wHour == m_nHour && st.wMinute == m_nMinute) return FALSE;
    m_nHour = st.wHour;
    m_nMinute = st.wMinute;
    if (m_edcBar.IsValid()) ::BitBlt(dc, 606, 0, 110, 30, m_edcBar.m_hDC, 606, 0, SRCCOPY);
    skinimg::Blend(dc, 606, 0, m_edcAmPm, st.wHour >= 12 ? 1 : 0, 2);
    int hour = st.wHour % 12;
    // Midnight and noon both show as 12.
    if (hour == 0) hour = 12;
    // Index 10 of the digit strip goes between hour and minute. 13:05 uses 0, 1, 10, 0, 5.
    const struct {
        int x, digit;
    } glyphs[5] = {{634, hour / 10}, {650, hour % 10}, {666, 10}, {674, st.wMinute / 10}, {690, st.wMinute % 10}};
    for (const auto& g : glyphs) skinimg::Blend(dc, g.x, 0, m_edcDigits, g.digit, 11);
    return TRUE;
}

void CTopBar::DrawIndicators(HDC dc) {
    DrawSound(dc);
    // Forced, since a freshly drawn bar has erased the clock even if the minute is the same.
    DrawClock(dc, TRUE);
}
