// The picture viewer's application object (the framework's entry point runs it).
#include "players/picture/PhotinoApp.h"

CPhotinoApp theApp;
