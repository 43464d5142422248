// The T-DMB player's application object (the framework's entry point runs it).
#include "players/dmb/TelvistoApp.h"

CTelvistoApp theApp;
