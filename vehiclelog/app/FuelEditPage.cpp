// CFuelEditPage: the four boxes, the date pop-up, cancel, save and the litres rule.
#include "vehiclelog/app/FuelEditPage.h"

#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/DatePopup.h"
#include "vehiclelog/app/FDataPopup.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/StoreSave.h"

// Edits one refuelling record, m_rec, through boxes for price, amount, litres and odometer, and
// derives the litres from the first two. Create decides whether the record is new or a copy from
// g_FDataList, and Draw keeps the litres in step with the boxes on later paints. OnCommand handles
// the date, cancel, save and Enter. A save changes the store, sorts it and writes it, and only
// then posts the page to show next, chosen by m_nMode and m_nArg.
float ComputeLitres(std::int32_t amount, std::int32_t unitPrice) {
    if (unitPrice == 0) return 0.0f;
    // Adding 0.05 before the cut to whole tenths rounds to the nearest: 40000 at 1500 is 26.667,
    // which becomes 267.17 tenths, then 267, then 26.7 litres.
    const double tenths = (static_cast<double>(amount) / unitPrice + 0.05) * 10.0;
    // A negative quotient stops here, as converting a double of -1 or less to unsigned is
    // undefined.
    if (tenths <= 0.0) return 0.0f;
    return static_cast<float>(static_cast<unsigned>(tenths)) * 0.1f;
}

void ComputeLitres(FDataItem& rec) { rec.litres = ComputeLitres(rec.amount, rec.unitPrice); }

BOOL CFuelEditPage::Create(int id, const RECT& rc, HWND owner, int flag, int arg, int mode, LPARAM value) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    m_nArg = arg;
    m_nMode = mode;
    AddButton(1600, RECT{730, 122, 788, 180}, 50, 51, 52, 53);
    AddButton(1601, RECT{730, 294, 788, 352}, 54, 55, 56, 57);
    AddButton(1602, RECT{627, 329, 698, 362}, 68, 69, 70, -1, 12, 0xFFFFFF, 17, 247, 7, 8, 28);
    AddButton(1603, RECT{526, 376, 617, 413}, 71, 72, 73, -1, 13, RGB(230, 230, 231), 17);
    AddButton(1604, RECT{627, 376, 718, 413}, 71, 72, 73, -1, 14, RGB(230, 230, 231), 17);
    const std::u16string ph = TextOf(64);
    AddIntBox(NBK_GROUPED, 1606, RECT{210, 142, 442, 174}, ph, -1, 7);
    AddIntBox(NBK_GROUPED, 1607, RECT{210, 189, 442, 221}, ph, -1, 7);
    AddIntBox(NBK_READONLY, 1608, RECT{210, 236, 442, 268}, u"", -1, 19);
    AddIntBox(NBK_GROUPED, 1609, RECT{210, 283, 442, 315}, ph, static_cast<int>(CurrentMileage()), 7);
    // A new record starts with the unit price of the store's newest one, or 1500 when the store is
    // empty.
    m_rec.unitPrice = g_FDataList.Count() > 0 ? g_FDataList.GetNewest(0).unitPrice : 1500;
    Box(1606)->SetInt(m_rec.unitPrice, FALSE);
    m_rec.odometer = CurrentMileage();
    // value has three readings: 0 means a new record for today, in mode 5 it is the date of a new
    // record, and otherwise it is the id of the record to edit. Only the last fills m_rec.id,
    // which later makes the save an update.
    if (value == 0) {
        m_rec.date = TodayDate();
    } else if (mode == 5) {
        m_rec.date = static_cast<std::uint32_t>(value);
    } else {
        m_rec = g_FDataList.GetById(static_cast<std::uint32_t>(value));
        Box(1606)->SetInt(m_rec.unitPrice, FALSE);
        Box(1607)->SetInt(m_rec.amount, FALSE);
        Box(1609)->SetInt(static_cast<int>(m_rec.odometer), FALSE);
        Box(1608)->SetFloat(m_rec.litres, FALSE, 1);
    }
    SetFocusItem(1604);
    return TRUE;
}

void CFuelEditPage::DrawForm(HDC hdc, bool scrollAndCounter) {
    g_ImageTable.Draw(74, hdc, 12, 85, 704, 49);
    g_ImageTable.Draw(75, hdc, 41, 106);
    for (int i = 0; i < 6; ++i) g_ImageTable.Draw(76, hdc, 13, 134 + 47 * i);
    for (int i = 0; i < 5; ++i) g_ImageTable.Draw(77, hdc, 71, 155 + 47 * i);
    if (scrollAndCounter) g_ImageTable.Draw(66, hdc, 716, 85, 4, 285);
    m_group.DrawAll(hdc);
    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextAt(hdc, 87, RcWH(67, 88, 180, 46), L, 19, RGB(21, 25, 27));
    const int plain[3][2] = {{82, 135}, {85, 276}, {86, 323}};
    for (auto& t : plain) DrawTextAt(hdc, t[0], RcWH(90, t[1], 112, 46), L, 18, RGB(54, 54, 54));
    DrawTextAt(hdc, 83, RcWH(90, 182, 112, 46), L, 18, RGB(124, 54, 54));
    DrawTextAt(hdc, 84, RcWH(90, 229, 112, 46), L, 18, RGB(124, 54, 54));
    if (scrollAndCounter)
        DrawStr(hdc, u"1/1", Rc(730, 85, 788, 113), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, RGB(30, 30, 30));
    const int units[4][2] = {{34, 135}, {34, 182}, {88, 229}, {35, 276}};
    for (auto& u : units) DrawTextAt(hdc, u[0], RcWH(453, u[1], 112, 46), L, 18, 0);
    DrawStr(hdc, LongDate(m_rec.date), Rc(220, 323, 400, 369), L, 18, 0);
}

// The boxes are the source here: price and amount in m_rec are overwritten, and the litres go to
// both m_rec and the litres box.
void CFuelEditPage::UpdateLitres(int priceBox, int amountBox, int litresBox) {
    m_rec.unitPrice = Box(priceBox)->GetInt();
    m_rec.amount = Box(amountBox)->GetInt();
    ComputeLitres(m_rec);
    Box(litresBox)->SetFloat(m_rec.litres, FALSE, 1);
}

int CFuelEditPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    DrawForm(hdc, true);
    // Read before DrawBoxes, which sets m_bDrawn. On the first paint the litres box keeps what
    // Create put there.
    const bool first = !m_bDrawn;
    DrawBoxes(hdc);
    if (!first) UpdateLitres(1606, 1607, 1608);
    return 1;
}

// Any key other than left, right or up counts as down. The read-only box 1608 is no target, so
// down from 1607 goes to 1609.
int CFuelEditPage::Target(int from, UINT vk) {
    const int L = vk == VK_LEFT, R = vk == VK_RIGHT, U = vk == VK_UP;
    switch (from) {
    case 1600: return L || R ? 1606 : U ? kLeaveUp : 1601;
    case 1601: return L ? 1602 : R ? 1609 : U ? 1600 : 1602;
    case 1602: return L ? 1609 : R ? 1601 : U ? 1609 : 1604;
    case 1603: return L || R ? 1604 : U ? 1602 : kLeaveDown;
    case 1604: return L || R ? 1603 : U ? 1602 : kLeaveDown;
    case 1606: return L || R ? 1600 : U ? kLeaveUp : 1607;
    case 1607: return L || R ? 1600 : U ? 1606 : 1609;
    case 1609: return L ? 1601 : R ? 1602 : U ? 1607 : 1602;
    default: return kNoTarget;
    }
}

void CFuelEditPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (id >= 1606 && id <= 1609) {
        BoxCommand(wParam);
        return;
    }
    if (id >= 1600 && id <= 1604) FocusCommand(id);
    // The page may be gone when a pop-up returns, so Alive() is asked after the date and record
    // pop-ups before members are used again.
    CPageGuard guard(this);
    switch (id) {
    case 1602: {
        // With the edit windows hidden and m_bDrawn false, the repaint asked for below shows them
        // again.
        HideBoxes();
        m_bDrawn = false;
        const std::uint32_t date = PickDate(m_hOwner, m_rec.date);
        if (!guard.Alive()) return;
        m_rec.date = date;
        FocusCommand(1602);
        RestartTimer();
        InvalidateRect(m_hOwner, nullptr, FALSE);
        return;
    }
    case 1603:
        if (m_nMode == 5) {
            PostShowPage(5, 0, static_cast<LPARAM>(m_rec.date));
        } else if (m_nMode == 8) {
            PostShowPage(8, 0, 0);
        } else if (m_nMode == 12) {
            if (m_nArg) {
                // The date may have been changed in the form, so the stored record is read again
                // and cancel returns to the day it is really filed under.
                m_rec = g_FDataList.GetById(m_rec.id);
                PostShowPage(12, m_nArg, static_cast<LPARAM>(m_rec.date));
            } else {
                PostShowPage(12, 0, g_FDataList.IndexOf(m_rec.id));
            }
        }
        return;
    case 1604: {
        const int amount = Box(1607)->GetInt();
        const float litres = Box(1608)->GetFloat();
        // Written as !(litres > 0) so that a NaN is refused too.
        if (amount == 0 || !(litres > 0.0f)) {
            ShowCheckPopup(m_hOwner);
            return;
        }
        m_rec.amount = amount;
        m_rec.litres = litres;
        m_rec.unitPrice = Box(1606)->GetInt();
        m_rec.odometer = static_cast<std::uint32_t>(Box(1609)->GetInt());
        // Id 0 marks a record that is not in the store yet.
        const bool isNew = m_rec.id == 0;
        if (isNew) g_FDataList.Add(m_rec, 1);
        else g_FDataList.Update(m_rec);
        g_FDataList.Sort();
        // The new id is needed below, where IndexOf looks the record up.
        if (isNew) m_rec.id = g_FDataList.LastId();
        if (!SaveOrReload(g_FDataList, u"F.DAT")) {
            // Back to 0, so that another press of save adds the record again instead of updating
            // an id from the failed attempt.
            if (isNew) m_rec.id = 0;
            ShowSaveFailPopup(m_hOwner);
            return;
        }
        if (isNew) ShowFDataPopup(m_hOwner, m_rec);
        if (!guard.Alive()) return;
        // Looked up only after the sort, because a changed date can move the record to another
        // position.
        const int n = g_FDataList.IndexOf(m_rec.id);
        if (m_nMode == 5) PostShowPage(5, 0, static_cast<LPARAM>(m_rec.date));
        else if (m_nMode == 8) PostShowPage(8, 0, n);
        else if (m_nMode == 12) {
            if (m_nArg) PostShowPage(12, m_nArg, static_cast<LPARAM>(m_rec.date));
            else PostShowPage(12, 0, n);
        }
        return;
    }
    // Enter walks from price to amount to odometer and then to the date button. Leaving the amount
    // refreshes the litres at once, without waiting for a paint.
    case EDIT_ENTER_COMMAND: {
        CNumberBox* b = EditingBox();
        if (b && b->Id() == 1606) {
            EnterBox(1607);
        } else if (b && b->Id() == 1607) {
            UpdateLitres(1606, 1607, 1608);
            EnterBox(1609);
        } else {
            ShowNumPad(0);
            SetFocus(m_hOwner);
            FocusCommand(1602);
        }
        return;
    }
    default: return;
    }
}
