// CSettingWnd: the options page's drawing, buttons, keys and stored values.
#include "players/video/SettingWnd.h"

#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/registry/registry.h"
#include "players/common/SkinImage.h"
#include "players/video/MainFrame.h"
#include "players/video/PlayLogic.h"

namespace {
// Returns a new string by value; used as a call argument, it lives until that call has ended.
std::u16string Opt(const char16_t* f) { return std::u16string(kImageFolder) + u"Option\\" + f; }

// rc is in page coordinates, while markRc and textRc count from the button's own corner: button
// 1002 starts at x 194 and its mark at 10, so the mark lies at 204 on the page.
struct ButtonDef {
    UINT id;
    RECT rc;
    int style;        // 0 push, 1 check, 2 radio
    int mark;         // 0 none, 1 radio mark, 2 check mark, 3 picture
    const char16_t* picture;
    RECT markRc;
    const char16_t* text;
    RECT textRc;
};
// The order is a rule: entry i must have id 1001 + i. The same index picks the button in m_btn, in
// LoadSettings and in m_nFocusIndex, so 1006 is m_btn[5]. A row put in the middle shifts them all.
const ButtonDef kButtons[9] = {
    {1001, {738, 12, 788, 62}, 0, 3, u"Top_Close_BT.png", {0, 0, 50, 50}, nullptr, {}},
    {1002, {194, 102, 346, 157}, 2, 1, nullptr, {10, 7, 50, 47}, u"\uC0AC\uC6A9 \uD568", {54, 6, 141, 46}},
    {1003, {346, 102, 522, 157}, 2, 1, nullptr, {10, 7, 50, 47}, u"\uC0AC\uC6A9 \uC548 \uD568", {54, 6, 161, 46}},
    {1004, {197, 186, 281, 239}, 0, 3, u"Options_Pre_Btn.png", {25, 11, 56, 42}, nullptr, {}},
    {1005, {432, 186, 516, 239}, 0, 3, u"Options_Next_Btn.png", {28, 11, 59, 42}, nullptr, {}},
    {1006, {539, 192, 639, 240}, 1, 2, nullptr, {10, 7, 44, 40}, u"\uAD75\uAC8C", {44, 6, 85, 39}},
    {1007, {197, 272, 281, 325}, 0, 3, u"Options_Pre_Btn.png", {25, 11, 56, 42}, nullptr, {}},
    {1008, {432, 272, 516, 325}, 0, 3, u"Options_Next_Btn.png", {28, 11, 59, 42}, nullptr, {}},
    {1009, {198, 363, 350, 409}, 1, 2, nullptr, {10, 7, 44, 40}, u"\uBC18\uBCF5\uC7AC\uC0DD", {44, 6, 137, 37}},
};

// Integer division drops the fraction: 17 points at 96 dpi give 17 * 96 / 72 = 22 pixels. The
// minus sign follows the GDI custom of asking for character height, not cell height.
HFONT PointFont(int points) { return hu::ui::MakeFont(-(points * hu::ui::ScreenDpiY() / 72), FW_NORMAL, 2); }

// y is the middle row and x2 is still painted. With y 210 and width 33 the rows run from 194 to
// 226; an even width puts its extra row above y.
void FillLine(HDC dc, int x1, int x2, int y, int width, COLORREF colour) {
    RECT r{x1, y - width / 2, x2 + 1, y - width / 2 + width};
    HBRUSH b = ::CreateSolidBrush(colour);
    ::FillRect(dc, &r, b);
    ::DeleteObject(b);
}
}  // namespace

BEGIN_MESSAGE_MAP(CSettingWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CLOSE()
    ON_CONTROL_RANGE(BN_CLICKED, 1001, 1009, OnButtonClicked)
END_MESSAGE_MAP()

CSettingWnd::~CSettingWnd() {
    // The buttons point into the kept pictures: they go first.
    for (CUBtn& b : m_btn) b.DestroyWindow();
    // OnClose may have destroyed the window already, hence the test.
    if (m_hWnd) CWnd::DestroyWindow();
    Release();
}

BOOL CSettingWnd::Create(CWnd* parent) {
    // OnCreate runs inside this call, so the page is drawn, its buttons exist and the settings are
    // loaded before Create returns.
    if (!CWnd::Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, RECT{0, 0, 800, 480},
                      parent, IDW_SETTING))
        return FALSE;
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 800, 480, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    return TRUE;
}

// The order matters: the fonts are used by the two Create steps, the buttons are given the DC of
// the finished background, LoadSettings sets checks on existing buttons, and DrawValues prints
// what LoadSettings put into the frame.
int CSettingWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    m_nFocusIndex = 0;
    m_hLabelFont = PointFont(17);
    m_hBtnFont = PointFont(15);
    m_hValueFont = PointFont(18);
    CreateBackground();
    CreateButtons();
    LoadSettings();
    DrawValues();
    return 0;
}

// Paints the parts that don't change into m_edcBack once. DrawValues later repaints just the two
// value fields on the same surface.
void CSettingWnd::CreateBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    // Without a surface the page stays unpainted; DrawValues and OnPaint make the same test.
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    m_edcBack.FillSolidRect(0x000000);
    // One surface serves for each picture in turn. A picture that fails to load is left out and
    // the rest is still drawn.
    CEDC img;
    if (skinimg::Load(img, Opt(u"Options_Bg.png")))
        EGDILib::StretchBlt(b, 0, 0, 800, 480, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_NINE, 13,
                            FALSE);
    if (skinimg::Load(img, Opt(u"Options_Title_Video.png"))) skinimg::BlendScaled(b, 33, 30, 165, 23, img);
    // These are the corners of buttons 1004, 1005, 1007 and 1008, and 84 x 53 is their size. The
    // plates belong to the page and the buttons add the arrows, so moving such a button in
    // kButtons means moving its plate here.
    if (skinimg::Load(img, Opt(u"Options_Btn_Bg.png")))
        for (POINT p : {POINT{197, 186}, POINT{432, 186}, POINT{197, 272}, POINT{432, 272}})
            EGDILib::StretchBlt(b, p.x, p.y, 84, 53, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ,
                                12, TRUE);
    auto pixelLine = [&](RECT r, COLORREF c) { m_edcBack.FillSolidRect(&r, c); };
    // A dark and a lighter line side by side look like a groove; the row separators below are made
    // the same way.
    pixelLine(RECT{178, 82, 179, 428}, 0x231D19);
    pixelLine(RECT{179, 82, 180, 428}, 0x564A41);
    // Five separators enclose four rows, 86 pixels apart. The bullets (120, 206, ...) and labels
    // (112, 198, ...) keep the same step, so a changed row height has to be carried through all
    // three lists and kButtons.
    for (int y : {82, 168, 254, 340, 426}) {
        pixelLine(RECT{30, y, 770, y + 1}, 0x231D19);
        pixelLine(RECT{30, y + 1, 770, y + 2}, 0x564A41);
    }
    if (skinimg::Load(img, Opt(u"Options_TextFoint.png")))
        for (int y : {120, 206, 292, 378}) skinimg::BlendScaled(b, 55, y, 12, 12, img);
    // The old font is kept to be put back at the end, since GDI can't properly delete a font that
    // is still selected. The text colour is a COLORREF with red in the low byte, so 0x004EFF is
    // orange.
    HGDIOBJ old = m_hLabelFont ? ::SelectObject(b, m_hLabelFont) : nullptr;
    ::SetBkMode(b, TRANSPARENT);
    ::SetTextColor(b, 0x004EFF);
    struct Label {
        const char16_t* text;
        RECT rc;
    } labels[] = {
        {u"\uC790\uB9C9", {75, 112, 167, 137}},
        {u"\uC790\uB9C9\uD06C\uAE30", {75, 198, 167, 223}},
        {u"\uC790\uB9C9\uC2F1\uD06C", {75, 284, 167, 309}},
        {u"\uC7AC\uC0DD\uC635\uC158", {75, 370, 167, 395}},
    };
    for (auto& l : labels) ::DrawTextW(b, l.text, -1, &l.rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (old) ::SelectObject(b, old);
}

void CSettingWnd::CreateButtons() {
    // The buttons get the addresses of these two surfaces, so they are members and must outlive
    // the buttons.
    skinimg::Load(m_edcSelect, Opt(u"Btn_select.png"));
    skinimg::Load(m_edcFocus, Opt(u"Btn_focus.png"));
    for (int i = 0; i < 9; ++i) {
        const ButtonDef& s = kButtons[i];
        CUBtn& b = m_btn[i];
        // With mark 3 the button has its own picture; marks 1 and 2 share the radio or check
        // picture file. The loaded pictures are kept in m_btnImages for as long as the buttons
        // need them.
        if (s.mark == 3) {
            skinimg::AddButtonImage(b, m_btnImages, Opt(s.picture), s.markRc);
        } else if (s.mark == 1 || s.mark == 2) {
            skinimg::AddButtonImage(b, m_btnImages, Opt(s.mark == 1 ? u"RadioBtn_tight.png" : u"Check-box_tight.png"),
                                    s.markRc);
        }
        if (s.text) {
            BTNTEXTITEM t{};
            t.pszText = s.text;
            t.rc = s.textRc;
            t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
            t.crText[0] = t.crText[3] = 0xFFFFFF;
            t.crText[1] = 0x000000;
            t.crText[2] = 0x808080;
            b.AddBtnText(&t);
            if (m_hBtnFont) b.SetBtnFont(m_hBtnFont);
        }
        // The close button gets neither the pressed nor the focus frame.
        if (s.id != 1001) {
            if (m_edcSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
            if (m_edcFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        }
        // Created last, when its pictures, text and frames are set; the background DC goes along,
        // so CreateBackground must have run.
        b.Create(s.style, &s.rc, this, s.id, m_edcBack.m_hDC);
    }
}

// Fills the frame's fields, not copies in the page, then sets the buttons to match. Without a
// frame nothing is loaded and no button is checked.
void CSettingWnd::LoadSettings() {
    if (!m_pFrame) return;
    CMainFrame& f = *m_pFrame;
    HKEY key = nullptr;
    // The key is opened just to learn whether it exists. These defaults hold only when the whole
    // key is missing, not when a single value is.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegMovara, 0, 0, &key) != ERROR_SUCCESS || !key) {
        f.m_nRepeat = 1;
        f.m_nSync = 0;
        f.m_nFontSize = 20;
        f.m_bBold = TRUE;
        f.m_bSubscriptUse = TRUE;
    } else {
        RegCloseKey(key);
        auto read = [](const char16_t* name) {
            // A value that ReadRegDWORD doesn't fill counts as 0, which means off for the
            // switches.
            DWORD v = 0;
            ReadRegDWORD(HKEY_LOCAL_MACHINE, &v, kRegMovara, name);
            return v;
        };
        f.m_nRepeat = static_cast<int>(read(u"Repeat"));
        // The cast brings back negative delays: a stored 0xFFFFFE0C becomes -500.
        f.m_nSync = static_cast<int>(read(u"Sync"));
        f.m_nFontSize = static_cast<int>(read(u"FontSize"));
        f.m_bBold = read(u"Bold") != 0;
        f.m_bSubscriptUse = read(u"SubscriptUse") != 0;
    }
    f.SetUseSubTitle(f.m_bSubscriptUse);
    // The two radio buttons are kept opposite by hand, here and in OnButton.
    m_btn[1].SetCheck(f.m_bSubscriptUse ? 1 : 0);
    m_btn[2].SetCheck(f.m_bSubscriptUse ? 0 : 1);
    m_btn[5].SetCheck(f.m_bBold ? 1 : 0);
    // Only the value 1 counts as repeat; any other number leaves the button unchecked.
    m_btn[8].SetCheck(f.m_nRepeat == 1 ? 1 : 0);
    m_btn[m_nFocusIndex].SetBtnFocus(TRUE);
}

// The values live in the frame, so a caller must change them there before it calls this.
void CSettingWnd::SaveSettings() {
    if (!m_pFrame) return;
    m_pFrame->WriteSettings();
}

// Call this after each change of size or delay: the texts are part of the background surface and
// don't follow the frame's fields by themselves.
void CSettingWnd::DrawValues() {
    if (!m_edcBack.IsValid() || !m_pFrame) return;
    HDC b = m_edcBack.m_hDC;
    // Filling the field first wipes the old text. The second fill is 2 pixels smaller on each
    // side, which leaves the darker one as an edge.
    for (int y : {210, 297}) {
        FillLine(b, 292, 421, y, 33, 0x838486);
        FillLine(b, 294, 419, y, 29, 0xD5D6D7);
    }
    // The clamp affects the shown text only; the frame's number stays as it is.
    m_strFontText.Format(u"%d pt", movara::ClampFontSize(m_pFrame->m_nFontSize));
    m_strSyncText = movara::SyncText(m_pFrame->m_nSync);
    HGDIOBJ old = m_hValueFont ? ::SelectObject(b, m_hValueFont) : nullptr;
    ::SetBkMode(b, TRANSPARENT);
    ::SetTextColor(b, 0x000000);
    RECT r1{299, 201, 414, 222}, r2{299, 288, 414, 309};
    ::DrawTextW(b, m_strFontText, -1, &r1, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::DrawTextW(b, m_strSyncText, -1, &r2, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) ::SelectObject(b, old);
    if (m_hWnd) Invalidate(FALSE);
}

void CSettingWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// TRUE tells Windows the background is done. OnPaint covers the whole page, so erasing would only
// make it flicker.
BOOL CSettingWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CSettingWnd::OnButtonClicked(UINT id) { OnButton(id); }

// Reached from taps and, for 1001, from ProcessKey.
void CSettingWnd::OnButton(UINT id) {
    if (!m_pFrame || id < 1001 || id > 1009) return;
    CMainFrame& f = *m_pFrame;
    switch (id) {
    case 1001:
        SaveSettings();
        // Posted, not sent, because this may run inside a button's click and OnClose destroys that
        // button; the click can end first. The parent's message is queued after it.
        PostMessage(WM_CLOSE);
        if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageW(parent, WM_SETTING_CLOSE, 0, 0);
        m_nFocusIndex = 0;
        return;
    case 1002:
        m_btn[1].SetCheck(1);
        m_btn[2].SetCheck(0);
        f.SetUseSubTitle(TRUE);
        break;
    case 1003:
        m_btn[1].SetCheck(0);
        m_btn[2].SetCheck(1);
        f.SetUseSubTitle(FALSE);
        break;
    case 1004: f.m_nFontSize = movara::StepFontSize(f.m_nFontSize, -1); DrawValues(); break;
    case 1005: f.m_nFontSize = movara::StepFontSize(f.m_nFontSize, +1); DrawValues(); break;
    case 1006: f.m_bBold = !f.m_bBold; break;
    case 1007: f.m_nSync = movara::StepSync(f.m_nSync, -500); DrawValues(); break;
    case 1008: f.m_nSync = movara::StepSync(f.m_nSync, +500); DrawValues(); break;
    // A stored number other than 0 or 1 becomes 1 at the first tap.
    case 1009: f.m_nRepeat = f.m_nRepeat == 1 ? 0 : 1; break;
    default: break;
    }
    // Each button but close, which has returned above, ends here: the change is stored and the
    // focus index follows the tap, so 1006 gives 5.
    SaveSettings();
    m_nFocusIndex = static_cast<int>(id - 1001);
}

// index must be 0 to 8; it isn't checked here.
void CSettingWnd::MoveFocus(int index) {
    m_nFocusIndex = index;
    m_btn[index].SetBtnFocus(TRUE);
}

int CSettingWnd::ProcessKey(const MSG* msg) {
    if (!msg) return 1;
    const UINT vk = static_cast<UINT>(msg->wParam);
    // Taken before the message type is looked at, so a key-up closes the page too; the focus keys
    // act on key-down only.
    if (vk == 209 || vk == 214) {
        OnButton(1001);
        return 1;
    }
    if (msg->message != WM_KEYDOWN) return 1;
    switch (vk) {
    // Left and right walk through the buttons in table order and wrap: left from 0 goes to 8,
    // right from 8 to 0.
    case VK_LEFT: case 215: MoveFocus(m_nFocusIndex == 0 ? 8 : m_nFocusIndex - 1); break;
    case VK_RIGHT: case 216: MoveFocus(m_nFocusIndex == 8 ? 0 : m_nFocusIndex + 1); break;
    case VK_UP: MoveFocus(movara::OptionsUp(m_nFocusIndex)); break;
    case VK_DOWN: MoveFocus(movara::OptionsDown(m_nFocusIndex)); break;
    default: break;
    }
    return 1;
}

// Can run twice, from OnClose and from the destructor; the fonts are set to null so that the
// second run skips them.
void CSettingWnd::Release() {
    m_edcBack.DeleteEDC();
    m_edcSelect.DeleteEDC();
    m_edcFocus.DeleteEDC();
    for (HFONT* f : {&m_hLabelFont, &m_hBtnFont, &m_hValueFont}) {
        if (*f) ::DeleteObject(*f);
        *f = nullptr;
    }
}

// The window goes first and takes its child buttons along, as they use the surfaces Release
// deletes.
void CSettingWnd::OnClose() {
    CWnd::DestroyWindow();
    Release();
}
