// CULevelCtrl: composing the bar in its canvas and reporting its level.
#include "setting/ULevelCtrl.h"

#include <algorithm>

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "platform/core/wstr.h"
#include "setting/SettingDefs.h"

using namespace setting;

// Draws a level bar into an off-screen canvas and posts level changes to the parent. SetLevelInfo
// must run before Create, because OnCreate builds the surfaces and makes the first drawing from
// m_info. DrawLevel composes the whole canvas anew and can copy it to the window, while OnPaint
// only copies what is there. LevelUp and LevelDown limit the level, redraw and report, whereas
// SetLevel does not report.
int LevelFillWidth(int barWidth, int maxLevel, int level) {
    if (maxLevel <= 0 || level < 1 || barWidth <= 0) return 0;
    // The division drops the remainder. A bar 205 wide with maximum 10 has steps of 20, so level 3
    // fills 60 and level 10 fills 200, not 205.
    const unsigned unit = static_cast<unsigned>(barWidth) / static_cast<unsigned>(maxLevel);
    return static_cast<int>(unit * static_cast<unsigned>(std::min(level, maxLevel)));
}

BEGIN_MESSAGE_MAP(CULevelCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CULevelCtrl::CULevelCtrl() {
    m_info.crLevelText = 0xFFFFFF;
    m_info.crMaxText = 0xFFFFFF;
}

CULevelCtrl::~CULevelCtrl() { ReleaseImages(); }

int CULevelCtrl::SetLevelInfo(const LEVELCTRLINFO* info) {
    // Clearing first means a null info leaves no images, empty rectangles and a maximum of 0. The
    // text colours set by the constructor are replaced as well.
    m_info = LEVELCTRLINFO{};
    if (info) m_info = *info;
    return 0;
}

BOOL CULevelCtrl::Create(DWORD style, const RECT* rect, CWnd* parent, UINT id, HDC background) {
    // The DC is borrowed: each DrawLevel copies from it and ReleaseImages leaves it alone. The
    // page must keep it valid as long as the control draws.
    if (background) m_hBackDC = background;
    // The id argument replaces the one in the layout, and Report sends it to the parent.
    m_info.nID = id;
    if (!rect) return FALSE;
    return CWnd::Create(nullptr, nullptr, style, *rect, parent, id);
}

int CULevelCtrl::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    CreateImages();
    DrawLevel(TRUE);
    return 0;
}

void CULevelCtrl::CreateImages() {
    HDC screen = ::GetDC(nullptr);
    m_hFont = hu::ui::MakeFont(-22, FW_NORMAL);
    const int w = m_info.rcCtrl.right - m_info.rcCtrl.left, h = m_info.rcCtrl.bottom - m_info.rcCtrl.top;
    m_edcCanvas.CreateEDC(screen, w, h, 16);
    m_edcCanvas.SetRect(0, 0, w, h);
    if (m_info.pszBgImage) {
        const std::u16string path = std::u16string(kCommonFolder) + m_info.pszBgImage;
        CEImage image;
        if (image.Load(path.c_str()) &&
            m_edcBg.CreateEDC(screen, static_cast<int>(image.m_ImageInfo.Width), static_cast<int>(image.m_ImageInfo.Height), 32)) {
            RECT rc{0, 0, static_cast<LONG>(image.m_ImageInfo.Width), static_cast<LONG>(image.m_ImageInfo.Height)};
            image.Draw(m_edcBg.m_hDC, &rc);
        }
    }
    if (m_info.pszBarImage) {
        const std::u16string path = std::u16string(kCommonFolder) + m_info.pszBarImage;
        CEDC bar;
        // If the picture does not load, both bar surfaces stay invalid. DrawLevel then skips the
        // bar but still draws the texts.
        if (bar.LoadFromFile(path.c_str(), 32) && bar.IsValid()) {
            // The picture is split at half its height: for 40 rows, rows 0 to 19 become the empty
            // bar and rows 20 to 39 the filled one.
            const int bw = bar.Width(), half = bar.Height() / 2;
            if (m_edcBarEmpty.CreateEDC(screen, bw, half, 32))
                ::BitBlt(m_edcBarEmpty.m_hDC, 0, 0, bw, half, bar.m_hDC, 0, 0, SRCCOPY);
            if (m_edcBarFull.CreateEDC(screen, bw, half, 32))
                ::BitBlt(m_edcBarFull.m_hDC, 0, 0, bw, half, bar.m_hDC, 0, half, SRCCOPY);
        }
    }
    m_nLevel = m_info.nInitLevel;
    // The texts' rectangles in the control's own coordinates.
    m_rcLevel.CopyRect(&m_info.rcLevelText);
    ::OffsetRect(m_rcLevel.GetRect(), -m_info.rcCtrl.left, -m_info.rcCtrl.top);
    m_nMaxShown = m_info.nMaxLevel;
    m_rcMax.CopyRect(&m_info.rcMaxText);
    ::OffsetRect(m_rcMax.GetRect(), -m_info.rcCtrl.left, -m_info.rcCtrl.top);
    ::ReleaseDC(nullptr, screen);
}

// May run more than once, since only valid surfaces are deleted and the font handle is cleared
// after its deletion.
void CULevelCtrl::ReleaseImages() {
    for (CEDC* e : {&m_edcCanvas, &m_edcBg, &m_edcBarEmpty, &m_edcBarFull})
        if (e->IsValid()) e->DeleteEDC();
    if (m_hFont) ::DeleteObject(m_hFont);
    m_hFont = nullptr;
}

void CULevelCtrl::DrawLevel(BOOL update) {
    if (!m_edcCanvas.IsValid()) return;
    HDC dc = m_edcCanvas.m_hDC;
    const int w = m_edcCanvas.Width(), h = m_edcCanvas.Height();
    // The canvas still holds the last drawing. Copying the page's background over it first keeps
    // old digits and earlier blending from showing through.
    if (m_hBackDC) ::BitBlt(dc, 0, 0, w, h, m_hBackDC, m_info.rcCtrl.left, m_info.rcCtrl.top, SRCCOPY);
    if (m_edcBg.IsValid())
        EGDILib::StretchBlt(dc, 0, 0, w, h, m_edcBg.m_hDC, 0, 0, m_edcBg.Width(), m_edcBg.Height(), SRCCOPY,
                            STRETCH_HORZ, 0, TRUE);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Page coordinates become canvas coordinates by subtracting the control's corner: a bar at x =
    // 120 in a control at x = 100 is drawn at 20.
    const int bx = m_info.rcBar.left - m_info.rcCtrl.left, by = m_info.rcBar.top - m_info.rcCtrl.top;
    const int bw = m_info.rcBar.right - m_info.rcBar.left, bh = m_info.rcBar.bottom - m_info.rcBar.top;
    // Source and target have the same size here, so the empty frame is blended unscaled from its
    // top left corner.
    if (m_edcBarEmpty.IsValid()) ::AlphaBlend(dc, bx, by, bw, bh, m_edcBarEmpty.m_hDC, 0, 0, bw, bh, blend);
    m_nFilledWidth = 0;
    if (m_nLevel >= 1) {
        const int filled = LevelFillWidth(bw, m_info.nMaxLevel, m_nLevel);
        m_nFilledWidth = filled;
        CEDC part;
        if (filled > 0 && m_edcBarFull.IsValid() && part.CreateEDC(dc, filled, bh, 32)) {
            part.FillSolidRect(0);
            // The whole filled frame is fitted into the filled width rather than cut off there. It
            // goes through a surface of its own so that the result can then be alpha-blended over
            // the empty bar.
            EGDILib::StretchBlt(part.m_hDC, 0, 0, filled, bh, m_edcBarFull.m_hDC, 0, 0, m_edcBarFull.Width(),
                                m_edcBarFull.Height(), SRCCOPY, STRETCH_HORZ, 2, TRUE);
            ::AlphaBlend(dc, bx, by, filled, bh, part.m_hDC, 0, 0, filled, bh, blend);
        }
    }
    HGDIOBJ old = m_hFont ? ::SelectObject(dc, m_hFont) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    m_strLevel.Format(u"%d", m_nLevel);
    ::SetTextColor(dc, m_info.crLevelText);
    RECT level = *m_rcLevel.GetRect();
    ::DrawTextW(dc, m_strLevel, -1, &level, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    m_strMax.Format(u"/%d", m_nMaxShown);
    ::SetTextColor(dc, m_info.crMaxText);
    RECT max = *m_rcMax.GetRect();
    ::DrawTextW(dc, m_strMax, -1, &max, DT_VCENTER | DT_SINGLELINE);
    // GDI does not delete a font that is still selected into a DC, so the old one goes back before
    // ReleaseImages can delete m_hFont.
    if (old) ::SelectObject(dc, old);
    // Copying straight to the window shows the new level at once, without waiting for a paint
    // message.
    if (update && m_hWnd) {
        HDC client = ::GetDC(m_hWnd);
        ::BitBlt(client, 0, 0, w, h, dc, 0, 0, SRCCOPY);
        ::ReleaseDC(m_hWnd, client);
    }
}

void CULevelCtrl::Report() {
    // The message is posted, so the parent handles it after this call has returned. The id in
    // wParam tells several bars on one page apart.
    if (CWnd* parent = GetParent())
        ::PostMessageW(parent->m_hWnd, WM_LEVELCTRL_CHANGED, m_info.nID, static_cast<LPARAM>(m_nLevel));
}

void CULevelCtrl::LevelUp() {
    m_nLevel = m_nLevel < m_info.nMaxLevel ? m_nLevel + 1 : m_info.nMaxLevel;
    DrawLevel(TRUE);
    Report();
}

void CULevelCtrl::LevelDown() {
    m_nLevel = m_nLevel > 0 ? m_nLevel - 1 : 0;
    DrawLevel(TRUE);
    Report();
}

void CULevelCtrl::SetLevel(int level, BOOL redraw) {
    // The level is stored as given. Above the maximum, LevelFillWidth limits the bar while the
    // text shows the number itself.
    m_nLevel = level;
    if (redraw) DrawLevel(TRUE);
}

void CULevelCtrl::ShowCtrl(int cmdShow) {
    if (m_hWnd) ShowWindow(cmdShow);
}

void CULevelCtrl::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcCanvas.IsValid()) ::BitBlt(dc, 0, 0, m_edcCanvas.Width(), m_edcCanvas.Height(), m_edcCanvas.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reporting the background as erased avoids flicker, as OnPaint copies the finished canvas over
// it.
BOOL CULevelCtrl::OnEraseBkgnd(CDC*) { return TRUE; }
