// Inspection fields from caps (see caps_fields.h).
#include "platform/media/caps_fields.h"

#include <cstring>

#include "platform/core/utf.h"
#include "platform/media/csrmedia.h"

namespace wce::media {
namespace {

// Turns GStreamer caps into named byte fields, and finds the caps to turn. LeafVideoCaps walks a
// discovery's stream tree to the first video stream and down to its last link; FieldsOfCaps takes
// the first structure of such caps and has AddField encode its values through IntField and
// StringField.
CapsField IntField(DWORD type, std::int32_t v) {
    CapsField f;
    f.type = type;
    // Shifting the unsigned form gives the same bytes on any host: 720 (0x2D0) becomes D0 02 00
    // 00, and -1 becomes four FF bytes.
    auto u = static_cast<std::uint32_t>(v);
    f.bytes = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
               static_cast<std::uint8_t>(u >> 24)};
    return f;
}

// A null string is stored like an empty one, as the two terminator bytes alone; "Hi" gives 48 00
// 69 00 00 00.
CapsField StringField(const char* s) {
    CapsField f;
    f.type = CSR_FIELD_STRING;
    std::u16string w = FromUtf8(s ? s : "");
    w.push_back(u'\0');
    for (char16_t c : w) {
        f.bytes.push_back(static_cast<std::uint8_t>(c));
        f.bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return f;
}

// Returning TRUE keeps the iteration going, so a value of another type is skipped without losing
// the fields after it.
gboolean AddField(GQuark id, const GValue* v, gpointer user) {
    auto* out = static_cast<CapsFields*>(user);
    const char* name = g_quark_to_string(id);
    GType t = G_VALUE_TYPE(v);
    if (t == G_TYPE_INT) {
        (*out)[name] = IntField(CSR_FIELD_INT, g_value_get_int(v));
    } else if (t == G_TYPE_UINT) {
        (*out)[name] = IntField(CSR_FIELD_INT, static_cast<std::int32_t>(g_value_get_uint(v)));
    } else if (t == G_TYPE_BOOLEAN) {
        (*out)[name] = IntField(CSR_FIELD_BOOL, g_value_get_boolean(v) ? 1 : 0);
    } else if (t == G_TYPE_STRING) {
        (*out)[name] = StringField(g_value_get_string(v));
    } else if (t == GST_TYPE_FRACTION) {
        // The numerator's four bytes come first, then the denominator's: 30000/1001 becomes 30 75
        // 00 00 E9 03 00 00.
        CapsField f = IntField(CSR_FIELD_FRACTION, gst_value_get_fraction_numerator(v));
        CapsField d = IntField(CSR_FIELD_FRACTION, gst_value_get_fraction_denominator(v));
        f.bytes.insert(f.bytes.end(), d.bytes.begin(), d.bytes.end());
        (*out)[name] = f;
    }
    return TRUE;
}

// The first video stream in the order the streams appear (depth first).
GstDiscovererStreamInfo* FirstVideo(GstDiscovererStreamInfo* s) {
    if (!s) return nullptr;
    if (GST_IS_DISCOVERER_VIDEO_INFO(s)) return s;
    if (GST_IS_DISCOVERER_CONTAINER_INFO(s)) {
        GList* streams = gst_discoverer_container_info_get_streams(GST_DISCOVERER_CONTAINER_INFO(s));
        GstDiscovererStreamInfo* found = nullptr;
        for (GList* l = streams; l && !found; l = l->next) found = FirstVideo(GST_DISCOVERER_STREAM_INFO(l->data));
        // Freeing the list drops its references, so this one keeps the stream alive across that
        // call. The result is borrowed: callers must hold the top stream while using it.
        if (found) g_object_ref(found);
        gst_discoverer_stream_info_list_free(streams);
        if (found) g_object_unref(found);  // still held by the discovery's topology
        return found;
    }
    GstDiscovererStreamInfo* next = gst_discoverer_stream_info_get_next(s);
    GstDiscovererStreamInfo* found = FirstVideo(next);
    if (next) gst_discoverer_stream_info_unref(next);
    return found;
}

}  // namespace

CapsFields FieldsOfCaps(const GstCaps* caps) {
    CapsFields out;
    if (!caps || gst_caps_is_any(caps) || gst_caps_get_size(caps) == 0) return out;
    const GstStructure* st = gst_caps_get_structure(caps, 0);
    // Stored first, so a structure field that is itself named "mimetype" would replace it.
    out["mimetype"] = StringField(gst_structure_get_name(st));
    gst_structure_foreach(st, &AddField, &out);
    return out;
}

GstCaps* LeafVideoCaps(GstDiscovererInfo* info) {
    GstDiscovererStreamInfo* top = info ? gst_discoverer_info_get_stream_info(info) : nullptr;
    GstDiscovererStreamInfo* video = FirstVideo(top);
    GstCaps* caps = nullptr;
    if (video) {
        // Follow the chain below the stream (demuxer pad, then parser) to its last link.
        GstDiscovererStreamInfo* leaf = gst_discoverer_stream_info_ref(video);
        // The next link is fetched with its own reference before the current one is released, so
        // leaf owns exactly one reference throughout.
        for (;;) {
            GstDiscovererStreamInfo* next = gst_discoverer_stream_info_get_next(leaf);
            if (!next) break;
            gst_discoverer_stream_info_unref(leaf);
            leaf = next;
        }
        caps = gst_discoverer_stream_info_get_caps(leaf);
        gst_discoverer_stream_info_unref(leaf);
    }
    // Released last, because video is borrowed from this tree.
    if (top) gst_discoverer_stream_info_unref(top);
    return caps;
}

}  // namespace wce::media
