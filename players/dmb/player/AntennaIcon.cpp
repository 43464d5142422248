// CAntennaIcon: the seven-frame signal strip and its drawing.
#include "players/dmb/player/AntennaIcon.h"

#include <string>

#include "players/common/SkinImage.h"

// Draws the signal indicator by copying one frame out of a strip prepared in advance. Create
// stacks seven frames in an off-screen surface, each a copy of the source background with a
// picture blended over it. SetLevel only stores the frame index, so a new level appears at the
// next Draw. Until Create has made the strip, Draw does nothing.
void CAntennaIcon::Create(int x, int y, CWnd* owner, HDC source, int style) {
    m_x = x, m_y = y, m_pOwner = owner, m_nStyle = style;
    const int fw = FrameWidth(), fh = FrameHeight();
    m_edcStrip.CreateEDC(source, fw, fh * 7, 16);
    m_edcStrip.FillSolidRect(0xA1A1A1);
    const std::u16string folder = u"\\ResidentFlash\\Telvisto\\Images\\";
    const std::u16string prefix = style == 1 ? u"NIP_DMB_Antenna" : u"DMB_Antenna";
    for (int i = 0; i < 7; ++i) {
        const std::u16string name = folder + prefix + (i < 6 ? std::u16string(1, static_cast<char16_t>(u'0' + i)) : u"_no") + u".png";
        CEDC img;
        // A picture that fails to load leaves its frame plain grey, and the other frames keep
        // their places in the strip.
        if (!skinimg::Load(img, name)) continue;
        if (source) ::BitBlt(m_edcStrip.m_hDC, 0, i * fh, fw, fh, source, x, y, SRCCOPY);
        skinimg::Blend(m_edcStrip.m_hDC, 0, i * fh, img);
    }
}

// 3 stays 3 and -1 becomes 6, while 9 or -2 falls back to 0, so Draw never reads outside the
// strip.
void CAntennaIcon::SetLevel(int level) { m_nLevel = level == -1 ? 6 : level < 0 || level > 6 ? 0 : level; }

void CAntennaIcon::Draw(HDC dc) {
    if (!m_edcStrip.IsValid()) return;
    HDC target = dc;
    if (!target && m_pOwner && m_pOwner->m_hWnd) target = ::GetDC(m_pOwner->m_hWnd);
    if (!target) return;
    ::BitBlt(target, m_x, m_y, FrameWidth(), FrameHeight(), m_edcStrip.m_hDC, 0, m_nLevel * FrameHeight(), SRCCOPY);
    // Only a DC borrowed from the owner's window is released; one passed in stays with the caller.
    if (!dc) ::ReleaseDC(m_pOwner->m_hWnd, target);
}
