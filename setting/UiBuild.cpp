// The settings program's build of the shared UI library: its pop-up template and title, the text
// placement of its pop-ups and the focus they give back.
#include "setting/UiBuild.h"

#include "common/ui/UiConfig.h"

void SetSettingUiOptions() {
    hu::ui::Options& o = hu::ui::UiOptions();
    o.popupTemplateId = 137;
    o.popupTitle = u"Setting_Popup";
    o.popupOneLineLower = true;
    o.popupRefocusOnActivate = true;
    o.popupRestoresFocus = true;
}
