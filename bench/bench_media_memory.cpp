// The media kit's own memory (USS: private pages, clean and dirty) while it plays, in a fresh
// process per file as a player program is: before the kit starts (the floor: the process with its
// window), while the file plays (a film with its picture on the overlay plane, a song without), and
// after the player is closed. Films and songs as the video and audio players meet them: H.264 with
// AAC in MP4, MPEG-4 part 2 with MP3 in AVI, AAC in M4A, MP3. Runs its own device root and window
// server; the files are made here with ffmpeg.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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
    v->Release();
    p->Release();
    WaitFor([] { return false; }, 1000);
    const double closed = UssMb();
    kit->Release();
    DestroyWindow(w);
    return ok ? std::vector<double>{floor, playing, closed, playingDirty} : std::vector<double>{};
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
    std::vector<double> floor, playing, closed, dirty;
    for (auto _ : state) {
        const std::vector<double> r = InChild([&] { return PlayAndMeasure(dev, c.film); });
        if (r.size() != 4) {
            state.SkipWithError("the file did not play");
            break;
        }
        floor.push_back(r[0]);
        playing.push_back(r[1]);
        closed.push_back(r[2]);
        dirty.push_back(r[3]);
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
