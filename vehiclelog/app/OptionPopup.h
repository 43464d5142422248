// COptionPopup: what the expense-type and fuel-kind pop-ups share: a close button that confirms,
// a radio group of options, the key ring and the focus time-out.
#pragma once

#include <vector>

#include "vehiclelog/app/CtrlGroup.h"
#include "vehiclelog/app/WndBase.h"

class COptionPopup : public CWndBase {
public:
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    int m_nInitial = -1;  // the option selected at start

protected:
    struct Option {
        int id;
        RECT rc;
        int text;
    };
    COptionPopup(int closeId, int title, int pressImage, int focusImage, int iconX, int iconY)
        : m_nCloseId(closeId), m_nTitle(title), m_nPress(pressImage), m_nFocusImg(focusImage), m_nIconX(iconX),
          m_nIconY(iconY) {}
    virtual std::vector<Option> Options() const = 0;
    // The next id of a key (Right/Down forward, Left/Up backward), by the pop-up's order.
    virtual int Next(int from, UINT vk) const = 0;
    virtual void OnCreateExtra() {}
    virtual void OnDestroyExtra() {}
    virtual void PaintExtra(HDC) {}
    // The close button ended the pop-up: set the result and call EndModal.
    virtual void Finish() = 0;
    // A command that is not the close button's or an option's.
    virtual bool OnOtherCommand(WPARAM, LPARAM) { return false; }
    virtual LRESULT OnCtlColor(WPARAM, LPARAM) { return 0; }
    // Moving the highlight elsewhere than this id takes the keyboard focus back from an entry box.
    virtual void FocusMoved(int) {}
    virtual void BeforeTouch() {}

    void SetHighlight(int id);
    void ClearHighlight();
    CImageButton* Control(int id);

    CImageButton m_close;
    CRadioGroup m_options;
    int m_nFocus = -1;
    int m_nSavedFocus = -1;
    int m_nCloseId;
    int m_nTitle;
    int m_nPress, m_nFocusImg, m_nIconX, m_nIconY;
};
