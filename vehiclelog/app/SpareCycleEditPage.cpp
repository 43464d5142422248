// CSpareCycleEditPage: the interval box, saving, the daemon notice and the question on leaving.
#include "vehiclelog/app/SpareCycleEditPage.h"

#include "common/ipc/names.h"
#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/StoreSave.h"
#include "vehiclelog/app/YesNoPopup.h"

// Edits one item's replacement interval in a number box and writes it to C.DAT. Create fills
// m_item from g_CDataList, or with a default interval, and puts that number in box 1506. Button
// 1504 and ConfirmLeave both refuse an interval of 0 and otherwise go through Store, which updates
// the list, saves it and posts the change to the daemon's window. After Create, m_item changes
// only when a save has succeeded, so it can differ from the number in the box.
BOOL CSpareCycleEditPage::Create(int id, const RECT& rc, HWND owner, int flag, int returnPage, int code) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    m_nReturnPage = returnPage;
    AddButton(1500, RECT{730, 122, 788, 180}, 50, 51, 52, 53);
    AddButton(1501, RECT{730, 294, 788, 352}, 54, 55, 56, 57);
    AddButton(1502, RECT{217, 308, 396, 348}, 254, 255, 256, -1, 110, 0xFFFFFF, 17);
    AddButton(1503, RECT{526, 376, 617, 413}, 71, 72, 73, -1, 13, RGB(230, 230, 231), 17);
    AddButton(1504, RECT{627, 376, 718, 413}, 71, 72, 73, -1, 14, RGB(230, 230, 231), 17);
    CNumberBox* box = AddBox(NBK_GROUPED, 1506, RECT{210, 189, 442, 221}, TextOf(64), u"", 19);
    // An item not yet set starts from a default that no file holds, so m_item.interval does not
    // show whether anything was saved; ConfirmLeave asks the list instead.
    if (g_CDataList.IsSet(code)) m_item = g_CDataList.FindByCode(code);
    else m_item = CDataItem{code, GetDefaultInterval(code)};
    box->SetInt(m_item.interval, FALSE);
    SetFocusItem(1504);
    return TRUE;
}

int CSpareCycleEditPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(74, hdc, 12, 85, 704, 49);
    g_ImageTable.Draw(75, hdc, 41, 106);
    for (int y : {134, 181, 228, 369}) g_ImageTable.Draw(76, hdc, 13, y);
    g_ImageTable.Draw(77, hdc, 71, 202);
    g_ImageTable.Draw(77, hdc, 71, 249);
    g_ImageTable.Draw(66, hdc, 716, 85, 4, 285);
    m_group.DrawAll(hdc);
    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextAt(hdc, 111, RcWH(67, 88, 180, 46), L, 19, RGB(21, 25, 27));
    DrawTextAt(hdc, 114, RcWH(217, 229, 440, 46), L, 17, 0);
    DrawTextAt(hdc, 115, RcWH(217, 256, 440, 46), L, 17, 0);
    DrawTextAt(hdc, 112, RcWH(66, 135, 94, 46), L, 18, RGB(51, 51, 51));
    DrawTextAt(hdc, 113, RcWH(90, 182, 112, 46), L, 18, RGB(124, 54, 54));
    DrawTextAt(hdc, 22, RcWH(90, 229, 112, 46), L, 18, RGB(54, 54, 54));
    DrawStr(hdc, u"1/1", Rc(730, 85, 788, 113), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, RGB(30, 30, 30));
    DrawTextAt(hdc, 35, RcWH(454, 183, 112, 46), L, 18, 0);
    DrawTextAt(hdc, ItemTextNumber(m_item.code), RcWH(161, 135, 194, 46), L, 18, 0);
    DrawBoxes(hdc);
    return 1;
}

// Left and right both lead to the same partner, while up and down follow the layout. An id outside
// the form gives kNoTarget.
int CSpareCycleEditPage::Target(int from, UINT vk) {
    const bool lr = vk == VK_LEFT || vk == VK_RIGHT;
    switch (from) {
    case 1500: return lr ? 1506 : vk == VK_UP ? kLeaveUp : 1501;
    case 1501: return lr ? 1502 : vk == VK_UP ? 1500 : 1504;
    case 1502: return lr ? 1501 : vk == VK_UP ? 1506 : 1503;
    case 1503: return lr ? 1504 : vk == VK_UP ? 1502 : kLeaveDown;
    case 1504: return lr ? 1503 : vk == VK_UP ? 1501 : kLeaveDown;
    case 1506: return lr ? 1500 : vk == VK_UP ? kLeaveUp : 1502;
    default: return kNoTarget;
    }
}

bool CSpareCycleEditPage::Store(int interval, bool* added) {
    // Whether the item is new has to be read before Update or Add changes the list. The flag is
    // filled in even when the save then fails.
    const CDataItem item{m_item.code, interval};
    *added = !g_CDataList.IsSet(m_item.code);
    if (g_CDataList.Update(item) == 0) {
        // Not in the store: a new item, or a fixed one that C.DAT lacked.
        if (item.code > 5) g_CDataList.Add(item);
        else g_CDataList.Append(item);
    }
    if (!SaveOrReload(g_CDataList, u"C.DAT")) return false;
    m_item = item;
    // The daemon hears of a change only once the file is written. lParam is 0 for an added item
    // and 1 for a changed one; the list page posts 2 for a deletion.
    if (HWND daemon = FindWindowW(nullptr, hu::ipc::kWndOdolineDaemon))
        PostMessageW(daemon, WM_ODOLINE_DATA_CHANGED, static_cast<WPARAM>(item.code), *added ? 0 : 1);
    return true;
}

void CSpareCycleEditPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (id == 1506) {
        BoxCommand(wParam);
        return;
    }
    if (id >= 1500 && id <= 1504) FocusCommand(id);
    switch (id) {
    case 1500:
    case 1501: RestartTimer(); return;
    case 1502: PostOwner(WM_COMMAND, 2015, m_item.code); return;
    case 1503: PostShowPage(3, 0, m_nReturnPage); return;
    case 1504: {
        const int interval = Box(1506)->GetInt();
        if (interval == 0) {
            ShowCheckPopup(m_hOwner);
            return;
        }
        bool added = false;
        if (!Store(interval, &added)) {
            ShowSaveFailPopup(m_hOwner);
            return;
        }
        // The list page puts stored items first, five a page, so the last of them is on page
        // (Count - 1) / 5 + 1: with 11 stored, 10 / 5 + 1 = 3.
        const int pages = (g_CDataList.Count() - 1) / 5 + 1;
        PostShowPage(3, 0, added && m_item.code > 5 ? pages : m_nReturnPage);
        return;
    }
    case EDIT_ENTER_COMMAND:
        if (EditingBox()) {
            ShowNumPad(0);
            SetFocus(m_hOwner);
            FocusCommand(1504);
        }
        RestartTimer();
        return;
    default: return;
    }
}

BOOL CSpareCycleEditPage::ConfirmLeave() {
    const int shown = Box(1506)->GetInt();
    if (g_CDataList.IsSet(m_item.code) && g_CDataList.FindByCode(m_item.code).interval == shown) return 1;
    CPageGuard guard(this);
    // The question runs a nested message loop in which the page can be destroyed, so members may
    // be read only after guard.Alive(). The box is then read afresh.
    if (ShowYesNoPopup(m_hOwner, 116) != kYes || !guard.Alive()) return 1;
    const int interval = Box(1506)->GetInt();
    if (interval == 0) {
        ShowCheckPopup(m_hOwner);
        return 0;
    }
    bool added = false;
    // A failed write is reported but does not keep the user on the page.
    if (!Store(interval, &added)) ShowSaveFailPopup(m_hOwner);
    return 1;
}
