// CMTypePopup ("MTYPEPOPUP"): the expense category, one of four fixed types or free text.
#pragma once

#include <string>

#include "vehiclelog/app/NumberBox.h"
#include "vehiclelog/app/OptionPopup.h"

class CMTypePopup : public COptionPopup {
public:
    CMTypePopup() : COptionPopup(9300, 58, 224, 225, 9, 5) {}
    // The current category: selects its option, and a free text goes into the entry box.
    void SetInitialType(const std::u16string& type);
    const std::u16string& GetText() const { return m_strResult; }
    static int KeyNext(int from, UINT vk);

protected:
    std::vector<Option> Options() const override;
    int Next(int from, UINT vk) const override { return KeyNext(from, vk); }
    void OnCreateExtra() override;
    void OnDestroyExtra() override;
    void PaintExtra(HDC dc) override;
    void Finish() override;
    bool OnOtherCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnCtlColor(WPARAM wParam, LPARAM lParam) override;
    void FocusMoved(int id) override;
    void BeforeTouch() override;

private:
    std::u16string m_strResult;
    CNumberBox m_edit;
    bool m_bEditShown = false;
};

// The chosen category text; the owner gets the keyboard focus.
std::u16string ShowMTypePopup(HWND owner, const std::u16string& type);
