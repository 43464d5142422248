// devicectl run DEVICE_PATH [ARGS]: starts a program of the device root as CreateProcessW does, with
// the remaining words as its command line.
#include <cstdio>
#include <string>

#include "platform/core/errtext.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/utf.h"
#include "tools/devicectl/boot_ready.h"
#include "tools/devicectl/command.h"

DEVICECTL_COMMAND(run, "run", "run DEVICE_PATH [ARGS]    start a program of the device root") {
    if (args.empty()) {
        std::fprintf(stderr, "usage: devicectl run DEVICE_PATH [ARGS]\n");
        return 2;
    }
    std::u16string path = wce::FromUtf8(args[0]);
    std::string line;
    for (std::size_t i = 1; i < args.size(); ++i) line += (i > 1 ? " " : "") + args[i];
    std::u16string cmd = wce::FromUtf8(line);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    BOOL started = FALSE;
    DWORD err = 0;
    {
        // The program inherits no terminal: its debug output goes to its log (devicectl log NAME); it
        // belongs to the device, not to this terminal, and goes on when the terminal closes.
        devicectl::ConsoleQuiet quiet(true);
        started = CreateProcessW(path.c_str(), args.size() > 1 ? cmd.data() : nullptr, nullptr, nullptr, FALSE, DETACHED_PROCESS,
                                 nullptr, nullptr, &si, &pi);
        err = started ? 0 : GetLastError();
    }
    if (!started) {
        // A folder cannot be opened as a program: say so rather than the bare access refusal.
        const DWORD attrs = GetFileAttributesW(path.c_str());
        const char* why = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) ? "it is a folder, not a program"
                          : err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND     ? "not installed"
                          : err == ERROR_BAD_EXE_FORMAT                                    ? "not a program"
                                                                                           : wce::ErrorText(err);
        std::fprintf(stderr, "devicectl: cannot start %s (error %u%s%s)\n", args[0].c_str(), err, why ? ": " : "",
                     why ? why : "");
        return 1;
    }
    std::printf("run: %s started (pid %u)\n", args[0].c_str(), pi.dwProcessId);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return 0;
}
