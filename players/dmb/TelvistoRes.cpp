// The T-DMB player's resources defined in code: the frame's string and the form view's template.
#include "platform/afx/afxres.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/TelvistoApp.h"

void RegisterTelvistoResources() {
    AfxRegisterString(IDR_TDMB_MAINFRAME, u"Telvisto");
    AfxDlgTemplate form;
    form.cx = 320;
    form.cy = 200;
    form.style = WS_CHILD;
    form.items = {
        {u"BUTTON", u"TDMB 실행", static_cast<int>(IDC_TDMB_RUN), 20, 80, 120, 40, WS_VISIBLE | BS_PUSHBUTTON},
        {u"BUTTON", u"종료", static_cast<int>(IDC_TDMB_EXIT), 180, 80, 120, 40, WS_VISIBLE | BS_PUSHBUTTON},
    };
    AfxRegisterDialogTemplate(IDD_TDMB_FORM, form);
}
