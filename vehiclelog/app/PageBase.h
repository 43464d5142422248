// CPageBase: the interface every page of the main window (and of the refuelling window) implements,
// with the common focus highlight, key, touch and timer rules the pages share.
#pragma once

#include <cstdint>

#include "vehiclelog/app/CtrlGroup.h"
#include "vehiclelog/app/OdolineDefs.h"

inline constexpr int kNoTarget = -100;

class CPageBase {
public:
    CPageBase();
    virtual ~CPageBase();
    CPageBase(const CPageBase&) = delete;
    CPageBase& operator=(const CPageBase&) = delete;

    // Stores the page's number, rectangle, owner window and flag; 0 when the owner is not a window.
    BOOL Create(int id, const RECT& rc, HWND owner, int flag);

    // Destroys the page's own controls before deletion (argument: the page that follows).
    virtual int Release(int next = -1);
    virtual int Draw(HDC hdc) = 0;
    virtual int OnKeyUp(UINT vk);
    // 0, or kLeaveUp / kLeaveDown to hand the keyboard focus to the main window's bars.
    virtual int OnKeyDown(UINT vk);
    // id -2 / -3: the first / last item (entering from above / below).
    virtual void SetFocusItem(int id);
    // id -1: whatever item is focused.
    virtual void ClearFocusItem(int id);
    virtual int OnLButtonDown(int x, int y);
    virtual int OnLButtonUp(int x, int y);
    virtual void OnCommand(WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnTimer(UINT id);
    virtual LRESULT OnCtlColor(WPARAM wParam, LPARAM lParam);

    int Id() const { return m_nId; }
    HWND Owner() const { return m_hOwner; }
    const RECT& Rect() const { return m_rc; }
    int Focus() const { return m_nFocus; }
    int SavedFocus() const { return m_nSaved; }
    std::uint64_t Serial() const { return m_serial; }

protected:
    // The page's focus table: the item an arrow key leads to from `from`; kLeaveUp, kLeaveDown, or
    // kNoTarget (the highlight stays off until the next key).
    virtual int Target(int from, UINT vk);
    virtual int FirstItem() { return kNoTarget; }
    virtual int LastItem() { return kNoTarget; }
    // Items that are entry boxes: the keyboard focus goes into their edit window.
    virtual HWND BoxWindow(int) const { return nullptr; }
    // Whether the focus time-out hides this item's highlight (buttons by default).
    virtual bool TimerHides(int id) const { return FindButton(id) != nullptr; }
    // Enter pressed / released on the focused item that is not a button.
    virtual void EnterDown(int) {}
    virtual void EnterUp(int) {}
    // Highlight shown for an item that is not a button (rows, cells): repaint it.
    virtual void ShowItemFocus(int, bool) {}

    CImageButton* FindButton(int id) const;
    void RestartTimer() const;
    // WM_ODOLINE_SHOW_PAGE (page | hi << 16, value) to the main window.
    void PostShowPage(int page, int hi, LPARAM value) const;
    void PostOwner(UINT msg, WPARAM wParam, LPARAM lParam) const;
    // A button command first moves the highlight to its button.
    void FocusCommand(int id);
    // Gives the keyboard focus back to the owner window (an edit box loses it).
    void TakeKeyboardFocus() const;
    // Creates an image button into m_group (or the given group); images as normal, pressed, focused, disabled.
    CImageButton* AddButton(int id, RECT rc, int n, int p, int f, int d, int text = -1, COLORREF colour = 0xFFFFFF,
                            int font = 0, int icon = -1, int iconX = 0, int iconY = 0, int textX = 0,
                            CCtrlGroup* group = nullptr);

    int m_nId = -1;
    RECT m_rc{};
    HWND m_hOwner = nullptr;
    int m_nFlag = 0;
    CCtrlGroup m_group;
    CCtrlGroup* m_pGroup2 = nullptr;
    int m_nFocus = -1;
    int m_nSaved = -1;

private:
    std::uint64_t m_serial;
};

// Whether a page object is still the one it was when a pop-up started (its owner window too):
// code that resumes after a modal loop touches its page only when this holds.
class CPageGuard {
public:
    explicit CPageGuard(const CPageBase* page);
    bool Alive() const;

private:
    const CPageBase* m_page;
    std::uint64_t m_serial;
    HWND m_owner;
};
