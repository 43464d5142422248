// CCTypePopup: the item grid, the confirm button and the key table.
#include "vehiclelog/app/CTypePopup.h"

#include "vehiclelog/app/PopupPaint.h"

namespace {
// Item k (0-17) of the grid: its id and code.
int ItemId(int k) { return k < 13 ? kCTypeFirst + k : k < 17 ? kCTypeFirst + k + 1 : kCTypeOther; }
// Text numbers follow k without a gap while the ids skip 9714: k = 13 has text 103 but id 9715.
int ItemText(int k) { return 90 + k; }
}  // namespace

int ShowCTypePopup(HWND owner, int code, int addMode) {
    CCTypePopup p;
    // Both members are set before DoModal because WM_CREATE reads them to build the grid and place
    // the focus. Code 3, for example, becomes id 9704.
    p.m_nFocus = CTypeId(code);
    p.m_nAddMode = addMode;
    int r = p.DoModal(0, u"CTYPEPOPUP", nullptr, kPopupStyle, 0, 0, 800, 480, owner, nullptr, g_hInstance);
    // The owner may have been destroyed while the modal loop ran, hence the IsWindow test.
    if (owner && IsWindow(owner)) SetFocus(owner);
    return r;
}

int CCTypePopup::TableTarget(int from, UINT vk, bool add) {
    const int L = 0, U = 1, R = 2, D = 3;
    // The numbers are the columns of t below. A key other than left, up or right counts as down,
    // so callers must let only arrow keys through.
    const int k = vk == VK_LEFT ? L : vk == VK_UP ? U : vk == VK_RIGHT ? R : D;
    struct Row {
        int from, t[4];
    };
    static const Row rows[] = {
        {9700, {9800, 9800, 9701, 9701}}, {9701, {9700, 9700, 9702, 9704}}, {9702, {9701, 9717, 9703, 9705}},
        {9703, {9702, 9718, 9704, 9706}}, {9704, {9703, 9701, 9705, 9707}}, {9705, {9704, 9702, 9706, 9708}},
        {9706, {9705, 9703, 9707, 9709}}, {9707, {9706, 9704, 9708, 9710}}, {9708, {9707, 9705, 9709, 9711}},
        {9709, {9708, 9706, 9710, 9712}}, {9710, {9709, 9707, 9711, 9713}}, {9711, {9710, 9708, 9712, 9715}},
        {9712, {9711, 9709, 9713, 9716}}, {9713, {9712, 9710, 9715, 9717}}, {9715, {9713, 9711, 9716, 9718}},
        {9716, {9715, 9712, 9717, 9800}}, {9717, {9716, 9713, 9718, 9702}}, {9718, {9717, 9715, 9800, 9703}},
        {9800, {9718, 9716, 9700, 9700}},
    };
    // In add mode the grid starts at 9707. These are the steps that would otherwise lead to the
    // absent items 9701 to 9706; the remaining moves still come from the table.
    if (add) {
        if (from == 9700 && (k == R || k == D)) return 9707;
        if (from == 9707 && (k == L || k == U)) return 9700;
        if (from == 9708 && k == U) return 9717;
        if (from == 9709 && k == U) return 9718;
        if (from == 9717 && k == D) return 9708;
        if (from == 9718 && k == D) return 9709;
    }
    for (const Row& r : rows)
        if (r.from == from) return r.t[k];
    // An id without a shown item (the launcher broke its rule): go to the confirm button.
    return kCTypeConfirm;
}

int CCTypePopup::Move(int from, UINT vk, bool addMode, const std::function<bool(int)>& shown,
                      const std::function<bool(int)>& enabled) {
    if (from != kCTypeConfirm && !shown(from)) return kCTypeConfirm;
    int id = from;
    // Walks on in the same direction over disabled items: right from 9710 with 9711 disabled ends
    // on 9712. The table has 19 ids, so 20 steps can pass each of them, and the loop cannot run
    // forever.
    for (int guard = 0; guard < 20; ++guard) {
        id = TableTarget(id, vk, addMode);
        // The confirm button is tested by id because it is not in m_items, where Enabled looks.
        if (id == kCTypeConfirm || enabled(id)) return id;
    }
    return kCTypeConfirm;
}

bool CCTypePopup::Enabled(int id) const {
    CImageButton* b = m_items.Find(id);
    return b && b->State() != BS_DISABLED_STATE;
}

// Returns 0 and leaves m_nFocus alone when the id has no item or its item is disabled. A disabled
// id is also noted in m_nSaved, which the key handler has to allow for.
BOOL CCTypePopup::SetFocusId(int id) {
    if (id == kCTypeConfirm) {
        m_nFocus = id;
        m_confirm.SetState(BS_FOCUSED_STATE, TRUE);
        return 1;
    }
    CImageButton* b = m_items.Find(id);
    if (!b) return 0;
    if (b->State() == BS_DISABLED_STATE) {
        m_nSaved = id;
        return 0;
    }
    m_nFocus = id;
    b->SetState(BS_FOCUSED_STATE, TRUE);
    return 1;
}

// Only a button in the focused state goes back to normal, so a disabled one keeps its look.
// m_nFocus becomes -1 in either case.
void CCTypePopup::ClearFocusId(int id) {
    CImageButton* b = id == kCTypeConfirm ? &m_confirm : m_items.Find(id);
    if (b && b->State() == BS_FOCUSED_STATE) b->SetState(BS_NORMAL_STATE, TRUE);
    m_nFocus = -1;
}

LRESULT CCTypePopup::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The casts to SHORT keep the sign, so a point left of or above the window comes out negative
    // and not as a large number.
    const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_CREATE: {
        const int closeImages[4] = {10, 11, 12, -1};
        m_confirm.Create(kCTypeConfirm, RECT{742, 12, 792, 62}, hwnd, closeImages);
        const int enabled[4] = {-1, 222, 223, -1}, none[4] = {-1, -1, -1, -1};
        for (int k = m_nAddMode ? 6 : 0; k < 18; ++k) {
            // In add mode the first six items are left out and the others move up. Item k = 10
            // gets p = 4, column 1 and row 1, so its rectangle is 295, 159 to 534, 208.
            const int p = m_nAddMode ? k - 6 : k;
            const int col = p % 3, row = p / 3;
            RECT rc{49 + 246 * col, 98 + 61 * row, 288 + 246 * col, 147 + 61 * row};
            const int id = ItemId(k);
            // Only add mode disables items, namely those whose code is already set in g_CDataList.
            const bool off = m_nAddMode && g_CDataList.IsSet(CTypeCode(id));
            auto* b = new CToggleButton;
            if (off)
                b->Create(id, rc, hwnd, none, none, ItemText(k), 0x69625D, 0x69625D, 17, 217, 217, 7, 3, 51);
            else
                b->Create(id, rc, hwnd, enabled, enabled, ItemText(k), 0xD7D6D4, 0xD7D6D4, 17, 216, 215, 7, 3, 51);
            if (off) b->SetState(BS_DISABLED_STATE, FALSE);
            m_items.Add(b);
        }
        m_items.Select(m_nFocus);
        // If the preset id has no item, m_nFocus still holds it, and Move then sends the first
        // arrow key to the confirm button.
        SetFocusId(m_nFocus);
        // Setting the timer again under the same id restarts it, so each later SetTimer call puts
        // the focus timeout off.
        SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, kFocusTimer);
        m_confirm.Release();
        m_items.DestroyAll();
        break;
    // Reports the background as erased, so that Windows does not clear it before WM_PAINT draws.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        PaintPopup(hwnd, 800, 480, 5, [&](HDC dc) {
            g_ImageTable.Draw(218, dc, 30, 77);
            PopupText(dc, 109, 36, 19, 200, 42, 0xFFFFFF, 24, false);
            m_confirm.Draw(dc);
            m_items.DrawAll(dc);
        });
        return 0;
    case WM_LBUTTONDOWN: {
        int hit = m_items.HitDown(x, y);
        if (hit == -1) hit = m_confirm.OnLButtonDown(x, y);
        // Only the old focus is cleared here; the new one is set when WM_COMMAND arrives.
        if (hit != -1 && hit != m_nFocus && m_nFocus != -1) ClearFocusId(m_nFocus);
        return 0;
    }
    case WM_LBUTTONUP:
        m_confirm.OnLButtonUp(x, y);
        if (m_items.HitUp(x, y) != -1) SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        SetFocusId(id);
        // The result is the code of the selected item, not of the focused one, which by now is the
        // confirm button. Item 9800 gives 99.
        if (id == kCTypeConfirm) EndModal(CTypeCode(m_items.GetSelected()));
        return 0;
    }
    case WM_KEYDOWN: {
        const UINT vk = static_cast<UINT>(wParam);
        const bool arrow = vk >= VK_LEFT && vk <= VK_DOWN;
        if (!arrow && vk != VK_RETURN) return 0;
        SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        // After a timeout the first key only brings the focus back, to the remembered item or else
        // to the confirm button, and does nothing more.
        if (m_nFocus == -1) {
            int id = m_nSaved == -1 ? kCTypeConfirm : m_nSaved;
            m_nSaved = -1;
            if (!SetFocusId(id)) {
                // A disabled id has just been stored again by SetFocusId; it is dropped so that it
                // is not tried once more later.
                m_nSaved = -1;
                SetFocusId(kCTypeConfirm);
            }
            return 0;
        }
        if (vk == VK_RETURN) {
            // Enter acts as a tap one pixel inside the button's corner; the matching release
            // follows in WM_KEYUP.
            if (m_nFocus == kCTypeConfirm) m_confirm.OnLButtonDown(m_confirm.Rect().left + 1, m_confirm.Rect().top + 1);
            else if (CImageButton* b = m_items.Find(m_nFocus)) m_items.HitDown(b->Rect().left + 1, b->Rect().top + 1);
            return 0;
        }
        // Copied first, because ClearFocusId sets m_nFocus to -1 before Move needs the starting
        // id.
        int from = m_nFocus;
        m_nSaved = from;
        ClearFocusId(from);
        SetFocusId(Move(from, vk, m_nAddMode != 0, [&](int id) { return m_items.Find(id) != nullptr; },
                        [&](int id) { return Enabled(id); }));
        return 0;
    }
    case WM_KEYUP:
        if (wParam == VK_RETURN) {
            if (m_nFocus == kCTypeConfirm) {
                m_confirm.OnLButtonUp(m_confirm.Rect().left + 1, m_confirm.Rect().top + 1);
            } else if (CImageButton* b = m_items.Find(m_items.GetSelected())) {
                m_items.HitUp(b->Rect().left + 1, b->Rect().top + 1);
            }
        } else if (wParam == kKeyConfirm) {
            PostMessageW(hwnd, WM_COMMAND, kCTypeConfirm, 0);
        } else if (wParam == kKeyBack && m_hParent) {
            PostMessageW(m_hParent, WM_KEYUP, kKeyBack, lParam);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kFocusTimer) {
            KillTimer(hwnd, kFocusTimer);
            // The id is remembered before the focus is hidden, so the next key can restore it.
            m_nSaved = m_nFocus;
            if (m_nFocus != -1) ClearFocusId(m_nFocus);
        }
        return 0;
    default: break;
    }
    return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
}
