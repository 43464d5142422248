// The picture viewer's build of the shared UI library: the pop-up's title, place among the top-most
// windows, time-out timer, OK label and font, buttons whose backgrounds blend, the three-letter
// extension rule, and the 16-bpp .bmp reader of its pictures.
#include "common/ui/FileEnum.h"
#include "common/ui/UiConfig.h"
#include "players/picture/PhotinoApp.h"
#include "players/picture/PhotinoDefs.h"

void InitPhotinoUiOptions() {
    hu::ui::Options& o = hu::ui::UiOptions();
    o.popupTemplateId = IDD_OPTION;
    o.popupTitle = kTitlePopUp;
    o.popupTopMost = true;
    o.popupTimeoutTimerId = 200;
    o.popupTimeoutOkLabel = kTextTimedOk;
    o.popupDefaultFontPoints = 18;
    o.btnBackgroundAlpha = true;
    o.imageBmp16Reader = true;
    CEFindFolder::SetDefaultExtRule(FileExtRule::LastThree);
}
