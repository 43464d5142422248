// CUFileDialog: the browser's screen, its controls and keys, listing a folder, going up and in,
// choosing, and following the cards.
#include "players/picture/UFileDialog.h"

#include <algorithm>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/notify.h"
#include "players/common/SkinImage.h"
#include "players/picture/PhotinoDefs.h"
#include "players/picture/PhotinoLogic.h"

namespace {
// Plain concatenation with no separator added, so the folder constants must already end in one.
std::u16string Common(const char16_t* f) { return std::u16string(kCommonFolder) + f; }
std::u16string Browser(const char16_t* f) { return std::u16string(kBrowserFolder) + f; }
// The point size is scaled by the screen's DPI with integer division, which rounds down: at 96
// DPI, 14 points gives 1344 / 72 = 18, passed as -18.
HFONT Font(int points) { return hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * points / 72), FW_NORMAL); }

// {left, up, right, down} and {previous, next} of the buttons; 5 is the list.
constexpr int kArrows[5][4] = {{4, 4, 1, 2}, {0, 0, 2, 5}, {5, 1, 4, 3}, {5, 2, 4, 4}, {3, 3, 0, 0}};
// Row n belongs to focus index n and closes the circle 0, 1, list, 2, 3, 4, 0. The list has no row
// here: PreTranslateMessage sends it back to 1 and on to 2 itself.
constexpr int kRing[5][2] = {{4, 1}, {0, 5}, {5, 3}, {2, 4}, {3, 0}};

// Text areas in screen coordinates. Each is restored from m_edcClean before its text is redrawn,
// so text drawn outside its rectangle would not be wiped.
constexpr RECT kCounterRect{660, 80, 760, 125};
constexpr RECT kPathRect{173, 80, 617, 126};
constexpr RECT kInfoRect{108, 407, 593, 457};
// Six rows of 45 fill the list's height exactly: 396 - 126 = 270. The dashed separators in
// DrawBackground use the same step.
constexpr int kRowH = 45;

// The old pen goes back into the DC before DeleteObject, because GDI does not delete a pen that is
// still selected.
void Line(HDC dc, int x1, int y1, int x2, int y2, int width, COLORREF colour) {
    HPEN pen = ::CreatePen(PS_SOLID, width, colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

// True when the search finds at least one entry, whether or not the browser would list it; a
// missing folder and one without any match both give false. The folder must end in a backslash,
// since the pattern is appended directly.
bool HasEntries(const CString& folder) {
    WIN32_FIND_DATA fd{};
    HANDLE h = ::FindFirstFileW(folder + u"*.*", &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::FindClose(h);
    return true;
}
}  // namespace

IMPLEMENT_DYNAMIC(CUFileDialog, CDialog)

BEGIN_MESSAGE_MAP(CUFileDialog, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_FD_CLOSE, IDC_FD_PLAY, OnButton)
    ON_CONTROL_RANGE(BN_SETFOCUS, IDC_FD_CLOSE, IDC_FD_PLAY, OnBtnSetFocus)
    ON_LBN_SELCHANGE(IDC_FD_LIST, OnListSelChange)
    ON_LBN_DBLCLK(IDC_FD_LIST, OnListActivate)
    ON_LBN_SETFOCUS(IDC_FD_LIST, OnListSetFocus)
    ON_LBN_KILLFOCUS(IDC_FD_LIST, OnListKillFocus)
END_MESSAGE_MAP()

CUFileDialog::CUFileDialog(CWnd* parent) : CDialog(IDD_FILEDIALOG, parent) {
    // The maps are filled in table order, so a row's position is the focus index later given to
    // GetNext.
    for (const auto& a : kArrows) m_arrowMap.AddItem(a[0], a[1], a[2], a[3]);
    // Previous and next are stored as left and right, which is why PreTranslateMessage queries
    // this map with VK_LEFT and VK_RIGHT. Up and down merely point at the list.
    for (const auto& r : kRing) m_ringMap.AddItem(r[0], 5, r[1], 5);
}

// The controls draw from the background, the skins and the fonts: they go first.
CUFileDialog::~CUFileDialog() {
    for (CUBtn& b : m_btn) b.DestroyWindow();
    if (m_list.m_hWnd) m_list.DestroyWindow();
    if (m_hFont14) ::DeleteObject(m_hFont14);
    if (m_hFont18) ::DeleteObject(m_hFont18);
    // OnDestroy clears this handle after closing it, so it is closed here only if that handler did
    // not run.
    if (m_hChangeNotify) ::FindCloseChangeNotification(m_hChangeNotify);
}

// Call this before the window is created, because OnInitDialog reads the parts once. An empty
// folder leaves no parts, which OnInitDialog takes as a start at the root; the name is then
// ignored.
void CUFileDialog::SetStartPath(const CString& folder, const CString& name) {
    m_pathParts.clear();
    if (folder.IsEmpty()) return;
    m_strFileName = name;
    m_pathParts = photino::SplitStartPath(std::u16string(static_cast<LPCWSTR>(folder)));
}

CString CUFileDialog::CurrentFolder() const { return CString(photino::FolderPath(m_pathParts).c_str()); }

// The root is a single part, not an empty vector: GoUp recognises it by a size below 2. Clearing
// the name makes ListFolder select the first row.
void CUFileDialog::ResetToRoot() {
    m_pathParts.assign(1, u"\\");
    m_strFileName = u"";
}

BOOL CUFileDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 800, 480, 0);
    m_hFont14 = Font(14);
    m_hFont18 = Font(18);
    // The background comes before the controls, which are given its DC and the skins it loads; the
    // fonts must exist by then too.
    DrawBackground();
    CreateControls();
    if (m_pathParts.empty()) {
        ResetToRoot();
    } else {
        const CString folder = CurrentFolder();
        WIN32_FIND_DATA fd{};
        // A start file that no longer exists only loses its preselection; its folder is still
        // opened.
        if (!m_strFileName.IsEmpty()) {
            HANDLE h = ::FindFirstFileW(folder + m_strFileName, &fd);
            if (h == INVALID_HANDLE_VALUE) m_strFileName = u"";
            else ::FindClose(h);
        }
        if (!HasEntries(folder)) ResetToRoot();
    }
    // Nothing is copied to the window yet; the texts go into m_edcBack and appear with the next
    // paint.
    ListFolder(FALSE);
    // Only folder names directly under the root are watched, without subfolders: a storage card
    // appears and disappears there as a folder.
    m_hChangeNotify = ::FindFirstChangeNotificationW(u"\\", FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    // Failure is turned into null so that the other methods need to test for one value only. The
    // browser then works without following cards.
    if (m_hChangeNotify == INVALID_HANDLE_VALUE) m_hChangeNotify = nullptr;
    SetTimer(TIMER_FD_CHANGE, 300);
    SetWindowText(kTitleFileDialog);
    SetTimer(TIMER_FD_CLOCK, 1000);
    m_list.ShowWindow(SW_SHOW);
    m_list.SetFocus();
    // FALSE tells the dialog manager to leave the focus on the list, where it was just set.
    return FALSE;
}

// ---- the screen ----

void CUFileDialog::DrawBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 800, 480, 16);
    m_edcClean.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    // Without the back image nothing is composed; the drawing methods make the same test and
    // return early.
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    m_edcBack.FillSolidRect(kAlbumGrey);
    m_topBar.Load(Browser(u"Title_filebrowser.png").c_str());
    m_topBar.DrawBar(b);
    skinimg::Load(m_edcTab, Browser(u"Title_file-list.png"));
    skinimg::Load(m_edcTabSel, Browser(u"Title_file-list_sel.png"));
    CEDC img;
    // Draws one stretched background piece, or leaves it out if its picture does not load. A
    // picture already h high is stretched in width only; any other height is scaled both ways. img
    // is reused, so each load replaces the last picture.
    auto stretchEnds = [&](const char16_t* file, int x, int y, int w, int h) {
        if (!skinimg::Load(img, Browser(file))) return;
        if (img.Height() == h)
            EGDILib::StretchBlt(b, x, y, w, h, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ, 2, TRUE);
        else
            skinimg::BlendScaled(b, x, y, w, h, img);
    };
    stretchEnds(u"Photofile_Btn_back_Bg.png", 40, 80, 123, 45);
    stretchEnds(u"Photofile_Top_bg.png", 163, 80, 434, 45);
    // A dark and a light line side by side look like a groove between the path and the counter.
    Line(b, 657, 88, 657, 118, 1, 0x363636);
    Line(b, 658, 88, 658, 118, 1, 0xBABABA);
    // A COLORREF holds blue, green, red from high to low, so this grey has red 0x86 and blue 0x89.
    Line(b, 41, 126, 41, 396, 2, 0x898786);
    Line(b, 759, 126, 759, 396, 2, 0x898786);
    // Five separators, at y = 171, 216, 261, 306 and 351, lie between the six rows; 396 is the
    // list's bottom edge and gets none.
    for (int y = 126 + kRowH; y < 396; y += kRowH) DrawLine(b, 42, y, 654, y, LINE_DASHED, 1, 0x6E6E6E, 2, 2);
    if (skinimg::Load(img, Common(u"Bottom_Normal_Bg.png"))) {
        if (img.Height() == 64)
            EGDILib::StretchBlt(b, 40, 397, 720, 64, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ,
                                2, TRUE);
        else
            skinimg::BlendScaled(b, 40, 397, 720, 64, img);
    }
    if (skinimg::Load(img, Common(u"Bottom_DivisionLine.png"))) skinimg::Blend(b, 606, 399, img);
    if (skinimg::Load(img, Browser(u"Photofile_info_image.png"))) skinimg::Blend(b, 67, 415, img);
    skinimg::Load(m_edcSel, Common(u"List_Selectbox_Bg.png"));
    skinimg::Load(m_edcSelOff, Common(u"List_Selectbox_Disable_Bg.png"));
    skinimg::Load(m_edcPress, Common(u"Bottom_Press_Bg.png"));
    skinimg::Load(m_edcFocusBg, Common(u"Bottom_focus.png"));
    skinimg::Load(m_edcFolderIcon, Browser(u"FOLDER.png"));
    // The clean copy must be taken here, after the fixed parts and before the indicators, tab and
    // texts. Taken later, it would hold old content, and restoring from it would no longer erase
    // anything.
    m_edcClean.BitBlt(0, 0, 800, 480, &m_edcBack, 0, 0, SRCCOPY);
    m_topBar.DrawIndicators(b);
    DrawTab(FALSE, FALSE);
}

void CUFileDialog::DrawTab(BOOL selected, BOOL show) {
    CEDC& tab = selected ? m_edcTabSel : m_edcTab;
    if (!tab.IsValid() || !m_edcBack.IsValid()) return;
    // The tab is blended, so the background is restored first; otherwise the selected and
    // unselected pictures would pile up. The restored area has the size of the new picture, so
    // both pictures need the same size.
    m_edcBack.BitBlt(340, 49, tab.Width(), tab.Height(), &m_edcClean, 340, 49, SRCCOPY);
    skinimg::Blend(m_edcBack.m_hDC, 340, 49, tab);
    if (show) ToWindow(RECT{340, 49, 340 + tab.Width(), 49 + tab.Height()});
}

// Copies a part of m_edcBack straight to the window without waiting for WM_PAINT. Changes are
// drawn into m_edcBack first, so a later paint shows the same pixels.
void CUFileDialog::ToWindow(const RECT& rc) {
    if (!m_hWnd || !m_edcBack.IsValid()) return;
    HDC dc = ::GetDC(m_hWnd);
    ::BitBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_edcBack.m_hDC, rc.left, rc.top, SRCCOPY);
    ::ReleaseDC(m_hWnd, dc);
}

void CUFileDialog::CreateControls() {
    // The order of the rows fixes each button's index in m_btn, which must equal its id minus
    // IDC_FD_CLOSE: the focus code converts between the two.
    const struct {
        UINT id;
        RECT rc;
        std::u16string image;
        RECT box;
        // Whether the button gets the pressed and focus backgrounds; here just the up button does,
        // and Play gets them separately below.
        bool skins;
    } specs[4] = {
        {IDC_FD_CLOSE, {741, 7, 791, 57}, Common(u"Top_Close_BT.png"), {0, 0, 50, 50}, false},
        {IDC_FD_UP, {40, 80, 163, 125}, Browser(u"Photofile_Btn_back_icon2.png"), {44, 7, 122, 45}, true},
        {IDC_FD_PAGEUP, {680, 143, 738, 201}, Common(u"Control_Pageup_BT.png"), {0, 0, 58, 58}, false},
        {IDC_FD_PAGEDOWN, {680, 329, 738, 387}, Common(u"Control_Pagedown_BT.png"), {0, 0, 58, 58}, false},
    };
    for (int i = 0; i < 4; ++i) {
        CUBtn& b = m_btn[i];
        skinimg::AddButtonImage(b, m_btnImages, specs[i].image, specs[i].box);
        if (specs[i].skins) {
            if (m_edcPress.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcPress, DRAWMODE_ALPHA, STRETCH_NINE, 2);
            if (m_edcFocusBg.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocusBg, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        }
        b.Create(0, &specs[i].rc, this, specs[i].id, m_edcBack.m_hDC);
    }
    BTNTEXTITEM t{};
    t.pszText = kTextPlay;
    // The text box is relative to the button and covers it whole: 760 - 608 = 152 wide and 459 -
    // 397 = 62 high.
    t.rc = RECT{0, 0, 152, 62};
    t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    t.crText[0] = t.crText[3] = 0xFFFFFF;
    t.crText[1] = 0x000000;
    t.crText[2] = 0x808080;
    m_btn[4].AddBtnText(&t);
    m_btn[4].SetBtnFont(m_hFont18);
    if (m_edcPress.IsValid()) m_btn[4].SetBtnEDC(UBE_PRESSED, &m_edcPress, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    if (m_edcFocusBg.IsValid()) m_btn[4].SetBtnEDC(UBE_FOCUS, &m_edcFocusBg, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    RECT play{608, 397, 760, 459};
    m_btn[4].Create(0, &play, this, IDC_FD_PLAY, m_edcBack.m_hDC);

    LISTCTRLINFO info;
    // A selection picture that did not load is passed as null.
    info.pSelEDC = m_edcSel.IsValid() ? m_edcSel.m_pEDC : nullptr;
    info.pSelEDCNoFocus = m_edcSelOff.IsValid() ? m_edcSelOff.m_pEDC : nullptr;
    info.nSelDrawMode = DRAWMODE_BITBLT;
    info.nSkinStretch = STRETCH_HORZ;
    info.rcSel.SetRect(0, 0, 618, kRowH);
    info.rcSel.dwTag = 1;
    // Rows are relative to the list window, whose width is 658 - 40 = 618; the last one runs from
    // 225 to 270.
    for (int r = 0; r < 6; ++r) info.rcRows[r].SetRect(0, r * kRowH, 618, (r + 1) * kRowH);
    info.nRows = 6;
    m_list.SetListCtrlInfo(&info);
    // ListFolder fills its three subitems in this column order: icon, name, tail.
    LCCOLUMN icon{LCT_IMAGE, 5, 50, 0}, name{LCT_TEXT, 55, 569, 0}, tail{LCT_TEXT, 576, 610, 0};
    m_list.InsertColumn(&icon);
    m_list.InsertColumn(&name);
    m_list.InsertColumn(&tail);
    // This is the first image added to the list, hence the image number 0 that ListFolder gives to
    // folder rows.
    if (m_edcFolderIcon.IsValid()) {
        BTNIMAGEITEM it{};
        it.pEDC = m_edcFolderIcon.m_pEDC;
        it.nFrames = 1;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.rc = RECT{0, 0, m_edcFolderIcon.Width(), m_edcFolderIcon.Height()};
        m_list.AddImage(&it);
    }
    m_list.SetListFont(m_hFont14);
    RECT rc{40, 126, 658, 396};
    m_list.Create(WS_CLIPSIBLINGS, &rc, this, IDC_FD_LIST, m_edcBack.m_hDC);
}

// ---- listing ----

int CUFileDialog::ScanEntries() {
    // Rebuilding m_entries ends the life of the records in it, so pointers from SelectedEntry must
    // not be used after this call.
    m_entries.RemoveAll();
    const CString folder = CurrentFolder();
    CString pattern = folder + u"*.*";
    pattern.MakeLower();
    std::u16string folderLower(static_cast<LPCWSTR>(folder));
    // Only A to Z are lowered for the FolderListed test; other letters, such as Korean ones, stay
    // as they are.
    for (auto& c : folderLower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    CEFindFolder finder;
    if (finder.FindFile(pattern)) {
        BOOL more;
        do {
            // The finder moves on before the record is read, and its result tells whether another
            // follows. The last entry is therefore still handled when more is FALSE, and a
            // continue goes on to the loop's condition.
            more = finder.FindNextFile();
            WIN32_FIND_DATA fd;
            if (!finder.GetFindData(&fd)) continue;
            const std::u16string name(fd.cFileName);
            if (name == u"." || name == u"..") continue;
            if (photino::IsFolderEntry(fd.dwFileAttributes)) {
                if (!photino::FolderListed(folderLower, fd.cFileName)) continue;
                // From here on the attribute word holds a type code instead of file attributes.
                // The rest of the class compares it with kTypeFolder and must not test attribute
                // bits.
                fd.dwFileAttributes = photino::kTypeFolder;
                m_entries.AddItem(CEFileList::ITEM_FOLDER, &fd);
                continue;
            }
            // Folders have already been handled above, so this drops a file of that exact name, in
            // this case only.
            if (name == u"Recycled") continue;
            // The rule looks at the last three characters, not at what follows the dot: d.jpeg is
            // not taken for a jpg and stays out of the list.
            const std::u16string ext = photino::LastThree(fd.cFileName);
            if (!photino::KeptByFilter(m_nFilterMode, ext)) continue;
            fd.dwFileAttributes = photino::TypeCode(ext);
            m_entries.AddItem(CEFileList::ITEM_FILE, &fd);
        } while (more);
    }
    if (m_entries.GetFolderCount() + m_entries.GetFileCount() == 0) return 0;
    // Folders come before files and case does not matter: sub, a.jpg, b.png, C.BMP.
    m_entries.Sort(CEFileList::SORT_NAME, 0, TRUE);
    return m_entries.GetCount();
}

void CUFileDialog::ListFolder(BOOL show) {
    m_displayPath = photino::DisplayPath(m_pathParts);
    // The selection is cleared before the rows go, so that it does not refer to a deleted row.
    m_list.SetCurSel(-1, LCD_NONE, FALSE, FALSE);
    m_list.DeleteAllItems(FALSE);
    ScanEntries();
    int select = 0;
    bool found = false;
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        const WIN32_FIND_DATA* fd = m_entries.GetAt(i);
        const bool folder = fd->dwFileAttributes == photino::kTypeFolder;
        LCSUBITEM subs[3];
        subs[0].nImage = folder ? 0 : -1;
        subs[0].nValue = 0;
        subs[0].uFormat = DRAWMODE_ALPHA;
        subs[1].pszText = fd->cFileName;
        subs[1].bOwned = TRUE;
        subs[1].uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
        subs[1].crNormal = 0x000000;
        subs[2].pszText = u"";
        subs[2].bOwned = TRUE;
        subs[2].nValue = folder ? 1 : 0;
        m_list.AddItem(subs, 3);
        // The first entry named m_strFileName is selected, otherwise row 0. GoUp stores the folder
        // it leaves there: coming up from Picture into Music, Picture selects row 1.
        if (!found && !m_strFileName.IsEmpty() && m_strFileName == fd->cFileName) {
            select = i;
            found = true;
        }
    }
    if (m_entries.GetCount() > 0) m_list.SetCurSel(select, LCD_NONE, FALSE, FALSE);
    else m_list.UpdateList(show, FALSE);
    // The counter and the information read the list's selection, so they are drawn after it is
    // set.
    DrawCounter(show);
    DrawPath(show);
    DrawInfo(show);
}

// Works because ListFolder adds the rows in the order of m_entries, so both share one index. The
// pointer leads into m_entries and lasts until the next scan; null means no selection.
const WIN32_FIND_DATA* CUFileDialog::SelectedEntry() const {
    const int sel = m_list.GetCurSel();
    return sel >= 0 ? m_entries.GetAt(sel) : nullptr;
}

void CUFileDialog::DrawCounter(BOOL show) {
    if (!m_edcBack.IsValid()) return;
    // The text is drawn with a transparent background, so the old digits have to be wiped first.
    m_edcBack.BitBlt(kCounterRect.left, kCounterRect.top, kCounterRect.right - kCounterRect.left,
                     kCounterRect.bottom - kCounterRect.top, &m_edcClean, kCounterRect.left, kCounterRect.top, SRCCOPY);
    CString text;
    // The selection counts from 0 and is -1 for none: the third of twelve entries shows 003/012,
    // an empty folder 000/000.
    text.Format(u"%03d/%03d", m_list.GetCurSel() + 1, m_entries.GetCount());
    HDC b = m_edcBack.m_hDC;
    HGDIOBJ old = ::SelectObject(b, m_hFont14);
    ::SetBkMode(b, TRANSPARENT);
    ::SetTextColor(b, kDialogText);
    RECT rc = kCounterRect;
    ::DrawTextW(b, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(b, old);
    if (show) ToWindow(kCounterRect);
}

void CUFileDialog::DrawPath(BOOL show) {
    if (!m_edcBack.IsValid()) return;
    m_edcBack.BitBlt(kPathRect.left, kPathRect.top, kPathRect.right - kPathRect.left, kPathRect.bottom - kPathRect.top,
                     &m_edcClean, kPathRect.left, kPathRect.top, SRCCOPY);
    HDC b = m_edcBack.m_hDC;
    HGDIOBJ old = ::SelectObject(b, m_hFont14);
    ::SetBkMode(b, TRANSPARENT);
    ::SetTextColor(b, kDialogText);
    // A path too wide for this box is cut at its end with an ellipsis.
    RECT rc = kPathRect;
    ::DrawTextW(b, m_displayPath.c_str(), -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    ::SelectObject(b, old);
    if (show) ToWindow(kPathRect);
}

void CUFileDialog::DrawInfo(BOOL show) {
    if (!m_edcBack.IsValid()) return;
    m_edcBack.BitBlt(kInfoRect.left, kInfoRect.top, kInfoRect.right - kInfoRect.left, kInfoRect.bottom - kInfoRect.top,
                     &m_edcClean, kInfoRect.left, kInfoRect.top, SRCCOPY);
    // With nothing selected the area is left just wiped.
    if (const WIN32_FIND_DATA* fd = SelectedEntry()) {
        const std::u16string line = photino::InfoLine(*fd, fd->dwFileAttributes == photino::kTypeFolder);
        HDC b = m_edcBack.m_hDC;
        HGDIOBJ old = ::SelectObject(b, m_hFont14);
        ::SetBkMode(b, TRANSPARENT);
        ::SetTextColor(b, kInfoText);
        RECT rc = kInfoRect;
        ::DrawTextW(b, line.c_str(), -1, &rc, DT_LEFT | DT_WORDBREAK);
        ::SelectObject(b, old);
    }
    if (show) ToWindow(kInfoRect);
}

void CUFileDialog::OnPaint() {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a back image; they validate the window, which would
    // otherwise keep receiving WM_PAINT.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, because OnPaint covers the whole screen; erasing first would
// flicker.
BOOL CUFileDialog::OnEraseBkgnd(CDC*) { return TRUE; }

void CUFileDialog::OnDestroy() {
    KillTimer(TIMER_FD_CLOCK);
    KillTimer(TIMER_FD_CHANGE);
    if (m_hChangeNotify) ::FindCloseChangeNotification(m_hChangeNotify);
    // Cleared so that the destructor does not close the handle a second time.
    m_hChangeNotify = nullptr;
    CDialog::OnDestroy();
}

// ---- walking ----

void CUFileDialog::GoUp() {
    // At the root there is nowhere to go up to, so the browser is cancelled.
    if (m_pathParts.size() < 2) {
        EndDialog(IDCANCEL);
        return;
    }
    // The name is copied before pop_back destroys the part it comes from.
    m_strFileName = m_pathParts.back().c_str();
    m_pathParts.pop_back();
    ListFolder(TRUE);
}

void CUFileDialog::EnterFolder(const CString& name) {
    m_pathParts.push_back(std::u16string(static_cast<LPCWSTR>(name)));
    m_strFileName = u"";
    ListFolder(TRUE);
}

// Ends the dialog with a result, or enters a folder when folders cannot be chosen themselves. An
// empty selection cancels.
void CUFileDialog::Choose() {
    const WIN32_FIND_DATA* fd = SelectedEntry();
    if (!fd) {
        EndDialog(IDCANCEL);
        return;
    }
    const bool folder = fd->dwFileAttributes == photino::kTypeFolder;
    if (folder && !m_bFolderSelectable) {
        EnterFolder(fd->cFileName);
        return;
    }
    m_strChosenFolder = CurrentFolder();
    if (!folder) {
        m_strFileName = fd->cFileName;
        m_strChosenPath = m_strChosenFolder + fd->cFileName;
        if (m_bHasResultList && m_pResultList)
            for (int i = 0; i < m_entries.GetCount(); ++i) {
                const WIN32_FIND_DATA* e = m_entries.GetAt(i);
                // The caller receives every listed file of the folder, not just the chosen one, in
                // display order. These are heap copies because m_entries belongs to the dialog;
                // the caller must delete them.
                if (e->dwFileAttributes != photino::kTypeFolder) m_pResultList->AddTail(new WIN32_FIND_DATA(*e));
            }
    } else {
        m_strFileName = u"";
        m_strChosenFolder += fd->cFileName;
        m_strChosenFolder += u"\\";
        m_strChosenPath = m_strChosenFolder;
        if (m_bHasResultList && m_pResultList) {
            // Stepping into the chosen folder makes ScanEntries read that folder's files. The name
            // must be taken before the scan, since fd points into the list being rebuilt. The list
            // control is not refreshed, as the dialog ends right after.
            m_pathParts.push_back(std::u16string(fd->cFileName));
            ScanEntries();
            for (int i = 0; i < m_entries.GetCount(); ++i) {
                const WIN32_FIND_DATA* e = m_entries.GetAt(i);
                if (e->dwFileAttributes != photino::kTypeFolder) m_pResultList->AddTail(new WIN32_FIND_DATA(*e));
            }
        }
    }
    EndDialog(IDOK);
}

// ---- commands and notifications ----

void CUFileDialog::OnButton(UINT id) {
    switch (id) {
    case IDC_FD_CLOSE: EndDialog(IDCANCEL); break;
    case IDC_FD_UP: GoUp(); break;
    case IDC_FD_PAGEUP: m_list.PageUp(); break;
    case IDC_FD_PAGEDOWN: m_list.PageDown(); break;
    case IDC_FD_PLAY: Choose(); break;
    default: break;
    }
}

// Keeps m_nFocus right when a button gets the focus by touch as well as by key: id 302 gives 2.
void CUFileDialog::OnBtnSetFocus(UINT id) { m_nFocus = static_cast<int>(id) - IDC_FD_CLOSE; }

void CUFileDialog::OnListSelChange() {
    DrawCounter(TRUE);
    DrawInfo(TRUE);
}

void CUFileDialog::OnListActivate() {
    // Unlike Choose, this enters a folder even when m_bFolderSelectable is set.
    const WIN32_FIND_DATA* fd = SelectedEntry();
    if (!fd) EndDialog(IDCANCEL);
    else if (fd->dwFileAttributes == photino::kTypeFolder) EnterFolder(fd->cFileName);
    else Choose();
}

void CUFileDialog::OnListSetFocus() {
    m_nFocus = 5;
    DrawTab(TRUE, TRUE);
}

// m_nFocus is left alone here; the button that takes the focus sets it through OnBtnSetFocus.
void CUFileDialog::OnListKillFocus() { DrawTab(FALSE, TRUE); }

// An index outside 0 to 5, or a button without a window, leaves the focus where it is.
void CUFileDialog::FocusIndex(int index) {
    if (index == 5) {
        m_nFocus = 5;
        m_list.SetFocus();
    } else if (index >= 0 && index < 5 && m_btn[index].m_hWnd) {
        m_nFocus = index;
        m_btn[index].SetBtnFocus(TRUE);
    }
}

// Handles keys before the focused control sees them; TRUE means the message is used up and goes no
// further.
BOOL CUFileDialog::PreTranslateMessage(MSG* msg) {
    const WPARAM vk = msg->wParam;
    if (msg->message == WM_KEYDOWN) {
        if (m_nFocus == 5) {
            if (vk == VK_LEFT || vk == VK_HU_LIST_LEFT || vk == VK_HU_PREV) {
                // The list's own neighbours are fixed here: index 1, the up button, on one side
                // and index 2, page up, on the other.
                FocusIndex(IDC_FD_UP - IDC_FD_CLOSE);
                return TRUE;
            }
            if (vk == VK_RIGHT || vk == VK_HU_LIST_RIGHT || vk == VK_HU_NEXT) {
                FocusIndex(IDC_FD_PAGEUP - IDC_FD_CLOSE);
                return TRUE;
            }
            if (vk == VK_UP) {
                m_list.MoveSelUp(1);
                return TRUE;
            }
            if (vk == VK_DOWN) {
                m_list.MoveSelDown(1);
                return TRUE;
            }
            // The key-down is swallowed because these keys are handled on release below; the list
            // must not react to the press as well.
            if (vk == VK_RETURN || vk == VK_ESCAPE) return TRUE;
        } else {
            // The four arrow codes are consecutive, in the order left, up, right, down. From page
            // down (3), right leads to Play (4) by kArrows.
            if (vk >= VK_LEFT && vk <= VK_DOWN) {
                FocusIndex(m_arrowMap.GetNext(m_nFocus, static_cast<UINT>(vk)));
                return TRUE;
            }
            if (vk == VK_HU_PREV || vk == VK_HU_NEXT) {
                FocusIndex(m_ringMap.GetNext(m_nFocus, vk == VK_HU_PREV ? VK_LEFT : VK_RIGHT));
                return TRUE;
            }
        }
    } else if (msg->message == WM_KEYUP) {
        // Acting on release means that holding the key down does not enter one folder after
        // another.
        if (vk == VK_RETURN) {
            Choose();
            return TRUE;
        }
        if (vk == VK_ESCAPE) return TRUE;
        if (vk == VK_HU_HOME || vk == VK_HU_CLOSE) {
            EndDialog(IDCANCEL);
            return TRUE;
        }
    } else if (msg->message == 1258 && msg->hwnd == m_hWnd) {  // the mute changed
        // The indicator is drawn into m_edcBack and just its area copied out; the message then
        // still goes on to the base class.
        m_topBar.DrawSound(m_edcBack.m_hDC);
        ToWindow(CTopBar::kSoundRect);
    }
    return CDialog::PreTranslateMessage(msg);
}

// ---- timers: cards in and out, the clock ----

void CUFileDialog::OnTimer(UINT_PTR id) {
    if (id == TIMER_FD_CLOCK) {
        // The timer fires every second, but DrawClock returns TRUE only after the hour or minute
        // changed, so most ticks copy nothing.
        if (m_topBar.DrawClock(m_edcBack.m_hDC, FALSE)) ToWindow(CTopBar::kClockRect);
        return;
    }
    if (id != TIMER_FD_CHANGE || !m_hChangeNotify) return;
    // A timeout of zero only asks whether the root changed and returns at once, so the user
    // interface does not stall.
    if (::WaitForSingleObject(m_hChangeNotify, 0) != WAIT_OBJECT_0) return;
    // Stopped while the folder is listed again, and restarted at the end once the notification is
    // re-armed; without re-arming, the handle would not report the next change properly.
    KillTimer(TIMER_FD_CHANGE);
    // If the current folder has gone or has no entries, as after its card is removed, the browser
    // returns to the root. If the root is already shown, it is listed again; any other folder that
    // still has entries stays untouched.
    if (!HasEntries(CurrentFolder())) {
        ResetToRoot();
        ListFolder(TRUE);
    } else if (m_displayPath == u"\uFF3C") {
        ListFolder(TRUE);  // a card may have come in
    }
    ::FindNextChangeNotification(m_hChangeNotify);
    SetTimer(TIMER_FD_CHANGE, 300);
}
