// CNIPView: composing the compact view, its buttons, list, times, progress and keys.
#include "players/video/NIPView.h"

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "players/common/SkinImage.h"
#include "players/video/MainFrame.h"
#include "players/video/PlayLogic.h"

namespace {
// Composes the compact view in one off-screen bitmap, m_edcBack, and turns taps and keys into
// player commands. OnCreate builds the artwork first, because the list, buttons and title are
// created with that bitmap's device context. Later the drawing methods read state and times from
// the frame, change a patch of the bitmap and invalidate it, and OnPaint copies the result to the
// screen. Playback clicks and taps on the bar are posted as PCMD commands rather than acted on
// here. ProcessKey moves the focus by the table in kNav, with m_nFocusId holding the present
// target.
std::u16string Nip(const char16_t* f) { return std::u16string(kImageFolder) + u"NIPView\\" + f; }

struct NavRow {
    UINT id, left, right, up, down;
};
// Left and right walk the six buttons as a ring: from PLAY, right gives NEXT, TARVO, CLOSE, SOUND,
// PREV and PLAY again. Up and down go to the picture from a button and to CLOSE from the picture,
// where left and right stay put.
const NavRow kNav[] = {
    {IDC_NIP_CLOSE, IDC_NIP_TARVO, IDC_NIP_SOUND, IDC_NIP_PICTURE, IDC_NIP_PICTURE},
    {IDC_NIP_SOUND, IDC_NIP_CLOSE, IDC_NIP_PREV, IDC_NIP_PICTURE, IDC_NIP_PICTURE},
    {IDC_NIP_PREV, IDC_NIP_SOUND, IDC_NIP_PLAY, IDC_NIP_PICTURE, IDC_NIP_PICTURE},
    {IDC_NIP_PLAY, IDC_NIP_PREV, IDC_NIP_NEXT, IDC_NIP_PICTURE, IDC_NIP_PICTURE},
    {IDC_NIP_NEXT, IDC_NIP_PLAY, IDC_NIP_TARVO, IDC_NIP_PICTURE, IDC_NIP_PICTURE},
    {IDC_NIP_TARVO, IDC_NIP_NEXT, IDC_NIP_CLOSE, IDC_NIP_PICTURE, IDC_NIP_PICTURE},
    {IDC_NIP_PICTURE, IDC_NIP_PICTURE, IDC_NIP_PICTURE, IDC_NIP_CLOSE, IDC_NIP_CLOSE},
};

// Buttons in screen order.
struct ButtonSpec {
    UINT id;
    RECT rc;
    int style;
    const char16_t* img0;
    const char16_t* img1;
};
// m_btn uses the same order, so ButtonOf can turn an index found here into a button. Each is 50
// pixels wide at a step of 52: 161, 213, 265 and so on.
const ButtonSpec kButtons[6] = {
    {IDC_NIP_SOUND, {161, 7, 211, 57}, 6, u"Nip_SoundOn_Btn.png", u"Nip_SoundOff_Btn.png"},
    {IDC_NIP_PREV, {213, 7, 263, 57}, 0, u"Nip_AudioPre_Btn.png", nullptr},
    {IDC_NIP_PLAY, {265, 7, 315, 57}, 5, u"Nip_AudioPlay_Btn.png", u"Nip_AudioStop_Btn.png"},
    {IDC_NIP_NEXT, {317, 7, 367, 57}, 0, u"Nip_AudioNext_Btn.png", nullptr},
    {IDC_NIP_TARVO, {369, 7, 419, 57}, 0, u"Top_hide_BT.png", nullptr},
    {IDC_NIP_CLOSE, {421, 7, 471, 57}, 0, u"NIP_Top_Close_Bt.png", nullptr},
};

// Copies one cell of a vertical strip, srcY being the cell's top. 32-bit strips are blended over
// what is already there, so the caller must restore the background first; a strip that failed to
// load draws nothing.
void Digit(HDC dst, CEDC& strip, int x, int y, int srcY, int w, int h) {
    if (!strip.IsValid()) return;
    if (strip.BitsPixel() == 32)
        ::AlphaBlend(dst, x, y, w, h, strip.m_hDC, 0, srcY, w, h, kLibBlend);
    else
        ::BitBlt(dst, x, y, w, h, strip.m_hDC, 0, srcY, SRCCOPY);
}
}  // namespace

IMPLEMENT_DYNAMIC(CNIPView, CWnd)

BEGIN_MESSAGE_MAP(CNIPView, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_NIP_CLOSE, IDC_NIP_TARVO, OnButtonClicked)
    ON_CONTROL_RANGE(BN_SETFOCUS, IDC_NIP_CLOSE, IDC_NIP_TARVO, OnButtonSetFocus)
    ON_MESSAGE(WM_NIPVIEW_VOLUME_LEAVE, OnVolumeLeave)
END_MESSAGE_MAP()

CNIPView::~CNIPView() {
    for (CUBtn& b : m_btn) b.DestroyWindow();
    if (m_hMarqueeFont) ::DeleteObject(m_hMarqueeFont);
}

// m_pFrame is set first because OnCreate runs inside CWnd::Create and already needs the frame's
// images, fonts, volume and state.
BOOL CNIPView::Create(CMainFrame* frame) {
    m_pFrame = frame;
    return CWnd::Create(nullptr, u"NIPView", WS_CHILD | WS_CLIPCHILDREN, RECT{0, 0, 480, 426}, frame, IDW_NIPVIEW);
}

int CNIPView::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    CreateBackground();
    CreateList();
    CreateButtons();
    m_wndVolume.Create(this, 1, 64, IDC_NIP_VOLUME);
    if (m_wndVolume.m_hWnd)
        ::SetWindowPos(m_wndVolume.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    MARQUEEINFO mi{0x1D1916, DT_LEFT | DT_VCENTER | DT_SINGLELINE, 0};
    m_wndMarquee.SetMarqueeInfo(&mi);
    LOGFONT lf{};
    lf.lfHeight = -18;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    for (int i = 0; hu::ui::kFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = hu::ui::kFaceName[i];
    m_wndMarquee.SetMarqueeFont(&lf);
    RECT rcTitle{51, 74, 316, 101};
    m_wndMarquee.m_rcText.SetRect(0, 0, rcTitle.right - rcTitle.left, rcTitle.bottom - rcTitle.top);
    m_wndMarquee.Create(u"Marquee", WS_CHILD | WS_VISIBLE, &rcTitle, this, IDC_NIP_MARQUEE, m_edcBack.m_hDC);
    m_nFocusId = IDC_NIP_PICTURE;
    UpdateAll();
    return 0;
}

// Returns without drawing if m_edcBack could not be made; the later drawing methods test IsValid
// for the same case. A picture that does not load is skipped, leaving what lies below it.
void CNIPView::CreateBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 480, 426, 16);
    m_edcBarBg.CreateEDC(dc, 459, 6, 16);
    m_edcBarFill.CreateEDC(dc, 459, 6, 16);
    ::ReleaseDC(m_hWnd, dc);
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    m_edcBack.FillSolidRect(0xA1A1A1);
    CEDC img;
    if (skinimg::Load(img, Nip(u"Nip_Top_Bg.png")))
        EGDILib::StretchBlt(b, 3, 0, 477, 141, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ, 4,
                            TRUE);
    if (skinimg::Load(img, Nip(u"Nip_Title_Video2.png"))) skinimg::Blend(b, 3, 0, img);
    if (skinimg::Load(img, Nip(u"Nip2_Cutline.png"))) ::StretchBlt(b, 0, 0, 3, 426, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    if (skinimg::Load(img, Nip(u"Nip2_Cutline_right.png")))
        ::StretchBlt(b, 477, 0, 3, 426, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    if (skinimg::Load(img, Nip(u"Front2_Play_Icon.png"))) skinimg::Blend(b, 14, 73, img, 0, std::max(1, img.Height() / 58));
    if (skinimg::Load(img, Nip(u"Audio_Progressbar_Bg.png")))
        EGDILib::StretchBlt(m_edcBarBg.m_hDC, 0, 0, 459, 6, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY,
                            STRETCH_HORZ, 6, FALSE);
    m_edcBack.BitBlt(12, 121, 459, 6, &m_edcBarBg, 0, 0, SRCCOPY);
    if (skinimg::Load(img, Nip(u"Audio_Progressbar.png")))
        EGDILib::StretchBlt(m_edcBarFill.m_hDC, 0, 0, 459, 6, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY,
                            STRETCH_HORZ, 6, FALSE);
    // Copies of the bare background, taken once the artwork is in and before any digit is drawn.
    // DrawTime puts the two time patches back before each new value.
    m_edcUnderTitle.CreateEDC(b, 265, 27, 16);
    m_edcUnderTitle.BitBlt(0, 0, 265, 27, &m_edcBack, 51, 74, SRCCOPY);
    m_edcUnderElapsed.CreateEDC(b, 76, 16, 16);
    m_edcUnderElapsed.BitBlt(0, 0, 76, 16, &m_edcBack, 320, 79, SRCCOPY);
    m_edcUnderTotal.CreateEDC(b, 80, 13, 16);
    m_edcUnderTotal.BitBlt(0, 0, 80, 13, &m_edcBack, 400, 82, SRCCOPY);
    skinimg::Load(m_edcNow, Nip(u"Nowtime.png"));
    skinimg::Load(m_edcAll, Nip(u"Alltime.png"));
}

void CNIPView::CreateList() {
    LISTCTRLINFO info;
    CEDC* focused = m_pFrame ? m_pFrame->GetImage(4) : nullptr;
    CEDC* unfocused = m_pFrame ? m_pFrame->GetImage(5) : nullptr;
    info.pSelEDC = focused ? focused->m_pEDC : nullptr;
    info.pSelEDCNoFocus = unfocused ? unfocused->m_pEDC : nullptr;
    info.nSelDrawMode = DRAWMODE_BITBLT;
    info.nSkinStretch = STRETCH_HORZ;
    info.nSkinBorder = 0;
    info.rcSel.SetRect(0, 0, 379, 46);
    info.rcSel.dwTag = 1;
    info.rcPosBar.SetRect(380, 0, 384, 258);
    info.rcPosBar.dwTag = 1;
    // Six rows of 45 pixels: row 5 runs from 225 to 270, which is the full height of the list
    // window, 150 to 420.
    for (int k = 0; k < 6; ++k) info.rcRows[k].SetRect(0, 45 * k, 383, 45 * k + 45);
    info.nRows = 6;
    info.nLongText = 1;
    m_list.SetListCtrlInfo(&info);
    // FillList supplies two subitems per row to match these columns: 0 to 40 for the number, 40 to
    // 379 for the name.
    LCCOLUMN number{LCT_NUMBER, 0, 40, 0}, text{LCT_TEXT, 40, 379, 1};
    m_list.InsertColumn(&number);
    m_list.InsertColumn(&text);
    if (CEDC* box = m_pFrame ? m_pFrame->GetImage(6) : nullptr) {
        BTNIMAGEITEM it{};
        it.pEDC = box->m_pEDC;
        it.nFrames = std::max(1, box->Height() / 34);
        it.nDrawMode = DRAWMODE_ALPHA;
        it.rc = RECT{0, 0, 34, 34};
        m_list.AddImage(&it);
    }
    if (HFONT f = m_pFrame ? m_pFrame->GetFont(1) : nullptr) m_list.SetListFont(f);
    RECT rc{19, 150, 403, 420};
    m_list.Create(WS_VISIBLE, &rc, this, IDC_NIP_LIST, m_edcBack.m_hDC);
    m_list.SetCurSel(0, 0, 0, FALSE);
}

void CNIPView::CreateButtons() {
    for (int i = 0; i < 6; ++i) {
        const ButtonSpec& s = kButtons[i];
        CUBtn& b = m_btn[i];
        const RECT box{0, 0, 50, 50};
        skinimg::AddButtonImage(b, m_btnImages, Nip(s.img0), box);
        // The order of adding fixes the image index: img0 becomes 0 and img1 becomes 1, the values
        // DrawPlayStatus and UpdateMute pass to SelectImg. Buttons without a second picture have
        // only 0.
        if (s.img1) skinimg::AddButtonImage(b, m_btnImages, Nip(s.img1), box);
        if (s.id == IDC_NIP_SOUND) {
            BTNTEXTITEM t{};
            t.pszText = u" ";
            t.rc = box;
            t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
            b.AddBtnText(&t);
            b.SetTextIdx(0);
        }
        b.SetImgIdx(0);
        b.Create(s.style, &s.rc, this, s.id, m_edcBack.m_hDC);
    }
}

CUBtn* CNIPView::ButtonOf(UINT id) {
    for (int i = 0; i < 6; ++i)
        if (kButtons[i].id == id) return &m_btn[i];
    return nullptr;
}

void CNIPView::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 480, 426, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Erasing is skipped because OnPaint covers the whole 480 by 426 area; filling it first would only
// add flicker.
BOOL CNIPView::OnEraseBkgnd(CDC*) { return TRUE; }

void CNIPView::UpdateAll() {
    if (!m_hWnd) return;
    DrawTitle();
    DrawTimes();
    DrawPlayStatus();
    UpdateVolume();
    UpdateMute();
    FillList();
    SetCurSel(0);
}

void CNIPView::DrawTitle() {
    if (!m_pFrame) return;
    const int state = m_pFrame->m_nCurrentState;
    // Paused counts as having a file. When stopped, the no-file text is shown even though
    // m_strCurrentFile may still hold a path.
    m_strTitle = (state == STATE_PLAYING || state == STATE_PAUSED) ? m_pFrame->m_strCurrentFile : CString(kTextNoFilePlaying);
    if (m_wndMarquee.m_hWnd) m_wndMarquee.SetMarqueeText(m_strTitle, 1);
}

// A negative ms blanks the field. Otherwise 3725000 ms is 3725 seconds, 01:02:05, and the digits 0
// 1 0 2 0 5 pick strip offsets 0, 16, 0, 32, 0, 80 for the elapsed time, whose cells are 16 high,
// and 0, 13, 0, 26, 0, 65 for the total, whose cells are 13 high.
void CNIPView::DrawTime(int ms, bool total) {
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    CString& shown = total ? m_strTotal : m_strElapsed;
    shown.Empty();
    if (total)
        m_edcBack.BitBlt(400, 82, 80, 13, &m_edcUnderTotal, 0, 0, SRCCOPY);
    else
        m_edcBack.BitBlt(320, 79, 76, 16, &m_edcUnderElapsed, 0, 0, SRCCOPY);
    if (ms >= 0) {
        const movara::HMS t = movara::SplitSeconds(ms / 1000);
        const int d[6] = {t.h / 10 % 10, t.h % 10, t.m / 10, t.m % 10, t.s / 10, t.s % 10};
        shown.Format(u"%02d:%02d:%02d", t.h, t.m, t.s);
        if (!total) {
            const int xs[6] = {322, 333, 348, 359, 374, 385};
            for (int i = 0; i < 6; ++i) Digit(b, m_edcNow, xs[i], 79, 16 * d[i], 11, 16);
            // The colon is the cell after the ten digits: 10 times 16 is 160 here, and 10 times 13
            // is 130 for the total.
            for (int x : {344, 370}) Digit(b, m_edcNow, x, 79, 160, 4, 16);
        } else {
            Digit(b, m_edcAll, 400, 82, 143, 9, 13);
            const int xs[6] = {412, 421, 432, 441, 452, 461};
            for (int i = 0; i < 6; ++i) Digit(b, m_edcAll, xs[i], 82, 13 * d[i], 9, 13);
            for (int x : {430, 450}) Digit(b, m_edcAll, x, 82, 130, 2, 13);
        }
    }
    const RECT rc = total ? RECT{400, 82, 480, 95} : RECT{320, 79, 396, 95};
    if (m_hWnd) InvalidateRect(&rc, TRUE);
}

void CNIPView::DrawTimes() {
    if (!m_pFrame) return;
    const int state = m_pFrame->m_nCurrentState;
    // -1 makes DrawTime blank the field, which is what a stopped player gets. GetPos and
    // GetDuration give seconds, hence the factor 1000.
    int elapsed = -1, total = -1;
    if (state == STATE_PLAYING || state == STATE_PAUSED) {
        elapsed = m_pFrame->PlayMgr().GetPos() * 1000;
        total = m_pFrame->PlayMgr().GetDuration() * 1000;
    }
    DrawTime(elapsed, false);
    DrawTime(total, true);
}

void CNIPView::DrawProgress() {
    if (!m_pFrame || !m_edcBack.IsValid()) return;
    // The empty bar is laid down first, so the fill can get shorter after a backward seek or a new
    // file. When stopped it stays empty.
    m_edcBack.BitBlt(12, 121, 459, 6, &m_edcBarBg, 0, 0, SRCCOPY);
    m_nProgressWidth = 0;
    if (m_pFrame->m_nCurrentState != STATE_STOPPED) {
        m_nProgressWidth = movara::NipProgressWidth(m_pFrame->PlayMgr().GetPos() * 1000,
                                                    m_pFrame->PlayMgr().GetDuration() * 1000);
        if (m_nProgressWidth > 0) m_edcBack.BitBlt(12, 121, m_nProgressWidth, 6, &m_edcBarFill, 0, 0, SRCCOPY);
    }
    RECT rc{12, 121, 471, 127};
    if (m_hWnd) InvalidateRect(&rc, FALSE);
}

void CNIPView::DrawPageCount() {
    if (!m_edcBack.IsValid()) return;
    RECT rc{409, 153, 475, 173};
    m_edcBack.FillSolidRect(&rc, 0xA1A1A1);
    const int count = m_list.GetCount();
    // The selection counts from 0 and the display from 1: index 2 of 12 shows (003/012). An empty
    // list shows (000/000).
    m_strPageCount.Format(u"(%03d/%03d)", count > 0 ? m_list.GetCurSel() + 1 : 0, count);
    HFONT f = m_pFrame ? m_pFrame->GetFont(6) : nullptr;
    HGDIOBJ old = f ? ::SelectObject(m_edcBack.m_hDC, f) : nullptr;
    ::SetBkMode(m_edcBack.m_hDC, TRANSPARENT);
    ::SetTextColor(m_edcBack.m_hDC, 0x1D1916);
    RECT r = rc;
    ::DrawTextW(m_edcBack.m_hDC, m_strPageCount, -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE);
    if (old) ::SelectObject(m_edcBack.m_hDC, old);
    if (m_hWnd) InvalidateRect(&rc, FALSE);
}

// Rebuilds the list from the frame's playlist. The selection goes to the first row, or to -1 when
// there is none, and the mark to the current item, or -1 if no item is current. Without a playlist
// only the count is redrawn.
void CNIPView::FillList() {
    if (!m_pFrame) return;
    CPlayList* pl = m_pFrame->GetPlayList();
    if (pl) {
        m_list.DeleteAllItems(FALSE);
        int current = -1;
        for (int i = 0; i < pl->GetCount(); ++i) {
            CPlayListItem* item = pl->GetItem(FALSE, static_cast<UINT>(i));
            if (!item) continue;
            LCSUBITEM subs[2];
            subs[0].uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
            subs[0].crNormal = subs[0].crSelected = subs[0].crMarked = 0xFFFFFF;
            subs[1].pszText = item->GetFileName();
            subs[1].bOwned = TRUE;
            subs[1].uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
            subs[1].crNormal = subs[1].crSelected = subs[1].crMarked = 0xFFFFFF;
            m_list.AddItem(subs, 2);
            if (item->IsCurrent()) current = i;
        }
        m_list.SetCurSel(m_list.GetCount() > 0 ? 0 : -1, 0, 0, FALSE);
        m_list.SetMarkItem(current, TRUE);
    }
    DrawPageCount();
}

// Returns 0 and keeps the selection for an index outside the list, so UpdateAll may ask for row 0
// on an empty list.
int CNIPView::SetCurSel(int index) {
    if (index < 0 || index >= m_list.GetCount()) return 0;
    m_list.SetCurSel(index, 0, 0, FALSE);
    return 1;
}

void CNIPView::DrawPlayStatus() {
    if (!m_pFrame) return;
    // Image 1 appears only while playing; paused and stopped both show image 0, the play picture.
    if (CUBtn* b = ButtonOf(IDC_NIP_PLAY)) b->SelectImg(m_pFrame->m_nCurrentState == STATE_PLAYING ? 1 : 0, TRUE);
}

void CNIPView::UpdateVolume() {
    if (!m_pFrame) return;
    if (m_wndVolume.m_hWnd) m_wndVolume.SetVolume(m_pFrame->m_nVolume);
    if (CUBtn* b = ButtonOf(IDC_NIP_SOUND)) b->UpdateBtn(TRUE);
}

void CNIPView::UpdateMute() {
    if (!m_pFrame) return;
    if (CUBtn* b = ButtonOf(IDC_NIP_SOUND)) b->SelectImg(m_pFrame->m_bMute ? 1 : 0, TRUE);
    if (m_wndVolume.m_hWnd) m_wndVolume.SetMute(m_pFrame->m_bMute);
}

void CNIPView::HideVolumeBar() {
    if (m_wndVolume.m_hWnd && m_wndVolume.IsWindowVisible()) m_wndVolume.HideVolume();
}

void CNIPView::ToggleVolumeBar() {
    if (!m_wndVolume.m_hWnd) return;
    if (!m_wndVolume.IsWindowVisible()) {
        m_wndVolume.ShowWindow(SW_SHOW);
        m_wndVolume.ResetHideTimer();
        m_wndVolume.SetDefaultFocus();
    } else {
        m_wndVolume.HideVolume();
    }
}

void CNIPView::OnButtonClicked(UINT id) {
    // SOUND is left out because its command toggles the bar: hidden here first, the bar would be
    // found closed and opened again.
    if (id != IDC_NIP_SOUND) HideVolumeBar();
    switch (id) {
    case IDC_NIP_CLOSE: PostPlayerCtrlMsg(PCMD_CLOSE, 0); break;
    case IDC_NIP_PLAY: PostPlayerCtrlMsg(PCMD_PLAYPAUSE, 0); break;
    case IDC_NIP_SOUND: PostPlayerCtrlMsg(PCMD_TOGGLE_VOLUMEBAR, 0); break;
    case IDC_NIP_PREV: PostPlayerCtrlMsg(PCMD_PREV, 0); break;
    case IDC_NIP_NEXT: PostPlayerCtrlMsg(PCMD_NEXT, 0); break;
    case IDC_NIP_TARVO:
        if (HWND tarvo = CMainFrame::FindTarvo()) {
            if (m_pFrame) m_pFrame->SetEnableForeground(FALSE);
            ::SetForegroundWindow(tarvo);
            ::PostMessageW(HWND_BROADCAST, WM_DMB_RUN_TARVO, 0, 0);
        } else if (m_pFrame) {
            m_pFrame->SetEnableForeground(FALSE);
        }
        break;
    default: break;
    }
}

void CNIPView::OnButtonSetFocus(UINT id) { m_nFocusId = id; }

LRESULT CNIPView::OnVolumeLeave(WPARAM, LPARAM) {
    FocusTarget(IDC_NIP_SOUND);
    return 0;
}

void CNIPView::OnLButtonDown(UINT flags, CPoint pt) {
    HideVolumeBar();
    CWnd::OnLButtonDown(flags, pt);
}

void CNIPView::OnLButtonUp(UINT flags, CPoint pt) {
    // A seek needs the release, not the press, inside the seek zone and a file playing or paused.
    // x is sent as measured in this view.
    if (m_pFrame && movara::NipSeekZone(pt.x, pt.y) &&
        (m_pFrame->m_nCurrentState == STATE_PLAYING || m_pFrame->m_nCurrentState == STATE_PAUSED))
        PostPlayerCtrlMsg(PCMD_SEEK_X, pt.x);
    CWnd::OnLButtonUp(flags, pt);
}

UINT CNIPView::NavTarget(UINT from, UINT vk) {
    const NavRow* row = nullptr;
    for (const NavRow& r : kNav)
        if (r.id == from) row = &r;
    if (!row) return 0;
    switch (vk) {
    case VK_LEFT: return row->left;
    case VK_UP: return row->up;
    case VK_RIGHT: return row->right;
    case VK_DOWN: return row->down;
    // Keys 215 and 216 run through buttons and picture as one loop. 216 goes from the picture to
    // SOUND, PREV, PLAY, NEXT, TARVO, CLOSE and back to the picture; 215 goes the opposite way.
    case 215:
        if (from == IDC_NIP_PICTURE) return IDC_NIP_CLOSE;
        return from == IDC_NIP_SOUND ? IDC_NIP_PICTURE : row->left;
    case 216:
        if (from == IDC_NIP_PICTURE) return IDC_NIP_SOUND;
        return from == IDC_NIP_CLOSE ? IDC_NIP_PICTURE : row->right;
    default: return 0;
    }
}

void CNIPView::FocusTarget(UINT id) {
    m_nFocusId = id;
    // The picture is not a button but the frame's screen window, so the keyboard focus leaves this
    // view for it.
    if (id == IDC_NIP_PICTURE) {
        if (m_pFrame && m_pFrame->m_wndScreen.m_hWnd) m_pFrame->m_wndScreen.SetFocus();
    } else if (CUBtn* b = ButtonOf(id)) {
        b->SetBtnFocus(TRUE);
    }
}

// Returns 1 when the key was used up and 0 when the caller may still act on it, as with Return on
// a visible focus.
int CNIPView::ProcessKey(UINT vk) {
    // Every row in kNav has a left target, so 0 for VK_LEFT means that the focus id has no row.
    if (m_nFocusId == 0 || NavTarget(m_nFocusId, VK_LEFT) == 0) return 0;
    const bool nav = vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN || vk == 215 || vk == 216 ||
                     vk == VK_RETURN;
    // With the mark hidden, the first key only brings it back on the present target and moves
    // nothing. Return is included, so it does not press a button whose mark cannot be seen.
    if (nav && m_bFocusHidden) {
        FocusTarget(m_nFocusId);
        m_bFocusHidden = FALSE;
        if (m_nFocusId == IDC_NIP_PICTURE && m_pFrame) {
            m_pFrame->SetTimer(TIMER_SCREEN_FOCUS, 50);
            m_pFrame->SetTimer(TIMER_HIDE_FOCUS, 10000);
        }
        return 1;
    }
    // A visible volume bar takes the keys from here on, Return too, so the focus in the view
    // behind it stays put.
    if (m_wndVolume.m_hWnd && m_wndVolume.IsWindowVisible()) {
        m_wndVolume.MoveFocus(vk);
        return 1;
    }
    if (vk == VK_RETURN) return 0;
    const UINT target = NavTarget(m_nFocusId, vk);
    if (target == 0) return 0;
    FocusTarget(target);
    return 1;
}
