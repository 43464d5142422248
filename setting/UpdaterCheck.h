// Whether the program that asks for the factory reset is the update program the trust check accepts.
#pragma once

#include <string>

#include "platform/core/types.h"

// The process runs the update program as the system knows its executable (not as it says), and the
// bytes it runs are the card updater's, as its signature signs them: the card's program itself or
// the copy of it the update program runs from in the object store. A program started under the
// updater's name from other bytes, or a copy that differs by a byte, is not it.
bool IsCheckedUpdaterProgram(DWORD pid, const std::u16string& image);
