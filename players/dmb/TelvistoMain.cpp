// The T-DMB player's application object (the framework's entry point runs it).
#include "platform/media/heaps.h"
#include "players/dmb/TelvistoApp.h"

// Before any thread starts (the window connection's among them): the resident player's threads
// share one malloc arena with fixed thresholds, so a closed play graph leaves no arena behind.
static const bool gHeapsSet = (wce::media::KeepHeapsSmall(), true);

CTelvistoApp theApp;
