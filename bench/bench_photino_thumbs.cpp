// The picture viewer's thumbnail grid of 100 pictures (34 JPEG 1600x1200, 33 PNG 1024x768, 33 BMP
// 800x600, made here with ImageMagick): both passes of LoadThumbnail into 167x104 thumbnails with the
// viewer's heap setting, beside ImageMagick making the same thumbnails in one mogrify run (one process
// for all files, one thread) in the same iteration.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "players/picture/ImgViewFrame.h"
#include "players/picture/PictureHeap.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;
std::vector<std::string> g_files;  // host paths

bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Three pictures of each kind with photo-like content; the rest copies of them.
bool MakePictures() {
    const std::string dir = g_root + "/Album";
    fs::create_directories(dir);
    const struct {
        const char* ext;
        const char* size;
        const char* format;
        int count;
    } kinds[] = {{"jpg", "1600x1200", "-quality 85 ", 34}, {"png", "1024x768", "", 33}, {"bmp", "800x600", "-type TrueColor BMP3:", 33}};
    int n = 0;
    for (const auto& k : kinds) {
        for (int i = 0; i < k.count; ++i, ++n) {
            char name[64];
            std::snprintf(name, sizeof name, "%s/pic%03d.%s", dir.c_str(), n, k.ext);
            if (i < 3) {
                const std::string fmt = k.format;
                const bool prefixed = !fmt.empty() && fmt.back() == ':';
                if (!Run("convert -size " + std::string(k.size) + " plasma:fractal -seed " + std::to_string(n + 1) + " " +
                         (prefixed ? fmt + name : fmt + "'" + name + "'")))
                    return false;
            } else {
                char from[64];
                std::snprintf(from, sizeof from, "%s/pic%03d.%s", dir.c_str(), n - i + i % 3, k.ext);
                fs::copy_file(from, name, fs::copy_options::overwrite_existing);
            }
            g_files.push_back(name);
        }
    }
    return true;
}

// One run of ImageMagick making the same thumbnails; false when it failed.
bool Mogrify() {
    const std::string out = g_root + "/mogrify";
    fs::create_directories(out);
    std::string cmd = "mogrify -limit thread 1 -path '" + out + "' -format bmp -thumbnail 167x104";
    for (const auto& f : g_files) cmd += " '" + f + "'";
    return Run(cmd);
}

// The viewer's loader with the viewer's own heap setting (main sets it), and mogrify, both in each
// iteration; x_mogrify is the median of the iterations' ratios.
void BM_ThumbnailsBesideMogrify(benchmark::State& state) {
    auto* frame = new CImgViewFrame;
    frame->m_settings.folderName = u"\\Album\\";
    frame->m_settings.fileName = u"pic000.jpg";
    if (frame->ScanPictureFolder(u"\\Album\\") != 100) state.SkipWithError("the album has not 100 pictures");
    std::vector<double> ratios;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame->RebuildArrays(TRUE);
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < 100; ++i)
                if (frame->ThumbStatus(i) != 1) frame->LoadThumbnail(i, pass == 0);
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i)
            if (frame->ThumbStatus(i) != 1) state.SkipWithError("a thumbnail was not made");
        const auto t2 = std::chrono::steady_clock::now();
        if (!Mogrify()) state.SkipWithError("mogrify failed (is ImageMagick installed?)");
        const auto t3 = std::chrono::steady_clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count(), b = std::chrono::duration<double>(t3 - t2).count();
        ours += a;
        theirs += b;
        ratios.push_back(a / b);
    }
    delete frame;
    std::sort(ratios.begin(), ratios.end());
    const double n = static_cast<double>(state.iterations());
    state.counters["viewer_ms"] = ours / n * 1e3;
    state.counters["mogrify_ms"] = theirs / n * 1e3;
    state.counters["x_mogrify"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_ThumbnailsBesideMogrify)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::string tmpl = (fs::temp_directory_path() / "hu-bench-photino-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    g_root = tmpl;
    setenv("DEVICE_ROOT", g_root.c_str(), 1);
    photino::UsePictureHeap();
    const bool made = MakePictures();
    benchmark::Initialize(&argc, argv);
    if (made) benchmark::RunSpecifiedBenchmarks();
    else std::fprintf(stderr, "bench_photino_thumbs: the pictures could not be made (ImageMagick's convert)\n");
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    return made ? 0 : 1;
}
