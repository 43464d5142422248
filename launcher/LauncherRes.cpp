// The launcher's resources defined in code: the frame's title string and the empty borderless
// templates of its three pop-ups.
#include "launcher/LauncherApp.h"
#include "launcher/LauncherDefs.h"
#include "platform/afx/afxres.h"

namespace {

AfxDlgTemplate EmptyPopupTemplate() {
    AfxDlgTemplate t;
    t.pixels = true;
    t.cx = 576;
    t.cy = 352;
    t.style = WS_POPUP;
    return t;
}

}  // namespace

void RegisterLauncherResources() {
    AfxRegisterString(IDR_MAINFRAME, u"Launcher");
    AfxRegisterDialogTemplate(IDD_LAUN_POPUP, EmptyPopupTemplate());
    AfxDlgTemplate pwr = EmptyPopupTemplate();
    pwr.style = WS_POPUP | WS_SYSMENU | DS_SETFONT;
    AfxRegisterDialogTemplate(IDD_POPUP_PWR, pwr);
    AfxDlgTemplate full = EmptyPopupTemplate();
    full.cx = 800;
    full.cy = 480;
    AfxRegisterDialogTemplate(IDD_LPOPUP, full);
}
