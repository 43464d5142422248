// Spinres.dll: the wait-cursor resource module. Resource 101 is an animated cursor of 10 frames,
// 32 x 32 pixels each, ARGB (premultiplied none, alpha in the top byte), drawn by us: eight dots
// on a ring with a bright head that moves one step per frame.
#pragma once

#include <cstdint>

#include "platform/core/types.h"

#define SPINRES_WAIT_CURSOR 101
#define SPINRES_FRAMES 10
#define SPINRES_SIZE 32

extern "C" {
// Frame `frame` of cursor resource `resourceId`: SPINRES_SIZE * SPINRES_SIZE pixels, rows top
// first; NULL (ERROR_RESOURCE_NAME_NOT_FOUND) for an unknown resource or frame.
const std::uint32_t* SpinresCursorFrame(DWORD resourceId, int frame, int* width, int* height);
}
