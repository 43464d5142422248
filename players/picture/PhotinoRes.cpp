// The picture viewer's resources defined in code: the frame's title and the templates of its
// options dialog (which the pop-up shares), folder browser and tips page.
#include "platform/afx/afxres.h"
#include "players/picture/PhotinoApp.h"
#include "players/picture/PhotinoDefs.h"

void RegisterPhotinoResources() {
    AfxRegisterString(IDR_MAINFRAME, kNamePhotino);
    for (UINT id : {IDD_OPTION, IDD_FILEDIALOG, IDD_HELP}) {
        AfxDlgTemplate t;
        t.pixels = true;
        t.cx = 800;
        t.cy = 480;
        t.style = WS_POPUP;
        AfxRegisterDialogTemplate(id, t);
    }
}
