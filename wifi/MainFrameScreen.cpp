// CMainFrame's screen: the back buffer and its skin, the buttons, status strip and list, tabs and
// button states, the two lists' rows, the page counter, the status line, the icons and the
// connecting animation.
#include <cstdio>
#include <cstring>

#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/core/wstr.h"
#include "wifi/MainFrame.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispLog.h"
#include "wifi/NetwispTexts.h"
#include "wifi/WifiRegistry.h"

namespace {

// Builds and repaints the window through one 800 x 480 back buffer, m_edcBack, whose DC is also
// handed to the buttons, the indicator and the list. BuildScreen makes fonts, images, background
// and controls in that order, and ReleaseScreen takes them down again. Areas that change have a
// clean copy of their background, so a repaint restores the copy, draws over it and invalidates
// the area. List rows go from m_available or m_saved through AddRow, and SelectStoredRow then
// brings back the selection. The connecting animation runs on its own thread, which must end
// before the images go.
enum Img {
    kTopLeft, kTopRight, kTitle, kDivision, kTabBg, kTopBox, kBottomBg, kDotLine, kTabFocus, kBottomFocus,
    kBottomSelect, kBtnFocus, kCheckBox, kSelFocus, kSel, kSignalNew, kSignalNormal, kBtConnect, kBtDisconnect,
    // Ten animation frames take kAni0 to kAni0 + 9, so kCheckMark has to start at kAni0 + 10. The
    // seven control pictures at the end are reached as kControlBase + 0 to + 6.
    kConnIcon, kAni0, kCheckMark = kAni0 + 10, kLock, kBars, kControlBase, kImgCount = kControlBase + 7
};

// The order must match Img entry for entry, since LoadImages and the drawing code use the same
// index. A name missing at the end would leave a null pointer, which ResPath would read through.
const WCHAR* const kImageFiles[kImgCount] = {
    u"Top_leftBg.png", u"Top_rightBg.png", u"Title_setting.png", u"indi_divisionline.png", u"tab_bg_full.png",
    u"Top_box_bg_2.png", u"bottom_btn_bg_normal.png", u"List_DotLine.png", u"Tap_btn_focus.png",
    u"bottom_btn_bg_focus.png", u"bottom_btn_bg_select.png", u"\\ResidentFlash\\Common\\Btn_focus.png",
    u"Check-box_tight.png", u"List_SelectFocusbox.png", u"List_Selectbox.png", u"indi_wifisignal_new.png",
    u"indi_wifisignal_normal.png", u"indi_bluetooth_connect.png", u"indi_bluetooth_disconnect.png",
    u"Connecting_icon.png", u"Connecting_Ani_01.png", u"Connecting_Ani_02.png", u"Connecting_Ani_03.png",
    u"Connecting_Ani_04.png", u"Connecting_Ani_05.png", u"Connecting_Ani_06.png", u"Connecting_Ani_07.png",
    u"Connecting_Ani_08.png", u"Connecting_Ani_09.png", u"Connecting_Ani_10.png", u"Connecting_check.png",
    u"WiFi_Lock_icon.png", u"WiFi_icon.png", u"Top_Close_BT.png", u"Control_Pageup_BT.png",
    u"Control_Pageup_BT_small.png", u"Control_Up_BT.png", u"Control_Down_BT.png", u"Control_Pagedown_BT_small.png",
    u"Control_Pagedown_BT.png",
};

// These areas are in window coordinates, which are also back buffer coordinates. One that changes
// must lie within its saved piece, or old pixels stay behind.
constexpr RECT kCounterRect{681, 129, 737, 156};
constexpr RECT kStatusRect{123, 129, 567, 156};
constexpr RECT kIconRect{79, 127, 119, 167};
constexpr RECT kTitleIconRect{494, 0, 524, 30};
// The height of 226 holds five rows of 45 (225), and the dotted lines of DrawBackground fall on
// the row edges: 161 + 45 = 206, then 251, 296 and 341.
constexpr RECT kListRect{42, 161, 660, 387};
constexpr COLORREF kTextDark = RGB(29, 25, 22);

struct ButtonSpec {
    UINT id;
    // 0 is a plain button, 1 has its picture on the left with the text beside it, and 2 is a tab;
    // CreateButtons lays them out by this value.
    int style;
    RECT rc;
    int tab;        // 0, 1 or -1 for both
    int image;      // index into the images, -1 none
    LPCWSTR text;   // text buttons
};

// The sixteen buttons 1002-1017 (index = id - 1002).
const ButtonSpec kButtons[16] = {
    {IDC_TAB_AVAILABLE, 2, {15, 39, 225, 78}, -1, -1, nullptr},
    {IDC_TAB_SAVED, 2, {240, 39, 450, 78}, -1, -1, nullptr},
    {IDC_AUTOCONNECT, 1, {561, 80, 761, 121}, 1, kCheckBox, nwtext::kAutoConnect},
    {IDC_PAGEUP, 0, {680, 184, 738, 242}, 0, kControlBase + 1, nullptr},
    {IDC_PAGEUP_SMALL, 0, {680, 163, 738, 212}, 1, kControlBase + 2, nullptr},
    {IDC_MOVE_UP, 0, {680, 214, 738, 272}, 1, kControlBase + 3, nullptr},
    {IDC_MOVE_DOWN, 0, {680, 276, 738, 334}, 1, kControlBase + 4, nullptr},
    {IDC_PAGEDOWN_SMALL, 0, {680, 336, 738, 385}, 1, kControlBase + 5, nullptr},
    {IDC_PAGEDOWN, 0, {680, 307, 738, 365}, 0, kControlBase + 6, nullptr},
    {IDC_WIFI_ONOFF, 0, {40, 387, 245, 460}, 0, -1, nwtext::kWifiOff},
    {IDC_REFRESH, 0, {245, 387, 413, 460}, 0, -1, nwtext::kRefresh},
    {IDC_CONN_INFO, 0, {413, 387, 581, 460}, 0, -1, nwtext::kConnInfo},
    {IDC_ADD_NETWORK, 0, {40, 387, 245, 460}, 1, -1, nwtext::kAddNetwork},
    {IDC_DETAIL, 0, {245, 387, 413, 460}, 1, -1, nwtext::kDetail},
    {IDC_DELETE, 0, {413, 387, 581, 460}, 1, -1, nwtext::kDelete},
    {IDC_CONNECT, 0, {580, 387, 760, 460}, -1, -1, nwtext::kConnect},
};

// A name that starts with a backslash is a full path and is returned as it is; others get the
// kNetwispRes prefix. The result is a new string, so a caller that keeps its c_str() must keep the
// string too.
std::u16string ResPath(const WCHAR* file) {
    if (file[0] == u'\\') return file;
    return std::u16string(kNetwispRes) + file;
}

// With a null font the text is drawn in whatever font the DC holds. rc is a copy, so DrawTextW
// cannot alter the caller's rectangle.
void DrawTextIn(HDC dc, HFONT font, LPCWSTR text, RECT rc, COLORREF colour, UINT format) {
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, text, -1, &rc, format);
    // The old font goes back so that ours is not left selected in the DC when ReleaseScreen
    // deletes it.
    if (old) ::SelectObject(dc, old);
}

// Keeps a clean copy of one area of the back buffer. It has to be taken before anything that
// changes is drawn there, or RestorePiece would bring that drawing back.
void CopyPiece(CEDC& piece, CEDC& back, const RECT& rc) {
    piece.CreateEDC(back.m_hDC, rc.right - rc.left, rc.bottom - rc.top, 16);
    ::BitBlt(piece.m_hDC, 0, 0, rc.right - rc.left, rc.bottom - rc.top, back.m_hDC, rc.left, rc.top, SRCCOPY);
}

void RestorePiece(CEDC& back, CEDC& piece, const RECT& rc) {
    if (piece.IsValid() && back.IsValid())
        ::BitBlt(back.m_hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, piece.m_hDC, 0, 0, SRCCOPY);
}

}  // namespace

// Maps a control id to its button: 1002 gives m_btn[0] and 1017 gives m_btn[15], while the close
// button is kept apart. Other ids give null, and so do known ids while the buttons do not exist.
CUBtn* CMainFrame::Button(UINT id) {
    if (id == IDC_CLOSE) return m_btnClose.get();
    if (id < IDC_TAB_AVAILABLE || id > IDC_CONNECT) return nullptr;
    return m_btn[id - IDC_TAB_AVAILABLE].get();
}

// Blends one frame of a strip whose frames are stacked from top to bottom. A strip 180 high with 6
// frames has fh = 30, so frame 2 is read from y = 60. A frame count of zero or less is taken as 1,
// which avoids a division by zero.
void CMainFrame::BlendImage(CEDC& img, int x, int y, int frame, int frames) {
    if (!img.IsValid() || !m_edcBack.IsValid()) return;
    const int fh = img.Height() / (frames > 0 ? frames : 1);
    BLENDFUNCTION bf = kLibBlend;
    ::AlphaBlend(m_edcBack.m_hDC, x, y, img.Width(), fh, img.m_hDC, 0, frame * fh, img.Width(), fh, bf);
}

void CMainFrame::Invalidate(const RECT& rc) {
    // Without a window there is nothing to repaint, and a null handle given to InvalidateRect
    // would not be limited to this window.
    if (m_hWnd) ::InvalidateRect(m_hWnd, &rc, FALSE);
}

void CMainFrame::LoadImages() {
    m_images.clear();
    for (int i = 0; i < kImgCount; ++i) {
        auto e = std::make_unique<CEDC>();
        e->LoadFromFile(ResPath(kImageFiles[i]).c_str(), 32);
        // The entry is added even if loading failed, so that positions keep matching Img; the
        // drawing code tests IsValid instead.
        m_images.push_back(std::move(e));
    }
}

// Draws everything that stays the same while the screen is up. It needs the images and the title
// font, so BuildScreen calls it after both are made.
void CMainFrame::DrawBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    // Without a back buffer the pieces are not cut either; the later drawing methods test the
    // buffer and give up as well.
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    m_edcBack.FillSolidRect(RGB(161, 161, 161));
    auto& img = m_images;
    if (img[kTopLeft]->IsValid())
        EGDILib::StretchBlt(b, 0, 0, 704, 31, img[kTopLeft]->m_hDC, 0, 0, img[kTopLeft]->Width(), img[kTopLeft]->Height(),
                            SRCCOPY, STRETCH_PLAIN, 0, TRUE);
    BlendImage(*img[kTopRight], 704, 0);
    BlendImage(*img[kTitle], 0, 0);
    BlendImage(*img[kDivision], 530, 0);
    BlendImage(*img[kTabBg], 0, 31);
    if (img[kTopBox]->IsValid())
        EGDILib::StretchBlt(b, 40, 123, 720, 38, img[kTopBox]->m_hDC, 0, 0, img[kTopBox]->Width(), img[kTopBox]->Height(),
                            SRCCOPY, STRETCH_HORZ, 0, TRUE);
    if (img[kBottomBg]->IsValid())
        EGDILib::StretchBlt(b, 40, 387, 720, 73, img[kBottomBg]->m_hDC, 0, 0, img[kBottomBg]->Width(),
                            img[kBottomBg]->Height(), SRCCOPY, STRETCH_HORZ, 12, TRUE);
    for (int y : {206, 251, 296, 341}) BlendImage(*img[kDotLine], 42, y);
    DrawTextIn(b, m_hFontTitle, nwtext::kTitle, RECT{141, 5, 243, 25}, RGB(220, 220, 220), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    for (int x : {41, 759}) DrawLine(b, x, 161, x, 387, LINE_SOLID, 2, RGB(135, 135, 135), 0, 0);
    // A dark line with a thin light one two pixels to its right makes a grooved divider between
    // the bottom buttons.
    for (int x : {245, 412, 580}) {
        DrawLine(b, x, 402, x, 444, LINE_SOLID, 2, RGB(0, 0, 0), 0, 0);
        DrawLine(b, x + 2, 402, x + 2, 444, LINE_SOLID, 1, RGB(142, 145, 150), 0, 0);
    }
    // Cut last, when the fixed drawing is complete and no counter, status text or icon has been
    // drawn yet.
    CopyPiece(m_pieceCounter, m_edcBack, kCounterRect);
    CopyPiece(m_pieceStatus, m_edcBack, kStatusRect);
    CopyPiece(m_pieceIcon, m_edcBack, kIconRect);
    CopyPiece(m_pieceTitleIcon, m_edcBack, kTitleIconRect);
}

// Gives each button its pictures, text and font, and only then creates its window. The index in
// kButtons, the index in m_btn and the id minus 1002 must stay equal, because Button() and the
// focus code rely on it.
void CMainFrame::CreateButtons() {
    auto& img = m_images;
    m_btnClose = std::make_unique<CUBtn>();
    for (auto& b : m_btn) b = std::make_unique<CUBtn>();
    // The close button.
    {
        BTNIMAGEITEM it{};
        it.bFromFile = TRUE;
        // Static, so the pointer passed to the button stays valid after this method returns.
        static const std::u16string closePath = ResPath(u"Top_Close_BT.png");
        it.pszPath = closePath.c_str();
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.rc = RECT{0, 0, 50, 50};
        m_btnClose->AddBtnImage(&it);
        RECT rc{741, 7, 791, 57};
        m_btnClose->Create(0, &rc, this, IDC_CLOSE, m_edcBack.m_hDC);
    }
    for (int i = 0; i < 16; ++i) {
        const ButtonSpec& s = kButtons[i];
        CUBtn& b = *m_btn[i];
        const int w = s.rc.right - s.rc.left, h = s.rc.bottom - s.rc.top;
        if (s.id == IDC_TAB_AVAILABLE || s.id == IDC_TAB_SAVED) {
            BTNIMAGEITEM it{};
            it.bFromFile = TRUE;
            static const std::u16string tabPaths[2] = {ResPath(u"wifi_tab_Btn_01.png"), ResPath(u"wifi_tab_Btn_02.png")};
            it.pszPath = tabPaths[s.id - IDC_TAB_AVAILABLE].c_str();
            it.nFrames = 4;
            it.nDrawMode = DRAWMODE_ALPHA;
            it.rc = RECT{0, 0, w, h};
            b.AddBtnImage(&it);
            if (img[kTabFocus]->IsValid()) b.SetBtnEDC(UBE_FOCUS, img[kTabFocus].get(), DRAWMODE_ALPHA, STRETCH_NINE, 10);
        } else if (s.image >= 0) {
            CEDC& pic = *img[s.image];
            if (pic.IsValid()) {
                BTNIMAGEITEM it{};
                // The picture belongs to m_images and the button gets a pointer to it. That is why
                // ReleaseScreen destroys the buttons before it clears the images.
                it.pEDC = pic.m_pEDC;
                it.nFrames = 4;
                it.nDrawMode = DRAWMODE_ALPHA;
                const int fh = pic.Height() / 4;
                // A style 1 picture is centred in height and starts 4 pixels in: with h = 41 and a
                // frame 29 high it covers y 6 to 35. Its text starts at 44, to the right of it.
                // Other pictures fill the whole button.
                it.rc = s.style == 1 ? RECT{4, (h - fh) / 2, 4 + pic.Width(), (h - fh) / 2 + fh} : RECT{0, 0, w, h};
                b.AddBtnImage(&it);
            }
            if (img[kBtnFocus]->IsValid()) b.SetBtnEDC(UBE_FOCUS, img[kBtnFocus].get(), DRAWMODE_ALPHA, STRETCH_NINE, 10);
        }
        if (s.text) {
            BTNTEXTITEM t{};
            t.pszText = s.text;
            t.rc = s.style == 1 ? RECT{44, 0, w, h} : RECT{0, 0, w, h};
            t.uFormat = (s.style == 1 ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE;
            t.crText[0] = s.style == 1 ? RGB(220, 220, 220) : RGB(255, 255, 255);
            t.crText[1] = RGB(0, 0, 0);
            t.crText[2] = RGB(128, 128, 128);
            t.crText[3] = RGB(255, 255, 255);
            t.bOwned = TRUE;
            b.AddBtnText(&t);
            b.SetBtnFont(s.style == 1 ? m_hFontList : m_hFontBtn);
            // Only the plain text buttons get the bottom bar's pressed and focus skins; buttons
            // with a picture were given kBtnFocus above.
            if (s.style == 0) {
                if (img[kBottomSelect]->IsValid())
                    b.SetBtnEDC(UBE_PRESSED, img[kBottomSelect].get(), DRAWMODE_ALPHA, STRETCH_NINE, 12);
                if (img[kBottomFocus]->IsValid())
                    b.SetBtnEDC(UBE_FOCUS, img[kBottomFocus].get(), DRAWMODE_ALPHA, STRETCH_NINE, 12);
            }
        }
        b.Create(s.style, &s.rc, this, s.id, m_edcBack.m_hDC);
    }
}

void CMainFrame::CreateList() {
    m_list = std::make_unique<CUListCtrl>();
    LISTCTRLINFO info;
    auto& img = m_images;
    // A skin that failed to load is passed as null rather than as an invalid picture.
    info.pSelEDC = img[kSelFocus]->IsValid() ? img[kSelFocus]->m_pEDC : nullptr;
    info.pSelEDCNoFocus = img[kSel]->IsValid() ? img[kSel]->m_pEDC : nullptr;
    info.nSelDrawMode = DRAWMODE_ALPHA;
    info.nSkinStretch = STRETCH_NINE;
    info.nSkinBorder = 8;
    info.rcSel.SetRect(0, 0, 614, 45);
    info.rcSel.dwTag = 1;
    // Row rectangles are relative to the list: row 3 runs from 135 to 180.
    for (int r = 0; r < 5; ++r) info.rcRows[r].SetRect(0, r * 45, 614, r * 45 + 45);
    info.nRows = 5;
    m_list->SetListCtrlInfo(&info);
    const LCCOLUMN cols[4] = {{LCT_IMAGE, 0, 43, 0}, {LCT_TEXT, 43, 456, 0}, {LCT_IMAGE, 485, 530, 0}, {LCT_IMAGE, 541, 586, 0}};
    for (const auto& c : cols) m_list->InsertColumn(&c);
    const struct {
        int image, frames, w, h;
    } items[3] = {{kCheckMark, 2, 43, 45}, {kLock, 1, 45, 45}, {kBars, 6, 45, 45}};
    for (const auto& i : items) {
        CEDC& pic = *img[i.image];
        BTNIMAGEITEM it{};
        // A picture that failed to load is still added, as null, so the numbers of those after it
        // do not shift.
        it.pEDC = pic.IsValid() ? pic.m_pEDC : nullptr;
        it.nFrames = i.frames;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.rc = RECT{0, 0, i.w, i.h};
        m_list->AddImage(&it);
    }
    m_list->SetListFont(m_hFontList);
    m_list->Create(WS_VISIBLE | WS_CLIPSIBLINGS, &kListRect, this, IDC_NETLIST, m_edcBack.m_hDC);
}

// Creates the whole screen. The order matters: the background needs the title font and the images,
// and the controls need the back buffer's DC.
void CMainFrame::BuildScreen() {
    m_hFontTitle = hu::ui::MakeFont(18, 500);
    m_hFontBtn = hu::ui::MakeFont(24, FW_NORMAL);
    m_hFontList = hu::ui::MakeFont(18, FW_NORMAL);
    m_hFontPage = hu::ui::MakeFont(16, FW_NORMAL);
    LoadImages();
    DrawBackground();
    CreateButtons();
    const RECT indRc{537, 0, 708, 30};
    m_indicator.Create(WS_CHILD | WS_VISIBLE, &indRc, this, IDC_INDICATOR, m_edcBack.m_hDC);
    DWORD mute = 0;
    ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegMuteKey, u"Mute", &mute, 0);
    m_nMute = mute ? 1 : 0;
    m_indicator.SetMute(m_nMute);
    CreateList();
    // The page and move buttons lie over the list's right edge: keep them above.
    for (auto& b : m_btn)
        if (b->m_hWnd) ::SetWindowPos(b->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Has to be set before the calls below, as the icon methods and UpdateButtons return at once
    // without it, and ApplyTab would only store the tab.
    m_bBuilt = TRUE;
    if (m_bConnected && !m_bWifiOff) {
        DrawSignalIcon(GetWifiStrength() < 0 ? 0 : GetWifiStrength());
        DrawConnectedIcon(TRUE);
    } else if (m_bWifiOff) {
        ClearSignalIcon();
        DrawConnectedIcon(FALSE);
    }
    // Device 2 gets the Bluetooth icon in place of the signal icon and counts as Wi-Fi off, which
    // also empties the list of available networks. State 5 picks the connected picture.
    if (GetNetDevice() == 2) {
        m_bWifiOff = TRUE;
        DrawBluetoothIcon(GetWifiState() == 5);
    }
    UpdateButtons();
    ApplyTab(0);
    m_nFocus = 0;
    m_btn[0]->SetBtnFocus(TRUE);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Undoes BuildScreen, and does nothing if the screen is not built, so a second call does no harm.
void CMainFrame::ReleaseScreen() {
    if (!m_bBuilt) return;
    // Comes first because the animation thread reads m_images and draws into the back buffer.
    StopAnimation();
    if (m_list && m_list->m_hWnd) m_list->DestroyWindow();
    m_list.reset();
    if (m_indicator.m_hWnd) m_indicator.DestroyWindow();
    for (auto& b : m_btn) {
        if (b && b->m_hWnd) b->DestroyWindow();
        b.reset();
    }
    if (m_btnClose && m_btnClose->m_hWnd) m_btnClose->DestroyWindow();
    m_btnClose.reset();
    m_images.clear();
    // Deleted only now, when the controls that were given these fonts are gone; the handles are
    // cleared so that none is deleted twice.
    for (HFONT* f : {&m_hFontTitle, &m_hFontBtn, &m_hFontList, &m_hFontPage}) {
        if (*f) ::DeleteObject(*f);
        *f = nullptr;
    }
    m_nTab = 0;
    m_bConnecting = FALSE;
    m_bBuilt = FALSE;
}

// Before the screen is built this only stores the tab. Afterwards it shows the buttons of that
// tab, sets the checks and refills the list.
void CMainFrame::ApplyTab(int tab) {
    m_nTab = tab;
    if (!m_bBuilt) return;
    for (int i = 0; i < 16; ++i) {
        const int t = kButtons[i].tab;
        // Buttons of the two tabs share places, so one set must be hidden: refresh and details
        // both use {245, 387, 413, 460}. Buttons with tab -1 stay visible on both.
        m_btn[i]->ShowWindow(t < 0 || t == tab ? SW_SHOW : SW_HIDE);
    }
    m_btnClose->ShowWindow(SW_SHOW);
    m_btn[0]->SetCheck(tab == 0);
    m_btn[1]->SetCheck(tab == 1);
    m_btn[2]->SetCheck(GetAutoConnect());
    RedrawCurrentList();
    DrawPageCounter();
}

// Sets which buttons can be pressed, from the tab, the device and the connection. The connect
// button is on both tabs, so each branch has to set it.
void CMainFrame::UpdateButtons() {
    if (!m_bBuilt) return;
    const bool unavailable = GetNetDevice() == 2 || m_bWifiOff;
    auto enable = [&](UINT id, bool on) { Button(id)->EnableBtn(on ? TRUE : FALSE); };
    if (m_nTab == 1) {
        enable(IDC_DELETE, true);
        enable(IDC_CONNECT, !unavailable);
    } else if (unavailable) {
        enable(IDC_CONN_INFO, false);
        enable(IDC_CONNECT, false);
        enable(IDC_REFRESH, false);
    } else {
        enable(IDC_CONN_INFO, m_bConnected != FALSE);
        if (!m_bConnected) ClearSignalIcon();
        enable(IDC_CONNECT, true);
        enable(IDC_REFRESH, true);
    }
    // The text names what a press will do, not the present state: with Wi-Fi off it reads kWifiOn.
    Button(IDC_WIFI_ONOFF)->SetBtnText(0, m_bWifiOff ? nwtext::kWifiOn : nwtext::kWifiOff);
    Button(IDC_WIFI_ONOFF)->UpdateBtn(TRUE);
}

// Adds one network as four cells: check mark, name, lock and bars. nImage picks a strip by its
// order in CreateList, nValue the frame, and -1 stands for no picture. A connected open network
// with 3 bars gets the values 1, -1 and 3. The callers have already tested m_list.
void CMainFrame::AddRow(const APINFO& rec, BOOL showConnected, BOOL showBars) {
    WCHAR ssid[33];
    BOOL connected = FALSE, encrypted = FALSE;
    int bars = 0;
    GetDisplayInfo(&rec, ssid, &connected, &encrypted, &bars);
    LCSUBITEM sub[4];
    sub[0].nImage = 0;
    sub[0].nValue = showConnected && connected ? 1 : -1;
    sub[0].uFormat = DRAWMODE_ALPHA;
    sub[1].pszText = ssid;
    sub[1].bOwned = TRUE;
    sub[1].uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    sub[1].crNormal = RGB(255, 255, 255);
    sub[1].crSelected = RGB(255, 255, 255);
    sub[2].nImage = 1;
    sub[2].nValue = encrypted ? 0 : -1;
    sub[2].uFormat = DRAWMODE_ALPHA;
    sub[3].nImage = 2;
    sub[3].nValue = showBars ? bars : -1;
    sub[3].uFormat = DRAWMODE_ALPHA;
    m_list->AddItem(sub, 4);
}

// Selects the remembered row again after a refill and cuts it to the new length: stored row 7 with
// 5 rows becomes 4. With no rows it becomes -1 and nothing is selected.
void CMainFrame::SelectStoredRow() {
    if (!m_list) return;
    const int count = m_list->GetCount();
    if (m_nStoredRow > count - 1) m_nStoredRow = count - 1;
    if (m_nStoredRow >= 0) m_list->SetCurSel(m_nStoredRow, LCD_NONE, FALSE, FALSE);
    m_list->UpdateList(TRUE, TRUE);
}

void CMainFrame::FillAvailableList() {
    if (!m_bShown || m_bRebuilding || !m_list || !m_list->m_hWnd) return;
    m_list->DeleteAllItems(FALSE);
    // With Wi-Fi off the old results are not shown, and the list stays empty.
    if (!m_bWifiOff && !m_available.empty())
        for (const APINFO& r : m_available) AddRow(r, TRUE, TRUE);
    SelectStoredRow();
}

// Reads the saved profiles into m_saved, then rebuilds the rows. The first part runs even while
// the window is hidden, so m_saved is refreshed without any drawing.
void CMainFrame::FillSavedList(BOOL withoutConnectedMark) {
    m_saved.clear();
    if (m_pWifi) {
        m_pWifi->Lock();
        CAccessPoint* saved = m_pWifi->SavedList();
        const ScanSignals signals(m_pWifi->ScanList());
        for (int i = 0; saved && i < saved->GetCount(); ++i) {
            // p is a copy, so the signal value written into it does not reach the saved list that
            // gets stored.
            APINFO p = *saved->GetAt(i);
            // 1000 marks a profile without a scan signal; the row loop below tests for it and
            // leaves out the bars.
            p.wzcConfig.Rssi = signals.RssiOf(p, 1000);
            m_saved.push_back(p);
        }
        // The lock is released before any drawing, which works from m_saved alone.
        m_pWifi->Unlock();
    }
    if (!m_bShown || !m_list || !m_list->m_hWnd) return;
    m_list->DeleteAllItems(FALSE);
    for (const APINFO& p : m_saved) AddRow(p, !withoutConnectedMark, !m_bWifiOff && p.wzcConfig.Rssi != 1000);
    SelectStoredRow();
}

void CMainFrame::RedrawCurrentList() {
    if (m_nTab == 0) FillAvailableList();
    else FillSavedList();
    DrawPageCounter();
}

void CMainFrame::DrawPageCounter() {
    if (!m_bShown || !m_edcBack.IsValid() || !m_list) return;
    RestorePiece(m_edcBack, m_pieceCounter, kCounterRect);
    WCHAR text[16];
    // Counts rows, not pages: index 2 of 12 rows reads 03/12. The index starts at 0, hence the +
    // 1, so a selection of -1 in an empty list reads 00/00.
    swprintf(text, u"%02d/%02d", m_list->GetCurSel() + 1, m_list->GetCount());
    DrawTextIn(m_edcBack.m_hDC, m_hFontPage, text, kCounterRect, kTextDark, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    Invalidate(kCounterRect);
}

void CMainFrame::SetStatus(LPCWSTR text) {
    // Stored even when DrawStatus cannot draw yet, so a later DrawStatus shows the latest text.
    // Null becomes an empty text.
    m_strStatus = text ? text : u"";
    DrawStatus();
}

void CMainFrame::SetStatusF(LPCWSTR format, LPCWSTR ssid) {
    WCHAR text[128];
    // Text longer than 127 characters is cut to fit the buffer.
    StringCchPrintfW(text, 128, format, ssid ? ssid : u"");
    SetStatus(text);
}

void CMainFrame::DrawStatus() {
    if (!m_bShown || !m_edcBack.IsValid()) return;
    RestorePiece(m_edcBack, m_pieceStatus, kStatusRect);
    DrawTextIn(m_edcBack.m_hDC, m_hFontList, m_strStatus.c_str(), kStatusRect, kTextDark, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    Invalidate(kStatusRect);
}

// The signal icon and the Bluetooth icon share this area, so clearing it removes whichever is
// there.
void CMainFrame::ClearSignalIcon() {
    if (!m_edcBack.IsValid()) return;
    RestorePiece(m_edcBack, m_pieceTitleIcon, kTitleIconRect);
    Invalidate(kTitleIconRect);
}

void CMainFrame::DrawSignalIcon(int bars) {
    if (!m_bBuilt || !m_edcBack.IsValid()) return;
    // The old icon must go first, since blending over it would let it show through.
    ClearSignalIcon();
    if (bars < 0) bars = 0;
    if (bars > 5) bars = 5;
    int scanned = 0;
    if (m_pWifi) {
        m_pWifi->Lock();
        // The count is read under the lock and kept in a local, so the lock is not held while
        // drawing.
        scanned = m_pWifi->ScanList() ? m_pWifi->ScanList()->GetCount() : 0;
        m_pWifi->Unlock();
    }
    // More than one scanned network selects the kSignalNew strip, otherwise kSignalNormal is used.
    CEDC& strip = *m_images[scanned > 1 ? kSignalNew : kSignalNormal];
    if (strip.IsValid()) {
        BLENDFUNCTION bf = kLibBlend;
        ::AlphaBlend(m_edcBack.m_hDC, kTitleIconRect.left, kTitleIconRect.top, 30, 30, strip.m_hDC, 0, 150 - 30 * bars, 30, 30, bf);
    }
    Invalidate(kTitleIconRect);
}

void CMainFrame::DrawBluetoothIcon(BOOL connected) {
    if (!m_bBuilt) return;
    ClearSignalIcon();
    BlendImage(*m_images[connected ? kBtConnect : kBtDisconnect], kTitleIconRect.left, kTitleIconRect.top);
    Invalidate(kTitleIconRect);
}

// Uses the same area as the animation. With FALSE it leaves only the background, which also wipes
// a last animation frame.
void CMainFrame::DrawConnectedIcon(BOOL connected) {
    if (!m_bBuilt || !m_edcBack.IsValid()) return;
    RestorePiece(m_edcBack, m_pieceIcon, kIconRect);
    if (connected) BlendImage(*m_images[kConnIcon], kIconRect.left, kIconRect.top);
    Invalidate(kIconRect);
}

// Does nothing while a thread handle is held, so there is at most one animation thread. If the
// thread cannot be created the handle stays null and a later call can try again.
void CMainFrame::StartAnimation() {
    if (!m_bShown || m_hAnimThread) return;
    // Set before the thread exists, or its loop could find the flag false and end at once.
    m_bAnimRun = true;
    m_hAnimThread = CreateThread(nullptr, 0, AnimationProc, this, 0, nullptr);
    if (m_hAnimThread) SetThreadPriority(m_hAnimThread, THREAD_PRIORITY_LOWEST);
}

void CMainFrame::StopAnimation() {
    if (!m_hAnimThread) return;
    m_bAnimRun = false;
    // Waits until the thread has left its loop, which may take the rest of a 100 ms pause. After
    // this the images can be released.
    WaitForSingleObject(m_hAnimThread, INFINITE);
    CloseHandle(m_hAnimThread);
    m_hAnimThread = nullptr;
}

DWORD CMainFrame::AnimationProc(LPVOID self) {
    auto* f = static_cast<CMainFrame*>(self);
    // Runs through the ten frames, kAni0 to kAni0 + 9, and starts over; at 100 ms each, a round
    // takes about a second. The flag is tested once per frame.
    for (int i = 0; f->m_bAnimRun; i = (i + 1) % 10) {
        RestorePiece(f->m_edcBack, f->m_pieceIcon, kIconRect);
        f->BlendImage(*f->m_images[kAni0 + i], kIconRect.left, kIconRect.top);
        // The frame is copied straight to the window, so it appears without waiting for a paint
        // message.
        HDC dc = ::GetDC(f->m_hWnd);
        ::BitBlt(dc, kIconRect.left, kIconRect.top, 40, 40, f->m_edcBack.m_hDC, kIconRect.left, kIconRect.top, SRCCOPY);
        ::ReleaseDC(f->m_hWnd, dc);
        wce::ThreadSleep(100);
    }
    return 0;
}
