// The Wi-Fi manager's resources defined in code: the frame's title and the empty pop-up templates of
// its pages and pop-ups.
#include "platform/afx/afxres.h"
#include "wifi/NetwispApp.h"
#include "wifi/NetwispDefs.h"

void RegisterNetwispResources() {
    AfxRegisterString(IDR_NETWISP, kNetwispTitle);
    AfxDlgTemplate page;
    page.pixels = true;
    page.cx = 800;
    page.cy = 480;
    page.style = WS_POPUP;
    for (UINT id : {IDD_NETWORK_INFO, IDD_NETWORK_DETAIL, IDD_POPUP_PASSWORD, IDD_POPUP_CONNECT_FAIL, IDD_NETWORK_ADD})
        AfxRegisterDialogTemplate(id, page);
    AfxDlgTemplate popup = page;
    popup.cx = 576;
    popup.cy = 352;
    AfxRegisterDialogTemplate(IDD_NETWISP_POPUP, popup);
}
