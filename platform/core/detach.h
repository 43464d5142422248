// How the device's programs and services are started apart from the one that starts them.
#pragma once

#include <spawn.h>

namespace wce {

// Sets the attributes of a start that must outlive its starter and its terminal: the new process
// leads a process group of its own, so that neither an interrupt typed at the terminal nor the
// hang-up of a terminal that closes (both go to the foreground group and the shell's jobs) reaches
// it, and once its starter has ended no job control stops it. It stays in the starter's session:
// where the kernel shares the processors between sessions (autogroups), a session per program made
// each of the device's processes a group of its own beside the starter's, and on a loaded machine
// such a group was seen runnable for a minute without running (the starter's session busy, every
// program of the device waiting on one of them). `flags` are added to the start's own.
inline void DetachedStart(posix_spawnattr_t* attr, short flags = 0) {
    posix_spawnattr_setpgroup(attr, 0);
    posix_spawnattr_setflags(attr, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
}

}  // namespace wce
