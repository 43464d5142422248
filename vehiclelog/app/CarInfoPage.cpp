// CCarInfoPage: six boxes, the fuel-type pop-up, restore, save and the question on leaving.
#include "vehiclelog/app/CarInfoPage.h"

#include <cstring>

#include "platform/core/wstr.h"
#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/OilPopup.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/YesNoPopup.h"

namespace {
// The page edits one vehicle record from g_IData and the total mileage from g_MileData, using
// boxes 206 to 211 and a fuel type kept in m_nFuelType. Create and Restore copy the stores into
// these; the stores stay untouched until SaveAll copies everything back and writes both files.
// Complete must hold before SaveAll runs, and both the save button and ConfirmLeave keep to that
// order. Pop-ups can outlive the page, so the code asks a guard after them before it touches
// members again.
std::u16string Dec3(float v) {
    if (v < 0.0f) return {};
    char16_t buf[32];
    wsprintfW(buf, u"%.3f", static_cast<double>(v));
    return buf;
}
std::u16string IntText(int v) {
    // Zero counts as no value here, so a yearMonth of 0 leaves both the year and the month text
    // empty.
    if (v <= 0) return {};
    char16_t buf[16];
    wsprintfW(buf, u"%d", v);
    return buf;
}
void CopyText(char16_t (&dst)[20], const std::u16string& s) {
    // At most 19 characters are copied, which leaves the 20th for the terminating zero; clearing
    // the whole array first keeps the tail of a longer old text out of the saved record.
    std::size_t n = s.size() < 19 ? s.size() : 19;
    std::memset(dst, 0, sizeof(dst));
    std::memcpy(dst, s.data(), n * sizeof(char16_t));
}
}  // namespace

BOOL CCarInfoPage::Create(int id, const RECT& rc, HWND owner, int flag) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    AddButton(200, RECT{730, 122, 788, 180}, 50, 51, 52, 53);
    AddButton(201, RECT{730, 294, 788, 352}, 54, 55, 56, 57);
    AddButton(202, RECT{627, 235, 698, 268}, 68, 69, 70, -1, 12, 0xFFFFFF, 17, 247, 7, 8, 28);
    AddButton(203, RECT{526, 376, 617, 413}, 71, 72, 73, -1, 13, RGB(230, 230, 231), 17);
    AddButton(204, RECT{627, 376, 718, 413}, 71, 72, 73, -1, 14, RGB(230, 230, 231), 17);
    const IDataItem& i = g_IData.Item();
    const std::u16string ph = TextOf(64);
    AddBox(NBK_TEXT, 206, RECT{210, 142, 696, 174}, ph, i.name, 12);
    AddBox(NBK_DIGITS, 207, RECT{210, 189, 442, 221}, ph, i.number, 14);
    AddBox(NBK_DECIMAL, 208, RECT{210, 236, 301, 268}, ph, Dec3(i.efficiency), 7);
    // yearMonth packs both parts as year * 100 + month: 201507 gives 2015 here and 7 in the next
    // box.
    AddBox(NBK_INT, 209, RECT{210, 283, 301, 315}, TextOf(155), IntText(i.yearMonth / 100), 4);
    AddBox(NBK_INT, 210, RECT{351, 283, 442, 315}, TextOf(156), IntText(i.yearMonth % 100), 2);
    // A mileage that is negative when read as a signed 32-bit number, such as 0xFFFFFFFF, goes to
    // the box as -1, the value Complete rejects.
    AddIntBox(NBK_GROUPED_ZERO, 211, RECT{210, 330, 442, 362}, ph,
              static_cast<std::int32_t>(g_MileData.Mileage()) < 0 ? -1 : static_cast<int>(g_MileData.Mileage()), 7);
    m_nFuelType = i.fuelType;
    return TRUE;
}

// Drops the user's edits by refilling from the stores. The fuel type is only a member that Draw
// turns into text, so callers invalidate the window afterwards.
void CCarInfoPage::Restore() {
    const IDataItem& i = g_IData.Item();
    Box(206)->SetText(i.name, TRUE);
    Box(207)->SetText(i.number, TRUE);
    Box(208)->SetText(Dec3(i.efficiency), TRUE);
    Box(209)->SetText(IntText(i.yearMonth / 100), TRUE);
    Box(210)->SetText(IntText(i.yearMonth % 100), TRUE);
    Box(211)->SetInt(static_cast<std::int32_t>(g_MileData.Mileage()) < 0 ? -1 : static_cast<int>(g_MileData.Mileage()),
                     TRUE);
    m_nFuelType = i.fuelType;
}

bool CCarInfoPage::Changed() const {
    const IDataItem& i = g_IData.Item();
    const int ym = Box(209)->GetInt() * 100 + Box(210)->GetInt();
    return _wcsicmp(Box(206)->Value().c_str(), i.name) != 0 || _wcsicmp(Box(207)->Value().c_str(), i.number) != 0 ||
           Box(208)->GetFloat() != i.efficiency || ym != i.yearMonth || m_nFuelType != i.fuelType ||
           Box(211)->GetInt() != static_cast<std::int32_t>(g_MileData.Mileage());
}

// Only the efficiency, the fuel type and the mileage are required. Zero passes for each of them; a
// negative value is what counts as missing.
bool CCarInfoPage::Complete() const {
    return !(Box(208)->GetFloat() < 0.0f || m_nFuelType == -1 || Box(211)->GetInt() < 0);
}

bool CCarInfoPage::SaveAll() {
    IDataItem& i = g_IData.Item();
    CopyText(i.name, Box(206)->Value());
    CopyText(i.number, Box(207)->Value());
    i.efficiency = Box(208)->GetFloat();
    i.yearMonth = Box(209)->GetInt() * 100 + Box(210)->GetInt();
    i.fuelType = m_nFuelType;
    // Each result goes into its own variable, so the mileage is written even when the first save
    // fails.
    const bool infoOk = g_IData.Save() != 0;
    const bool mileOk = g_MileData.Save(static_cast<std::uint32_t>(Box(211)->GetInt())) != 0;
    if (infoOk && mileOk) return true;
    // What the files hold now is what counts.
    if (!infoOk) {
        // The box values are already in the shared item at this point, so it is reset before the
        // file is read back; otherwise unsaved edits would stay in memory.
        i = vlog::NewIDataItem();
        g_IData.Load();
    }
    g_MileData.Load();
    return false;
}

int CCarInfoPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(74, hdc, 12, 85, 704, 49);
    g_ImageTable.Draw(75, hdc, 41, 106);
    // Rows are 47 pixels apart: the six row pictures start at y 134 and end with 369, and the five
    // in the next loop lie between them.
    for (int i = 0; i < 6; ++i) g_ImageTable.Draw(76, hdc, 13, 134 + 47 * i);
    for (int i = 0; i < 5; ++i) g_ImageTable.Draw(77, hdc, 71, 155 + 47 * i);
    g_ImageTable.Draw(77, hdc, 400, 249);
    g_ImageTable.Draw(66, hdc, 716, 85, 4, 285);
    m_group.DrawAll(hdc);
    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE, C = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    DrawTextAt(hdc, 37, RcWH(67, 88, 180, 46), L, 19, RGB(21, 25, 27));
    // Each entry holds a text number, then x and y.
    const int plain[3][3] = {{38, 90, 135}, {43, 90, 182}, {41, 90, 276}};
    for (auto& t : plain) DrawTextAt(hdc, t[0], RcWH(t[1], t[2], 112, 46), L, 18, RGB(54, 54, 54));
    // These labels get a reddish colour because they belong to the values Complete insists on:
    // efficiency, mileage and fuel type.
    const int req[3][3] = {{40, 90, 229}, {42, 90, 323}, {39, 419, 229}};
    for (auto& t : req) DrawTextAt(hdc, t[0], RcWH(t[1], t[2], 112, 46), L, 18, RGB(124, 54, 54));
    DrawStr(hdc, u"1/1", Rc(730, 85, 788, 113), C, 18, RGB(30, 30, 30));
    DrawTextAt(hdc, 33, RcWH(311, 229, 112, 46), L, 18, 0);
    DrawTextAt(hdc, 119, RcWH(311, 276, 112, 46), L, 18, 0);
    DrawTextAt(hdc, 120, RcWH(453, 276, 112, 46), L, 18, 0);
    DrawTextAt(hdc, 35, RcWH(453, 323, 112, 46), L, 18, 0);
    // Fuel types 0 to 2 map to texts 52 to 54; with none chosen, text 63 appears in grey.
    if (m_nFuelType >= 0 && m_nFuelType <= 2) DrawTextAt(hdc, 52 + m_nFuelType, RcWH(517, 239, 112, 28), L, 18, 0);
    else DrawTextAt(hdc, 63, RcWH(517, 239, 112, 28), L, 18, RGB(142, 142, 143));
    DrawBoxes(hdc);
    return 1;
}

// Maps an arrow key to the next control, following the layout. Year 209 and month 210 sit side by
// side, so Down from either goes to 211, while Left and Right swap them. The top and bottom rows
// return kLeaveUp and kLeaveDown.
int CCarInfoPage::Target(int from, UINT vk) {
    const bool lr = vk == VK_LEFT || vk == VK_RIGHT;
    switch (from) {
    case 200: return lr ? 206 : vk == VK_UP ? kLeaveUp : 201;
    case 201: return lr ? 211 : vk == VK_UP ? 200 : 204;
    case 202: return lr ? 208 : vk == VK_UP ? 207 : 210;
    case 203: return lr ? 204 : vk == VK_UP ? 211 : kLeaveDown;
    case 204: return lr ? 203 : vk == VK_UP ? 211 : kLeaveDown;
    case 206: return lr ? 200 : vk == VK_UP ? kLeaveUp : 207;
    case 207: return vk == VK_LEFT || vk == VK_UP ? 206 : 208;
    case 208: return lr ? 202 : vk == VK_UP ? 207 : 209;
    case 209: return lr ? 210 : vk == VK_UP ? 208 : 211;
    case 210: return lr ? 209 : vk == VK_UP ? 208 : 211;
    case 211: return lr ? 201 : vk == VK_UP ? 209 : 203;
    default: return kNoTarget;
    }
}

void CCarInfoPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id >= 200 && id <= 204 && code != EN_SETFOCUS) FocusCommand(id);
    // The modal pop-ups below keep handling messages, so the page may be gone when they return;
    // Alive() must be asked before any member is used.
    CPageGuard guard(this);
    switch (id) {
    case 200:
    case 201: RestartTimer(); return;
    case 202: {
        // With no fuel type yet (-1) the pop-up starts at 0. A result outside 0 to 2 keeps the
        // present choice.
        int r = ShowOilPopup(m_hOwner, m_nFuelType < 0 ? 0 : m_nFuelType);
        if (!guard.Alive()) return;
        if (r >= 0 && r <= 2) m_nFuelType = r;
        FocusCommand(202);
        RestartTimer();
        InvalidateRect(m_hOwner, nullptr, FALSE);
        return;
    }
    case 203:
        Restore();
        InvalidateRect(m_hOwner, nullptr, FALSE);
        return;
    case 204:
        if (!Complete()) {
            ShowCheckPopup(m_hOwner);
            return;
        }
        if (ShowYesNoPopup(m_hOwner, 116) != kYes || !guard.Alive()) return;
        if (!SaveAll()) {
            ShowSaveFailPopup(m_hOwner);
            // SaveAll has read the stores again, so the boxes are refilled to show what the files
            // hold.
            if (guard.Alive()) Restore();
        }
        if (guard.Alive()) InvalidateRect(m_hOwner, nullptr, FALSE);
        return;
    case EDIT_ENTER_COMMAND: {
        CNumberBox* b = EditingBox();
        if (!b) return;
        // Box ids are consecutive, so Enter walks 206, 207 and on to 211; from the last box the
        // focus passes to save button 204.
        if (b->Id() < 211) {
            EnterBox(b->Id() + 1);
        } else {
            ShowNumPad(0);
            SetFocus(m_hOwner);
            FocusCommand(204);
            RestartTimer();
        }
        return;
    }
    default: break;
    }
    CNumberBox* box = Box(id);
    if (!box) return;
    BoxCommand(wParam);
    // Limits are checked when the editing ends, not while typing, since a half-typed year such as
    // 20 would fail. A bad entry falls back to the stored value: with 201507 stored, month 13
    // becomes 7 again.
    if (code == EN_KILLFOCUS) {
        const IDataItem& i = g_IData.Item();
        if (id == 208 && box->GetFloat() >= 1000.0f) box->SetText(Dec3(i.efficiency), TRUE);
        if (id == 209) {
            int y = box->GetInt();
            if (y < 1900 || y > g_stLocalTime.wYear) box->SetText(IntText(i.yearMonth / 100), TRUE);
        }
        if (id == 210) {
            int m = box->GetInt();
            if (m < 1 || m > 12) box->SetText(IntText(i.yearMonth % 100), TRUE);
        }
    }
}

// Any answer but yes lets the window leave without writing the edits. Only an incomplete form
// returns 0, so the user can fill in what is missing.
BOOL CCarInfoPage::ConfirmLeave() {
    if (!Changed()) return 1;
    CPageGuard guard(this);
    if (ShowYesNoPopup(m_hOwner, 116) != kYes) return 1;
    if (!guard.Alive()) return 1;
    // The same test as the save button: an empty mileage or efficiency is never written.
    if (!Complete()) {
        ShowCheckPopup(m_hOwner);
        return 0;
    }
    // A failed save does not hold the user back: the notice is shown and the page is left with the
    // stores as read again.
    if (!SaveAll()) ShowSaveFailPopup(m_hOwner);
    return 1;
}
