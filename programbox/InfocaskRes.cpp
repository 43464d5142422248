// The program box's resources defined in code (the frame's title and the pop-up template) and its
// build of the shared UI library (the pop-up's title).
#include "common/ui/UiConfig.h"
#include "platform/afx/afxres.h"
#include "programbox/InfocaskApp.h"
#include "programbox/InfocaskDefs.h"

void RegisterInfocaskResources() {
    AfxRegisterString(IDR_INFOCASK, kTitleInfocask);
    AfxDlgTemplate popup;
    popup.pixels = true;
    popup.cx = 576;
    popup.cy = 352;
    popup.style = WS_POPUP;
    AfxRegisterDialogTemplate(IDD_INFOCASK_POPUP, popup);
}

void InitInfocaskUiOptions() {
    hu::ui::Options& o = hu::ui::UiOptions();
    o.popupTemplateId = IDD_INFOCASK_POPUP;
    o.popupTitle = kTitleBoxPopUp;
}
