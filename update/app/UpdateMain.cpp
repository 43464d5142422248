// The update program's one application object; the framework's main runs it.
#include "update/app/UpdateApp.h"

CUpdateApp theApp;
