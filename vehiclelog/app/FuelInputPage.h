// CFuelInputPage (page 19): the full-screen quick refuelling form of the window "INPUTFDATAPOPUP".
#pragma once

#include "vehiclelog/app/FuelEditPage.h"

// A command the page posts to itself after its first paint.
inline constexpr int kPlaceCursor = 1999;

class CFuelInputPage : public CFuelEditPage {
public:
    ~CFuelInputPage() override;
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int unitPrice);
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    int OnKeyDown(UINT vk) override;
    int OnLButtonUp(int x, int y) override;
    void SetFocusItem(int id) override;
    // Saves the record from the boxes (litres computed from them, only above 0) and raises the
    // mileage; 0 refused (check pop-up), -1 the file could not be written, 1 saved.
    int Save();
    // Raises MILE.DAT to km under the data lock, against the value the file holds then; never lowers it.
    static bool RaiseMileage(std::uint32_t km);
    // The key ring: 1900, 1905, 1906, 1908, 1901, 1902, 1903.
    static int RingNext(int from, bool forward);

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 1905; }
    int LastItem() override { return 1903; }

private:
    HBITMAP m_hBackground = nullptr;
    bool m_bCursorPlaced = false;  // the unit price got the keyboard focus once its box was shown
};
