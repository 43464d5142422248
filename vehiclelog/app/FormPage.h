// CFormPage: what the entry pages with number boxes share: the boxes, their edit windows shown on
// the first paint, their colours, and the keyboard focus moving between boxes and buttons.
#pragma once

#include <vector>

#include "vehiclelog/app/NumberBox.h"
#include "vehiclelog/app/PageBase.h"

class CFormPage : public CPageBase {
public:
    ~CFormPage() override;
    int Release(int next) override;
    LRESULT OnCtlColor(WPARAM wParam, LPARAM lParam) override;
    int OnLButtonDown(int x, int y) override;
    CNumberBox* Box(int id) const;
    // The box whose edit window has the keyboard focus, or null.
    CNumberBox* EditingBox() const;

protected:
    CNumberBox* AddBox(int kind, int id, const RECT& rc, const std::u16string& placeholder,
                       const std::u16string& initial, int maxLength);
    CNumberBox* AddIntBox(int kind, int id, const RECT& rc, const std::u16string& placeholder, int value,
                          int maxLength);
    HWND BoxWindow(int id) const override;
    // The first paint shows the edit windows (of the boxes `shown` accepts); later paints draw frames.
    void DrawBoxes(HDC hdc, bool (*shown)(const CFormPage*, int) = nullptr);
    void HideBoxes();
    // A box's notification: EN_SETFOCUS moves the page's highlight to it and tells the main
    // window; every notification goes to its box. False when no box took the command.
    bool BoxCommand(WPARAM wParam);
    // Gives the keyboard focus to a box's edit window (its EN_SETFOCUS follows).
    void EnterBox(int id);

    std::vector<CNumberBox*> m_boxes;
    bool m_bDrawn = false;
};

std::u16string TextOf(int n);
