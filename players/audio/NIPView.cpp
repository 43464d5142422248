// CNIPView: layout, refreshes, buttons, list, taps and keys of the view over the navigation screen.
#include "players/audio/NIPView.h"

#include <algorithm>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "common/ipc/names.h"
#include "players/audio/MainFrame.h"
#include "players/audio/SonelleDefs.h"

namespace {
// These ids also appear as plain numbers: 13000 is the list's entry in the m_nav table, so the two
// must change together.
constexpr UINT IDC_TRACKLIST = 13000, IDC_VOLWND = 13002, IDC_MARQUEE = 13003;
constexpr COLORREF kSectionInk = RGB(255, 105, 23);

std::u16string NipRes(const char16_t* file) { return SonelleRes((std::u16string(u"NIPView\\") + file).c_str()); }
}  // namespace

IMPLEMENT_DYNAMIC(CNIPView, CWnd)

BEGIN_MESSAGE_MAP(CNIPView, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_CONTROL_RANGE(BN_CLICKED, 100, 113, OnButtonClicked)
    ON_CONTROL_RANGE(BN_SETFOCUS, 100, 113, OnButtonSetFocus)
    ON_CONTROL_RANGE(BN_KILLFOCUS, 100, 113, OnButtonKillFocus)
    ON_CONTROL(LBN_SELCHANGE, IDC_TRACKLIST, OnListSelChange)
    ON_CONTROL(LBN_DBLCLK, IDC_TRACKLIST, OnListClick)
    ON_CONTROL(LBN_SETFOCUS, IDC_TRACKLIST, OnListSetFocus)
    ON_CONTROL(LBN_KILLFOCUS, IDC_TRACKLIST, OnListKillFocus)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_MESSAGE(WM_VOLWND_LEAVE, OnVolumeWndLeave)
END_MESSAGE_MAP()

CNIPView::CNIPView(CMainFrame* frame) : m_pFrame(frame) {}

CNIPView::~CNIPView() {
    if (m_hWnd) DestroyWindow();
}

BOOL CNIPView::Create(CWnd* parent) {
    // WS_CLIPCHILDREN keeps the full-size copy in OnPaint from painting over the buttons, list and
    // title.
    return CWnd::Create(nullptr, u"NIPView", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, RECT{0, 0, kNipWidth, kNipHeight}, parent,
                        IDC_VIEW_NIP);
}

int CNIPView::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // The order matters. The list, buttons and title are created with m_edc's DC, so the
    // background must exist first; InitKeyNavigation focuses a button, so it follows
    // CreateButtons; UpdateAll fills the finished controls and comes last.
    DrawBackground();
    InitListCtrl();
    CreateButtons();
    CreateVolumeWnd();
    CreateMarquee();
    InitKeyNavigation();
    UpdateAll();
    return 0;
}

void CNIPView::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The refresh methods draw into m_edc and invalidate their area through Flush; this copy is
    // what brings the result to the screen.
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, m_edc.Width(), m_edc.Height(), m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CNIPView::OnEraseBkgnd(CDC*) { return TRUE; }

void CNIPView::DrawBackground() {
    HDC screen = ::GetDC(m_hWnd);
    m_edc.CreateEDC(screen, kNipWidth, kNipHeight, 16);
    ::ReleaseDC(m_hWnd, screen);
    HDC dc = m_edc.m_hDC;
    m_edc.FillSolidRect(0xA1A1A1);
    ::SetBkMode(dc, TRANSPARENT);
    CEDC pic;
    if (LoadPicture(pic, NipRes(u"Nip_Top_Bg.png"), 32)) StretchPicture(dc, 3, 0, 477, 141, pic, STRETCH_HORZ, 0);
    if (LoadPicture(pic, NipRes(u"audio_nip_title.png"), 32)) DrawPicture(dc, 3, 0, pic);
    if (LoadPicture(pic, NipRes(u"Nip2_Cutline.png"), 0)) ::BitBlt(dc, 0, 0, 3, 426, pic.m_hDC, 0, 0, SRCCOPY);
    if (LoadPicture(pic, NipRes(u"Nip2_Cutline_right.png"), 0)) ::BitBlt(dc, 477, 0, 3, 426, pic.m_hDC, 0, 0, SRCCOPY);
    if (LoadPicture(pic, NipRes(u"Front2_Play_Icon.png"), 32)) DrawPicture(dc, 14, 73, pic);
    // Both progress strips are prepared at the full 459 pixels. UpdateProgress then copies only
    // the left part of the fill, so the picture is cropped, not squeezed, as the track advances.
    m_edcProgressBack.CreateEDC(dc, 459, 6, 16);
    m_edcProgressFill.CreateEDC(dc, 459, 6, 16);
    if (LoadPicture(pic, NipRes(u"Audio_Progressbar_Bg.png"), 32))
        StretchPicture(m_edcProgressBack.m_hDC, 0, 0, 459, 6, pic, STRETCH_HORZ, 6);
    if (LoadPicture(pic, NipRes(u"Audio_Progressbar.png"), 32))
        StretchPicture(m_edcProgressFill.m_hDC, 0, 0, 459, 6, pic, STRETCH_HORZ, 6);
    m_edc.BitBlt(12, 121, 459, 6, &m_edcProgressBack, 0, 0, SRCCOPY);
    // Each line lies on the last pixel row of a list row: the list starts at y 150 with rows of
    // 45, so the first ends at 194 and the sixth at 419.
    for (int y : {194, 239, 284, 329, 374, 419}) DrawLine(dc, 20, y, 400, y, LINE_DASHED, 1, 0x000000, 1, 4);
    // Both time patches are copied after the pictures are drawn and before any digit is. The total
    // time patch reaches x 480 and so takes in the right cut line at 477-479, which has to be
    // drawn by then.
    m_edcCurTimeBack.CreateEDC(dc, 76, 16, 16);
    m_edcCurTimeBack.BitBlt(0, 0, 76, 16, &m_edc, 320, 79, SRCCOPY);
    m_edcTotalTimeBack.CreateEDC(dc, 80, 13, 16);
    m_edcTotalTimeBack.BitBlt(0, 0, 80, 13, &m_edc, 400, 82, SRCCOPY);
    LoadPicture(m_edcNowDigits, SonelleRes(u"MainView\\Nowtime.png"), 32);
    LoadPicture(m_edcAllDigits, SonelleRes(u"MainView\\Alltime.png"), 32);
}

void CNIPView::InitListCtrl() {
    LISTCTRLINFO info;
    // The view uses m_pFrame without a null check here and in its refreshes, so the frame must be
    // valid before the window is created. A missing skin image is allowed and just leaves its
    // field at the default.
    if (CEDC* sel = m_pFrame->GetSkinImage(4)) info.pSelEDC = sel->m_pEDC;
    if (CEDC* dis = m_pFrame->GetSkinImage(5)) info.pSelEDCNoFocus = dis->m_pEDC;
    info.nSelDrawMode = 1;
    info.nSkinStretch = STRETCH_HORZ;
    info.rcSel.SetRect(0, 0, 379, 46);
    info.rcSel.dwTag = 1;
    info.rcPosBar.SetRect(380, 0, 384, 270);
    info.rcPosBar.dwTag = 1;
    // Six rows of 45 pixels fill the 270-pixel height of the list window (150 to 420); the last
    // row is 225 to 270. Row height, row count, the position bar and the dashed lines in
    // DrawBackground depend on each other.
    for (int i = 0; i < 6; ++i) info.rcRows[i].SetRect(0, 45 * i, 383, 45 * i + 45);
    info.nRows = 6;
    info.nLongText = 1;
    m_list.SetListCtrlInfo(&info);
    if (CEDC* check = m_pFrame->GetSkinImage(9)) {
        BTNIMAGEITEM it{};
        it.pEDC = check->m_pEDC;
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.rc = RECT{0, 0, 34, 34};
        it.nKind = 1;
        m_list.AddImage(&it);
    }
    RECT rc{19, 150, 403, 420};
    m_list.Create(WS_CHILD | WS_VISIBLE, &rc, this, IDC_TRACKLIST, m_edc.m_hDC);
    LCCOLUMN number{LCT_NUMBER, 0, 40, 0}, name{LCT_TEXT, 40, 419, 1};
    m_list.InsertColumn(&number);
    m_list.InsertColumn(&name);
    HFONT f1 = m_pFrame->GetFont(1);
    m_list.SetListFont(f1, f1, f1);
    m_list.SetCurSel(0, 0, 0, FALSE);
}

void CNIPView::CreateButtons() {
    HDC bg = m_edc.m_hDC;
    const RECT image{0, 0, 50, 50}, listImage{0, 0, 58, 58};
    // The picture areas equal the button sizes: 50 x 50 in the top row, placed 52 pixels apart,
    // and 58 x 58 in the column beside the list. Id 105 has no entry, so m_btn[5] never gets a
    // window.
    const ButtonDef defs[] = {
        {103, {109, 7, 159, 57}, 0, {NipRes(u"Nip_AudioPre_Btn.png")}, image},
        {101, {161, 7, 211, 57}, 5, {NipRes(u"Nip_AudioPlay_Btn.png"), NipRes(u"Nip_AudioStop_Btn.png")}, image},
        {104, {213, 7, 263, 57}, 0, {NipRes(u"Nip_AudioNext_Btn.png")}, image},
        {110, {265, 7, 315, 57}, 0, {NipRes(u"Top_hide_BT.png")}, image},
        {111, {317, 7, 367, 57}, 0, {NipRes(u"Top_minimize_BT.png")}, image},
        {112, {369, 7, 419, 57}, 0, {NipRes(u"Top_expand_BT.png")}, image},
        {100, {421, 7, 471, 57}, 0, {NipRes(u"NIP_Top_Close_Bt.png")}, image},
        {106, {412, 171, 470, 229}, 0, {CommonRes(u"Control_Pageup_BT.png")}, listImage},
        {108, {412, 233, 470, 291}, 0, {CommonRes(u"Control_Up_BT.png")}, listImage},
        {109, {412, 295, 470, 353}, 0, {CommonRes(u"Control_Down_BT.png")}, listImage},
        {107, {412, 357, 470, 415}, 0, {CommonRes(u"Control_Pagedown_BT.png")}, listImage},
    };
    for (const auto& def : defs) MakeButton(Button(def.id), def, this, bg);
    CUBtn& sound = Button(102);
    BTNTEXTITEM t{};
    t.pszText = u" ";
    t.uFormat = DT_CENTER;
    t.crText[0] = t.crText[3] = 0xFFFFFF;
    t.crText[2] = RGB(128, 128, 128);
    t.bOwned = TRUE;
    sound.AddBtnText(&t);
    // Picture 0 is sound on and 1 is sound off, the indexes UpdateMute selects.
    MakeButton(sound, {102, {57, 7, 107, 57}, 6, {NipRes(u"Nip_SoundOn_Btn.png"), NipRes(u"Nip_SoundOff_Btn.png")}, image, 1},
               this, bg);
    sound.SetImgIdx(0);
    sound.SetTextIdx(0);
    Button(101).SetImgIdx(0);
}

void CNIPView::CreateVolumeWnd() {
    // The volume bar overlaps the top row of buttons, so it is raised above its siblings without
    // being moved or resized.
    m_volume.Create(this, 1, 64, IDC_VOLWND);
    ::SetWindowPos(m_volume.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CNIPView::CreateMarquee() {
    LOGFONTW lf{};
    lf.lfHeight = -18;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // Copies at most LF_FACESIZE - 1 characters; the zeroed lf then supplies the terminator even
    // for a name that is too long.
    for (int i = 0; hu::ui::kFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = hu::ui::kFaceName[i];
    m_marquee.m_nThreadPriority = THREAD_PRIORITY_BELOW_NORMAL;
    // The title ends at x 316, just left of the current time, which starts at x 320.
    RECT rc{51, 74, 316, 101};
    m_marquee.Create(u"Marquee", WS_CHILD | WS_VISIBLE, &rc, this, IDC_MARQUEE, m_edc.m_hDC);
    m_marquee.SetMarqueeFont(&lf);
    MARQUEEINFO mi{RGB(22, 25, 29), DT_VCENTER, 0};
    m_marquee.SetMarqueeInfo(&mi);
}

void CNIPView::InitKeyNavigation() {
    // id: {left, up, right, down}
    m_nav = {
        {102, {107, 13000, 103, 13000}}, {103, {102, 13000, 101, 13000}}, {101, {103, 13000, 104, 13000}},
        {104, {101, 13000, 110, 13000}}, {110, {104, 13000, 111, 13000}}, {111, {110, 13000, 112, 13000}},
        {112, {111, 13000, 100, 13000}}, {100, {112, 107, 13000, 106}},    {106, {13000, 100, 108, 108}},
        {108, {106, 106, 109, 109}},     {109, {108, 108, 107, 107}},      {107, {109, 109, 102, 100}},
        {13000, {100, 13000, 106, 13000}},
    };
    // Right runs through one closed ring: 102, 103, 101, 104, 110, 111, 112, 100, the list, 106,
    // 108, 109, 107 and back to 102. Left runs the same ring backwards. Up and down lead from the
    // top row to the list, except at 100, which joins the column 106, 108, 109, 107. The list maps
    // up and down to itself because there they move the selection.
    Button(101).SetBtnFocus(TRUE);
}

// ---- refreshes ----

void CNIPView::UpdateAll() {
    UpdateTitle();
    UpdateTime();
    UpdatePlayButton();
    UpdateVolume();
    UpdateMute();
    FillTrackList();
    // Comes after FillTrackList because SetCurSel ignores an index beyond the current row count;
    // with an empty list nothing is selected.
    SetCurSel(0);
}

void CNIPView::UpdateTitle() {
    if (!m_marquee.m_hWnd) return;
    CSBaseMediaPlayer* player = m_pFrame->Player();
    const PLAYSTATE state = player ? player->GetPlayState() : PLAYSTATE_NOTREADY;
    CAudioPlayList* list = m_pFrame->GetPlayList();
    CPlayListItem* item = list->GetItem(FALSE, static_cast<UINT>(list->GetCurrentIndex(FALSE)));
    // A file name is shown only while playing or paused and only if the playlist returns an item;
    // stopped, not ready or no player gives the "no file" text.
    if ((state == PLAYSTATE_PLAYING || state == PLAYSTATE_PAUSED) && item)
        m_marquee.SetMarqueeText(item->GetFileName(), 1);
    else
        m_marquee.SetMarqueeText(kTextNoFilePlaying, 1);
}

void CNIPView::UpdateTime() {
    CSBaseMediaPlayer* player = m_pFrame->Player();
    long cur = 0, total = 0;
    // Without a player, or when it is stopped or not ready, both times are shown as zero.
    if (player && player->GetPlayState() != PLAYSTATE_STOPPED && player->GetPlayState() != PLAYSTATE_NOTREADY) {
        cur = player->GetCurTime();
        total = player->GetTotalTime();
    }
    HDC dc = m_edc.m_hDC;
    HmsDigits d = SplitTime(cur);
    // The clean patch goes back first, or the new digits would be drawn on top of the old ones.
    m_edc.BitBlt(320, 79, 76, 16, &m_edcCurTimeBack, 0, 0, SRCCOPY);
    const struct {
        int x, glyph;
    } now[] = {{322, d.h10}, {333, d.h1}, {344, 10}, {348, d.m10}, {359, d.m1}, {370, 10}, {374, d.s10}, {385, d.s1}};
    // Glyph 10 separates hours, minutes and seconds and is 4 wide instead of 11, which gives the
    // uneven steps: 333 + 11 = 344, then 344 + 4 = 348. The last digit ends at 396, the edge of
    // the flushed area.
    for (const auto& g : now) DrawGlyph(dc, g.x, 79, m_edcNowDigits, g.glyph, g.glyph == 10 ? 4 : 11, 16);
    Flush(RECT{320, 79, 396, 95});
    d = SplitTime(total);
    m_edc.BitBlt(400, 82, 80, 13, &m_edcTotalTimeBack, 0, 0, SRCCOPY);
    const struct {
        int x, glyph;
    } all[] = {{400, 11}, {412, d.h10}, {421, d.h1}, {430, 10}, {432, d.m10}, {441, d.m1}, {450, 10}, {452, d.s10}, {461, d.s1}};
    // Same scheme with smaller glyphs, 9 wide and 2 for the separator: 421 + 9 = 430, then 430 + 2
    // = 432.
    for (const auto& g : all) DrawGlyph(dc, g.x, 82, m_edcAllDigits, g.glyph, g.glyph == 10 ? 2 : 9, 13);
    Flush(RECT{400, 82, 480, 95});
}

void CNIPView::UpdateProgress() {
    CSBaseMediaPlayer* player = m_pFrame->Player();
    // Restored before the player is checked, so a stopped or missing player leaves an empty bar.
    m_edc.BitBlt(12, 121, 459, 6, &m_edcProgressBack, 0, 0, SRCCOPY);
    if (player && player->GetPlayState() != PLAYSTATE_STOPPED && player->GetPlayState() != PLAYSTATE_NOTREADY) {
        double cur = player->GetCurTime(), total = player->GetTotalTime();
        // An unknown length must not be divided by; total 1 with cur 0 gives an empty fill.
        if (total <= 0) {
            total = 1;
            cur = 0;
        }
        // With cur 60 and total 240 this is 0.25 * 459 = 114.75, cut to 114 pixels.
        const int fill = std::clamp(static_cast<int>(cur / total * 459), 0, 459);
        if (fill > 0) m_edc.BitBlt(12, 121, fill, 6, &m_edcProgressFill, 0, 0, SRCCOPY);
        if (player->GetSectionRepeat() != SECTION_NONE) {
            const double start = player->GetSectionStart(), end = player->GetSectionEnd();
            const int x1 = 12 + static_cast<int>(start / total * 459);
            // Until the section has a usable end, its strip runs up to the current position. With
            // start 60, end 120 and total 240 it spans x 126 to 241.
            const int x2 = (end >= 1 && end > start) ? 12 + static_cast<int>(end / total * 459) : 12 + fill;
            // Two pixels high, in the middle of the six-pixel bar, so the progress stays visible
            // above and below it.
            RECT rc{std::clamp(x1, 0, 480), 123, std::clamp(x2, 0, 480), 125};
            m_edc.FillSolidRect(&rc, kSectionInk);
        }
    }
    Flush(RECT{12, 121, 471, 127});
}

void CNIPView::UpdatePlayButton() {
    CSBaseMediaPlayer* player = m_pFrame->Player();
    if (!player || !Button(101).m_hWnd) return;
    // Picture 1, the stop picture, is for playing only; paused and stopped both show the play
    // picture.
    Button(101).SelectImg(player->GetPlayState() == PLAYSTATE_PLAYING ? 1 : 0, TRUE);
}

void CNIPView::UpdateVolume() {
    Button(102).UpdateBtn(TRUE);
    // The level comes from the settings, not from the player, so it is right even when no player
    // exists.
    if (m_volume.m_hWnd) m_volume.SetVolume(m_pFrame->Settings().GetVolume());
}

void CNIPView::UpdateMute() {
    const BOOL muted = m_pFrame->Settings().GetMute();
    Button(102).SetImgIdx(muted ? 1 : 0);
    if (m_volume.m_hWnd) m_volume.SetMute(muted);
    Button(102).UpdateBtn(TRUE);
}

void CNIPView::FillTrackList() {
    if (!m_list.m_hWnd) return;
    m_list.DeleteAllItems(FALSE);
    CAudioPlayList* list = m_pFrame->GetPlayList();
    int marked = -1;
    for (int i = 0; i < list->GetCount(); ++i) {
        CPlayListItem* item = list->GetItem(FALSE, static_cast<UINT>(i));
        if (!item) continue;
        LCSUBITEM subs[2];
        subs[0].uFormat = DT_CENTER | DT_VCENTER;
        subs[1].uFormat = DT_VCENTER;
        // The first column gets no text here; it was inserted as LCT_NUMBER.
        subs[1].pszText = item->GetFileName();
        for (auto& s : subs) {
            s.crNormal = 0x000000;
            s.crSelected = s.crMarked = 0xFFFFFF;
            s.bOwned = TRUE;
        }
        m_list.AddItem(subs, 2, FALSE);
        // The first current item wins; marked stays -1 when there is none.
        if (item->IsCurrent() && marked < 0) marked = i;
    }
    m_list.SetCurSel(0, 0, 0, FALSE);
    m_list.SetMarkItem(marked, TRUE);
    // Last, because the counter reads the row count and selection from the list just filled.
    DrawTrackCounter();
}

void CNIPView::DrawTrackCounter() {
    RECT rc{409, 153, 475, 173};
    // A plain fill in the background colour is enough here: the area starts below the top picture,
    // which ends at y 141, and stops short of the right cut line.
    m_edc.FillSolidRect(&rc, 0xA1A1A1);
    const int count = m_list.GetCount();
    // The selection counts from 0 but is shown from 1: the first of 12 tracks passes 1 and 12. An
    // empty list passes 0 and 0.
    const std::u16string text = CounterText(count == 0 ? 0 : m_list.GetCurSel() + 1, count, true);
    HGDIOBJ old = nullptr;
    if (HFONT f = m_pFrame->GetFont(6)) old = ::SelectObject(m_edc.m_hDC, f);
    ::SetTextColor(m_edc.m_hDC, RGB(22, 25, 29));
    ::SetBkMode(m_edc.m_hDC, TRANSPARENT);
    ::DrawTextW(m_edc.m_hDC, text.c_str(), -1, &rc, 0);
    if (old) ::SelectObject(m_edc.m_hDC, old);
    Flush(rc);
}

void CNIPView::SetCurSel(int index) {
    if (index >= 0 && index < m_list.GetCount()) m_list.SetCurSel(index, LCD_NONE, FALSE, TRUE);
}

void CNIPView::MarkPlayingTrack(int index) { m_list.SetMarkItem(index, TRUE); }

void CNIPView::MoveListItemUp(int index) {
    if (index < 0 || index >= m_list.GetCount()) return;
    // MoveItemUp takes no index, so the row to move has to be selected first. MoveListItemDown
    // works the same way.
    m_list.SetCurSel(index, LCD_NONE, FALSE, FALSE);
    m_list.MoveItemUp();
}

void CNIPView::MoveListItemDown(int index) {
    if (index < 0 || index >= m_list.GetCount()) return;
    m_list.SetCurSel(index, LCD_NONE, FALSE, FALSE);
    m_list.MoveItemDown();
}

BOOL CNIPView::IsVolumeWndVisible() const { return m_volume.m_hWnd && m_volume.IsWindowVisible(); }

void CNIPView::ToggleVolumeWnd() {
    if (!m_volume.m_hWnd) return;
    if (!m_volume.IsWindowVisible()) {
        m_volume.ShowWindow(SW_SHOW);
        m_volume.ResetHideTimer();
        m_volume.SetDefaultFocus();
    } else {
        m_volume.HideVolume();
    }
}

void CNIPView::HideVolumeWnd() {
    // Does nothing while the bar is hidden, so click and focus handlers can call it freely.
    if (IsVolumeWndVisible()) m_volume.HideVolume();
}

void CNIPView::FocusPlayButton() { Button(101).SetBtnFocus(TRUE); }

void CNIPView::FocusControl(UINT id) {
    // 105 has no button, and 112 is the last id that fits the 13 entries of m_btn, although the
    // message map ranges reach 113.
    if (id >= 100 && id <= 112 && id != 105) {
        if (Button(id).m_hWnd) Button(id).SetBtnFocus(TRUE);
    } else if (id == IDC_TRACKLIST && m_list.m_hWnd) {
        m_list.SetFocus();
    }
}

void CNIPView::RestoreFocus() {
    if (m_nFocusedId) FocusControl(m_nFocusedId);
}

void CNIPView::PauseMarquee() { m_marquee.PauseMarquee(); }
void CNIPView::ResumeMarquee() { m_marquee.ResumeMarquee(); }

// ---- input ----

void CNIPView::OnButtonClicked(UINT id) {
    // The sound button is left out because its click posts a toggle: if the bar were hidden here
    // first, that toggle would find it closed and open it again.
    if (id != 102) HideVolumeWnd();
    PostPlayerCtrlMsg(CMD_USER_ACTIVITY, 0);
    PostPlayerCtrlMsg(CMD_FOCUS_HIDDEN, 0);
    switch (id) {
    case 100: PostPlayerCtrlMsg(CMD_CLOSE, 0); break;
    case 101: PostPlayerCtrlMsg(CMD_PLAYPAUSE, m_list.GetCurSel()); break;
    case 102: PostPlayerCtrlMsg(CMD_TOGGLE_VOLWND, 0); break;
    case 103: PostPlayerCtrlMsg(CMD_PREV, 0); break;
    case 104: PostPlayerCtrlMsg(CMD_NEXT, 0); break;
    // Paging acts on the list at once, while moving an item is posted as a command with the
    // selected row.
    case 106: m_list.PageUp(0); break;
    case 107: m_list.PageDown(0); break;
    case 108: PostPlayerCtrlMsg(CMD_ITEM_UP, m_list.GetCurSel()); break;
    case 109: PostPlayerCtrlMsg(CMD_ITEM_DOWN, m_list.GetCurSel()); break;
    case 110:
        // Switched off before the navigation window is brought to the front, so it is already off
        // when this application loses the foreground.
        m_pFrame->SetForegroundHandling(FALSE);
        if (HWND navi = ::FindWindowW(nullptr, hu::ipc::kWndTarvo)) {
            ::SetForegroundWindow(navi);
            ::PostMessageW(HWND_BROADCAST, WM_DMB_RUN_TARVO, 0, 0);
        }
        break;
    case 111:
        ::PostMessageW(HWND_BROADCAST, WM_DMB_FULL_MODE, 0, 0);
        PostPlayerCtrlMsg(CMD_CHANGE_VIEW, VIEW_MINI);
        break;
    case 105:
    case 112: PostPlayerCtrlMsg(CMD_CHANGE_VIEW, VIEW_FULL); break;
    default: break;
    }
}

void CNIPView::OnButtonSetFocus(UINT id) { m_nFocusedId = id; }
// m_nFocusedId keeps its value when focus is lost, so RestoreFocus can return to the same control.
void CNIPView::OnButtonKillFocus(UINT) {}

void CNIPView::OnListSelChange() {
    DrawTrackCounter();
    PostPlayerCtrlMsg(CMD_SELECT_INDEX, m_list.GetCurSel());
}

// Mapped to LBN_DBLCLK, so it starts a track on a double click; a mere selection change goes to
// OnListSelChange.
void CNIPView::OnListClick() { PostPlayerCtrlMsg(CMD_PLAY_INDEX, m_list.GetCurSel()); }

void CNIPView::OnListSetFocus() {
    HideVolumeWnd();
    PostPlayerCtrlMsg(CMD_USER_ACTIVITY, 0);
    PostPlayerCtrlMsg(CMD_FOCUS_HIDDEN, 0);
    // Records the list as a stop of m_nav, so that OnKey can move on from it.
    m_nFocusedId = IDC_TRACKLIST;
}

void CNIPView::OnListKillFocus() {}

void CNIPView::OnLButtonDown(UINT flags, CPoint pt) {
    HideVolumeWnd();
    CWnd::OnLButtonDown(flags, pt);
}

long CNIPView::SeekPositionAt(int x, int y, long total) {
    // The touch zone reaches 12 pixels above and 6 below the thin bar. With total 240, x 241 gives
    // 229 * 240 / 459 = 119. The product is 64-bit because it would overflow a 32-bit long from a
    // total of about 4.7 million. A negative total is raised to 0, so it can't be taken for the -1
    // of a miss.
    if (x >= 12 && x < 471 && y >= 109 && y < 133) return std::max(0L, static_cast<long>(static_cast<long long>(x - 12) * total / 459));
    if (x >= 0 && x < 12 && y >= 121 && y < 124) return 0;
    if (x >= 471 && x < 800 && y >= 121 && y < 124) return total;
    return -1;
}

void CNIPView::OnLButtonUp(UINT flags, CPoint pt) {
    // Total 0 turns this call into a pure hit test: a zone gives 0 and a miss -1. The real
    // position is worked out once the player is known to be playing or paused.
    if (SeekPositionAt(pt.x, pt.y, 0) >= 0) {
        CSBaseMediaPlayer* player = m_pFrame->Player();
        if (!player) return;
        const PLAYSTATE state = player->GetPlayState();
        if (state == PLAYSTATE_PLAYING || state == PLAYSTATE_PAUSED)
            PostPlayerCtrlMsg(CMD_SEEK, SeekPositionAt(pt.x, pt.y, player->GetTotalTime()));
    }
    CWnd::OnLButtonUp(flags, pt);
}

LRESULT CNIPView::OnVolumeWndLeave(WPARAM, LPARAM) {
    // Focus goes back to the sound button, the one whose click toggles the bar.
    Button(102).SetBtnFocus(TRUE);
    return 0;
}

BOOL CNIPView::OnKey(UINT vk) {
    if (!m_nFocusedId || !m_nav.count(m_nFocusedId)) return FALSE;
    if (IsVolumeWndVisible()) {
        // While the volume bar is open it gets the keys, and they count as handled even if its
        // focus does not move.
        m_volume.MoveFocus(vk);
        return TRUE;
    }
    if (m_nFocusedId == IDC_TRACKLIST) {
        if (vk == VK_RETURN) {
            PostPlayerCtrlMsg(CMD_PLAY_INDEX, m_list.GetCurSel());
            return FALSE;
        }
        // No return here: the list's own entry in m_nav maps up and down back to the list, so the
        // focus stays and the key is reported as handled.
        if (vk == VK_UP) m_list.MoveSelUp(1);
        if (vk == VK_DOWN) m_list.MoveSelDown(1);
    }
    const UINT target = NavTarget(m_nav, m_nFocusedId, vk);
    if (!target) return FALSE;
    FocusControl(target);
    return TRUE;
}
