// CNumberBox: creation over a stock edit window, notifications, formatting and the key filter.
#include "vehiclelog/app/NumberBox.h"

#include <cmath>

#include "platform/afx/afxwnd.h"
#include "platform/afx/vxsip/vxsipdll.h"
#include "platform/core/wstr.h"
#include "vehiclelog/app/OdolineDefs.h"
#include "vehiclelog/app/Resources.h"

namespace {
// Turns a stock edit window into an entry box with a placeholder, number formats and the fitting
// keypad. The real value is m_value, because the window may be showing the placeholder or grouped
// digits instead. Gaining the focus puts the raw value into the window, typing copies the text
// back, and losing the focus formats it again. The parent has to pass its WM_COMMAND and edit
// colour messages to the box, as both the value and the frame depend on them. The two window
// procedures filter keys before the stock procedure sees them.
WNDPROC g_prevEditProc = nullptr;  // every edit window has the same original procedure
constexpr COLORREF kPlaceholderColour = 0x979798;

bool Numeric(int kind) { return kind == NBK_DECIMAL || kind == NBK_INT || kind == NBK_GROUPED || kind == NBK_GROUPED_ZERO; }
bool Grouping(int kind) { return kind == NBK_GROUPED || kind == NBK_GROUPED_ZERO; }
bool Panel(int kind) { return kind == NBK_TEXT || kind == NBK_MULTILINE || kind == NBK_DIGITS; }

std::u16string Format(const char16_t* fmt, double v, int decimals) {
    char16_t buf[64];
    wsprintfW(buf, fmt, decimals, v);
    return buf;
}
}  // namespace

// Each digit is added and then multiplied by ten, so acc ends one power too high, which n - point
// makes up for. "12.5" gives acc 1250 with point 2 of length 4, and 1250 / 100 is 12.5. Without a
// point, "12" gives 120 / 10. An empty string gives 0, and so does any character other than a
// digit or a point, a sign or comma included.
double ParseDecimal(const std::u16string& s) {
    const int n = static_cast<int>(s.size());
    int point = n - 1;
    double acc = 0.0;
    for (int i = 0; i < n; ++i) {
        char16_t c = s[static_cast<std::size_t>(i)];
        if (c == u'.') {
            point = i;
        } else if (c >= u'0' && c <= u'9') {
            acc = (acc + (c - u'0')) * 10.0;
        } else {
            return 0.0;
        }
    }
    return acc / std::pow(10.0, n - point);
}

std::u16string GroupThousands(const std::u16string& digits) {
    CRefString s(digits.c_str());
    s.GroupDigits();
    return s.c_str();
}

void RegisterEditClass() { AfxRegisterStockClasses(); }

void ShowNumPad(int show) {
    HWND pad = FindWindowW(kNumPadName, kNumPadName);
    if (!pad || !IsWindow(pad)) return;
    if (show) {
        // A window that cannot be activated is not reordered by showing it: it is raised above the
        // full-screen pop-ups in the same call, so that it is never shown beneath one, where a tap
        // meant for its keys would reach the pop-up.
        SetWindowPos(pad, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    } else {
        ShowWindow(pad, SW_HIDE);
    }
}

void SetNumpadDotKey(int flag) {
    HWND pad = FindWindowW(kNumPadName, kNumPadName);
    if (pad) SendMessageW(pad, WM_NUMPAD_DOT_KEY, static_cast<WPARAM>(flag), 0);
}

CNumberBox::~CNumberBox() { Destroy(); }

std::u16string CNumberBox::Digits(const std::u16string& s) {
    std::u16string out;
    for (char16_t c : s)
        if (c != u',') out.push_back(c);
    return out;
}

// Grouped kinds are kept without commas, so the number can be read straight from m_value. Text
// beyond the capacity is cut off.
void CNumberBox::StoreValue(const std::u16string& s) {
    m_value = Grouping(m_nKind) ? Digits(s) : s;
    if (m_value.size() > m_nCapacity) m_value.resize(m_nCapacity);
}

std::u16string CNumberBox::WindowText() const {
    char16_t buf[20] = {};
    if (m_hEdit) GetWindowTextW(m_hEdit, buf, 20);
    return buf;
}

void CNumberBox::SetWindowTextQuiet(const std::u16string& s) {
    // SetWindowTextW sends EN_CHANGE before it returns. The flag keeps OnCommand from taking a
    // placeholder or formatted text as typed input.
    m_bSetting = true;
    if (m_hEdit) SetWindowTextW(m_hEdit, s.c_str());
    m_bSetting = false;
}

int CNumberBox::Create(int kind, int id, const RECT& rc, HWND parent, const std::u16string& placeholder,
                       const std::u16string& initial, int maxLength) {
    // Returns 0, with nothing created, when the id is -1 or the parent or instance is missing. The
    // edit is made without WS_VISIBLE, so it stays hidden until ShowEdit.
    if (id == -1 || !parent || !g_hInstance) return 0;
    RegisterEditClass();
    m_nId = id;
    m_rc = rc;
    m_hParent = parent;
    m_placeholder = placeholder;
    m_nKind = kind;
    m_nCapacity = static_cast<std::size_t>(maxLength) + (kind == NBK_GROUPED || kind == NBK_GROUPED_ZERO ? 4 : 2);
    DWORD style = WS_CHILD | (kind == NBK_MULTILINE ? ES_MULTILINE : 0);
    // The edit is inset by five pixels on each side, leaving room for the frame that Draw paints
    // on the parent.
    m_hEdit = CreateWindowExW(0, u"edit", nullptr, style, rc.left + 5, rc.top + 5, rc.right - rc.left - 10,
                              rc.bottom - rc.top - 10, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                              g_hInstance, nullptr);
    if (!m_hEdit) return 0;
    WNDPROC mine = kind == NBK_DIGITS ? &CNumberBox::DigitEditProc : &CNumberBox::EditProc;
    auto prev = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(m_hEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mine)));
    // One of the box's own procedures must never be stored as the previous one, or EditProc would
    // call itself without end.
    if (prev != &CNumberBox::EditProc && prev != &CNumberBox::DigitEditProc) g_prevEditProc = prev;
    // The placeholder is the edit's own text: a narrow box takes a font at which it fits.
    HDC dc = CreateCompatibleDC(nullptr);
    const int fit = FittingSize(dc, placeholder, rc.right - rc.left - 10 - kEditTextMargin, kEditFontSize);
    DeleteDC(dc);
    // m_hFont is set just when a smaller font is needed. The shared default font is never stored
    // there, so Destroy cannot delete it.
    if (fit < kEditFontSize) m_hFont = CreateSkinFont(kSkinFace, fit, FW_NORMAL);
    SendMessageW(m_hEdit, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont ? m_hFont : g_hDefaultFont), 0);
    SendMessageW(m_hEdit, EM_LIMITTEXT, static_cast<WPARAM>(maxLength), 0);
    // The window may hold the placeholder while StoreValue keeps the empty initial text; an empty
    // m_value is how the other methods know that a placeholder is showing. EM_LIMITTEXT restricts
    // typing, not text set by the program, so a longer placeholder still fits.
    SetWindowTextQuiet(initial.empty() ? placeholder : initial);
    StoreValue(initial);
    return 1;
}

int CNumberBox::CreateInt(int kind, int id, const RECT& rc, HWND parent, const std::u16string& placeholder, int value,
                          int maxLength) {
    std::u16string text;
    // Zero is a real value just for NBK_GROUPED_ZERO. In the other kinds zero and negative numbers
    // mean no entry, and the placeholder appears.
    if (value > 0 || (value == 0 && kind == NBK_GROUPED_ZERO)) {
        char16_t buf[16];
        wsprintfW(buf, u"%d", value);
        text = Grouping(kind) ? GroupThousands(buf) : std::u16string(buf);
    }
    return Create(kind, id, rc, parent, placeholder, text, maxLength);
}

int CNumberBox::CreateFloat(int kind, int id, const RECT& rc, HWND parent, const std::u16string& placeholder,
                            float value, int maxLength) {
    // A negative value stands for no entry, matching the -1 that GetFloat returns for an empty
    // box; 0 is shown as 0.000.
    return Create(kind, id, rc, parent, placeholder, value >= 0.0f ? Format(u"%.*f", value, 3) : std::u16string(),
                  maxLength);
}

int CNumberBox::Destroy() {
    if (m_hEdit) {
        HWND h = m_hEdit;
        // The handle is cleared before the window goes, so notifications sent during its
        // destruction fail the m_hEdit test in OnCommand. The font is deleted after the window
        // that uses it.
        m_hEdit = nullptr;
        if (IsWindow(h)) DestroyWindow(h);
    }
    if (m_hFont) DeleteObject(m_hFont);
    m_hFont = nullptr;
    m_value.clear();
    m_placeholder.clear();
    return 1;
}

void CNumberBox::ShowEdit(bool show) const {
    if (m_hEdit) ShowWindow(m_hEdit, show ? SW_SHOW : SW_HIDE);
}

void CNumberBox::SetText(const std::u16string& text, BOOL redraw) {
    SetWindowTextQuiet(text.empty() ? m_placeholder : text);
    StoreValue(text);
    if (redraw && m_hEdit) {
        InvalidateRect(m_hEdit, nullptr, TRUE);
        UpdateWindow(m_hEdit);
    }
}

void CNumberBox::SetInt(int value, BOOL redraw) {
    std::u16string text;
    if (value > 0 || (value == 0 && m_nKind == NBK_GROUPED_ZERO)) {
        char16_t buf[16];
        wsprintfW(buf, u"%d", value);
        text = Grouping(m_nKind) ? GroupThousands(buf) : std::u16string(buf);
    }
    SetText(text, redraw);
}

void CNumberBox::SetFloat(float value, BOOL redraw, int decimals) {
    SetText(value >= 0.0f ? Format(u"%.*f", value, decimals) : std::u16string(), redraw);
}

int CNumberBox::GetInt() const {
    std::u16string v = Digits(m_value);
    // Where zero is a valid entry, an empty box has to be told apart by -1; the other kinds give 0
    // for empty.
    if (v.empty() && m_nKind == NBK_GROUPED_ZERO) return -1;
    return static_cast<int>(_wtol(v.c_str()));
}

float CNumberBox::GetFloat() const {
    if (m_value.empty()) return -1.0f;
    return static_cast<float>(ParseDecimal(m_value));
}

void CNumberBox::Draw(HDC hdc) {
    // Without a DC the frame is painted straight onto the parent, and just that borrowed DC is
    // released at the end.
    HDC dc = hdc ? hdc : GetDC(m_hParent);
    if (!dc) return;
    int cap = 202, middle = 201;
    if (m_bFocused) {
        cap = 204;
        middle = 203;
    } else if (m_nKind == NBK_READONLY) {
        cap = 206;
        middle = 205;
    }
    const int w = m_rc.right - m_rc.left;
    const int h = m_nKind == NBK_MULTILINE ? m_rc.bottom - m_rc.top : -1;
    g_ImageTable.Draw(cap, dc, m_rc.left, m_rc.top, -1, h);
    // The middle piece spans the width between the two caps, which take two pixels at each end.
    g_ImageTable.Draw(middle, dc, m_rc.left + 2, m_rc.top, w - 4, h);
    g_ImageTable.Draw(cap, dc, m_rc.right - 2, m_rc.top, -1, h);
    if (m_nKind == NBK_MULTILINE) {
        RECT inner{m_rc.left + 2, m_rc.top + 2, m_rc.right - 2, m_rc.bottom - 2};
        FillRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    if (!hdc) ReleaseDC(m_hParent, dc);
}

HBRUSH CNumberBox::OnCtlColorEdit(HDC hdc, HWND hwnd) {
    // Null means the edit is not this box's, so a parent can ask its boxes one after another.
    if (!m_hEdit || hwnd != m_hEdit) return nullptr;
    // The frame is refreshed whenever the edit asks for its colours. That is why OnCommand merely
    // invalidates the edit after a focus change: the repaint brings the new frame with it.
    Draw(nullptr);
    SetTextColor(hdc, m_value.empty() ? kPlaceholderColour : 0x000000);
    if (m_nKind == NBK_READONLY) {
        SetBkColor(hdc, 0xC7C7C7);
        return g_hGrayBrush;
    }
    SetBkColor(hdc, 0xFFFFFF);
    return g_hWhiteBrush;
}

// Returns 1 for every notification from this box's own edit, handled or not, and 0 for other
// controls.
int CNumberBox::OnCommand(WPARAM wParam) {
    if (m_nId == -1 || static_cast<int>(LOWORD(wParam)) != m_nId || !m_hEdit) return 0;
    const UINT code = HIWORD(wParam);
    if (code == EN_SETFOCUS) {
        // The pass through _wtol leaves plain digits for editing: "01234" becomes 1234. Values
        // shorter than four characters are left as they are.
        if (Grouping(m_nKind) && m_value.size() >= 4) {
            char16_t buf[16];
            wsprintfW(buf, u"%d", static_cast<int>(_wtol(Digits(m_value).c_str())));
            m_value = buf;
        }
        if (m_nKind == NBK_READONLY) {
            // A read-only box hands the focus back before m_bFocused is set or a keypad is opened.
            SetFocus(m_hParent);
            return 1;
        }
        SetWindowTextQuiet(m_value);
        // Start and end of the selection are equal, so nothing is selected and the caret stands
        // behind the last character.
        SendMessageW(m_hEdit, EM_SETSEL, m_value.size(), static_cast<LPARAM>(m_value.size()));
        m_bFocused = 1;
        InvalidateRect(m_hEdit, nullptr, TRUE);
        // Text, multiline and digit kinds use the system input panel; the numeric kinds use the
        // program's own pad, with the dot enabled for a decimal that has no point yet.
        if (Panel(m_nKind)) {
            vxSipShowIM(TRUE, m_hParent, static_cast<UINT>(m_nId));
            return 1;
        }
        SetNumpadDotKey(m_nKind == NBK_DECIMAL && m_value.find(u'.') == std::u16string::npos ? 1 : 0);
        ShowNumPad(1);
    } else if (code == EN_KILLFOCUS) {
        if (!m_value.empty()) {
            if (m_nKind == NBK_DECIMAL) {
                double v = ParseDecimal(m_value);
                // Values below 1000 are padded to three decimals: 12.5 becomes 12.500. The longest
                // result, such as 999.500, has seven characters and so still passes the length
                // test under EN_CHANGE. Larger values stay as typed.
                if (v < 1000.0) {
                    m_value = Format(u"%.*f", v, 3);
                    SetWindowTextQuiet(m_value);
                }
            } else if (Grouping(m_nKind)) {
                // The commas go into the window alone; m_value keeps the plain digits.
                SetWindowTextQuiet(GroupThousands(m_value));
            }
        } else {
            SetWindowTextQuiet(m_placeholder);
        }
        m_bFocused = 0;
        InvalidateRect(m_hEdit, nullptr, TRUE);
        if (Panel(m_nKind))
            vxSipShowIM(FALSE, m_hParent, static_cast<UINT>(m_nId));
        else if (Numeric(m_nKind))
            ShowNumPad(0);
    } else if (code == EN_CHANGE && !m_bSetting && m_bFocused) {
        std::u16string t = WindowText();
        if (m_nKind == NBK_DECIMAL) {
            SetNumpadDotKey(t.find(u'.') == std::u16string::npos ? 1 : 0);
            // Text of eight or more characters is not taken over, so m_value keeps its last
            // shorter content; grouped kinds have the same rule from eleven on.
            if (t.size() < 8) m_value = t;
        } else if (Grouping(m_nKind)) {
            if (t.size() < 11) m_value = t;
        } else {
            char16_t buf[256] = {};
            // The count passed to GetWindowTextW includes the terminating null, so m_nCapacity + 1
            // lets the full capacity through, bounded by the buffer.
            GetWindowTextW(m_hEdit, buf, static_cast<int>(std::min<std::size_t>(m_nCapacity + 1, 255)));
            m_value = buf;
        }
    }
    return 1;
}

LRESULT CNumberBox::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND parent = GetParent(hwnd);
    // Enter is reported to the parent on release. The matching key-down and the carriage return
    // are swallowed further down, so a multiline box gets no line break from it.
    if (msg == WM_KEYUP && wParam == VK_RETURN) {
        if (parent && IsWindow(parent)) PostMessageW(parent, WM_COMMAND, EDIT_ENTER_COMMAND, 0);
        return 0;
    }
    if (msg == WM_KEYUP && (wParam == kKeyBack || wParam == kKeyConfirm)) {
        if (parent) PostMessageW(parent, WM_KEYUP, wParam, lParam);
        return 0;
    }
    // Arrow keys go to the parent for moving between items, so they do not move the caret inside
    // the edit.
    if (msg == WM_KEYDOWN && wParam >= VK_LEFT && wParam <= VK_DOWN) {
        if (parent) PostMessageW(parent, WM_KEYDOWN, wParam, lParam);
        return 0;
    }
    if (msg == WM_KEYDOWN && wParam == VK_RETURN) return 0;
    if (msg == WM_CHAR && (wParam == u'\r' || wParam == u'\n')) return 0;
    return g_prevEditProc ? CallWindowProcW(g_prevEditProc, hwnd, msg, wParam, lParam)
                          : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CNumberBox::DigitEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Printable ASCII other than the digits and the space is dropped. Codes below 32 pass, which
    // keeps Backspace working, and the remaining messages get the common handling of EditProc.
    if (msg == WM_CHAR && ((wParam >= 33 && wParam <= 47) || (wParam >= 58 && wParam <= 126))) return 0;
    return EditProc(hwnd, msg, wParam, lParam);
}
