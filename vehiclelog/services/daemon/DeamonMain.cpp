// The daemon program's application object (the framework's entry point runs it).
#include "vehiclelog/services/daemon/DeamonApp.h"

COdolinePlusDeamonApp theApp;
