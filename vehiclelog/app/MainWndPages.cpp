// CMainWnd::CreatePage: the page factory with each page's creation arguments and first focus.
#include "vehiclelog/app/MainWnd.h"
#include "vehiclelog/app/PageLists.h"

// Builds the page object for the low word of idAndArg in one fixed rectangle and gives it its
// first focus. The high word and value are page arguments whose meaning depends on the case: a
// position, a date or a plain number. m_nPrevPage tells whether the user is coming back from a
// detail page, in which case the focus goes to a chosen item. The new page is returned without
// being stored in m_pPage, and an unknown id yields nullptr.
CPageBase* CMainWnd::CreatePage(WPARAM idAndArg, LPARAM value) {
    const int id = LOWORD(idAndArg), hi = HIWORD(idAndArg);
    // Pages 3 and 4 get 1 when no value is given; the other cases use value as it came.
    const int p = value ? static_cast<int>(value) : 1;
    const int prev = m_nPrevPage;
    const RECT rc{0, 78, 800, 480};
    HWND w = m_hWnd;
    const auto date = static_cast<std::uint32_t>(value);
    CPageBase* page = nullptr;
    int focus = kNoTarget;
    switch (id) {
    case 0: { auto* x = new CSettingPage; x->Create(0, rc, w, 1); page = x; break; }
    case 1: { auto* x = new CDashboardPage; x->Create(1, rc, w, 1); page = x; break; }
    case 2: {
        auto* x = new CCarInfoPage;
        x->Create(2, rc, w, 1);
        page = x;
        // SelectFirstStart shows the vehicle strip without recording a tab, so the record is made
        // here.
        if (m_bFirstStart) m_nCurTab = 2012;
        break;
    }
    case 3: {
        auto* x = new CSpareCycleListPage;
        x->Create(3, rc, w, 1, p);
        page = x;
        if (prev == 15) focus = 302;
        break;
    }
    case 4: {
        auto* x = new CSpareListPage;
        x->Create(4, rc, w, 1, p);
        page = x;
        // A leave code serves as focus target here, as in FocusIntoPage, instead of an item
        // number.
        if (prev == 11 || prev == 17) focus = kLeaveUp;
        break;
    }
    case 5:
    case 7: {
        CCalendarPageBase* x = id == 5 ? static_cast<CCalendarPageBase*>(new CFuelCalendarPage)
                                       : static_cast<CCalendarPageBase*>(new CExpenseCalendarPage);
        x->Create(id, rc, w, 1, date);
        page = x;
        // The item number is built from the page id: returning from page 16 to page 5 focuses 503,
        // from 18 to page 7 focuses 703.
        if ((id == 5 && (prev == 16 || prev == 12)) || (id == 7 && (prev == 18 || prev == 14))) focus = id * 100 + 3;
        break;
    }
    case 6: { auto* x = new CReplaceHistoryPage; x->Create(6, rc, w, 1, hi, date); page = x; break; }
    case 8:
    case 9:
    case 10: {
        CRecordListPage* x = id == 8   ? static_cast<CRecordListPage*>(new CFuelListPage)
                             : id == 9 ? static_cast<CRecordListPage*>(new CReplaceListPage)
                                       : static_cast<CRecordListPage*>(new CExpenseListPage);
        x->Create(id, rc, w, 1, static_cast<int>(value));
        page = x;
        if ((id == 8 && (prev == 16 || prev == 12)) || (id == 9 && (prev == 17 || prev == 13)) ||
            (id == 10 && (prev == 18 || prev == 14)))
            focus = id * 100;
        break;
    }
    case 11: { auto* x = new CItemStatusPage; x->Create(11, rc, w, 1, hi, static_cast<int>(value)); page = x; break; }
    case 12:
    case 14: {
        CRecordViewBase* x = id == 12 ? static_cast<CRecordViewBase*>(new CFuelRecordPage)
                                      : static_cast<CRecordViewBase*>(new CExpenseViewPage);
        // A high word of 0 means that value is an index; otherwise value is a date and the high
        // word goes along with it.
        if (hi == 0) x->CreateAtIndex(id, rc, w, 1, static_cast<int>(value));
        else x->CreateByDate(id, rc, w, 1, date, hi);
        page = x;
        break;
    }
    case 13: { auto* x = new CReplaceViewPage; x->Create(13, rc, w, 1, hi); page = x; break; }
    case 15: { auto* x = new CSpareCycleEditPage; x->Create(15, rc, w, 1, hi, static_cast<int>(value)); page = x; break; }
    case 16: {
        auto* x = new CFuelEditPage;
        x->Create(16, rc, w, 1, hi, prev, value);
        page = x;
        if (m_bFirstStart) m_nCurTab = 2010;
        break;
    }
    case 17: {
        // The member itself is changed, so the edit page and later readers of m_nPrevPage see the
        // list, page 4, as the origin instead of page 11.
        if (m_nPrevPage == 11) m_nPrevPage = 4;
        auto* x = new CReplaceEditPage;
        x->Create(17, rc, w, 1, hi, m_nPrevPage, value);
        page = x;
        break;
    }
    case 18: { auto* x = new CExpenseFormPage; x->Create(18, rc, w, 1, hi, prev, value); page = x; break; }
    default: return nullptr;
    }
    // The focus is set after Create has run in the chosen case, never on a page that is still
    // being built.
    if (focus != kNoTarget) page->SetFocusItem(focus);
    return page;
}
