// Which decoders a playback loads: the small ones where they decode the stream, the large codec
// library only for what nothing else decodes (and never mapped by a film that does not need it).
#include <gst/gst.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/media/decoder_choice.h"
#include "platform/media/player.h"
#include "platform/media/runtime.h"
#include "platform/media/tests/media_support.h"
#include "platform/media/tests/test_files.h"
#include "tests/support/mapped_library.h"

using namespace mediatest;

namespace {

// The decoders the plugger would try for `caps`, in its own order (rank, then name).
std::vector<std::string> Candidates(const char* caps, bool sorted) {
    GstCaps* c = gst_caps_from_string(caps);
    GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
    GList* fit = gst_element_factory_list_filter(all, c, GST_PAD_SINK, FALSE);
    fit = g_list_sort(fit, gst_plugin_feature_rank_compare_func);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GValueArray* arr = g_value_array_new(0);
    for (GList* l = fit; l; l = l->next) {
        GValue v = G_VALUE_INIT;
        g_value_init(&v, GST_TYPE_ELEMENT_FACTORY);
        g_value_set_object(&v, l->data);
        g_value_array_append(arr, &v);
        g_value_unset(&v);
    }
    GValueArray* out = sorted ? wce::media::LighterDecodersFirst(c, arr) : nullptr;
    std::vector<std::string> names;
    GValueArray* shown = out ? out : arr;
    for (guint i = 0; i < shown->n_values; ++i)
        names.push_back(GST_OBJECT_NAME(g_value_get_object(g_value_array_get_nth(shown, i))));
    if (out) g_value_array_free(out);
    g_value_array_free(arr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gst_plugin_feature_list_free(fit);
    gst_plugin_feature_list_free(all);
    gst_caps_unref(c);
    return names;
}

int IndexOf(const std::vector<std::string>& v, const char* name) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == name) return static_cast<int>(i);
    return -1;
}

bool LargeLibraryMapped() { return testsupport::LibraryMapped("libgstlibav") || testsupport::LibraryMapped("libavcodec"); }

// Whether GStreamer has read (and so keeps, parsed) the caps of one of `factory`'s pad templates.
bool CapsRead(const char* factory) {
    GstElementFactory* f = gst_element_factory_find(factory);
    if (!f) return false;
    bool read = false;
    for (const GList* t = gst_element_factory_get_static_pad_templates(f); t; t = t->next)
        read = read || static_cast<const GstStaticPadTemplate*>(t->data)->static_caps.caps != nullptr;
    gst_object_unref(f);
    return read;
}

std::vector<std::string> Names(GValueArray* factories) {
    std::vector<std::string> names;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (guint i = 0; factories && i < factories->n_values; ++i)
        names.push_back(GST_OBJECT_NAME(g_value_get_object(g_value_array_get_nth(factories, i))));
    if (factories) g_value_array_free(factories);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return names;
}

std::uint32_t Frames(ICSRPlayer* p) {
    wce::media::PlayerStats st;
    wce::media::GetPlayerStats(p, &st);
    return st.frames;
}

class DecoderChoice : public MediaSuite {
protected:
    Kit kit;

    // Plays a file on a screen of its own to its end, a film showing frames.
    void PlayToTheEnd(const std::u16string& f, bool film) {
        EventSink screen(kit.factory, RECT{0, 0, 800, 480}, true);
        TestPlayer p(kit.factory, screen, screen.hwnd());
        ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
        ASSERT_EQ(p.player->Play(), S_OK);
        EXPECT_TRUE(screen.Until([&] { return screen.Has(CSR_EVENT_END, 0u); })) << screen.Text();
        EXPECT_EQ(screen.badFiles, 0);
        if (film) EXPECT_GT(Frames(p.player), 5u);
    }
};

}  // namespace

// First in this file: the other tests read every decoder's caps. GStreamer keeps caps once read for
// the process's life (some 570 decoders, demuxers and parsers: 2 MB of heap); a film and a song are
// inspected and plugged reading only the candidates for their own streams.
TEST_F(DecoderChoice, PlayingReadsTheCapsOfItsStreamsCandidatesOnly) {
    ASSERT_TRUE(wce::media::StartRuntime());
    wce::media::WaitWarmUp();
    const std::u16string films[] = {MakeTestFile(kH264_640x360), MakeTestFile(kAudioM4a)};
    for (const std::u16string& f : films) {
        ASSERT_FALSE(f.empty());
        {
            ICSRInspector* insp = nullptr;
            ASSERT_EQ(kit.factory->CreateInspector(&insp), S_OK);
            HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            EXPECT_EQ(insp->Open(f.c_str(), 1), S_OK);
            const HRESULT hr = insp->Wait(8000, ev);
            if (&f == &films[0]) EXPECT_EQ(hr, S_OK);
            CloseHandle(ev);
            insp->Release();
        }
        PlayToTheEnd(f, &f == &films[0]);
    }
    for (const char* used : {"qtdemux", "h264parse", "openh264dec", "aacparse", "faad"}) EXPECT_TRUE(CapsRead(used)) << used;
    // Decoders and demuxers for media types neither file has (an MP3 decoder takes audio/mpeg as
    // AAC does: its caps are read, and it does not fit).
    for (const char* other : {"avdec_mpeg4", "avdec_wmv3", "avdec_msmpeg4", "avdec_vp9", "avdec_wmav2", "avidemux",
                              "matroskademux", "tsdemux", "avdemux_flv"})
        EXPECT_FALSE(CapsRead(other)) << other;
}

// The candidates for a stream are those the whole registry offers for it, in the same order.
TEST_F(DecoderChoice, CandidatesAreTheRegistrysOwnForTheStream) {
    ASSERT_TRUE(wce::media::StartRuntime());
    const char* const rows[] = {
        "video/quicktime, variant=iso",
        "video/x-h264, stream-format=avc, alignment=au",
        "video/x-h264(memory:SystemMemory), stream-format=byte-stream",
        "audio/mpeg, mpegversion=4, stream-format=raw, framed=true",
        "audio/mpeg, mpegversion=1, layer=3",
        "video/x-msvideo",
        "video/x-divx, divxversion=5",
        "video/mpeg, mpegversion=4, systemstream=false",
        "video/mpegts, systemstream=true",
        "application/x-id3",
        "audio/x-wma, wmaversion=2",
        "video/x-h264; audio/mpeg, mpegversion=4",
        "application/x-no-such-type",
    };
    GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODABLE, GST_RANK_MARGINAL);
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        GstCaps* caps = gst_caps_from_string(row);
        ASSERT_NE(caps, nullptr);
        GList* fit = gst_element_factory_list_filter(all, caps, GST_PAD_SINK, gst_caps_is_fixed(caps));
        fit = g_list_sort(fit, gst_plugin_feature_rank_compare_func);
        std::vector<std::string> expected;
        for (GList* l = fit; l; l = l->next) expected.push_back(GST_OBJECT_NAME(l->data));
        gst_plugin_feature_list_free(fit);
        EXPECT_EQ(Names(wce::media::FactoriesFor(caps)), expected);
        gst_caps_unref(caps);
    }
    gst_plugin_feature_list_free(all);
}

// A graph built of named elements takes its decoders by the same choice. (No row makes an element of
// the large library: the next test needs it unmapped.)
TEST_F(DecoderChoice, AGraphsDecoderIsTheLightestThatTakesTheStream) {
    ASSERT_TRUE(wce::media::StartRuntime(/*playbackWarmUp=*/false));
    const struct {
        const char* caps;
        const char* decoder;  // nullptr: none
    } rows[] = {
        {"video/x-h264, stream-format=(string)byte-stream, alignment=(string)au", "openh264dec"},
        {"audio/mpeg, mpegversion=(int)4", "faad"},
        {"audio/mpeg, mpegversion=(int)1, layer=(int)2", "mpg123audiodec"},
        {"application/x-no-such-type", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caps);
        GstElement* e = wce::media::MakeDecoderFor(r.caps);
        if (!r.decoder) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(e)), r.decoder);
        gst_object_unref(gst_object_ref_sink(e));
    }
}

TEST_F(DecoderChoice, SmallDecodersComeBeforeTheLargeLibrary) {
    ASSERT_TRUE(wce::media::StartRuntime());
    const struct {
        const char* caps;
        const char* first;  // tried before...
        const char* then;   // ...this one; nullptr: `first` is not tried at all
    } rows[] = {
        {"video/x-h264, stream-format=byte-stream, alignment=au, profile=high, interlace-mode=progressive",
         "openh264dec", "avdec_h264"},
        {"video/x-h264, stream-format=byte-stream, alignment=au, profile=constrained-baseline", "openh264dec",
         "avdec_h264"},
        {"video/x-h264, stream-format=byte-stream, alignment=au, profile=main, interlace-mode=mixed", "openh264dec",
         nullptr},
        {"audio/mpeg, mpegversion=4, stream-format=raw", "faad", "avdec_aac"},
        {"audio/mpeg, mpegversion=1, layer=3, parsed=true", "mpg123audiodec", "avdec_mp3"},
        {"audio/mpeg, mpegversion=1, layer=2, parsed=true", "mpg123audiodec", "avdec_mp2float"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caps);
        const std::vector<std::string> before = Candidates(r.caps, false), after = Candidates(r.caps, true);
        if (IndexOf(before, r.first) < 0) GTEST_SKIP() << r.first << " is not installed";
        if (r.then) {
            ASSERT_GE(IndexOf(after, r.then), 0);
            EXPECT_LT(IndexOf(after, r.first), IndexOf(after, r.then));
        } else {
            EXPECT_EQ(IndexOf(after, r.first), -1);
        }
        EXPECT_EQ(after.size() + (r.then ? 0 : 1), before.size());
    }
    // What only the large library decodes keeps its order.
    EXPECT_EQ(Candidates("video/mpeg, mpegversion=4, systemstream=false", true),
              Candidates("video/mpeg, mpegversion=4, systemstream=false", false));
}

// One test, in this order: a film the small decoders play leaves the large library unmapped; a film
// only it decodes still plays.
TEST_F(DecoderChoice, TheLargeLibraryLoadsOnlyForAFilmThatNeedsIt) {
    ASSERT_TRUE(wce::media::StartRuntime());
    wce::media::WaitWarmUp();
    ASSERT_FALSE(LargeLibraryMapped()) << "mapped before any film";
    const std::u16string h264 = Make("Video/h264_aac.mp4",
                                     "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i "
                                     "sine=frequency=440:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                                     "-c:a aac -b:a 64k -shortest");
    ASSERT_FALSE(h264.empty());
    const std::u16string films[] = {h264, MakeTestFile(kAudioM4a)};
    for (const std::u16string& f : films) {
        PlayToTheEnd(f, &f == &films[0]);
    }
    EXPECT_FALSE(LargeLibraryMapped());
    {
        const std::u16string divx = MakeTestFile(kDivx);
        EventSink screen(kit.factory, RECT{0, 0, 800, 480}, true);
        TestPlayer p(kit.factory, screen, screen.hwnd());
        ASSERT_EQ(p.player->Open(divx.c_str()), S_OK);
        ASSERT_EQ(p.player->Play(), S_OK);
        EXPECT_TRUE(screen.Until([&] { return Frames(p.player) >= 3; })) << screen.Text();
    }
    EXPECT_TRUE(LargeLibraryMapped());
}

// Decoders that would start threads of their own (the large library's: one per processor, each with
// its pictures) decode on one, whether a graph makes them or a play bin's plugger plugs them.
TEST_F(DecoderChoice, LargeLibraryDecodersDecodeOnOneThread) {
    ASSERT_TRUE(wce::media::StartRuntime());
    auto maxThreads = [](GstElement* e) {
        gint n = -1;
        g_object_get(e, "max-threads", &n, nullptr);
        return n;
    };
    GstElement* made = wce::media::MakeDecoderFor("video/mpeg, mpegversion=(int)4, systemstream=(boolean)false");
    ASSERT_NE(made, nullptr);
    ASSERT_NE(g_object_class_find_property(G_OBJECT_GET_CLASS(made), "max-threads"), nullptr)
        << GST_OBJECT_NAME(gst_element_get_factory(made));
    EXPECT_EQ(maxThreads(made), 1);
    gst_object_unref(gst_object_ref_sink(made));

    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    ASSERT_NE(playbin, nullptr);
    wce::media::ChooseDecoders(playbin, /*video=*/true);
    gchar* uri = gst_filename_to_uri(HostOf(MakeTestFile(kDivx)).c_str(), nullptr);
    g_object_set(playbin, "uri", uri, "video-sink", gst_element_factory_make("fakesink", nullptr), "audio-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
    g_free(uri);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    EXPECT_EQ(gst_element_get_state(playbin, nullptr, nullptr, 600 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    int threaded = 0;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(playbin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* e = GST_ELEMENT(g_value_get_object(&item));
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(e), "max-threads")) {
            ++threaded;
            EXPECT_EQ(maxThreads(e), 1) << GST_OBJECT_NAME(e);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    EXPECT_GE(threaded, 1) << "no decoder of the large library was plugged";
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
}
