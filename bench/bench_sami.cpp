// SAMI captions: loading a 3,000-cue CP949 file beside GStreamer's subparse reading the same bytes in
// process (filesrc ! subparse ! appsink until the end) in the same iteration, and the per-tick
// caption lookup the screen window makes every 200 ms.
#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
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

// subparse reading the whole file: its cues (0 when the pipeline failed).
int SubparseCues() {
    GstElement* pipe = gst_pipeline_new("bench");
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("subparse", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!src || !parse || !sink) {
        for (GstElement* e : {src, parse, sink})
            if (e) gst_object_unref(e);
        gst_object_unref(pipe);
        return 0;
    }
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
    return cues;
}

// The load, then subparse on the same file, in every iteration: the iteration's time is the load's,
// x_subparse the median of the iterations' ratios (subparse's time over the load's).
void BM_SamiLoad(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            CSamiParser p;
            benchmark::DoNotOptimize(p.Load(CString(kDevicePath)));
            if (p.Captions().size() < 3000) state.SkipWithError("captions missing");
        }
        const auto t1 = Clock::now();
        const int cues = SubparseCues();
        const auto t2 = Clock::now();
        if (cues < 3000) state.SkipWithError("subparse gave too few cues");
        const double ours = std::chrono::duration<double>(t1 - t0).count();
        ratios.push_back(std::chrono::duration<double>(t2 - t1).count() / ours);
        state.SetIterationTime(ours);
    }
    bench::CountLoad(state);
    state.counters["x_subparse"] = bench::Median(ratios);
}
BENCHMARK(BM_SamiLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// subparse alone.
void BM_Subparse(benchmark::State& state) {
    for (auto _ : state)
        if (SubparseCues() < 3000) state.SkipWithError("subparse gave too few cues");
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
