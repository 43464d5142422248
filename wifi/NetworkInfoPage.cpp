// The connection-information page: the connection tab, the device tab, and WM_WIFI_STATE.
#include "wifi/NetworkInfoPage.h"

#include <cstring>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ui/EGDILib.h"
#include "platform/core/codepage.h"
#include "platform/core/version.h"
#include "platform/core/wstr.h"
#include "wifi/MainFrame.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispTexts.h"
#include "wifi/PageDraw.h"
#include "wifi/WifiRegistry.h"

namespace {

// Shows the live connection on one tab and the adapter's hardware address with the program version
// on the other, both drawn onto a single off-screen surface that OnPaint copies to the window. Tab
// clicks and WM_WIFI_STATE messages change m_nTab or m_bUnavailable and then redraw, and each
// redraw reads the adapter again. The button ids run from 2000 in step with m_btn, so m_btn[i] has
// id 2000 + i, and m_nFocus is an index into the same array.
constexpr UINT IDC_INFO_CLOSE = 2000;
constexpr UINT IDC_INFO_TAB1 = 2001;
constexpr UINT IDC_INFO_TAB2 = 2002;
// The area below the tabs. Both tabs fill it before drawing, which wipes what the other one left.
constexpr RECT kPanel{30, 122, 770, 455};
constexpr COLORREF kLabel = RGB(199, 198, 197);
constexpr UINT kLeft = DT_LEFT | DT_VCENTER | DT_SINGLELINE;

// Same index as m_values: name, address mode, address and mask in the left column, then gateway,
// DNS 1 and DNS 2 in the right one.
const RECT kValueRects[7] = {{223, 191, 382, 217}, {223, 246, 382, 272}, {223, 301, 382, 327}, {223, 356, 382, 382},
                             {554, 191, 713, 217}, {554, 246, 713, 272}, {554, 301, 713, 327}};

std::u16string Ansi(const char* s, std::size_t max) { return wce::FromAnsi(std::string_view(s, ::strnlen(s, max))); }

}  // namespace

// The output is emptied first, so each FALSE return leaves a valid empty string, which
// DrawDeviceInfo relies on. The size counts characters and must be at least 1.
BOOL GetAllProductVersion(LPCWSTR path, WCHAR* out, int size) {
    out[0] = 0;
    DWORD handle = 0;
    const DWORD n = GetFileVersionInfoSizeW(path, &handle);
    if (!n) return FALSE;
    std::vector<BYTE> block(n);
    if (!GetFileVersionInfoW(path, handle, n, block.data())) return FALSE;
    WCHAR query[64];
    // Layout of one entry in the Translation block; the first entry is the one used.
    struct Translation {
        WORD language, codePage;
    }* tr = nullptr;
    UINT len = 0;
    // Language 0x0409 with code page 0x04b0 gives "\StringFileInfo\040904b0\ProductVersion". That
    // same path, US English in Unicode, is the fallback when the file lists no translation. The
    // finished path is 39 characters, well within the buffer.
    if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&tr), &len) && tr &&
        len >= sizeof(Translation))
        swprintf(query, u"\\StringFileInfo\\%04x%04x\\ProductVersion", tr->language, tr->codePage);
    else
        wcscpy(query, u"\\StringFileInfo\\040904b0\\ProductVersion");
    LPWSTR value = nullptr;
    // The value points into the block, so it must be copied out before the vector goes.
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<LPVOID*>(&value), &len) || !value) return FALSE;
    // wcsncpy adds no terminator when the text fills the space, so the last element is set by hand
    // below.
    wcsncpy(out, value, static_cast<std::size_t>(size - 1));
    out[size - 1] = 0;
    return TRUE;
}

// Bytes 00 1A 2B become "00.1A.2B": the dot goes before every byte but the first. It stops at 8
// bytes, the size of the address array in IP_ADAPTER_INFO, and a zero length gives an empty
// string.
std::u16string MacText(const BYTE* address, UINT length) {
    std::u16string text;
    for (UINT i = 0; i < length && i < 8; ++i) {
        WCHAR pair[4];
        swprintf(pair, u"%02X", address[i]);
        if (i) text += u'.';
        text += pair;
    }
    return text;
}

// A single range entry sends all three buttons to OnButton, so their ids must stay consecutive.
BEGIN_MESSAGE_MAP(CNetworkInfoPage, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_INFO_CLOSE, IDC_INFO_TAB2, OnButton)
    ON_MESSAGE(WM_WIFI_STATE, OnWifiState)
END_MESSAGE_MAP()

CNetworkInfoPage::CNetworkInfoPage(CMainFrame* parent) : CDialog(IDD_NETWORK_INFO, parent), m_pMain(parent) {}

CNetworkInfoPage::~CNetworkInfoPage() {
    if (m_hFont) ::DeleteObject(m_hFont);
}

// Order matters here: the surface and font come first because all drawing needs them, and the
// buttons are created before DrawConnectionValues, which refreshes those that already have a
// window.
BOOL CNetworkInfoPage::OnInitDialog() {
    CDialog::OnInitDialog();
    page::PlaceFullScreen(this);
    m_strMac.clear();
    m_hFont = page::Font(-18);
    HDC dc = ::GetDC(m_hWnd);
    m_edcPage.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edcPage.FillSolidRect(RGB(161, 161, 161));
    // The decoded background stays in m_edcBackCopy because DrawConnectionValues stretches it over
    // the page again at each redraw.
    if (m_edcBackCopy.LoadFromFile(page::Res(u"Popup_bg_full.png").c_str(), 32) && m_edcPage.IsValid())
        EGDILib::StretchBlt(m_edcPage.m_hDC, 0, 0, 800, 480, m_edcBackCopy.m_hDC, 0, 0, m_edcBackCopy.Width(),
                            m_edcBackCopy.Height(), SRCCOPY, STRETCH_HORZ, 0, TRUE);
    page::BlendFile(m_edcPage, u"Popup_Tap_bg.png", 30, 73);
    m_edcTabFocus.LoadFromFile(page::Res(u"wifi_Info_Tap_focus.png").c_str(), 32);
    DrawConnectionLabels();
    // In the order of the button ids. Static, so the path pointers handed to the buttons stay
    // valid after this method returns.
    static const std::u16string files[3] = {page::Res(u"Top_Close_BT.png"), page::Res(u"wifi_Info_Tap_01.png"),
                                            page::Res(u"wifi_Info_Tap_02.png")};
    const RECT rects[3] = {{738, 12, 788, 62}, {31, 74, 217, 120}, {243, 74, 429, 120}};
    for (int i = 0; i < 3; ++i) {
        BTNIMAGEITEM it{};
        it.bFromFile = TRUE;
        it.pszPath = files[i].c_str();
        it.nFrames = 4;
        // The close button is blended over the title area, while the tab images are copied as
        // opaque pictures.
        it.nDrawMode = i == 0 ? DRAWMODE_ALPHA : DRAWMODE_BITBLT;
        it.rc = i == 0 ? RECT{0, 0, 50, 50} : RECT{0, 0, 186, 46};
        m_btn[i].AddBtnImage(&it);
        if (i > 0 && m_edcTabFocus.IsValid()) m_btn[i].SetBtnEDC(UBE_FOCUS, &m_edcTabFocus, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        m_btn[i].Create(i == 0 ? 0 : 7, &rects[i], this, IDC_INFO_CLOSE + i, m_edcPage.m_hDC);
    }
    DrawConnectionValues();
    m_nFocus = 1;
    m_btn[1].SetCheck(TRUE);
    m_btn[1].SetBtnFocus(TRUE);
    return TRUE;
}

// Draws the empty form of the connection tab. Each contents box starts 11 pixels left of and 6
// above its value text, for example (212, 185) for the value at (223, 191), so the boxes and
// kValueRects have to move together.
void CNetworkInfoPage::DrawConnectionLabels() {
    m_edcPage.FillSolidRect(&kPanel, RGB(63, 69, 77));
    for (int y : {175, 230, 285, 340, 395}) page::BlendFile(m_edcPage, u"Popup_dot_line_horizon.png", 76, y);
    page::BlendFile(m_edcPage, u"Popup_dot_line_vertical.png", 406, 175);
    for (POINT p : {POINT{212, 185}, POINT{212, 240}, POINT{212, 295}, POINT{212, 350}, POINT{543, 185}, POINT{543, 240},
                    POINT{543, 295}})
        page::StretchFile(m_edcPage, u"wifi_Info_contentsbox.png", p.x, p.y, 180, 37, STRETCH_HORZ, 12);
    page::Text(m_edcPage, m_hFont, u"무선 랜 이름", RECT{101, 194, 207, 214}, kLabel, kLeft);
    page::Text(m_edcPage, m_hFont, u"IP 접속", RECT{101, 249, 207, 269}, kLabel, kLeft);
    page::Text(m_edcPage, m_hFont, u"IP 주소", RECT{101, 304, 207, 324}, kLabel, kLeft);
    page::Text(m_edcPage, m_hFont, u"서브넷", RECT{101, 359, 207, 379}, kLabel, kLeft);
    page::Text(m_edcPage, m_hFont, u"게이트웨이", RECT{432, 194, 533, 214}, kLabel, kLeft);
    page::Text(m_edcPage, m_hFont, u"DNS 1", RECT{432, 249, 538, 269}, kLabel, kLeft);
    page::Text(m_edcPage, m_hFont, u"DNS 2", RECT{432, 304, 538, 324}, kLabel, kLeft);
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Reads the seven values first and then rebuilds the whole page, title included, because the title
// carries the network name.
void CNetworkInfoPage::DrawConnectionValues() {
    // Cleared first, so a value that cannot be read now shows as blank and not as its previous
    // text.
    for (auto& v : m_values) v.clear();
    CWifiControl* wifi = m_pMain->WifiControl();
    // After state 2 nothing is read, so the values stay blank and the title gets an empty name.
    if (!m_bUnavailable && wifi) {
        WCHAR ssid[33] = {};
        if (GetNetworkName(ssid)) m_values[0] = ssid;
        if (const IP_ADAPTER_INFO* info = wifi->GetAdapterInfo()) {
            m_values[1] = info->DhcpEnabled ? u"DHCP" : u"고정 IP";
            m_values[2] = Ansi(info->IpAddressList.IpAddress.String, 16);
            m_values[3] = Ansi(info->IpAddressList.IpMask.String, 16);
            m_values[4] = Ansi(info->GatewayList.IpAddress.String, 16);
        }
        WCHAR dns1[20], dns2[20];
        if (wifi->GetNameServer(dns1, dns2)) {
            m_values[5] = dns1;
            m_values[6] = dns2[0] ? dns2 : u"0.0.0.0";
        }
    }
    const RECT title{30, 21, 660, 66};
    if (m_edcBackCopy.IsValid() && m_edcPage.IsValid())
        EGDILib::StretchBlt(m_edcPage.m_hDC, 0, 0, 800, 480, m_edcBackCopy.m_hDC, 0, 0, m_edcBackCopy.Width(),
                            m_edcBackCopy.Height(), SRCCOPY, STRETCH_HORZ, 0, TRUE);
    else
        m_edcPage.FillSolidRect(&title, RGB(161, 161, 161));
    // Only the title area was to be restored: the rest of the page is drawn again over it.
    page::BlendFile(m_edcPage, u"Popup_Tap_bg.png", 30, 73);
    DrawConnectionLabels();
    // The page beneath the buttons has just been redrawn, so each button that has a window is
    // refreshed as well.
    for (CUBtn& b : m_btn)
        if (b.m_hWnd) b.UpdateBtn(TRUE);
    WCHAR text[64];
    // A title longer than 63 characters is cut and still terminated.
    StringCchPrintfW(text, 64, nwtext::kInfoTitle, m_values[0].c_str());
    page::Text(m_edcPage, m_hFont, text, RECT{30, 21, 630, 45}, RGB(255, 255, 255), kLeft);
    for (int i = 0; i < 7; ++i)
        page::Text(m_edcPage, m_hFont, m_values[i].c_str(), kValueRects[i], RGB(255, 255, 255), kLeft);
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Redraws just the panel; the title and the tab strip keep what the last DrawConnectionValues left
// there.
void CNetworkInfoPage::DrawDeviceInfo() {
    m_edcPage.FillSolidRect(&kPanel, RGB(63, 69, 77));
    page::BlendFile(m_edcPage, u"Popup_dot_line_horizon.png", 76, 340);
    page::BlendFile(m_edcPage, u"Popup_dot_line_horizon.png", 76, 395);
    page::StretchFile(m_edcPage, u"wifi_Info_contentsbox.png", 227, 350, 471, 37, STRETCH_HORZ, 12);
    page::Text(m_edcPage, m_hFont, u"Wi-Fi Mac Address", RECT{76, 205, 728, 227}, kLabel, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    page::Text(m_edcPage, m_hFont, u"Netwisp", RECT{101, 359, 207, 379}, kLabel, kLeft);
    WCHAR version[64];
    // The result needs no check, since a failure leaves the text empty.
    GetAllProductVersion(kNetwispExe, version, 64);
    page::Text(m_edcPage, m_hFont, version, RECT{238, 359, 688, 379}, kLabel, kLeft);
    // Cleared first, so with no Wi-Fi control or no adapter the address line is empty.
    m_strMac.clear();
    if (CWifiControl* wifi = m_pMain->WifiControl())
        if (const IP_ADAPTER_INFO* info = wifi->GetAdapterInfo()) m_strMac = MacText(info->Address, info->AddressLength);
    page::Text(m_edcPage, m_hFont, m_strMac.c_str(), RECT{76, 243, 728, 269}, RGB(255, 255, 255),
               DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CNetworkInfoPage::Redraw() {
    if (m_nTab == 1) {
        DrawDeviceInfo();
    } else {
        DrawConnectionValues();
    }
}

// The two tabs work as a pair: checking one unchecks the other. Clicking the tab already open
// reads its values again.
void CNetworkInfoPage::OnButton(UINT id) {
    switch (id) {
    case IDC_INFO_CLOSE:
        m_nFocus = 0;
        OnOK();
        return;
    case IDC_INFO_TAB1:
        m_nTab = 0;
        m_nFocus = 1;
        m_btn[1].SetCheck(TRUE);
        m_btn[2].SetCheck(FALSE);
        DrawConnectionValues();
        break;
    case IDC_INFO_TAB2:
        m_nTab = 1;
        m_nFocus = 2;
        m_btn[1].SetCheck(FALSE);
        m_btn[2].SetCheck(TRUE);
        DrawDeviceInfo();
        break;
    default: break;
    }
}

// States other than 1 and 2 are ignored. The flag is stored even while the device tab is open, and
// takes effect when the connection tab is next drawn.
LRESULT CNetworkInfoPage::OnWifiState(WPARAM wParam, LPARAM) {
    if (wParam != 1 && wParam != 2) return 0;
    m_bUnavailable = wParam == 2 ? 1 : 0;
    Redraw();
    return 0;
}

// Left and right move through the three buttons and wrap: left from 0 goes to 2, right from 2 goes
// to 0. Up and down are swallowed.
BOOL CNetworkInfoPage::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
        case VK_LEFT:
        case VK_NW_LEFT2: m_nFocus = m_nFocus == 0 ? 2 : m_nFocus - 1; break;
        case VK_RIGHT:
        case VK_NW_RIGHT2: m_nFocus = m_nFocus == 2 ? 0 : m_nFocus + 1; break;
        case VK_UP:
        case VK_DOWN: return TRUE;
        default: break;
        }
        // Runs for every other key press too, so the focus is back on the tracked button before a
        // key such as Enter is handled.
        m_btn[m_nFocus].SetBtnFocus(TRUE);
        return CDialog::PreTranslateMessage(msg);
    }
    if (msg->message == WM_KEYUP && (msg->wParam == VK_NW_CLOSE || msg->wParam == VK_NW_CLOSE2)) {
        OnOK();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CNetworkInfoPage::OnPaint() { page::Paint(m_hWnd, m_edcPage); }
// OnPaint covers the whole page, so erasing it first would only cause flicker.
BOOL CNetworkInfoPage::OnEraseBkgnd(CDC*) { return TRUE; }
