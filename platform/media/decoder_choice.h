// Which decoders a playback loads: the light ones where they decode the stream, the large codec
// library only for what nothing else decodes, and no video decoder at all without a picture.
#pragma once

#include <gst/gst.h>

namespace wce::media {

// Makes every automatic plugger inside `pipeline` (a playbin) choose its decoders so.
void ChooseDecoders(GstElement* pipeline, bool video);

// The order the plugger tries `factories` in for a stream of `caps`: the large codec library's
// elements after every other candidate, and the H.264 decoder that takes no interlaced picture
// left out for an interlaced stream. Nullptr when the order stays as it is.
GValueArray* LighterDecodersFirst(GstCaps* caps, GValueArray* factories);

}  // namespace wce::media
