// The video player's command and setting functions (see PlayerFuncs.h).
#include "players/video/PlayerFuncs.h"

int GetNIPLayoutMode() { return 0; }

void SetMovaraUiOptions() {
    // The activation check counts the player's own pop-ups as the player being in front.
    hu::ui::UiOptions().popupTitle = u"popup";
}
