// The video player's one application object; the framework's main runs it.
#include "platform/media/heaps.h"
#include "players/video/MovaraApp.h"

// Before any thread starts (the window connection's among them): the player's threads share one
// malloc arena with fixed thresholds, as the media kit's are meant to.
static const bool gHeapsSet = (wce::media::KeepHeapsSmall(), true);

CMovaraApp theApp;
