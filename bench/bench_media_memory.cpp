// The media kit's own memory (USS: private pages, clean and dirty) while it plays, in a fresh
// process per file as a player program is: before the kit starts (the floor: the process with its
// window), while the file plays (a film with its picture on the overlay plane, a song without), and
// after the player is closed. Films and songs as the video and audio players meet them: H.264 with
// AAC in MP4, MPEG-4 part 2 with MP3 in AVI, AAC in M4A, MP3. Runs its own device root and window
// server; the files are made here with ffmpeg.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gst/gst.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/pathmap.h"
#include "platform/media/csrmedia.h"
#include "platform/media/player.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"

namespace fs = std::filesystem;

namespace {

using bench::InChild;
using bench::UssMb;

using Clock = std::chrono::steady_clock;
std::string gCard;

bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 60000) {
    for (auto end = Clock::now() + std::chrono::milliseconds(timeoutMs); !pred();) {
        if (Clock::now() > end) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// This process's own memory mapping by mapping (/proc/self/smaps), as lines to print, largest
// first: private pages (and of them the dirty ones) by file, the heap, stacks, and each anonymous
// mapping of 256 KB or more on its own (a decoder's picture store, a thread's malloc arena; adjacent
// ones are one mapping), the rest of the anonymous ones together.
std::string MappingBreakdown() {
    const std::vector<bench::MappingOwn> rows = bench::OwnMemoryByMapping("self");
    const struct mallinfo2 heap = ::mallinfo2();
    std::string out = "  malloc: " + std::to_string(heap.uordblks / 1024) + " KB in use in the heaps, " +
                      std::to_string(heap.fordblks / 1024) + " KB free there, " + std::to_string(heap.hblkhd / 1024) +
                      " KB in " + std::to_string(heap.hblks) + " blocks mapped on their own\n";
    {
        GList* all = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODABLE, GST_RANK_NONE);
        int read = 0, n = 0;
        for (GList* l = all; l; l = l->next, ++n)
            for (const GList* t = gst_element_factory_get_static_pad_templates(GST_ELEMENT_FACTORY(l->data)); t; t = t->next)
                if (static_cast<const GstStaticPadTemplate*>(t->data)->static_caps.caps) {
                    ++read;
                    break;
                }
        gst_plugin_feature_list_free(all);
        out += "  caps read of " + std::to_string(read) + " of " + std::to_string(n) + " decodable elements\n";
    }
    out += "        own    dirty (KB)\n";
    char buf[64];
    for (const bench::MappingOwn& r : rows) {
        if (r.own < 64) break;
        std::snprintf(buf, sizeof buf, "  %8.0f %8.0f  ", r.own, r.dirty);
        out += buf + r.name + "\n";
    }
    return out;
}

// In the child: window, kit, file playing 1.5 s; USS before the kit, while playing, after closing.
std::vector<double> PlayAndMeasure(const std::u16string& file, bool film) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"BenchMediaMemory";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"BenchMediaMemory", u"bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                             nullptr, nullptr);
    WaitFor([] { return false; }, 300);  // the window settled
    const double floor = UssMb();
    ICSRMediaFactory* kit = nullptr;
    if (FAILED(CSRCreateMedia(&kit))) return {};
    ICSRPlayer* p = nullptr;
    ICSRVideo* v = nullptr;
    kit->CreatePlayer(&p);
    p->QueryInterface(IID_ICSRVideo, reinterpret_cast<void**>(&v));
    if (film) v->SetWindow(w);
    p->Open(file.c_str());
    p->Play();
    bool ok = WaitFor([&] {
        wce::media::PlayerStats s;
        wce::media::GetPlayerStats(p, &s);
        return p->GetPosition() >= 1500 && (!film || s.frames >= 10);
    });
    const double playing = UssMb(), playingDirty = UssMb(0, true);
    wce::media::PlayerStats stats;
    wce::media::GetPlayerStats(p, &stats);
    if (const char* want = std::getenv("HU_BENCH_MAPPINGS"); want && *want)
        std::fprintf(stderr, "%s playing, %.1f MB own, by mapping:\n%s", film ? "film" : "song", playing,
                     MappingBreakdown().c_str());
    v->Release();
    p->Release();
    WaitFor([] { return false; }, 1000);
    const double closed = UssMb(), closedDirty = UssMb(0, true);
    kit->Release();
    DestroyWindow(w);
    // The first frame (a song: the settled state) of the process's first file, from the open; of a
    // film's frames (25 a second) up to the last one shown, the share shown (the rest dropped late).
    const double firstMs = static_cast<double>(film ? stats.firstFrameMs : stats.settledMs);
    const double shown = film && stats.lastFrameMs >= 0 ? stats.frames / (stats.lastFrameMs / 40.0 + 1) : 1;
    return ok ? std::vector<double>{floor, playing, closed, playingDirty, closedDirty, firstMs, shown}
              : std::vector<double>{};
}

struct Case {
    const char* name;
    const char* args;
    bool film;
};
const Case kCases[] = {
    {"h264_aac.mp4",
     "-f lavfi -i testsrc2=size=720x480:rate=25:duration=10 -f lavfi -i sine=duration=10 -c:v libx264 -preset veryfast "
     "-pix_fmt yuv420p -c:a aac -shortest",
     true},
    {"divx_mp3.avi",
     "-f lavfi -i testsrc2=size=640x480:rate=25:duration=10 -f lavfi -i sine=duration=10 -c:v mpeg4 -vtag DIVX "
     "-c:a libmp3lame -shortest",
     true},
    {"song.m4a", "-f lavfi -i sine=frequency=440:duration=10 -c:a aac -b:a 128k", false},
    {"song.mp3", "-f lavfi -i sine=frequency=440:duration=10 -c:a libmp3lame -b:a 192k", false},
};

void BM_KitMemoryWhilePlaying(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    state.SetLabel(c.name);
    const std::u16string dev = u"\\SDMMC\\" + std::u16string(c.name, c.name + std::strlen(c.name));
    std::vector<double> floor, playing, closed, dirty, closedDirty, first, shown;
    for (auto _ : state) {
        const std::vector<double> r = InChild([&] { return PlayAndMeasure(dev, c.film); });
        if (r.size() != 7) {
            state.SkipWithError("the file did not play");
            break;
        }
        floor.push_back(r[0]);
        playing.push_back(r[1]);
        closed.push_back(r[2]);
        dirty.push_back(r[3]);
        closedDirty.push_back(r[4]);
        first.push_back(r[5]);
        shown.push_back(r[6]);
        bench::CountLoad(state);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["floor_uss_mb"] = median(floor);
    state.counters["playing_uss_mb"] = median(playing);
    state.counters["kit_playing_mb"] = median(playing) - median(floor);
    state.counters["closed_uss_mb"] = median(closed);
    state.counters["playing_dirty_mb"] = median(dirty);
    state.counters["closed_dirty_mb"] = median(closedDirty);
    state.counters["first_ms"] = median(first);
    state.counters["frames_shown"] = median(shown);
}
BENCHMARK(BM_KitMemoryWhilePlaying)->DenseRange(0, 3)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string root = (fs::temp_directory_path() / "hu-bench-media-memory-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    gCard = root + "/.system/cards/bench";
    fs::create_directories(gCard);
    for (const Case& c : kCases) {
        const std::string cmd = std::string("ffmpeg -nostdin -loglevel error -y ") + c.args + " " + gCard + "/" + c.name;
        if (std::system(cmd.c_str()) != 0) return 1;
    }
    int rc = 1;
    std::string err;
    int serverPid = 0;
    if (wce::MountVolume(u"SDMMC", gCard) != ERROR_SUCCESS) {
        std::fprintf(stderr, "bench_media_memory: cannot insert %s as the card\n", gCard.c_str());
    } else if (!wce::wm::StartServer("headless", &err, &serverPid)) {
        std::fprintf(stderr, "bench_media_memory: %s\n", err.c_str());
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    wce::UnmountVolume(u"SDMMC");
    if (serverPid) {
        wce::wm::StopServer();
        int status;
        ::waitpid(serverPid, &status, 0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
