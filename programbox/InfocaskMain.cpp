// The program box's one application object; the framework's main runs it.
#include "programbox/InfocaskApp.h"

CInfocaskApp theApp;
