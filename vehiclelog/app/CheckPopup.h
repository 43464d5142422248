// CCheckPopup ("CHECKPOPUP"), the one-button message pop-up and base of the small pop-ups;
// CCDataPopup ("CDATAPOPUP"); CSaveFailPopup, the CHECKPOPUP that says a file could not be written.
#pragma once

#include "vehiclelog/app/Controls.h"
#include "vehiclelog/app/WndBase.h"

class CCheckPopup : public CWndBase {
public:
    CCheckPopup() = default;
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual LRESULT OnCreate(bool* def);
    virtual void OnDestroy();
    virtual void OnLButtonDown(int x, int y);
    virtual void OnLButtonUp(int x, int y);
    virtual void OnPaint();
    virtual void OnCommand(WPARAM wParam);
    virtual void OnKeyDown(UINT vk);
    virtual void OnKeyUp(UINT vk);
    virtual void OnTimer(UINT_PTR id);
    // The frame, title and message of this pop-up (the OK button is drawn after it).
    virtual void PaintBody(HDC dc);
    void CreateOk(const RECT& rc, int n, int p, int f);
    void SetOkFocus(bool focused);
    int Width() const;
    int Height() const;

    CImageButton m_ok;
    int m_nFocus = -1;  // 9500 while the OK button has the keyboard focus
};

class CCDataPopup : public CCheckPopup {
protected:
    void PaintBody(HDC dc) override;
};

class CSaveFailPopup : public CCheckPopup {
protected:
    void PaintBody(HDC dc) override;
};

inline constexpr int kOkButtonId = 9500;
// Texts of the save-failure notice (numbers the other pop-ups do not use).
inline constexpr int kTextSaveFailTitle = 46;
inline constexpr int kTextSaveFailBody = 50;

int ShowCheckPopup(HWND owner);
int ShowCDataPopup(HWND owner);
// The notice that a record file could not be written and was read again.
int ShowSaveFailPopup(HWND owner);
// After a small pop-up: the owner back in front with the keyboard focus.
void GiveBackFocus(HWND owner, bool foreground);
