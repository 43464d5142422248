// CSDCardPopup ("SDCARDPOPUP"): the full-screen notice that the card with the data was removed.
#pragma once

#include "vehiclelog/app/CheckPopup.h"

class CSDCardPopup : public CCheckPopup {
protected:
    LRESULT OnCreate(bool* def) override;
    void PaintBody(HDC dc) override;
};

// Full screen over the owner; afterwards the owner is repainted and gets the keyboard focus.
int ShowSdCardPopup(HWND owner);
