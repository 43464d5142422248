// COdolinePlus_Deamon_GasPopupFrm: the question's window image, its buttons and keys.
#include "vehiclelog/services/gaspopup/OdolinePlus_Deamon_GasPopupFrm.h"

#include "common/ipc/messages.h"
#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "vehiclelog/services/service_names.h"

namespace {

// Draws the refuelling question once into a memory image and takes the answer from two buttons
// laid over it. OnCreate builds the image, then the buttons, which use its font and pictures, and
// then focuses OK; later painting is a plain copy. The arrow keys change m_nFocus, which also
// tells the frame which button gets the keyboard when the window gains focus. A click on OK is
// posted to the daemon, and either button frees the drawing objects and closes the window.
constexpr COLORREF kBorder = 0x0041FF;
constexpr COLORREF kPanel = 0x393029;
constexpr COLORREF kButtonPlace = 0x39312B;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr UINT kQuestionFormat = 8273;  // centred, word-wrapped, edit-control breaking
constexpr int kBtnWidth = (COdolinePlus_Deamon_GasPopupFrm::kWidth - 50) / 2;
constexpr int kBtnHeight = 63;
constexpr int kBtnTop = COdolinePlus_Deamon_GasPopupFrm::kHeight - 25 - kBtnHeight;
// (576 - 50) / 2 gives a width of 263, so the buttons span x 25 to 288 and 288 to 551. The literal
// 288 is 25 + 263 and has to follow any change of kWidth.
const RECT kBtnRect[2] = {{25, kBtnTop, 25 + kBtnWidth, kBtnTop + kBtnHeight},
                          {288, kBtnTop, 288 + kBtnWidth, kBtnTop + kBtnHeight}};
const WCHAR kQuestion[] = u"주유 정보를 입력 하시겠습니까?";
const WCHAR* const kLabels[2] = {u"취소", u"확인"};
// Same index order as kLabels, kBtnRect and m_btn. The ids run the other way (5002, 5001), so the
// message map's range starts at OK.
const UINT kIds[2] = {IDC_GASPOPUP_CANCEL, IDC_GASPOPUP_OK};

}  // namespace

BEGIN_MESSAGE_MAP(COdolinePlus_Deamon_GasPopupFrm, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CLOSE()
    ON_WM_SETFOCUS()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_GASPOPUP_OK, IDC_GASPOPUP_CANCEL, OnButton)
END_MESSAGE_MAP()

COdolinePlus_Deamon_GasPopupFrm::COdolinePlus_Deamon_GasPopupFrm() = default;

COdolinePlus_Deamon_GasPopupFrm::~COdolinePlus_Deamon_GasPopupFrm() {
    ReleaseDrawing();
    // The buttons were given the addresses of these two images, so ReleaseDrawing leaves them
    // alone and they last until the frame goes.
    m_edcSelect.DeleteEDC();
    m_edcFocus.DeleteEDC();
}

int COdolinePlus_Deamon_GasPopupFrm::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    SetWindowText(vlogsvc::kGasPopupName);
    ::SetWindowPos(m_hWnd, HWND_TOP, kLeft, kTop, kWidth, kHeight, 0);
    SetForegroundWindow();
    // The order matters: CreateButtons needs the font, the pictures and the window image made
    // here, and FocusButton needs the button windows.
    DrawBackground();
    CreateButtons();
    FocusButton(1);
    return 0;
}

void COdolinePlus_Deamon_GasPopupFrm::DrawBackground() {
    HDC screen = ::GetDC(m_hWnd);
    m_edcWindow.CreateEDC(screen, kWidth, kHeight);
    ::ReleaseDC(m_hWnd, screen);
    // Without the memory image there is no font and no button picture either; CreateButtons checks
    // the pictures, and OnPaint then copies nothing.
    if (!m_edcWindow.IsValid()) return;
    HDC dc = m_edcWindow.m_hDC;
    m_edcWindow.FillSolidRect(kBorder);
    RECT inner{4, 4, kWidth - 4, kHeight - 4};
    m_edcWindow.FillSolidRect(&inner, kPanel);
    ::SetTextColor(dc, kWhite);
    m_hFont = hu::ui::MakeFont(22 * hu::ui::ScreenDpiY() / 72, FW_NORMAL);
    HGDIOBJ old = m_hFont ? ::SelectObject(dc, m_hFont) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    // The rectangle reaches below the window; the question takes its top lines.
    RECT text{20, 63, 556, 386};
    ::DrawTextW(dc, kQuestion, -1, &text, kQuestionFormat);
    // The font must not stay selected in the DC, because ReleaseDrawing deletes it later.
    if (old) ::SelectObject(dc, old);

    CEImage image;
    if (image.Load(vlogsvc::kPopupBtnBg)) {
        CEDC normal;
        if (normal.CreateEDC(dc, image.m_ImageInfo.Width, image.m_ImageInfo.Height)) {
            normal.FillSolidRect(kButtonPlace);
            image.Draw(normal.m_hDC, normal.GetRect());
            for (const RECT& r : kBtnRect)
                EGDILib::StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, normal.m_hDC, 0, 0,
                                    normal.Width(), normal.Height(), SRCCOPY, STRETCH_HORZ, 2, FALSE);
        }
    }
    screen = ::GetDC(m_hWnd);
    m_edcSelect.LoadFromFile(vlogsvc::kPopupBtnSelect, ::GetDeviceCaps(screen, BITSPIXEL));
    m_edcFocus.LoadFromFile(vlogsvc::kPopupBtnFocus, 32);
    ::ReleaseDC(m_hWnd, screen);
}

void COdolinePlus_Deamon_GasPopupFrm::CreateButtons() {
    for (int i = 0; i < 2; ++i) {
        const RECT& r = kBtnRect[i];
        BTNTEXTITEM t{};
        t.pszText = kLabels[i];
        t.rc = RECT{0, 0, r.right - r.left, r.bottom - r.top};
        t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        t.crText[0] = t.crText[1] = t.crText[3] = kWhite;
        t.crText[2] = 0x808080;
        t.bOwned = TRUE;
        m_btn[i].AddBtnText(&t);
        m_btn[i].SetBtnFont(m_hFont);
        if (m_edcSelect.IsValid()) m_btn[i].SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        if (m_edcFocus.IsValid()) m_btn[i].SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        m_btn[i].Create(0, &r, this, kIds[i], m_edcWindow.m_hDC);
        m_btn[i].ShowWindow(SW_SHOW);
    }
}

void COdolinePlus_Deamon_GasPopupFrm::FocusButton(int index) {
    // The index is stored even if the button has no window yet, as when the frame gets the focus
    // before CreateButtons has run.
    m_nFocus = index;
    if (m_btn[index].m_hWnd) m_btn[index].SetBtnFocus(TRUE);
}

void COdolinePlus_Deamon_GasPopupFrm::ReleaseDrawing() {
    m_edcWindow.DeleteEDC();
    if (m_hFont) ::DeleteObject(m_hFont);
    // One answer can lead here from OnButton, OnClose and the destructor; the null keeps the font
    // from being deleted twice.
    m_hFont = nullptr;
}

void COdolinePlus_Deamon_GasPopupFrm::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcWindow.IsValid()) ::BitBlt(dc, 0, 0, kWidth, kHeight, m_edcWindow.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL COdolinePlus_Deamon_GasPopupFrm::OnEraseBkgnd(CDC*) { return TRUE; }

BOOL COdolinePlus_Deamon_GasPopupFrm::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP) return CFrameWnd::PreTranslateMessage(msg);
    const bool up = msg->message == WM_KEYUP;
    switch (msg->wParam) {
    case VK_RETURN:
        // A focused button has made Enter its own click already.
        return TRUE;
    case VK_LEFT: case VK_RIGHT: case 215: case 216:
        // Acting on the release means that a held key, which repeats its key-down message, moves
        // the focus once.
        if (!up) return FALSE;
        // With two buttons either direction is a swap: 1 becomes 0, and 0 becomes 1.
        FocusButton(1 - m_nFocus);
        return TRUE;
    case VK_UP: case VK_DOWN:
        if (!up) return FALSE;
        FocusButton(m_nFocus);
        return TRUE;
    default:
        return CFrameWnd::PreTranslateMessage(msg);
    }
}

void COdolinePlus_Deamon_GasPopupFrm::OnButton(UINT id) {
    if (id == IDC_GASPOPUP_OK)
        if (HWND deamon = ::FindWindowW(nullptr, vlogsvc::kDeamonName))
            ::PostMessageW(deamon, WM_ODOLINE_GAS_ACCEPTED, 1, 0);
    ReleaseDrawing();
    // Posted rather than sent, so the button's click handling returns before the window is
    // destroyed.
    PostMessage(WM_CLOSE);
}

void COdolinePlus_Deamon_GasPopupFrm::OnSetFocus(CWnd*) {
    // The frame passes the keyboard on to the button of the focus index (when activated, too).
    FocusButton(m_nFocus);
}

void COdolinePlus_Deamon_GasPopupFrm::OnClose() {
    ReleaseDrawing();
    CFrameWnd::OnClose();
}
