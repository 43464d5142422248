// The launcher's build of the shared UI library: the pop-up's template and window text and the
// image-button behaviour the launcher's windows are drawn with.
#include "common/ui/UiConfig.h"
#include "common/ipc/names.h"
#include "launcher/LauncherApp.h"
#include "launcher/LauncherDefs.h"

void InitLauncherUiOptions() {
    hu::ui::Options& options = hu::ui::UiOptions();
    options.popupTemplateId = IDD_LAUN_POPUP;
    options.popupTitle = hu::ipc::kWndLauncherPopup;
    options.btnKind5FixedFrame = true;
    // The notices' own sizes (516 x 234 for the short ones), their text centred, the focus mark
    // kept across another window in front, the skins freed with the drawing, and top-most as the
    // launcher's other pop-ups.
    options.popupRecordSize = true;
    options.popupCentredPlacement = true;
    options.popupRefocusOnActivate = true;
    options.popupFreeSkinsOnRelease = true;
    options.popupTopMost = true;
}
