// CDatePopup and CDateCalendar: month buttons, the day grid, confirm, and the key table.
#include "vehiclelog/app/DatePopup.h"

#include <algorithm>

#include "platform/core/wstr.h"
#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/PopupPaint.h"

namespace {
// Runs a modal month calendar and returns the chosen day as a yyyymmdd number. ShowDatePopup seeds
// the calendar and m_nResult before the window exists; WM_CREATE then builds the buttons and the
// grid. A press and release on a day posts a command that stores the date in m_nResult, and the
// confirm command ends the pop-up with it. Keys take the same route, Enter down and up standing
// for press and release. m_nFocus holds the focused control or -1, and m_nSaved remembers it while
// the focus timer has it hidden.
constexpr int kConfirm = 9400, kPrev = 9401, kNext = 9402, kCal = 9403;
}

bool IsValidDate(std::uint32_t date) {
    const int y = static_cast<int>(date / 10000), m = static_cast<int>(date % 10000 / 100), d = static_cast<int>(date % 100);
    // The month is checked before DaysInMonth is called with it. 20240230 splits into 2024, 2 and
    // 30 and fails, as that February has 29 days.
    return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= CCalendarGrid::DaysInMonth(y, m);
}

int ShowDatePopup(HWND owner, std::uint32_t date) {
    CDatePopup p;
    if (date) p.m_calendar.SetDate(date);
    p.m_nResult = date;
    int r = p.DoModal(0, u"DATEPOPUP", nullptr, kPopupStyle, 0, 0, 800, 480, owner, nullptr, g_hInstance);
    // The owner may be gone by the time the modal loop ends.
    if (owner && IsWindow(owner)) SetFocus(owner);
    return r;
}

std::uint32_t PickDate(HWND owner, std::uint32_t date) {
    int r = ShowDatePopup(owner, date);
    // A pop-up closed without an answer gives 2, which splits into year 0 and so fails the check,
    // keeping the old date.
    return r > 0 && IsValidDate(static_cast<std::uint32_t>(r)) ? static_cast<std::uint32_t>(r) : date;
}

// ---- CDateCalendar ----

POINT CDateCalendar::CellPoint(int day) const {
    int c = 0, r = 0;
    if (!CellOf(day, &c, &r)) return POINT{-1, -1};
    // Column 3, row 2 gives (352, 260), one pixel inside the cell, which OnLButtonDown divides
    // back to the same column and row.
    return POINT{60 + 97 * c + 1, 175 + 42 * r + 1};
}

void CDateCalendar::Draw(HDC hdc) {
    g_ImageTable.Draw(39, hdc, 60, 143);
    const bool thisMonth = m_nYear == m_nTodayYear && m_nMonth == m_nTodayMonth;
    for (int d = 1; d <= m_nDays && d <= 31; ++d) {
        int c = 0, r = 0;
        CellOf(d, &c, &r);
        if (r > 5) break;
        const int x = 60 + 97 * c, y = 175 + 42 * r;
        const bool today = thisMonth && d == m_nTodayDay;
        if (today) {
            // The page calendar's today mark, at its own size but kept inside this grid's cell.
            const CPngImage& mark = g_ImageTable.Get(185);
            const int w = std::min(mark.Width(), 97), h = std::min(mark.Height(), 42 - 1);
            g_ImageTable.DrawPart(185, hdc, RECT{x, y + 1, x + w, y + 1 + h}, RECT{0, 0, w, h});
        }
        if (d == m_nSelected || d == m_nFocus) {
            int img = m_bPressed ? 198 : 195;
            // The two bottom corner cells have their own images. Day 30 reaches the left one when
            // day 1 falls in the last column: 6 + 29 = 35, row 5, column 0.
            if (r == 5 && (c == 0 || c == 6)) img += c == 0 ? 1 : 2;
            g_ImageTable.Draw(img, hdc, x, y);
        }
        // The light today mark takes the page calendar's dark day numbers; the others the light ones.
        g_ImageTable.Draw(today ? 122 + d : 153 + d, hdc, x, y);
    }
}

int CDateCalendar::OnLButtonDown(int x, int y) {
    POINT pt{x, y};
    if (!PtInRect(&m_rc, pt)) return -1;
    SetCapture(m_hWnd);
    const int row = (y - 175) / 42, col = (x - 60) / 97;
    // Inverse of the cell layout: with m_nFirst 3, row 2 and column 3 give 14 + 3 - 3 + 1 = 15.
    // The blank cells before and after the month fall outside 1 to m_nDays.
    const int day = row * 7 + col - m_nFirst + 1;
    if (day < 1 || day > m_nDays) return -1;
    m_bPressed = 1;
    m_nSelected = m_nFocus = day;
    Invalidate();
    UpdateWindow(m_hWnd);
    return m_nId;
}

int CDateCalendar::OnLButtonUp(int, int) {
    // The release point is ignored: the day pressed counts wherever the button comes up, which
    // lets the Enter key pass (0, 0).
    if (!m_bPressed) return -1;
    ReleaseCapture();
    m_bPressed = 0;
    Invalidate();
    UpdateWindow(m_hWnd);
    PostMessageW(m_hWnd, WM_COMMAND, static_cast<WPARAM>(m_nId), m_nSelected);
    return m_nId;
}

int CDateCalendar::MoveLeft() {
    // Steps by day number, so it crosses week rows. From day 1 the cursor becomes 0, and the
    // result 0 tells KeyMove to leave the calendar.
    int moved = m_nFocus >= 2 ? 1 : 0;
    m_nFocus = moved ? m_nFocus - 1 : 0;
    Invalidate();
    return moved;
}

int CDateCalendar::MoveRight() {
    int moved = m_nFocus >= 1 && m_nFocus <= m_nDays - 1 ? 1 : 0;
    m_nFocus = moved ? m_nFocus + 1 : 0;
    Invalidate();
    return moved;
}

// ---- CDatePopup ----

void CDatePopup::SetFocusId(int id) {
    m_nFocus = id;
    if (id == kCal) {
        m_calendar.SetFocusDay(m_calendar.Selected());
    } else if (CImageButton* b = m_group.Find(id)) {
        b->SetState(BS_FOCUSED_STATE, TRUE);
    }
}

// A button is reset only when it shows focus, so one that is pressed keeps its look. m_nFocus ends
// as -1, so a caller that needs the old id copies it first.
void CDatePopup::ClearFocusId(int id) {
    if (id == kCal) m_calendar.SetFocusDay(0);
    else if (CImageButton* b = m_group.Find(id))
        if (b->State() == BS_FOCUSED_STATE) b->SetState(BS_NORMAL_STATE, TRUE);
    m_nFocus = -1;
}

void CDatePopup::KeyMove(UINT vk) {
    const int from = m_nFocus;
    if (from == kCal) {
        int moved = 0;
        switch (vk) {
        case VK_LEFT: moved = m_calendar.MoveLeft(); break;
        case VK_RIGHT: moved = m_calendar.MoveRight(); break;
        case VK_UP: moved = m_calendar.MoveUp(); break;
        default: moved = m_calendar.MoveDown(); break;
        }
        // The calendar handles the arrow until a move runs off the month; then the focus goes to a
        // button.
        if (moved) return;
        m_nSaved = from;
        ClearFocusId(from);
        SetFocusId(vk == VK_LEFT ? kNext : vk == VK_RIGHT ? kPrev : vk == VK_UP ? kPrev : kConfirm);
        return;
    }
    m_nSaved = from;
    ClearFocusId(from);
    int to = kConfirm, day = 0;
    if (from == kConfirm) {
        if (vk == VK_LEFT) to = kNext;
        else if (vk == VK_RIGHT) to = kPrev;
        else if (vk == VK_UP) to = kCal, day = m_calendar.Days();
        else to = kNext;
    } else if (from == kPrev) {
        if (vk == VK_LEFT || vk == VK_UP) to = kConfirm;
        else if (vk == VK_RIGHT) to = kNext;
        else to = kCal, day = 1;
    } else {
        if (vk == VK_LEFT) to = kPrev;
        else if (vk == VK_RIGHT || vk == VK_UP) to = kConfirm;
        else to = kCal, day = 1;
    }
    if (to == kCal) {
        // SetFocusId would put the cursor on the selected day, but arriving by arrow enters at the
        // first or last day.
        m_nFocus = kCal;
        m_calendar.SetFocusDay(day);
    } else {
        SetFocusId(to);
    }
}

LRESULT CDatePopup::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Captured mouse positions can lie left of or above the window, so the words are read as
    // signed.
    const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_CREATE: {
        struct B {
            int id;
            RECT rc;
            int n, p, f;
        } buttons[] = {{kConfirm, {742, 12, 792, 62}, 10, 11, 12},
                       {kPrev, {277, 90, 317, 130}, 226, 227, 228},
                       {kNext, {482, 90, 522, 130}, 229, 230, 231}};
        for (auto& b : buttons) {
            auto* btn = new CImageButton;
            const int images[4] = {b.n, b.p, b.f, -1};
            btn->Create(b.id, b.rc, hwnd, images);
            m_group.Add(btn);
        }
        // Packs the date ShowDatePopup set back into one number, 2024, 5 and 17 giving 20240517;
        // year 0 means none was set.
        const std::uint32_t shown = m_calendar.Year() ? static_cast<std::uint32_t>(m_calendar.Year()) * 10000u +
                                                            static_cast<std::uint32_t>(m_calendar.Month()) * 100u +
                                                            static_cast<std::uint32_t>(m_calendar.Selected())
                                                      : 0u;
        m_calendar.Create(kCal, RECT{60, 175, 739, 427}, hwnd, shown);
        SetFocusId(kCal);
        SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, kFocusTimer);
        m_group.DestroyAll();
        m_calendar.Release();
        break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        PaintPopup(hwnd, 800, 480, 5, [&](HDC dc) {
            g_ImageTable.Draw(218, dc, 30, 77);
            PopupText(dc, 65, 36, 19, 200, 42, 0xFFFFFF, 24, false);
            char16_t caption[32];
            wsprintfW(caption, u"%d년 %d월", m_calendar.Year(), m_calendar.Month());
            DrawStr(dc, caption, Rc(317, 90, 482, 130), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 25, 0xD5D3D2);
            m_group.DrawAll(dc);
            m_calendar.Draw(dc);
        });
        return 0;
    case WM_LBUTTONDOWN: {
        int hit = m_group.HitDown(x, y);
        if (hit == -1) hit = m_calendar.OnLButtonDown(x, y);
        if (hit != -1 && hit != m_nFocus && m_nFocus != -1) ClearFocusId(m_nFocus);
        return 0;
    }
    case WM_LBUTTONUP:
        if (m_group.HitUp(x, y) != -1) SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        if (m_calendar.OnLButtonUp(x, y) != -1) SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id != kConfirm && id != kPrev && id != kNext && id != kCal) return 0;
        if (m_nFocus != id && m_nFocus != -1) ClearFocusId(m_nFocus);
        SetFocusId(id);
        if (id == kConfirm) {
            // A zero day part means no day was chosen, so confirm opens the check pop-up instead
            // of ending.
            if (m_nResult % 100 != 0) EndModal(static_cast<int>(m_nResult));
            else ShowCheckPopup(hwnd);
        } else if (id == kPrev || id == kNext) {
            // Turning the month leaves m_nResult alone; a day has to be picked to change it.
            if (id == kPrev) m_calendar.PrevMonth();
            else m_calendar.NextMonth();
            InvalidateRect(hwnd, nullptr, FALSE);
        } else {
            m_nResult = static_cast<std::uint32_t>(m_calendar.Year()) * 10000u +
                        static_cast<std::uint32_t>(m_calendar.Month()) * 100u + static_cast<std::uint32_t>(lParam & 0xFF);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        const UINT vk = static_cast<UINT>(wParam);
        const bool arrow = vk >= VK_LEFT && vk <= VK_DOWN;
        if (!arrow && vk != VK_RETURN) return 0;
        SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        // After the timeout the first key only brings the focus back, to the calendar if nothing
        // was saved, and does not act.
        if (m_nFocus == -1) {
            SetFocusId(m_nSaved == -1 ? kCal : m_nSaved);
            m_nSaved = -1;
            return 0;
        }
        if (vk == VK_RETURN) {
            if (m_nFocus == kCal) {
                POINT pt = m_calendar.CellPoint(m_calendar.FocusDay());
                m_calendar.OnLButtonDown(pt.x, pt.y);
            } else {
                m_group.PressAt(m_nFocus);
            }
            return 0;
        }
        KeyMove(vk);
        return 0;
    }
    case WM_KEYUP:
        if (wParam == VK_RETURN) {
            if (m_nFocus == kCal) m_calendar.OnLButtonUp(0, 0);
            else if (m_nFocus != -1) m_group.ReleaseAt(m_nFocus);
        } else if (wParam == kKeyConfirm) {
            PostMessageW(hwnd, WM_COMMAND, kConfirm, 0);
        } else if (wParam == kKeyBack && m_hParent) {
            PostMessageW(m_hParent, WM_KEYUP, kKeyBack, lParam);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kFocusTimer) {
            KillTimer(hwnd, kFocusTimer);
            // Saved before ClearFocusId, which sets m_nFocus to -1.
            m_nSaved = m_nFocus;
            if (m_nFocus != -1) ClearFocusId(m_nFocus);
        }
        return 0;
    default: break;
    }
    return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
}
