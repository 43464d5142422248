// The picture's place when its aspect ratio is kept: the one fit the kit and the video player share,
// so that the picture lands exactly where the video window paints the colour key.
#pragma once

#include "platform/core/types.h"

namespace wce::media {

struct VideoRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const VideoRect&) const = default;
};

// Fits content of contentW x contentH into an area of areaW x areaH (coordinates inside the area):
// with r = contentW / contentH in single precision, r >= 1.67 (compared in double precision) fills
// the width, height = truncate(areaW / contentW * contentH), centred vertically with (areaH - height)
// / 2; otherwise it fills the height, width = truncate(areaH / contentH * contentW), centred with
// (areaW - width) / 2. A content size of 0 (unknown) gives the whole area.
VideoRect FitAspect(int contentW, int contentH, int areaW, int areaH);

}  // namespace wce::media
