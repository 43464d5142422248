// CPageBase: the focus highlight, keys, touch and the focus time-out common to every page.
#include "vehiclelog/app/PageBase.h"

#include <map>

namespace {
// Maps each living page's address to its serial number. The map is a local static, so it is built
// on first use, even if a page is constructed during static initialisation.
std::map<const CPageBase*, std::uint64_t>& LivePages() {
    static std::map<const CPageBase*, std::uint64_t> pages;
    return pages;
}
// Starts at 1, which leaves 0 for a guard made without a page.
std::uint64_t g_nextSerial = 1;

bool IsArrow(UINT vk) { return vk >= VK_LEFT && vk <= VK_DOWN; }
}  // namespace

CPageBase::CPageBase() : m_serial(g_nextSerial++) { LivePages()[this] = m_serial; }

CPageBase::~CPageBase() { LivePages().erase(this); }

CPageGuard::CPageGuard(const CPageBase* page)
    : m_page(page), m_serial(page ? page->Serial() : 0), m_owner(page ? page->Owner() : nullptr) {}

// The stored pointer is only looked up, not dereferenced, so a deleted page does no harm. The
// serial catches a reused address: if page 7 is deleted and page 8 lands in the same memory, the
// lookup succeeds but 8 differs from 7.
bool CPageGuard::Alive() const {
    auto it = LivePages().find(m_page);
    return it != LivePages().end() && it->second == m_serial && m_owner && IsWindow(m_owner);
}

BOOL CPageBase::Create(int id, const RECT& rc, HWND owner, int flag) {
    if (!owner || !IsWindow(owner)) return FALSE;
    m_nId = id;
    m_rc = rc;
    m_hOwner = owner;
    m_nFlag = flag;
    return TRUE;
}

int CPageBase::Release(int) {
    m_group.DestroyAll();
    if (m_pGroup2) m_pGroup2->DestroyAll();
    return 1;
}

CImageButton* CPageBase::FindButton(int id) const {
    if (CImageButton* b = m_group.Find(id)) return b;
    return m_pGroup2 ? m_pGroup2->Find(id) : nullptr;
}

void CPageBase::RestartTimer() const {
    // Setting a timer with the same id replaces the running one, so every call starts the full 10
    // seconds again.
    if (m_hOwner) SetTimer(m_hOwner, kFocusTimer, kFocusTimeoutMs, nullptr);
}

void CPageBase::PostShowPage(int page, int hi, LPARAM value) const {
    // Page 2 with hi 3 gives 0x00030002. The mask keeps a negative page from overwriting the high
    // word.
    PostOwner(WM_ODOLINE_SHOW_PAGE, static_cast<WPARAM>((static_cast<std::uint32_t>(hi) << 16) | (page & 0xFFFF)),
              value);
}

void CPageBase::PostOwner(UINT msg, WPARAM wParam, LPARAM lParam) const {
    if (m_hOwner) PostMessageW(m_hOwner, msg, wParam, lParam);
}

void CPageBase::FocusCommand(int id) {
    if (m_nFocus != id && m_nFocus != -1) ClearFocusItem(m_nFocus);
    SetFocusItem(id);
}

void CPageBase::TakeKeyboardFocus() const {
    HWND f = GetFocus();
    // Acts only when a direct child of the owner has the focus; a focus held by another window is
    // left alone.
    if (f && f != m_hOwner && GetParent(f) == m_hOwner) SetFocus(m_hOwner);
}

CImageButton* CPageBase::AddButton(int id, RECT rc, int n, int p, int f, int d, int text, COLORREF colour, int font,
                                   int icon, int iconX, int iconY, int textX, CCtrlGroup* group) {
    auto* b = new CImageButton;
    const int images[4] = {n, p, f, d};
    if (!b->Create(id, rc, m_hOwner, images, text, colour, font, icon, iconX, iconY, textX)) {
        delete b;
        return nullptr;
    }
    (group ? group : &m_group)->Add(b);
    return b;
}

// Tries the item as a button, then as an entry box, and otherwise leaves the drawing to
// ShowItemFocus. Only a button restarts the time-out here.
void CPageBase::SetFocusItem(int id) {
    if (id == kLeaveUp) id = FirstItem();
    else if (id == kLeaveDown) id = LastItem();
    if (id == kNoTarget || id == -1) return;
    // Set before SetFocus, which sends its messages immediately, so handlers already see the new
    // item.
    m_nFocus = id;
    if (CImageButton* b = FindButton(id)) {
        // A disabled button becomes the current item but keeps its disabled look.
        if (b->State() != BS_DISABLED_STATE) b->SetState(BS_FOCUSED_STATE, TRUE);
        RestartTimer();
    } else if (HWND box = BoxWindow(id)) {
        if (GetFocus() != box) SetFocus(box);
    } else {
        ShowItemFocus(id, true);
    }
}

void CPageBase::ClearFocusItem(int id) {
    if (id == -1) id = m_nFocus;
    if (id != -1) {
        if (CImageButton* b = FindButton(id)) {
            if (b->State() == BS_FOCUSED_STATE) b->SetState(BS_NORMAL_STATE, TRUE);
        } else if (HWND box = BoxWindow(id)) {
            if (GetFocus() == box) SetFocus(m_hOwner);
        } else {
            ShowItemFocus(id, false);
        }
    }
    // Reset whichever id was passed, so clearing another item also leaves the page without a
    // current one.
    m_nFocus = -1;
}

int CPageBase::Target(int, UINT) { return kNoTarget; }

int CPageBase::OnKeyDown(UINT vk) {
    if (vk != VK_RETURN && !IsArrow(vk)) return 0;
    RestartTimer();
    if (m_nFocus == -1) {
        // The first key only brings the highlight back (on the first item when none was remembered).
        int id = m_nSaved;
        m_nSaved = -1;
        SetFocusItem(id == -1 ? kLeaveUp : id);
        return 0;
    }
    if (vk == VK_RETURN) {
        if (FindButton(m_nFocus)) {
            if (!m_group.Find(m_nFocus) && m_pGroup2) m_pGroup2->PressAt(m_nFocus);
            else m_group.PressAt(m_nFocus);
        } else {
            EnterDown(m_nFocus);
        }
        return 0;
    }
    int from = m_nFocus;
    // Remembered before the move, so if the arrow leads out of the page or to kNoTarget, the next
    // key here returns to this item.
    m_nSaved = from;
    // This resets m_nFocus, which is why Target works from the copy in from.
    ClearFocusItem(from);
    int to = Target(from, vk);
    if (to == kLeaveUp || to == kLeaveDown) return to;
    if (to != kNoTarget) SetFocusItem(to);
    return 0;
}

int CPageBase::OnKeyUp(UINT vk) {
    if (vk != VK_RETURN || m_nFocus == -1) return 1;
    if (FindButton(m_nFocus)) {
        if (!m_group.Find(m_nFocus) && m_pGroup2) m_pGroup2->ReleaseAt(m_nFocus);
        else m_group.ReleaseAt(m_nFocus);
    } else {
        EnterUp(m_nFocus);
    }
    return 1;
}

int CPageBase::OnLButtonDown(int x, int y) {
    int hit = m_group.HitDown(x, y);
    // The second group is asked only when the first was missed, so one touch presses in one group.
    if (hit == -1 && m_pGroup2) hit = m_pGroup2->HitDown(x, y);
    if (hit != -1 && m_nFocus != -1 && hit != m_nFocus) ClearFocusItem(m_nFocus);
    return hit;
}

int CPageBase::OnLButtonUp(int x, int y) {
    int id = m_group.HitUp(x, y);
    if (m_pGroup2) {
        // Both groups get the release, whichever was pressed; an id from the second group wins.
        int id2 = m_pGroup2->HitUp(x, y);
        if (id2 != -1) id = id2;
    }
    return id;
}

void CPageBase::OnTimer(UINT id) {
    if (id != kFocusTimer) return;
    // Windows timers repeat, so it is stopped after one shot. By default only buttons lose their
    // highlight, and an entry box keeps the keyboard focus while the user is typing.
    KillTimer(m_hOwner, kFocusTimer);
    if (m_nFocus != -1 && TimerHides(m_nFocus)) {
        m_nSaved = m_nFocus;
        ClearFocusItem(m_nFocus);
    }
}

LRESULT CPageBase::OnCtlColor(WPARAM, LPARAM) { return 0; }
