// The audio player's build of the shared UI library: its pop-up name and behaviour, buttons of
// styles 0-6 that own their texts, list click mode 2 and top-row adjustment, the extension rule
// of its folder scans and the compact volume bar's hide message.
#include "common/ui/FileEnum.h"
#include "common/ui/UiConfig.h"
#include "players/audio/SonelleApp.h"
#include "players/audio/SonelleDefs.h"

void InitSonelleUiOptions() {
    hu::ui::Options& o = hu::ui::UiOptions();
    o.popupTemplateId = IDD_POPUP;
    o.popupTitle = u"SonellePopUp";
    o.popupRestoresFocus = true;
    o.popupDestroyedMessage = WM_POPUP_DESTROYED;
    o.btnMaxStyle = 6;
    o.btnAlwaysOwnText = true;
    o.listClickMode2 = true;
    o.listUpdateAdjustsTop = true;
    o.volumeBarHiddenMessage = WM_VOLWND_HIDDEN;
    CEFindFolder::SetDefaultExtRule(FileExtRule::LastThree);
}
