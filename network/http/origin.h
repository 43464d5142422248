// Where a channel record came from: the requester's parent process and the windows it owns.
#pragma once

#include <cstdint>

#include "network/http/request_check.h"

namespace hu::net {

// Asks the process table for this process's parent and the window server for the owners of the
// window "VxWibro" and of the record's client window; the parent counts as the content daemon only
// when it runs the installed daemon's program ("\ResidentFlash\Feedwarden.exe").
RequestOrigin LookUpOrigin(std::uint32_t clientWindow);

}  // namespace hu::net
