// The Wi-Fi manager's one application object; the framework's main runs it.
#include "wifi/NetwispApp.h"

CNetwispApp theApp;
