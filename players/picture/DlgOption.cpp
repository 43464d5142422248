// CDlgOption: its background, rows, buttons, the registry values it steps and its keys.
#include "players/picture/DlgOption.h"

#include <string_view>

#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/registry/registry.h"
#include "players/common/SkinImage.h"
#include "players/picture/PhotinoDefs.h"
#include "players/picture/PhotinoLogic.h"
#include "players/picture/Settings.h"

namespace {
std::u16string Common(const char16_t* f) { return std::u16string(kCommonFolder) + f; }
std::u16string Res(const char16_t* f) { return std::u16string(kResFolder) + f; }

// {left, up, right, down} of the ten buttons (index id - 300).
constexpr int kArrowMap[10][4] = {{1, 9, 9, 1}, {2, 0, 2, 3}, {1, 0, 1, 4}, {4, 1, 4, 5}, {3, 2, 3, 6},
                                  {6, 3, 6, 7}, {5, 4, 5, 8}, {8, 5, 8, 9}, {7, 6, 7, 9}, {8, 8, 0, 0}};
constexpr int kRowStep = 81;

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

// A row's label in its box; a label wider than the box (this face draws wider than the device's)
// is drawn a point smaller at a time until it fits, rather than cut at the box's edge.
void DrawFittedLabel(HDC dc, const WCHAR* text, RECT box) {
    const int len = static_cast<int>(std::u16string_view(text).size()), width = box.right - box.left;
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text, len, &size);
    HGDIOBJ original = nullptr;
    HFONT smaller = nullptr;
    for (int points = 15; size.cx > width && points >= 9; --points) {
        HFONT next = hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * points / 72), FW_NORMAL);
        if (!next) break;
        HGDIOBJ prev = ::SelectObject(dc, next);
        if (!original) original = prev;
        if (smaller) ::DeleteObject(smaller);
        smaller = next;
        ::GetTextExtentPoint32W(dc, text, len, &size);
    }
    ::DrawTextW(dc, text, -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (smaller) {
        ::SelectObject(dc, original);
        ::DeleteObject(smaller);
    }
}

}  // namespace

IMPLEMENT_DYNAMIC(CDlgOption, CDialog)

BEGIN_MESSAGE_MAP(CDlgOption, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_CONTROL_RANGE(BN_CLICKED, 300, 309, OnButton)
    ON_CONTROL_RANGE(BN_SETFOCUS, 300, 309, OnBtnSetFocus)
END_MESSAGE_MAP()

CDlgOption::CDlgOption(CWnd* parent) : CDialog(IDD_OPTION, parent) {
    for (const auto& k : kArrowMap) m_keyMap.AddItem(k[0], k[1], k[2], k[3]);
    for (int i = 0; i < 10; ++i) m_ringMap.AddItem((i + 9) % 10, 0, (i + 1) % 10, 0);
}

// The buttons draw from the background, the skins and the font: they go first.
CDlgOption::~CDlgOption() {
    for (CUBtn& b : m_btn) b.DestroyWindow();
    if (m_hFont) ::DeleteObject(m_hFont);
}

BOOL CDlgOption::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 800, 480, 0);
    m_hFont = hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * 16 / 72), FW_NORMAL);
    DrawBackground();
    CreateButtons();
    // Stored values come in clamped to their rows (the registry is outside input).
    PhotinoSettings s;
    ReadOptions(&s);
    m_values[0] = s.slideShowTime;
    m_values[1] = s.displayRatio;
    m_values[2] = s.imageRotate;
    m_values[3] = s.slideShowEffect;
    m_btn[9].SetCheck(ReadHelpView() == 1 ? 1 : 0);
    for (int k = 0; k < 4; ++k) DrawValue(k, FALSE);
    FocusIndex(0);
    return FALSE;
}

void CDlgOption::DrawBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 800, 480, 16);
    m_edcValueBox.CreateEDC(dc, 169, 33, 16);
    ::ReleaseDC(m_hWnd, dc);
    if (!m_edcBack.IsValid()) return;
    HDC b = m_edcBack.m_hDC;
    m_edcBack.FillSolidRect(kAlbumGrey);
    CEDC img;
    if (skinimg::Load(img, Res(u"Options_bg.png")))
        EGDILib::StretchBlt(b, 0, 0, 800, 480, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_NINE, 14,
                            FALSE);
    if (skinimg::Load(img, Res(u"Options_Title_Photoalbum.png"))) skinimg::Blend(b, 33, 30, img);
    for (int y0 : {86, 167, 248, 329, 410}) {
        Line(b, 30, y0 - 1, 770, y0 - 1, 0x231D19);
        Line(b, 30, y0, 770, y0, 0x564A41);
    }
    Line(b, 238, 85, 238, 414, 0x414A56);
    Line(b, 239, 85, 239, 414, 0x191D23);
    CEDC bullet, valueBg;
    skinimg::Load(bullet, Res(u"Options_TextFoint.png"));
    skinimg::Load(valueBg, Res(u"Options_Btn_Bg.png"));
    HGDIOBJ old = m_hFont ? ::SelectObject(b, m_hFont) : nullptr;
    ::SetBkMode(b, TRANSPARENT);
    ::SetTextColor(b, 0x004EFF);
    for (int k = 0; k < 4; ++k) {
        const int dy = kRowStep * k;
        skinimg::Blend(b, 55, 120 + dy, bullet);
        RECT label{75, 110 + dy, 219, 143 + dy};
        DrawFittedLabel(b, photino::kOptionRows[k].label, label);
        skinimg::Blend(b, 257, 100 + dy, valueBg);
        skinimg::Blend(b, 532, 100 + dy, valueBg);
    }
    if (old) ::SelectObject(b, old);
    if (m_edcValueBox.IsValid()) {
        m_edcValueBox.FillSolidRect(0xD7D6D6);
        HPEN pen = ::CreatePen(PS_SOLID, 1, 0x868483);
        HGDIOBJ oldPen = ::SelectObject(m_edcValueBox.m_hDC, pen);
        for (const RECT& r : {RECT{0, 0, 168, 32}, RECT{1, 1, 167, 31}}) {
            const POINT pts[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
            ::Polyline(m_edcValueBox.m_hDC, pts, 5);
        }
        ::SelectObject(m_edcValueBox.m_hDC, oldPen);
        ::DeleteObject(pen);
    }
    skinimg::Load(m_edcSelect, Common(u"Btn_Select.png"));
    skinimg::Load(m_edcFocus, Common(u"Btn_Focus.png"));
}

void CDlgOption::CreateButtons() {
    struct Spec {
        RECT rc;
        std::u16string image;
        RECT box;
    };
    std::vector<Spec> specs;
    specs.push_back({RECT{738, 12, 788, 62}, Common(u"Top_Close_BT.png"), RECT{0, 0, 50, 50}});
    for (int k = 0; k < 4; ++k) {
        const int dy = kRowStep * k;
        specs.push_back({RECT{257, 100 + dy, 341, 153 + dy}, Res(u"Options_Pre_Btn.png"), RECT{25, 12, 81, 55}});
        specs.push_back({RECT{532, 100 + dy, 616, 153 + dy}, Res(u"Options_Next_Btn.png"), RECT{28, 12, 87, 55}});
    }
    for (int i = 0; i < 9; ++i) {
        CUBtn& b = m_btn[i];
        skinimg::AddButtonImage(b, m_btnImages, specs[i].image, specs[i].box);
        if (i > 0) {
            if (m_edcSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
            if (m_edcFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        }
        b.Create(0, &specs[i].rc, this, 300 + i, m_edcBack.m_hDC);
    }
    CUBtn& check = m_btn[9];
    skinimg::AddButtonImage(check, m_btnImages, Common(u"Check-box_tight.png"), RECT{7, 7, 41, 41});
    BTNTEXTITEM t{};
    t.pszText = kTextTipView;
    t.rc = RECT{46, 0, 140, 49};
    t.uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    for (auto& c : t.crText) c = 0xAAADB0;
    check.AddBtnText(&t);
    check.SetBtnFont(m_hFont);
    if (m_edcSelect.IsValid()) check.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    if (m_edcFocus.IsValid()) check.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    RECT rc{612, 415, 760, 463};
    check.Create(1, &rc, this, 309, m_edcBack.m_hDC);
}

void CDlgOption::DrawValue(int row, BOOL show) {
    if (row < 0 || row > 3 || !m_edcBack.IsValid()) return;
    const int top = 109 + kRowStep * row;
    if (m_edcValueBox.IsValid()) m_edcBack.BitBlt(352, top, 169, 33, &m_edcValueBox, 0, 0, SRCCOPY);
    const DWORD v = photino::ClampOption(row, m_values[row]);
    HDC b = m_edcBack.m_hDC;
    HGDIOBJ old = m_hFont ? ::SelectObject(b, m_hFont) : nullptr;
    ::SetBkMode(b, TRANSPARENT);
    ::SetTextColor(b, 0x000000);
    RECT rc{352, top, 521, top + 33};
    ::DrawTextW(b, photino::kOptionRows[row].values[v], -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) ::SelectObject(b, old);
    if (show && m_hWnd) {
        HDC dc = ::GetDC(m_hWnd);
        ::BitBlt(dc, 352, top, 169, 33, b, 352, top, SRCCOPY);
        ::ReleaseDC(m_hWnd, dc);
    }
}

void CDlgOption::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CDlgOption::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgOption::OnButton(UINT id) {
    if (id == 300) {
        ::RegFlushKey(HKEY_LOCAL_MACHINE);
        EndDialog(IDOK);
        return;
    }
    if (id == 309) {
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, kValHelpView, m_btn[9].GetCheck() ? 1 : 0);
        return;
    }
    const int row = static_cast<int>(id - 301) / 2;
    const bool next = (id - 301) % 2 == 1;
    DWORD& v = m_values[row];
    v = photino::ClampOption(row, v);
    if (next ? v >= photino::kOptionRows[row].last : v == 0) return;
    v = next ? v + 1 : v - 1;
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, photino::kOptionRows[row].valueName, v);
    DrawValue(row, TRUE);
}

void CDlgOption::OnBtnSetFocus(UINT id) { m_nFocus = static_cast<int>(id) - 300; }

void CDlgOption::FocusIndex(int index) {
    if (index < 0 || index > 9 || !m_btn[index].m_hWnd) return;
    m_nFocus = index;
    m_btn[index].SetBtnFocus(TRUE);
}

BOOL CDlgOption::PreTranslateMessage(MSG* msg) {
    const WPARAM vk = msg->wParam;
    if (msg->message == WM_KEYDOWN) {
        if (vk == VK_RETURN || vk == VK_ESCAPE) return TRUE;
        if (vk >= VK_LEFT && vk <= VK_DOWN) {
            FocusIndex(m_keyMap.GetNext(m_nFocus, static_cast<UINT>(vk)));
            return TRUE;
        }
        if (vk == VK_HU_PREV || vk == VK_HU_NEXT) {
            FocusIndex(m_ringMap.GetNext(m_nFocus, vk == VK_HU_PREV ? VK_LEFT : VK_RIGHT));
            return TRUE;
        }
    } else if (msg->message == WM_KEYUP) {
        if (vk == VK_RETURN || vk == VK_ESCAPE) return TRUE;
        if (vk == VK_HU_HOME) {
            EndDialog(IDOK);
            return TRUE;
        }
        if (vk == VK_HU_CLOSE) {
            EndDialog(IDCANCEL);
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}
