// The add-network page: its two tabs, radios and edits, the input panel, the keys, building the
// record and storing it.
#include "wifi/NetworkAddPage.h"

#include <cstring>
#include <vector>

#include "common/ui/EGDILib.h"
#include "platform/afx/vxsip/sip.h"
#include "platform/afx/vxsip/vxsipdll.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"
#include "wifi/FocusRules.h"
#include "wifi/KeyMaterial.h"
#include "wifi/MainFrame.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispLog.h"
#include "wifi/NetwispTexts.h"
#include "wifi/PageDraw.h"
#include "wifi/PopUpDlg.h"

namespace {

// Lets the user enter a network by hand and turns the entries into a saved APINFO. Clicks land in
// OnButton, which changes the mode fields, and UpdateRadioStates then derives checks and enabled
// controls from those fields. On leaving, SaveNetwork collects fields and edit texts through
// Entries, has BuildAddRecord check and convert them, and replaces or adds the profile in the
// saved list. Frames and labels are drawn into the off-screen m_edcPage, which OnPaint shows. Ids,
// button indexes and focus numbers are tied together by fixed offsets, so the order of the
// controls matters.
constexpr UINT IDC_ADD_CLOSE = 3100;
constexpr UINT IDC_ADD_TAB_SECURITY = 3101;
constexpr UINT IDC_ADD_TAB_IP = 3102;
constexpr UINT IDC_ADD_AUTO = 3103;
constexpr UINT IDC_ADD_MANUAL = 3104;
// The six authentication ids run from here to 3110 and the four encryption ids from 3111 to 3114;
// OnButton subtracts the first id to get the table index, so no other id may come between them.
// Button ids are also 3100 plus the index in m_btn: 3115 is m_btn[15].
constexpr UINT IDC_ADD_AUTH0 = 3105;
constexpr UINT IDC_ADD_ENC0 = 3111;
constexpr UINT IDC_ADD_DHCP = 3115;
constexpr UINT IDC_ADD_FIXED = 3116;
constexpr UINT IDC_EDIT_SSID = 3117;
constexpr UINT IDC_EDIT_KEY = 3118;
constexpr UINT IDC_EDIT_IP = 3119;
constexpr UINT IDC_EDIT_GATEWAY = 3123;
constexpr UINT IDC_ADD_HIDDEN = 3020;
constexpr RECT kPanel{30, 122, 770, 455};
constexpr COLORREF kOrange = RGB(255, 78, 0);
constexpr COLORREF kLabel = RGB(143, 147, 152);

// Indexed by m_nAuth, in the order of the radios from kRadios[2] on: index 4 is the radio PSK and
// gives WPAPSK.
const ULONG kAuthModes[6] = {Ndis802_11AuthModeOpen, Ndis802_11AuthModeWPA, Ndis802_11AuthModeWPA2,
                             Ndis802_11AuthModeShared, Ndis802_11AuthModeWPAPSK, Ndis802_11AuthModeWPA2PSK};
const ULONG kPrivacy[4] = {Ndis802_11WEPDisabled, Ndis802_11WEPEnabled, Ndis802_11Encryption2Enabled,
                           Ndis802_11Encryption3Enabled};

// One radio's label and place on the page; its position in kRadios also fixes its id and its index
// in m_btn.
struct RadioSpec {
    LPCWSTR label;
    RECT rc;
};
// Buttons 3..16.
const RadioSpec kRadios[14] = {
    {u"자동", {68, 384, 175, 432}},   {u"수동", {217, 384, 324, 432}},  {u"개방", {433, 182, 540, 230}},
    {u"WPA", {541, 182, 648, 230}},  {u"WPA2", {649, 182, 756, 230}},  {u"공유", {433, 231, 540, 279}},
    {u"PSK", {541, 231, 648, 279}},  {u"PSK2", {649, 231, 756, 279}},  {u"없음", {433, 333, 540, 381}},
    {u"WEP", {582, 333, 689, 381}},  {u"TKIP", {433, 384, 540, 432}},  {u"AES", {582, 384, 689, 432}},
    {u"DHCP", {68, 189, 175, 237}},  {u"고정IP", {197, 189, 304, 237}},
};

// The control rectangle rc lies inside frame, the box that DrawEditFrame paints around it into the
// page picture; tab is the m_nTab value under which the edit is visible.
struct EditSpec {
    UINT id;
    RECT rc, frame;
    int font;  // 20 or 35
    int tab;
};
// Rows must stay in id order, since id minus 3117 is the index here and in m_edits. The address
// rows run across the two columns: address, DNS 1, mask, DNS 2, gateway. Entries lists its fields
// in the same order, so 3121 is the mask.
const EditSpec kEdits[7] = {
    {3117, {88, 195, 365, 221}, {76, 190, 376, 223}, 20, 0},  {3118, {88, 296, 365, 318}, {76, 290, 376, 323}, 35, 0},
    {3119, {192, 266, 392, 288}, {180, 260, 400, 293}, 20, 1}, {3120, {515, 266, 715, 288}, {504, 260, 724, 293}, 20, 1},
    {3121, {192, 329, 392, 351}, {180, 323, 400, 356}, 20, 1}, {3122, {515, 329, 715, 351}, {504, 323, 724, 356}, 20, 1},
    {3123, {192, 392, 392, 414}, {180, 386, 400, 419}, 20, 1},
};

// The dot-separated parts of an address text (runs of dots as one separator).
std::vector<std::u16string> Parts(const WCHAR* text) {
    // A null text gives no parts, which IsValidIP then refuses. The text 10..0.0.1. gives 10, 0, 0
    // and 1: the empty pieces between the two dots and after the last one are not stored.
    std::vector<std::u16string> parts;
    std::u16string cur;
    for (const WCHAR* p = text; p && *p; ++p) {
        if (*p == u'.') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(*p);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// An address into four numbers; empty text is 0.0.0.0; FALSE when not valid or a part is above 255.
BOOL ParseAddress(const std::u16string& text, WORD out[4]) {
    std::memset(out, 0, 4 * sizeof(WORD));
    if (text.empty()) return TRUE;
    if (!IsValidIP(text.c_str())) return FALSE;
    auto parts = Parts(text.c_str());
    for (int i = 0; i < 4; ++i) {
        int v = 0;
        for (WCHAR c : parts[static_cast<std::size_t>(i)]) v = v * 10 + (c - u'0');
        if (v > 255) return FALSE;
        out[i] = static_cast<WORD>(v);
    }
    return TRUE;
}

}  // namespace

BOOL IsValidIP(const WCHAR* text) {
    auto parts = Parts(text);
    if (parts.size() != 4) return FALSE;
    for (const auto& p : parts) {
        if (p.empty() || p.size() > 3) return FALSE;
        for (WCHAR c : p)
            if (c < u'0' || c > u'9') return FALSE;
    }
    return TRUE;
}

// Checks and converts in one pass, so after FALSE out may be partly filled. The initial memset
// matters: szKey is not written here and stays empty, and under DHCP the addresses stay zero.
BOOL BuildAddRecord(const AddPageEntries& in, APINFO* out) {
    std::memset(out, 0, sizeof *out);
    WZC_WLAN_CONFIG& c = out->wzcConfig;
    c.Length = sizeof c;
    c.InfrastructureMode = Ndis802_11Infrastructure;
    c.AuthenticationMode = kAuthModes[in.authIndex >= 0 && in.authIndex < 6 ? in.authIndex : 0];
    c.Privacy = kPrivacy[in.encIndex >= 0 && in.encIndex < 4 ? in.encIndex : 0];
    out->userData.dwAddressMode = in.dhcp ? ADDRESS_MODE_DHCP : ADDRESS_MODE_STATIC;
    // Automatic overrides the two modes set just above, so radios chosen by hand earlier do not
    // count, and only the SSID is demanded.
    if (in.securityAuto) {
        c.AuthenticationMode = Ndis802_11AuthModeOpen;
        c.Privacy = Ndis802_11WEPDisabled;
        if (in.ssid.empty()) return FALSE;
    } else if (in.ssid.empty() || in.key.empty()) {
        return FALSE;
    }
    // The SSID's bytes are UTF-8, as every reader takes them; 32 bytes at most.
    const std::string ssid = wce::ToUtf8(in.ssid);
    // The limit counts bytes, not characters: a Hangul syllable takes 3 bytes in UTF-8, so ten fit
    // with 30 bytes and eleven, 33 bytes, are refused. The check also keeps the memcpy inside the
    // array; SsidLength marks the end, as no terminator is stored.
    if (ssid.size() > NDIS_802_11_LENGTH_SSID) return FALSE;
    std::memcpy(c.Ssid.Ssid, ssid.data(), ssid.size());
    c.Ssid.SsidLength = static_cast<ULONG>(ssid.size());
    // An encrypted profile keeps key material, never the key's text.
    if (IsEncrypted(out) && !StoreKeyMaterial(&c, in.key.c_str())) return FALSE;
    if (!in.dhcp) {
        if (!IsValidIP(in.ip.c_str())) return FALSE;
        APUSERDATA& u = out->userData;
        if (!ParseAddress(in.ip, u.wIpAddress) || !ParseAddress(in.mask, u.wSubnetMask) ||
            !ParseAddress(in.gateway, u.wGateway) || !ParseAddress(in.dns1, u.wDns1) || !ParseAddress(in.dns2, u.wDns2))
            return FALSE;
    }
    return TRUE;
}

// Handlers are bound by id range, which is why the button ids and the edit ids must stay
// contiguous. The input panel's message is matched through the global, whose value exists only
// once RegisterNetwispMessages has run.
BEGIN_MESSAGE_MAP(CNetworkAddPage, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_ACTIVATE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_ADD_CLOSE, IDC_ADD_FIXED, OnButton)
    ON_CONTROL_RANGE(EN_SETFOCUS, IDC_EDIT_SSID, IDC_EDIT_GATEWAY, OnEditSetFocus)
    ON_CONTROL_RANGE(EN_KILLFOCUS, IDC_EDIT_SSID, IDC_EDIT_GATEWAY, OnEditKillFocus)
    ON_REGISTERED_MESSAGE(g_uSipHideMsgAdd, OnInputPanelHidden)
END_MESSAGE_MAP()

CNetworkAddPage::CNetworkAddPage(CMainFrame* parent) : CDialog(IDD_NETWORK_ADD, parent), m_pMain(parent) {
    m_hWhite = ::CreateSolidBrush(RGB(255, 255, 255));
    m_hGrey = ::CreateSolidBrush(RGB(198, 195, 198));
    m_pRecord = new APINFO{};
}

CNetworkAddPage::~CNetworkAddPage() {
    for (HFONT f : {m_hFont18, m_hFont19, m_hFont20, m_hFont35})
        if (f) ::DeleteObject(f);
    ::DeleteObject(m_hWhite);
    ::DeleteObject(m_hGrey);
    delete m_pRecord;
}

CEdit* CNetworkAddPage::Edit(UINT id) {
    if (id < IDC_EDIT_SSID || id > IDC_EDIT_GATEWAY) return nullptr;
    return m_edits[id - IDC_EDIT_SSID].get();
}

// The order matters: fonts, page background and images come first because CreateControls hands
// them to the controls, and DrawSecurityTab shows and hides those controls, so they must exist by
// then. UpdateRadioStates follows to check and enable them from the starting values.
BOOL CNetworkAddPage::OnInitDialog() {
    CDialog::OnInitDialog();
    page::PlaceFullScreen(this);
    m_hFont18 = page::Font(-18);
    m_hFont19 = page::Font(-19);
    m_hFont20 = page::Font(-20);
    m_hFont35 = page::Font(-35);
    page::MakeBackground(m_hWnd, m_edcPage);
    page::BlendFile(m_edcPage, u"Popup_Tap_bg.png", 30, 73);
    m_edcTabFocus.LoadFromFile(page::Res(u"wifi_Info_Tap_focus.png").c_str(), 32);
    m_edcRadio.LoadFromFile(page::Res(u"RadioBtn_tight.png").c_str(), 32);
    m_edcBtnFocus.LoadFromFile(page::Res(u"Btn_Focus_01.png").c_str(), 32);
    m_pHidden = std::make_unique<CStatic>();
    // Created without WS_VISIBLE: it is there to take the focus in OnInputPanelHidden.
    m_pHidden->Create(u"", WS_CHILD, CRect(48, 120, 108, 140), this, IDC_ADD_HIDDEN);
    page::Text(m_edcPage, m_hFont19, nwtext::kAddNetwork, RECT{30, 21, 260, 45}, RGB(255, 255, 255),
               DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    CreateControls();
    DrawSecurityTab();
    UpdateRadioStates();
    m_btn[1].SetCheck(TRUE);
    return TRUE;
}

void CNetworkAddPage::CreateControls() {
    static const std::u16string files[3] = {page::Res(u"Top_Close_BT.png"), page::Res(u"wifi_add_Tap_01.png"),
                                            page::Res(u"wifi_add_Tap_02.png")};
    const RECT rects[3] = {{738, 12, 788, 62}, {31, 74, 219, 120}, {243, 74, 431, 120}};
    for (int i = 0; i < 3; ++i) {
        BTNIMAGEITEM it{};
        it.bFromFile = TRUE;
        it.pszPath = files[i].c_str();
        it.nFrames = 4;
        it.nDrawMode = i == 0 ? DRAWMODE_ALPHA : DRAWMODE_BITBLT;
        it.rc = i == 0 ? RECT{0, 0, 50, 50} : RECT{0, 0, 186, 46};
        m_btn[i].AddBtnImage(&it);
        if (i > 0 && m_edcTabFocus.IsValid()) m_btn[i].SetBtnEDC(UBE_FOCUS, &m_edcTabFocus, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        m_btn[i].Create(i == 0 ? 0 : 7, &rects[i], this, IDC_ADD_CLOSE + i, m_edcPage.m_hDC);
    }
    m_edcPage.FillSolidRect(&kPanel, RGB(63, 69, 77));
    for (int i = 0; i < 14; ++i) {
        CUBtn& b = m_btn[3 + i];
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
        t.crText[0] = t.crText[1] = t.crText[2] = t.crText[3] = kLabel;
        t.bOwned = TRUE;
        b.AddBtnText(&t);
        b.SetBtnFont(m_hFont18);
        if (m_edcBtnFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcBtnFocus, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        b.Create(2, &kRadios[i].rc, this, IDC_ADD_AUTO + i, m_edcPage.m_hDC);
    }
    for (int i = 0; i < 7; ++i) {
        const EditSpec& e = kEdits[i];
        auto edit = std::make_unique<CEdit>();
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
        if (e.id == IDC_EDIT_KEY) style |= ES_PASSWORD;
        edit->Create(style, e.rc, this, e.id);
        edit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(e.font == 35 ? m_hFont35 : m_hFont20), TRUE);
        m_edits[i] = std::move(edit);
    }
}

// Paints into m_edcPage and invalidates only the frame, so the change appears with the next
// OnPaint. The id must be an edit's, as it indexes kEdits directly. The bottom and right lines are
// set back by their width of 2: the SSID frame ends at 223 and its bottom line is drawn at 221.
void CNetworkAddPage::DrawEditFrame(UINT id, BOOL focused, BOOL enabled) {
    const RECT f = kEdits[id - IDC_EDIT_SSID].frame;
    m_edcPage.FillSolidRect(&f, enabled ? RGB(255, 255, 255) : RGB(198, 195, 198));
    const COLORREF c = focused ? RGB(255, 65, 0) : RGB(131, 132, 134);
    HDC b = m_edcPage.m_hDC;
    if (b) {
        DrawLine(b, f.left, f.top, f.right, f.top, LINE_SOLID, 2, c, 0, 0);
        DrawLine(b, f.left, f.bottom - 2, f.right, f.bottom - 2, LINE_SOLID, 2, c, 0, 0);
        DrawLine(b, f.left, f.top, f.left, f.bottom, LINE_SOLID, 2, c, 0, 0);
        DrawLine(b, f.right - 2, f.top, f.right - 2, f.bottom, LINE_SOLID, 2, c, 0, 0);
    }
    if (m_hWnd) ::InvalidateRect(m_hWnd, &f, FALSE);
}

// Both tabs share one picture, so the panel is filled over before this tab's labels and frames are
// drawn. Buttons 3 to 14 and the edits of tab 0 then appear and the IP tab's controls go. Check
// marks are not set here; callers follow with UpdateRadioStates.
void CNetworkAddPage::DrawSecurityTab() {
    m_edcPage.FillSolidRect(&kPanel, RGB(63, 69, 77));
    for (POINT p : {POINT{57, 154}, POINT{57, 257}, POINT{57, 356}, POINT{426, 154}, POINT{426, 305}})
        page::BlendFile(m_edcPage, u"Options_TextPoint.png", p.x, p.y);
    const UINT fmt = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    page::Text(m_edcPage, m_hFont20, u"무선네트워크 이름(SSID)", RECT{77, 148, 332, 172}, kOrange, fmt);
    page::Text(m_edcPage, m_hFont20, u"암호", RECT{77, 251, 332, 275}, kOrange, fmt);
    page::Text(m_edcPage, m_hFont20, u"보안설정", RECT{77, 350, 332, 374}, kOrange, fmt);
    page::Text(m_edcPage, m_hFont20, u"네트워크 인증", RECT{447, 148, 702, 172}, kOrange, fmt);
    page::Text(m_edcPage, m_hFont20, u"데이터 암호화", RECT{447, 299, 702, 323}, kOrange, fmt);
    DrawEditFrame(IDC_EDIT_SSID, FALSE, TRUE);
    DrawEditFrame(IDC_EDIT_KEY, FALSE, !m_bSecurityAuto);
    if (HDC b = m_edcPage.m_hDC) {
        DrawLine(b, 400, 137, 400, 444, LINE_SOLID, 1, RGB(37, 41, 47), 0, 0);
        DrawLine(b, 401, 137, 401, 444, LINE_SOLID, 1, RGB(95, 104, 116), 0, 0);
    }
    for (int i = 3; i <= 14; ++i) m_btn[i].ShowWindow(SW_SHOW);
    for (int i = 15; i <= 16; ++i) m_btn[i].ShowWindow(SW_HIDE);
    for (int i = 0; i < 7; ++i) m_edits[i]->ShowWindow(kEdits[i].tab == 0 ? SW_SHOW : SW_HIDE);
    for (CUBtn& b : m_btn)
        if (b.m_hWnd) b.UpdateBtn(TRUE);
    if (m_hWnd) ::InvalidateRect(m_hWnd, &kPanel, FALSE);
}

// Counterpart of DrawSecurityTab, again needing the controls to exist. The five frames are drawn
// grey under DHCP. Labels are right-aligned to end 9 pixels before their frames: 171 against 180,
// 495 against 504.
void CNetworkAddPage::DrawIpTab() {
    m_edcPage.FillSolidRect(&kPanel, RGB(63, 69, 77));
    page::BlendFile(m_edcPage, u"Options_TextPoint.png", 57, 154);
    page::Text(m_edcPage, m_hFont20, u" IP설정", RECT{77, 148, 332, 172}, kOrange, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    const UINT fmt = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    page::Text(m_edcPage, m_hFont18, u"IP", RECT{76, 267, 171, 286}, kLabel, fmt);
    page::Text(m_edcPage, m_hFont18, u"Subnet", RECT{76, 331, 171, 350}, kLabel, fmt);
    page::Text(m_edcPage, m_hFont18, u"Gateway", RECT{76, 395, 171, 414}, kLabel, fmt);
    page::Text(m_edcPage, m_hFont18, u"DNS 1", RECT{400, 267, 495, 286}, kLabel, fmt);
    page::Text(m_edcPage, m_hFont18, u"DNS 2", RECT{400, 331, 495, 350}, kLabel, fmt);
    for (UINT id = IDC_EDIT_IP; id <= IDC_EDIT_GATEWAY; ++id) DrawEditFrame(id, FALSE, !m_bDhcp);
    for (int i = 3; i <= 14; ++i) m_btn[i].ShowWindow(SW_HIDE);
    for (int i = 15; i <= 16; ++i) m_btn[i].ShowWindow(SW_SHOW);
    for (int i = 0; i < 7; ++i) m_edits[i]->ShowWindow(kEdits[i].tab == 1 ? SW_SHOW : SW_HIDE);
    for (CUBtn& b : m_btn)
        if (b.m_hWnd) b.UpdateBtn(TRUE);
    if (m_hWnd) ::InvalidateRect(m_hWnd, &kPanel, FALSE);
}

// Rebuilds the current tab's checks from the fields. The radios are unchecked first and then one
// of each group is set, which is what makes them exclusive: m_nAuth 4 checks m_btn[9], PSK.
void CNetworkAddPage::UpdateRadioStates() {
    for (int i = 3; i <= 16; ++i) m_btn[i].SetCheck(FALSE);
    if (m_nTab == 1) {
        m_btn[1].SetCheck(FALSE);
        m_btn[2].SetCheck(TRUE);
        m_btn[m_bDhcp ? 15 : 16].SetCheck(TRUE);
        for (UINT id = IDC_EDIT_IP; id <= IDC_EDIT_GATEWAY; ++id) {
            Edit(id)->EnableWindow(!m_bDhcp);
            DrawEditFrame(id, FALSE, !m_bDhcp);
        }
        return;
    }
    m_btn[1].SetCheck(TRUE);
    m_btn[2].SetCheck(FALSE);
    m_btn[m_bSecurityAuto ? 3 : 4].SetCheck(TRUE);
    Edit(IDC_EDIT_KEY)->EnableWindow(!m_bSecurityAuto);
    DrawEditFrame(IDC_EDIT_KEY, FALSE, !m_bSecurityAuto);
    m_btn[5 + m_nAuth].SetCheck(TRUE);
    m_btn[11 + m_nEnc].SetCheck(TRUE);
    // Under automatic the chosen authentication and encryption stay checked but cannot be changed,
    // so they are back in force when the user returns to manual.
    for (int i = 5; i <= 14; ++i) m_btn[i].EnableBtn(!m_bSecurityAuto);
}

// Clicks change the fields, and the closing UpdateRadioStates carries them to the controls. A
// focus number equals the button index for 0 to 2 and the index plus 2 for the radios, because 3
// and 4 are the SSID and key edits: WPA, id 3106, is m_btn[6] and focus 8.
void CNetworkAddPage::OnButton(UINT id) {
    switch (id) {
    case IDC_ADD_CLOSE:
        m_nFocus = 0;
        // Closing saves. The case returns past UpdateRadioStates because SaveNetwork may already
        // have ended the dialog.
        SaveNetwork();
        return;
    case IDC_ADD_TAB_SECURITY:
        m_nTab = 0;
        m_nFocus = 1;
        DrawSecurityTab();
        break;
    case IDC_ADD_TAB_IP:
        m_nTab = 1;
        m_nFocus = 2;
        DrawIpTab();
        break;
    case IDC_ADD_AUTO:
        m_bSecurityAuto = 1;
        m_nFocus = 5;
        break;
    case IDC_ADD_MANUAL:
        m_bSecurityAuto = 0;
        m_nFocus = 6;
        break;
    case IDC_ADD_DHCP:
        m_bDhcp = 1;
        m_nFocus = 17;
        break;
    case IDC_ADD_FIXED:
        m_bDhcp = 0;
        m_nFocus = 18;
        break;
    default:
        if (id >= IDC_ADD_AUTH0 && id < IDC_ADD_ENC0) {
            m_nAuth = static_cast<int>(id - IDC_ADD_AUTH0);
            m_nFocus = 7 + m_nAuth;
        } else if (id >= IDC_ADD_ENC0 && id < IDC_ADD_DHCP) {
            m_nEnc = static_cast<int>(id - IDC_ADD_ENC0);
            m_nFocus = 13 + m_nEnc;
        }
        break;
    }
    UpdateRadioStates();
}

void CNetworkAddPage::ApplyFocus() {
    if (m_nFocus == 3 || m_nFocus == 4) {
        m_edits[m_nFocus - 3]->SetFocus();
    } else if (m_nFocus >= 19 && m_nFocus <= 23) {
        m_edits[2 + m_nFocus - 19]->SetFocus();
    } else {
        // Takes the offset of the two edits off again: focus 17 is button 15, DHCP.
        const int b = m_nFocus <= 2 ? m_nFocus : m_nFocus - 2;
        if (b >= 0 && b < 17) m_btn[b].SetBtnFocus(TRUE);
    }
}

BOOL CNetworkAddPage::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        FocusKey key;
        switch (msg->wParam) {
        // Enter is swallowed on the way down so that the dialog's default handling cannot end the
        // page without saving; SaveNetwork runs on its release.
        case VK_RETURN: return TRUE;
        case VK_LEFT:
        case VK_NW_LEFT2: key = FocusKey::Left; break;
        case VK_RIGHT:
        case VK_NW_RIGHT2: key = FocusKey::Right; break;
        case VK_UP: key = FocusKey::Up; break;
        case VK_DOWN: key = FocusKey::Down; break;
        default: return CDialog::PreTranslateMessage(msg);
        }
        // Arrow keys move between controls and are not passed on, so they do not move the caret
        // inside an edit.
        m_nFocus = AddPageMoveFocus(m_nTab, key, m_nFocus);
        ApplyFocus();
        return TRUE;
    }
    if (msg->message == WM_KEYUP &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_NW_CLOSE || msg->wParam == VK_NW_CLOSE2)) {
        SaveNetwork();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CNetworkAddPage::OnEditSetFocus(UINT id) {
    m_bSipShown = 1;
    DrawEditFrame(id, TRUE, TRUE);
    m_nSipEdit = id;
    vxSipShowIM(TRUE, m_hWnd, id);
}

void CNetworkAddPage::OnEditKillFocus(UINT id) {
    m_bSipShown = 0;
    DrawEditFrame(id, FALSE, TRUE);
    vxSipShowIM(FALSE, m_hWnd, id);
}

// Closes the input panel when the page stops being the active window: for the edit remembered in
// m_nSipEdit while m_bSipShown is set, otherwise by switching the panel off directly.
void CNetworkAddPage::OnActivate(UINT state, CWnd*, BOOL) {
    if (state != WA_INACTIVE) return;
    if (m_bSipShown) vxSipShowIM(FALSE, m_hWnd, m_nSipEdit);
    else SipShowIM(SIPF_OFF);
}

LRESULT CNetworkAddPage::OnInputPanelHidden(WPARAM, LPARAM) {
    m_bSipShown = 0;
    if (HWND focus = ::GetFocus()) {
        const int id = ::GetDlgCtrlID(focus);
        if (CWnd* ctl = GetDlgItem(id)) ctl->SendMessage(WM_KILLFOCUS, 0, 0);
    }
    // Without this the edit would keep the focus, a new tap on it would send no EN_SETFOCUS, and
    // the panel would not open again.
    if (m_pHidden) m_pHidden->SetFocus();
    vxSipRegMsgHide(m_hWnd);
    return 1;
}

AddPageEntries CNetworkAddPage::Entries() {
    AddPageEntries in;
    std::u16string* fields[7] = {&in.ssid, &in.key, &in.ip, &in.dns1, &in.mask, &in.dns2, &in.gateway};
    for (int i = 0; i < 7; ++i) {
        // Room for 127 characters and the terminator; the rest of a longer text is left out.
        WCHAR text[128] = {};
        if (m_edits[i]) m_edits[i]->GetWindowText(text, 127);
        *fields[i] = text;
        std::memset(text, 0, sizeof text);
    }
    in.securityAuto = m_bSecurityAuto;
    in.authIndex = m_nAuth;
    in.encIndex = m_nEnc;
    in.dhcp = m_bDhcp;
    return in;
}

void CNetworkAddPage::SaveNetwork() {
    AddPageEntries in = Entries();
    const BOOL built = BuildAddRecord(in, m_pRecord);
    std::fill(in.key.begin(), in.key.end(), u'\0');
    if (built) {
        SipShowIM(SIPF_OFF);
        if (CWifiControl* wifi = m_pMain->WifiControl()) {
            // The lock spans lookup, change and save: existing points into the list and must stay
            // valid until the copy is done.
            wifi->Lock();
            if (CAccessPoint* saved = wifi->SavedList()) {
                int at = -1;
                if (APINFO* existing = saved->Find(m_pRecord, &at)) {
                    // Overwritten in place, so the profile keeps its position in the list. The
                    // copy bypasses the list's own methods, hence the explicit SetModified before
                    // Save.
                    std::memcpy(existing, m_pRecord, sizeof(APINFO));
                    saved->SetModified(TRUE);
                } else {
                    saved->AddCopy(m_pRecord);
                }
                saved->Save(FALSE);
            }
            wifi->Unlock();
        }
        OnOK();
        return;
    }
    NetwispLog(u"CNetworkAddPage::SaveNetwork() the entries do not build a record\r\n");
    // A nonzero answer gives the entries up and ends the page; zero leaves it open with the texts
    // intact for correction.
    if (m_pMain->ShowPopup(nwtext::kAddFailed, nullptr, netwisp::NWPOPUP_OKCANCEL, nullptr, 0, 2, 0, netwisp::NWPOPUP_CAUTION,
                           u" ")) {
        SipShowIM(SIPF_OFF);
        OnCancel();
    }
}

void CNetworkAddPage::OnPaint() { page::Paint(m_hWnd, m_edcPage); }
// TRUE tells Windows the background is done; a separate erase before OnPaint draws the picture
// would flicker.
BOOL CNetworkAddPage::OnEraseBkgnd(CDC*) { return TRUE; }
