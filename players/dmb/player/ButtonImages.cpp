// The player's image buttons' state frames, fitted into their boxes.
#include "players/dmb/player/ButtonImages.h"

#include <algorithm>

#include "common/ui/EGDILib.h"
#include "players/common/SkinImage.h"

namespace tdmb {

// Turns a picture of stacked state frames into a strip sized for a button and registers it there.
// AddStateImage loads the file and passes it to AddStateFrames, which checks the frame height,
// gets the target size from FittedFrame, scales each frame separately and hands the button a
// pointer to the strip. The caller's store owns the strips, so it must live as long as the button
// draws them.
SIZE FittedFrame(int w, int h, int boxW, int boxH) {
    if (w <= 0 || h <= 0 || boxW <= 0 || boxH <= 0) return SIZE{0, 0};
    if (w <= boxW && h <= boxH) return SIZE{w, h};
    // The larger of the two shrinks decides; each side at least one pixel.
    if (static_cast<long long>(w) * boxH >= static_cast<long long>(h) * boxW)
        return SIZE{boxW, std::max(1, static_cast<int>(static_cast<long long>(h) * boxW / w))};
    // Height decides here: 50x100 in a 40x40 box becomes 20x40. The products are taken in 64 bits
    // so that large sizes do not overflow.
    return SIZE{std::max(1, static_cast<int>(static_cast<long long>(w) * boxH / h)), boxH};
}

BOOL AddStateImage(CUBtn& btn, std::vector<std::unique_ptr<CEDC>>& store, const std::u16string& path, RECT box,
                   int frames) {
    CEDC picture;
    return skinimg::Load(picture, path) && AddStateFrames(btn, store, picture, box, frames);
}

BOOL AddStateFrames(CUBtn& btn, std::vector<std::unique_ptr<CEDC>>& store, CEDC& picture, RECT box, int frames) {
    if (frames < 1 || !picture.IsValid()) return FALSE;
    const int w = picture.Width(), h = picture.Height() / frames;
    // The height must divide evenly: with 4 frames, 112 gives frames of 28, while 114 is refused
    // because the frames would drift out of step.
    if (h <= 0 || picture.Height() % frames != 0) return FALSE;
    const int boxW = box.right - box.left, boxH = box.bottom - box.top;
    const SIZE fit = FittedFrame(w, h, boxW, boxH);
    if (fit.cx <= 0 || fit.cy <= 0) return FALSE;
    auto strip = std::make_unique<CEDC>();
    if (!strip->CreateEDC(picture.m_hDC, fit.cx, fit.cy * frames, 32)) return FALSE;
    for (int f = 0; f < frames; ++f)
        ::StretchBlt(strip->m_hDC, 0, f * fit.cy, fit.cx, fit.cy, picture.m_hDC, 0, f * h, w, h, SRCCOPY);
    BTNIMAGEITEM it{};
    it.pEDC = strip->m_pEDC;
    it.nFrames = frames;
    it.nDrawMode = DRAWMODE_ALPHA;
    it.bFromFile = FALSE;
    // Half of the spare room goes on each side: a frame 20 wide in a box of 40 starts 10 in.
    it.rc.left = box.left + (boxW - fit.cx) / 2;
    it.rc.top = box.top + (boxH - fit.cy) / 2;
    it.rc.right = it.rc.left + fit.cx;
    it.rc.bottom = it.rc.top + fit.cy;
    btn.AddBtnImage(&it);
    // Moving the pointer does not move the surface object, so the address given to the button
    // stays good even when the vector grows.
    store.push_back(std::move(strip));
    return TRUE;
}

}  // namespace tdmb
