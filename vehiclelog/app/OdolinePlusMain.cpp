// The vehicle log's process entry: the layer's start-up, then OdolinePlusMain.
#include "platform/core/process.h"
#include "platform/core/threads.h"
#include "vehiclelog/app/OdolineApp.h"

int main() {
    wce::ProcessStartup();
    const LPWSTR line = GetCommandLineW();
    int rc = OdolinePlusMain(GetModuleHandleW(nullptr), line ? std::u16string(line) : std::u16string());
    wce::ProcessShutdown();
    return rc;
}
