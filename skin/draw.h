// Draws one catalogued skin image in the house style (dark theme, orange accent).
#pragma once

#include "skin/canvas.h"
#include "skin/catalogue.h"

namespace skin {
Canvas Draw(const Entry& e);
}
