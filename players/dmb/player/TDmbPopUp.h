// The T-DMB player's pop-up "TDMB_PopUp": its 18-field settings record (the library's record with
// the layout mode, the button order and the button size), made into the library's pop-up.
#pragma once

#include <cstddef>

#include "common/ui/PopUpDlg.h"

struct TDMB_POPUPINFO {
    int nWidth, nHeight;               // 0 width: 576 x 352
    int nLeft, nTop, nRight, nBottom;  // set by the pop-up: centred on the screen
    int nLayoutMode;                   // 0 the fixed layout, 1 computed from the size
    RECT rcBtn1, rcBtn2;               // set by the pop-up, dialog coordinates
    DWORD dwUnused[2];
    int nType;                         // 0 "확인", 1 "확인" and "취소", 6 "취소", other none
    LOGFONT lfMessage;                 // height 0: the default font
    LOGFONT lfButton;
    DWORD dwTimeout;                   // ms, then IDOK; 0 none
    int nCentredText;                  // 1: the message centred vertically in the dialog
    int nConfirmRight;                 // type 1: "취소" left and "확인" right when not 0
    int nBtnWidth;                     // layout mode 1; 0: width - 50, or half that for two
    int nBtnHeight;                    // layout mode 1; 0: 63
};
static_assert(sizeof(TDMB_POPUPINFO) == 276);
static_assert(offsetof(TDMB_POPUPINFO, nLayoutMode) == 24 && offsetof(TDMB_POPUPINFO, nType) == 68 &&
              offsetof(TDMB_POPUPINFO, lfMessage) == 72 && offsetof(TDMB_POPUPINFO, lfButton) == 164 &&
              offsetof(TDMB_POPUPINFO, dwTimeout) == 256 && offsetof(TDMB_POPUPINFO, nCentredText) == 260 &&
              offsetof(TDMB_POPUPINFO, nConfirmRight) == 264 && offsetof(TDMB_POPUPINFO, nBtnWidth) == 268);

class CTDmbPopUpDlg : public CPopUpDlg {
public:
    explicit CTDmbPopUpDlg(CWnd* parent = nullptr) : CPopUpDlg(parent) {}
    // Copies the text and the record (the library's part and the button size).
    void SetPopUpInfo(LPCWSTR text, const TDMB_POPUPINFO* info);
    // The record as the pop-up filled it (size, position, button rectangles).
    TDMB_POPUPINFO GetPopUpInfo() const;
};
