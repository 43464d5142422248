// The launcher program's application object (the framework's entry point runs it).
#include "launcher/LauncherApp.h"

CLauncherApp theApp;
