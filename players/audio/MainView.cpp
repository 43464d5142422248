// CMainView: creation, background, controls, the frame's refreshes, buttons, list, taps and keys.
#include "players/audio/MainView.h"

#include <algorithm>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "players/audio/MainFrame.h"
#include "players/audio/SonelleDefs.h"

namespace {
constexpr COLORREF kGrey161 = 0xA1A1A1;
// A COLORREF holds blue in the high byte and red in the low one, so the hex digits read in the
// reverse order of RGB().
constexpr COLORREF kTitleInk = 0x1D1916;  // RGB(22, 25, 29)
// These ids lie outside the button range 100 to 117, so the range handlers never see them.
// InitKeyNavigation writes the track list's id as a plain 13000; the two must change together.
constexpr UINT IDC_TRACKLIST = 13000, IDC_VOLWND = 13002, IDC_MARQUEE = 13003, IDC_LYRICSLIST = 13004;
// Shared by DrawBackground and DrawListTitle, so the redrawn heading lands exactly on the first
// one.
constexpr POINT kListTitle{453, 62};

std::u16string MainRes(const char16_t* file) { return SonelleRes((std::u16string(u"MainView\\") + file).c_str()); }
}  // namespace

// In the map below the buttons share one handler per notification and are told apart by id. The
// track list reports twice: a changed selection only selects, a double click plays.
IMPLEMENT_DYNAMIC(CMainView, CWnd)

BEGIN_MESSAGE_MAP(CMainView, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_CONTROL_RANGE(BN_CLICKED, 100, 117, OnButtonClicked)
    ON_CONTROL_RANGE(BN_SETFOCUS, 100, 117, OnButtonSetFocus)
    ON_CONTROL_RANGE(BN_KILLFOCUS, 100, 117, OnButtonKillFocus)
    ON_CONTROL(LBN_SELCHANGE, IDC_TRACKLIST, OnListSelChange)
    ON_CONTROL(LBN_DBLCLK, IDC_TRACKLIST, OnListClick)
    ON_CONTROL(LBN_DBLCLK, IDC_LYRICSLIST, OnLyricsListClick)
    ON_CONTROL(LBN_SETFOCUS, IDC_TRACKLIST, OnListSetFocus)
    ON_CONTROL(LBN_KILLFOCUS, IDC_TRACKLIST, OnListKillFocus)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_MESSAGE(WM_VOLWND_LEAVE, OnVolumeWndLeave)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CMainView::CMainView(CMainFrame* frame) : m_pFrame(frame) {}

// The window is destroyed here, while the object is still a CMainView and its members exist, so
// messages sent during the destruction still find their handlers.
CMainView::~CMainView() {
    if (m_hWnd) DestroyWindow();
    if (m_hMarqueeFont) ::DeleteObject(m_hMarqueeFont);
}

// WS_CLIPCHILDREN keeps OnPaint's full-size copy from painting over the buttons and lists.
BOOL CMainView::Create(CWnd* parent) {
    return CWnd::Create(nullptr, u"MainView", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, RECT{0, 0, 800, 480}, parent, IDC_VIEW_FULL);
}

// The order matters. The list, buttons and marquee are handed the DC of m_edc, so the background
// must be drawn first; key navigation gives the focus to button 101, which must exist by then;
// UpdateAll fills the finished controls.
int CMainView::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    DrawBackground();
    InitListCtrl();
    CreateButtons();
    CreateVolumeWnd();
    CreateMarquee();
    InitKeyNavigation();
    UpdateAll();
    return 0;
}

// The view is drawn into m_edc and only copied to the screen here. Code that changes the picture
// draws into m_edc and then calls Flush for the changed part.
void CMainView::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, m_edc.Width(), m_edc.Height(), m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, since OnPaint covers the whole view; erasing first would
// flicker.
BOOL CMainView::OnEraseBkgnd(CDC*) { return TRUE; }

// Only marks the area for repainting, without erasing; the copy to the screen follows with the
// next WM_PAINT.
void CMainView::Flush(const RECT& rc) { InvalidateRect(&rc, FALSE); }

// ---- building ----

void CMainView::DrawBackground() {
    // The window's DC serves only to create the back buffer and is given back at once. The later
    // buffers are created from the buffer's own DC.
    HDC screen = ::GetDC(m_hWnd);
    m_edc.CreateEDC(screen, 800, 480, 16);
    ::ReleaseDC(m_hWnd, screen);
    HDC dc = m_edc.m_hDC;
    // The grey lies under everything: a picture that fails to load is skipped and leaves grey in
    // its place. Later pictures cover earlier ones, so their order counts.
    m_edc.FillSolidRect(kGrey161);
    ::SetBkMode(dc, TRANSPARENT);
    CEDC pic;
    if (LoadPicture(pic, CommonRes(u"Top_leftBg.png"), 32)) StretchPicture(dc, 0, 0, 704, 31, pic, STRETCH_HORZ, 0);
    if (LoadPicture(pic, CommonRes(u"Top_rightBg.png"), 32)) DrawPicture(dc, 704, 0, pic);
    if (LoadPicture(pic, CommonRes(u"Title_Audio.png"), 32)) DrawPicture(dc, 0, 0, pic);
    if (LoadPicture(pic, CommonRes(u"indi_divisionline.png"), 32)) DrawPicture(dc, 596, 0, pic);
    if (LoadPicture(pic, MainRes(u"AudioVideo_Progressbar_Bg.png"), 32))
        StretchPicture(dc, 0, 369, 800, 47, pic, STRETCH_HORZ, 0);
    // The empty and the filled bar are kept as two strips of 760 by 8. Drawn at x 20, they span 20
    // to 780, the same range SeekPositionAt uses to turn a tap into a time.
    m_edcProgressBack.CreateEDC(dc, 760, 8, 16);
    m_edcProgressFill.CreateEDC(dc, 760, 8, 16);
    if (LoadPicture(pic, SonelleRes(u"AudioVideo_Progress_Bg.png"), 32))
        StretchPicture(m_edcProgressBack.m_hDC, 0, 0, 760, 8, pic, STRETCH_HORZ, 11);
    if (LoadPicture(pic, SonelleRes(u"AudioVideo_Progress.png"), 32))
        StretchPicture(m_edcProgressFill.m_hDC, 0, 0, 760, 8, pic, STRETCH_HORZ, 11);
    m_edc.BitBlt(20, 375, 760, 8, &m_edcProgressBack, 0, 0, SRCCOPY);
    if (LoadPicture(pic, CommonRes(u"Bottom_Normal_Bg.png"), 32)) StretchPicture(dc, 0, 416, 800, 64, pic, STRETCH_HORZ, 2);
    // The lines stand in the gaps between the bottom buttons; the one at 598, for instance,
    // separates buttons 105 and 102.
    if (LoadPicture(pic, CommonRes(u"Bottom_DivisionLine.png"), 0))
        for (int x : {472, 598, 724}) ::BitBlt(dc, x, 418, 4, 60, pic.m_hDC, 0, 0, SRCCOPY);
    if (LoadPicture(pic, MainRes(u"Front_Play_Icon.png"), 32)) DrawPicture(dc, 20, 386, pic);
    // Skin picture 6 is the heading without focus; DrawListTitle swaps in picture 7 when the list
    // gets the focus.
    if (CEDC* title = m_pFrame->GetSkinImage(6)) DrawPicture(dc, kListTitle.x, kListTitle.y, *title);
    DrawLine(dc, 445, 90, 722, 90, LINE_SOLID, 3, RGB(128, 128, 128), 0, 0);
    // The dashes lie under the list rows. The list starts at y 92 and a row is 43 high, so the
    // lines fall at 135, 178 and so on to 350. A changed row height in InitListCtrl has to be
    // followed here.
    for (int y : {135, 178, 221, 264, 307, 350}) DrawLine(dc, 453, y, 718, y, LINE_DASHED, 1, 0x000000, 1, 4);

    // Kept pictures (those of the info panel) and the copies under changing parts.
    LoadPicture(m_edcAlbumFrame, MainRes(u"album_frame.png"), 24);
    LoadPicture(m_edcAlbumGlare, MainRes(u"album_lighting.png"), 32);
    // The album picture starts as the no-image picture, of which m_edcNoImage holds a second copy.
    LoadPicture(m_edcAlbum, MainRes(u"album_noimage.png"), 24);
    LoadPicture(m_edcNoImage, MainRes(u"album_noimage.png"), 24);
    LoadPicture(m_edcLyricsBack, MainRes(u"lyrics_bg.png"), 24);
    LoadPicture(m_edcAnimation, MainRes(u"Audio_Ani.png"), 16);
    LoadPicture(m_edcNowDigits, MainRes(u"Nowtime.png"), 32);
    LoadPicture(m_edcAllDigits, MainRes(u"Alltime.png"), 32);
    // The areas under the two times and the clock are copied while nothing is written on them yet.
    // Taken after UpdateAll, the copies would contain old digits, and restoring them would not
    // clear the text.
    m_edcCurTimeBack.CreateEDC(dc, 76, 16, 16);
    m_edcCurTimeBack.BitBlt(0, 0, 76, 16, &m_edc, 640, 391, SRCCOPY);
    m_edcTotalTimeBack.CreateEDC(dc, 80, 13, 16);
    m_edcTotalTimeBack.BitBlt(0, 0, 80, 13, &m_edc, 720, 393, SRCCOPY);
    m_edcClockBack.CreateEDC(dc, 170, 30, 16);
    m_edcClockBack.BitBlt(0, 0, 170, 30, &m_edc, 537, 0, SRCCOPY);
    m_edcLyricsSel.CreateEDC(dc, 1, 1, 16);
    m_edcLyricsSel.FillSolidRect(RGB(86, 86, 86));
}

// Sets up the track list's looks before its window is created and its columns and font afterwards.
// The list gets the DC of m_edc, so the background must be complete by then.
void CMainView::InitListCtrl() {
    LISTCTRLINFO info;
    // Picture 4 marks the selected row while the list has the focus, picture 5 while it has not. A
    // missing skin leaves the field at its default.
    if (CEDC* sel = m_pFrame->GetSkinImage(4)) info.pSelEDC = sel->m_pEDC;
    if (CEDC* dis = m_pFrame->GetSkinImage(5)) info.pSelEDCNoFocus = dis->m_pEDC;
    info.nSelDrawMode = 1;
    info.nSkinStretch = STRETCH_HORZ;
    info.nSkinBorder = 0;
    info.rcSel.SetRect(0, 0, 273, 44);
    info.rcSel.dwTag = 1;
    info.rcPosBar.SetRect(273, 0, 277, 262);
    info.rcPosBar.dwTag = 1;
    // Six rows of 43 pixels: the last runs from 215 to 258 and fits the window's height of 259
    // (351 - 92).
    for (int i = 0; i < 6; ++i) info.rcRows[i].SetRect(0, 43 * i, 269, 43 * i + 43);
    info.nRows = 6;
    info.nLongText = 1;
    m_list.SetListCtrlInfo(&info);
    RECT rc{445, 92, 722, 351};
    m_list.Create(WS_CHILD | WS_VISIBLE, &rc, this, IDC_TRACKLIST, m_edc.m_hDC);
    LCCOLUMN number{LCT_NUMBER, 0, 40, 0}, name{LCT_TEXT, 40, 313, 1};
    // The columns' order is that of subs in FillTrackList: number first, then name.
    m_list.InsertColumn(&number);
    m_list.InsertColumn(&name);
    HFONT f1 = m_pFrame->GetFont(1);
    m_list.SetListFont(f1, f1, f1);
    m_list.SetCurSel(0, 0, 0, FALSE);
    InitLyricsList();
}

// Builds the buttons from two tables and the sound button by hand, because it carries number texts
// as well as pictures.
void CMainView::CreateButtons() {
    CEDC* pressed = m_pFrame->GetSkinImage(1);
    CEDC* focus = m_pFrame->GetSkinImage(3);
    HDC bg = m_edc.m_hDC;
    // An entry holds the id, the place in the view, the pictures and the picture's place within
    // the button. The order of the pictures is the index given to SelectImg: for 111 it is the
    // repeat mode 0 to 2, for 113 no section, start marked, section repeating.
    const ButtonDef plain[] = {
        {100, {741, 7, 791, 57}, 0, {CommonRes(u"Top_Close_BT.png")}, {0, 0, 50, 50}},
        {107, {732, 90, 790, 148}, 0, {CommonRes(u"Control_Pageup_BT.png")}, {0, 0, 58, 58}},
        {109, {732, 159, 790, 217}, 0, {CommonRes(u"Control_Up_BT.png")}, {0, 0, 58, 58}},
        {110, {732, 224, 790, 282}, 0, {CommonRes(u"Control_Down_BT.png")}, {0, 0, 58, 58}},
        {108, {732, 293, 790, 351}, 0, {CommonRes(u"Control_Pagedown_BT.png")}, {0, 0, 58, 58}},
        {111, {34, 305, 159, 352}, 5,
         {MainRes(u"Audio_NoRepeat_Btn.png"), MainRes(u"Audio_AllRepeat_Btn.png"), MainRes(u"Audio_OneRepeat_Btn.png")},
         {0, 0, 125, 47}},
        {112, {159, 305, 284, 352}, 5, {MainRes(u"Audio_Shuffle_Btn.png"), MainRes(u"Audio_RandomShuffle_Btn.png")},
         {0, 0, 125, 47}},
        {113, {284, 305, 409, 352}, 5,
         {MainRes(u"Audio_Section_Btn.png"), MainRes(u"Audio_Section_Btn_Start.png"), MainRes(u"Audio_Section_Btn_End.png")},
         {0, 0, 125, 47}},
        {115, {343, 70, 401, 128}, 0, {CommonRes(u"Control_Pageup_BT.png")}, {0, 0, 58, 58}},
        {116, {343, 228, 401, 286}, 0, {CommonRes(u"Control_Pagedown_BT.png")}, {0, 0, 58, 58}},
    };
    for (const auto& def : plain) MakeButton(Button(def.id), def, this, bg);
    // Unlike the buttons above, those of the bottom bar also get the shared pressed and focus
    // skins. For button 101, picture 0 is play and picture 1 is pause.
    const ButtonDef bottom[] = {
        {105, {474, 418, 598, 478}, 0, {MainRes(u"Bottom_Tarvo_Icon.png")}, {42, 11, 81, 49}},
        {101, {120, 418, 238, 478}, 5, {MainRes(u"Bottom_Play_Icon.png"), MainRes(u"Bottom_Pause_Icon.png")},
         {38, 11, 77, 49}},
        {103, {0, 418, 120, 478}, 0, {MainRes(u"Bottom_Pre_Icon.png")}, {41, 11, 80, 49}},
        {104, {238, 418, 356, 478}, 0, {MainRes(u"Bottom_Next_Icon.png")}, {39, 11, 78, 49}},
        {106, {356, 418, 472, 478}, 0, {MainRes(u"Bottom_Open_Icon.png")}, {39, 11, 78, 49}},
        {114, {726, 418, 798, 478}, 0, {CommonRes(u"Bottom_Multi_Icon.png")}, {17, 11, 56, 49}},
    };
    for (const auto& def : bottom) MakeButton(Button(def.id), def, this, bg, pressed, focus);

    // The sound button: the sound-on and sound-off skin pictures, and the 21 volume numbers.
    CUBtn& sound = Button(102);
    // Picture 10 becomes index 0 and picture 11 index 1, which UpdateMute selects when muted. A
    // missing skin still adds an entry with a null picture, so the indexes do not shift.
    for (int skin : {10, 11}) {
        CEDC* pic = m_pFrame->GetSkinImage(skin);
        BTNIMAGEITEM it{};
        it.pEDC = pic ? pic->m_pEDC : nullptr;
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.rc = RECT{27, 11, 66, 49};
        it.nKind = 1;
        sound.AddBtnImage(&it);
    }
    // One text is added per level from 0 to 20 in rising order, so the text index equals the
    // volume: index 7 is the text for level 7.
    for (int level = 0; level <= 20; ++level) {
        std::u16string text = NumberText(level);
        BTNTEXTITEM t{};
        t.pszText = text.c_str();
        t.rc = RECT{70, 16, 99, 45};
        t.uFormat = DT_CENTER | DT_VCENTER;
        t.crText[0] = 0xFFFFFF;
        t.crText[1] = 0x000000;
        t.crText[2] = RGB(128, 128, 128);
        t.crText[3] = 0xFFFFFF;
        t.bOwned = TRUE;
        sound.AddBtnText(&t);
    }
    if (HFONT f8 = m_pFrame->GetFont(8)) sound.SetBtnFont(f8);
    if (pressed && pressed->IsValid()) sound.SetBtnEDC(UBE_PRESSED, pressed, DRAWMODE_STRETCH, STRETCH_NINE, 0);
    if (focus && focus->IsValid()) sound.SetBtnEDC(UBE_FOCUS, focus, DRAWMODE_STRETCH, STRETCH_NINE, 10);
    RECT rc{600, 418, 724, 478};
    sound.Create(6, &rc, this, 102, bg);
    sound.SetImgIdx(0);
    // Clamped because there are just 21 texts; a stored volume of 25 shows text 20.
    sound.SetTextIdx(std::clamp(m_pFrame->Settings().GetVolume(), 0, 20));
    // 115 and 116 page the lyrics list, so they start hidden. OnKey steers the focus past them
    // while the lyrics are not shown.
    Button(115).ShowWindow(SW_HIDE);
    Button(116).ShowWindow(SW_HIDE);
}

// After creation the volume window is raised to the top of the sibling order, with its place and
// size left alone, so that it lies above the controls it overlaps.
void CMainView::CreateVolumeWnd() {
    m_volume.Create(this, 600, 0, IDC_VOLWND);
    ::SetWindowPos(m_volume.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CMainView::CreateMarquee() {
    LOGFONTW lf{};
    // A negative height asks for characters 18 units high, not counting the font's internal
    // leading.
    lf.lfHeight = -18;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // Stops one short of LF_FACESIZE; as the structure was zeroed, the name stays terminated even
    // when it is cut.
    for (int i = 0; hu::ui::kFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = hu::ui::kFaceName[i];
    m_marquee.m_nThreadPriority = THREAD_PRIORITY_BELOW_NORMAL;
    // Fits between the play icon drawn at x 20 and the time area that starts at x 640.
    RECT rc{44, 385, 604, 412};
    m_marquee.Create(u"Marquee", WS_CHILD | WS_VISIBLE, &rc, this, IDC_MARQUEE, m_edc.m_hDC);
    m_marquee.SetMarqueeFont(&lf);
    MARQUEEINFO mi{kTitleInk, DT_VCENTER, 0};
    m_marquee.SetMarqueeInfo(&mi);
}

// Fills the table OnKey uses to find the next control. From play (101), left leads to 103, up to
// 112, right to 104 and down to 100. Up and down on the list (13000) lead back to the list, since
// there OnKey moves the selected row and the focus must stay.
void CMainView::InitKeyNavigation() {
    // id: {left, up, right, down}
    m_nav = {
        {100, {114, 114, 115, 107}}, {103, {108, 111, 101, 100}}, {101, {103, 112, 104, 100}},
        {104, {101, 113, 106, 100}}, {106, {104, 13000, 105, 100}}, {105, {106, 13000, 102, 100}},
        {102, {105, 13000, 114, 100}}, {114, {102, 108, 100, 100}}, {115, {100, 100, 116, 116}},
        {116, {115, 115, 111, 113}}, {111, {116, 116, 112, 103}}, {112, {111, 116, 113, 101}},
        {113, {112, 116, 13000, 104}}, {107, {13000, 100, 109, 109}}, {109, {107, 107, 110, 110}},
        {110, {109, 109, 108, 108}}, {108, {110, 110, 103, 114}}, {13000, {113, 13000, 107, 13000}},
    };
    Button(101).SetBtnFocus(TRUE);
}

// ---- refreshes ----

void CMainView::UpdateAll() {
    UpdateClock();
    UpdateTitle();
    DrawAnimationFrame(0);
    UpdateTime();
    UpdateShuffleButton();
    UpdateRepeatButton();
    UpdateSectionButton();
    UpdatePlayButton();
    UpdateVolume();
    UpdateMute();
    // The rows must be there before SetCurSel, which ignores an index outside the list.
    FillTrackList();
    SetCurSel(0);
}

// Shows the file name only while a track is playing or paused. Stopped, without a player or
// without a current item, it shows the text for no file playing.
void CMainView::UpdateTitle() {
    if (!m_marquee.m_hWnd) return;
    CSBaseMediaPlayer* player = m_pFrame->Player();
    const PLAYSTATE state = player ? player->GetPlayState() : PLAYSTATE_NOTREADY;
    CAudioPlayList* list = m_pFrame->GetPlayList();
    CPlayListItem* item = list->GetItem(FALSE, static_cast<UINT>(list->GetCurrentIndex(FALSE)));
    if ((state == PLAYSTATE_PLAYING || state == PLAYSTATE_PAUSED) && item)
        m_marquee.SetMarqueeText(item->GetFileName(), 1);
    else
        m_marquee.SetMarqueeText(kTextNoFilePlaying, 1);
}

// Shows the pause picture only while playing; paused and stopped both show play. Without a player
// the picture stays as it is.
void CMainView::UpdatePlayButton() {
    CSBaseMediaPlayer* player = m_pFrame->Player();
    if (!player || !Button(101).m_hWnd) return;
    Button(101).SelectImg(player->GetPlayState() == PLAYSTATE_PLAYING ? 1 : 0, TRUE);
}

void CMainView::UpdateShuffleButton() {
    if (Button(112).m_hWnd) Button(112).SelectImg(m_pFrame->Settings().GetShuffle() ? 1 : 0, TRUE);
}

void CMainView::UpdateRepeatButton() {
    const int mode = m_pFrame->Settings().GetRepeatMode();
    // A mode outside 0 to 2 would have no picture, so it falls back to picture 0.
    if (Button(111).m_hWnd) Button(111).SelectImg(mode >= 0 && mode <= 2 ? mode : 0, TRUE);
}

void CMainView::UpdateSectionButton() {
    CSBaseMediaPlayer* player = m_pFrame->Player();
    if (!player || !Button(113).m_hWnd) return;
    switch (player->GetSectionRepeat()) {
    case SECTION_A_MARKED: Button(113).SelectImg(1, TRUE); break;
    case SECTION_REPEAT: Button(113).SelectImg(2, TRUE); break;
    case SECTION_NONE: Button(113).SelectImg(0, TRUE); break;
    // Any other state leaves the last picture in place.
    default: break;
    }
}

// Only the button's number is clamped to 0..20; the volume window receives the value as stored.
void CMainView::UpdateVolume() {
    const int volume = m_pFrame->Settings().GetVolume();
    Button(102).SetTextIdx(std::clamp(volume, 0, 20));
    Button(102).UpdateBtn(TRUE);
    if (m_volume.m_hWnd) m_volume.SetVolume(volume);
}

void CMainView::UpdateMute() {
    const BOOL muted = m_pFrame->Settings().GetMute();
    Button(102).SetImgIdx(muted ? 1 : 0);
    if (m_volume.m_hWnd) m_volume.SetMute(muted);
    Button(102).UpdateBtn(TRUE);
    UpdateClock();
}

// Throws the rows away and rebuilds them from the play list, so it also resets the selection to
// the first row. The first item that reports itself current is marked; if there is none, -1 goes
// to SetMarkItem.
void CMainView::FillTrackList() {
    if (!m_list.m_hWnd) return;
    m_list.DeleteAllItems(FALSE);
    CAudioPlayList* list = m_pFrame->GetPlayList();
    int marked = -1;
    for (int i = 0; i < list->GetCount(); ++i) {
        CPlayListItem* item = list->GetItem(FALSE, static_cast<UINT>(i));
        if (!item) continue;
        LCSUBITEM subs[2];
        // The first cell gets no text, as its column is of the LCT_NUMBER kind.
        subs[0].uFormat = DT_CENTER | DT_VCENTER;
        subs[1].uFormat = DT_VCENTER;
        subs[1].pszText = item->GetFileName();
        for (auto& s : subs) {
            s.crNormal = 0x000000;
            s.crSelected = 0xFFFFFF;
            s.crMarked = 0xFFFFFF;
            s.bOwned = TRUE;
        }
        m_list.AddItem(subs, 2, FALSE);
        if (item->IsCurrent() && marked < 0) marked = i;
    }
    m_list.SetCurSel(0, 0, 0, FALSE);
    m_list.SetMarkItem(marked, TRUE);
    DrawTrackCounter();
}

// An index outside the list, such as -1, leaves the selection unchanged.
void CMainView::SetCurSel(int index) {
    if (index >= 0 && index < m_list.GetCount()) m_list.SetCurSel(index, LCD_NONE, FALSE, TRUE);
}

void CMainView::MarkPlayingTrack(int index) { m_list.SetMarkItem(index, TRUE); }

// MoveItemUp takes no index and works on the selected row, so the row is selected first. This
// changes the display only; the frame's MoveItem has already swapped the entries in the play list.
void CMainView::MoveListItemUp(int index) {
    if (index < 0 || index >= m_list.GetCount()) return;
    m_list.SetCurSel(index, LCD_NONE, FALSE, FALSE);
    m_list.MoveItemUp();
}

void CMainView::MoveListItemDown(int index) {
    if (index < 0 || index >= m_list.GetCount()) return;
    m_list.SetCurSel(index, LCD_NONE, FALSE, FALSE);
    m_list.MoveItemDown();
}

BOOL CMainView::IsVolumeWndVisible() const { return m_volume.m_hWnd && m_volume.IsWindowVisible(); }

// Opening also restarts the hide timer, so a reopened window gets its full time on screen.
void CMainView::ToggleVolumeWnd() {
    if (!m_volume.m_hWnd) return;
    if (!m_volume.IsWindowVisible()) {
        m_volume.ShowVolume(SW_SHOW);
        m_volume.ResetHideTimer();
    } else {
        m_volume.HideVolume();
    }
}

void CMainView::HideVolumeWnd() {
    if (IsVolumeWndVisible()) m_volume.HideVolume();
}

void CMainView::FocusPlayButton() { Button(101).SetBtnFocus(TRUE); }

// Buttons and the list take the focus through different calls, so the id decides which to use. An
// id that is neither, or whose window does not exist, does nothing.
void CMainView::FocusControl(UINT id) {
    if (id >= kFirstButton && id < kFirstButton + kButtons) {
        if (Button(id).m_hWnd) Button(id).SetBtnFocus(TRUE);
    } else if (id == IDC_TRACKLIST && m_list.m_hWnd) {
        m_list.SetFocus();
    }
}

// m_nFocusedId is the control that had the focus last; 0 means none had it yet.
void CMainView::RestoreFocus() {
    if (m_nFocusedId) FocusControl(m_nFocusedId);
}

void CMainView::PauseMarquee() { m_marquee.PauseMarquee(); }
void CMainView::ResumeMarquee() { m_marquee.ResumeMarquee(); }

// ---- input ----

void CMainView::OnButtonClicked(UINT id) {
    // The sound button is left out because its own command toggles the window. Hiding it here
    // first would make that toggle open it again.
    if (id != 102 && IsVolumeWndVisible()) {
        m_volume.HideVolume();
        UpdateWindow();
    }
    // Commands are posted, so they run after this click has been handled. Only the paging of the
    // two lists is done directly.
    PostPlayerCtrlMsg(CMD_USER_ACTIVITY, 0);
    PostPlayerCtrlMsg(CMD_FOCUS_HIDDEN, 0);
    switch (id) {
    case 100: PostPlayerCtrlMsg(CMD_CLOSE, 0); break;
    // The selected row goes along with play/pause, move up and move down, and is read at the
    // moment of the click.
    case 101: PostPlayerCtrlMsg(CMD_PLAYPAUSE, m_list.GetCurSel()); break;
    case 102: PostPlayerCtrlMsg(CMD_TOGGLE_VOLWND, 0); break;
    case 103: PostPlayerCtrlMsg(CMD_PREV, 0); break;
    case 104: PostPlayerCtrlMsg(CMD_NEXT, 0); break;
    case 105: PostPlayerCtrlMsg(CMD_SHOW_NAVI, 0); break;
    case 106: PostPlayerCtrlMsg(CMD_OPEN_BROWSER, 0); break;
    case 107: m_list.PageUp(0); break;
    case 108: m_list.PageDown(0); break;
    case 109: PostPlayerCtrlMsg(CMD_ITEM_UP, m_list.GetCurSel()); break;
    case 110: PostPlayerCtrlMsg(CMD_ITEM_DOWN, m_list.GetCurSel()); break;
    case 111: PostPlayerCtrlMsg(CMD_REPEAT, 0); break;
    case 112: PostPlayerCtrlMsg(CMD_SHUFFLE, 0); break;
    case 113: PostPlayerCtrlMsg(CMD_SECTION, 0); break;
    case 114: PostPlayerCtrlMsg(CMD_RUN_MULTI, 0); break;
    case 115: m_lyricsList.PageUp(0); break;
    case 116: m_lyricsList.PageDown(0); break;
    default: break;
    }
}

void CMainView::OnButtonSetFocus(UINT id) { m_nFocusedId = id; }
// Losing the focus leaves m_nFocusedId as it is; that is what lets RestoreFocus return to the same
// control later.
void CMainView::OnButtonKillFocus(UINT) {}

// Fires for a mere selection; the counter is redrawn at once and the frame learns the new index
// without a play command.
void CMainView::OnListSelChange() {
    DrawTrackCounter();
    PostPlayerCtrlMsg(CMD_SELECT_INDEX, m_list.GetCurSel());
}

void CMainView::OnListClick() { PostPlayerCtrlMsg(CMD_PLAY_INDEX, m_list.GetCurSel()); }

// The list is recorded as the focused control just as a button is, so OnKey and RestoreFocus treat
// both alike.
void CMainView::OnListSetFocus() {
    HideVolumeWnd();
    PostPlayerCtrlMsg(CMD_USER_ACTIVITY, 0);
    PostPlayerCtrlMsg(CMD_FOCUS_HIDDEN, 0);
    m_nFocusedId = IDC_TRACKLIST;
    DrawListTitle(TRUE);
}

void CMainView::OnListKillFocus() { DrawListTitle(FALSE); }

void CMainView::DrawListTitle(BOOL focused) {
    CEDC* back = m_pFrame->GetSkinImage(8);
    CEDC* title = m_pFrame->GetSkinImage(focused ? 7 : 6);
    if (!back || !title) return;
    // Picture 8 is laid down first to cover the old heading; the new one is drawn over it. The
    // repainted area has the size of picture 8.
    m_edc.BitBlt(kListTitle.x, kListTitle.y, back->Width(), back->Height(), back, 0, 0, SRCCOPY);
    DrawPicture(m_edc.m_hDC, kListTitle.x, kListTitle.y, *title);
    Flush(RECT{kListTitle.x, kListTitle.y, kListTitle.x + back->Width(), kListTitle.y + back->Height()});
}

void CMainView::OnLButtonDown(UINT flags, CPoint pt) {
    HideVolumeWnd();
    CWnd::OnLButtonDown(flags, pt);
}

// Turns a tap into a play position, or -1 outside the bar's band (y 369 to 391). The margins snap
// to the ends: x below 20 gives 0, x from 780 gives the total. With a total of 200000, x 400 gives
// 380 * 200000 / 760 = 100000.
long CMainView::SeekPositionAt(int x, int y, long total) {
    if (y < 369 || y >= 392 || x < 0 || x >= 800) return -1;
    if (x < 20) return 0;
    if (x >= 780) return total;
    // The product needs 64 bits: 759 * 3600000 is about 2.7 billion, more than a 32-bit long
    // holds.
    long pos = static_cast<long>(static_cast<long long>(x - 20) * total / 760);
    return std::max(0L, pos);
}

bool CMainView::IsAlbumTap(int x, int y) { return x >= 47 && x < 336 && y >= 70 && y < 285; }

void CMainView::OnLButtonUp(UINT flags, CPoint pt) {
    // With a total of 0 the function serves as a pure hit test: 0 anywhere on the bar, -1
    // elsewhere. The real position is worked out below, once a player that is playing or paused is
    // known.
    const long zone = SeekPositionAt(pt.x, pt.y, 0);
    if (zone >= 0) {
        CSBaseMediaPlayer* player = m_pFrame->Player();
        if (!player) return;
        const PLAYSTATE state = player->GetPlayState();
        if (state == PLAYSTATE_PLAYING || state == PLAYSTATE_PAUSED)
            PostPlayerCtrlMsg(CMD_SEEK, SeekPositionAt(pt.x, pt.y, player->GetTotalTime()));
    }
    // A tap on the album area switches from info mode 0 to 1, and only when m_bTagFlag is set.
    if (m_bTagFlag && m_nInfoMode == 0 && IsAlbumTap(pt.x, pt.y)) SetInfoMode(1);
    CWnd::OnLButtonUp(flags, pt);
}

LRESULT CMainView::OnVolumeWndLeave(WPARAM, LPARAM) {
    Button(102).SetBtnFocus(TRUE);
    return 0;
}

// Moves the focus with the arrow keys and returns TRUE when it has used the key. Without a
// remembered control that is in the table, or for a key other than the arrows and Return, it
// returns FALSE at once.
BOOL CMainView::OnKey(UINT vk) {
    if (!m_nFocusedId || !m_nav.count(m_nFocusedId)) return FALSE;
    if (vk != VK_LEFT && vk != VK_UP && vk != VK_RIGHT && vk != VK_DOWN && vk != VK_RETURN) return FALSE;
    bool move = false;
    // With the volume window open above the sound button, left and right close it and go on to the
    // next control in the same key press, while up and down step into the window, to its button 2
    // or 0.
    if (m_nFocusedId == 102 && IsVolumeWndVisible()) {
        if (vk == VK_LEFT || vk == VK_RIGHT) {
            m_volume.HideVolume();
            move = true;
        } else if (vk == VK_UP) {
            m_volume.SetBtnFocus(2);
            return TRUE;
        } else if (vk == VK_DOWN) {
            m_volume.SetBtnFocus(0);
            return TRUE;
        }
    }
    // While the volume window is still open, the remaining keys belong to it and the table below
    // is not used.
    if (!move && IsVolumeWndVisible()) return m_volume.MoveFocus(vk);
    if (!move && m_nFocusedId == IDC_TRACKLIST) {
        if (vk == VK_RETURN) {
            PostPlayerCtrlMsg(CMD_PLAY_INDEX, m_list.GetCurSel());
            return FALSE;
        }
        // After moving the row the code goes on: the table leads from the list back to the list,
        // so the focus stays and the key counts as used.
        if (vk == VK_UP) m_list.MoveSelUp(1);
        if (vk == VK_DOWN) m_list.MoveSelDown(1);
    }
    UINT target = NavTarget(m_nav, m_nFocusedId, vk);
    const bool lyricsShown = m_bTagFlag && m_nInfoMode == 1;
    // The lyrics paging buttons are skipped unless the lyrics are shown. Left from 111 leads to
    // 116 in the table and is turned to 100; right from 100 leads to 115 and is turned to 111.
    if ((vk == VK_LEFT || vk == VK_UP) && !lyricsShown && target == 116) target = 100;
    if (vk == VK_RIGHT && !lyricsShown && target == 115) target = 111;
    if (!target) return FALSE;
    CWnd* w = GetDlgItem(static_cast<int>(target));
    if (!w) return FALSE;
    FocusControl(target);
    return TRUE;
}

// Takes down the marquee, the lists and the lyrics box one by one before the view itself, each
// only if its window exists.
void CMainView::OnClose() {
    if (m_marquee.m_hWnd) m_marquee.DestroyWindow();
    if (m_lyricsList.m_hWnd) m_lyricsList.DestroyWindow();
    if (m_lyricsBox.m_hWnd) m_lyricsBox.DestroyWindow();
    if (m_list.m_hWnd) m_list.DestroyWindow();
    DestroyWindow();
}
