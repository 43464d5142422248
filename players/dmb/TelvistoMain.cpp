// The T-DMB player's application object (the framework's entry point runs it).
#include "platform/media/broadcast.h"
#include "platform/media/heaps.h"
#include "players/dmb/TelvistoApp.h"

// Before any thread starts (the window connection's among them): the resident player's threads
// share one malloc arena with fixed thresholds, so a closed play graph leaves no arena behind; and
// its one graph being the broadcast graph, GStreamer knows only that graph's plugins.
static const bool gMediaSet = (wce::media::KeepHeapsSmall(), wce::media::BroadcastPluginsOnly(), true);

CTelvistoApp theApp;
