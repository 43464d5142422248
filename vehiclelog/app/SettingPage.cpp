// CSettingPage: three radio rows, the copy of the settings and the question on leaving.
#include "vehiclelog/app/SettingPage.h"

#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/YesNoPopup.h"

// Edits three on/off settings through a copy in m_values. Create fills the copy from g_SettingData
// and builds two buttons per row with ids 0 to 5, where id / 2 is the row and an even id means on.
// OnCommand changes only the copy; ConfirmLeave compares it with the stored settings and writes
// them back only after a yes.
CSettingPage::CSettingPage() = default;
CSettingPage::~CSettingPage() = default;

BOOL CSettingPage::Create(int id, const RECT& rc, HWND owner, int flag) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    const int images[4] = {-1, 209, 210, -1};
    const int tops[3] = {72, 199, 326};
    for (int row = 0; row < 3; ++row) {
        for (int k = 0; k < 2; ++k) {
            auto* b = new CToggleButton;
            const int left = k == 0 ? 326 : 496;
            b->Create(row * 2 + k, RECT{left, tops[row], left + 166, tops[row] + 49}, owner, images, images,
                      k == 0 ? 44 : 45, RGB(22, 25, 29), RGB(22, 25, 29), 18, 208, 207, 5, 5, 56);
            m_rows[row].Add(b);
        }
    }
    m_values[0] = static_cast<std::uint32_t>(g_SettingData.detectStation);
    m_values[1] = static_cast<std::uint32_t>(g_SettingData.showAlarm);
    m_values[2] = static_cast<std::uint32_t>(g_SettingData.autoInput);
    // A nonzero value selects the even button of the row, so row 1 with value 0 selects id 3.
    for (int row = 0; row < 3; ++row) m_rows[row].Select(row * 2 + (m_values[row] ? 0 : 1));
    return TRUE;
}

int CSettingPage::Release(int) {
    for (auto& r : m_rows) r.DestroyAll();
    return 1;
}

// Gives null for ids outside 0 to 5, which the callers test before using the button.
CImageButton* CSettingPage::Radio(int id) const { return id >= 0 && id <= 5 ? m_rows[id / 2].Find(id) : nullptr; }

void CSettingPage::ShowItemFocus(int id, bool on) {
    if (CImageButton* b = Radio(id)) {
        if (on) {
            b->SetState(BS_FOCUSED_STATE, TRUE);
            RestartTimer();
        } else if (b->State() == BS_FOCUSED_STATE) {
            b->SetState(BS_NORMAL_STATE, TRUE);
        }
    }
}

int CSettingPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    for (auto& r : m_rows) r.DrawAll(hdc);
    g_ImageTable.Draw(214, hdc, 60, 158);
    g_ImageTable.Draw(214, hdc, 60, 285);
    // Repeats the row tops used in Create; both lists have to change together, or the labels no
    // longer line up with their buttons.
    const int tops[3] = {72, 199, 326};
    for (int row = 0; row < 3; ++row) {
        g_ImageTable.Draw(75, hdc, 80, tops[row] + 18);
        DrawTextAt(hdc, 47 + row, RcWH(106, tops[row], 200, 49), DT_LEFT | DT_VCENTER | DT_SINGLELINE, 22, 0);
    }
    return 1;
}

int CSettingPage::OnLButtonDown(int x, int y) {
    int hit = -1;
    for (auto& r : m_rows)
        if (hit == -1) hit = r.HitDown(x, y);
    if (hit != -1 && m_nFocus != -1 && hit != m_nFocus) ClearFocusItem(m_nFocus);
    return hit;
}

int CSettingPage::OnLButtonUp(int x, int y) {
    int id = -1;
    for (auto& r : m_rows) {
        int got = r.HitUp(x, y);
        if (got != -1) id = got;
    }
    return id;
}

// Enter is played as a press one pixel inside the button's top left corner, so keys and touch
// share the same hit handling.
void CSettingPage::EnterDown(int id) {
    if (CImageButton* b = Radio(id)) m_rows[id / 2].HitDown(b->Rect().left + 1, b->Rect().top + 1);
}

void CSettingPage::EnterUp(int id) {
    if (CImageButton* b = Radio(id)) m_rows[id / 2].HitUp(b->Rect().left + 1, b->Rect().top + 1);
}

void CSettingPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (id < 0 || id > 5) return;
    FocusCommand(id);
    m_values[id / 2] = id % 2 == 0 ? 1 : 0;
}

int CSettingPage::Target(int from, UINT vk) {
    if (from < 0 || from > 5) return kNoTarget;
    // Flipping the lowest bit swaps the two buttons of a row: 2 becomes 3, and 3 becomes 2.
    if (vk == VK_LEFT || vk == VK_RIGHT) return from ^ 1;
    if (vk == VK_UP) return from < 2 ? kLeaveUp : from - 2;
    // Any key other than left, right and up is treated as down, so 1 goes to 3, and 4 and 5 leave
    // the page.
    return from > 3 ? kLeaveDown : from + 2;
}

void CSettingPage::ConfirmLeave() {
    if (m_values[0] == static_cast<std::uint32_t>(g_SettingData.detectStation) &&
        m_values[1] == static_cast<std::uint32_t>(g_SettingData.showAlarm) &&
        m_values[2] == static_cast<std::uint32_t>(g_SettingData.autoInput))
        return;
    const std::uint32_t values[3] = {m_values[0], m_values[1], m_values[2]};
    if (ShowYesNoPopup(m_hOwner, 76) != kYes) return;
    // The page may be gone after the question; the values were copied first.
    g_SettingData.detectStation = static_cast<std::int32_t>(values[0]);
    g_SettingData.showAlarm = static_cast<std::int32_t>(values[1]);
    g_SettingData.autoInput = static_cast<std::int32_t>(values[2]);
    g_SettingData.Save(1);
}
