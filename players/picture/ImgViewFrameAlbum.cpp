// CImgViewFrame: the album: its skin, buttons, text windows and key maps, the grid of thumbnails,
// the selection and its moves, the page slide and row scroll, and the thumbnail thread.
#include <algorithm>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "players/common/SkinImage.h"
#include "players/picture/ImgViewFrame.h"

namespace {

std::u16string Common(const char16_t* file) { return std::u16string(kCommonFolder) + file; }
std::u16string Res(const char16_t* file) { return std::u16string(kResFolder) + file; }

// The ten buttons: id, rectangle, picture (empty for the text button) in its place in the button.
struct ButtonSpec {
    UINT id;
    RECT rc;
    std::u16string image;
    RECT box;  // picture's place in the button; empty: the whole button
};

// The position in this table is the index into m_btn, kKeyMap and m_nFocus, and OnBtnSetFocus gets
// the same index back as id - IDC_BTN_CLOSE. Rows must therefore stay in the order of their ids.
const ButtonSpec* Buttons() {
    static const ButtonSpec specs[10] = {
        {IDC_BTN_CLOSE, {741, 7, 791, 57}, Common(u"Top_Close_BT.png"), {}},
        {IDC_BTN_PAGEUP, {725, 99, 783, 157}, Common(u"Control_Pageup_BT.png"), {}},
        {IDC_BTN_UP, {725, 168, 783, 226}, Common(u"Control_Up_BT.png"), {}},
        {IDC_BTN_DOWN, {725, 233, 783, 291}, Common(u"Control_Down_BT.png"), {}},
        {IDC_BTN_PAGEDOWN, {725, 302, 783, 360}, Common(u"Control_Pagedown_BT.png"), {}},
        {IDC_BTN_OPTION, {0, 418, 72, 478}, Res(u"Bottom_Setting_Icon.png"), {18, 11, 57, 49}},
        {IDC_BTN_OPEN, {430, 418, 502, 478}, Res(u"Bottom_Open_Icon.png"), {17, 11, 56, 49}},
        {IDC_BTN_SLIDESHOW, {504, 418, 650, 478}, u"", {}},
        {IDC_BTN_DELETE, {652, 418, 724, 478}, Res(u"Bottom_Delete_Icon.png"), {17, 11, 56, 49}},
        // The shared multi icon is centred on its place (15,11-54,49) at its own frame height.
        {IDC_BTN_MULTI, {728, 418, 798, 478}, Common(u"Bottom_Multi_Icon.png"), {15, 5, 54, 55}},
    };
    return specs;
}

// Neighbours {left, up, right, down} of the buttons for the arrow keys (10 is the grid).
constexpr int kKeyMap[10][4] = {{10, 9, 5, 1}, {10, 0, 5, 2}, {10, 1, 5, 3}, {10, 2, 5, 4}, {10, 3, 5, 9},
                                {4, 4, 6, 0},  {5, 4, 7, 0},  {6, 4, 8, 0},  {7, 4, 9, 0},  {8, 4, 0, 0}};

// Converts points to pixels with integer division: at 96 dpi, 16 points give 96 * 16 / 72 = 21.
// The negative sign asks GDI for that character height rather than a cell height.
HFONT MakeFont(int points, LONG weight) {
    return hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * points / 72), weight);
}

void Outline(HDC dc, const RECT& rc, COLORREF colour) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    // The right and bottom edges of a RECT are exclusive, so the line runs at right - 1 and bottom
    // - 1. The fifth point closes the outline.
    const POINT pts[5] = {{rc.left, rc.top}, {rc.right - 1, rc.top}, {rc.right - 1, rc.bottom - 1},
                          {rc.left, rc.bottom - 1}, {rc.left, rc.top}};
    ::Polyline(dc, pts, 5);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

}  // namespace

// ---- creation of the album ----

void CImgViewFrame::CreateAlbum() {
    // The order of these steps matters: the font is used by the placeholders and the slide-show
    // button, the skin by the base picture and the buttons, and the buttons and text windows are
    // created with the DC of the back buffer composed here.
    m_hFont = MakeFont(16, FW_NORMAL);
    LoadSkin();
    ComposeBase();
    MakePlaceholders();
    if (m_edcBase.IsValid()) {
        m_edcBack.BitBlt(0, 0, photino::kScreenW, photino::kScreenH, &m_edcBase, 0, 0, SRCCOPY);
        m_topBar.DrawIndicators(m_edcBack.m_hDC);
        for (int i = 0; i < photino::kPerPage; ++i) {
            const RECT c = photino::CellRect(i);
            if (m_edcBlank.IsValid()) m_edcBack.BitBlt(c.left, c.top, photino::kCellW, photino::kCellH, &m_edcBlank, 0, 0, SRCCOPY);
        }
        m_edcNew.BitBlt(0, 0, photino::kScreenW, photino::kScreenH, &m_edcBack, 0, 0, SRCCOPY);
    }
    CreateButtons();
    CreateTextWindows();
    BuildKeyMaps();
}

// Load results are not checked here; for the press and focus pictures, CreateButtons tests IsValid
// and leaves out one that did not load.
void CImgViewFrame::LoadSkin() {
    m_topBar.Load(Common(u"Title_Photoalbum.png").c_str());
    skinimg::Load(m_edcArrowLeft, Res(u"PhotoAlbum_btn_left.png"));
    skinimg::Load(m_edcArrowRight, Res(u"PhotoAlbum_btn_right.png"));
    skinimg::Load(m_edcPress, Common(u"Bottom_Press_Bg.png"));
    skinimg::Load(m_edcFocusBg, Common(u"Bottom_focus.png"));
}

// The album without cells and indicators: grey, the top bar and the bottom bar with its lines.
void CImgViewFrame::ComposeBase() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBase.CreateEDC(dc, photino::kScreenW, photino::kScreenH, 16);
    ::ReleaseDC(m_hWnd, dc);
    // Without the base, DrawPage falls back to a plain grey fill.
    if (!m_edcBase.IsValid()) return;
    HDC b = m_edcBase.m_hDC;
    m_edcBase.FillSolidRect(kAlbumGrey);
    m_topBar.DrawBar(b);
    CEDC img;
    if (skinimg::Load(img, Common(u"Bottom_Normal_Bg.png"))) {
        // A bar picture already 64 high fills y 416 to 480 as it is and is stretched in width
        // only; one of another height is scaled both ways.
        if (img.Height() == 64)
            EGDILib::StretchBlt(b, 0, 416, 800, 64, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ, 2,
                                TRUE);
        else
            skinimg::BlendScaled(b, 0, 416, 800, 64, img);
    }
    if (skinimg::Load(img, Common(u"Bottom_DivisionLine.png")))
        for (int x : {72, 428, 502, 650, 724}) skinimg::Blend(b, x, 418, img);
}

void CImgViewFrame::MakePlaceholders() {
    HDC dc = ::GetDC(m_hWnd);
    // All three start as the same plain cell; only the loading and error cells get a text below,
    // so the blank one stays empty.
    for (CEDC* p : {&m_edcBlank, &m_edcLoading, &m_edcError}) {
        p->CreateEDC(dc, photino::kCellW, photino::kCellH, 16);
        if (!p->IsValid()) continue;
        p->FillSolidRect(kBlankCell);
        Outline(p->m_hDC, RECT{0, 0, photino::kCellW, photino::kCellH}, kBlankCell);
    }
    ::ReleaseDC(m_hWnd, dc);
    const struct {
        CEDC* edc;
        LPCWSTR text;
        COLORREF colour;
    } texts[2] = {{&m_edcLoading, kTextLoading, kLoadingText}, {&m_edcError, kTextLoadError, kErrorText}};
    for (const auto& t : texts) {
        if (!t.edc->IsValid()) continue;
        HDC p = t.edc->m_hDC;
        HGDIOBJ old = m_hFont ? ::SelectObject(p, m_hFont) : nullptr;
        ::SetBkMode(p, TRANSPARENT);
        ::SetTextColor(p, t.colour);
        RECT rc{0, 0, photino::kCellW, photino::kCellH};
        ::DrawTextW(p, t.text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The DC gets its former font back, so m_hFont is not left selected in a placeholder.
        if (old) ::SelectObject(p, old);
    }
}

void CImgViewFrame::CreateButtons() {
    const ButtonSpec* specs = Buttons();
    for (int i = 0; i < 10; ++i) {
        const ButtonSpec& s = specs[i];
        CUBtn& b = m_btn[i];
        // In the button's own coordinates, starting at 0,0, as is the box of the table; s.rc is in
        // the frame's coordinates.
        const RECT whole{0, 0, s.rc.right - s.rc.left, s.rc.bottom - s.rc.top};
        // A box left as {} has right equal to left, which means the picture takes the whole
        // button.
        const bool hasBox = s.box.right > s.box.left;
        if (!s.image.empty()) skinimg::AddButtonImage(b, m_btnImages, s.image, hasBox ? s.box : whole);
        if (s.id == IDC_BTN_SLIDESHOW) {
            BTNTEXTITEM t{};
            t.pszText = kTextSlideShow;
            // The whole button: 650 - 504 = 146 wide and 478 - 418 = 60 high.
            t.rc = RECT{0, 0, 146, 60};
            t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
            t.crText[0] = 0xFFFFFF;
            t.crText[1] = 0x000000;
            t.crText[2] = 0x808080;
            t.crText[3] = 0xFFFFFF;
            b.AddBtnText(&t);
            if (m_hFont) b.SetBtnFont(m_hFont);
        }
        // Relies on the bottom-bar buttons having the ids from IDC_BTN_OPTION upwards. They share
        // one press and one focus background; the five buttons on the right side get none.
        if (s.id >= IDC_BTN_OPTION) {
            if (m_edcPress.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcPress, DRAWMODE_ALPHA, STRETCH_NINE, 2);
            if (m_edcFocusBg.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocusBg, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        }
        b.Create(0, &s.rc, this, s.id, m_edcBack.m_hDC);
    }
}

void CImgViewFrame::CreateTextWindows() {
    LOGFONT lf{};
    // 14 points: at 96 dpi this is 96 * 14 / 72 = 18 pixels, the fraction being dropped.
    lf.lfHeight = -(hu::ui::ScreenDpiY() * 14 / 72);
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // Copies at most LF_FACESIZE - 1 characters; lf was zeroed, so the name stays terminated even
    // when it is cut.
    for (int i = 0; hu::ui::kFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = hu::ui::kFaceName[i];
    const struct {
        CEMarquee* wnd;
        UINT id;
        RECT rc;
        COLORREF colour;
    } windows[2] = {{&m_wndPage, IDW_PAGE, {88, 425, 418, 445}, 0xFFFFFF}, {&m_wndName, IDW_NAME, {88, 450, 418, 475}, kNameColour}};
    for (const auto& w : windows) {
        MARQUEEINFO mi{w.colour, DT_LEFT | DT_VCENTER | DT_SINGLELINE, 0};
        w.wnd->SetMarqueeInfo(&mi);
        w.wnd->SetMarqueeFont(&lf);
        // This build scrolls 1 pixel every 100 ms.
        w.wnd->m_nStepPx = 1;
        w.wnd->m_dwStepMs = 100;
        // Relative to the text window itself: 330 x 20 for the page line and 330 x 25 for the
        // name.
        w.wnd->m_rcText.SetRect(0, 0, w.rc.right - w.rc.left, w.rc.bottom - w.rc.top);
        w.wnd->Create(u"", WS_CHILD | WS_VISIBLE, &w.rc, this, w.id, m_edcBack.m_hDC);
    }
}

void CImgViewFrame::BuildKeyMaps() {
    // Emptied first because items are found by position: a second build would otherwise append
    // after the old entries.
    m_keyMap.RemoveAll();
    m_ringMap.RemoveAll();
    for (const auto& k : kKeyMap) m_keyMap.AddItem(k[0], k[1], k[2], k[3]);
    // The ring runs through the buttons by index and wraps: button 0 has 9 on its left and 1 on
    // its right, button 9 has 8 and 0. Up and down both lead to the grid.
    for (int i = 0; i < 10; ++i) m_ringMap.AddItem((i + 9) % 10, kFocusGrid, (i + 1) % 10, kFocusGrid);
}

// ---- the grid ----

void CImgViewFrame::RebuildArrays(BOOL thumbnails) {
    const int count = m_pictures.GetCount();
    if (thumbnails) {
        FreeThumbnails();
        ::EnterCriticalSection(&m_csDraw);
        for (int i = 0; i < count; ++i) m_settings.thumbnails.AddTail(new CEDC);
        ::LeaveCriticalSection(&m_csDraw);
    }
    m_order.resize(count);
    for (int i = 0; i < count; ++i) m_order[i] = i;
    m_dimensions.assign(count, SIZE{0, 0});
    // Set last, since the thumbnail thread and the drawing code take m_nCount as the bound for the
    // lists filled above.
    m_nCount = count;
}

int CImgViewFrame::ThumbStatus(int picture) const {
    // Entering a critical section modifies it, so this const method needs a non-const pointer to
    // reach m_csDraw.
    auto* self = const_cast<CImgViewFrame*>(this);
    ::EnterCriticalSection(&self->m_csDraw);
    auto* t = static_cast<const CEDC*>(m_settings.thumbnails.GetDataAt(picture));
    // 1 is loaded, -1 failed, 0 not loaded yet. The tag is a DWORD, so -1 is stored as 0xFFFFFFFF
    // and the cast turns it back.
    const int status = t ? static_cast<int>(t->dwTag) : 0;
    ::LeaveCriticalSection(&self->m_csDraw);
    return status;
}

// Returns a copy for the move logic; changing it does not move the selection or the page of the
// frame.
photino::Album CImgViewFrame::AlbumState() const {
    photino::Album a;
    a.count = m_nCount;
    a.selected = m_nSelected;
    a.firstOnPage = m_nFirstOnPage;
    return a;
}

// Composes the whole album page in m_edcNew; with show it then goes to m_edcBack and the window.
// The slide animations call it with show FALSE to get the target page without displaying it.
void CImgViewFrame::DrawPage(BOOL selection, BOOL show) {
    if (!m_edcNew.IsValid()) return;
    ::EnterCriticalSection(&m_csDraw);
    if (m_edcBase.IsValid()) m_edcNew.BitBlt(0, 0, photino::kScreenW, photino::kScreenH, &m_edcBase, 0, 0, SRCCOPY);
    else m_edcNew.FillSolidRect(kAlbumGrey);
    m_topBar.DrawIndicators(m_edcNew.m_hDC);
    // Every cell is blanked first, so the cells after the last picture are empty on a page that is
    // not full.
    for (int i = 0; i < photino::kPerPage && m_edcBlank.IsValid(); ++i) {
        const RECT c = photino::CellRect(i);
        m_edcNew.BitBlt(c.left, c.top, photino::kCellW, photino::kCellH, &m_edcBlank, 0, 0, SRCCOPY);
    }
    // Read once into locals, so the cells, the frame test and the page text below use the same
    // count even if the atomic changes meanwhile.
    const int first = m_nFirstOnPage, count = m_nCount;
    // DrawCell enters m_csDraw again, which a critical section allows on the thread that already
    // owns it. It gets show FALSE because the page is copied to the window in one piece
    // afterwards.
    for (int i = 0; i < photino::kPerPage && first + i < count; ++i) DrawCell(first + i, i, FALSE);
    const int selected = m_nSelected;
    if (selection && selected >= 0 && selected < count) {
        DrawSelectionFrame(m_edcNew.m_hDC);
        CString page;
        // Indexes start at 0 but the text counts from 1: the first of 12 pictures is passed as 1
        // and 12.
        page.Format(kTextPageFormat, selected + 1, count);
        if (m_wndPage.m_hWnd) m_wndPage.SetMarqueeText(page, 1);
        if (m_wndName.m_hWnd) m_wndName.SetMarqueeText(PictureName(selected), 1);
    } else {
        if (m_wndPage.m_hWnd) m_wndPage.SetMarqueeText(u" ", 1);
        if (m_wndName.m_hWnd) m_wndName.SetMarqueeText(u" ", 1);
    }
    if (show) {
        m_edcBack.BitBlt(0, 0, photino::kScreenW, photino::kScreenH, &m_edcNew, 0, 0, SRCCOPY);
        CopyToWindow(0, 0, photino::kScreenW, photino::kScreenH);
    }
    ::LeaveCriticalSection(&m_csDraw);
    // The focused button is drawn again after the page, but only if the button itself agrees with
    // m_nFocus that it has the focus.
    if (m_nFocus >= 0 && m_nFocus < kFocusGrid && m_btn[m_nFocus].m_hWnd && m_btn[m_nFocus].IsFocus())
        m_btn[m_nFocus].UpdateBtn(TRUE);
}

void CImgViewFrame::DrawCell(int picture, int cell, BOOL show) {
    if (!m_edcNew.IsValid() || cell < 0 || cell >= photino::kPerPage) return;
    ::EnterCriticalSection(&m_csDraw);
    const RECT c = photino::CellRect(cell);
    auto* thumb = static_cast<CEDC*>(m_settings.thumbnails.GetDataAt(picture));
    const int status = thumb ? static_cast<int>(thumb->dwTag) : 0;
    // The error cell stands for a failed load. The loading cell covers everything else: status 0,
    // no list entry, or status 1 without a usable bitmap.
    CEDC* src = status == 1 && thumb && thumb->IsValid() ? thumb : status == -1 ? &m_edcError : &m_edcLoading;
    if (src->IsValid()) m_edcNew.BitBlt(c.left, c.top, photino::kCellW, photino::kCellH, src, 0, 0, SRCCOPY);
    // The selection frame lies inside its cell: a cell drawn again keeps it.
    if (picture == m_nSelected) DrawSelectionFrame(m_edcNew.m_hDC);
    if (show) {
        // Only this cell's rectangle is copied on, so the thumbnail thread can show a finished
        // picture without repainting the page.
        m_edcBack.BitBlt(c.left, c.top, photino::kCellW, photino::kCellH, &m_edcNew, c.left, c.top, SRCCOPY);
        CopyToWindow(c.left, c.top, photino::kCellW, photino::kCellH);
    }
    ::LeaveCriticalSection(&m_csDraw);
}

void CImgViewFrame::DrawSelectionFrame(HDC dc) {
    // The selection is an index into the whole list: picture 14 on a page starting at 10 is cell
    // 4. A selection on another page gives a value out of range and no frame.
    const int cell = m_nSelected - m_nFirstOnPage;
    if (cell < 0 || cell >= photino::kPerPage) return;
    const RECT c = photino::CellRect(cell);
    // The colour tells whether the arrow keys act on the grid or on a button, so a focus change
    // between the two needs the frame drawn again.
    HPEN pen = ::CreatePen(PS_SOLID, 3, m_nFocus == kFocusGrid ? kFrameGridFocus : kFrameButtonFocus);
    HGDIOBJ old = ::SelectObject(dc, pen);
    const POINT pts[5] = {{c.left + 1, c.top + 1}, {c.right - 1, c.top + 1}, {c.right - 1, c.bottom - 1},
                          {c.left + 1, c.bottom - 1}, {c.left + 1, c.top + 1}};
    ::Polyline(dc, pts, 5);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

// ---- moves and their animations ----

void CImgViewFrame::ApplyMove(const photino::Move& move) {
    // A move onto a button ends here: nothing scrolls, and FocusButton redraws the page itself
    // when the grid loses the focus.
    if (move.focusButton >= 0) {
        FocusButton(move.focusButton);
        return;
    }
    if (!move.changed) return;
    switch (move.scroll) {
    case photino::Scroll::RowBack: RowScroll(false); break;
    case photino::Scroll::RowForward: RowScroll(true); break;
    case photino::Scroll::PageBack: PageSlide(false); break;
    case photino::Scroll::PageForward: PageSlide(true); break;
    case photino::Scroll::None: break;
    }
    // The animations change only the 720 x 336 band from y 66 in the back buffer; this brings the
    // rest of the page up to date and is the only drawing when nothing scrolls.
    DrawPage(TRUE, TRUE);
}

// Slides the old page out and the new one in vertically. m_csDraw is held through all 19 steps, at
// least 95 ms of sleeping, so the thumbnail thread cannot draw into the buffers in between.
void CImgViewFrame::PageSlide(bool forward) {
    if (!m_edcOld.IsValid() || !m_edcNew.IsValid()) return;
    ::EnterCriticalSection(&m_csDraw);
    // The back buffer still holds the page on display; it has to be saved before the steps below
    // overwrite it.
    m_edcOld.BitBlt(0, 0, photino::kScreenW, photino::kScreenH, &m_edcBack, 0, 0, SRCCOPY);
    DrawPage(TRUE, FALSE);
    for (int k = 0; k <= 18; ++k) {
        const int g = photino::kSlideTable[k];
        if (forward) {
            // g is how many rows of the new page are visible. With g = 100 the old page's rows
            // from y 166 move up to 66, 236 of them, and the new page's top 100 rows fill y 302 to
            // 402. The two parts add up to 336 for any g.
            m_edcBack.BitBlt(0, 66, 720, 336 - g, &m_edcOld, 0, 66 + g, SRCCOPY);
            m_edcBack.BitBlt(0, 402 - g, 720, g, &m_edcNew, 0, 66, SRCCOPY);
        } else {
            // The mirror image: with g = 100 the old page starts at y 166 and the new page's
            // lowest 100 rows, from y 302, appear above it at y 66.
            m_edcBack.BitBlt(0, 66 + g, 720, 336 - g, &m_edcOld, 0, 66, SRCCOPY);
            m_edcBack.BitBlt(0, 66, 720, g, &m_edcNew, 0, 402 - g, SRCCOPY);
        }
        CopyToWindow(0, 66, 720, 336);
        ::Sleep(5);
    }
    ::LeaveCriticalSection(&m_csDraw);
}

void CImgViewFrame::RowScroll(bool forward) {
    if (!m_edcOld.IsValid() || !m_edcNew.IsValid()) return;
    ::EnterCriticalSection(&m_csDraw);
    // The row that leaves is moved where the slide below takes the old page from.
    m_edcOld.BitBlt(0, 0, photino::kScreenW, photino::kScreenH, &m_edcBack, 0, 0, SRCCOPY);
    // Forward copies the 714 x 105 strip at y 46 to y 278, backward the reverse. It reads from
    // m_edcBack, which is still unchanged.
    if (forward) m_edcOld.BitBlt(17, 278, 714, 105, &m_edcBack, 17, 46, SRCCOPY);
    else m_edcOld.BitBlt(17, 46, 714, 105, &m_edcBack, 17, 278, SRCCOPY);
    DrawPage(TRUE, FALSE);
    // Uses only the last nine entries of the table, so a row scroll is shorter than a page slide,
    // which starts at entry 0.
    for (int k = 10; k <= 18; ++k) {
        const int g = photino::kSlideTable[k];
        if (forward) {
            m_edcBack.BitBlt(0, 66, 720, 336 - g, &m_edcOld, 0, 66 + g, SRCCOPY);
            m_edcBack.BitBlt(0, 402 - g, 720, g, &m_edcNew, 0, 66, SRCCOPY);
        } else {
            m_edcBack.BitBlt(0, 66 + g, 720, 336 - g, &m_edcOld, 0, 66, SRCCOPY);
            m_edcBack.BitBlt(0, 66, 720, g, &m_edcNew, 0, 402 - g, SRCCOPY);
        }
        CopyToWindow(0, 0, photino::kScreenW, photino::kScreenH);
        ::Sleep(5);
    }
    ::LeaveCriticalSection(&m_csDraw);
}

// ---- focus ----

void CImgViewFrame::FocusButton(int index) {
    if (index < 0 || index >= kFocusGrid || !m_btn[index].m_hWnd) return;
    const bool gridHadIt = m_nFocus == kFocusGrid;
    // Set before the button takes the focus: a notice reaching OnBtnSetFocus during the next call
    // then finds that the grid no longer has it and does not draw the page a second time.
    m_nFocus = index;
    m_btn[index].SetBtnFocus(TRUE);
    if (gridHadIt && m_nState == STATE_ALBUM) DrawPage(TRUE, TRUE);
}

void CImgViewFrame::FocusGrid() {
    // With no pictures there is nothing to select, so the focus stays where it is.
    if (m_nCount <= 0) return;
    m_nFocus = kFocusGrid;
    SetFocus();
    if (m_nState == STATE_ALBUM) DrawPage(TRUE, TRUE);
}

// Follows a focus change that the button reports, without setting the focus itself; FocusButton is
// the way to request one.
void CImgViewFrame::OnBtnSetFocus(UINT id) {
    const int index = static_cast<int>(id) - IDC_BTN_CLOSE;
    if (index < 0 || index >= kFocusGrid || ::GetFocus() != m_btn[index].m_hWnd) return;  // a notice that came late
    const bool gridHadIt = m_nFocus == kFocusGrid;
    m_nFocus = index;
    if (gridHadIt && m_nState == STATE_ALBUM) DrawPage(TRUE, TRUE);
}

// ---- thumbnails ----

int CImgViewFrame::LoadThumbnail(int picture, BOOL skipLarge) {
    // This pointer is used through the whole load, mostly outside the lock, so the thumbnails must
    // not be freed while a load is running. StopThumbnailThread waits for the running one.
    auto* thumb = static_cast<CEDC*>(m_settings.thumbnails.GetDataAt(picture));
    LPCWSTR name = PictureName(picture);
    if (!thumb || !name) return -1;
    ::EnterCriticalSection(&m_csDraw);
    // The bitmap is created once; a picture put off in the first pass finds it ready in the
    // second.
    if (!thumb->IsValid() && thumb->CreateEDC(nullptr, photino::kCellW, photino::kCellH, 16)) {
        thumb->FillSolidRect(kThumbFill);
        thumb->dwTag = 0;
    }
    ::LeaveCriticalSection(&m_csDraw);
    // A local image, so m_image with the picture of the full view is not touched. Decoding runs
    // outside m_csDraw, which keeps the window able to draw during a slow load.
    CEImage image;
    const CString path = m_settings.folderName + name;
    // Stores status and picture size under one lock and hands the status back, so each exit can
    // return it directly.
    auto setStatus = [&](int status, int w, int h) {
        ::EnterCriticalSection(&m_csDraw);
        thumb->dwTag = static_cast<DWORD>(status);
        if (picture < static_cast<int>(m_dimensions.size())) m_dimensions[picture] = SIZE{w, h};
        ::LeaveCriticalSection(&m_csDraw);
        return status;
    };
    if (!image.Load(path)) return setStatus(-1, 0, 0);
    const int w = static_cast<int>(image.m_ImageInfo.Width), h = static_cast<int>(image.m_ImageInfo.Height);
    // Multiplied in 64 bits, since 70000 x 70000 is 4,900,000,000 and exceeds 32 bits. A picture
    // put off here keeps status 0, so its cell goes on showing the loading text until the second
    // pass.
    if (skipLarge && static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > photino::kLargePixels)
        return setStatus(0, w, h);
    const RECT rc = photino::ThumbRect(w, h);
    IImage* small = nullptr;
    int status = -1;
    // The decoder's small version is tried first; if there is none, the full picture is drawn
    // scaled into the same rectangle.
    if (image.GetThumbnail(static_cast<UINT>(rc.right - rc.left), static_cast<UINT>(rc.bottom - rc.top), &small)) {
        ::EnterCriticalSection(&m_csDraw);
        if (thumb->IsValid()) small->Draw(thumb->m_hDC, &rc, nullptr);
        ::LeaveCriticalSection(&m_csDraw);
        small->Release();
        status = 1;
    } else {
        ::EnterCriticalSection(&m_csDraw);
        status = thumb->IsValid() && image.Draw(thumb->m_hDC, &rc) ? 1 : -1;
        ::LeaveCriticalSection(&m_csDraw);
    }
    return setStatus(status, w, h);
}

void CImgViewFrame::StartThumbnailThread() {
    if (g_bSlideShowMode || m_nCount <= 0 || !m_hThumbGate) return;
    // The thread clears the flag when it finishes, so a pointer without the flag means a finished
    // thread whose object still has to be deleted.
    if (m_pThumbThread && m_bThreadThumb) return;  // already at work
    StopThumbnailThread();                          // one that ended by itself is freed
    ::SetEvent(m_hThumbGate);                       // the thread goes on after each picture
    // Set before the thread exists, because its loop tests the flag at once and would end without
    // loading anything.
    m_bThreadThumb = true;
    // Created suspended so that m_bAutoDelete is cleared before it runs. Otherwise a quick thread
    // could delete its own object, and StopThumbnailThread would wait on and delete freed memory.
    m_pThumbThread = AfxBeginThread(ThumbnailThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!m_pThumbThread) {
        m_bThreadThumb = false;
        return;
    }
    m_pThumbThread->m_bAutoDelete = FALSE;
    m_pThumbThread->ResumeThread();
}

// Must not be called while holding m_csDraw: the thread may need that lock to finish its picture,
// and the wait has no time limit.
void CImgViewFrame::StopThumbnailThread() {
    if (!m_pThumbThread) return;
    m_bThreadThumb = false;
    // The thread may be waiting at the gate; it must be let through to see the cleared flag, or
    // the wait below would not return.
    if (m_hThumbGate) ::SetEvent(m_hThumbGate);
    ::WaitForSingleObject(m_pThumbThread->m_hThread, INFINITE);
    delete m_pThumbThread;
    m_pThumbThread = nullptr;
}

UINT CImgViewFrame::ThumbnailThread(LPVOID param) {
    auto* f = static_cast<CImgViewFrame*>(param);
    // The first pass leaves out large pictures so the small ones appear soon. The second loads
    // those and tries failed ones again, as it takes every status other than 1.
    for (int pass = 0; pass < 2; ++pass) {
        // The conditions are tested again for each picture, so leaving the album or clearing the
        // flag ends both passes after the current one.
        for (int i = 0; i < f->m_nCount && f->m_nState == STATE_ALBUM && f->m_bThreadThumb; ++i) {
            if (f->ThumbStatus(i) != 1) {
                f->LoadThumbnail(i, pass == 0);
                if (!f->m_bThreadThumb) break;
                // Read after the load, since the page may have moved meanwhile. With first = 10,
                // picture 12 is drawn in cell 2; a picture off the page is only stored.
                const int first = f->m_nFirstOnPage;
                if (i >= first && i < first + photino::kPerPage) f->DrawCell(i, i - first, TRUE);
                if (!f->m_bThreadThumb) break;
            }
            ::WaitForSingleObject(f->m_hThumbGate, INFINITE);
        }
    }
    f->m_bThreadThumb = false;
    return 0;
}
