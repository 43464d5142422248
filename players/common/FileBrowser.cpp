// CFileBrowser: the window, its background and controls, the folder pane, the change watch, the
// clock and the keys.
#include "players/common/FileBrowser.h"

#include "common/ui/EGDILib.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "platform/core/find.h"
#include "platform/core/notify.h"
#include "platform/core/sync.h"
#include "players/common/BrowserScan.h"
#include "players/common/PlayerSettings.h"
#include "players/common/SkinImage.h"

namespace {
// The period at which OnTimer polls the change watch, so a change at the root shows up to about
// this much later.
constexpr UINT kChangeMs = 300;
constexpr COLORREF kBackColour = 0xA1A1A1;
constexpr COLORREF kTextColour = 0x1D1916;
// These rectangles are in pixels of the 800 x 480 background. Their sizes must equal those of the
// patches cut in CreateBackground, for example 359 - 285 = 74 by 30 for the counter; otherwise old
// text is not fully erased.
const RECT kLeftCounter{285, 96, 359, 126};
const RECT kTitleRect{83, 96, 283, 126};
const RECT kInfoRect{170, 411, 348, 447};
const RECT kClockRect{537, 0, 707, 30};
const char16_t kCommon[] = u"\\ResidentFlash\\Common\\";

std::u16string Common(const char16_t* file) { return std::u16string(kCommon) + file; }

// One button's place and look. A picture button uses image and common; a text button has a NULL
// image and uses text.
struct ButtonSpec {
    UINT id;
    RECT rc;
    const char16_t* image;  // in Common (c) or the browser's folder (b); NULL for a text button
    bool common;
    const char16_t* text;
};
// CreateButtons puts entry i into m_btn[i]. The entries stand in the order of their ids, 100 to
// 112, and the count of 13 is repeated in that loop.
const ButtonSpec kButtons[13] = {
    {IDC_FB_CLOSE, {741, 7, 791, 57}, u"Top_Close_BT.png", true, nullptr},
    {IDC_FB_COPY, {365, 225, 435, 315}, u"Btn_copy.png", false, nullptr},
    {IDC_FB_BACK, {11, 86, 77, 134}, u"Btn_back_icon.png", false, nullptr},
    {IDC_FB_SELALL_LEFT, {10, 393, 127, 466}, nullptr, false, u"\uC804\uCCB4\uC120\uD0DD"},
    {IDC_FB_SELALL_RIGHT, {440, 393, 557, 466}, nullptr, false, u"\uC804\uCCB4\uC120\uD0DD"},
    {IDC_FB_LEFT_PAGEUP, {293, 142, 351, 200}, u"Control_Pageup_BT.png", true, nullptr},
    {IDC_FB_LEFT_PAGEDOWN, {293, 328, 351, 386}, u"Control_Pagedown_BT.png", true, nullptr},
    {IDC_FB_RIGHT_PAGEUP, {723, 142, 781, 200}, u"Control_Pageup_BT.png", true, nullptr},
    {IDC_FB_RIGHT_PAGEDOWN, {723, 328, 781, 386}, u"Control_Pagedown_BT.png", true, nullptr},
    {IDC_FB_MOVE_UP, {723, 203, 781, 261}, u"Control_Up_BT.png", true, nullptr},
    {IDC_FB_MOVE_DOWN, {723, 267, 781, 325}, u"Control_Down_BT.png", true, nullptr},
    {IDC_FB_DELETE, {557, 393, 673, 466}, nullptr, false, u"\uC0AD\uC81C"},
    {IDC_FB_PLAY, {673, 393, 789, 466}, nullptr, false, u"\uC7AC\uC0DD"},
};
}  // namespace

// The range entries cover the ids from IDC_FB_CLOSE to IDC_FB_PLAY inclusive, so a new button
// needs an id inside that range or a wider range to be heard.
BEGIN_MESSAGE_MAP(CFileBrowser, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_FB_CLOSE, IDC_FB_PLAY, OnButtonClicked)
    ON_CONTROL_RANGE(BN_SETFOCUS, IDC_FB_CLOSE, IDC_FB_PLAY, OnButtonSetFocus)
    ON_CONTROL(LBN_SELCHANGE, IDC_FB_FOLDERLIST, OnFolderSelChange)
    ON_CONTROL(LBN_DBLCLK, IDC_FB_FOLDERLIST, OnFolderDblClk)
    ON_CONTROL(LBN_SETFOCUS, IDC_FB_FOLDERLIST, OnFolderSetFocus)
    ON_CONTROL(LBN_KILLFOCUS, IDC_FB_FOLDERLIST, OnFolderKillFocus)
    ON_CONTROL(LBN_SELCHANGE, IDC_FB_PLAYLIST, OnPlayListSelChange)
    ON_CONTROL(LBN_DBLCLK, IDC_FB_PLAYLIST, OnPlayListDblClk)
    ON_CONTROL(LBN_SETFOCUS, IDC_FB_PLAYLIST, OnPlayListSetFocus)
    ON_CONTROL(LBN_KILLFOCUS, IDC_FB_PLAYLIST, OnPlayListKillFocus)
END_MESSAGE_MAP()

CFileBrowser::CFileBrowser(IFileBrowserHost* host, const FileBrowserConfig& config)
    : m_pHost(host), m_cfg(config), m_nav(config.nav) {}

CFileBrowser::~CFileBrowser() {
    // The window goes while the lists, buttons and pictures it uses are still alive, and OnDestroy
    // can still stop the timer and close the watch.
    if (m_hWnd) CWnd::DestroyWindow();
    m_entries.RemoveAll();
}

BOOL CFileBrowser::Create(CWnd* parent, const RECT& rect, UINT id) {
    // WS_CLIPCHILDREN keeps the full background copy in OnPaint from painting over the buttons and
    // lists.
    return CWnd::Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

// ---- creation ----
int CFileBrowser::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // The background comes first because the buttons and lists are created with its device
    // context, and DrawClock needs the clock patch cut from it.
    CreateBackground();
    CreateButtons();
    CreateLists();
    DrawClock();
    if (m_stack.empty()) {
        // The first entry only marks the root; path and title both start at the second. The stack
        // is a member and outlives the window, so it is empty just on the first opening.
        m_stack = {CString(u"\\")};
        m_strCameFrom.Empty();
    } else {
        // A browser opened again keeps its place while the folder is still there.
        if (!m_strCameFrom.IsEmpty() && !PathExists(GetCurrentPath() + m_strCameFrom)) m_strCameFrom.Empty();
        // The test asks whether "*.*" finds something, so a folder without entries is treated like
        // one that has gone, and the browser starts at the root.
        if (!CurFolderHasEntries()) {
            m_stack = {CString(u"\\")};
            m_strCameFrom.Empty();
        }
    }
    RefreshFolder();
    // Watches only folder names directly under the root, not the subtree. That is where a storage
    // card or USB disk comes and goes as a folder.
    m_hChange = FindFirstChangeNotificationW(u"\\", FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    // A failed watch is kept as null, the value OnTimer and OnDestroy test for; the browser then
    // works without automatic refresh.
    if (m_hChange == INVALID_HANDLE_VALUE) m_hChange = nullptr;
    SetTimer(FB_TIMER_CHANGE, kChangeMs);
    RefreshPlayList();
    // Last, because the button must exist. It also sets m_nFocusedId, from which OnKey looks up
    // its first step.
    FocusControl(IDC_FB_PLAY);
    return 0;
}

// Draws the fixed picture once into a memory bitmap. Later drawing changes only parts of that
// bitmap, and OnPaint copies it to the window.
void CFileBrowser::CreateBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    m_edcBack.FillSolidRect(kBackColour);
    const std::u16string own = m_cfg.imageFolder;
    CEDC img;
    if (skinimg::Load(img, Common(u"Top_leftBg.png")))
        EGDILib::StretchBlt(b, 0, 0, 704, 31, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ, 2,
                            TRUE);
    if (skinimg::Load(img, Common(u"Top_rightBg.png"))) skinimg::Blend(b, 704, 0, img);
    if (skinimg::Load(img, own + u"Title_filebrowser.png")) skinimg::Blend(b, 0, 0, img);
    if (skinimg::Load(img, Common(u"indi_divisionline.png"))) skinimg::Blend(b, 596, 0, img);
    // Both states of each pane title stay loaded as members, since DrawPaneTitle swaps them
    // whenever a list gains or loses the focus.
    skinimg::Load(m_edcTitlePlay, own + u"Title_play-list.png");
    skinimg::Load(m_edcTitlePlayFocus, own + u"Title_play-list_Focus.png");
    skinimg::Load(m_edcTitleSd, own + u"Text_sd-memory.png");
    skinimg::Load(m_edcTitleSdFocus, own + u"Text_sd-memory_Focus.png");
    skinimg::Blend(b, 446, 55, m_edcTitlePlay);
    skinimg::Blend(b, 17, 55, m_edcTitleSd);
    if (skinimg::Load(img, own + u"Top_box_bg.png"))
        for (int x : {440, 10})
            EGDILib::StretchBlt(b, x, 86, 348, 48, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ,
                                12, TRUE);
    if (skinimg::Load(img, own + u"bottom_btn_bg_normal.png"))
        for (int x : {440, 10})
            EGDILib::StretchBlt(b, x, 393, 348, 73, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ,
                                12, TRUE);
    // The dashed lines lie on the row borders of the lists: 134 + 43 = 177, then every 43 pixels
    // to 349. They must move together with the row height in SetupList.
    for (int y : {177, 220, 263, 306, 349}) {
        DrawLine(b, 13, y, 283, y, LINE_DASHED, 1, 0x000000, 1, 4);
        DrawLine(b, 443, y, 713, y, LINE_DASHED, 1, 0x000000, 1, 4);
    }
    for (int x : {11, 357, 441, 787}) {
        RECT r{x, 134, x + 2, 393};
        m_edcBack.FillSolidRect(&r, 0x878787);
    }
    // Draws a separator from two neighbouring one-pixel lines, a dark one and a lighter one to its
    // right.
    auto pair = [&](int x, int y, int h, COLORREF a, COLORREF c) {
        RECT r1{x, y, x + 1, y + h}, r2{x + 1, y, x + 2, y + h};
        m_edcBack.FillSolidRect(&r1, a);
        m_edcBack.FillSolidRect(&r2, c);
    };
    for (int x : {713, 77, 283}) pair(x, 96, 30, 0x363636, 0xBABABA);
    for (int x : {556, 672, 126}) pair(x, 408, 42, 0x000000, 0x646464);
    if (skinimg::Load(img, own + u"filebro_info.png")) skinimg::Blend(b, 135, 414, img);
    // The patches are copies of the bare background and must be cut after the artwork above and
    // before text or clock is drawn, or the old text would be restored with them.
    m_patchRightCount.CreateEDC(b, 74, 30, 16);
    m_patchRightCount.BitBlt(0, 0, 74, 30, &m_edcBack, 715, 96, SRCCOPY);
    m_patchTitle.CreateEDC(b, 200, 30, 16);
    m_patchTitle.BitBlt(0, 0, 200, 30, &m_edcBack, 83, 96, SRCCOPY);
    m_patchInfo.CreateEDC(b, 178, 36, 16);
    m_patchInfo.BitBlt(0, 0, 178, 36, &m_edcBack, 170, 411, SRCCOPY);
    m_patchClock.CreateEDC(b, 170, 30, 16);
    m_patchClock.BitBlt(0, 0, 170, 30, &m_edcBack, 537, 0, SRCCOPY);
}

void CFileBrowser::CreateButtons() {
    HFONT font = Font(0);
    CEDC* pressed = Image(0);
    CEDC* focus = Image(2);
    for (int i = 0; i < 13; ++i) {
        const ButtonSpec& s = kButtons[i];
        CUBtn& b = m_btn[i];
        const int w = s.rc.right - s.rc.left, h = s.rc.bottom - s.rc.top;
        // Picture or text is decided by the image alone. The rectangle given to the button's
        // content starts at 0, 0, as it is relative to the button and not to the browser.
        if (s.image) {
            std::u16string path = s.common ? Common(s.image) : m_cfg.imageFolder + s.image;
            skinimg::AddButtonImage(b, m_buttonImages, path, RECT{0, 0, w, h});
        } else {
            BTNTEXTITEM t{};
            t.pszText = s.text;
            t.rc = RECT{0, 0, w, h};
            t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
            t.crText[0] = t.crText[1] = t.crText[3] = 0xFFFFFF;
            t.crText[2] = 0x808080;
            b.AddBtnText(&t);
            if (font) b.SetBtnFont(font);
            // The host may have no such picture, so each is set only when present and valid; the
            // button is then left with its text.
            if (pressed && pressed->IsValid()) b.SetBtnEDC(UBE_PRESSED, pressed, DRAWMODE_ALPHA, STRETCH_NINE, 2);
            if (focus && focus->IsValid()) b.SetBtnEDC(UBE_FOCUS, focus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        }
        b.Create(0, &s.rc, this, s.id, m_edcBack.m_hDC);
    }
}

// Both lists share this set-up; the play list only gets a number column more, which moves its
// names from x 40 to x 80.
void CFileBrowser::SetupList(CUListCtrl& list, UINT id, const RECT& rc, bool numbered) {
    LISTCTRLINFO info;
    CEDC* selFocus = Image(4);
    CEDC* selNoFocus = Image(5);
    info.pSelEDC = selFocus && selFocus->IsValid() ? selFocus->m_pEDC : nullptr;
    info.pSelEDCNoFocus = selNoFocus && selNoFocus->IsValid() ? selNoFocus->m_pEDC : nullptr;
    info.nSelDrawMode = DRAWMODE_BITBLT;
    info.nSkinStretch = STRETCH_HORZ;
    info.nSkinBorder = 0;
    info.rcSel.SetRect(0, 0, 270, 43);
    info.rcSel.dwTag = 1;
    // Six rows of 43 pixels make 258, the height of the list from 134 to 392. The rows are 270
    // wide in a list of 348, which leaves the right side to the page and move buttons.
    for (int r = 0; r < 6; ++r) info.rcRows[r].SetRect(0, r * 43, 270, r * 43 + 43);
    info.nRows = 6;
    list.SetListCtrlInfo(&info);
    // The order of insertion is the order of the sub-items: RefreshFolderList fills index 0 as the
    // check box and index 1 as the name.
    LCCOLUMN check{LCT_CHECK, 0, 40, 0};
    list.InsertColumn(&check);
    if (numbered) {
        LCCOLUMN number{LCT_NUMBER, 40, 80, 0};
        list.InsertColumn(&number);
    }
    LCCOLUMN name{LCT_TEXT, numbered ? 80 : 40, 270, 0};
    list.InsertColumn(&name);
    if (CEDC* box = Image(m_cfg.nCheckImage); box && box->IsValid()) {
        BTNIMAGEITEM it{};
        it.pEDC = box->m_pEDC;
        // A picture 132 pixels high gives 132 / 33 = 4 frames. At least one frame is assumed, so a
        // lower picture does not give zero.
        it.nFrames = std::max(1, box->Height() / 33);  // 34 x 33 frames, stacked
        it.nDrawMode = DRAWMODE_ALPHA;
        it.rc = RECT{0, 0, 34, 34};
        list.AddImage(&it);
    }
    if (HFONT f = Font(1)) list.SetListFont(f);
    list.Create(WS_VISIBLE | WS_CLIPSIBLINGS, &rc, this, id, m_edcBack.m_hDC);
}

void CFileBrowser::CreateLists() {
    SetupList(m_listFolder, IDC_FB_FOLDERLIST, RECT{12, 134, 360, 392}, false);
    SetupList(m_listPlay, IDC_FB_PLAYLIST, RECT{441, 134, 789, 392}, true);
    // The page and move buttons lie over the lists' right edge: keep them above.
    for (CUBtn& b : m_btn)
        if (b.m_hWnd) ::SetWindowPos(b.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_listFolder.SetCurSel(0, 0, 0, FALSE);
    m_listPlay.SetCurSel(0, 0, 0, FALSE);
}

// ---- drawing ----
void CFileBrowser::OnPaint() {
    // BeginPaint limits the copy to the invalid area, so copying the whole bitmap is enough for
    // every partial update.
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased without touching it. OnPaint covers it anyway, and erasing
// first would flicker.
BOOL CFileBrowser::OnEraseBkgnd(CDC*) { return TRUE; }

// Draws into the background bitmap and invalidates the area, leaving the window itself to OnPaint.
// The patch removes the previous text first; an empty text with a patch therefore just clears the
// box.
void CFileBrowser::DrawText(const RECT& rc, const CString& text, int font, COLORREF colour, UINT format, CEDC* patch) {
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    if (patch && patch->IsValid())
        ::BitBlt(b, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, patch->m_hDC, 0, 0, SRCCOPY);
    if (!text.IsEmpty()) {
        HFONT f = Font(font);
        // A counter of thousands of rows is drawn smaller rather than cut.
        HFONT fitted = (format & DT_SINGLELINE) && (format & DT_CENTER) ? fb::FontToFit(b, f, text, rc.right - rc.left)
                                                                        : nullptr;
        if (fitted) f = fitted;
        HGDIOBJ old = f ? ::SelectObject(b, f) : nullptr;
        ::SetBkMode(b, TRANSPARENT);
        ::SetTextColor(b, colour);
        // DrawTextW takes a rectangle it may change, so it gets a copy.
        RECT r = rc;
        ::DrawTextW(b, text, -1, &r, format);
        // The old font goes back before the fitted one is deleted, because GDI does not delete a
        // font that is still selected. Fonts from Font() are not deleted here.
        if (old) ::SelectObject(b, old);
        if (fitted) ::DeleteObject(fitted);
    }
    if (m_hWnd) InvalidateRect(&rc, FALSE);
}

void CFileBrowser::DrawLeftCounter() {
    // The patch was cut from the counter box of the right pane; it has the same size, 74 x 30, and
    // serves both panes.
    DrawText(kLeftCounter, fb::Counter(m_listFolder.GetCurSel(), m_listFolder.GetCount()), 5, kTextColour,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE, &m_patchRightCount);
}

void CFileBrowser::DrawTitle() {
    DrawText(kTitleRect, m_strTitle, 4, kTextColour, DT_LEFT | DT_VCENTER | DT_SINGLELINE, &m_patchTitle);
}

void CFileBrowser::DrawInfo() {
    m_strInfo.Empty();
    // A list row is also the index into m_entries, since RefreshFolderList adds the rows in that
    // order. Sorting or removing in only one of the two would show the wrong entry's details.
    const int sel = m_listFolder.GetCurSel();
    if (m_listFolder.GetCount() > 0 && sel >= 0)
        if (const WIN32_FIND_DATA* fd = m_entries.GetAt(sel))
            m_strInfo = fb::InfoLine(*fd, fd->dwFileAttributes == FB_KIND_FOLDER);
    DrawText(kInfoRect, m_strInfo, 6, 0xFFFFFF, DT_LEFT | DT_WORDBREAK, &m_patchInfo);
}

void CFileBrowser::DrawPaneTitle(bool playList, bool focused) {
    if (!m_edcBack.IsValid()) return;
    const RECT rc = playList ? RECT{446, 55, 556, 77} : RECT{17, 55, 150, 77};
    // The title picture is blended, so the area is filled first; otherwise the picture of the
    // other state would remain beneath it.
    m_edcBack.FillSolidRect(&rc, kBackColour);
    CEDC& img = playList ? (focused ? m_edcTitlePlayFocus : m_edcTitlePlay) : (focused ? m_edcTitleSdFocus : m_edcTitleSd);
    skinimg::Blend(m_edcBack.m_hDC, rc.left, rc.top, img);
    if (m_hWnd) InvalidateRect(&rc, FALSE);
}

void CFileBrowser::DrawClock() {
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    // Restores the bare strip before blending, or the new digits would lie over the old ones.
    m_edcBack.BitBlt(kClockRect.left, kClockRect.top, 170, 30, &m_patchClock, 0, 0, SRCCOPY);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    // Twelve-hour clock: 0 and 12 both give 12, and 13 gives 1. The AM/PM picture still goes by
    // the full hour.
    const int hour = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
    if (CEDC* ampm = Image(m_cfg.nClockAmPm)) skinimg::Blend(b, 606, 0, *ampm, st.wHour >= 12 ? 1 : 0, 2);
    if (CEDC* digits = Image(m_cfg.nClockDigits)) {
        const int frames = 11;
        // Each value picks a frame of the digit picture; frame 10 is the separator between hours
        // and minutes. 21:05 gives 0, 9, 10, 0, 5, with the leading zero drawn.
        const int d[5] = {hour / 10, hour % 10, 10, st.wMinute / 10, st.wMinute % 10};
        const int xs[5] = {634, 650, 666, 674, 690};
        for (int i = 0; i < 5; ++i) skinimg::Blend(b, xs[i], 0, *digits, d[i], frames);
    }
    DWORD mute = 0;
    // If the setting cannot be read, the sound counts as on; only the value 1 selects the second
    // frame of both pictures.
    const bool muted = ReadMuteSetting(&mute) && mute == 1;
    if (CEDC* icon = Image(m_cfg.nClockSound)) skinimg::Blend(b, 537, 0, *icon, muted ? 1 : 0, 2);
    if (CEDC* onoff = Image(m_cfg.nClockSoundOnOff)) skinimg::Blend(b, 560, 0, *onoff, muted ? 1 : 0, 2);
    if (m_hWnd) InvalidateRect(&kClockRect, FALSE);
}

// ---- folders ----
CString CFileBrowser::GetCurrentPath() const { return fb::CurrentPath(m_stack); }

// This is a search, so it takes a wildcard pattern as well as a plain path; HasEntries relies on
// that.
BOOL CFileBrowser::PathExists(LPCWSTR path) {
    CEFindFolder finder;
    return finder.FindFile(path);
}

BOOL CFileBrowser::HasEntries(LPCWSTR folder) {
    CString pattern(folder);
    // The folder must end with a backslash, as GetCurrentPath returns it; otherwise the pattern
    // would match names beside the folder.
    pattern += u"*.*";
    return PathExists(pattern);
}

BOOL CFileBrowser::CurFolderHasEntries() const { return HasEntries(GetCurrentPath()); }

int CFileBrowser::ReadFolder(const CString& path) {
    m_nEntries = fb::ScanFolder(m_cfg, path, &m_entries);
    return m_nEntries;
}

// Only appends rows, so the caller must have emptied the list and read the folder first, as
// RefreshFolder does.
void CFileBrowser::RefreshFolderList() {
    for (const CEPListNode* n = m_entries.GetList().GetHead(); n; n = n->next) {  // one pass, not a walk per row
        const auto* fd = static_cast<const WIN32_FIND_DATA*>(n->data);
        LCSUBITEM subs[2];
        subs[0].nImage = 0;
        subs[0].nValue = 0;
        // The attribute word holds the kind set by the scan. Folder rows get a disabled check box;
        // Enter on them opens the folder.
        subs[0].bDisabled = fd->dwFileAttributes == FB_KIND_FOLDER;
        subs[1].pszText = fd->cFileName;
        subs[1].bOwned = TRUE;
        subs[1].uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
        subs[1].crNormal = 0x000000;
        m_listFolder.AddItem(subs, 2);
    }
}

// Rebuilds the folder pane from m_stack and m_strCameFrom, so callers change those two first and
// then call this. The check marks of the old rows are lost.
void CFileBrowser::RefreshFolder() {
    m_strTitle = fb::Title(m_stack);
    m_listFolder.DeleteAllItems(FALSE);
    ReadFolder(GetCurrentPath());
    RefreshFolderList();
    // After going up, the row of the folder just left is selected; an empty name means the first
    // row.
    const int row = m_strCameFrom.IsEmpty() ? 0 : m_entries.FindItem(m_strCameFrom);
    m_listFolder.SetCurSel(m_listFolder.GetCount() > 0 ? row : -1, 0, 0, FALSE);
    // Drawn after the selection is set, because the counter and the information line both read it.
    DrawLeftCounter();
    DrawTitle();
    DrawInfo();
}

bool CFileBrowser::IsFolderRow(int row) const {
    const WIN32_FIND_DATA* fd = m_entries.GetAt(row);
    return fd && fd->dwFileAttributes == FB_KIND_FOLDER;
}

void CFileBrowser::EnterFolder() {
    const int sel = m_listFolder.GetCurSel();
    if (!IsFolderRow(sel)) return;
    // The name is copied onto the stack before RefreshFolder empties m_entries, where it comes
    // from.
    m_stack.push_back(CString(m_entries.GetAt(sel)->cFileName));
    // Without this, a name left from an earlier step up would be searched for in the new folder.
    m_strCameFrom.Empty();
    RefreshFolder();
    // The new rows start unchecked, so the next press of select-all must check them.
    m_bSelectAllLeft = FALSE;
}

int CFileBrowser::GoUp() {
    if (m_stack.size() < 2) return 0;
    // Remembered before the pop: leaving {"\", "SDMMC", "Films"} shows "\SDMMC\" with "Films"
    // selected. At the root there is nothing to leave and the result is 0.
    m_strCameFrom = m_stack.back();
    m_stack.pop_back();
    RefreshFolder();
    m_bSelectAllLeft = FALSE;
    return 1;
}

void CFileBrowser::OnFolderActivate() { EnterFolder(); }

void CFileBrowser::ToggleFolderChecks() {
    // The flag alone decides the direction; check marks set by hand are not looked at. The list is
    // updated once after the loop, not for each row.
    m_bSelectAllLeft = !m_bSelectAllLeft;
    for (int i = 0; i < m_listFolder.GetCount(); ++i) m_listFolder.SetCheck(i, m_bSelectAllLeft ? 1 : 0, FALSE);
    m_listFolder.UpdateList(TRUE, TRUE);
}

void CFileBrowser::OnTimer(UINT_PTR id) {
    if (id != FB_TIMER_CHANGE) {
        CWnd::OnTimer(id);
        return;
    }
    // A timeout of 0 only asks for the state, so the user interface does not wait for a change.
    if (!m_hChange || ::WaitForSingleObject(m_hChange, 0) != WAIT_OBJECT_0) return;
    // The timer stops during the refresh and starts again once the watch is armed.
    KillTimer(FB_TIMER_CHANGE);
    // If the shown folder is gone, as when its card was pulled out, the browser returns to the
    // root. The root itself is read again to show new or lost folders. A deeper folder that still
    // has entries is left alone, with its selection and check marks.
    if (!CurFolderHasEntries()) {
        m_stack = {CString(u"\\")};
        m_strCameFrom.Empty();
        RefreshFolder();
    } else if (m_strTitle == CString(u'\uFF3C')) {
        RefreshFolder();
    }
    // Arms the watch again; without this the handle would stay signalled and each tick would
    // refresh.
    FindNextChangeNotification(m_hChange);
    SetTimer(FB_TIMER_CHANGE, kChangeMs);
}

void CFileBrowser::OnDestroy() {
    KillTimer(FB_TIMER_CHANGE);
    if (m_hChange) FindCloseChangeNotification(m_hChange);
    // Cleared so that the closed handle is not used again; OnCreate sets a new one if the browser
    // is reopened.
    m_hChange = nullptr;
    CWnd::OnDestroy();
}

void CFileBrowser::OnClose() {
    // The lists are released while their windows still exist; destroying the window then leads to
    // OnDestroy.
    m_listFolder.ReleaseList();
    m_listPlay.ReleaseList();
    CWnd::DestroyWindow();
}

// ---- commands ----
void CFileBrowser::PostFrame(WPARAM cmd, LPARAM arg) {
    // Posted and not sent, so the frame acts only after the current handler has returned.
    if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageW(parent, WM_FB_COMMAND, cmd, arg);
}

void CFileBrowser::OnButtonClicked(UINT id) {
    switch (id) {
    case IDC_FB_CLOSE:
        // Posting the close keeps this window alive through the calls below, which still need
        // m_hWnd to find the parent.
        PostMessage(WM_CLOSE);
        PostFrame(CMD_FB_CLOSING, 0);
        if (m_cfg.nCloseMessage)
            if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageW(parent, m_cfg.nCloseMessage, 0, 0);
        break;
    case IDC_FB_COPY: AddCheckedToPlayList(); break;
    case IDC_FB_BACK: GoUp(); break;
    case IDC_FB_SELALL_LEFT: ToggleFolderChecks(); break;
    case IDC_FB_SELALL_RIGHT: TogglePlayListChecks(); break;
    case IDC_FB_LEFT_PAGEUP: m_listFolder.PageUp(0); break;
    case IDC_FB_LEFT_PAGEDOWN: m_listFolder.PageDown(0); break;
    case IDC_FB_RIGHT_PAGEUP: m_listPlay.PageUp(0); break;
    case IDC_FB_RIGHT_PAGEDOWN: m_listPlay.PageDown(0); break;
    case IDC_FB_MOVE_UP:
        // Without a selected row there is nothing to move, and -1 must not reach the frame as a
        // row.
        if (m_listPlay.GetCurSel() >= 0) PostFrame(CMD_FB_MOVE_UP, m_listPlay.GetCurSel());
        break;
    case IDC_FB_MOVE_DOWN:
        if (m_listPlay.GetCurSel() >= 0) PostFrame(CMD_FB_MOVE_DOWN, m_listPlay.GetCurSel());
        break;
    case IDC_FB_DELETE: DeleteCheckedItems(); break;
    case IDC_FB_PLAY:
        if (m_listPlay.GetCurSel() >= 0) {
            // The order matters: the frame receives the row to play before the notice that the
            // browser closes. No WM_CLOSE is posted here, unlike for the close button.
            PostFrame(CMD_FB_PLAY, m_listPlay.GetCurSel());
            PostFrame(CMD_FB_CLOSING, 0);
        }
        break;
    default: break;
    }
}

// Records the focus however it came, so the next key starts from the control that really has it.
void CFileBrowser::OnButtonSetFocus(UINT id) { m_nFocusedId = id; }

void CFileBrowser::OnFolderSelChange() {
    DrawLeftCounter();
    DrawInfo();
}

// Takes the same way as Enter on a folder; a double click on a file row does nothing, as
// EnterFolder checks the row.
void CFileBrowser::OnFolderDblClk() { OnFolderActivate(); }

void CFileBrowser::OnFolderSetFocus() {
    m_nFocusedId = IDC_FB_FOLDERLIST;
    DrawPaneTitle(false, true);
}

void CFileBrowser::OnFolderKillFocus() { DrawPaneTitle(false, false); }

int CFileBrowser::ShowPopUp(int type, const CString& text) {
    POPUPINFO info{};
    info.nType = type;
    info.dwTimeout = 0;
    info.dwReserved1[0] = 1;
    info.dwReserved1[1] = 36;
    info.dwReserved2 = 17;
    // DoModal returns only when the pop-up is closed, so a local dialog object is enough and the
    // caller can use its result at once.
    CPopUpDlg dlg(m_cfg.bPopUpWithoutParent ? nullptr : this);
    dlg.SetPopUpInfo(text, &info);
    return static_cast<int>(dlg.DoModal());
}

// ---- keys and focus ----
const BrowserNav* CFileBrowser::NavOf(UINT id) const {
    // The first row with the id wins. A control without a row gives null, and OnKey then ignores
    // its keys.
    for (const BrowserNav& n : m_nav)
        if (n.id == id) return &n;
    return nullptr;
}

// An id that is neither a list nor one of the buttons changes nothing, so a map row may name such
// an id where a direction leads nowhere.
void CFileBrowser::FocusControl(UINT id) {
    if (id == IDC_FB_FOLDERLIST) {
        m_listFolder.SetFocus();
    } else if (id == IDC_FB_PLAYLIST) {
        m_listPlay.SetFocus();
    } else if (id >= IDC_FB_CLOSE && id <= IDC_FB_PLAY) {
        Button(id).SetBtnFocus(TRUE);
    } else {
        return;
    }
    m_nFocusedId = id;
}

int CFileBrowser::RestoreFocus() {
    if (m_nFocusedId == 0) return 0;
    // The same ids that FocusControl accepts are checked here, because it does not report whether
    // it set the focus.
    if (m_nFocusedId != IDC_FB_FOLDERLIST && m_nFocusedId != IDC_FB_PLAYLIST &&
        (m_nFocusedId < IDC_FB_CLOSE || m_nFocusedId > IDC_FB_PLAY))
        return 0;
    FocusControl(m_nFocusedId);
    return 1;
}

void CFileBrowser::HandleKey(UINT vk) {
    if (m_cfg.bHandleRemoteKeys) {
        if (vk == 214) {
            OnButtonClicked(IDC_FB_CLOSE);
            return;
        }
        if (vk == 215 || vk == 216) {
            // The jog keys step through the same map as the arrows, but in a list they go on to
            // the next control without moving the selection.
            const BrowserNav* n = NavOf(m_nFocusedId);
            if (!n) return;
            const UINT f = m_nFocusedId;
            UINT target;
            // Key 215 steps back through left, and 216 forward through right. The page and move
            // buttons (105 to 110) form columns, so inside them the step goes up or down instead;
            // only at the column's end, 105 or 107 going back and 106 or 108 going forward, does
            // it leave sideways.
            if (vk == 215)
                target = (f == 106 || f == 108 || f == 109 || f == 110) ? n->up : n->left;
            else
                target = (f == 105 || f == 107 || f == 109 || f == 110) ? n->down : n->right;
            FocusControl(target);
            return;
        }
    }
    OnKey(vk);
}

// Returns 1 only when the key was passed to the map and FocusControl was called; Enter, unknown
// keys and controls outside the map return 0.
int CFileBrowser::OnKey(UINT vk) {
    const BrowserNav* n = NavOf(m_nFocusedId);
    if (!n) return 0;
    const bool onFolders = m_nFocusedId == IDC_FB_FOLDERLIST, onPlay = m_nFocusedId == IDC_FB_PLAYLIST;
    if (vk == VK_RETURN) {
        if (m_bDeleteCancelled) {
            // The Enter that follows a cancelled delete question ends here.
            m_bDeleteCancelled = FALSE;
            // Only the remembered id moves to the play button; FocusControl is not called.
            if (m_nFocusedId == IDC_FB_DELETE) m_nFocusedId = IDC_FB_PLAY;
            return 0;
        }
        if (onFolders) {
            const int sel = m_listFolder.GetCurSel();
            if (sel < 0) return 0;
            // Enter opens a folder but changes the check mark of a file. With a button focused,
            // Enter does nothing here.
            if (IsFolderRow(sel)) {
                EnterFolder();
            } else {
                m_listFolder.SetCheckState(sel, 2, TRUE);
                m_listFolder.UpdateList(TRUE, TRUE);
            }
        } else if (onPlay) {
            const int sel = m_listPlay.GetCurSel();
            if (sel < 0) return 0;
            m_listPlay.SetCheckState(sel, 2, TRUE);
            m_listPlay.UpdateList(TRUE, TRUE);
        }
        return 0;
    }
    // The selection moves first, and the key then still goes through the map. A list whose map row
    // names itself for up and down therefore keeps the focus while its selection moves.
    if ((vk == VK_UP || vk == VK_DOWN) && (onFolders || onPlay)) {
        CUListCtrl& list = onFolders ? m_listFolder : m_listPlay;
        if (vk == VK_UP) list.MoveSelUp(1);
        else list.MoveSelDown(1);
    }
    UINT target;
    switch (vk) {
    case VK_LEFT: target = n->left; break;
    case VK_RIGHT: target = n->right; break;
    case VK_UP: target = n->up; break;
    case VK_DOWN: target = n->down; break;
    default: return 0;
    }
    FocusControl(target);
    return 1;
}
