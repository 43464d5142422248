// CInfocaskFrame: the back buffer, the controls, the list title, the counter and information line,
// and the selected entry's picture.
#include <string>

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/wstr.h"
#include "programbox/InfocaskDefs.h"
#include "programbox/InfocaskFrame.h"

namespace {

// Draws the fixed parts of the box into m_edcBack once, then redraws only the pieces that change.
// BuildBackground comes first, since the controls take the back buffer's DC, and it saves copies
// of the bare areas that later get text or a title; the Draw methods put these back before
// drawing. CreateControls makes the button objects that CreateTabButtons fills, so it must run
// before it. Changing pieces are drawn under m_drawLock, because the scroller thread uses the same
// buffer, and reach the window by CopyToWindow or an invalidate.
constexpr const WCHAR* kCommon = u"\\ResidentFlash\\Common\\";
constexpr const WCHAR* kRes = u"\\ResidentFlash\\Infocask\\Res\\";

std::u16string Common(const char16_t* name) { return std::u16string(kCommon) + name; }
std::u16string Res(const char16_t* name) { return std::u16string(kRes) + name; }

// Blends the whole image at its own size. An image that failed to load is skipped, leaving what
// was there.
void Blend(HDC dst, int x, int y, CEDC& img) {
    if (!img.IsValid()) return;
    ::AlphaBlend(dst, x, y, img.Width(), img.Height(), img.m_hDC, 0, 0, img.Width(), img.Height(), kLibBlend);
}

void Stretch(HDC dst, int x, int y, int w, int h, CEDC& img, int type) {
    if (!img.IsValid()) return;
    EGDILib::StretchBlt(dst, x, y, w, h, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, type, 0, TRUE);
}

// Keeps a copy of an area before anything is drawn on it. The later Restore needs the same
// position: the title piece, saved from 398,105, goes back to 398,105.
void SavePiece(CEDC& piece, CEDC& back, int x, int y, int w, int h) {
    if (!back.IsValid()) return;
    if (!piece.CreateEDC(back.m_hDC, w, h, 16)) return;
    piece.BitBlt(0, 0, w, h, back.m_hDC, x, y, SRCCOPY);
}

// Takes the size from the saved piece. Without a piece it does nothing, and new drawing then lands
// on top of the old.
void Restore(CEDC& back, CEDC& piece, int x, int y) {
    if (!back.IsValid() || !piece.IsValid()) return;
    back.BitBlt(x, y, piece.Width(), piece.Height(), piece.m_hDC, 0, 0, SRCCOPY);
}

struct ImageButton {
    UINT id;
    RECT rc;
    const char16_t* path;
    bool common;
};
// CreateControls walks this table with a fixed count of 5 and a path array of the same size, so a
// new row needs both raised.
const ImageButton kImageButtons[] = {
    {IDC_BOX_CLOSE, {741, 7, 791, 57}, u"Top_Close_BT.png", true},
    {IDC_BOX_PAGEUP, {732, 90, 790, 148}, u"Control_Pageup_BT.png", true},
    {IDC_BOX_UP, {732, 159, 790, 217}, u"Control_Up_BT.png", true},
    {IDC_BOX_DOWN, {732, 224, 790, 282}, u"Control_Down_BT.png", true},
    {IDC_BOX_PAGEDOWN, {732, 293, 790, 351}, u"Control_Pagedown_BT.png", true},
};
const ImageButton kTabButtons[] = {
    {IDC_BOX_TAB_DEFAULT, {15, 39, 225, 78}, u"tab_01_defaultprogram.png", false},
    {IDC_BOX_TAB_USER, {240, 39, 450, 78}, u"tab_02_userprogram.png", false},
    {IDC_BOX_TAB_GAME, {465, 39, 675, 78}, u"tab_03_game.png", false},
};

}  // namespace

// Maps a command id to its slot by subtracting IDC_BOX_CLOSE. Ids outside the range and the list's
// id give null, and so does a slot that CreateControls has not filled yet.
CUBtn* CInfocaskFrame::Button(UINT id) {
    if (id < IDC_BOX_CLOSE || id > IDC_BOX_RUN || id == IDC_BOX_LIST) return nullptr;
    return m_btn[id - IDC_BOX_CLOSE].get();
}

// Paints from back to front, so the order of the images matters. It takes no lock, so it must
// finish before the scroller thread starts. A missing image file only leaves its own part undrawn.
void CInfocaskFrame::BuildBackground() {
    HDC screen = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(screen, 800, 480, 16);
    ::ReleaseDC(m_hWnd, screen);
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    m_edcBack.FillSolidRect(0xA1A1A1);

    CEDC img;
    if (img.LoadFromFile(Common(u"Top_leftBg.png").c_str(), 16)) Stretch(b, 0, 0, 704, 31, img, STRETCH_HORZ);
    if (img.LoadFromFile(Res(u"tab_bg_full.png").c_str(), 32)) Blend(b, 0, 31, img);
    if (img.LoadFromFile(Common(u"Title_Infocask.png").c_str(), 32)) Blend(b, 0, 0, img);
    if (img.LoadFromFile(Common(u"Top_rightBg.png").c_str(), 32)) Blend(b, 704, 0, img);
    if (img.LoadFromFile(Common(u"Bottom_Left_Bg.png").c_str(), 16))
        m_edcBack.BitBlt(0, 416, img.Width(), img.Height(), img.m_hDC, 0, 0, SRCCOPY);
    if (img.LoadFromFile(Common(u"Bottom_Center_Bg.png").c_str(), 16)) Stretch(b, 2, 416, 798, img.Height(), img, STRETCH_HORZ);
    if (img.LoadFromFile(Common(u"Bottom_DivisionLine.png").c_str(), 32)) {
        Blend(b, 546, 418, img);
        Blend(b, 672, 418, img);
    }
    DrawLine(b, 22, 99, 370, 99, LINE_SOLID, 1, 0, 0, 0);
    DrawLine(b, 21, 100, 21, 351, LINE_SOLID, 1, 0, 0, 0);
    DrawLine(b, 22, 351, 370, 351, LINE_SOLID, 1, 0, 0, 0);
    DrawLine(b, 370, 100, 370, 351, LINE_SOLID, 1, 0, 0, 0);
    if (img.LoadFromFile(Res(u"GameDMBInfocask_Progressbar_Bg.png").c_str(), 32)) Stretch(b, 0, 369, 800, 47, img, STRETCH_HORZ);
    if (img.LoadFromFile(Res(u"Front_Info_Icon.png").c_str(), 32)) {
        // One frame of the icon's strip.
        const int fh = img.Height() >= img.Width() * 2 ? img.Width() : img.Height();
        ::AlphaBlend(b, 20, 378, img.Width(), fh, img.m_hDC, 0, 0, img.Width(), fh, kLibBlend);
    }
    m_edcSel.LoadFromFile(Common(u"List_Selectbox_Bg.png").c_str(), 16);
    m_edcSelDisabled.LoadFromFile(Common(u"List_Selectbox_Disable_Bg.png").c_str(), 16);
    m_edcTitleNor.LoadFromFile(Res(u"List_Title_nor.png").c_str(), 32);
    m_edcTitleFocus.LoadFromFile(Res(u"List_Title_focus.png").c_str(), 32);
    // Without the title image the saved area is 160 by 31; DrawListTitle falls back to the same
    // size.
    const int tw = m_edcTitleNor.IsValid() ? m_edcTitleNor.Width() : 160;
    const int th = m_edcTitleNor.IsValid() ? m_edcTitleNor.Height() : 31;
    SavePiece(m_edcTitleBack, m_edcBack, 398, 105, tw, th);
    DrawLine(b, 403, 133, 722, 133, LINE_SOLID, 3, 0x808080, 0, 0);
    // Row separators, 43 px apart to match the list's rows: the list starts at y 135, so its first
    // row ends at 135 + 43 = 178 and its fifth at 135 + 215 = 350.
    for (int y : {178, 221, 264, 307, 350}) DrawLine(b, 403, y, 710, y, LINE_DASHED, 1, 0, 1, 4);
    // These three areas must be saved while still bare; otherwise putting them back would bring
    // old text with them.
    SavePiece(m_edcCounterBack, m_edcBack, 661, 108, 57, 18);
    SavePiece(m_edcDescBack, m_edcBack, 56, 385, 426, 18);
    SavePiece(m_edcInfoBack, m_edcBack, 504, 385, 296, 18);
    if (img.LoadFromFile(Res(u"Progressbar_division.png").c_str(), 32)) Blend(b, 497, 384, img);

    const RECT indRc{537, 0, 708, 30};
    m_indicator.Create(WS_CHILD | WS_VISIBLE, &indRc, this, IDC_BOX_INDICATOR, m_edcBack.m_hDC);
    DWORD mute = 0;
    // -1 marks a value that could not be read; the notices in PreTranslateMessage later set only 0
    // or 1.
    m_nMute = GetRegDWORD(HKEY_LOCAL_MACHINE, kKeyVantelric, u"Mute", &mute) ? static_cast<int>(mute) : -1;
    m_indicator.SetParentEDC(m_nMute);

    m_edcIdleBox.LoadFromFile(Res(u"Idle_Infocask.png").c_str(), 32);
    m_edcIdleGame.LoadFromFile(Res(u"Idle_Game.png").c_str(), 32);
    Stretch(b, 22, 100, 348, 251, m_edcIdleBox, STRETCH_PLAIN);
}

// Loads the skins before their pointers go to the buttons and the list. Those pointers refer to
// surfaces that are members of the frame, so the surfaces must stay in place while the controls
// use them.
void CInfocaskFrame::CreateControls() {
    m_hFont1 = hu::ui::MakeFont(-22, 400);
    m_hFont2 = hu::ui::MakeFont(-18, 400);
    m_edcCardMark.LoadFromFile(Res(u"infocask_sd.png").c_str(), 32);
    m_edcTabPress.LoadFromFile(Res(u"tab_Btn_press.png").c_str(), 32);
    m_edcTabFocus.LoadFromFile(Res(u"tab_Btn_focus.png").c_str(), 32);
    m_edcBottomPress.LoadFromFile(Common(u"Bottom_Press_Bg.png").c_str(), 16);
    m_edcBottomFocus.LoadFromFile(Common(u"Bottom_focus.png").c_str(), 32);
    // Even the list's unused slot gets an object. The code below uses Button's result unchecked,
    // so this must come first.
    for (auto& b : m_btn) b = std::make_unique<CUBtn>();

    // Static, so the raw pointer in pszPath stays valid after this method returns.
    static std::u16string paths[5];
    for (int i = 0; i < 5; ++i) {
        const ImageButton& s = kImageButtons[i];
        paths[i] = Common(s.path);
        CUBtn& btn = *Button(s.id);
        BTNIMAGEITEM it{};
        it.bFromFile = TRUE;
        it.pszPath = paths[i].c_str();
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_ALPHA;
        // Relative to the button: the close button's 741 to 791 becomes 0 to 50.
        it.rc = RECT{0, 0, s.rc.right - s.rc.left, s.rc.bottom - s.rc.top};
        btn.AddBtnImage(&it);
        btn.Create(0, &s.rc, this, s.id, m_edcBack.m_hDC);
    }
    const struct {
        UINT id;
        RECT rc;
        const WCHAR* text;
    } texts[] = {{IDC_BOX_DELETE, {550, 418, 675, 478}, boxtext::kDelete}, {IDC_BOX_RUN, {675, 418, 800, 478}, boxtext::kRun}};
    for (const auto& s : texts) {
        CUBtn& btn = *Button(s.id);
        BTNTEXTITEM t{};
        t.pszText = s.text;
        t.rc = RECT{0, 0, 122, 60};
        t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = 0xFFFFFF;
        t.crText[1] = 0x000000;
        t.crText[2] = 0x808080;
        t.crText[3] = 0xFFFFFF;
        t.bOwned = TRUE;
        btn.AddBtnText(&t);
        btn.SetBtnFont(m_hFont1);
        if (m_edcBottomPress.IsValid()) btn.SetBtnEDC(UBE_PRESSED, &m_edcBottomPress, DRAWMODE_BITBLT, STRETCH_HORZ, 10);
        if (m_edcBottomFocus.IsValid()) btn.SetBtnEDC(UBE_FOCUS, &m_edcBottomFocus, DRAWMODE_ALPHA, STRETCH_HORZ, 10);
        btn.Create(0, &s.rc, this, s.id, m_edcBack.m_hDC);
    }

    LISTCTRLINFO info;
    info.pSelEDC = m_edcSel.IsValid() ? m_edcSel.m_pEDC : nullptr;
    info.pSelEDCNoFocus = m_edcSelDisabled.IsValid() ? m_edcSelDisabled.m_pEDC : nullptr;
    info.nSelDrawMode = 1;
    info.nSkinStretch = 1;
    info.nSkinBorder = 2;
    info.rcSel.SetRect(0, 0, 315, 44);
    info.rcSel.dwTag = 1;  // the selected row's texts are drawn over its skin
    // The position bar takes the last 4 px of the list's width, 722 - 403 = 319.
    info.rcPosBar.SetRect(315, 0, 319, 262);
    // Row 4 covers 172 to 215, so all five rows fit the list's height of 351 - 135 = 216.
    for (int i = 0; i < 5; ++i) info.rcRows[i].SetRect(0, 43 * i, 307, 43 * i + 43);
    info.nRows = 5;
    m_list.SetListCtrlInfo(&info);
    const LCCOLUMN cols[3] = {{LCT_NUMBER, 5, 26, 0}, {LCT_TEXT, 30, 227, 0}, {LCT_CHECK, 270, 320, 0}};
    for (const auto& c : cols) m_list.InsertColumn(&c);
    BTNIMAGEITEM mark{};
    mark.pEDC = m_edcCardMark.IsValid() ? m_edcCardMark.m_pEDC : nullptr;
    mark.nFrames = 1;
    mark.nDrawMode = DRAWMODE_ALPHA;
    mark.rc = RECT{0, 4, 34, 38};
    m_list.AddImage(&mark);
    m_list.SetListFont(m_hFont2, m_hFont2, m_hFont2);
    const RECT listRc{403, 135, 722, 351};
    m_list.Create(WS_CHILD | WS_VISIBLE, &listRc, this, IDC_BOX_LIST, m_edcBack.m_hDC);
}

// Must follow CreateControls, which makes the button objects and loads the two tab skins used
// here. The game tab is created with the others but starts hidden.
void CInfocaskFrame::CreateTabButtons() {
    static std::u16string paths[3];
    for (int i = 0; i < 3; ++i) {
        const ImageButton& s = kTabButtons[i];
        paths[i] = Res(s.path);
        CUBtn& btn = *Button(s.id);
        BTNIMAGEITEM it{};
        it.bFromFile = TRUE;
        it.pszPath = paths[i].c_str();
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_BITBLT;
        it.rc = RECT{0, 0, 210, 39};
        btn.AddBtnImage(&it);
        if (m_edcTabPress.IsValid()) btn.SetBtnEDC(UBE_PRESSED, &m_edcTabPress, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        if (m_edcTabFocus.IsValid()) btn.SetBtnEDC(UBE_FOCUS, &m_edcTabFocus, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        btn.Create(7, &s.rc, this, s.id, m_edcBack.m_hDC);
    }
    if (CUBtn* games = Button(IDC_BOX_TAB_GAME)) games->ShowWindow(SW_HIDE);
}

// Copies one area to the same place in the window at once, without waiting for WM_PAINT.
// DrawListTitle and ShowSelectedPicture call it with m_drawLock held, so the scroller cannot
// change the buffer midway.
void CInfocaskFrame::CopyToWindow(const RECT& rc) {
    if (!m_hWnd || !m_edcBack.IsValid()) return;
    if (HDC dc = ::GetDC(m_hWnd)) {
        ::BitBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_edcBack.m_hDC, rc.left, rc.top, SRCCOPY);
        ::ReleaseDC(m_hWnd, dc);
    }
}

// Puts the background back before blending, because a blended title lets whatever lies under it
// show through, including the other title.
void CInfocaskFrame::DrawListTitle(BOOL focused) {
    std::lock_guard<std::recursive_mutex> lock(m_drawLock);
    if (!m_edcBack.IsValid()) return;
    Restore(m_edcBack, m_edcTitleBack, 398, 105);
    CEDC& title = focused ? m_edcTitleFocus : m_edcTitleNor;
    Blend(m_edcBack.m_hDC, 398, 105, title);
    const int w = m_edcTitleBack.IsValid() ? m_edcTitleBack.Width() : 160;
    const int h = m_edcTitleBack.IsValid() ? m_edcTitleBack.Height() : 31;
    CopyToWindow(RECT{398, 105, 398 + w, 105 + h});
}

// Rewrites the counter and the date and size line for the selected entry. It draws with m_hFont2,
// so CreateControls must have run.
void CInfocaskFrame::DrawInfoLine() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_drawLock);
        if (!m_edcBack.IsValid()) return;
        HDC b = m_edcBack.m_hDC;
        HGDIOBJ old = ::SelectObject(b, m_hFont2);
        ::SetBkMode(b, TRANSPARENT);
        Restore(m_edcBack, m_edcCounterBack, 661, 108);
        WCHAR counter[32];
        // The selection counts from 0, so the third of 7 entries reads 3/7.
        wsprintfW(counter, u"%d/%d", m_list.GetCurSel() + 1, m_list.GetCount());
        ::SetTextColor(b, 0x16191D);
        RECT rc{661, 108, 718, 126};
        ::DrawTextW(b, counter, -1, &rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        // Stays a blank when there is no entry or the entry has no date; the size is then left out
        // too.
        std::u16string line = u" ";
        const box::Layout l = m_wndType == 2 ? box::Layout::Game : box::Layout::Program;
        if (const BOXENTRY* e = m_catalog.EntryAt(m_wndType, m_list.GetCurSel()); e && m_list.GetCount() > 0) {
            const std::u16string date = box::WideAt(*e, box::DateOffset(l));
            if (!date.empty()) line = std::u16string(boxtext::kInfoDate) + date + boxtext::kInfoSize + box::WideAt(*e, box::SizeOffset(l));
        }
        // The saved piece starts at x 504 and the text at 512, so the copy skips 8 px to line up.
        if (m_edcInfoBack.IsValid()) m_edcBack.BitBlt(512, 385, 296, 18, m_edcInfoBack.m_hDC, 8, 0, SRCCOPY);
        RECT info{512, 385, 808, 403};
        ::DrawTextW(b, line.c_str(), -1, &info, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(b, old);
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Hands the description to the scroller and draws the picture, or the tab's idle image when the
// entry names none. The current tab decides which layout the entry's offsets come from.
void CInfocaskFrame::ShowSelectedPicture() {
    const box::Layout l = m_wndType == 2 ? box::Layout::Game : box::Layout::Program;
    const BOXENTRY* e = m_catalog.EntryAt(m_wndType, m_list.GetCurSel());
    SetDescription(e ? box::WideAt(*e, box::DescOffset(l)) : std::u16string());
    const std::u16string picture = e ? box::WideAt(*e, box::PictureOffset(l)) : std::u16string();
    std::lock_guard<std::recursive_mutex> lock(m_drawLock);
    if (picture.empty()) {
        CEDC& idle = m_wndType == 2 ? m_edcIdleGame : m_edcIdleBox;
        if (idle.IsValid()) {
            // The surface is made once, at the size of the first image shown; later images are
            // drawn into that size, and Stretch then fits it to 348 by 251.
            if (!m_edcPicture.IsValid()) m_edcPicture.CreateEDC(m_edcBack.m_hDC, idle.Width(), idle.Height(), 16);
            if (m_edcPicture.IsValid())
                EGDILib::StretchBlt(m_edcPicture.m_hDC, 0, 0, m_edcPicture.Width(), m_edcPicture.Height(), idle.m_hDC, 0,
                                    0, idle.Width(), idle.Height(), SRCCOPY, STRETCH_PLAIN, 0, TRUE);
        }
    } else {
        CEImage image;
        if (image.Load(picture.c_str())) {
            if (!m_edcPicture.IsValid())
                m_edcPicture.CreateEDC(m_edcBack.m_hDC, static_cast<int>(image.m_ImageInfo.Width),
                                       static_cast<int>(image.m_ImageInfo.Height), 16);
            if (m_edcPicture.IsValid()) {
                RECT all{0, 0, m_edcPicture.Width(), m_edcPicture.Height()};
                image.Draw(m_edcPicture.m_hDC, &all);
            }
        }
    }
    if (m_edcPicture.IsValid() && m_edcBack.IsValid()) {
        Stretch(m_edcBack.m_hDC, 22, 100, 348, 251, m_edcPicture, STRETCH_PLAIN);
        CopyToWindow(RECT{22, 100, 370, 351});
    }
}

// Enables the button only for an entry that box::CanDelete accepts under the current tab's layout.
// It does nothing until the button's window exists.
void CInfocaskFrame::UpdateDeleteButton() {
    CUBtn* del = Button(IDC_BOX_DELETE);
    if (!del || !del->m_hWnd) return;
    const box::Layout l = m_wndType == 2 ? box::Layout::Game : box::Layout::Program;
    const BOXENTRY* e = m_catalog.EntryAt(m_wndType, m_list.GetCurSel());
    del->EnableBtn(m_list.GetCount() > 0 && e && box::CanDelete(*e, l));
}

// Takes the lock so that no scroll step is under way. The back buffer and the button skins are not
// released here. Surfaces go before fonts because GDI does not delete a font still selected into a
// DC, and the strip keeps m_hFont3 selected.
void CInfocaskFrame::ReleaseDrawing() {
    std::lock_guard<std::recursive_mutex> lock(m_drawLock);
    for (CEDC* e : {&m_edcSel, &m_edcSelDisabled, &m_edcTitleNor, &m_edcTitleFocus, &m_edcTitleBack, &m_edcCounterBack,
                    &m_edcDescBack, &m_edcInfoBack, &m_edcIdleBox, &m_edcIdleGame, &m_edcPicture, &m_edcStrip,
                    &m_edcStripBack})
        if (e->m_pEDC) e->DeleteEDC();
    for (HFONT* f : {&m_hFont1, &m_hFont2, &m_hFont3})
        if (*f) {
            ::DeleteObject(*f);
            *f = nullptr;
        }
}
