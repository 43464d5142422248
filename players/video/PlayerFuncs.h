// The video player's command and setting functions its windows share. PostPlayerCtrlMsg
// (common/ui/UiConfig.h) posts WM_PLAYER_CTRL to the main frame; ReadRegDWORD is in
// common/ui/RegHelpers.h; ReadMuteSetting and ReadMultiVolumeSetting in players/common.
#pragma once

#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "players/common/PlayerSettings.h"

// The compact view's layout: always the first (the horizontal volume bar).
int GetNIPLayoutMode();
// Sets the shared library's options for this program (pop-up title, image folder).
void SetMovaraUiOptions();
