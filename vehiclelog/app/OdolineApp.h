// The program's entry: single instance, the three kinds of start, the global objects' loading
// order and the message loop.
#pragma once

#include <string>

#include "platform/core/types.h"

// Creates the brushes and the default font (before any window) and registers the input panel's message.
void CreateSharedGdiObjects();
int OdolinePlusMain(HINSTANCE instance, const std::u16string& commandLine);
