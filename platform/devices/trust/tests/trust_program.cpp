// A program for the trust tests, built twice with different exit codes (TRUST_PROGRAM_CODE): it
// ends with its code when it knows itself by the device path its command line names, and with 99
// when it does not, so a test tells which file's bytes ran and under what name. While the event
// "TrustProgramHold" exists and is not set, it waits for it first (a test asks about it running).
#include <string>

#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"

int main() {
    wce::ProcessStartup();
    if (HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, u"TrustProgramHold")) {
        if (GetLastError() == ERROR_ALREADY_EXISTS) WaitForSingleObject(hold, INFINITE);
        CloseHandle(hold);
    }
    const std::u16string expected = GetCommandLineW() ? GetCommandLineW() : u"";
    WCHAR self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return expected == self ? TRUST_PROGRAM_CODE : 99;
}
