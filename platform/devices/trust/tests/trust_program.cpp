// A program for the trust tests, built twice with different exit codes (TRUST_PROGRAM_CODE): it
// ends with its code when it knows itself by the device path its command line names, and with 99
// when it does not, so a test tells which file's bytes ran and under what name.
#include <string>

#include "platform/core/process.h"

int main() {
    wce::ProcessStartup();
    const std::u16string expected = GetCommandLineW() ? GetCommandLineW() : u"";
    WCHAR self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return expected == self ? TRUST_PROGRAM_CODE : 99;
}
