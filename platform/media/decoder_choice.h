// Which decoders a playback loads: the light ones where they decode the stream, the large codec
// library only for what nothing else decodes, and no video decoder at all without a picture.
#pragma once

#include <gst/gst.h>

namespace wce::media {

// Makes every automatic plugger inside `pipeline` (a playbin) choose its decoders so, each decoding
// on one thread.
void ChooseDecoders(GstElement* pipeline, bool video);

// A decoder for a stream of `caps` (caps text), made as the plugger would choose it: the lightest
// that takes it, the large codec library's only when nothing else does. Nullptr when none does.
GstElement* MakeDecoderFor(const char* caps);

// Makes `decoder` decode on one thread if it would start threads of its own (the large codec
// library's video decoders start one per processor, each with its own set of pictures and holding
// pictures back; one keeps up with a film of the unit's screen size). Anything else is left as it is.
void DecodeOnOneThread(GstElement* decoder);

// Makes the URI decoder `uriDecodeBin` (a discoverer's) plug from FactoriesFor's candidates, light
// decoders first. Once per element; later calls do nothing.
void ChooseFactories(GstElement* uriDecodeBin);

// The elements the plugger may try for a stream of `caps`, highest rank first: decoders, demuxers,
// parsers and the like whose sink takes it. Only the candidates whose templates name the stream's
// media type have their caps read (GStreamer keeps caps once read, for the process's life): a
// plugger that asks the whole registry reads some 570 elements' caps, 2 MB of heap for good.
GValueArray* FactoriesFor(GstCaps* caps);

// The order the plugger tries `factories` in for a stream of `caps`: the large codec library's
// elements after every other candidate, and the H.264 decoder that takes no interlaced picture
// left out for an interlaced stream. Nullptr when the order stays as it is.
GValueArray* LighterDecodersFirst(GstCaps* caps, GValueArray* factories);

}  // namespace wce::media
