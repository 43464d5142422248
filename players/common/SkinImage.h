// Skin pictures for the players' windows: decoding a file into a kept surface, image items for
// buttons sized from the picture, and alpha-blended or stretched drawing that skips a missing one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"

namespace skinimg {

// Decodes `path` into `out` at bpp (32 keeps the alpha channel); FALSE and an empty surface when
// the file is missing or does not decode.
BOOL Load(CEDC& out, const std::u16string& path, int bpp = 32);
// Adds a picture to a button: decoded now into a surface kept in `store`, split into the whole
// number of frames whose height comes closest to the box's, each drawn centred on the box. FALSE when the picture is missing (the button then shows no picture).
BOOL AddButtonImage(CUBtn& btn, std::vector<std::unique_ptr<CEDC>>& store, const std::u16string& path, RECT box,
                    int drawMode = 4);
// Alpha-blends a 32-bpp picture (copies any other) at (x, y) at its size, or one frame of `frames`
// stacked frames; nothing for an empty surface.
void Blend(HDC dst, int x, int y, CEDC& img, int frame = 0, int frames = 1);
// The same scaled to w x h.
void BlendScaled(HDC dst, int x, int y, int w, int h, CEDC& img, int frame = 0, int frames = 1);

}  // namespace skinimg
