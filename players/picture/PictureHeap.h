// The viewer's heap setting for decoded pictures (the program and its benchmark both use it).
#pragma once

namespace photino {

// Keeps large freed blocks in the heap for the next picture instead of returning them to the system.
void UsePictureHeap();

}  // namespace photino
