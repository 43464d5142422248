// CCtrlGroup and CRadioGroup: ordered, owning lists of controls that draw and hit-test together.
#pragma once

#include <list>

#include "vehiclelog/app/Controls.h"

class CCtrlGroup {
public:
    CCtrlGroup() = default;
    virtual ~CCtrlGroup();
    CCtrlGroup(const CCtrlGroup&) = delete;
    CCtrlGroup& operator=(const CCtrlGroup&) = delete;

    // Takes ownership; FALSE for null.
    virtual BOOL Add(CImageButton* control);
    virtual void DestroyAll();
    virtual void DrawAll(HDC hdc);
    // The first control hit (list order) while visible, else -1.
    virtual int HitDown(int x, int y);
    // Every control's release, visible or not; the last id released, else -1.
    virtual int HitUp(int x, int y);

    CImageButton* Find(int id) const;
    void Show(BOOL repaint);
    void Hide(BOOL repaint);
    bool Visible() const { return m_bVisible != 0; }
    int Count() const { return static_cast<int>(m_controls.size()); }
    const std::list<CImageButton*>& Controls() const { return m_controls; }
    // Enter on a focused control: its press and release at (left + 1, top + 1).
    int PressAt(int id);
    int ReleaseAt(int id);
    // The control before / after id in list order; -1 at the ends or when id is absent.
    int PrevId(int id) const;
    int NextId(int id) const;

protected:
    std::list<CImageButton*> m_controls;
    int m_bVisible = 1;
};

class CRadioGroup : public CCtrlGroup {
public:
    BOOL Add(CImageButton* control) override;
    void DestroyAll() override;
    int HitDown(int x, int y) override;
    int GetSelected() const;
    // Selects id (nothing for -1, the selected id or an absent one); 1 when it changed.
    BOOL Select(int id);

private:
    CToggleButton* m_pChecked = nullptr;
};
