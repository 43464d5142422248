// CLaunVolWnd: the volume window's drawing (labels, bars, numbers) and its three-second showing.
#include "launcher/LaunVolWnd.h"

#include <algorithm>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "launcher/LauncherDefs.h"
#include "launcher/LauncherFrame.h"
#include "platform/core/debug.h"
#include "platform/core/wstr.h"

// Draws the volume display into an off-screen surface, m_edcMain, and copies that to the window
// when it paints. ShowVolume is the entry point: it builds the surfaces if the main one is
// missing, has DrawVolume compose one or two rows with DrawRow and place the window, then arms the
// hide timer. CreateDrawing must come before DrawRow, which restores and overlays pieces of the
// prepared backgrounds, labels and bars. Close frees those surfaces and the font before it asks
// the window to close.
IMPLEMENT_DYNAMIC(CLaunVolWnd, CWnd)

BEGIN_MESSAGE_MAP(CLaunVolWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {
// These agree with m_rcWnd: 549 - 251 = 298 wide and 289 - 191 = 98 high, two rows of 49.
constexpr int kWidth = 298, kRowHeight = 49, kHeight = 98;
constexpr int kBarX = 76, kBarY = 21, kBarWidth = 176, kBarHeight = 6;
constexpr COLORREF kNumberColour = RGB(255, 138, 0);
constexpr const WCHAR* kResFolder = u"\\ResidentFlash\\Launcher\\Res\\";
const WCHAR kSpeaker[] = u"\uC2A4\uD53C\uCEE4";   // 스피커
const WCHAR kEarphone[] = u"\uC774\uC5B4\uD3F0";  // 이어폰

CString ResPath(const WCHAR* file) { return CString(kResFolder) + file; }

// A picture stretched over a whole surface (border-keeping horizontal stretch).
void StretchPicture(CEDC& into, const WCHAR* file, int bpp) {
    // If the picture can't be loaded, the target surface keeps what it held.
    CEDC picture;
    if (!into.IsValid() || !picture.LoadFromFile(ResPath(file), bpp)) return;
    EGDILib::StretchBlt(into.m_hDC, 0, 0, into.Width(), into.Height(), picture.m_hDC, 0, 0, picture.Width(),
                        picture.Height(), SRCCOPY, STRETCH_HORZ, 1, FALSE);
}
}  // namespace

// About 8.8 pixels a level, adjusted so that levels 5, 10, 15 and 20 end exactly on a check mark:
// level 10 fills 88 pixels, and 76 + 88 = 164 is the third mark's x.
const int CLaunVolWnd::kFillWidths[21] = {0,  9,  18,  27,  36,  44,  54,  63,  72,  81, 88,
                                          99, 108, 117, 126, 132, 141, 150, 159, 168, 176};

CLaunVolWnd::CLaunVolWnd()
    : m_rcWnd{251, 191, 549, 289},
      m_rcLabel1{8, 14, 68, 37},
      m_anFillWidth{},
      m_rcLabel2{8, 63, 68, 86},
      m_rcNumber1{259, 14, 290, 37},
      m_rcNumber2{259, 63, 290, 86},
      m_rcShown{},
      m_hNumberFont(nullptr),
      m_szNumber{} {}

CLaunVolWnd::~CLaunVolWnd() {
    if (m_hNumberFont) ::DeleteObject(m_hNumberFont);
    m_hNumberFont = nullptr;
    if (m_hWnd) DestroyWindow();
}

BOOL CLaunVolWnd::Create(CWnd* frame) {
    m_rcWnd = RECT{251, 191, 549, 289};
    m_rcLabel1 = RECT{8, 14, 68, 37};
    // The second row's rectangles are the first row's moved down by kRowHeight: 14 + 49 = 63 and
    // 37 + 49 = 86.
    m_rcLabel2 = RECT{8, 63, 68, 86};
    m_rcNumber1 = RECT{259, 14, 290, 37};
    m_rcNumber2 = RECT{259, 63, 290, 86};
    return CWnd::Create(nullptr, laun::kWndVolume, WS_CHILD, m_rcWnd, frame, IDC_LAUN_VOLWND);
}

// mark serves only as a flag here: -1 makes DrawVolume read the level itself, and other values are
// not drawn. For kind 2 both mark and level are ignored.
void CLaunVolWnd::ShowVolume(int kind, int mark, int level, BOOL show) {
    if (!m_hWnd) return;
    if (!show) {
        KillTimer(TIMER_VOLWND_HIDE);
        ShowWindow(SW_HIDE);
        return;
    }
    if (kind < 0 || kind > 2) {
        NKDbgPrintfW(u"CLaunVolWnd::ShowVolume(%d): no such kind\r\n", kind);
        return;
    }
    // Tested on each showing, so a failed attempt is tried again at the next call. Until the main
    // surface exists, DrawVolume returns before it makes the window visible.
    if (!m_edcMain.IsValid()) CreateDrawing();
    if (IsWindowVisible()) {
        DrawVolume(kind, mark, level, TRUE);
        KillTimer(TIMER_VOLWND_HIDE);
    } else {
        DrawVolume(kind, mark, level, TRUE);
    }
    // Arming the same id again restarts the full three seconds, so repeated key presses keep the
    // window up.
    SetTimer(TIMER_VOLWND_HIDE, 3000);
}

void CLaunVolWnd::Close() {
    m_bCreated = FALSE;
    m_edcMain.DeleteEDC();
    m_edcLabelSpeaker.DeleteEDC();
    m_edcLabelEarphone.DeleteEDC();
    m_edcBarEmpty.DeleteEDC();
    m_edcBarFull.DeleteEDC();
    m_edcOneRowBg.DeleteEDC();
    m_edcTwoRowBg.DeleteEDC();
    // Cleared after deletion because the destructor tests the same handle and would otherwise
    // delete it twice.
    if (m_hNumberFont) ::DeleteObject(m_hNumberFont);
    m_hNumberFont = nullptr;
    if (m_hWnd) PostMessage(WM_CLOSE);
}

BOOL CLaunVolWnd::PreTranslateMessage(MSG* msg) { return CWnd::PreTranslateMessage(msg); }

int CLaunVolWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // The constructor leaves m_anFillWidth all zero; without this copy the full bar would be drawn
    // with no width.
    std::copy(std::begin(kFillWidths), std::end(kFillWidths), m_anFillWidth);
    ::SetWindowPos(m_hWnd, HWND_TOP, m_rcWnd.left, m_rcWnd.top, kWidth, kHeight, SWP_HIDEWINDOW);
    // The surfaces and pictures are made when the window first shows (ShowVolume).
    m_bCreated = TRUE;
    return 0;
}

// The order matters: the main surface gets its panel and check marks first, because the one-row
// background and the label backgrounds are then cut from it, before DrawRow has put a bar or
// number there.
void CLaunVolWnd::CreateDrawing() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcMain.CreateEDC(dc, kWidth, kHeight);
    m_edcOneRowBg.CreateEDC(dc, kWidth, kRowHeight);
    m_edcTwoRowBg.CreateEDC(dc, kWidth, kHeight);
    m_edcBarEmpty.CreateEDC(dc, kBarWidth, kBarHeight);
    m_edcBarFull.CreateEDC(dc, kBarWidth, kBarHeight);
    ::ReleaseDC(m_hWnd, dc);
    if (!m_edcMain.IsValid()) return;
    ::SetBkMode(m_edcMain.m_hDC, TRANSPARENT);
    ::SetTextColor(m_edcMain.m_hDC, kNumberColour);

    // The panel: over both rows of the two-row background, and as two single rows in the main one.
    CEDC bottom;
    if (bottom.LoadFromFile(ResPath(u"Volume_Bottom_Bg.png"), 0)) {
        EGDILib::StretchBlt(m_edcTwoRowBg.m_hDC, 0, 0, kWidth, kHeight, bottom.m_hDC, 0, 0, bottom.Width(),
                            bottom.Height(), SRCCOPY, STRETCH_NINE, 5, FALSE);
        for (int y : {0, kRowHeight})
            EGDILib::StretchBlt(m_edcMain.m_hDC, 0, y, kWidth, kRowHeight, bottom.m_hDC, 0, 0, bottom.Width(),
                                bottom.Height(), SRCCOPY, STRETCH_NINE, 5, FALSE);
    }
    // Five check marks over each bar, at levels 0, 5, 10, 15 and 20.
    CEDC check;
    // Loaded at 32 bits because AC_SRC_ALPHA blends by the picture's own alpha channel; the
    // constant 255 adds no further fading.
    if (check.LoadFromFile(ResPath(u"Volume_CheckLine.png"), 32)) {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        for (int x : {76, 120, 164, 208, 252})
            for (int y : {11, 60})
                for (CEDC* into : {&m_edcMain, &m_edcTwoRowBg})
                    ::AlphaBlend(into->m_hDC, x, y, check.Width(), check.Height(), check.m_hDC, 0, 0, check.Width(),
                                 check.Height(), blend);
    }
    StretchPicture(m_edcBarEmpty, u"Volume_Bg.png", 0);
    StretchPicture(m_edcBarFull, u"Volume_Full_Bg.png", 32);
    m_edcOneRowBg.BitBlt(0, 0, kWidth, kRowHeight, &m_edcMain, 0, 0, SRCCOPY);

    // The separator between the rows.
    auto line = [&](int y, COLORREF colour) {
        // LineTo leaves out its end point, so the line covers x 7 to 290. The dark line at y 48 is
        // the last of the upper row, the lighter one at 49 the first of the lower.
        HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ old = ::SelectObject(m_edcTwoRowBg.m_hDC, pen);
        ::MoveToEx(m_edcTwoRowBg.m_hDC, 7, y, nullptr);
        ::LineTo(m_edcTwoRowBg.m_hDC, 291, y);
        ::SelectObject(m_edcTwoRowBg.m_hDC, old);
        ::DeleteObject(pen);
    };
    line(48, RGB(0, 0, 0));
    line(49, RGB(67, 71, 75));

    if (!m_hNumberFont) m_hNumberFont = hu::ui::MakeFont(25, FW_NORMAL);
    struct Label {
        CEDC* edc;
        const WCHAR* text;
    } labels[] = {{&m_edcLabelSpeaker, kSpeaker}, {&m_edcLabelEarphone, kEarphone}};
    for (const Label& l : labels) {
        if (!l.edc->CreateEDC(m_edcMain.m_hDC, 60, 23)) continue;
        // Text is drawn over a piece of the panel, so DrawRow can copy the label as an opaque
        // block without a visible box around it.
        l.edc->BitBlt(0, 0, 60, 23, &m_edcMain, m_rcLabel1.left, m_rcLabel1.top, SRCCOPY);
        HGDIOBJ old = m_hNumberFont ? ::SelectObject(l.edc->m_hDC, m_hNumberFont) : nullptr;
        ::SetBkMode(l.edc->m_hDC, TRANSPARENT);
        ::SetTextColor(l.edc->m_hDC, RGB(255, 255, 255));
        RECT rc{0, 0, 60, 23};
        ::DrawTextW(l.edc->m_hDC, l.text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (old) ::SelectObject(l.edc->m_hDC, old);
    }
}

// output picks the label and y0 picks the place, so the earphone row can stand at the top (kind 1)
// or below (kind 2).
void CLaunVolWnd::DrawRow(int output, int level, int y0) {
    if (!m_edcMain.IsValid()) return;
    CEDC& label = output == 0 ? m_edcLabelSpeaker : m_edcLabelEarphone;
    const RECT& place = y0 == 0 ? m_rcLabel1 : m_rcLabel2;
    m_edcMain.BitBlt(place.left, place.top, 60, 23, &label, 0, 0, SRCCOPY);
    if (level < 0) return;  // unreadable: no bar, no number
    // Keeps the index inside the 21 entries of m_anFillWidth and the number at two digits at most.
    level = std::min(level, 20);
    m_edcMain.BitBlt(kBarX, y0 + kBarY, kBarWidth, kBarHeight, &m_edcBarEmpty, 0, 0, SRCCOPY);
    // The empty bar has just been laid over the full width, which removes a longer earlier fill.
    // At level 7 the full bar then covers the first 63 of 176 pixels.
    m_edcMain.BitBlt(kBarX, y0 + kBarY, m_anFillWidth[level], kBarHeight, &m_edcBarFull, 0, 0, SRCCOPY);
    const RECT& number = y0 == 0 ? m_rcNumber1 : m_rcNumber2;
    // The lower number lies at y 63 to 86, beyond the 49-pixel one-row surface, so its background
    // must come from the two-row one.
    CEDC& clean = y0 == 0 ? m_edcOneRowBg : m_edcTwoRowBg;
    m_edcMain.BitBlt(number.left, number.top, number.right - number.left, number.bottom - number.top, &clean,
                     number.left, number.top, SRCCOPY);
    _itow(level, m_szNumber, 10);
    HDC dc = m_edcMain.m_hDC;
    HGDIOBJ old = m_hNumberFont ? ::SelectObject(dc, m_hNumberFont) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kNumberColour);
    RECT rc = number;
    ::DrawTextW(dc, m_szNumber, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) ::SelectObject(dc, old);
}

void CLaunVolWnd::DrawVolume(int kind, int mark, int level, BOOL redraw) {
    if (!m_edcMain.IsValid()) return;
    auto* frame = dynamic_cast<CLauncherFrame*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
    // Without a launcher frame as parent the level is -1, and DrawRow then draws the label alone.
    auto speaker = [&] { return frame ? frame->m_cFuncMgr.GetSpeakerVolume() : -1; };
    auto earphone = [&] { return frame ? frame->m_cFuncMgr.GetHeadsetVolume() : -1; };
    if (kind == 0 || kind == 1) {
        m_edcMain.BitBlt(0, 0, kWidth, kRowHeight, &m_edcOneRowBg, 0, 0, SRCCOPY);
        if (mark == -1 || level == -1) level = kind == 0 ? speaker() : earphone();
        DrawRow(kind, level, 0);
        // One row is shown 24 pixels lower than the two-row window's top (191 + 24 = 215), which
        // keeps it about centred on the same spot.
        m_rcShown = RECT{251, 215, 549, 264};
    } else {
        m_edcMain.BitBlt(0, 0, kWidth, kHeight, &m_edcTwoRowBg, 0, 0, SRCCOPY);
        DrawRow(0, speaker(), 0);
        DrawRow(1, earphone(), kRowHeight);
        m_rcShown = RECT{251, 191, 549, 289};
    }
    ::SetWindowPos(m_hWnd, HWND_TOP, m_rcShown.left, m_rcShown.top, m_rcShown.right - m_rcShown.left,
                   m_rcShown.bottom - m_rcShown.top, SWP_SHOWWINDOW);
    if (redraw) Invalidate(TRUE);
}

void CLaunVolWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The full 98 rows are copied even when the window is 49 high; the window clips the rest, so
    // an old lower row left in the surface is not seen.
    if (m_edcMain.IsValid()) ::BitBlt(dc, 0, 0, kWidth, kHeight, m_edcMain.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

void CLaunVolWnd::OnTimer(UINT_PTR id) {
    if (id == TIMER_VOLWND_HIDE) {
        // A window timer repeats until it is killed, so this makes it fire once per showing.
        KillTimer(TIMER_VOLWND_HIDE);
        ShowWindow(SW_HIDE);
    }
    CWnd::OnTimer(id);
}

// Reports the background as erased: OnPaint covers the whole window, and erasing first would make
// it flicker, since DrawVolume invalidates with erase requested.
BOOL CLaunVolWnd::OnEraseBkgnd(CDC*) { return TRUE; }
