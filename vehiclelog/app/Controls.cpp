// Image, toggle and tab buttons: drawing, press and release.
#include "vehiclelog/app/Controls.h"

#include "vehiclelog/app/Resources.h"

namespace {
// Draws buttons that have no window of their own and turns mouse presses on them into WM_COMMAND
// messages for their owner window. A press captures the mouse and sets the pressed state; the
// release clears it and posts the button's id. State changes only invalidate the button's
// rectangle, and the owner's painting later calls Draw. Toggle buttons add a checked flag that
// picks a second set of pictures, and tab buttons build their face from three slices.
constexpr COLORREF kPressedText = 0x000000;
constexpr COLORREF kDisabledText = 0x6F6F6F;

// Runs f with the owner's DC when hdc is 0.
template <typename F>
void WithDC(HWND owner, HDC hdc, F f) {
    // A DC passed in stays the caller's; only one fetched here is released here.
    if (hdc) {
        f(hdc);
        return;
    }
    HDC dc = GetDC(owner);
    if (!dc) return;
    f(dc);
    ReleaseDC(owner, dc);
}
}  // namespace

BOOL CImageButton::Create(int id, const RECT& rc, HWND owner, const int images[4], int text, COLORREF colour, int font,
                          int icon, int iconX, int iconY, int textX, int pressedIcon) {
    // On failure nothing has been stored, so the button keeps its default id of -1.
    if (!owner || !IsWindow(owner)) return FALSE;
    m_nId = id;
    m_rc = rc;
    m_hOwner = owner;
    // -1 means no picture for that state, and a null array gives -1 for all four.
    for (int i = 0; i < 4; ++i) m_images[i] = images ? images[i] : -1;
    m_nText = text;
    m_crText = colour;
    m_nFont = font;
    m_nIcon = icon;
    m_nIconX = iconX;
    m_nIconY = iconY;
    m_nTextX = textX;
    m_nPressedIcon = pressedIcon;
    return TRUE;
}

void CImageButton::Invalidate() const {
    if (m_hOwner) InvalidateRect(m_hOwner, &m_rc, FALSE);
}

int CImageButton::SetState(int state, BOOL repaint) {
    // An unchanged state causes no repaint; the return value is 1 either way.
    if (m_nState != state) {
        m_nState = state;
        if (repaint) Invalidate();
    }
    return 1;
}

void CImageButton::DrawFace(HDC hdc, int image, int icon, COLORREF colour) {
    const int w = m_rc.right - m_rc.left, h = m_rc.bottom - m_rc.top;
    if (image != -1) g_ImageTable.Draw(image, hdc, m_rc.left, m_rc.top, w, h);
    if (icon != -1) g_ImageTable.Draw(icon, hdc, m_rc.left + m_nIconX, m_rc.top + m_nIconY);
    if (m_nText == -1) return;
    SetBkMode(hdc, TRANSPARENT);
    // The pressed and disabled colours take priority over the caller's colour.
    COLORREF c = m_nState == BS_PRESSED_STATE ? kPressedText : m_nState == BS_DISABLED_STATE ? kDisabledText : colour;
    COLORREF old = SetTextColor(hdc, c);
    // Font 0 leaves the DC's current font in place, so Restore below runs under the same
    // condition.
    if (m_nFont) g_FontSelector.Select(hdc, m_nFont);
    const CRefString& s = Text(m_nText);
    RECT rc = m_rc;
    // Without an icon the caption is centred; with one it is left-aligned, m_nTextX pixels from
    // the button's left edge.
    if (icon == -1) {
        DrawTextW(hdc, s.c_str(), s.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else {
        rc.left += m_nTextX;
        DrawTextW(hdc, s.c_str(), s.GetLength(), &rc, DT_VCENTER | DT_SINGLELINE);
    }
    SetTextColor(hdc, old);
    if (m_nFont) g_FontSelector.Restore(hdc);
}

void CImageButton::DrawStateImage(HDC hdc, const int images[4]) {
    // The mask keeps the index within the four pictures of a set.
    const int st = m_nState & 3, w = m_rc.right - m_rc.left, h = m_rc.bottom - m_rc.top;
    // The focus picture marks the button over its normal face (the mark alone would leave the
    // caption on whatever lies under the button), as the tab buttons draw theirs.
    if (st == BS_FOCUSED_STATE && images[0] != -1) g_ImageTable.Draw(images[0], hdc, m_rc.left, m_rc.top, w, h);
    if (images[st] != -1) g_ImageTable.Draw(images[st], hdc, m_rc.left, m_rc.top, w, h);
}

void CImageButton::Draw(HDC hdc) {
    if (!m_bVisible) return;
    WithDC(m_hOwner, hdc, [&](HDC dc) {
        int icon = m_nState == BS_PRESSED_STATE && m_nPressedIcon != -1 ? m_nPressedIcon : m_nIcon;
        DrawStateImage(dc, m_images);
        // Passes -1 as the image, because DrawStateImage has already drawn the face; only icon and
        // caption are left.
        DrawFace(dc, -1, icon, m_crText);
    });
}

// Returns the id when the press was taken and -1 when the button is hidden, disabled or missed.
int CImageButton::OnLButtonDown(int x, int y) {
    POINT pt{x, y};
    if (!m_bVisible || m_nState == BS_DISABLED_STATE || !PtInRect(&m_rc, pt)) return -1;
    // With the capture, the owner also receives the release when the pointer has left its window.
    SetCapture(m_hOwner);
    if (m_nState != BS_PRESSED_STATE) SetState(BS_PRESSED_STATE, TRUE);
    return m_nId;
}

int CImageButton::OnLButtonUp(int, int) {
    // The release position is not tested: a press that ends anywhere fires the command.
    if (m_nState != BS_PRESSED_STATE) return -1;
    ReleaseCapture();
    SetState(BS_NORMAL_STATE, TRUE);
    // Posting lets this call finish before the owner reacts, so m_nId can still be read below even
    // if the handler destroys the button.
    PostMessageW(m_hOwner, WM_COMMAND, static_cast<WPARAM>(m_nId), 0);
    return m_nId;
}

BOOL CToggleButton::Create(int id, const RECT& rc, HWND owner, const int images[4], const int checkedImages[4],
                           int text, COLORREF colour, COLORREF checkedColour, int font, int icon, int checkedIcon,
                           int iconX, int iconY, int textX) {
    // checkedIcon goes in as the base class's pressedIcon.
    if (!CImageButton::Create(id, rc, owner, images, text, colour, font, icon, iconX, iconY, textX, checkedIcon))
        return FALSE;
    for (int i = 0; i < 4; ++i) m_checkedImages[i] = checkedImages ? checkedImages[i] : -1;
    m_crChecked = checkedColour;
    return TRUE;
}

void CToggleButton::SetChecked(bool checked, BOOL repaint) {
    if (Checked() == checked) return;
    m_bChecked = checked ? 1 : 0;
    if (repaint) Invalidate();
}

void CToggleButton::Draw(HDC hdc) {
    if (!m_bVisible) return;
    WithDC(m_hOwner, hdc, [&](HDC dc) {
        // For a toggle button the pressed-icon field holds the icon shown while checked.
        int icon = m_bChecked && m_nPressedIcon != -1 ? m_nPressedIcon : m_nIcon;
        DrawStateImage(dc, m_bChecked ? m_checkedImages : m_images);
        DrawFace(dc, -1, icon, m_bChecked ? m_crChecked : m_crText);
    });
}

int CToggleButton::OnLButtonDown(int x, int y) {
    int id = CImageButton::OnLButtonDown(x, y);
    // The flag flips on the press, so it already has its new value when the command arrives. A
    // refused press leaves it alone.
    if (id != -1) m_bChecked = !m_bChecked;
    return id;
}

BOOL CTabButton::Create(int id, const RECT& rc, HWND owner, const Slices& unchecked, const Slices& checked, int text,
                        COLORREF colour, COLORREF checkedColour, int font) {
    // The base class gets only the middle slices; Draw below works from the full sets stored here.
    if (!CToggleButton::Create(id, rc, owner, unchecked.middle, checked.middle, text, colour, checkedColour, font))
        return FALSE;
    m_unchecked = unchecked;
    m_checked = checked;
    return TRUE;
}

void CTabButton::DrawSlices(HDC hdc, int left, int middle, int right) {
    // The outer slices keep their own width and are stretched only in height; the middle fills the
    // rest. A tab 100 wide with side slices of 10 leaves 80.
    const int h = m_rc.bottom - m_rc.top;
    const int lw = g_ImageTable.Get(left).Width(), rw = g_ImageTable.Get(right).Width();
    if (left != -1) g_ImageTable.Draw(left, hdc, m_rc.left, m_rc.top, lw, h);
    if (middle != -1) {
        // The middle slice is stretched from its centre column: any edge the slice has of its own
        // would otherwise grow with the tab's width.
        const CPngImage& m = g_ImageTable.Get(middle);
        const RECT dst{m_rc.left + lw, m_rc.top, m_rc.right - rw, m_rc.bottom};
        // One column of pixels: a slice 9 wide gives columns 4 to 5. Slices of two pixels or less
        // have no inner column and are stretched whole.
        const RECT src{m.Width() / 2, 0, m.Width() / 2 + 1, m.Height()};
        if (m.Width() > 2) g_ImageTable.DrawPart(middle, hdc, dst, src);
        else g_ImageTable.Draw(middle, hdc, dst.left, dst.top, dst.right - dst.left, h);
    }
    if (right != -1) g_ImageTable.Draw(right, hdc, m_rc.right - rw, m_rc.top, rw, h);
}

void CTabButton::Draw(HDC hdc) {
    if (!m_bVisible) return;
    WithDC(m_hOwner, hdc, [&](HDC dc) {
        const Slices& s = m_bChecked ? m_checked : m_unchecked;
        const int st = m_nState & 3;
        // The focus slices lie over the normal ones, so those are drawn first.
        if (st == BS_FOCUSED_STATE) DrawSlices(dc, s.left[0], s.middle[0], s.right[0]);
        DrawSlices(dc, s.left[st], s.middle[st], s.right[st]);
        if (m_nText == -1) return;
        SetBkMode(dc, TRANSPARENT);
        // The pressed colour wins over the checked one.
        COLORREF c = m_nState == BS_PRESSED_STATE ? 0x000000 : m_bChecked ? m_crChecked : m_crText;
        COLORREF old = SetTextColor(dc, c);
        if (m_nFont) g_FontSelector.Select(dc, m_nFont);
        const CRefString& t = Text(m_nText);
        RECT rc = m_rc;
        DrawTextW(dc, t.c_str(), t.GetLength(), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SetTextColor(dc, old);
        if (m_nFont) g_FontSelector.Restore(dc);
    });
}
