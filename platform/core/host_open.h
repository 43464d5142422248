// Opening the host files that device paths map to (internal to platform/core): never waiting on a
// FIFO or a device node that a card or a root may hold, and giving a root its own copy of a file it
// shares with the build's image and other roots before that file is changed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/core/types.h"

namespace wce {

// open(2) of a host file that must be a regular file: opened without blocking, its type checked on
// the descriptor, then made blocking again. -1 with *err (ERROR_ACCESS_DENIED for anything but a
// regular file, else from errno); *st (when given) holds the descriptor's stat.
int OpenRegularHostFile(const std::string& host, int flags, mode_t mode, DWORD* err, struct stat* st = nullptr);

// Before a file linked into several places (st_nlink > 1: `devicectl init` links the build's image
// into each root) is changed in place, this root gets its own copy. The sharing rules are checked on
// the shared file first, as they would be on the file itself. ERROR_SUCCESS when the file may be
// changed (it was not shared, or it is this root's own now).
DWORD OwnCopyBeforeWrite(const std::string& host, const struct stat& st, DWORD access, DWORD share);

}  // namespace wce
