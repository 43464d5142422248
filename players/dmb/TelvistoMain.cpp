// The T-DMB player's application object (the framework's entry point runs it).
#include "platform/media/heaps.h"
#include "players/dmb/TelvistoApp.h"

// Before any thread starts (the window connection's among them): the resident player's threads
// share one malloc arena with fixed thresholds, so a thread that ends leaves no arena behind. The
// play graph itself runs in a process of its own (see platform/media/broadcast.h).
static const bool gMediaSet = (wce::media::KeepHeapsSmall(), true);

CTelvistoApp theApp;
