// ShellExecuteOpen: starts a program through the shell with the verb "Open", without waiting.
#pragma once

#include "platform/core/types.h"

// Starts `file` with `parameters` (or none), window hidden, no owner, no working folder. The
// parameters are handed over as one argument string; they never change which file is started.
BOOL ShellExecuteOpen(LPCWSTR file, LPCWSTR parameters);
