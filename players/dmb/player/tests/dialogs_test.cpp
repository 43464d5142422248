// The player's dialogs over a window server: focus maps, region mask, saved settings.
#include <gtest/gtest.h>

#include "players/dmb/player/OptionDlg.h"
#include "players/dmb/player/SoundEffectDlg.h"
#include "players/dmb/player/WarningDlg.h"

TEST(TDmbDialogs, Builds) { SUCCEED(); }
