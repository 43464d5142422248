// Playcore.dll builds that cannot give the audio player a player, for the tests of a failed binding:
// with PLAYCORE_NO_FACTORY the library has no CreateMediaPlayer at all; otherwise CreateMediaPlayer
// makes no player.
#include "players/engine/CSBaseMediaPlayer.h"

#ifndef PLAYCORE_NO_FACTORY
extern "C" __attribute__((visibility("default"))) CSBaseMediaPlayer* CreateMediaPlayer() { return nullptr; }
#endif

extern "C" __attribute__((visibility("default"))) int DeleteMediaPlayer(CSBaseMediaPlayer*) { return 0; }
