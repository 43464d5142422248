// CReplaceEditPage: boxes on two sub-pages, item and date pop-ups, cancel, save and the daemon.
#include "vehiclelog/app/ReplaceEditPage.h"

#include <cstring>

#include "common/ipc/names.h"
#include "platform/core/wstr.h"
#include "vehiclelog/app/CTypePopup.h"
#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/DatePopup.h"
#include "vehiclelog/app/RDataPopup.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/Slide.h"
#include "vehiclelog/app/StoreSave.h"

namespace {
// Declared ahead of its definition because ShowSubPage calls it and Draw hands its address to
// DrawBoxes, so edit visibility and box drawing follow the same split of ids.
bool OnSub(const CFormPage* page, int id);

// Cuts the text to N - 1 units and zeroes the whole array first, so the result stays terminated
// and no old text is left behind it. With N = 20, a 25-unit string keeps 19 units.
template <std::size_t N>
void CopyInto(char16_t (&dst)[N], const std::u16string& s) {
    const std::size_t n = s.size() < N - 1 ? s.size() : N - 1;
    std::memset(dst, 0, sizeof(dst));
    std::memcpy(dst, s.data(), n * sizeof(char16_t));
}

// Posts and does not wait for an answer; when no daemon window is found, the notice is dropped and
// the save stands.
void NotifyDaemon(int code) {
    if (HWND daemon = FindWindowW(nullptr, hu::ipc::kWndOdolineDaemon))
        PostMessageW(daemon, WM_ODOLINE_DATA_CHANGED, static_cast<WPARAM>(code), 1);
}
}  // namespace

// An interval of -1 in the CDataItem means none was set, which is when the default for the code is
// used.
std::int32_t CReplaceEditPage::IntervalOf(int code) {
    const CDataItem c = g_CDataList.FindByCode(code);
    return c.interval == -1 ? GetDefaultInterval(code) : c.interval;
}

// Builds the boxes of both sub-pages at once, then lets mode and value choose the starting record.
// arg is kept untouched for PostBack, which hands it back to the page that is shown after a
// cancel.
BOOL CReplaceEditPage::Create(int id, const RECT& rc, HWND owner, int flag, int arg, int mode, LPARAM value) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    m_nArg = arg;
    m_nMode = mode;
    AddButton(1700, RECT{730, 122, 788, 180}, 50, 51, 52, 53);
    AddButton(1701, RECT{730, 294, 788, 352}, 54, 55, 56, 57);
    AddButton(1702, RECT{627, 141, 698, 174}, 68, 69, 70, -1, 12, 0xFFFFFF, 17, 247, 7, 8, 28);
    AddButton(1703, RECT{627, 188, 698, 221}, 68, 69, 70, -1, 12, 0xFFFFFF, 17, 247, 7, 8, 28);
    AddButton(1704, RECT{526, 376, 617, 413}, 71, 72, 73, -1, 13, RGB(230, 230, 231), 17);
    AddButton(1705, RECT{627, 376, 718, 413}, 71, 72, 73, -1, 14, RGB(230, 230, 231), 17);
    const std::u16string ph = TextOf(64);
    AddIntBox(NBK_GROUPED, 1707, RECT{210, 236, 442, 268}, ph, -1, 7);
    AddIntBox(NBK_GROUPED, 1708, RECT{210, 283, 442, 315}, ph, -1, 7);
    AddIntBox(NBK_GROUPED_ZERO, 1709, RECT{210, 330, 442, 362}, ph, -1, 7);
    AddBox(NBK_TEXT, 1710, RECT{210, 142, 442, 174}, ph, u"", 19);
    AddBox(NBK_MULTILINE, 1711, RECT{210, 189, 693, 249}, ph, u"", 99);
    const std::uint32_t km = CurrentMileage();
    // Here value is an item code, not a record id. The due reading starts at the current mileage
    // plus the interval: 42,000 with an interval of 5,000 gives 47,000.
    if (mode == 4) {
        m_rec.code = static_cast<int>(value);
        m_rec.date = TodayDate();
        m_rec.odometer = km;
        m_rec.nextDue = km + static_cast<std::uint32_t>(IntervalOf(m_rec.code));
    } else if ((mode == 6 || mode == 13) && value != -1) {
        // Here value is a record id, and -1 falls through to the blank record below. The stored id
        // stays in m_rec, which is how Save knows to update rather than add.
        m_rec = g_RDataList.GetById(static_cast<std::uint32_t>(value));
        Box(1710)->SetText(m_rec.name, FALSE);
        Box(1711)->SetText(m_rec.memo, FALSE);
    } else {
        // Code -1 means no item has been chosen and makes Save refuse the record. With no item
        // there is no interval to add, so the due reading starts equal to the odometer.
        m_rec.code = -1;
        m_rec.date = TodayDate();
        m_rec.odometer = km;
        m_rec.nextDue = km;
    }
    Box(1707)->SetInt(static_cast<int>(m_rec.odometer), FALSE);
    Box(1708)->SetInt(static_cast<int>(m_rec.nextDue), FALSE);
    Box(1709)->SetInt(m_rec.cost, FALSE);
    SetFocusItem(1705);
    return TRUE;
}

namespace {
// The cast relies on the caller passing a CReplaceEditPage. Boxes 1707 to 1709 belong to sub-page
// 1, 1710 and 1711 to sub-page 2.
bool OnSub(const CFormPage* page, int id) {
    const auto* p = static_cast<const CReplaceEditPage*>(page);
    return p->SubPage() == 1 ? id <= 1709 : id >= 1710;
}
}  // namespace

// Shows or hides the edits and the two pick buttons by m_nSub, so it must run after m_nSub
// changes. The other buttons serve both sub-pages and are left alone.
void CReplaceEditPage::ShowSubPage() {
    for (CNumberBox* b : m_boxes) b->ShowEdit(OnSub(this, b->Id()));
    FindButton(1702)->SetVisible(m_nSub == 1);
    FindButton(1703)->SetVisible(m_nSub == 1);
}

void CReplaceEditPage::GoSub(int sub) {
    if (sub == m_nSub) return;
    TakeKeyboardFocus();
    // Set before the slide, since Draw, Target and OnSub read m_nSub to decide what belongs to the
    // new sub-page.
    m_nSub = sub;
    ShowSubPage();
    m_bDrawn = true;
    SlideArea(this, RECT{13, 135, 715, 370}, sub == 2);
}

int CReplaceEditPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(74, hdc, 12, 85, 704, 49);
    g_ImageTable.Draw(75, hdc, 41, 106);
    if (m_nSub == 1) {
        for (int y : {134, 181, 228, 275, 322, 369}) g_ImageTable.Draw(76, hdc, 13, y);
        for (int y : {202, 249, 296, 343}) g_ImageTable.Draw(77, hdc, 71, y);
    } else {
        for (int y : {134, 181, 275}) g_ImageTable.Draw(76, hdc, 13, y);
        for (int y : {155, 202}) g_ImageTable.Draw(77, hdc, 71, y);
    }
    g_ImageTable.Draw(66, hdc, 716, 85, 4, 285);
    // The integer division comes first: 285 / 2 is 142, so the bar is 142 high on sub-page 1 and
    // 284 on sub-page 2, inside the 285 track.
    g_ImageTable.Draw(67, hdc, 716, 85, 4, 285 / 2 * m_nSub);
    m_group.DrawAll(hdc);
    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextAt(hdc, 125, RcWH(67, 88, 180, 46), L, 19, RGB(21, 25, 27));
    if (m_nSub == 1) {
        const int plain[3][2] = {{126, 182}, {85, 229}, {127, 276}};
        for (auto& t : plain) DrawTextAt(hdc, t[0], RcWH(90, t[1], 112, 46), L, 18, RGB(54, 54, 54));
        DrawTextAt(hdc, 112, RcWH(66, 135, 94, 46), L, 18, RGB(124, 54, 54));
        DrawTextAt(hdc, 18, RcWH(90, 323, 112, 46), L, 18, RGB(124, 54, 54));
    } else {
        DrawTextAt(hdc, 128, RcWH(90, 135, 112, 46), L, 18, RGB(54, 54, 54));
        DrawTextAt(hdc, 129, RcWH(90, 182, 112, 46), L, 18, RGB(54, 54, 54));
    }
    char16_t counter[16];
    wsprintfW(counter, u"%d/%d", m_nSub, 2);
    DrawStr(hdc, counter, Rc(730, 85, 788, 113), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, RGB(30, 30, 30));
    if (m_nSub == 1) {
        if (m_rec.code == -1) DrawTextAt(hdc, 63, RcWH(161, 135, 194, 46), L, 18, RGB(143, 142, 142));
        else DrawTextAt(hdc, ItemTextNumber(m_rec.code), RcWH(161, 135, 194, 46), L, 18, 0);
        DrawTextAt(hdc, 35, RcWH(453, 229, 112, 46), L, 18, 0);
        DrawTextAt(hdc, 35, RcWH(453, 276, 112, 46), L, 18, 0);
        DrawTextAt(hdc, 34, RcWH(453, 323, 112, 46), L, 18, 0);
        DrawStr(hdc, LongDate(m_rec.date), Rc(220, 182, 400, 228), L, 18, 0);
    }
    DrawBoxes(hdc, &OnSub);
    return 1;
}

// Left and right share one target, and a key that is neither those nor up counts as down. A target
// must exist on the current sub-page, hence the two tables; kLeaveUp and kLeaveDown mark the edges
// of the page.
int CReplaceEditPage::Target(int from, UINT vk) {
    const bool lr = vk == VK_LEFT || vk == VK_RIGHT, up = vk == VK_UP;
    if (m_nSub == 1) {
        switch (from) {
        case 1700: return lr ? 1702 : up ? kLeaveUp : 1701;
        case 1701: return lr ? 1709 : up ? 1700 : 1705;
        case 1702: return lr ? 1700 : up ? kLeaveUp : 1703;
        case 1703: return lr ? 1707 : up ? 1702 : 1707;
        case 1704: return lr ? 1705 : up ? 1709 : kLeaveDown;
        case 1705: return lr ? 1704 : up ? 1709 : kLeaveDown;
        case 1707: return lr ? 1703 : up ? 1703 : 1708;
        case 1708: return lr ? 1701 : up ? 1707 : 1709;
        case 1709: return lr ? 1701 : up ? 1708 : 1704;
        default: return kNoTarget;
        }
    }
    switch (from) {
    case 1700: return lr ? 1710 : up ? kLeaveUp : 1701;
    case 1701: return lr ? 1711 : up ? 1700 : 1705;
    case 1704: return lr ? 1705 : up ? 1711 : kLeaveDown;
    case 1705: return lr ? 1704 : up ? 1711 : kLeaveDown;
    case 1710: return lr ? 1700 : up ? kLeaveUp : 1711;
    case 1711: return lr ? 1701 : up ? 1710 : 1704;
    default: return kNoTarget;
    }
}

// n matters only after a save and is the record's index in the sorted store; a cancel returns
// m_nArg instead. Mode 6 also sends the record's date, from which CReplaceHistoryPage picks its
// year, half and month.
void CReplaceEditPage::PostBack(bool saved, int n) {
    switch (m_nMode) {
    case 4: PostShowPage(4, 0, m_nArg); return;
    case 9: PostShowPage(9, 0, saved ? n : m_nArg); return;
    case 13:
        if (saved) PostShowPage(13, n, static_cast<LPARAM>(m_rec.date));
        else PostShowPage(13, m_nArg, 0);
        return;
    case 6:
        if (saved) PostShowPage(6, n + 1, static_cast<LPARAM>(m_rec.date));
        else PostShowPage(6, m_nArg, static_cast<LPARAM>(m_rec.date));
        return;
    default: return;
    }
}

void CReplaceEditPage::Save() {
    const int cost = Box(1709)->GetInt();
    // Checked before anything is copied into m_rec, so a refused save leaves the record as it was
    // and the page open.
    if (cost < 0 || m_rec.code == -1) {
        ShowCheckPopup(m_hOwner);
        return;
    }
    // A popup can outlive the page, so the guard must be asked before members are used again after
    // one.
    CPageGuard guard(this);
    m_rec.cost = cost;
    m_rec.odometer = static_cast<std::uint32_t>(Box(1707)->GetInt());
    m_rec.nextDue = static_cast<std::uint32_t>(Box(1708)->GetInt());
    // A box without a buffer has nothing to copy, and the name or memo already in m_rec is kept.
    if (Box(1710)->HasBuffer()) CopyInto(m_rec.name, Box(1710)->Value());
    if (Box(1711)->HasBuffer()) CopyInto(m_rec.memo, Box(1711)->Value());
    // Id 0 marks a record that is not in the store yet. Add works on the store, so the new id has
    // to be fetched with LastId for the lookups below.
    const bool isNew = m_rec.id == 0;
    int oldCode = -1;
    if (isNew) {
        g_RDataList.Add(m_rec, 1);
        m_rec.id = g_RDataList.LastId();
    } else {
        const RDataItem stored = g_RDataList.GetById(m_rec.id);
        // Must run before Update overwrites the stored record. If an edit moves a record from code
        // 2 to code 5 and it was the one FindByCode gave for 2, item 2 now rests on another
        // record, so the daemon has to hear about 2 as well.
        if (stored.code != m_rec.code && g_CDataList.IsSet(stored.code) &&
            g_RDataList.FindByCode(stored.code).id == stored.id)
            oldCode = stored.code;
        g_RDataList.Update(m_rec);
    }
    // Sorted before saving, so the file and the FindByCode and IndexOf lookups below see the same
    // order.
    g_RDataList.Sort();
    if (!SaveOrReload(g_RDataList, u"R.DAT")) {
        // The store has been read again without the new record. Going back to id 0 makes the next
        // attempt add it instead of updating an id that is not there.
        if (isNew) m_rec.id = 0;
        ShowSaveFailPopup(m_hOwner);
        return;
    }
    // The daemon is told just when the item is set and this record is the one FindByCode returns
    // for it; a change to another record of the item does not concern it.
    if (g_CDataList.IsSet(m_rec.code) && g_RDataList.FindByCode(m_rec.code).id == m_rec.id) NotifyDaemon(m_rec.code);
    if (oldCode != -1) NotifyDaemon(oldCode);
    if (isNew) ShowRDataPopup(m_hOwner, m_rec);
    if (!guard.Alive()) return;
    PostBack(true, g_RDataList.IndexOf(m_rec.id));
}

void CReplaceEditPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (id >= 1707 && id <= 1711) {
        // Passed on whole, because the high word of wParam carries the notification code of the
        // box.
        BoxCommand(wParam);
        return;
    }
    if (id >= 1700 && id <= 1705) FocusCommand(id);
    CPageGuard guard(this);
    switch (id) {
    case 1700: GoSub(1); return;
    case 1701: GoSub(2); return;
    case 1702: {
        const int code = ShowCTypePopup(m_hOwner, m_rec.code == -1 ? 0 : m_rec.code, 0);
        if (!guard.Alive()) return;
        // Accepts 0 to 17 except 13, and 99. Another result, such as a closed popup might give,
        // leaves the chosen item unchanged.
        if ((code >= 0 && code <= 17 && code != 13) || code == 99) m_rec.code = code;
        FocusCommand(1702);
        RestartTimer();
        // The odometer may have been typed since the page opened, so it is read again before the
        // due reading is worked out. This replaces a due value entered by hand: 43,000 with an
        // interval of 5,000 gives 48,000.
        m_rec.odometer = static_cast<std::uint32_t>(Box(1707)->GetInt());
        if (m_rec.code != -1) {
            m_rec.nextDue = m_rec.odometer + static_cast<std::uint32_t>(IntervalOf(m_rec.code));
            Box(1708)->SetInt(static_cast<int>(m_rec.nextDue), TRUE);
        }
        InvalidateRect(m_hOwner, nullptr, FALSE);
        UpdateWindow(m_hOwner);
        return;
    }
    case 1703: {
        const std::uint32_t date = PickDate(m_hOwner, m_rec.date);
        if (!guard.Alive()) return;
        m_rec.date = date;
        FocusCommand(1703);
        RestartTimer();
        InvalidateRect(m_hOwner, nullptr, FALSE);
        return;
    }
    case 1704: PostBack(false, 0); return;
    case 1705: Save(); return;
    // Enter walks the boxes in order, 1707, 1708, 1709, 1710, 1711, and ends with the focus on the
    // save button 1705.
    case EDIT_ENTER_COMMAND: {
        CNumberBox* b = EditingBox();
        if (!b) return;
        switch (b->Id()) {
        case 1707: EnterBox(1708); return;
        case 1708: EnterBox(1709); return;
        case 1709:
            ShowNumPad(0);
            UpdateWindow(m_hOwner);
            // Box 1710 lives on sub-page 2, so the slide has to happen before it can be entered.
            if (m_nSub == 1) GoSub(2);
            EnterBox(1710);
            return;
        case 1710: EnterBox(1711); return;
        default:
            SetFocus(m_hOwner);
            FocusCommand(1705);
            return;
        }
    }
    default: return;
    }
}
