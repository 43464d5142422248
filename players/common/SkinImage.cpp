// Skin pictures: decoding into kept surfaces, button image items and blending helpers.
#include "players/common/SkinImage.h"

#include <algorithm>
#include <cstdlib>

#include "common/ui/EGDILib.h"

namespace skinimg {

BOOL Load(CEDC& out, const std::u16string& path, int bpp) {
    out.DeleteEDC();
    return out.LoadFromFile(path.c_str(), bpp);
}

BOOL AddButtonImage(CUBtn& btn, std::vector<std::unique_ptr<CEDC>>& store, const std::u16string& path, RECT box,
                    int drawMode) {
    auto img = std::make_unique<CEDC>();
    if (!img->LoadFromFile(path.c_str(), 32)) return FALSE;
    const int boxW = box.right - box.left, boxH = box.bottom - box.top;
    const int imgW = img->Width(), imgH = img->Height();
    if (boxW <= 0 || boxH <= 0 || imgW <= 0 || imgH <= 0) return FALSE;
    // Frames are stacked vertically: the whole number of equal frames whose height comes closest to
    // the box's (one frame for a picture about the box's height or less).
    int frames = 1;
    for (int f = 2; f <= 8; ++f)
        if (imgH % f == 0 && std::abs(imgH / f - boxH) < std::abs(imgH / frames - boxH)) frames = f;
    const int w = imgW, h = imgH / frames;
    BTNIMAGEITEM it{};
    it.pEDC = img->m_pEDC;
    it.nFrames = frames;
    it.nDrawMode = drawMode;
    it.bFromFile = FALSE;
    it.rc.left = box.left + (boxW - w) / 2;
    it.rc.top = box.top + (boxH - h) / 2;
    it.rc.right = it.rc.left + w;
    it.rc.bottom = it.rc.top + h;
    btn.AddBtnImage(&it);
    store.push_back(std::move(img));
    return TRUE;
}

void Blend(HDC dst, int x, int y, CEDC& img, int frame, int frames) {
    if (!img.IsValid() || frames < 1) return;
    const int fh = img.Height() / frames;
    BlendScaled(dst, x, y, img.Width(), fh, img, frame, frames);
}

void BlendScaled(HDC dst, int x, int y, int w, int h, CEDC& img, int frame, int frames) {
    if (!img.IsValid() || frames < 1 || frame < 0 || frame >= frames || w <= 0 || h <= 0) return;
    const int fh = img.Height() / frames;
    if (fh <= 0) return;
    if (img.BitsPixel() == 32)
        ::AlphaBlend(dst, x, y, w, h, img.m_hDC, 0, frame * fh, img.Width(), fh, kLibBlend);
    else
        ::StretchBlt(dst, x, y, w, h, img.m_hDC, 0, frame * fh, img.Width(), fh, SRCCOPY);
}

}  // namespace skinimg
