// The entry point of framework programs (library wce_afx_main): the program defines its
// application object (a global CWinApp-derived `theApp`) and links this; main runs it.
#include "platform/afx/afxapp.h"
#include "platform/core/process.h"
#include "platform/core/threads.h"

int main() {
    wce::ProcessStartup();
    int code = AfxWinMain(::GetModuleHandleW(nullptr), nullptr, ::GetCommandLineW(), SW_SHOW);
    wce::ProcessShutdown();
    return code;
}
