// SAMI captions: loading a 3,000-cue CP949 file beside GStreamer's subparse reading the same bytes in
// process (filesrc ! subparse ! appsink until the end), and the per-tick caption lookup the screen
// window makes every 200 ms.
#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/codepage.h"
#include "players/video/SamiParser.h"

namespace {

std::string g_root;
std::string g_host;  // the file on the host
const char16_t kDevicePath[] = u"\\bench.smi";

void MakeFile() {
    std::u16string text =
        u"<SAMI>\r\n<HEAD><TITLE>\uBCA4\uCE58</TITLE>\r\n<STYLE TYPE=\"text/css\"><!--\r\n"
        u".KRCC { Name: \uD55C\uAD6D\uC5B4; lang: ko-KR; }\r\n--></STYLE></HEAD>\r\n<BODY>\r\n";
    for (int i = 0; i < 3000; ++i) {
        const std::u16string n = [&] {
            std::string s = std::to_string(i);
            return std::u16string(s.begin(), s.end());
        }();
        text += u"<SYNC Start=" + n + u"000><P Class=KRCC>";
        if (i % 3 == 0) text += u"<font color=\"#ffff00\">";
        text += u"\uC790\uB9C9 \uBC88\uD638 " + n + u"\uC785\uB2C8\uB2E4";
        if (i % 3 == 0) text += u"</font>";
        if (i % 2 == 0) text += u"<br>\uB458\uC9F8 \uC904\uC758 \uAE34 \uBB38\uC7A5 \uD558\uB098";
        text += u"\r\n";
        if (i % 10 == 9) text += u"<SYNC Start=" + n + u"900><P Class=KRCC>&nbsp;\r\n";
    }
    text += u"</BODY>\r\n</SAMI>\r\n";
    std::ofstream(g_host, std::ios::binary) << wce::ToAnsi(text);
}

void BM_SamiLoad(benchmark::State& state) {
    for (auto _ : state) {
        CSamiParser p;
        benchmark::DoNotOptimize(p.Load(CString(kDevicePath)));
        if (p.Captions().size() < 3000) state.SkipWithError("captions missing");
    }
}
BENCHMARK(BM_SamiLoad)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Subparse(benchmark::State& state) {
    for (auto _ : state) {
        GstElement* pipe = gst_pipeline_new("bench");
        GstElement* src = gst_element_factory_make("filesrc", nullptr);
        GstElement* parse = gst_element_factory_make("subparse", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        g_object_set(src, "location", g_host.c_str(), nullptr);
        g_object_set(parse, "subtitle-encoding", "CP949", nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(pipe), src, parse, sink, nullptr);
        gst_element_link_many(src, parse, sink, nullptr);
        gst_element_set_state(pipe, GST_STATE_PLAYING);
        int cues = 0;
        while (GstSample* s = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
            ++cues;
            gst_sample_unref(s);
        }
        gst_element_set_state(pipe, GST_STATE_NULL);
        gst_object_unref(pipe);
        if (cues < 3000) state.SkipWithError("subparse gave too few cues");
    }
}
BENCHMARK(BM_Subparse)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One caption tick: the lookup with the 250-ms window at successive positions of a 200-ms tick.
void BM_SamiLookupTick(benchmark::State& state) {
    CSamiParser p;
    p.Load(CString(kDevicePath));
    WCHAR l1[kSamiLineChars], l2[kSamiLineChars];
    DWORD t = 0;
    for (auto _ : state) {
        p.GetCurrentSamiCaption(t, l1, l2, 250);
        benchmark::DoNotOptimize(l1[0]);
        t = (t + 200) % 3000000;
    }
}
BENCHMARK(BM_SamiLookupTick);

}  // namespace

int main(int argc, char** argv) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hu-bench-sami-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    g_root = tmpl;
    setenv("DEVICE_ROOT", g_root.c_str(), 1);
    g_host = g_root + "/bench.smi";
    MakeFile();
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    return 0;
}
