// CCTypePopup ("CTYPEPOPUP"): the maintenance item type chooser, up to 18 types in three columns.
#pragma once

#include <functional>

#include "vehiclelog/app/CtrlGroup.h"
#include "vehiclelog/app/WndBase.h"

class CCTypePopup : public CWndBase {
public:
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    int m_nFocus = -1;  // preset by the launcher to the preselected item's id
    int m_nSaved = -1;
    int m_nAddMode = 0;

    // The id an arrow key leads to from `from` in the table (before disabled items are skipped).
    static int TableTarget(int from, UINT vk, bool addMode);
    // The id reached with disabled items skipped; `shown` says whether an id has an item in the
    // grid, `enabled` whether that item can take the focus (9700 always can). From an id without an
    // item every arrow leads to 9700.
    static int Move(int from, UINT vk, bool addMode, const std::function<bool(int)>& shown,
                    const std::function<bool(int)>& enabled);

private:
    BOOL SetFocusId(int id);
    void ClearFocusId(int id);
    bool Enabled(int id) const;

    CRadioGroup m_items;
    CImageButton m_confirm;
};

inline constexpr int kCTypeConfirm = 9700;
inline constexpr int kCTypeFirst = 9701;
inline constexpr int kCTypeOther = 9800;
// The id of an item code (99: 9800).
inline int CTypeId(int code) { return code == 99 ? kCTypeOther : kCTypeFirst + code; }
// The code of an item id.
inline int CTypeCode(int id) { return id == kCTypeOther ? 99 : id - kCTypeFirst; }

// The chosen code; the owner gets the keyboard focus afterwards.
int ShowCTypePopup(HWND owner, int code, int addMode);
