// CNetPromptDlg: the library pop-up with one answer button, polling the Wi-Fi manager's state.
#include "launcher/NetPromptDlg.h"

#include "launcher/LaunFunction.h"

// Puts up a one-button pop-up and reads the Wi-Fi state from the registry twice a second, closing
// itself once that state is 5.
const WCHAR CNetPromptDlg::kText[] = u"네트워크 연결을 기다리고 있습니다.\n연결되면 프로그램을 실행합니다.\n[확인]을 누르면 실행을 취소합니다.";

BEGIN_MESSAGE_MAP(CNetPromptDlg, CPopUpDlg)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CNetPromptDlg::CNetPromptDlg(CWnd* parent) : CPopUpDlg(parent) {
    POPUPINFO info{};
    info.nType = POPUP_OK;
    SetPopUpInfo(kText, &info);
}

BOOL CNetPromptDlg::OnInitDialog() {
    BOOL r = CPopUpDlg::OnInitDialog();
    SetTimer(kPollTimer, kPollMs, nullptr);
    return r;
}

void CNetPromptDlg::OnTimer(UINT_PTR id) {
    if (id != kPollTimer) {
        CPopUpDlg::OnTimer(id);
        return;
    }
    DWORD state = 0;
    // A failed read or another value leaves the timer running, so the next look comes 500 ms
    // later.
    if (CLaunFunction::GetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyWiFi, u"State", &state) && state == 5) {
        KillTimer(kPollTimer);
        EndDialog(IDCANCEL);
    }
}
