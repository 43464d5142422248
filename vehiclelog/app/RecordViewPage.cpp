// The record viewers' shared part: creation in both modes, commands, deletion and key moves.
#include "vehiclelog/app/RecordViewPage.h"

#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/Slide.h"
#include "vehiclelog/app/YesNoPopup.h"

// Runs a record viewer in one of two modes: over the records of one date with a page for each, or
// on a single record picked by its list index. Both create functions build the same buttons, fetch
// the records and set m_nMode, which is also the page that PostReturn goes back to. OnCommand
// handles paging, editing, deletion and return, and Release clears the fetched records.
void CRecordViewBase::CreateButtons() {
    const int B = m_nBase;
    AddButton(B + 3, RECT{550, 89, 625, 124}, 288, 289, 290, -1, 70, 0xFFFFFF, 16, 244, 9, 9, 30);
    AddButton(B, RECT{636, 89, 786, 124}, 41, 42, 43, -1, 9, 0xFFFFFF, 16, 248, 15, 8, 36);
    AddButton(B + 2, RECT{725, 183, 783, 241}, 50, 51, 52, 53);
    AddButton(B + 1, RECT{725, 331, 783, 389}, 54, 55, 56, 57);
    AddButton(B + 4, RECT{551, 365, 622, 398}, 68, 69, 70, -1, 71, 0xFFFFFF, 17, 245, 7, 8, 28);
    AddButton(B + 5, RECT{637, 365, 708, 398}, 68, 69, 70, -1, 72, 0xFFFFFF, 17, 246, 7, 8, 28);
}

BOOL CRecordViewBase::CreateByDate(int id, const RECT& rc, HWND owner, int flag, std::uint32_t date, int page) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    CreateButtons();
    SetFocusItem(m_nBase);
    FillByDate(date);
    // The records must be fetched before this count. Page numbers start at 1 and are clamped: page
    // 5 of 3 records becomes 3, and a date without records still has one page.
    m_nPageCount = Count() > 0 ? Count() : 1;
    m_nPage = page < 1 ? 1 : page;
    if (m_nPage > m_nPageCount) m_nPage = m_nPageCount > 0 ? m_nPageCount : 1;
    m_nMode = m_nDateMode;
    return TRUE;
}

BOOL CRecordViewBase::CreateAtIndex(int id, const RECT& rc, HWND owner, int flag, int index) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    CreateButtons();
    // A position beyond the records shows an empty page and fetches nothing.
    if (index >= 0) AppendFromStore(index);
    m_nPageCount = 1;
    m_nPage = 1;
    m_nMode = m_nListMode;
    m_nIndex = index;
    return TRUE;
}

int CRecordViewBase::Release(int next) {
    CPageBase::Release(next);
    ClearList();
    return 1;
}

void CRecordViewBase::PostReturn(std::uint32_t deletedDate) {
    if (m_nMode == m_nDateMode) {
        // Page numbers start at 1 and record indexes at 0, hence the - 1. When no record is left
        // to give a date, the caller's date is used.
        const std::uint32_t date = Count() > 0 && m_nPage - 1 < Count() ? RecordDate(m_nPage - 1) : deletedDate;
        PostShowPage(m_nMode, 0, static_cast<LPARAM>(date));
    } else {
        PostShowPage(m_nMode, 0, m_nIndex);
    }
}

void CRecordViewBase::Delete() {
    // The page may go away while a pop-up is open, so the guard is asked after each one before
    // members are used again.
    CPageGuard guard(this);
    const int B = m_nBase;
    if (ShowYesNoPopup(m_hOwner, 75) != kYes) {
        if (guard.Alive()) {
            FocusCommand(B + 4);
            RestartTimer();
        }
        return;
    }
    if (!guard.Alive() || Count() == 0 || m_nPage - 1 >= Count()) return;
    // The neighbour slides in before the record is removed. On page 2 of 3, page 3 slides in, the
    // number returns to 2, and after the removal the old third record is page 2. On the last page
    // the previous one slides in instead, and the clamp below settles on it.
    if (Count() > 1) {
        const int shown = m_nPage;
        UpdateWindow(m_hOwner);
        if (m_nPage == Count()) {
            --m_nPage;
            SlideArea(this, m_area, false);
        } else {
            ++m_nPage;
            SlideArea(this, m_area, true);
        }
        m_nPage = shown;
    }
    // Both are read before the removal, since afterwards this position may hold another record or
    // none; the date is needed if the list becomes empty.
    const std::uint32_t id = RecordId(m_nPage - 1), date = RecordDate(m_nPage - 1);
    if (!RemoveRecord(id)) {
        ShowSaveFailPopup(m_hOwner);
        if (!guard.Alive()) return;
    }
    if (Count() == 0) {
        PostReturn(date);
        return;
    }
    m_nPageCount = Count();
    if (m_nPage > m_nPageCount) m_nPage = m_nPageCount;
    FocusCommand(B + 4);
    RestartTimer();
    InvalidateRect(m_hOwner, nullptr, FALSE);
}

void CRecordViewBase::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam), B = m_nBase;
    if (id < B || id > B + 5) return;
    FocusCommand(id);
    switch (id - B) {
    case 0:
        PostReturn(0);
        PostShowPage(m_nEditPage, 0, 0);
        return;
    case 1:
        if (m_nPage < m_nPageCount) {
            ++m_nPage;
            SlideArea(this, m_area, true);
        }
        return;
    case 2:
        if (m_nPage > 1) {
            --m_nPage;
            SlideArea(this, m_area, false);
        }
        return;
    case 3: PostReturn(0); return;
    case 4: Delete(); return;
    case 5:
        if (Count() == 0 || m_nPage - 1 >= Count()) return;
        // Pages start at 1, so 0 tells the edit page that the record was not opened from the date
        // mode.
        PostShowPage(m_nEditPage, m_nMode == m_nDateMode ? m_nPage : 0,
                     static_cast<LPARAM>(RecordId(m_nPage - 1)));
        return;
    default: return;
    }
}

// The last value in each chain is the move for the down key, and a key that is not left, up or
// right gets it too.
int CRecordViewBase::Target(int from, UINT vk) {
    const int B = m_nBase;
    const int L = vk == VK_LEFT, U = vk == VK_UP, R = vk == VK_RIGHT;
    switch (from - B) {
    case 0: return L || R ? B + 3 : U ? kLeaveUp : B + 5;
    case 1: return L ? B + 5 : U ? B + 2 : R ? B + 4 : kLeaveDown;
    case 2: return L || U ? B : B + 1;
    case 3: return L || R ? B : U ? kLeaveUp : B + 4;
    case 4: return L ? B + 1 : U ? B + 3 : R ? B + 5 : kLeaveDown;
    case 5: return L ? B + 4 : U ? B : R ? B + 1 : kLeaveDown;
    default: return kNoTarget;
    }
}
