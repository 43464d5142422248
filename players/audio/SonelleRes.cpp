// The audio player's resources defined in code: strings 128-130, the about box and the pop-up's
// empty template.
#include "platform/afx/afxres.h"
#include "players/audio/SonelleApp.h"
#include "players/audio/SonelleDefs.h"

void RegisterSonelleResources() {
    AfxRegisterString(IDR_MAINFRAME, u"Sonelle");
    AfxRegisterString(IDS_NO_FILE_PLAYING, kTextNoFilePlaying);
    AfxRegisterString(IDS_BAD_CONTENT, kTextBadContent);
    AfxDlgTemplate popup;
    popup.pixels = true;
    popup.cx = 576;
    popup.cy = 352;
    popup.style = WS_POPUP;
    AfxRegisterDialogTemplate(IDD_POPUP, popup);
    AfxDlgTemplate about;
    about.cx = 200;
    about.cy = 80;
    about.style = WS_POPUP | WS_CAPTION;
    about.title = u"About Sonelle";
    AfxRegisterDialogTemplate(IDD_ABOUTBOX, about);
}
