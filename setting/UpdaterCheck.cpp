// The factory reset's check of its sender: the trusted update program, by the program it runs.
#include "setting/UpdaterCheck.h"

#include "platform/core/debug.h"
#include "platform/core/wstr.h"
#include "platform/devices/trust/trust.h"
#include "platform/windowing/system.h"
#include "setting/SettingDefs.h"

bool IsCheckedUpdaterProgram(DWORD pid, const std::u16string& image) {
    using namespace setting;
    if (_wcsicmp(image.c_str(), kCardUpdater) != 0 && _wcsicmp(image.c_str(), kResidentUpdater) != 0) return false;
    if (!wce::ProcessRunsProgram(pid, image)) {
        NKDbgPrintfW(u"[SETTING] process %u does not run %s\r\n", static_cast<unsigned>(pid), image.c_str());
        return false;
    }
    // Whatever it is known by, the bytes it runs must be the card updater's signed ones (the card's
    // file, or the copy of it the update program runs from in the object store).
    return wce::IsTrustedCardProgramProcess(pid, kCardUpdater);  // the check's own line says why not
}
