// The Wi-Fi manager's build of the shared UI library: the list's image cells without an image draw
// nothing and say nothing (its rows leave the lock and bars cells empty on purpose).
#include "common/ui/UiConfig.h"
#include "wifi/NetwispApp.h"

void InitNetwispUiOptions() {
    hu::ui::Options& o = hu::ui::UiOptions();
    o.listQuietNegativeImage = true;
}
