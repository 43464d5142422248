// ShellExecuteOpen: the shell's execute with the verb "Open".
#include "common/ui/ShellOpen.h"

#include "platform/core/handles.h"
#include "platform/core/process.h"

BOOL ShellExecuteOpen(LPCWSTR file, LPCWSTR parameters) {
    if (!file || !*file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.lpVerb = u"Open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = 0;  // SW_HIDE
    return ::ShellExecuteExW(&info);
}
