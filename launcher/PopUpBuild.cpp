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
    // TODO(screens): the launcher's pop-up differences (the record's size, text placement 1
    // centred, the focus given back on reactivation, both skins freed) as library options.
}
