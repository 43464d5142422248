// Control groups: drawing, hit tests, visibility and the radio group's single selection.
#include "vehiclelog/app/CtrlGroup.h"

// Keeps a list of buttons that it owns, passes drawing and mouse input to them and deletes them at
// the end. Presses stop at the first button that accepts, while releases reach all of them. The
// radio group builds on this and tracks its one checked button in m_pChecked, which must always
// match the buttons' own checked flags.
CCtrlGroup::~CCtrlGroup() { CCtrlGroup::DestroyAll(); }

// The group takes ownership: the control must come from new and be added once, since DestroyAll
// deletes each entry.
BOOL CCtrlGroup::Add(CImageButton* control) {
    if (!control) return FALSE;
    m_controls.push_back(control);
    return TRUE;
}

void CCtrlGroup::DestroyAll() {
    for (CImageButton* c : m_controls) {
        c->Release();
        delete c;
    }
    m_controls.clear();
}

void CCtrlGroup::DrawAll(HDC hdc) {
    if (!m_bVisible) return;
    for (CImageButton* c : m_controls) c->Draw(hdc);
}

// Where rectangles overlap, the control added first gets the press.
int CCtrlGroup::HitDown(int x, int y) {
    if (!m_bVisible) return -1;
    for (CImageButton* c : m_controls) {
        int id = c->OnLButtonDown(x, y);
        if (id != -1) return id;
    }
    return -1;
}

// Every control is asked, but only a pressed one answers with its id. The group's visibility is
// not tested.
int CCtrlGroup::HitUp(int x, int y) {
    int last = -1;
    for (CImageButton* c : m_controls) {
        int id = c->OnLButtonUp(x, y);
        if (id != -1) last = id;
    }
    return last;
}

CImageButton* CCtrlGroup::Find(int id) const {
    for (CImageButton* c : m_controls)
        if (c->Id() == id) return c;
    return nullptr;
}

// Sets every control visible, including one that was hidden on its own before.
void CCtrlGroup::Show(BOOL repaint) {
    if (m_bVisible) return;
    m_bVisible = 1;
    for (CImageButton* c : m_controls) c->SetVisible(true);
    if (repaint && !m_controls.empty()) InvalidateRect(m_controls.back()->Owner(), nullptr, FALSE);
}

void CCtrlGroup::Hide(BOOL repaint) {
    if (!m_bVisible) return;
    m_bVisible = 0;
    for (CImageButton* c : m_controls) c->SetVisible(false);
    if (repaint && !m_controls.empty()) InvalidateRect(m_controls.back()->Owner(), nullptr, FALSE);
}

int CCtrlGroup::PressAt(int id) {
    CImageButton* c = Find(id);
    if (!c) return -1;
    // One pixel inside the corner is enough to pass the button's hit test.
    return c->OnLButtonDown(c->Rect().left + 1, c->Rect().top + 1);
}

int CCtrlGroup::ReleaseAt(int id) {
    CImageButton* c = Find(id);
    if (!c) return -1;
    return c->OnLButtonUp(c->Rect().left + 1, c->Rect().top + 1);
}

// With ids 200, 201, 202, PrevId(201) is 200. The first id and an unknown one both give -1; NextId
// does the same for the last.
int CCtrlGroup::PrevId(int id) const {
    int prev = -1;
    for (CImageButton* c : m_controls) {
        if (c->Id() == id) return prev;
        prev = c->Id();
    }
    return -1;
}

int CCtrlGroup::NextId(int id) const {
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it)
        if ((*it)->Id() == id) return ++it == m_controls.end() ? -1 : (*it)->Id();
    return -1;
}

BOOL CRadioGroup::Add(CImageButton* control) {
    if (!CCtrlGroup::Add(control)) return FALSE;
    if (m_controls.size() == 1) {
        // The cast is unchecked, so only toggle buttons may be added. The first one starts
        // checked, which gives the group a selection from the beginning.
        m_pChecked = static_cast<CToggleButton*>(control);
        m_pChecked->SetChecked(true, TRUE);
    }
    return TRUE;
}

void CRadioGroup::DestroyAll() {
    // Cleared before the button it points to is deleted.
    m_pChecked = nullptr;
    CCtrlGroup::DestroyAll();
}

int CRadioGroup::HitDown(int x, int y) {
    if (!m_bVisible || m_controls.empty()) return -1;
    for (CImageButton* c : m_controls) {
        POINT pt{x, y};
        if (!PtInRect(&c->Rect(), pt)) continue;
        auto* t = static_cast<CToggleButton*>(c);
        if (!t->Checked()) {
            if (t->OnLButtonDown(x, y) == -1) return -1;  // it checks itself
            // The toggle has just checked itself, so the former one is unchecked to leave a single
            // selection.
            if (m_pChecked && m_pChecked != t) m_pChecked->SetChecked(false, TRUE);
            m_pChecked = t;
            return t->Id();
        }
        if (t->OnLButtonDown(x, y) == -1) return -1;  // it unchecked itself: keep it checked
        t->SetChecked(true, TRUE);
        return t->Id();
    }
    return -1;
}

int CRadioGroup::GetSelected() const { return m_pChecked ? m_pChecked->Id() : -1; }

// TRUE means the selection really changed. No command is posted, unlike with a click, and an
// unknown id is caught before the old button is unchecked.
BOOL CRadioGroup::Select(int id) {
    if (m_controls.empty() || id == -1 || id == GetSelected()) return FALSE;
    auto* t = static_cast<CToggleButton*>(Find(id));
    if (!t) return FALSE;
    if (m_pChecked) m_pChecked->SetChecked(false, TRUE);
    t->SetChecked(true, TRUE);
    m_pChecked = t;
    return TRUE;
}
