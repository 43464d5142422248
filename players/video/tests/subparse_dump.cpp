// Test peer: runs GStreamer's subparse over a caption file and prints each buffer as
// "<pts in ms> <text bytes in hex>", one line each. Usage: subparse_dump FILE [ENCODING].
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstdio>
#include <string>

// Exit codes matter to the caller: 77 means an element could not be created, which the peer tests
// treat as not installed; 2 is a missing argument, 1 a link or stream error, 0 a full run.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    gst_init(&argc, &argv);
    GstElement* pipe = gst_pipeline_new("peer");
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("subparse", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipe || !src || !parse || !sink) return 77;
    g_object_set(src, "location", argv[1], nullptr);
    g_object_set(parse, "subtitle-encoding", argc > 2 ? argv[2] : "CP949", nullptr);
    // Without this the sink would hold each buffer until its presentation time, so a cue at 61000
    // ms would take about a minute.
    g_object_set(sink, "sync", FALSE, nullptr);
    // The bin takes over the elements, so only the pipeline is unreferenced at the end.
    gst_bin_add_many(GST_BIN(pipe), src, parse, sink, nullptr);
    if (!gst_element_link_many(src, parse, sink, nullptr)) return 1;
    gst_element_set_state(pipe, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipe);
    int rc = 0;
    for (;;) {
        // Polled without waiting on every turn, so a stream error ends the loop.
        if (GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            gst_message_unref(msg);
            rc = 1;
            break;
        }
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND);
        if (!sample) {
            // A null sample means either the 100 ms timeout or the end of the stream; only the
            // latter stops the loop.
            if (gst_app_sink_is_eos(GST_APP_SINK(sink))) break;
            continue;
        }
        GstBuffer* buf = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buf && gst_buffer_map(buf, &map, GST_MAP_READ)) {
            // Timestamps are in nanoseconds: 2500000000 prints as 2500. Hex keeps line ends inside
            // a caption from breaking the one-line format.
            std::printf("%llu ", static_cast<unsigned long long>(GST_BUFFER_PTS(buf) / GST_MSECOND));
            for (gsize i = 0; i < map.size; ++i) std::printf("%02x", map.data[i]);
            std::printf("\n");
            gst_buffer_unmap(buf, &map);
        }
        gst_sample_unref(sample);
    }
    gst_object_unref(bus);
    // GStreamer requires the NULL state before the last reference goes.
    gst_element_set_state(pipe, GST_STATE_NULL);
    gst_object_unref(pipe);
    return rc;
}
