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

// decodebin's autoplug-select: every candidate is tried, but for video decoders without a picture.
int SelectDecoder(GstElement*, GstPad*, GstCaps*, GstElementFactory* f, gpointer video) {
    return !GPOINTER_TO_INT(video) && IsVideoDecoder(f) ? 2 /* GST_AUTOPLUG_SELECT_SKIP */ : 0 /* GST_AUTOPLUG_SELECT_TRY */;
}

// Blocks the handlers `e`'s signal `name` has so far.
void BlockHandlers(GstElement* e, const char* name) {
    const guint id = g_signal_lookup(name, G_OBJECT_TYPE(e));
    constexpr auto kUnblocked = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
    while (gulong h = g_signal_handler_find(e, kUnblocked, id, 0, nullptr, nullptr, nullptr)) g_signal_handler_block(e, h);
}

GValueArray* OnAutoplugFactories(GstElement*, GstPad*, GstCaps* caps, gpointer) { return FactoriesFor(caps); }

void OnElementAdded(GstBin*, GstBin*, GstElement* e, gpointer video) {
    DecodeOnOneThread(e);
    GstElementFactory* f = gst_element_get_factory(e);
    if (!f || std::strcmp(GST_OBJECT_NAME(f), "decodebin") != 0) return;
    // The candidates and the choice among them come from here alone. The play bin's handlers
    // (reached through the URI decoder's) would read the caps of every decoder, demuxer and parser
    // installed and pair every decoder with the sinks, for the first stream of each play bin; its
    // choice tells decoders apart by the sinks they can feed, and the kit's sinks convert anything.
    BlockHandlers(e, "autoplug-factories");
    BlockHandlers(e, "autoplug-select");
    g_signal_connect(e, "autoplug-factories", G_CALLBACK(&OnAutoplugFactories), nullptr);
    g_signal_connect(e, "autoplug-sort", G_CALLBACK(&OnAutoplugSort), nullptr);
    g_signal_connect(e, "autoplug-select", G_CALLBACK(&SelectDecoder), video);
}

// Whether the caps text `text` (a pad template's, unparsed) names the media type `type` or takes
// anything: "video/x-h264, stream-format=(string)avc; video/x-h264(memory:X)" names video/x-h264.
bool TextNames(const char* text, const char* type) {
    if (!text) return false;
    if (std::strcmp(text, "ANY") == 0) return true;
    const std::size_t n = std::strlen(type);
    for (const char* at = std::strstr(text, type); at; at = std::strstr(at + 1, type)) {
        const bool starts = at == text || at[-1] == ';' || at[-1] == ' ';
        const char end = at[n];
        if (starts && (end == '\0' || end == ',' || end == ';' || end == '(' || end == ' ')) return true;
    }
    return false;
}

// Whether one of `f`'s sink templates may take a stream of `caps`, from the templates' text alone.
bool MayTake(GstElementFactory* f, GstCaps* caps) {
    for (const GList* t = gst_element_factory_get_static_pad_templates(f); t; t = t->next) {
        const auto* tmpl = static_cast<const GstStaticPadTemplate*>(t->data);
        if (tmpl->direction != GST_PAD_SINK) continue;
        if (tmpl->static_caps.caps) return true;  // read already: the exact check costs nothing more
        for (guint i = 0; i < gst_caps_get_size(caps); ++i)
            if (TextNames(tmpl->static_caps.string, gst_structure_get_name(gst_caps_get_structure(caps, i)))) return true;
    }
    return false;
}

// FactoriesFor's candidates: with `subsetOnly`, those that take every stream `caps` describes,
// otherwise those that take some.
GValueArray* Candidates(GstCaps* caps, bool subsetOnly) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODABLE, GST_RANK_MARGINAL);
    GList* named = nullptr;
    const bool any = !caps || gst_caps_is_any(caps);
    for (GList* l = all; l; l = l->next) {
        auto* f = static_cast<GstElementFactory*>(l->data);
        if (any || MayTake(f, caps)) named = g_list_prepend(named, gst_object_ref(f));
    }
    gst_plugin_feature_list_free(all);
    GList* fit = any ? g_list_copy_deep(named, [](gconstpointer f, gpointer) -> gpointer { return gst_object_ref(const_cast<gpointer>(f)); }, nullptr)
                     : gst_element_factory_list_filter(named, caps, GST_PAD_SINK, subsetOnly);
    gst_plugin_feature_list_free(named);
    fit = g_list_sort(fit, gst_plugin_feature_rank_compare_func);
    GValueArray* out = g_value_array_new(g_list_length(fit));
    for (GList* l = fit; l; l = l->next) {
        GValue v = G_VALUE_INIT;
        g_value_init(&v, GST_TYPE_ELEMENT_FACTORY);
        g_value_set_object(&v, l->data);
        g_value_array_append(out, &v);
        g_value_unset(&v);
    }
    gst_plugin_feature_list_free(fit);
    return out;
    G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

GValueArray* FactoriesFor(GstCaps* caps) { return Candidates(caps, caps && gst_caps_is_fixed(caps)); }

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

void DecodeOnOneThread(GstElement* decoder) {
    if (!decoder) return;
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(decoder), "max-threads");
    if (spec && spec->value_type == G_TYPE_INT && (spec->flags & G_PARAM_WRITABLE)) g_object_set(decoder, "max-threads", 1, nullptr);
}

GstElement* MakeDecoderFor(const char* capsText) {
    GstCaps* caps = gst_caps_from_string(capsText);
    if (!caps) return nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GValueArray* all = Candidates(caps, false);  // the caps name a kind of stream, not all of its fields
    GValueArray* sorted = LighterDecodersFirst(caps, all);
    GValueArray* order = sorted ? sorted : all;
    GstElement* made = nullptr;
    for (guint i = 0; !made && i < order->n_values; ++i) {
        auto* f = static_cast<GstElementFactory*>(g_value_get_object(g_value_array_get_nth(order, i)));
        const char* klass = gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS);
        if (klass && std::strstr(klass, "Decoder")) made = gst_element_factory_create(f, nullptr);
    }
    if (sorted) g_value_array_free(sorted);
    g_value_array_free(all);
    DecodeOnOneThread(made);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gst_caps_unref(caps);
    return made;
}

void ChooseFactories(GstElement* uriDecodeBin) {
    static const GQuark kChosen = g_quark_from_static_string("wce-factories-chosen");
    if (!uriDecodeBin || g_object_get_qdata(G_OBJECT(uriDecodeBin), kChosen)) return;
    g_object_set_qdata(G_OBJECT(uriDecodeBin), kChosen, GINT_TO_POINTER(1));
    g_signal_connect(uriDecodeBin, "autoplug-factories", G_CALLBACK(&OnAutoplugFactories), nullptr);
    g_signal_connect(uriDecodeBin, "autoplug-sort", G_CALLBACK(&OnAutoplugSort), nullptr);
}

void ChooseDecoders(GstElement* pipeline, bool video) {
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(&OnElementAdded), GINT_TO_POINTER(video ? 1 : 0));
}

}  // namespace wce::media
