// The settings program's one application object; the framework's main runs it.
#include "setting/SettingApp.h"

CSettingApp theApp;
