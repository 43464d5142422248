// CTDmbPopUpDlg: the 18-field record handed to the library's pop-up (its first 17 fields are the
// library's record word for word; the button size goes alongside).
#include "players/dmb/player/TDmbPopUp.h"

#include <cstring>

static_assert(offsetof(TDMB_POPUPINFO, nLayoutMode) == offsetof(POPUPINFO, dwReserved0) &&
              offsetof(TDMB_POPUPINFO, nConfirmRight) == offsetof(POPUPINFO, dwReserved2) &&
              offsetof(TDMB_POPUPINFO, nCentredText) == offsetof(POPUPINFO, nTextPlacement));

void CTDmbPopUpDlg::SetPopUpInfo(LPCWSTR text, const TDMB_POPUPINFO* info) {
    if (!info) {
        CPopUpDlg::SetPopUpInfo(text, nullptr);
        return;
    }
    POPUPINFO base{};
    std::memcpy(&base, info, sizeof(base));
    CPopUpDlg::SetPopUpInfo(text, &base);
    SetButtonSize(info->nBtnWidth, info->nBtnHeight);
}

TDMB_POPUPINFO CTDmbPopUpDlg::GetPopUpInfo() const {
    TDMB_POPUPINFO r{};
    std::memcpy(&r, &m_info, sizeof(m_info));
    r.nBtnWidth = m_nBtnWidth;
    r.nBtnHeight = m_nBtnHeight;
    return r;
}
