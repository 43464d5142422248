// How ExcuteProgram hands a program to the system: the shell's "Open" for table rows and paths,
// CreateProcessW for the content-service rows. The device's own starter is the default; tests put
// a recording one in its place to see which file, command line and way each branch uses.
#pragma once

#include "platform/core/types.h"

class IProgramStarter {
public:
    virtual ~IProgramStarter() = default;
    // ShellExecuteEx with the verb "Open", SEE_MASK_FLAG_NO_UI, no owner window, not waited for.
    virtual BOOL ShellOpen(LPCWSTR file, LPCWSTR parameters) = 0;
    // CreateProcessW with the path and command line (NULL: none); handles are not kept.
    virtual BOOL CreateProgram(LPCWSTR path, LPCWSTR cmdLine) = 0;
};

// Replaces the starter (NULL: the device's own again); returns the one before.
IProgramStarter* SetProgramStarter(IProgramStarter* starter);
