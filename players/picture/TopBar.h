// CTopBar: the viewer's top bar (left part stretched, title, right part) with the sound indicator and
// the 12-hour clock drawn from the shared indicator images, for the frame and the folder browser.
#pragma once

#include "common/ui/EDC.h"

class CTopBar {
public:
    // Loads the bar's and the indicators' images (missing ones are left out).
    void Load(LPCWSTR titleImage);
    // Draws the bar without indicators at the top of dc (0,0-800,31).
    void DrawBar(HDC dc);
    // The sound indicator at 537-596 from Software\Vantelric Mute, over the bar's own pixels.
    void DrawSound(HDC dc);
    // The clock at 606-716: always when forced, else only when the hour or minute changed since it
    // was last drawn. TRUE when it was drawn.
    BOOL DrawClock(HDC dc, BOOL force);
    // Both indicators, forced.
    void DrawIndicators(HDC dc);

    static constexpr RECT kSoundRect{537, 0, 587, 30};
    static constexpr RECT kClockRect{606, 0, 716, 30};

private:
    CEDC m_edcLeft, m_edcTitle, m_edcRight;
    CEDC m_edcBar;  // the bar as DrawBar leaves it, to restore under the indicators
    CEDC m_edcSpeaker, m_edcOnOff, m_edcLine, m_edcAmPm, m_edcDigits;
    int m_nHour = -1, m_nMinute = -1;
};
