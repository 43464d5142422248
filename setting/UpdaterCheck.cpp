// The factory reset's check of its sender: the trusted update program, by its running file.
#include "setting/UpdaterCheck.h"

#include <algorithm>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/wstr.h"
#include "platform/devices/trust/trust.h"
#include "platform/windowing/system.h"
#include "setting/SettingDefs.h"

namespace {

// Two files of the device hold the same bytes.
bool SameBytes(const WCHAR* a, const WCHAR* b) {
    HANDLE fa = CreateFileW(a, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (fa == INVALID_HANDLE_VALUE) return false;
    HANDLE fb = CreateFileW(b, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (fb == INVALID_HANDLE_VALUE) {
        CloseHandle(fa);
        return false;
    }
    bool same = GetFileSize(fa, nullptr) == GetFileSize(fb, nullptr);
    std::vector<BYTE> x(64 * 1024), y(64 * 1024);
    while (same) {
        DWORD na = 0, nb = 0;
        if (!ReadFile(fa, x.data(), static_cast<DWORD>(x.size()), &na, nullptr) ||
            !ReadFile(fb, y.data(), static_cast<DWORD>(y.size()), &nb, nullptr) || na != nb) {
            same = false;
            break;
        }
        if (na == 0) break;
        same = std::equal(x.begin(), x.begin() + na, y.begin());
    }
    CloseHandle(fa);
    CloseHandle(fb);
    return same;
}

}  // namespace

bool IsCheckedUpdaterProgram(DWORD pid, const std::u16string& image) {
    using namespace setting;
    const bool card = _wcsicmp(image.c_str(), kCardUpdater) == 0;
    if (!card && _wcsicmp(image.c_str(), kResidentUpdater) != 0) return false;
    if (!wce::ProcessRunsProgram(pid, image)) {
        NKDbgPrintfW(u"[SETTING] process %u does not run %s\r\n", static_cast<unsigned>(pid), image.c_str());
        return false;
    }
    if (!wce::IsTrustedCardProgram(kCardUpdater)) return false;  // the check's own line says why
    if (card) return true;
    if (SameBytes(kResidentUpdater, kCardUpdater)) return true;
    NKDbgPrintfW(u"[SETTING] %s is not the card's trusted update program\r\n", kResidentUpdater);
    return false;
}
