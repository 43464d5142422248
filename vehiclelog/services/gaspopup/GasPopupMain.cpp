// The refuelling question program's application object (the framework's entry point runs it).
#include "vehiclelog/services/gaspopup/GasPopupApp.h"

COdolinePlus_Deamon_GasPopupApp theApp;
