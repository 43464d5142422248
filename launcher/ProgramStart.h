// How ExcuteProgram hands a program to the system: the shell's "Open" for table rows and paths,
// CreateProcessW for the content-service rows, and the platform's trusted start for programs from
// removable media that start without the user's say. The device's own starter is the default; tests
// put a recording one in its place to see which file, command line and way each branch uses.
#pragma once

#include "platform/core/types.h"

class IProgramStarter {
public:
    virtual ~IProgramStarter() = default;
    // ShellExecuteEx with the verb "Open", SEE_MASK_FLAG_NO_UI, no owner window, not waited for.
    virtual BOOL ShellOpen(LPCWSTR file, LPCWSTR parameters) = 0;
    // CreateProcessW with the path and command line (NULL: none); handles are not kept.
    virtual BOOL CreateProgram(LPCWSTR path, LPCWSTR cmdLine) = 0;
    // The platform's trusted start (wce::StartTrustedCardProgram): the file is checked right before
    // the start, and the bytes that were checked run; a refused file is named in the debug log.
    virtual BOOL StartTrusted(LPCWSTR file, LPCWSTR parameters) = 0;
};

// Replaces the starter (NULL: the device's own again); returns the one before.
IProgramStarter* SetProgramStarter(IProgramStarter* starter);
