// CSoundEffectDlg: its background, preset buttons, key grid and the stored choice.
#include "players/dmb/player/SoundEffectDlg.h"

#include <algorithm>
#include <string>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/registry/registry.h"
#include "players/common/SkinImage.h"

namespace {
// Runs a pop-up with six presets and a confirm button and keeps the chosen number in the registry.
// OnInitDialog reads the stored number, then makes the fonts, the background and the buttons, in
// that order because each step uses the earlier ones. Arrow keys only move the focus through
// SoundEffectGridMove, a click changes m_nSel, and only the confirm button writes it. The buttons
// draw from pictures the dialog owns, so on the way out they are destroyed before FreeDrawing.
const std::u16string kCommon = u"\\ResidentFlash\\Common\\";
const std::u16string kImages = u"\\ResidentFlash\\Telvisto\\Images\\";
const WCHAR kKey[] = u"Software\\Vantelric\\Telvisto";
const WCHAR* const kPresets[6] = {u"표준", u"뉴스", u"영화", u"스포츠", u"음악", u"드라마"};
// Columns are 152 apart and rows 80. The index is row * 3 + column, the same number that m_grid
// holds and the registry stores.
constexpr POINT kPresetAt[6] = {{77, 88}, {229, 88}, {381, 88}, {77, 168}, {229, 168}, {381, 168}};

// Registers an empty template once per id, so a second dialog finds the first one's. Its size is
// provisional: OnInitDialog sets 560 x 340 pixels.
void EnsureTemplate(UINT id) {
    if (AfxFindDialogTemplate(id)) return;
    AfxDlgTemplate t;
    t.cx = 186;
    t.cy = 113;
    t.style = WS_POPUP;
    AfxRegisterDialogTemplate(id, t);
}

HFONT Font(LONG height) {
    return hu::ui::MakeFont(height, FW_NORMAL);
}
}  // namespace

// Left and right walk the presets in reading order, with the confirm row as a single stop between
// the last and the first. Up and down keep the column and wrap: from preset 4 at row 1, column 1,
// down gives row 2, which is confirm, and down again gives preset 1.
void SoundEffectGridMove(UINT key, int* row, int* col) {
    int& r = *row;
    int& c = *col;
    switch (key) {
    case VK_LEFT:
        if (r == 2) {
            r = 1, c = 2;
        } else if (c == 0) {
            // At the left edge the walk goes to the end of the row above: preset 3 leads to preset
            // 2, and preset 0 wraps to the confirm row.
            c = 2;
            r = r == 0 ? 2 : r - 1;
        } else {
            --c;
        }
        break;
    case VK_RIGHT:
        if (r == 2) {
            r = 0, c = 0;
        } else if (c == 2) {
            c = 0;
            r = r + 1;  // from row 1 to the confirm row
        } else {
            ++c;
        }
        break;
    case VK_UP: r = r == 0 ? 2 : r - 1; break;
    case VK_DOWN: r = r == 2 ? 0 : r + 1; break;
    default: break;
    }
}

int ReadSndEffect() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD v = 0, type = 0, size = sizeof v;
    // The type is checked as well, because a value of another type that fits in four bytes would
    // also be read successfully.
    if (RegQueryValueExW(key, u"SndEffect", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        v = 0;
    RegCloseKey(key);
    // The registry is outside input: an unknown preset selects the first.
    return v <= 5 ? static_cast<int>(v) : 0;
}

BEGIN_MESSAGE_MAP(CSoundEffectDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSoundEffectDlg::CSoundEffectDlg(CWnd* parent) : CDialog(IDD_TDMB_SOUNDEFFECT, parent) {
    EnsureTemplate(IDD_TDMB_SOUNDEFFECT);
}

CSoundEffectDlg::~CSoundEffectDlg() {
    // Also without a window: the button lets go of its image items, which point into the pictures.
    for (CUBtn& b : m_btn) b.DestroyWindow();
    FreeDrawing();
}

BOOL CSoundEffectDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetWindowPos(m_hWnd, nullptr, 120, 70, 560, 340, SWP_SHOWWINDOW | SWP_NOZORDER);
    SetWindowText(u"SoundEffectDlg");
    m_nSel = ReadSndEffect();
    m_hFontItem = Font(-18);
    m_hFontOk = Font(-27);
    m_hFontTitle = Font(-20);
    DrawBackground();
    CreateButtons();
    // Puts the keyboard position on the stored preset: 4 gives row 1, column 1.
    m_nRow = m_nSel / 3;
    m_nCol = m_nSel % 3;
    m_btn[m_nSel].SetBtnFocus(TRUE);
    m_btn[m_nSel].SetCheck(1);
    // FALSE keeps the dialog manager from setting the default focus over the one just given to the
    // button.
    return FALSE;
}

void CSoundEffectDlg::DrawBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 560, 340);
    ::ReleaseDC(m_hWnd, dc);
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    // Filling everything first and then the inside from 4, 4 to 556, 336 leaves a border 4 pixels
    // wide.
    m_edcBack.FillSolidRect(0x000041FF);
    RECT inner{4, 4, 556, 336};
    m_edcBack.FillSolidRect(&inner, 0x00393029);
    CEDC img;
    if (skinimg::Load(img, kCommon + u"Popup_Btn_Bg.png"))
        EGDILib::StretchBlt(b, 18, 257, 524, 62, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, 2, 2, FALSE);
    if (skinimg::Load(img, kImages + u"Options_TextFoint.png")) skinimg::Blend(b, 39, 32, img);
    HGDIOBJ old = m_hFontTitle ? ::SelectObject(b, m_hFontTitle) : nullptr;
    ::SetBkMode(b, TRANSPARENT);
    ::SetTextColor(b, 0x00004EFF);
    RECT title{61, 23, 323, 51};
    ::DrawTextW(b, u"음향 모드", -1, &title, DT_VCENTER | DT_SINGLELINE);
    if (old) ::SelectObject(b, old);
}

void CSoundEffectDlg::CreateButtons() {
    // A picture that does not load is left out by the IsValid tests below, and the button simply
    // goes without that state.
    skinimg::Load(m_edcBtnSelect, kCommon + u"Btn_select.png", 32);
    skinimg::Load(m_edcBottomPress, kCommon + u"Bottom_Press_Bg.png", 16);
    skinimg::Load(m_edcBtnFocus, kCommon + u"Btn_focus.png", 32);
    skinimg::Load(m_edcBottomFocus, kCommon + u"Bottom_focus.png", 32);
    skinimg::Load(m_edcRadio, kImages + u"RadioBtn_tight.png", 32);
    for (int i = 0; i < 6; ++i) {
        CUBtn& b = m_btn[i];
        BTNTEXTITEM t{};
        t.pszText = kPresets[i];
        t.rc = RECT{54, 6, 141, 46};
        t.uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = t.crText[2] = t.crText[3] = 0xFFFFFF;
        t.crText[1] = 0x00808080;
        b.AddBtnText(&t);
        b.SetBtnFont(m_hFontItem);
        if (m_edcRadio.IsValid()) {
            BTNIMAGEITEM it{};
            it.pEDC = m_edcRadio.m_pEDC;
            // The picture's 40 x 40 frames, centred in the 45 x 45 box at 5, 5 (a blend may not read
            // past the picture).
            const int fw = m_edcRadio.Width(), fh = std::min(m_edcRadio.Width(), m_edcRadio.Height());
            // The frames are stacked and as high as the picture is wide: 40 x 160 gives four. The
            // inner max avoids a division by zero, the outer one keeps at least one frame. With 40
            // x 40 the box below runs from 7 to 47 both ways.
            it.nFrames = std::max(1, m_edcRadio.Height() / std::max(1, fh));
            it.nDrawMode = 4;
            it.rc = RECT{5 + (45 - fw) / 2, 5 + (45 - fh) / 2, 5 + (45 - fw) / 2 + fw, 5 + (45 - fh) / 2 + fh};
            b.AddBtnImage(&it);
        }
        if (m_edcBtnSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcBtnSelect, 4, 1, 10);
        if (m_edcBtnFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcBtnFocus, 4, 1, 10);
        const RECT rc{kPresetAt[i].x, kPresetAt[i].y, kPresetAt[i].x + 120, kPresetAt[i].y + 50};
        // The ids run on from IDC_SND_FIRST, which lets OnCommand get the preset by subtraction:
        // 1503 is preset 3.
        b.Create(2, &rc, this, IDC_SND_FIRST + i, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    }
    CUBtn& ok = m_btn[6];
    BTNTEXTITEM t{};
    t.pszText = u"확인";
    t.rc = RECT{0, 0, 524, 62};
    t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    t.crText[0] = t.crText[3] = 0xFFFFFF;
    t.crText[1] = 0x000000;
    t.crText[2] = 0x808080;
    ok.AddBtnText(&t);
    ok.SetBtnFont(m_hFontOk);
    if (m_edcBottomPress.IsValid()) ok.SetBtnEDC(UBE_PRESSED, &m_edcBottomPress, 4, 1, 2);
    if (m_edcBottomFocus.IsValid()) ok.SetBtnEDC(UBE_FOCUS, &m_edcBottomFocus, 4, 1, 10);
    const RECT rc{18, 257, 542, 319};
    ok.Create(0, &rc, this, IDC_SND_OK, m_edcBack.m_hDC);
    ok.ShowWindow(SW_SHOW);
}

BOOL CSoundEffectDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED && id >= IDC_SND_FIRST && id <= IDC_SND_LAST) {
        // Makes the six behave as a radio group: the clicked one is checked and the other five are
        // cleared.
        for (int i = 0; i < 6; ++i) m_btn[i].SetCheck(IDC_SND_FIRST + static_cast<UINT>(i) == id ? 1 : 0);
        m_nSel = static_cast<int>(id - IDC_SND_FIRST);
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_SND_OK) {
        HKEY key = nullptr;
        // If the key cannot be opened or created, the choice is not stored, but the dialog still
        // closes.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            const DWORD v = static_cast<DWORD>(m_nSel);
            RegSetValueExW(key, u"SndEffect", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
            // Forces the change to storage now instead of leaving it to the system's lazy write.
            RegFlushKey(HKEY_LOCAL_MACHINE);
            RegCloseKey(key);
        }
        OnOK();
        return TRUE;
    }
    if (id >= IDC_SND_FIRST && id <= IDC_SND_OK + 1) return TRUE;  // 1507 and the focus notices: nothing
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CSoundEffectDlg::PreTranslateMessage(MSG* msg) {
    // Caught before the dialog's own keyboard handling, which would otherwise move the focus its
    // own way. VK_LEFT to VK_DOWN are the consecutive codes 37 to 40.
    if (msg->message == WM_KEYDOWN && msg->wParam >= VK_LEFT && msg->wParam <= VK_DOWN) {
        const int before = FocusIndex();
        SoundEffectGridMove(static_cast<UINT>(msg->wParam), &m_nRow, &m_nCol);
        if (FocusIndex() != before && m_btn[before].m_hWnd) m_btn[before].SetBtnFocus(FALSE);
        if (m_btn[FocusIndex()].m_hWnd) m_btn[FocusIndex()].SetBtnFocus(TRUE);
        return TRUE;
    }
    // Closes without storing: m_nSel is written only in the confirm branch of OnCommand.
    if (msg->message == WM_KEYUP && msg->wParam == 0xD1) OnOK();
    return CDialog::PreTranslateMessage(msg);
}

// Runs from OnOK and again from the destructor; the nulled font handles make the second pass
// harmless.
void CSoundEffectDlg::FreeDrawing() {
    for (CEDC* e : {&m_edcBack, &m_edcBtnSelect, &m_edcBottomPress, &m_edcBtnFocus, &m_edcBottomFocus, &m_edcRadio})
        e->DeleteEDC();
    for (HFONT* f : {&m_hFontItem, &m_hFontOk, &m_hFontTitle}) {
        if (*f) ::DeleteObject(*f);
        *f = nullptr;
    }
}

void CSoundEffectDlg::OnOK() {
    // The buttons draw from the pictures freed here: they go first.
    // Also without a window: the button lets go of its image items, which point into the pictures.
    for (CUBtn& b : m_btn) b.DestroyWindow();
    FreeDrawing();
    CDialog::OnOK();
}

void CSoundEffectDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 560, 340, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CSoundEffectDlg::OnEraseBkgnd(CDC*) { return TRUE; }
