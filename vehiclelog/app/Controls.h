// The windowless controls drawn into their owner window's DC: image, toggle and tab buttons.
#pragma once

#include "platform/windowing/winuser.h"

enum ButtonState { BS_NORMAL_STATE = 0, BS_PRESSED_STATE = 1, BS_FOCUSED_STATE = 2, BS_DISABLED_STATE = 3 };

class CImageButton {
public:
    CImageButton() = default;
    virtual ~CImageButton() = default;
    CImageButton(const CImageButton&) = delete;
    CImageButton& operator=(const CImageButton&) = delete;

    // FALSE when the owner is not a window.
    BOOL Create(int id, const RECT& rc, HWND owner, const int images[4], int text = -1, COLORREF colour = 0xFFFFFF,
                int font = 0, int icon = -1, int iconX = 0, int iconY = 0, int textX = 0, int pressedIcon = -1);
    virtual int Release() { return 1; }
    // hdc 0: the owner's DC.
    virtual void Draw(HDC hdc);
    virtual int OnLButtonDown(int x, int y);
    virtual int OnLButtonUp(int x, int y);

    // Stores the state; with repaint, invalidates the button's rectangle when it changed.
    int SetState(int state, BOOL repaint);
    int State() const { return m_nState; }
    int Id() const { return m_nId; }
    const RECT& Rect() const { return m_rc; }
    bool Visible() const { return m_bVisible != 0; }
    void SetVisible(bool v) { m_bVisible = v ? 1 : 0; }
    HWND Owner() const { return m_hOwner; }
    void Invalidate() const;

protected:
    void DrawFace(HDC hdc, int image, int icon, COLORREF colour);
    // The state's picture from the set (a focused button's normal face under its focus picture).
    void DrawStateImage(HDC hdc, const int images[4]);

    int m_nId = -1;
    RECT m_rc{};
    HWND m_hOwner = nullptr;
    int m_nState = 0;
    int m_bVisible = 1;
    int m_images[4] = {-1, -1, -1, -1};
    int m_nText = -1;
    int m_nFont = 0;
    COLORREF m_crText = 0xFFFFFF;
    int m_nIcon = -1;
    int m_nPressedIcon = -1;
    int m_nIconX = 0, m_nIconY = 0;
    int m_nTextX = 0;
};

class CToggleButton : public CImageButton {
public:
    BOOL Create(int id, const RECT& rc, HWND owner, const int images[4], const int checkedImages[4], int text,
                COLORREF colour, COLORREF checkedColour, int font, int icon = -1, int checkedIcon = -1, int iconX = 0,
                int iconY = 0, int textX = 0);
    void Draw(HDC hdc) override;
    int OnLButtonDown(int x, int y) override;
    bool Checked() const { return m_bChecked != 0; }
    // Sets the checked flag; with repaint, invalidates when it changed.
    void SetChecked(bool checked, BOOL repaint);

protected:
    int m_bChecked = 0;
    int m_checkedImages[4] = {-1, -1, -1, -1};
    COLORREF m_crChecked = 0xFFFFFF;
};

// Three slices (left, middle, right) per state, unchecked and checked.
class CTabButton : public CToggleButton {
public:
    struct Slices {
        int left[4], middle[4], right[4];
    };
    BOOL Create(int id, const RECT& rc, HWND owner, const Slices& unchecked, const Slices& checked, int text,
                COLORREF colour, COLORREF checkedColour, int font);
    void Draw(HDC hdc) override;

private:
    void DrawSlices(HDC hdc, int left, int middle, int right);
    Slices m_unchecked{}, m_checked{};
};
