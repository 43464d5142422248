// The network detail page: its frame, the greyed radios and edits, and the fill from the profile.
#include "wifi/NetworkDetailPage.h"

#include <cstring>

#include "common/ui/EGDILib.h"
#include "platform/core/codepage.h"
#include "platform/core/wstr.h"
#include "wifi/MainFrame.h"
#include "wifi/NetwispDefs.h"
#include "wifi/PageDraw.h"

namespace {

// Shows one saved network profile read-only, on an off-screen page surface with child controls
// placed over it. OnInitDialog draws the frame and labels, creates the close button, radios and
// edits, blanks and disables the radios and edits, and then lets Fill set them from the profile.
// From then on painting just copies the surface to the window. Control ids tie the parts together:
// 3000 is the close button, 3001 to 3012 are the radios in m_btn[1] to m_btn[12], and 3013 to 3019
// are the edits.
constexpr UINT IDC_DETAIL_CLOSE = 3000;
constexpr COLORREF kOrange = RGB(255, 78, 0);
constexpr COLORREF kLabel = RGB(143, 147, 152);

// The point is the top left corner in page coordinates; every radio is 106 x 48.
struct RadioSpec {
    LPCWSTR label;
    POINT at;
};
// The order is fixed by the ids: entry i becomes control 3001 + i, and AuthRadio, EncRadio and
// Fill name radios by those ids. Six authentication modes come first, then four encryption kinds,
// then the two ways to get an address.
const RadioSpec kRadios[12] = {
    {u"개방", {117, 173}}, {u"WPA", {225, 173}}, {u"WPA2", {333, 173}}, {u"공유", {117, 222}},
    {u"PSK", {225, 222}},  {u"PSK2", {333, 222}}, {u"없음", {117, 285}}, {u"WEP", {307, 285}},
    {u"TKIP", {117, 334}}, {u"AES", {307, 334}}, {u"DHCP", {549, 107}}, {u"고정IP", {669, 107}},
};
// Authentication mode -> radio id (0 none), encryption status -> radio id.
UINT AuthRadio(ULONG mode) {
    // Mode 4, for instance, gives 3005, which is kRadios[4], "PSK". An unlisted mode gives 0,
    // which the caller must test before calling Radio(), since 0 would index far outside m_btn.
    switch (mode) {
    case 0: return 3001;
    case 3: return 3002;
    case 6: return 3003;
    case 1: return 3004;
    case 4: return 3005;
    case 7: return 3006;
    default: return 0;
    }
}
// Note that 1 selects the "none" radio (3007) and 0 selects WEP (3008), so a zero status does not
// mean an open network.
UINT EncRadio(ULONG privacy) {
    switch (privacy) {
    case 1: return 3007;
    case 0: return 3008;
    case 4: return 3009;
    case 6: return 3010;
    default: return 0;
    }
}

// The font value is a selector: 35 picks m_hFont35, any other value m_hFont20.
struct EditSpec {
    RECT rc;
    int font;
};
// Index order is name, key, address, mask, gateway, DNS 1, DNS 2. Fill writes by these indexes,
// and the control id is 3013 + index.
const EditSpec kEdits[7] = {{{116, 124, 432, 143}, 20}, {{124, 409, 432, 436}, 35}, {{559, 185, 773, 212}, 20},
                            {{559, 241, 773, 268}, 20}, {{559, 297, 773, 324}, 20}, {{559, 353, 773, 380}, 20},
                            {{559, 409, 773, 436}, 20}};

// The buffer fits the widest case exactly: four WORDs of five digits, three dots and the
// terminator make 24.
std::u16string Dotted(const WORD n[4]) {
    WCHAR text[24];
    swprintf(text, u"%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
    return text;
}

// strnlen stops at max, so a field that fills its array without a terminator is not read past its
// end.
std::u16string Ansi(const char* s, std::size_t max) { return wce::FromAnsi(std::string_view(s, ::strnlen(s, max))); }

}  // namespace

BEGIN_MESSAGE_MAP(CNetworkDetailPage, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_DETAIL_CLOSE, OnClose)
END_MESSAGE_MAP()

CNetworkDetailPage::CNetworkDetailPage(CMainFrame* parent) : CDialog(IDD_NETWORK_DETAIL, parent), m_pMain(parent) {}

// The edits and radios use these fonts while they are on screen, so the fonts are kept until the
// page object goes. A handle is null if OnInitDialog did not get as far as making it.
CNetworkDetailPage::~CNetworkDetailPage() {
    for (HFONT f : {m_hFont35, m_hFont20, m_hFont18, m_hFont16})
        if (f) ::DeleteObject(f);
}

BOOL CNetworkDetailPage::OnInitDialog() {
    CDialog::OnInitDialog();
    page::PlaceFullScreen(this);
    m_hFont35 = page::Font(-35);
    m_hFont20 = page::Font(-20);
    m_hFont18 = page::Font(-18);
    m_hFont16 = page::Font(-16);
    page::MakeBackground(m_hWnd, m_edcPage);
    if (HDC b = m_edcPage.m_hDC) {
        DrawLine(b, 30, 76, 770, 76, LINE_SOLID, 1, RGB(24, 28, 35), 0, 0);
        DrawLine(b, 31, 76, 771, 76, LINE_SOLID, 1, RGB(62, 72, 86), 0, 0);
        // A light column at 454 beside a dark one at 455 makes a grooved divider between the
        // security half and the address half.
        DrawLine(b, 454, 77, 454, 457, LINE_SOLID, 1, RGB(62, 72, 86), 0, 0);
        DrawLine(b, 455, 77, 455, 457, LINE_SOLID, 1, RGB(24, 28, 35), 0, 0);
    }
    const UINT left = DT_LEFT | DT_VCENTER | DT_SINGLELINE, right = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    page::Text(m_edcPage, m_hFont20, u"이름", RECT{48, 120, 108, 140}, kOrange, left);
    page::Text(m_edcPage, m_hFont20, u"인증", RECT{48, 188, 108, 208}, kOrange, left);
    page::Text(m_edcPage, m_hFont20, u"암호화", RECT{48, 298, 108, 318}, kOrange, left);
    page::Text(m_edcPage, m_hFont20, u"암호", RECT{48, 413, 108, 433}, kOrange, left);
    page::Text(m_edcPage, m_hFont20, u"IP 할당", RECT{490, 120, 550, 140}, kOrange, left);
    page::Text(m_edcPage, m_hFont16, u"IP", RECT{474, 189, 544, 208}, kLabel, right);
    page::Text(m_edcPage, m_hFont16, u"Subnet", RECT{474, 245, 544, 264}, kLabel, right);
    page::Text(m_edcPage, m_hFont16, u"Gateway", RECT{474, 301, 544, 320}, kLabel, right);
    page::Text(m_edcPage, m_hFont16, u"DNS 1", RECT{474, 357, 544, 376}, kLabel, right);
    page::Text(m_edcPage, m_hFont16, u"DNS 2", RECT{474, 413, 544, 432}, kLabel, right);
    // The radios below are given pointers to these two images, so the images are loaded before the
    // loop and held as members.
    m_edcRadio.LoadFromFile(page::Res(u"RadioBtn_tight.png").c_str(), 32);
    m_edcBtnFocus.LoadFromFile(page::Res(u"Btn_Focus_01.png").c_str(), 32);
    for (POINT p : {POINT{28, 124}, POINT{28, 192}, POINT{28, 302}, POINT{28, 417}, POINT{471, 124}})
        page::BlendFile(m_edcPage, u"Options_TextPoint.png", p.x, p.y);

    // Static, so the pointer put into the image item stays valid after this method returns.
    static const std::u16string closePath = page::Res(u"Top_Close_BT.png");
    {
        BTNIMAGEITEM it{};
        it.bFromFile = TRUE;
        it.pszPath = closePath.c_str();
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.rc = RECT{0, 0, 50, 50};
        m_btn[0].AddBtnImage(&it);
        RECT rc{738, 12, 788, 62};
        m_btn[0].Create(0, &rc, this, IDC_DETAIL_CLOSE, m_edcPage.m_hDC);
    }
    // Radio i goes to m_btn[1 + i] with id 3001 + i, which is what Radio() relies on when it
    // subtracts 3000. For i = 4 that is m_btn[5], id 3005.
    for (int i = 0; i < 12; ++i) {
        CUBtn& b = m_btn[1 + i];
        // If the image did not load, the radio is still created with its label alone.
        if (m_edcRadio.IsValid()) {
            BTNIMAGEITEM it{};
            it.pEDC = m_edcRadio.m_pEDC;
            it.nFrames = 4;
            it.nDrawMode = DRAWMODE_ALPHA;
            it.rc = RECT{4, 4, 44, 44};
            b.AddBtnImage(&it);
        }
        BTNTEXTITEM t{};
        t.pszText = kRadios[i].label;
        t.rc = RECT{53, 14, 106, 34};
        t.uFormat = 4;
        // One colour in all four slots keeps the label the same in each button state, greyed
        // included.
        t.crText[0] = t.crText[1] = t.crText[2] = t.crText[3] = kLabel;
        t.bOwned = TRUE;
        b.AddBtnText(&t);
        b.SetBtnFont(m_hFont18);
        if (m_edcBtnFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcBtnFocus, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        RECT rc{kRadios[i].at.x, kRadios[i].at.y, kRadios[i].at.x + 106, kRadios[i].at.y + 48};
        b.Create(2, &rc, this, 3001 + i, m_edcPage.m_hDC);
    }
    page::BlendFile(m_edcPage, u"Popup_TextInput_01.png", 121, 113);
    page::BlendFile(m_edcPage, u"Popup_TextInput_01.png", 121, 406);
    for (int i = 0; i < 7; ++i) {
        auto e = std::make_unique<CEdit>();
        // Edit 1 holds the key, and ES_PASSWORD makes it show mask characters whatever text Fill
        // gives it.
        e->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | (i == 1 ? ES_PASSWORD : 0), kEdits[i].rc, this,
                  3013 + i);
        e->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(kEdits[i].font == 35 ? m_hFont35 : m_hFont20), TRUE);
        m_edits[i] = std::move(e);
    }
    // Each box sits 3 pixels above and left of its address edit: the edit at (559, 185) gets its
    // box at (556, 182).
    for (int y : {182, 238, 294, 350, 406}) page::BlendFile(m_edcPage, u"Popup_TextInput_02.png", 556, y);
    // Fill sets check marks but does not clear any, so the radios and edits are reset here before
    // it runs. Disabled controls still accept SetCheck and SetWindowText from code.
    for (int i = 1; i <= 12; ++i) {
        m_btn[i].SetCheck(FALSE);
        m_btn[i].EnableBtn(FALSE);
    }
    for (auto& e : m_edits) {
        e->SetWindowText(u"");
        e->EnableWindow(FALSE);
    }
    Fill();
    m_btn[0].SetBtnFocus(TRUE);
    return TRUE;
}

// Writes the profile into the controls and the title. The title is drawn with a transparent
// background straight onto the page surface, so a second call would print over the first title.
// Without a profile the page stays blank.
void CNetworkDetailPage::Fill() {
    const APINFO* p = m_pMain->ProfileUnderView();
    if (!p) return;
    WCHAR ssid[33];
    GetSsidText(p, ssid);
    page::Text(m_edcPage, m_hFont18, ssid, RECT{30, 21, 630, 45}, RGB(255, 255, 255), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    m_edits[0]->SetWindowText(ssid);
    if (UINT id = AuthRadio(p->wzcConfig.AuthenticationMode)) Radio(id).SetCheck(TRUE);
    if (UINT id = EncRadio(p->wzcConfig.Privacy)) Radio(id).SetCheck(TRUE);
    // The key is kept as key material only: a keyed profile shows eight mask characters.
    WCHAR key[27] = {};
    // At most 26 characters are copied; the zeroed 27th element ends the string.
    for (int i = 0; i < 26 && p->userData.szKey[i]; ++i) key[i] = p->userData.szKey[i];
    // Reached when the profile has no key text of its own: the flag together with a non-zero
    // length shows that a key exists, and eight asterisks take its place.
    if (!key[0] && (p->wzcConfig.dwCtlFlags & WZCCTL_WEPK_PRESENT) && p->wzcConfig.KeyLength) wcscpy(key, u"********");
    m_edits[1]->SetWindowText(key);
    std::memset(key, 0, sizeof key);
    BOOL connected = FALSE, encrypted = FALSE;
    int bars = 0;
    WCHAR shown[33];
    // Of these results, the connected flag alone decides what follows.
    GetDisplayInfo(p, shown, &connected, &encrypted, &bars);
    CWifiControl* wifi = m_pMain->WifiControl();
    // Live adapter values win over stored ones. When not connected, a static profile shows its
    // stored addresses, and any other profile just marks DHCP and leaves the address edits empty.
    if (connected && wifi) {
        // With no adapter information neither address radio is marked, but the name servers are
        // still asked for below.
        if (const IP_ADAPTER_INFO* info = wifi->GetAdapterInfo()) {
            Radio(info->DhcpEnabled ? 3011 : 3012).SetCheck(TRUE);
            m_edits[2]->SetWindowText(Ansi(info->IpAddressList.IpAddress.String, 16).c_str());
            m_edits[3]->SetWindowText(Ansi(info->IpAddressList.IpMask.String, 16).c_str());
            m_edits[4]->SetWindowText(Ansi(info->GatewayList.IpAddress.String, 16).c_str());
        }
        WCHAR dns1[20], dns2[20];
        // The two buffers are not initialised, so they are read only after the call reports
        // success.
        if (wifi->GetNameServer(dns1, dns2)) {
            m_edits[5]->SetWindowText(dns1);
            m_edits[6]->SetWindowText(dns2);
        }
    } else if (p->userData.dwAddressMode == ADDRESS_MODE_STATIC) {
        Radio(3012).SetCheck(TRUE);
        const WORD* n[5] = {p->userData.wIpAddress, p->userData.wSubnetMask, p->userData.wGateway, p->userData.wDns1,
                            p->userData.wDns2};
        for (int i = 0; i < 5; ++i) m_edits[2 + i]->SetWindowText(Dotted(n[i]).c_str());
    } else {
        Radio(3011).SetCheck(TRUE);
    }
}

void CNetworkDetailPage::OnClose() { OnOK(); }

// Keeps the keyboard on the close button: any key press other than its own Enter is swallowed and
// puts the focus back there. The close keys act on release, because their key-down is swallowed
// too.
BOOL CNetworkDetailPage::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        // Enter is the close button's own (it has the focus, and clicks itself).
        if (msg->wParam == VK_RETURN && msg->hwnd == m_btn[0].m_hWnd) return FALSE;
        m_btn[0].SetBtnFocus(TRUE);
        return TRUE;
    }
    if (msg->message == WM_KEYUP && (msg->wParam == VK_NW_CLOSE || msg->wParam == VK_NW_CLOSE2)) {
        OnOK();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CNetworkDetailPage::OnPaint() { page::Paint(m_hWnd, m_edcPage); }
// TRUE tells Windows the background is done; OnPaint covers the whole page, so erasing first would
// only flicker.
BOOL CNetworkDetailPage::OnEraseBkgnd(CDC*) { return TRUE; }
