// The pictures of the player's image buttons: a strip of four state frames (normal, pressed,
// disabled, focused) fitted into the button's picture box, so that a skin whose frames are larger
// than the box still shows each frame whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"

namespace tdmb {

constexpr int kStateFrames = 4;

// Adds the picture at `path` to the button as `frames` stacked frames drawn centred in `box`
// (button coordinates), each shrunk to fit it when larger (its proportions kept), never enlarged.
// The frames' surface is kept in `store`. FALSE when the picture is missing or not `frames` frames
// high (the button then shows no picture).
BOOL AddStateImage(CUBtn& btn, std::vector<std::unique_ptr<CEDC>>& store, const std::u16string& path, RECT box,
                   int frames = kStateFrames);
// The same for a picture already decoded (32 bpp keeps its alpha).
BOOL AddStateFrames(CUBtn& btn, std::vector<std::unique_ptr<CEDC>>& store, CEDC& picture, RECT box,
                    int frames = kStateFrames);

// The size a frame of w x h takes in a box of boxW x boxH: shrunk to fit, proportions kept.
SIZE FittedFrame(int w, int h, int boxW, int boxH);

}  // namespace tdmb
