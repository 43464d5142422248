// CSettingPage (page 0): the three on/off settings the background program reads.
#pragma once

#include "vehiclelog/app/PageBase.h"

class CSettingPage : public CPageBase {
public:
    CSettingPage();
    ~CSettingPage() override;
    BOOL Create(int id, const RECT& rc, HWND owner, int flag);
    int Release(int next) override;
    int Draw(HDC hdc) override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonUp(int x, int y) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Asks to save changed values (text 76) and saves them on yes; never refuses.
    void ConfirmLeave();
    std::uint32_t Value(int row) const { return m_values[row]; }

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 0; }
    int LastItem() override { return 5; }
    bool TimerHides(int id) const override { return id >= 0 && id <= 5; }
    void ShowItemFocus(int id, bool on) override;
    void EnterDown(int id) override;
    void EnterUp(int id) override;

private:
    CImageButton* Radio(int id) const;
    CRadioGroup m_rows[3];
    std::uint32_t m_values[3] = {0, 0, 0};  // DETECT_STATION, SHOW_ALARM, AUTO_INPUT
};
