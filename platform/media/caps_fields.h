// Inspection results as the kit's caps object answers them: the first video stream's leaf caps
// (the parser's reading below a demuxer, which in an MPEG program stream is the only one that knows
// the MPEG version and picture size) turned into named fields of fixed byte layouts.
#pragma once

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace wce::media {

struct CapsField {
    DWORD type = 0;                   // CSR_FIELD_*
    std::vector<std::uint8_t> bytes;  // little-endian 4-byte integers, or UTF-16 with a terminator
};
using CapsFields = std::map<std::string, CapsField>;

// Fields of the first structure of caps: "mimetype" (its name) and every integer, boolean, string
// and fraction field under its own name. Other kinds (buffers, lists, ranges) are left out.
CapsFields FieldsOfCaps(const GstCaps* caps);
// The leaf caps of the first video stream of a discovery (a new reference), or NULL without video.
GstCaps* LeafVideoCaps(GstDiscovererInfo* info);

}  // namespace wce::media
