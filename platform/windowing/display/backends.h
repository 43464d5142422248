// Constructors of the display backends, used by CreateDisplay.
#pragma once

#include <memory>
#include <string>

#include "platform/windowing/display/display.h"

namespace wce::display {

std::unique_ptr<Display> CreateHeadlessDisplay();
// Nullptr with *error set when there is no desktop session or SDL can't open its window.
std::unique_ptr<Display> CreateSdlDisplay(std::string* error);

}  // namespace wce::display
