// The camera viewer's one application object; the framework's main runs it.
#include "players/camera/CamvistaApp.h"

CCamvistaApp theApp;
