// The T-DMB player's build of the shared UI library: the pop-up "TDMB_PopUp" (template 105) with its
// size, layout modes and button order from the record, the half-second tap guard after its
// activation, its focus rules and its activations passed on to the parent.
#include "players/dmb/player/TDmbUiBuild.h"

#include "common/ui/UiConfig.h"

void InitTelvistoUiOptions() {
    hu::ui::Options& o = hu::ui::UiOptions();
    o.popupTemplateId = 105;
    o.popupTitle = u"TDMB_PopUp";
    o.popupClickGuardMs = 500;
    o.popupGuardUntilActivated = true;
    o.popupRecordSize = true;
    o.popupCentredPlacement = true;
    o.popupOneLineLower = true;
    o.popupRestoresFocus = true;
    o.popupLayoutModes = true;
    o.popupShowByPlacement = true;
    o.popupForwardActivateExcept[0] = u"Telvisto";
    o.popupForwardActivateExcept[1] = u"TDMB_MW";
    // The buttons' focus and pressed faces (frames with transparent middles) lie over their
    // pictures and labels.
    o.btnBackgroundAlpha = true;
}
