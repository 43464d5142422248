// The audio player's application object (the framework's entry point runs it).
#include "players/audio/SonelleApp.h"

CSonelleApp theApp;
