// The update program's resources defined in code: the frame's title string and the system-mode
// dialog's template.
#include "platform/afx/afxwin.h"
#include "update/app/DlgUpdate.h"
#include "update/app/UpdateApp.h"

// Registers in code what a resource script would otherwise hold: a string under id 128 and the
// template of a dialog with four buttons and its labels. The framework looks both up by id, so
// this has to run before anything that uses them is created.
void RegisterUpdateResources() {
    AfxRegisterString(128, u"Update");
    AfxDlgTemplate dlg;
    dlg.cx = 303;
    dlg.cy = 181;
    dlg.style = WS_POPUP | WS_VISIBLE;
    dlg.title = u"";
    // Shared by the buttons other than the exit button, which has BS_DEFPUSHBUTTON instead and so
    // is the dialog's default.
    const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // The fixed labels share IDC_STATIC, so code cannot address them singly. The three
    // "0x00000000" fields have ids of their own and can be rewritten one by one.
    dlg.items = {
        {u"BUTTON", u"종료", IDC_BUTTON_EXIT, 6, 147, 100, 24, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {u"BUTTON", u"Update", IDC_BUTTON_UPDATE, 6, 116, 100, 24, push},
        {u"BUTTON", u"BackUp", IDC_BUTTON_BACKUP, 6, 56, 100, 24, push},
        {u"STATIC", u"[ VxUpdate System ]", IDC_STATIC, 9, 6, 200, 10, WS_VISIBLE},
        {u"BUTTON", u"CRC Check", IDC_BUTTON_CRC, 6, 86, 100, 24, push},
        {u"STATIC", u"CRC: ", IDC_STATIC, 125, 65, 45, 10, WS_VISIBLE},
        {u"STATIC", u"Header CRC:", IDC_STATIC, 125, 88, 45, 10, WS_VISIBLE},
        {u"STATIC", u"File CRC:", IDC_STATIC, 125, 100, 45, 10, WS_VISIBLE},
        {u"STATIC",
         u"※ 시스템 모드로 진입하셨습니다. \r\n Update를 진행하려면 아래 버튼중 Update 버튼을 눌러주시기 바랍니다.",
         IDC_STATIC, 9, 18, 284, 16, WS_VISIBLE},
        {u"STATIC", u"0x00000000", IDC_STATIC_CRC, 172, 65, 60, 10, WS_VISIBLE},
        {u"STATIC", u"0x00000000", IDC_STATIC_HEADER_CRC, 172, 88, 60, 10, WS_VISIBLE},
        {u"STATIC", u"0x00000000", IDC_STATIC_FILE_CRC, 172, 100, 60, 10, WS_VISIBLE},
        {u"STATIC", u"※ BackUp 중에 강제 종료되면 중요 데이터가 손실 될 수 있습니다.", IDC_STATIC, 9, 38, 284, 10,
         WS_VISIBLE},
    };
    AfxRegisterDialogTemplate(IDD_DLG_UPDATE, dlg);
}
