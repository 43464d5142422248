// The decoders a playback loads (see decoder_choice.h).
#include "platform/media/decoder_choice.h"

#include <cstring>
#include <vector>

namespace wce::media {
namespace {

// The plugin whose elements all sit on one codec library that maps some hundred and seventy others
// (speech synthesis voices, vector graphics, encoders): loaded only when no other decoder fits.
bool FromLargeLibrary(GstElementFactory* f) {
    const gchar* plugin = gst_plugin_feature_get_plugin_name(GST_PLUGIN_FEATURE(f));
    return plugin && std::strcmp(plugin, "libav") == 0;
}

bool IsVideoDecoder(GstElementFactory* f) {
    const char* klass = gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS);
    return klass && std::strstr(klass, "Decoder") && std::strstr(klass, "Video");
}

// The small H.264 decoder decodes progressive pictures only.
bool TakesNoInterlace(GstElementFactory* f) { return std::strcmp(GST_OBJECT_NAME(f), "openh264dec") == 0; }

bool Interlaced(GstCaps* caps) {
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
        const gchar* mode = gst_structure_get_string(gst_caps_get_structure(caps, i), "interlace-mode");
        if (mode && std::strcmp(mode, "progressive") != 0) return true;
    }
    return false;
}

GValueArray* OnAutoplugSort(GstElement*, GstPad*, GstCaps* caps, GValueArray* factories, gpointer) {
    return LighterDecodersFirst(caps, factories);
}

// decodebin's autoplug-select without a picture: video decoders are skipped.
int SkipVideoDecoders(GstElement*, GstPad*, GstCaps*, GstElementFactory* f, gpointer) {
    return IsVideoDecoder(f) ? 2 /* GST_AUTOPLUG_SELECT_SKIP */ : 0 /* GST_AUTOPLUG_SELECT_TRY */;
}

void OnElementAdded(GstBin*, GstBin*, GstElement* e, gpointer video) {
    GstElementFactory* f = gst_element_get_factory(e);
    if (!f || std::strcmp(GST_OBJECT_NAME(f), "decodebin") != 0) return;
    g_signal_connect(e, "autoplug-sort", G_CALLBACK(&OnAutoplugSort), nullptr);
    if (!GPOINTER_TO_INT(video)) g_signal_connect(e, "autoplug-select", G_CALLBACK(&SkipVideoDecoders), nullptr);
}

}  // namespace

GValueArray* LighterDecodersFirst(GstCaps* caps, GValueArray* factories) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!factories) return nullptr;
    const bool interlaced = Interlaced(caps);
    std::vector<GstElementFactory*> light, large;
    bool changed = false;
    for (guint i = 0; i < factories->n_values; ++i) {
        auto* f = static_cast<GstElementFactory*>(g_value_get_object(g_value_array_get_nth(factories, i)));
        if (!f) continue;
        if (interlaced && TakesNoInterlace(f)) {
            changed = true;
            continue;
        }
        if (FromLargeLibrary(f)) large.push_back(f);
        else {
            changed = changed || !large.empty();
            light.push_back(f);
        }
    }
    if (!changed) return nullptr;
    GValueArray* out = g_value_array_new(static_cast<guint>(light.size() + large.size()));
    for (auto* list : {&light, &large})
        for (GstElementFactory* f : *list) {
            GValue v = G_VALUE_INIT;
            g_value_init(&v, GST_TYPE_ELEMENT_FACTORY);
            g_value_set_object(&v, f);
            g_value_array_append(out, &v);
            g_value_unset(&v);
        }
    return out;
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void ChooseDecoders(GstElement* pipeline, bool video) {
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(&OnElementAdded), GINT_TO_POINTER(video ? 1 : 0));
}

}  // namespace wce::media
