// The aspect fit of the picture (see aspect.h).
#include "platform/media/aspect.h"

namespace wce::media {

// Fills one side of the area, chosen by the content's shape alone, then scales and centres the
// other side.
VideoRect FitAspect(int contentW, int contentH, int areaW, int areaH) {
    if (contentW <= 0 || contentH <= 0 || areaW <= 0 || areaH <= 0) return {0, 0, areaW > 0 ? areaW : 0, areaH > 0 ? areaH : 0};
    const float r = static_cast<float>(contentW) / static_cast<float>(contentH);
    VideoRect v;
    if (static_cast<double>(r) >= 1.67) {
        v.width = areaW;
        v.height = static_cast<int>(static_cast<double>(areaW) / contentW * contentH);
        v.y = (areaH - v.height) / 2;
    } else {
        v.height = areaH;
        v.width = static_cast<int>(static_cast<double>(areaH) / contentH * contentW);
        // 640 x 480 in an 800 x 480 area gives width 640 and x = 80; y keeps its default of 0.
        v.x = (areaW - v.width) / 2;
    }
    return v;
}

}  // namespace wce::media
