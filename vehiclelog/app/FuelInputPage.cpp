// CFuelInputPage: its background, buttons, boxes, the key ring and saving with the mileage.
#include "vehiclelog/app/FuelInputPage.h"

#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/DatePopup.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/StoreSave.h"

// Runs the full-screen quick entry form on top of CFuelEditPage, reusing its form drawing and
// litres rule with its own ids, 1900 to 1908. Create composes the background into one bitmap,
// which each Draw copies to the screen before the form and boxes. Keys move round a closed ring
// instead of leaving the page. Save writes the record first and then raises the stored mileage if
// the odometer is ahead of it.
CFuelInputPage::~CFuelInputPage() {
    if (m_hBackground) DeleteObject(m_hBackground);
}

BOOL CFuelInputPage::Create(int id, const RECT& rc, HWND owner, int flag, int unitPrice) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    HDC dc = GetDC(owner);
    HDC mem = CreateCompatibleDC(dc);
    m_hBackground = CreateCompatibleBitmap(dc, 800, 480);
    HGDIOBJ old = SelectObject(mem, m_hBackground);
    g_ImageTable.Draw(4, mem, 0, 0, 703, 77);
    g_ImageTable.Draw(5, mem, 0, 77, 800, 403);
    g_ImageTable.Draw(6, mem, 703, 0);
    g_ImageTable.Draw(9, mem, 21, 5);
    g_ImageTable.Draw(351, mem, 0, 416);
    g_ImageTable.Draw(352, mem, 2, 416, 506, -1);
    g_ImageTable.Draw(353, mem, 508, 416);
    // The bitmap must leave this DC before the DC is deleted, and because a bitmap can be selected
    // into only one DC at a time, Draw could not select it otherwise.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(owner, dc);
    for (int n = 4; n <= 6; ++n) g_ImageTable.Unload(n);  // kept put together in the background
    AddButton(1901, RECT{627, 329, 698, 362}, 68, 69, 70, -1, 12, 0xFFFFFF, 17, 247, 7, 8, 28);
    AddButton(1900, RECT{747, 7, 797, 57}, 10, 11, 12, 13);
    AddButton(1902, RECT{510, 416, 655, 480}, 21, 22, 23, -1, 153, 0xFFFFFF, 22);
    AddButton(1903, RECT{655, 416, 800, 480}, 21, 22, 23, -1, 154, 0xFFFFFF, 22);
    const std::u16string ph = TextOf(64);
    AddIntBox(NBK_GROUPED, 1905, RECT{210, 142, 442, 174}, ph, unitPrice, 10);
    AddIntBox(NBK_GROUPED, 1906, RECT{210, 189, 442, 221}, ph, -1, 7);
    AddIntBox(NBK_READONLY, 1907, RECT{210, 236, 442, 268}, u"", -1, 19);
    AddIntBox(NBK_GROUPED, 1908, RECT{210, 283, 442, 315}, ph, static_cast<int>(CurrentMileage()), 7);
    m_rec.date = TodayDate();
    m_rec.unitPrice = unitPrice;
    // The cursor starts in the unit price, once its box is shown (the first paint shows it).
    m_nFocus = 1905;
    return TRUE;
}

// The two leave codes are turned into the first and last item, so focus stays inside the form.
// Buttons take a focused state, while boxes take the real keyboard focus.
void CFuelInputPage::SetFocusItem(int id) {
    if (id == kLeaveUp) id = FirstItem();
    else if (id == kLeaveDown) id = LastItem();
    m_nFocus = id;
    if (id >= 1900 && id <= 1903) {
        if (CImageButton* b = FindButton(id)) b->SetState(BS_FOCUSED_STATE, TRUE);
    } else if (HWND box = BoxWindow(id)) {
        // Skipping a box that already has the focus avoids a needless SetFocus call.
        if (GetFocus() != box) SetFocus(box);
    }
}

int CFuelInputPage::OnLButtonUp(int x, int y) {
    int id = m_group.HitUp(x, y);
    if (id != -1) RestartTimer();
    return id;
}

int CFuelInputPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, m_hBackground);
    BitBlt(hdc, 0, 0, 800, 480, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DrawForm(hdc, false);
    const bool first = !m_bDrawn;
    DrawBoxes(hdc);
    if (!first) UpdateLitres(1905, 1906, 1907);
    // The cursor is placed by a posted command, so it runs after this paint has shown the edit
    // window. m_bCursorPlaced keeps later first paints, such as the one after the date pop-up,
    // from moving the cursor again.
    if (first && !m_bCursorPlaced) {
        m_bCursorPlaced = true;
        PostOwner(WM_COMMAND, kPlaceCursor, 0);
    }
    return 1;
}

int CFuelInputPage::RingNext(int from, bool forward) {
    static const int ring[7] = {1900, 1905, 1906, 1908, 1901, 1902, 1903};
    int i = 0;
    while (i < 7 && ring[i] != from) ++i;
    if (i == 7) return 1900;
    // Adding 6 modulo 7 is one step back without a negative index: from 1900 at 0 it gives 6,
    // which is 1903. An id outside the ring, such as the read-only 1907, leads to 1900.
    return ring[(i + (forward ? 1 : 6)) % 7];
}

int CFuelInputPage::Target(int from, UINT vk) { return RingNext(from, vk == VK_RIGHT || vk == VK_DOWN); }

int CFuelInputPage::OnKeyDown(UINT vk) {
    // No menu surrounds the form: no key leaves it.
    CFormPage::OnKeyDown(vk);
    return 0;
}

// The lock is held across both the read and the write, so the comparison still holds when the new
// value is saved. An unreadable file is left alone and gives false.
bool CFuelInputPage::RaiseMileage(std::uint32_t km) {
    vlog::DataLock lock;
    if (!lock.locked()) return false;
    std::uint32_t stored = 0;
    vlog::ReadResult r = vlog::ReadMileage(&stored);
    if (r == vlog::ReadResult::Unreadable) return false;
    // A total the daemon stored meanwhile is never lowered.
    if (r == vlog::ReadResult::Ok && static_cast<std::int32_t>(stored) >= 0 && km <= stored) {
        // The file is already at km or above, so the value in memory is refreshed from it instead.
        g_MileData.Load();
        return true;
    }
    return g_MileData.Save(km) != 0;
}

int CFuelInputPage::Save() {
    m_rec.unitPrice = Box(1905)->GetInt();
    m_rec.amount = Box(1906)->GetInt();
    ComputeLitres(m_rec);
    // Checked before the store is touched, so a refused form leaves g_FDataList as it was.
    if (m_rec.amount <= 0 || !(m_rec.litres > 0.0f)) return 0;
    m_rec.odometer = static_cast<std::uint32_t>(Box(1908)->GetInt());
    if (m_rec.id) g_FDataList.Update(m_rec);
    else g_FDataList.Add(m_rec, 1);
    g_FDataList.Sort();
    if (!SaveOrReload(g_FDataList, u"F.DAT")) return -1;
    // The mileage follows only a record that reached the file, and its own outcome does not change
    // the result of 1.
    if (m_rec.odometer > CurrentMileage()) RaiseMileage(m_rec.odometer);
    return 1;
}

void CFuelInputPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == EN_SETFOCUS && m_nFocus != -1 && m_nFocus != id) ClearFocusItem(m_nFocus);
    if (id >= 1905 && id <= 1908) {
        CNumberBox* box = Box(id);
        if (!box) return;  // a notification of a box still being made
        box->OnCommand(wParam);
        if (code == EN_SETFOCUS && id != 1907) m_nFocus = id;
        return;
    }
    if (id >= 1900 && id <= 1903) FocusCommand(id);
    CPageGuard guard(this);
    switch (id) {
    case kPlaceCursor:
        // The focus item may have changed between the post and its arrival; then the cursor stays
        // where it is.
        if (m_nFocus == 1905) EnterBox(1905);
        return;
    case 1901: {
        HideBoxes();
        m_bDrawn = false;
        const std::uint32_t date = PickDate(m_hOwner, m_rec.date);
        if (!guard.Alive()) return;
        m_rec.date = date;
        FocusCommand(1901);
        RestartTimer();
        InvalidateRect(m_hOwner, nullptr, FALSE);
        return;
    }
    case 1903: {
        const int r = Save();
        if (r == 0) ShowCheckPopup(m_hOwner);
        else if (r < 0) ShowSaveFailPopup(m_hOwner);
        else PostOwner(WM_COMMAND, 1902, 0);
        return;
    }
    // Enter goes from price to amount to odometer, refreshing the litres on the way, and then
    // closes the number pad and moves to the date button.
    case EDIT_ENTER_COMMAND: {
        CNumberBox* b = EditingBox();
        if (b && b->Id() == 1905) {
            EnterBox(1906);
        } else if (b && b->Id() == 1906) {
            UpdateLitres(1905, 1906, 1907);
            EnterBox(1908);
        } else {
            ShowNumPad(0);
            SetFocus(m_hOwner);
            FocusCommand(1901);
            RestartTimer();
        }
        return;
    }
    default: return;
    }
}
