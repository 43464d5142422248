// COilPopup ("OILPOPUP"): picks one of three fuel kinds.
#pragma once

#include "vehiclelog/app/OptionPopup.h"

class COilPopup : public COptionPopup {
public:
    COilPopup() : COptionPopup(9200, 51, 222, 223, 7, 3) {}
    static int KeyNext(int from, UINT vk);

protected:
    std::vector<Option> Options() const override;
    int Next(int from, UINT vk) const override { return KeyNext(from, vk); }
    void Finish() override { EndModal(m_options.GetSelected() - 9201); }
};

// The chosen kind 0-2 (initial selection 9201 + kind); the owner gets the keyboard focus.
int ShowOilPopup(HWND owner, int kind);
