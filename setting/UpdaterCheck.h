// Whether the program that asks for the factory reset is the update program the trust check accepts.
#pragma once

#include <string>

#include "platform/core/types.h"

// The process runs the update program as the system knows its executable (not as it says), and
// that program is the card's updater whose signature the trust check accepts: the card's file
// itself, or the copy of it the update program runs from in the object store (byte for byte the
// same file; a running program's file cannot be changed, and one replaced is no longer it).
bool IsCheckedUpdaterProgram(DWORD pid, const std::u16string& image);
