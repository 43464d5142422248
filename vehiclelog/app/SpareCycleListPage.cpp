// CSpareCycleListPage: five items a list page, row buttons, deletion and the daemon notice.
#include "vehiclelog/app/SpareCycleListPage.h"

#include <algorithm>

#include "common/ipc/names.h"
#include "platform/core/wstr.h"
#include "vehiclelog/app/CTypePopup.h"
#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/Slide.h"
#include "vehiclelog/app/StoreSave.h"
#include "vehiclelog/app/YesNoPopup.h"

// Lists the maintenance items five a page and lets the user register, edit, add or delete them.
// Listed joins C.DAT's items with the fixed codes it lacks; the page count, the rows and the
// drawing all start from it and so agree on the order. BuildRows turns the current page into
// buttons whose ids carry the item code, which OnCommand subtracts out again. Whenever m_nPage or
// the list changes, BuildRows has to run before the page is shown again.
std::vector<CDataItem> CSpareCycleListPage::Listed() {
    std::vector<CDataItem> items = g_CDataList.Items();
    for (int c = 0; c <= 5; ++c) {
        bool present = false;
        for (const CDataItem& i : g_CDataList.Items()) present = present || i.code == c;
        if (!present) items.push_back(CDataItem{c, -1});
    }
    return items;
}

// Codes 0 to 5 are always listed, so there are six items or more and the result is at least 2: 6
// items give 5 / 5 + 1 = 2.
int CSpareCycleListPage::Pages() { return (static_cast<int>(Listed().size()) - 1) / 5 + 1; }

int CSpareCycleListPage::FirstFreeCode() {
    for (int c : {6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 99})
        if (!g_CDataList.IsSet(c)) return c;
    return -1;
}

BOOL CSpareCycleListPage::Create(int id, const RECT& rc, HWND owner, int flag, int listPage) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    AddButton(300, RECT{730, 122, 788, 180}, 50, 51, 52, 53);
    AddButton(301, RECT{730, 294, 788, 352}, 54, 55, 56, 57);
    CImageButton* add = AddButton(302, RECT{550, 96, 700, 131}, 41, 42, 43, -1, 9, 0xFFFFFF, 16, 248, 15, 8, 36);
    // The six fixed codes and the twelve of FirstFreeCode make 18, so a list that long has no code
    // left to add.
    if (add && Listed().size() >= 18) add->SetState(BS_DISABLED_STATE, FALSE);
    m_nPages = Pages();
    m_nPage = std::max(1, std::min(m_nPages, listPage));
    BuildRows();
    return TRUE;
}

// An interval of -1 gets one button, 303 + code; other items get delete (3100 + code) and then
// edit (3000 + code). Target depends on delete coming just before edit. On page 2, row 0 shows
// index (2 - 1) * 5 + 0 = 5.
void CSpareCycleListPage::BuildRows() {
    m_rows.DestroyAll();
    const auto items = Listed();
    for (int r = 0; r < 5; ++r) {
        const int index = (m_nPage - 1) * 5 + r;
        if (index >= static_cast<int>(items.size())) break;
        const CDataItem& it = items[static_cast<std::size_t>(index)];
        const int bottom = 174 + 47 * r, top = bottom - 33;
        if (it.interval == -1) {
            AddButton(303 + it.code, RECT{627, top, 698, bottom}, 68, 69, 70, -1, 108, 0xFFFFFF, 17, 249, 7, 8, 28, &m_rows);
        } else {
            AddButton(3100 + it.code, RECT{548, top, 619, bottom}, 68, 69, 70, -1, 71, 0xFFFFFF, 17, 245, 7, 8, 28, &m_rows);
            AddButton(3000 + it.code, RECT{627, top, 698, bottom}, 68, 69, 70, -1, 72, 0xFFFFFF, 17, 246, 7, 8, 28, &m_rows);
        }
    }
}

int CSpareCycleListPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(74, hdc, 12, 85, 704, 49);
    g_ImageTable.Draw(75, hdc, 41, 106);
    g_ImageTable.Draw(76, hdc, 13, 134);
    g_ImageTable.Draw(66, hdc, 716, 85, 4, 285);
    // The bar grows with the page number: on page 2 of 3 it is 285 / 3 * 2 = 190 high.
    if (m_nPages > 1) g_ImageTable.Draw(67, hdc, 716, 85, 4, 285 / m_nPages * m_nPage);
    m_group.DrawAll(hdc);
    m_rows.DrawAll(hdc);
    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextAt(hdc, 89, RcWH(67, 88, 180, 46), L, 19, RGB(21, 25, 27));
    const auto items = Listed();
    for (int r = 0; r < 5; ++r) {
        const int index = (m_nPage - 1) * 5 + r;
        if (index >= static_cast<int>(items.size())) break;
        const CDataItem& it = items[static_cast<std::size_t>(index)];
        const int y = 135 + 47 * r;
        DrawTextAt(hdc, ItemTextNumber(it.code), RcWH(90, y, 212, 46), L, 18, RGB(54, 54, 54));
        if (it.interval > 0) DrawStr(hdc, Grouped(it.interval) + Text(35).c_str(), Rc(350, y, 530, y + 46), L, 18, 0);
        g_ImageTable.Draw(77, hdc, 71, y + 20);
        g_ImageTable.Draw(76, hdc, 13, y + 46);
    }
    // Two ints of at most 11 characters, the slash and the terminator fill exactly 24.
    char16_t counter[24];
    wsprintfW(counter, u"%d/%d", m_nPage, m_nPages);
    DrawStr(hdc, counter, Rc(730, 85, 788, 113), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, RGB(30, 30, 30));
    return 1;
}

int CSpareCycleListPage::LastItem() {
    if (m_rows.Controls().empty()) return kNoTarget;
    return m_rows.Controls().back()->Id();
}

int CSpareCycleListPage::Target(int from, UINT vk) {
    const int first = m_rows.Controls().empty() ? kNoTarget : m_rows.Controls().front()->Id();
    auto orNone = [](int id) { return id == -1 ? kNoTarget : id; };
    auto isDelete = [](int id) { return id >= 3100 && id < 3200; };
    // The nearest delete button before / after `id` in the row order.
    auto deleteBefore = [&](int id) {
        for (int p = m_rows.PrevId(id); p != -1; p = m_rows.PrevId(p))
            if (isDelete(p)) return p;
        return -1;
    };
    auto deleteAfter = [&](int id) {
        for (int n = m_rows.NextId(id); n != -1; n = m_rows.NextId(n))
            if (isDelete(n)) return n;
        return -1;
    };
    // Down from the right-hand column lands on the next row's right-hand button: a delete button
    // met first is passed over for the edit button behind it.
    auto downFrom = [&](int id) {
        int n = m_rows.NextId(id);
        if (n != -1 && isDelete(n)) n = m_rows.NextId(n);
        return n == -1 ? kLeaveDown : n;
    };
    if (from == 302) return vk == VK_LEFT || vk == VK_UP ? kLeaveUp : vk == VK_RIGHT ? 300 : first;
    if (from == 300) return vk == VK_LEFT ? 302 : vk == VK_UP ? kLeaveUp : vk == VK_RIGHT ? first : 301;
    if (from == 301) return vk == VK_LEFT ? LastItem() : vk == VK_UP ? 300 : kLeaveDown;
    if (!m_rows.Find(from)) return kNoTarget;
    const int prev = m_rows.PrevId(from), next = m_rows.NextId(from);
    if (isDelete(from)) {
        if (vk == VK_LEFT) return prev == -1 ? 302 : prev;
        if (vk == VK_UP) { int d = deleteBefore(from); return d == -1 ? 302 : d; }
        if (vk == VK_RIGHT) return next == -1 ? 301 : next;
        int d = deleteAfter(from);
        return d == -1 ? kLeaveDown : d;
    }
    const bool edit = from >= 3000 && from < 3100;
    if (vk == VK_LEFT) return prev == -1 ? 302 : prev;
    if (vk == VK_UP) {
        if (!edit) return prev == -1 ? 302 : prev;
        // The control before an edit button is its own row's delete button, so the row above is
        // two steps back.
        int pp = prev == -1 ? -1 : m_rows.PrevId(prev);
        return pp == -1 ? 302 : pp;
    }
    if (vk == VK_RIGHT) return 300;
    (void)orNone;
    return downFrom(from);
}

void CSpareCycleListPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (!FindButton(id)) return;
    FocusCommand(id);
    // The pop-ups below run their own message loops, in which this page can be destroyed; after
    // one returns, the guard has to be asked before a member is used.
    CPageGuard guard(this);
    if (id == 300 || id == 301) {
        if (id == 300 && m_nPage > 1) {
            --m_nPage;
            // The rows must be those of the new page before SlideArea runs, since it slides in the
            // page's new state. The area is five rows of 47, from 135 to 370.
            BuildRows();
            SlideArea(this, RECT{13, 135, 715, 370}, false);
        } else if (id == 301 && m_nPage < m_nPages) {
            ++m_nPage;
            BuildRows();
            SlideArea(this, RECT{13, 135, 715, 370}, true);
        }
        RestartTimer();
        return;
    }
    if (id == 302) {
        const int code = FirstFreeCode();
        if (code == -1) {
            ShowCDataPopup(m_hOwner);
            return;
        }
        const int chosen = ShowCTypePopup(m_hOwner, code, 1);
        if (!guard.Alive()) return;
        PostShowPage(15, m_nPage, chosen);
        return;
    }
    if (id >= 303 && id <= 308) {
        PostShowPage(15, m_nPage, id - 303);
    } else if (id >= 3000 && id < 3100) {
        PostShowPage(15, m_nPage, id - 3000);
    } else if (id >= 3100 && id < 3200) {
        const int code = id - 3100;
        if (ShowYesNoPopup(m_hOwner, 75) != kYes) {
            if (guard.Alive()) {
                FocusCommand(id);
                RestartTimer();
            }
            return;
        }
        if (!guard.Alive()) return;
        // A removed fixed code stays listed, now as unregistered and behind the stored items. When
        // the save fails, the list is read back from the file, so the rows are rebuilt in either
        // case.
        g_CDataList.Remove(code);
        if (!SaveOrReload(g_CDataList, u"C.DAT")) ShowSaveFailPopup(m_hOwner);
        else if (HWND daemon = FindWindowW(nullptr, hu::ipc::kWndOdolineDaemon))
            PostMessageW(daemon, WM_ODOLINE_DATA_CHANGED, static_cast<WPARAM>(code), 2);
        if (!guard.Alive()) return;
        m_nPages = Pages();
        // Deleting an added item that stood alone on page 3 of 11 items leaves 10 and two pages,
        // so the page moves back to 2.
        if (m_nPage > m_nPages) m_nPage = m_nPages;
        BuildRows();
        // The pressed button went with the old rows, so the focus goes to 302, which BuildRows
        // does not touch.
        FocusCommand(302);
        RestartTimer();
        InvalidateRect(m_hOwner, nullptr, FALSE);
    }
}
