// COdolinePlus_Deamon_SparePopup_Dlg: the reminder's window image, drawn once, and its two buttons.
#include "vehiclelog/services/daemon/OdolinePlus_Deamon_SparePopup_Dlg.h"

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "platform/core/wstr.h"
#include "vehiclelog/services/daemon/DeamonDefs.h"
#include "vehiclelog/services/service_names.h"

namespace {

// Shows up to two pending reminders in a centred pop-up and lets the driver open the vehicle log
// or close it. OnInitDialog makes the fonts, draws the whole window into the memory image
// m_edcWindow, then creates the buttons over it; painting only copies that image. The reminder
// data must therefore be set before DoModal, since later changes are not drawn. The buttons end
// the modal run with IDOK or IDCANCEL, which the daemon's alarm check turns into 1 or 0.
constexpr COLORREF kBorder = 0x0041FF;
constexpr COLORREF kPanel = 0x393029;
constexpr COLORREF kButtonPlace = 0x39312B;
constexpr COLORREF kGridDark = 0x231C18;
constexpr COLORREF kGridLight = 0x56483E;
constexpr COLORREF kWhite = 0xFFFFFF;
// COLORREF keeps red in the low byte: 0x004EFF is red 255, green 78, blue 0.
constexpr COLORREF kOverrun = 0x004EFF;
// The texts are not cut at their rectangles: the face's cells are taller than some of them.
constexpr UINT kCentred = 5 | DT_NOCLIP;  // DT_CENTER | DT_VCENTER
constexpr UINT kRowText = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;

// The two buttons meet at x 288, each 262 wide and 63 high. The same rectangles place the drawn
// backgrounds and the button windows.
const RECT kRunRect{26, 266, 288, 329};
const RECT kCloseRect{288, 266, 550, 329};
// Each top lies 9 pixels below its row's upper grid line at 103 or 145, so these move together
// with DrawGrid.
const int kRowTop[2] = {112, 154};

// The index is the consumable's code, so the order must not change.
const WCHAR* const kConsumableNames[19] = {
    u"엔진오일관련", u"밋션오일",   u"점화플러그/케이블", u"타이밍벨트", u"구동벨트",     u"구동계",
    u"밧데리",       u"브레이크패드", u"냉각수",          u"브레이크오일", u"클러치디스크", u"에어컨가스",
    u"파워스티어링오일", u"에바크리닝", u"예열플러그",      u"타이어교환", u"항균필터",     u"연료필터",
    u"기타"};

// Points to pixels: 24 points at 96 dpi give 32.
HFONT PointFont(int points) { return hu::ui::MakeFont(points * hu::ui::ScreenDpiY() / 72, FW_NORMAL); }

// A null font leaves the DC's current one in use. The former font is put back so that ours is not
// selected when it is deleted.
void Text(HDC dc, HFONT font, const WCHAR* text, RECT rc, UINT format) {
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::DrawTextW(dc, text, -1, &rc, format);
    if (old) ::SelectObject(dc, old);
}

}  // namespace

BEGIN_MESSAGE_MAP(COdolinePlus_Deamon_SparePopup_Dlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_SPARE_RUN, OnRun)
    ON_BN_CLICKED(IDC_SPARE_CLOSE, OnCloseButton)
END_MESSAGE_MAP()

COdolinePlus_Deamon_SparePopup_Dlg::COdolinePlus_Deamon_SparePopup_Dlg(CWnd* parent)
    : CDialog(IDD_SPAREPOPUP_DLG, parent) {
    // The dialog template must be registered before DoModal looks for it; repeated calls register
    // nothing new.
    RegisterDeamonResources();
}

COdolinePlus_Deamon_SparePopup_Dlg::~COdolinePlus_Deamon_SparePopup_Dlg() {
    // ReleaseDrawing leaves the two button images alone, because the buttons were given their
    // addresses; they go last.
    ReleaseDrawing();
    m_edcSelect.DeleteEDC();
    m_edcFocus.DeleteEDC();
}

const WCHAR* COdolinePlus_Deamon_SparePopup_Dlg::ConsumableName(int code) {
    // Code 99 shares the last name, index 18. Other codes outside 0 to 18 give an empty string.
    if (code == 99) code = 18;
    return code >= 0 && code <= 18 ? kConsumableNames[code] : u"";
}

// Kind 0 is distance left, 1 is due now and 2 is overrun; any other kind reads as no value. With
// kind 0 and distance 500 the text is "약 500남음". The final copy is bounded by the caller's buffer
// size.
void COdolinePlus_Deamon_SparePopup_Dlg::StateText(const PendingReminder& p, WCHAR* out, int chars) {
    WCHAR text[64];
    switch (p.kind) {
    case 0: wsprintfW(text, u"약 %d남음", static_cast<int>(p.distance)); break;
    case 1: wsprintfW(text, u"정비 주기 도래"); break;
    case 2: wsprintfW(text, u"약 %d초과", static_cast<int>(p.distance)); break;
    default: wsprintfW(text, u"값 없음"); break;
    }
    StringCchPrintfW(out, static_cast<std::size_t>(chars), u"%s", text);
}

BOOL COdolinePlus_Deamon_SparePopup_Dlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    ::SetWindowPos(m_hWnd, HWND_TOP, x, y, kWidth, kHeight, SWP_SHOWWINDOW);
    SetForegroundWindow();
    // The order matters: the image needs the fonts, and the buttons take the finished image's DC.
    CreateFonts();
    DrawWindowImage();
    CreateButtons();
    // The first answer holds the focus mark from the start, as in the other pop-ups: without it no
    // button showed where Enter would go until one was touched.
    m_btnRun.SetBtnFocus(TRUE);
    // FALSE keeps the dialog manager from setting the focus itself.
    return FALSE;
}

void COdolinePlus_Deamon_SparePopup_Dlg::CreateFonts() {
    m_hFont24 = PointFont(24);
    m_hFont22 = PointFont(22);
    m_hFont20 = PointFont(20);
    m_hFont18 = PointFont(18);
}

void COdolinePlus_Deamon_SparePopup_Dlg::DrawWindowImage() {
    HDC screen = ::GetDC(m_hWnd);
    m_edcWindow.CreateEDC(screen, kWidth, kHeight);
    ::ReleaseDC(m_hWnd, screen);
    // Without an image nothing is drawn here and OnPaint copies nothing, but the buttons are still
    // created.
    if (!m_edcWindow.IsValid()) return;
    // Filled completely first; the inner fill then leaves a border 4 pixels wide.
    m_edcWindow.FillSolidRect(kBorder);
    RECT inner{4, 4, kWidth - 4, kHeight - 4};
    m_edcWindow.FillSolidRect(&inner, kPanel);
    DrawButtonPlaces();
    DrawGrid();
    DrawTexts();
}

void COdolinePlus_Deamon_SparePopup_Dlg::DrawButtonPlaces() {
    CEImage image;
    if (image.Load(vlogsvc::kPopupBtnBg)) {
        CEDC normal;
        if (normal.CreateEDC(m_edcWindow.m_hDC, image.m_ImageInfo.Width, image.m_ImageInfo.Height)) {
            // Laid under the picture so that any transparent parts show this colour.
            normal.FillSolidRect(kButtonPlace);
            image.Draw(normal.m_hDC, normal.GetRect());
            for (const RECT* r : {&kRunRect, &kCloseRect})
                EGDILib::StretchBlt(m_edcWindow.m_hDC, r->left, r->top, r->right - r->left, r->bottom - r->top,
                                    normal.m_hDC, 0, 0, normal.Width(), normal.Height(), SRCCOPY, STRETCH_HORZ, 2,
                                    FALSE);
        }
    }
    // This DC is needed only for the screen's colour depth. The loads run even when the background
    // picture is missing.
    HDC screen = ::GetDC(m_hWnd);
    m_edcSelect.LoadFromFile(vlogsvc::kPopupBtnSelect, ::GetDeviceCaps(screen, BITSPIXEL));
    m_edcFocus.LoadFromFile(vlogsvc::kPopupBtnFocus, 32);
    ::ReleaseDC(m_hWnd, screen);
}

void COdolinePlus_Deamon_SparePopup_Dlg::DrawGrid() {
    HDC dc = m_edcWindow.m_hDC;
    // Each rule is a dark line with a light one beside it, which looks engraved. Four horizontals
    // and three verticals make a heading and two rows in two columns. The verticals end at 188,
    // the light line under the last row.
    for (int y : {69, 103, 145, 187}) {
        DrawLine(dc, 89, y, 487, y, LINE_SOLID, 1, kGridDark, 0, 0);
        DrawLine(dc, 89, y + 1, 487, y + 1, LINE_SOLID, 1, kGridLight, 0, 0);
    }
    for (int x : {89, 287, 485}) {
        DrawLine(dc, x, 69, x, 188, LINE_SOLID, 1, kGridDark, 0, 0);
        DrawLine(dc, x + 1, 69, x + 1, 188, LINE_SOLID, 1, kGridLight, 0, 0);
    }
}

void COdolinePlus_Deamon_SparePopup_Dlg::DrawTexts() {
    HDC dc = m_edcWindow.m_hDC;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kWhite);
    Text(dc, m_hFont22, u"정비 주기 알림", RECT{4, 25, 568, 51}, kCentred);
    Text(dc, m_hFont20, u"안전한 운행을 위하여 상기 항목을 참고하시기 바랍니다.", RECT{4, 228, 568, 250}, kCentred);
    Text(dc, m_hFont18, u"항목명", RECT{91, 74, 287, 96}, kCentred);
    Text(dc, m_hFont18, u"정비주기", RECT{289, 74, 485, 96}, kCentred);
    // Without reminder data only the title, the headings and the advice are drawn.
    const int count = m_pSpareInfo ? m_pSpareInfo->PendingCount() : 0;
    // The table has room for two rows; further reminders appear only as a number below it.
    for (int row = 0; row < 2 && row < count; ++row) {
        const PendingReminder& p = m_pSpareInfo->Pending(row);
        const int y = kRowTop[row];
        WCHAR state[64];
        StateText(p, state, 64);
        // An overrun (or a state the table does not know) turns the text colour for the rest.
        if (p.kind != 0 && p.kind != 1) ::SetTextColor(dc, kOverrun);
        Text(dc, m_hFont18, state, RECT{297, y, 485, y + 22}, kRowText);
        Text(dc, m_hFont18, ConsumableName(p.code), RECT{99, y, 287, y + 22}, kRowText);
    }
    // With five pending, two are in the table and the line reads "외 3건".
    if (count >= 3) {
        WCHAR more[32];
        wsprintfW(more, u"외 %d건", count - 2);
        ::SetTextColor(dc, kOverrun);
        Text(dc, m_hFont20, more, RECT{4, 199, 572, 223}, kCentred);
    }
}

void COdolinePlus_Deamon_SparePopup_Dlg::CreateButtons() {
    struct Spec {
        CUBtn* btn;
        UINT id;
        const WCHAR* label;
        const RECT* rc;
    } specs[2] = {{&m_btnRun, IDC_SPARE_RUN, u"스마트 차계부 실행", &kRunRect},
                  {&m_btnClose, IDC_SPARE_CLOSE, u"닫기", &kCloseRect}};
    for (const Spec& s : specs) {
        BTNTEXTITEM t{};
        t.pszText = s.label;
        // Relative to the button, not the dialog: 0, 0, 262, 63 for both.
        t.rc = RECT{0, 0, s.rc->right - s.rc->left, s.rc->bottom - s.rc->top};
        t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = t.crText[1] = t.crText[3] = kWhite;
        t.crText[2] = 0x808080;
        t.bOwned = TRUE;
        s.btn->AddBtnText(&t);
        s.btn->SetBtnFont(m_hFont24);
        // A state whose image did not load is simply not given one.
        if (m_edcSelect.IsValid()) s.btn->SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        if (m_edcFocus.IsValid()) s.btn->SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        // Text, font and images are set before the window exists, and it is shown last.
        s.btn->Create(0, s.rc, this, s.id, m_edcWindow.m_hDC);
        s.btn->ShowWindow(SW_SHOW);
    }
}

void COdolinePlus_Deamon_SparePopup_Dlg::ReleaseDrawing() {
    // Posted, not sent: OnRun comes here from the button's own click, and that handler must return
    // before its window closes.
    for (CUBtn* b : {&m_btnRun, &m_btnClose})
        if (b->m_hWnd) b->PostMessage(WM_CLOSE);
    m_edcWindow.DeleteEDC();
    for (HFONT* f : {&m_hFont24, &m_hFont22, &m_hFont20, &m_hFont18}) {
        // Handles are cleared after deletion because this runs again in the destructor after OnRun
        // or OnClose.
        if (*f) ::DeleteObject(*f);
        *f = nullptr;
    }
}

void COdolinePlus_Deamon_SparePopup_Dlg::OnPaint() {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without an image; otherwise the area would stay invalid and
    // WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcWindow.IsValid()) ::BitBlt(dc, 0, 0, kWidth, kHeight, m_edcWindow.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, since the image covers the window; erasing first would
// flicker.
BOOL COdolinePlus_Deamon_SparePopup_Dlg::OnEraseBkgnd(CDC*) { return TRUE; }

void COdolinePlus_Deamon_SparePopup_Dlg::OnClose() {
    ReleaseDrawing();
    CDialog::OnClose();
}

void COdolinePlus_Deamon_SparePopup_Dlg::OnRun() {
    // EndDialog only marks the modal loop to end, so the window still exists while the drawing is
    // released.
    EndDialog(IDOK);
    ReleaseDrawing();
}

// The drawing is released later, by the destructor.
void COdolinePlus_Deamon_SparePopup_Dlg::OnCloseButton() { EndDialog(IDCANCEL); }
