// CSettingSetDeviceInfoDlg: the versions collected once, the list, its page buttons and scroll bar.
#include "setting/SettingSetDeviceInfoDlg.h"

#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/wstr.h"
#include "setting/SettingDefs.h"
#include "setting/VersionText.h"

using namespace setting;

namespace {

// Collects 24 version texts once, when the page opens, and shows them as 12 list rows of two
// entries each, six rows per screen. The position of a label here is the text index used
// throughout: CollectVersions fills m_texts by it, and CreateControls pairs label and value by it.
// The background has to be drawn first, because the buttons and the list are created on the back
// buffer's DC, and the texts must be collected before the rows are built. Afterwards m_nPage, 0 or
// 1, places the scroll thumb, and m_nFocus, 0 to 2, names the button holding the focus.
constexpr const WCHAR* kLabels[24] = {
    u"기기고유번호", u"타르보",   u"안전운행", u"트립컴퓨터", u"자동차정보", u"MICOM",      u"GPS",    u"비디오",
    u"오도라인+",    u"환경설정", u"Infocask", u"RAPIDGPS",   u"OS빌드",     u"맵",         u"유가정보", u"트립프로그램",
    u"OS",           u"DMB",      u"오디오",   u"사진앨범",   u"AV-IN",      u"런처",       u"TPEG",   u" ",
};

// Program files whose version resource is shown: text index, root, path below it.
struct ProgramSource {
    int text;
    const WCHAR* root;
    const WCHAR* path;
};
// Indexes 0 to 5, 11 to 14 and 16 are missing because CollectVersions fills them from other
// sources; 23 has no source at all. A new entry needs an index whose label in kLabels matches the
// program.
constexpr ProgramSource kPrograms[] = {
    {6, u"\\SDMMC", u"\\GPS\\GPS.exe"},
    {7, u"\\ResidentFlash", u"\\Movara\\Movara.exe"},
    {8, u"\\ResidentFlash", u"\\OdolinePlus\\OdolinePlus.exe"},
    {9, u"\\ResidentFlash", u"\\Setting\\Setting.exe"},
    {10, u"\\ResidentFlash", u"\\Infocask\\Infocask.exe"},
    {15, u"\\SDMMC", u"\\Infocask\\Trip\\Trip.exe"},
    {17, u"\\ResidentFlash", u"\\Telvisto\\Telvisto.exe"},
    {18, u"\\ResidentFlash", u"\\Sonelle\\Sonelle.exe"},
    {19, u"\\ResidentFlash", u"\\Photino\\Photino.exe"},
    {20, u"\\ResidentFlash", u"\\Camvista\\Camvista.exe"},
    {21, u"\\ResidentFlash", u"\\Launcher\\Launcher.exe"},
    {22, u"\\SDMMC", u"\\VxTP\\Trafficor.exe"},
};

constexpr COLORREF kLabelColour = 0x16191D;  // RGB(29, 25, 22)
constexpr COLORREF kValueColour = 0xF2F2F2;  // RGB(242, 242, 242)

}  // namespace

IMPLEMENT_DYNAMIC(CSettingSetDeviceInfoDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetDeviceInfoDlg, CSettingPageDlg)
    ON_WM_CLOSE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_CLOSE, IDC_PAGEDOWN, OnButton)
    ON_LBN_SELCHANGE(IDC_LIST, OnListSelChange)
END_MESSAGE_MAP()

CSettingSetDeviceInfoDlg::CSettingSetDeviceInfoDlg() : CSettingPageDlg(kTemplate) {}

// An index outside 0 to 23 gives a blank label instead of reading past the table.
LPCWSTR CSettingSetDeviceInfoDlg::Label(int i) { return i >= 0 && i < 24 ? kLabels[i] : u" "; }

// Each source writes into one shared buffer, and its success flag decides whether the text is
// kept. A source that fails costs only its own entry, and the others are still read.
void CSettingSetDeviceInfoDlg::CollectVersions(std::u16string (&texts)[24]) {
    WCHAR buf[260];
    // The reader runs while the arguments are evaluated, so buf is already filled when the lambda
    // body copies it. A failed read stores an empty text even if something was left in buf.
    auto take = [&](int i, BOOL ok) { texts[i] = ok ? std::u16string(buf) : std::u16string(); };
    for (auto& t : texts) t.clear();
    // The buffer is emptied before every read, so a reader that succeeds without writing cannot
    // show the previous entry's text.
    buf[0] = 0;
    take(0, CSettingManager::GetDeviceNumber(buf, 260));
    buf[0] = 0;
    take(1, CSettingManager::ReadAppVersion(u"\\SDMMC\\TARVO\\RES\\appversioninfo.bin", buf));
    buf[0] = 0;
    take(2, CSettingManager::ReadSafetyPointVersion(u"\\SDMMC\\mapdata\\point\\newguidepoint.mdc", buf));
    buf[0] = 0;
    take(3, GetTripComVer(buf, HKEY_CURRENT_USER, kKeyTripdial, u"TRIP_COM_VER"));
    buf[0] = 0;
    take(4, GetTripCarInfoVer(buf, HKEY_CURRENT_USER, kKeyTripdial, u"TRIP_COM_CarInfo"));
    buf[0] = 0;
    take(5, CSettingManager::GetMicomVersion(buf, 260));
    for (const ProgramSource& p : kPrograms) {
        buf[0] = 0;
        const std::u16string path = wce::Format(u"%s%s", p.root, p.path);
        take(p.text, CSettingManager::GetFileProductVersion(path.c_str(), buf));
    }
    buf[0] = 0;
    take(11, CSettingManager::ReadAgpsDate(u"\\DataFlash\\agpsdndate.bin", buf));
    buf[0] = 0;
    take(12, CSettingManager::ReadVersionText(u"\\ResidentFlash\\VersionVx.txt", buf, 260));
    buf[0] = 0;
    take(13, CSettingManager::ReadMapVersion(u"\\SDMMC\\mapdata\\MAPVER.TXT", buf));
    buf[0] = 0;
    take(14, CSettingManager::ReadOilDataVersion(u"\\SDMMC\\mapdata\\searchdb\\oildata.dat", buf, 260));
    WCHAR revision[8] = {};
    // The size passed here is in bytes, 16 for the eight characters, while the 260 given to the
    // readers above is the buffer's length in characters. When the value can't be read, text 16
    // stays empty and turns blank below.
    if (GetRegString(HKEY_LOCAL_MACHINE, kKeyPlatform, u"Revision", revision, sizeof revision))
        texts[16] = RevisionText(revision);
    // No text leaves here empty: failed reads and the sourceless text 23 become a single space.
    for (auto& t : texts)
        if (t.empty()) t = u" ";
}

BOOL CSettingSetDeviceInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceFullScreen(true, false);
    m_nPage = 0;
    for (auto& t : m_texts) t.clear();
    DrawBackground();
    // This has to come before CreateControls, which takes the row values from m_texts.
    CollectVersions(m_texts);
    CreateControls();
    // Index 1 is the page-up button, so the page opens with the focus there and not on the close
    // button.
    m_nFocus = 1;
    FocusBtn(m_btn[1]);
    return TRUE;
}

void CSettingSetDeviceInfoDlg::DrawBackground() {
    CreateBackBuffer(kPageBackground);
    HFONT title = Font(18);
    DrawTopBar(u"장치정보", title);
    m_edcSelBar.LoadFromFile((std::u16string(kCommonFolder) + u"List_Selectbox_Bg.png").c_str(), 16);
    DrawImage((std::u16string(kResFolder) + u"Info_List_Dot2_Length_Line.png").c_str(), 377, 95);
    const std::u16string row = std::u16string(kResFolder) + u"Info_List_Dot2_Width_Line.png";
    for (int y : {95, 150, 205, 260, 315, 370, 425}) DrawImage(row.c_str(), 47, y);
    CEDC box;
    // Without the image or the back buffer the value boxes are left out and the page is still
    // built.
    if (box.LoadFromFile((std::u16string(kResFolder) + u"Info_text_box.png").c_str(), 32) && m_edcBack.IsValid()) {
        const int h = box.Height();
        // A constant alpha of 255 leaves the transparency to the image's own alpha channel.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        for (int i = 0; i < 6; ++i)
            for (int x : {166, 491})
                ::AlphaBlend(m_edcBack.m_hDC, x, 105 + i * (h + 18), box.Width(), h, box.m_hDC, 0, 0, box.Width(), h,
                             blend);
    }
    HDC screen = ::GetDC(nullptr);
    m_edcTrack.CreateEDC(screen, 4, 330, 16);
    m_edcThumb.CreateEDC(screen, 4, 330, 16);
    ::ReleaseDC(nullptr, screen);
    m_edcTrack.FillSolidRect(0x5A5F64);  // RGB(100, 95, 90)
    m_edcThumb.FillSolidRect(0x000000);
    CreateIndicator(IDC_INDICATOR);
}

void CSettingSetDeviceInfoDlg::CreateControls() {
    m_hValueFont = Font(18);
    m_hLabelFont = Font(16);
    struct Spec {
        UINT id;
        const WCHAR* image;
        RECT rc;
        int size;
    } specs[3] = {{IDC_CLOSE, u"Top_Close_BT.png", {741, 7, 791, 57}, 50},
                  {IDC_PAGEUP, u"Control_Pageup_BT.png", {721, 120, 779, 178}, 58},
                  {IDC_PAGEDOWN, u"Control_Pagedown_BT.png", {721, 344, 779, 402}, 58}};
    // The order of specs fixes the button indexes: 0 close, 1 page up, 2 page down. MoveFocus and
    // OnButton rely on it through m_nFocus, and the ids must stay consecutive for the message
    // map's range.
    for (int i = 0; i < 3; ++i) {
        const std::u16string path = std::u16string(kCommonFolder) + specs[i].image;
        AddImage(m_btn[i], path.c_str(), RECT{0, 0, specs[i].size, specs[i].size}, 4);
        ApplyStateSkins(m_btn[i]);
        m_btn[i].Create(0, &specs[i].rc, this, specs[i].id, m_edcBack.m_hDC);
        m_btn[i].ShowWindow(SW_SHOW);
    }
    // The columns alternate label and value, with bounds relative to the list's left edge at 47.
    for (LCCOLUMN col : {LCCOLUMN{LCT_TEXT, 18, 113, 0}, LCCOLUMN{LCT_TEXT, 126, 313, 0}, LCCOLUMN{LCT_TEXT, 343, 438, 0},
                         LCCOLUMN{LCT_TEXT, 451, 638, 0}})
        m_list.InsertColumn(&col);
    LISTCTRLINFO info;
    // If the selection image did not load, the list gets a null pointer instead of an invalid
    // surface.
    info.pSelEDC = m_edcSelBar.IsValid() ? m_edcSelBar.m_pEDC : nullptr;
    info.nSelDrawMode = DRAWMODE_BITBLT;
    info.nSkinStretch = STRETCH_HORZ;
    info.rcSel.SetRect(0, 0, 656, 55);
    info.rcSel.dwTag = 1;
    // Row rectangles are relative to the list: row 0 covers 0 to 55 and row 5 covers 275 to 330.
    for (int r = 0; r < 6; ++r) info.rcRows[r].SetRect(0, 55 * r, 656, 55 * r + 55);
    info.nRows = 6;
    m_list.SetListCtrlInfo(&info);
    m_list.SetListFont(m_hValueFont);
    RECT rc{47, 95, 703, 427};
    m_list.Create(WS_CHILD | WS_VISIBLE, &rc, this, IDC_LIST, m_edcBack.m_hDC);
    // One list row carries entry j on the left and entry 12 + j on the right. Row 3, for example,
    // shows texts 3 and 15.
    for (int j = 0; j < 12; ++j) {
        LCSUBITEM sub[4];
        // The -1 entries stand at the label cells, which read labels instead, so they are never
        // used as an index.
        const int texts[4] = {-1, j, -1, 12 + j};
        const WCHAR* labels[2] = {kLabels[j], kLabels[12 + j]};
        for (int k = 0; k < 4; ++k) {
            const bool label = k % 2 == 0;
            sub[k].uFormat = DT_VCENTER | DT_SINGLELINE;
            sub[k].crSelected = 0xFFFFFF;
            sub[k].crMarked = 0xFFFFFF;
            sub[k].bOwned = TRUE;
            if (label) {
                sub[k].pszText = labels[k / 2];
                sub[k].crNormal = kLabelColour;
                sub[k].hFont = m_hLabelFont;
            } else {
                // A blank label gets a blank value.
                const bool blank = wcscmp(labels[k / 2], u" ") == 0;
                sub[k].pszText = blank ? u" " : m_texts[texts[k]].c_str();
                sub[k].crNormal = kValueColour;
            }
        }
        m_list.AddItem(sub, 4);
    }
    m_list.SetCurSel(0, LCD_NONE, FALSE, FALSE);
    m_list.UpdateList(TRUE, TRUE);
    // FALSE draws into the back buffer only, without copying to the window.
    DrawScrollBar(FALSE);
}

// The whole track is repainted first, which erases the thumb's old position. The thumb is half of
// the 330-pixel track, so it starts at 96 on page 0 and at 96 + 165 = 261 on page 1.
void CSettingSetDeviceInfoDlg::DrawScrollBar(BOOL show) {
    if (!m_edcBack.IsValid()) return;
    HDC dc = m_edcBack.m_hDC;
    if (m_edcTrack.IsValid()) ::BitBlt(dc, 703, 96, 4, 330, m_edcTrack.m_hDC, 0, 0, SRCCOPY);
    if (m_edcThumb.IsValid()) ::StretchBlt(dc, 703, 96 + 165 * m_nPage, 4, 165, m_edcThumb.m_hDC, 0, 0, 4, 330, SRCCOPY);
    if (show == 1) CopyToWindow(RECT{703, 96, 707, 426});
}

void CSettingSetDeviceInfoDlg::OnClose() { Default(); }

void CSettingSetDeviceInfoDlg::OnButton(UINT id) {
    switch (id) {
        case IDC_CLOSE:
            OnOK();
            break;
        case IDC_PAGEUP:
            // The selection moves six rows and stops at the first: row 8 goes to 2, row 4 to 0.
            m_list.SetCurSel(std::max(0, m_list.GetCurSel() - 6), LCD_NONE, FALSE, TRUE);
            if (m_nPage > 0) --m_nPage;
            m_nFocus = 1;
            DrawScrollBar(TRUE);
            break;
        case IDC_PAGEDOWN:
            // The selection stops at the last row: with 12 rows, row 0 goes to 6 and row 8 to 11.
            m_list.SetCurSel(std::min(m_list.GetCount() - 1, m_list.GetCurSel() + 6), LCD_NONE, FALSE, TRUE);
            // The page number stops at 1, because 12 rows at six per screen make two pages. More
            // rows would need another limit here and another thumb height in DrawScrollBar.
            if (m_nPage <= 0) ++m_nPage;
            m_nFocus = 2;
            DrawScrollBar(TRUE);
            break;
        default:
            break;
    }
}

// A selection change in the list puts the focus back on the current button, so the focus mark
// stays with the buttons.
void CSettingSetDeviceInfoDlg::OnListSelChange() { FocusBtn(m_btn[m_nFocus]); }

// Up and down step through the three buttons and wrap: up from 0 gives 2, down from 2 gives 0.
// Left and right also arrive here but change no index; they only renew the focus on the current
// button.
void CSettingSetDeviceInfoDlg::MoveFocus(UINT key) {
    if (key == VK_UP || key == 215) m_nFocus = m_nFocus - 1 < 0 ? 2 : m_nFocus - 1;
    else if (key == VK_DOWN || key == 216) m_nFocus = m_nFocus + 1 > 2 ? 0 : m_nFocus + 1;
    FocusBtn(m_btn[m_nFocus]);
}

BOOL CSettingSetDeviceInfoDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const UINT key = static_cast<UINT>(msg->wParam);
        // Enter is consumed before CDialog can apply its own key handling to it.
        if (key == 13) return TRUE;
        if ((key >= VK_LEFT && key <= VK_DOWN) || key == 215 || key == 216) {
            MoveFocus(key);
            return TRUE;
        }
    } else if (msg->message == WM_KEYUP && (msg->wParam == 209 || msg->wParam == 214)) {
        OnOK();
        return TRUE;
    }
    FollowMute(msg);
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
