// Pictures chosen by name in the catalogue's label ("@name [#RRGGBB]") where a file name says
// nothing of what the picture shows (icon1.png, keypad_icon_02.png, 132.bmp ...).
#pragma once

#include <string>

#include "skin/canvas.h"

namespace skin {

// The picture a label names: the word after '@' and an optional "#RRGGBB" ink. `named` is false
// for a label without '@' (a text to draw).
struct GlyphLabel {
    bool named = false;
    std::string name;
    bool hasInk = false;
    Rgba ink;
};
GlyphLabel ParseGlyphLabel(const std::string& label);

// Draws the named picture in the box (x, y, w, h); false for a name it does not know.
bool NamedGlyph(Canvas& c, const std::string& name, double x, double y, double w, double h, Rgba ink);

// True when NamedGlyph knows the name (the catalogue check refuses unknown names).
bool IsGlyphName(const std::string& name);

}  // namespace skin
