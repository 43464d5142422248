// CVolumeWnd: geometry of the full view's slider and its mute button.
#include "players/audio/VolumeWnd.h"

#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "platform/devices/power.h"
#include "players/audio/SonelleDefs.h"

namespace {
SliderGeometry Geometry() {
    SliderGeometry g;
    g.width = 200;
    g.height = 416;
    g.panel = RECT{16, 8, 104, 408};
    g.scaleX = 28;
    g.barX = 51;
    g.numberLeft = 57;
    g.numberRight = 85;
    g.plus = RECT{117, 8, 187, 88};
    g.minus = RECT{117, 95, 187, 175};
    g.mute = RECT{117, 350, 187, 408};
    g.bandLeft = 16;
    g.bandRight = 104;
    return g;
}
}  // namespace

BEGIN_MESSAGE_MAP(CVolumeWnd, CNIPVolumeWnd)
    ON_BN_CLICKED(IDC_VOL_SOUND, OnMuteClicked)
END_MESSAGE_MAP()

CVolumeWnd::CVolumeWnd() { m_geom = Geometry(); }

int CVolumeWnd::LevelAt(int x, int y) { return CNIPVolumeWnd::LevelAt(Geometry(), x, y); }

void CVolumeWnd::OnMuteClicked() {
    PostPlayerCtrlMsg(CMD_TOGGLE_MUTE, 0);
    SYSTEM_POWER_STATUS_EX2 power{};
    GetSystemPowerStatusEx2(&power, sizeof power, TRUE);
    NKDbgPrintfW(u"\033[1;31m[Audio] GetSystemPowerStatusEx2 ACLineStatus[%d]\r\n\033[0m",
                 static_cast<int>(power.ACLineStatus));
    // On the battery the system mute silences at once: show the muted picture without waiting for
    // the mute notice.
    if (power.ACLineStatus != 1) m_btn[2].SelectImg(0, TRUE);
}
