// Playcore.dll's exported C functions.
#include <new>

#include "players/engine/CSMediaPlayer.h"

// Creates and deletes players inside the DLL; a failed allocation gives null, and deleting null
// returns 0.
extern "C" __attribute__((visibility("default"))) CSBaseMediaPlayer* CreateMediaPlayer() {
    return new (std::nothrow) CSMediaPlayer();
}

extern "C" __attribute__((visibility("default"))) int DeleteMediaPlayer(CSBaseMediaPlayer* player) {
    if (!player) return 0;
    delete player;
    return 1;
}
