// The video player's one application object; the framework's main runs it.
#include "players/video/MovaraApp.h"

CMovaraApp theApp;
