// CTDmbPopUpDlg: the 18-field record handed to the library's pop-up.
#include "players/dmb/player/TDmbPopUp.h"

#include <cstring>

void CTDmbPopUpDlg::SetPopUpInfo(LPCWSTR text, const TDMB_POPUPINFO* info) {
    CPopUpDlg::SetPopUpInfo(text, info ? reinterpret_cast<const POPUPINFO*>(info) : nullptr);
}

TDMB_POPUPINFO CTDmbPopUpDlg::GetPopUpInfo() const {
    TDMB_POPUPINFO r{};
    std::memcpy(&r, &m_info, sizeof(m_info));
    return r;
}
