// CMainWnd: the bar focus, keys, touch, timers and the command table.
#include "vehiclelog/app/MainWnd.h"

#include "platform/core/clock.h"
#include "vehiclelog/app/PageLists.h"
#include "vehiclelog/app/Resources.h"

// Moves the focus between the bars and the page, and turns keys, taps, timers and commands into
// page changes. m_nFocusCtrl is the bar control shown focused and m_nRememberedCtrl the one whose
// focus timed out; with both at -1, keys belong to the page. Each new bar focus restarts the focus
// timer. In OnCommand a section change first asks LeaveCheck, then records the current button and
// tab, then calls ShowPage. LeaveCheck can outlive the window, so its callers test IsWindow before
// touching members after a refusal.
void CMainWnd::SetFocusCtrl(int id) {
    if (id < 2000 || id > 2013) return;
    // One bar control shows the focus at a time.
    if (m_nFocusCtrl != -1 && m_nFocusCtrl != id) ClearFocusCtrl(m_nFocusCtrl);
    m_nFocusCtrl = id;
    SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
    if (CImageButton* b = CtrlOf(id)) b->SetState(BS_FOCUSED_STATE, TRUE);
}

void CMainWnd::ClearFocusCtrl(int id) {
    if (id >= 2000 && id <= 2013)
        if (CImageButton* b = CtrlOf(id)) b->SetState(BS_NORMAL_STATE, TRUE);
    // The record is dropped whatever id was passed, so a call with -1, as from OnLButtonDown when
    // nothing is focused, does no harm.
    m_nFocusCtrl = -1;
}

void CMainWnd::PressCtrl(int id) {
    if (CCtrlGroup* g = GroupOf(id)) {
        CImageButton* b = g->Find(id);
        // The key press is turned into a tap one pixel inside the button's corner, so keys and
        // touch share the group's HitDown path.
        if (b) g->HitDown(b->Rect().left + 1, b->Rect().top + 1);
    }
}

void CMainWnd::ReleaseCtrl(int id) {
    if (CCtrlGroup* g = GroupOf(id)) {
        CImageButton* b = g->Find(id);
        if (b) g->HitUp(b->Rect().left + 1, b->Rect().top + 1);
    }
}

void CMainWnd::FocusIntoPage(int from, int how) {
    ClearFocusCtrl(from);
    if (m_pPage) m_pPage->SetFocusItem(how);
    // Without this the next key would wake the remembered bar control instead of reaching the
    // page.
    m_nRememberedCtrl = -1;
}

void CMainWnd::OnKeyDown(UINT vk) {
    const bool arrow = vk >= VK_LEFT && vk <= VK_DOWN;
    if (m_nFocusCtrl == -1) {
        // After a timeout the first arrow or Enter just brings the focus back and is used up; it
        // neither moves nor presses. Other keys are dropped.
        if (m_nRememberedCtrl != -1) {
            if (arrow || vk == VK_RETURN) {
                SetFocusCtrl(m_nRememberedCtrl);
                m_nRememberedCtrl = -1;
            }
            return;
        }
        if (!m_pPage) return;
        int r = m_pPage->OnKeyDown(vk);
        // The page reports that the focus ran off its lower or upper edge. Downwards it lands on
        // the current bottom button; upwards on the current tab, for example 2008, or on the exit
        // button when no strip is shown.
        if (r == kLeaveDown) {
            SetFocusCtrl(m_nCurBottom);
        } else if (r == kLeaveUp) {
            const bool strip = m_stripMaint.Visible() || m_stripTwo.Visible() || m_stripCar.Visible();
            SetFocusCtrl(strip && m_nCurTab != -1 ? m_nCurTab : 2000);
        }
        return;
    }
    if (vk == VK_RETURN) {
        PressCtrl(m_nFocusCtrl);
        SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        return;
    }
    if (!arrow) return;
    const int f = m_nFocusCtrl;
    int to = -1;
    // The flags name the side from which the focus enters the page. Up from the bottom bar enters
    // from below and passes kLeaveDown, the same code the page returns when it is left at that
    // edge.
    bool intoPageAbove = false, intoPageBelow = false;
    if (f == 2000) {
        if (vk == VK_LEFT) {
            // Left from the exit button goes to the last tab of the visible strip, or into the
            // page when there is none.
            if (m_stripMaint.Visible()) to = 2009;
            else if (m_stripTwo.Visible()) to = 2011;
            else if (m_stripCar.Visible()) to = 2013;
            else intoPageAbove = true;
        } else if (vk == VK_UP) {
            to = m_nCurBottom;
        } else {
            intoPageAbove = true;
        }
    } else if (f >= 2001 && f <= 2006) {
        if (vk == VK_LEFT) to = f == 2001 ? 2006 : f - 1;
        else if (vk == VK_RIGHT) to = f == 2006 ? 2001 : f + 1;
        else if (vk == VK_UP) intoPageBelow = true;
        else to = 2000;
    } else {
        // The ends of a strip lead to the exit button: Left on 2008 gives 2007, Left on 2007 gives
        // 2000.
        if (vk == VK_LEFT) to = (f == 2007 || f == 2010 || f == 2012) ? 2000 : f - 1;
        else if (vk == VK_RIGHT) to = (f == 2009 || f == 2011 || f == 2013) ? 2000 : f + 1;
        else if (vk == VK_UP) to = 2000;
        else intoPageAbove = true;
    }
    if (intoPageAbove || intoPageBelow) {
        FocusIntoPage(f, intoPageAbove ? kLeaveUp : kLeaveDown);
        SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        return;
    }
    if (to != -1) {
        ClearFocusCtrl(f);
        SetFocusCtrl(to);
    }
}

void CMainWnd::OnKeyUp(UINT vk) {
    if (vk == kKeyBack || vk == kKeyConfirm) {
        // Both keys act as the exit button, so they pass the same LeaveCheck. Posting lets this
        // handler return before the window may be destroyed.
        PostMessageW(m_hWnd, WM_COMMAND, 2000, 0);
        return;
    }
    if (vk != VK_RETURN) return;
    if (m_nFocusCtrl != -1) {
        ReleaseCtrl(m_nFocusCtrl);
        SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
    } else if (m_pPage) {
        m_pPage->OnKeyUp(VK_RETURN);
    }
}

void CMainWnd::OnLButtonDown(int x, int y) {
    bool popup = false;
    // The loop does not stop at the first pop-up found: each one gets the focus in turn, the last
    // keeps it, and the tap goes no further.
    for (const char16_t* cls : kPopupClasses) {
        if (HWND p = FindWindowW(cls, nullptr)) {
            SetFocus(p);
            popup = true;
        }
    }
    if (popup) return;
    int hit = m_exit.HitDown(x, y);
    if (hit == -1) hit = m_bottom.HitDown(x, y);
    if (hit == -1) hit = m_stripMaint.HitDown(x, y);
    if (hit == -1) hit = m_stripTwo.HitDown(x, y);
    if (hit == -1) hit = m_stripCar.HitDown(x, y);
    if (hit != -1 && hit != m_nFocusCtrl) {
        // Just the old focus is cleared here; the tapped control gets its own when its id arrives
        // in OnCommand.
        ClearFocusCtrl(m_nFocusCtrl);
        if (m_pPage) m_pPage->ClearFocusItem(-1);
        return;
    }
    if (m_pPage && m_pPage->OnLButtonDown(x, y) != -1) {
        ClearFocusCtrl(m_nFocusCtrl);
        m_nRememberedCtrl = -1;
    }
}

void CMainWnd::OnLButtonUp(int x, int y) {
    CCtrlGroup* groups[5] = {&m_exit, &m_bottom, &m_stripMaint, &m_stripTwo, &m_stripCar};
    for (CCtrlGroup* g : groups)
        if (g->HitUp(x, y) != -1) SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
    if (m_pPage) m_pPage->OnLButtonUp(x, y);
}

void CMainWnd::OnTimer(UINT_PTR id) {
    if (id == kClockTimer) {
        // The first tick sets the same timer id again with a one-minute period; the flag keeps
        // later ticks from restarting it.
        if (!g_bClockAligned) {
            g_bClockAligned = true;
            SetTimer(m_hWnd, kClockTimer, 60000, nullptr);
        }
        GetLocalTime(&g_stLocalTime);
        RECT rc{608, 0, 706, 30};
        InvalidateRect(m_hWnd, &rc, FALSE);
        return;
    }
    // While a bar control is focused or remembered, the page receives no timer ticks.
    if (m_nFocusCtrl == -1 && m_nRememberedCtrl == -1) {
        if (m_pPage) m_pPage->OnTimer(static_cast<UINT>(id));
        return;
    }
    if (id == kFocusTimer) {
        KillTimer(m_hWnd, kFocusTimer);
        if (m_nFocusCtrl != -1) {
            // The id must be saved before ClearFocusCtrl, which resets m_nFocusCtrl to -1.
            m_nRememberedCtrl = m_nFocusCtrl;
            ClearFocusCtrl(m_nFocusCtrl);
        }
    }
}

bool CMainWnd::LeaveCheck(bool withPage0, bool onlyPage15) {
    if (!m_pPage) return true;
    // The handle is copied because the window can be gone when ConfirmLeave returns; the result is
    // then false, so the caller stops. The settings page itself cannot refuse, while the other two
    // pages can through their return value.
    HWND self = m_hWnd;
    if (auto* s = dynamic_cast<CSettingPage*>(m_pPage)) {
        if (withPage0 && !onlyPage15) s->ConfirmLeave();
        return IsWindow(self) != 0;
    }
    if (auto* e = dynamic_cast<CSpareCycleEditPage*>(m_pPage)) {
        BOOL ok = e->ConfirmLeave();
        return IsWindow(self) && ok;
    }
    if (onlyPage15) return true;
    if (auto* c = dynamic_cast<CCarInfoPage*>(m_pPage)) {
        BOOL ok = c->ConfirmLeave();
        return IsWindow(self) && ok;
    }
    return true;
}

void CMainWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id < 2000 || id > 2015) {
        if (m_pPage) m_pPage->OnCommand(wParam, lParam);
        return;
    }
    HWND self = m_hWnd;
    // 2014 and 2015 are commands without a bar control, so they take no focus here.
    if (id <= 2013) SetFocusCtrl(id);
    // Puts the selection back on the section still shown, as the tapped button may already appear
    // selected.
    auto refuse = [&] {
        if (IsWindow(self)) m_bottom.Select(m_nCurBottom);
    };
    // The button and tab are recorded before ShowPage because CreatePage may overwrite m_nCurTab
    // during a first start. For example, 2004 selects strip and tab 2010 and shows page 5.
    auto bottomSection = [&](int bottom, int strip, int page) {
        m_nCurBottom = bottom;
        m_bottom.Select(bottom);
        if (strip) {
            ShowStrip(strip, strip);
            m_nCurTab = strip;
        } else {
            ShowStrip(0, 0);
            m_nCurTab = -1;
        }
        ShowPage(static_cast<WPARAM>(page), 0, TRUE);
    };
    switch (id) {
    case 2000:
        if (LeaveCheck(true)) DestoryWindowFrame();
        else refuse();
        return;
    case 2001:
        if (m_nCurBottom == 2001) return;
        if (!LeaveCheck(false)) return refuse();
        bottomSection(2001, 0, 0);
        return;
    case 2002:
    case 2004:
    case 2005:
    case 2006:
    case 2003: {
        if (m_nCurBottom == id) return;
        // The vehicle information page asks before every menu switch, page 2 included.
        if (!LeaveCheck(true)) return refuse();
        if (!IsWindow(self)) return;
        if (id == 2002) bottomSection(2002, 0, 1);
        else if (id == 2003) bottomSection(2003, 2012, 2);
        else if (id == 2004) bottomSection(2004, 2010, 5);
        else if (id == 2005) bottomSection(2005, 2007, 4);
        else bottomSection(2006, 2010, 7);
        return;
    }
    case 2007:
        if (m_nCurTab == 2007) return;
        // CreatePage chooses the first focus from m_nPrevPage; -1 matches none of its cases, so a
        // tab change is not treated as a return from a detail page.
        m_nPrevPage = -1;
        ReleasePage();
        m_nCurTab = 2007;
        ShowPage(4, 0, TRUE);
        return;
    case 2008:
        if (m_nCurTab == 2008) return;
        m_nCurTab = 2008;
        ShowPage(6, 0, TRUE);
        return;
    case 2009:
        if (m_nCurTab == 2009) return;
        m_nCurTab = 2009;
        ShowPage(9, 0, TRUE);
        return;
    case 2010:
    case 2011: {
        if (m_nCurTab == id) return;
        m_nCurTab = id;
        // This strip serves two sections, so the selected bottom button decides the page: 2010 and
        // 2011 mean pages 5 and 8 under 2004, but 7 and 10 under 2006.
        const int sel = m_bottom.GetSelected();
        if (sel == 2006 || sel == 2004) {
            m_nPrevPage = -1;
            ReleasePage();
            ShowPage(static_cast<WPARAM>(sel == 2006 ? (id == 2010 ? 7 : 10) : (id == 2010 ? 5 : 8)), 0, TRUE);
        }
        return;
    }
    case 2012:
    case 2013:
        if (m_nCurTab == id) return;
        // Going to 2012 asks page 15 alone; going to 2013 also asks the vehicle information page,
        // which lives on this strip. A refusal restores the old tab.
        if (!(id == 2012 ? LeaveCheck(false, true) : LeaveCheck(false))) {
            if (IsWindow(self)) m_stripCar.Select(m_nCurTab);
            return;
        }
        m_nCurTab = id;
        ShowPage(static_cast<WPARAM>(id == 2012 ? 2 : 3), 0, TRUE);
        return;
    case 2014:
    case 2015:
        if (id == 2015 && !LeaveCheck(false, true)) return;
        if (!IsWindow(self)) return;
        m_nCurBottom = 2005;
        m_bottom.Select(2005);
        ShowStrip(2007, 2007);
        m_nCurTab = 2007;
        ShowPage(4, 0, TRUE);
        if (id == 2014) SetFocusCtrl(2005);
        else PostMessageW(m_hWnd, WM_ODOLINE_SHOW_PAGE, 0x10011, lParam);
        return;
    default: return;
    }
}
