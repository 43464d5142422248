// The T-DMB player's build of the shared UI library: the pop-up's title, template and rules.
#include "players/dmb/player/TDmbUiBuild.h"

#include "common/ui/UiConfig.h"

void InitTelvistoUiOptions() {
    hu::ui::Options& o = hu::ui::UiOptions();
    o.popupTemplateId = 105;
    o.popupTitle = u"TDMB_PopUp";
    o.popupClickGuardMs = 500;
}
