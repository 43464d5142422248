// CMTypePopup: the four categories, the free-text box and the result.
#include "vehiclelog/app/MTypePopup.h"

#include "platform/core/wstr.h"
#include "vehiclelog/app/OdolineDefs.h"
#include "vehiclelog/app/Resources.h"

namespace {
// Lets the user pick one of four expense categories or type a free text, and returns the choice as
// a string. SetInitialType has to run before DoModal, because the window takes its starting option
// and the text of its entry box from it. The base class runs the options, and the overrides here
// add the box, the key order and the result. Option 9304 and the box belong together: entering the
// box selects that option, and moving to another stop takes the keyboard out of the box.
constexpr int kEditId = 9306;
std::u16string T(int n) { return Text(n).c_str(); }
}  // namespace

std::u16string ShowMTypePopup(HWND owner, const std::u16string& type) {
    CMTypePopup p;
    p.SetInitialType(type);
    p.DoModal(0, u"MTYPEPOPUP", nullptr, kPopupStyle, 0, 0, 800, 480, owner, nullptr, g_hInstance);
    if (owner && IsWindow(owner)) SetFocus(owner);
    // If the window ended without Finish, this is what SetInitialType left: the earlier free text,
    // or an empty string for a fixed category.
    return p.GetText();
}

void CMTypePopup::SetInitialType(const std::u16string& type) {
    m_strResult.clear();
    if (type.empty() || type == T(59)) m_nInitial = 9301;
    else if (type == T(60)) m_nInitial = 9302;
    else if (type == T(61)) m_nInitial = 9303;
    else {
        m_nInitial = 9304;
        // A text that matches none of the four is the user's own and goes into the box.
        if (type != T(62)) m_strResult = type;
    }
}

std::vector<COptionPopup::Option> CMTypePopup::Options() const {
    // The last number is the option's text; SetInitialType and Finish use the same pairs of id and
    // text, so all three must change together.
    return {{9301, {48, 108, 397, 157}, 59},
            {9302, {397, 108, 746, 157}, 60},
            {9303, {48, 178, 397, 227}, 61},
            {9304, {397, 178, 746, 227}, 62}};
}

int CMTypePopup::KeyNext(int from, UINT vk) {
    static const int across[] = {9300, 9301, 9302, 9303, 9304};
    // Up and down go through the options column by column, left and right row by row.
    static const int down[] = {9300, 9301, 9303, 9302, 9304};
    const int* ring = vk == VK_LEFT || vk == VK_RIGHT ? across : down;
    // In a ring of five, 4 steps forward are one step back: from 9300 at index 0, left gives index
    // 4, which is 9304.
    const int step = vk == VK_RIGHT || vk == VK_DOWN ? 1 : 4;
    int i = 0;
    while (i < 5 && ring[i] != from) ++i;
    if (i == 5) return 9300;
    return ring[(i + step) % 5];
}

void CMTypePopup::OnCreateExtra() {
    m_edit.Create(NBK_TEXT, kEditId, RECT{488, 188, 720, 220}, m_hWnd, T(64), m_strResult, 19);
}

void CMTypePopup::OnDestroyExtra() { m_edit.Destroy(); }

void CMTypePopup::PaintExtra(HDC dc) {
    if (!m_bEditShown) {
        m_edit.ShowEdit(true);
        m_bEditShown = true;
    } else {
        m_edit.Draw(dc);
    }
}

void CMTypePopup::Finish() {
    switch (m_options.GetSelected()) {
    case 9301: m_strResult = T(59); break;
    case 9302: m_strResult = T(60); break;
    case 9303: m_strResult = T(61); break;
    // With the box left empty, the fourth option gives its own fixed text.
    default: m_strResult = m_edit.Value().empty() ? T(62) : m_edit.Value(); break;
    }
    EndModal(1);
}

bool CMTypePopup::OnOtherCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (id == kEditId) {
        const bool setFocus = HIWORD(wParam) == EN_SETFOCUS;
        m_edit.OnCommand(wParam);
        if (setFocus) {
            // Typing needs no separate tap on the option: without this, Finish could return a
            // fixed category and drop the text.
            m_options.Select(9304);
            if (m_nFocus != 9304) SetHighlight(9304);
            SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        }
        return true;
    }
    if (id == EDIT_ENTER_COMMAND) {
        // Takes the keyboard out of the box; the pop-up stays open.
        SetFocus(m_hWnd);
        return true;
    }
    return false;
}

LRESULT CMTypePopup::OnCtlColor(WPARAM wParam, LPARAM lParam) {
    return reinterpret_cast<LRESULT>(
        m_edit.OnCtlColorEdit(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
}

void CMTypePopup::FocusMoved(int id) {
    // Otherwise the keys would still go to the box while another stop is highlighted.
    if (id != 9304 && GetFocus() == m_edit.Edit()) SetFocus(m_hWnd);
}

void CMTypePopup::BeforeTouch() {
    if (GetFocus() == m_edit.Edit()) SetFocus(m_hWnd);
}
