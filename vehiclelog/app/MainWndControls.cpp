// CMainWnd: the exit button, the bottom bar and the three tab strips.
#include "vehiclelog/app/MainWnd.h"

#include "vehiclelog/app/Resources.h"

namespace {
// Builds the fixed controls of the main window and maps a control id to the group that holds it.
// CreateControls fills five groups and leaves the three tab strips hidden; ShowStrip later reveals
// one of them or none. The id ranges in GroupOf must stay in step with the ids given out at
// creation, since focus, key presses and button states reach a control through that mapping.
constexpr COLORREF kTabText = 0xB4B0AD, kTabChecked = 0x1E1D1C;
}

void CMainWnd::CreateControls() {
    auto* exit = new CImageButton;
    const int exitImages[4] = {10, 11, 12, 13};
    exit->Create(2000, RECT{747, 7, 797, 57}, m_hWnd, exitImages);
    m_exit.Add(exit);

    const int menu[4] = {21, 22, 23, -1}, menuChecked[4] = {25, 22, 24, -1};
    struct Bottom {
        int id, left, right, text;
    } bottoms[] = {{2002, 75, 220, 0}, {2003, 220, 365, 1}, {2004, 365, 510, 2}, {2005, 510, 655, 3}, {2006, 655, 800, 4}};
    for (auto& b : bottoms) {
        auto* t = new CToggleButton;
        t->Create(b.id, RECT{b.left, 416, b.right, 480}, m_hWnd, menu, menuChecked, b.text, 0xFFFFFF, 0x1969E4, 22);
        m_bottom.Add(t);
    }
    auto* config = new CToggleButton;
    const int cfg[4] = {14, 15, 16, -1}, cfgChecked[4] = {18, 15, 17, -1};
    config->Create(2001, RECT{0, 416, 75, 480}, m_hWnd, cfg, cfgChecked, -1, 0xFFFFFF, 0xFFFFFF, 0, 19, 20, 20, 15);
    m_bottom.Add(config);

    CTabButton::Slices unchecked{{26, 27, 28, -1}, {30, 31, 32, -1}, {34, 35, 36, -1}};
    CTabButton::Slices checked{{29, 27, 28, -1}, {33, 31, 32, -1}, {37, 35, 36, -1}};
    struct Tab {
        // The first tabs of the three strips share the place x 12-222 in the same row, so two
        // strips must not be visible together.
        int id, left, right, text;
        CRadioGroup* strip;
    } tabs[] = {{2007, 12, 222, 6, &m_stripMaint}, {2008, 240, 450, 7, &m_stripMaint}, {2009, 466, 676, 8, &m_stripMaint},
                {2010, 12, 222, 7, &m_stripTwo},   {2011, 240, 450, 8, &m_stripTwo},   {2012, 12, 222, 37, &m_stripCar},
                {2013, 240, 450, 89, &m_stripCar}};
    for (auto& t : tabs) {
        auto* b = new CTabButton;
        b->Create(t.id, RECT{t.left, 39, t.right, 78}, m_hWnd, unchecked, checked, t.text, kTabText, kTabChecked, 18);
        t.strip->Add(b);
    }
    m_stripMaint.Hide(FALSE);
    m_stripTwo.Hide(FALSE);
    m_stripCar.Hide(FALSE);
}

// A strip is named by its first id. Any other value, such as the 0 passed for sections without
// tabs, matches no entry and hides all three. m_nCurTab is not touched; the caller keeps it in
// step.
void CMainWnd::ShowStrip(int strip, int select) {
    CRadioGroup* groups[3] = {&m_stripMaint, &m_stripTwo, &m_stripCar};
    const int firsts[3] = {2007, 2010, 2012};
    for (int i = 0; i < 3; ++i) {
        if (firsts[i] == strip) {
            groups[i]->Show(TRUE);
            groups[i]->Select(select);
        } else {
            groups[i]->Hide(TRUE);
        }
    }
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMainWnd::SelectNormalStart() {
    m_bottom.Select(2002);
    SetFocusCtrl(2002);
    // From here on a command 2002 counts as already current and returns early in OnCommand. No
    // page is shown by this method.
    m_nCurBottom = 2002;
    SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
}

void CMainWnd::SelectFirstStart(int id) {
    m_bottom.Select(id);
    // m_nCurTab stays as it was; CreatePage sets it to 2012 when page 2 is built during a first
    // start.
    ShowStrip(2012, 2012);
    SetFocusCtrl(id);
    m_nCurBottom = id;
    SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
}

CCtrlGroup* CMainWnd::GroupOf(int id) {
    if (id == 2000) return &m_exit;
    if (id >= 2001 && id <= 2006) return &m_bottom;
    if (id >= 2007 && id <= 2009) return &m_stripMaint;
    if (id >= 2010 && id <= 2011) return &m_stripTwo;
    if (id >= 2012 && id <= 2013) return &m_stripCar;
    return nullptr;
}

CImageButton* CMainWnd::CtrlOf(int id) {
    CCtrlGroup* g = GroupOf(id);
    return g ? g->Find(id) : nullptr;
}
