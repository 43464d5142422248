// ID3v2 tag reading per file, over the test corpora and the tags the comparison test writes with
// mutagen, beside two other readers of the same frames timed in the same iteration: TagLib in this
// process (goal: at least as fast, x_taglib >= 1) and mutagen in a Python loop (goal: x_mutagen >= 10).
// Each counter is the other reader's time per file divided by ours. Twice: the parse itself, every
// reader over the files' bytes in memory; and from the files, each reader opening them its own way
// (ours through the device layer's CreateFileW, the others on the host's files).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/devroot.h"
#include "players/audio/ID3Tag.h"

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace fs = std::filesystem;

namespace {

const char* kCorpus = SONELLE_ID3_CORPUS;
const char* kPeers = SONELLE_PEERS;

struct Files {
    std::vector<std::string> host;      // host paths (TagLib, mutagen)
    std::vector<std::u16string> device;  // the same files as device paths (ours)
    std::vector<std::vector<std::uint8_t>> bytes;  // their contents
};
Files g_files;

// The corpora and the generated tags, copied into the device root.
bool PrepareFiles(const std::string& root) {
    const char* corpus = std::getenv("HU_ID3_CORPUS") ? std::getenv("HU_ID3_CORPUS") : kCorpus;
    const char* peers = std::getenv("HU_ID3_PEERS") ? std::getenv("HU_ID3_PEERS") : kPeers;
    fs::path dir = fs::path(root) / "id3";
    fs::create_directories(dir / "gen");
    std::string make = std::string("/usr/bin/python3 ") + peers + "/id3_make.py '" + (dir / "gen").string() + "'";
    if (std::system(make.c_str()) != 0) return false;
    for (const char* sub : {"mutagen", "taglib"})
        for (const auto& e : fs::directory_iterator(fs::path(corpus) / sub))
            fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), root).string();
        std::u16string dev = u"\\";
        for (char c : rel) dev += c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c));
        g_files.host.push_back(e.path().string());
        g_files.device.push_back(dev);
        std::ifstream in(e.path(), std::ios::binary);
        g_files.bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return !g_files.host.empty();
}

using Clock = std::chrono::steady_clock;

double OursFromFilesNs(int passes) {
    auto t0 = Clock::now();
    for (int p = 0; p < passes; ++p) {
        for (const auto& f : g_files.device) {
            CID3Tag tag;
            tag.m_bTrace = FALSE;
            benchmark::DoNotOptimize(tag.ParseID3Tag(f.c_str()));
        }
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / (passes * g_files.device.size());
}

double OursFromMemoryNs(int passes) {
    auto t0 = Clock::now();
    for (int p = 0; p < passes; ++p) {
        for (const auto& b : g_files.bytes) {
            CID3Tag tag;
            tag.m_bTrace = FALSE;
            ID3MemorySource src(b.data(), b.size());
            benchmark::DoNotOptimize(tag.Parse(src));
        }
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / (passes * g_files.bytes.size());
}

// TagLib reading the same eight frames (texts, lyrics, picture bytes) of an MPEG file's ID3v2 tag.
std::size_t TagLibFrames(TagLib::MPEG::File& file) {
    std::size_t n = 0;
    TagLib::ID3v2::Tag* tag = file.isValid() ? file.ID3v2Tag(false) : nullptr;
    if (!tag) return 0;
    const auto& frames = tag->frameListMap();
    for (const char* id : {"TIT2", "TPE1", "TALB", "TCON", "TRCK", "TYER"}) {
        auto it = frames.find(id);
        if (it != frames.end() && !it->second.isEmpty()) n += it->second.back()->toString().size();
    }
    auto lyrics = frames.find("USLT");
    if (lyrics != frames.end() && !lyrics->second.isEmpty())
        if (auto* f = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(lyrics->second.back()))
            n += f->text().size();
    auto apic = frames.find("APIC");
    if (apic != frames.end() && !apic->second.isEmpty())
        if (auto* f = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(apic->second.back()))
            n += f->picture().size();
    return n;
}

double TagLibFromFilesNs(int passes) {
    auto t0 = Clock::now();
    for (int p = 0; p < passes; ++p) {
        for (const auto& f : g_files.host) {
            TagLib::MPEG::File file(f.c_str(), false);
            benchmark::DoNotOptimize(TagLibFrames(file));
        }
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / (passes * g_files.host.size());
}

double TagLibFromMemoryNs(int passes) {
    auto t0 = Clock::now();
    for (int p = 0; p < passes; ++p) {
        for (const auto& b : g_files.bytes) {
            TagLib::ByteVectorStream stream(
                TagLib::ByteVector(reinterpret_cast<const char*>(b.data()), static_cast<unsigned>(b.size())));
            TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
            benchmark::DoNotOptimize(TagLibFrames(file));
        }
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / (passes * g_files.bytes.size());
}

// mutagen in a Python loop over the same files, reading the same frames, from the files and from
// their bytes in memory; its start-up is not counted (zeros when it cannot run).
struct MutagenTimes {
    double files = 0, memory = 0;
};
MutagenTimes Mutagen() {
    static const std::string script =
        "import io, sys, time\n"
        "from mutagen.id3 import ID3\n"
        "files = sys.argv[1:]\n"
        "data = [open(p, 'rb').read() for p in files]\n"
        "def read(src):\n"
        "    try:\n"
        "        t = ID3(src, translate=False, load_v1=False)\n"
        "    except Exception:\n"
        "        return\n"
        "    for k in ('TIT2', 'TPE1', 'TALB', 'TCON', 'TRCK', 'TYER', 'USLT', 'APIC'):\n"
        "        t.getall(k)\n"
        "def per_file(items, wrap):\n"
        "    for x in items: read(wrap(x))\n"
        "    t0 = time.perf_counter()\n"
        "    for _ in range(5):\n"
        "        for x in items: read(wrap(x))\n"
        "    return (time.perf_counter() - t0) / (5 * len(items)) * 1e9\n"
        "print(per_file(files, lambda p: p), per_file(data, io.BytesIO))\n";
    fs::path py = fs::temp_directory_path() / ("bench_id3_" + std::to_string(::getpid()) + ".py");
    MutagenTimes t;
    FILE* out = std::fopen(py.c_str(), "w");
    if (!out) return t;
    std::fputs(script.c_str(), out);
    std::fclose(out);
    std::string cmd = "/usr/bin/python3 '" + py.string() + "'";
    for (const auto& f : g_files.host) cmd += " '" + f + "'";
    if (FILE* p = popen(cmd.c_str(), "re")) {
        if (std::fscanf(p, "%lf %lf", &t.files, &t.memory) != 2) t = {};
        pclose(p);
    }
    fs::remove(py);
    return t;
}

// Every reader in every iteration, one after the other, so that all meet the same load: ours (one
// pass over the files; the iteration's time), TagLib (one pass), mutagen. ours_us and the others are
// the medians of a file's time, x_taglib and x_mutagen the medians of the iterations' ratios.
void Run(benchmark::State& state, double (*ours)(int), double (*taglib)(int), double MutagenTimes::*mutagen) {
    std::vector<double> o, t, m, xt, xm;
    for (auto _ : state) {
        const double a = ours(1);
        const double b = taglib(1);
        const double c = Mutagen().*mutagen;
        state.SetIterationTime(a * 1e-9 * static_cast<double>(g_files.bytes.size()));
        o.push_back(a);
        t.push_back(b);
        xt.push_back(b / a);
        if (c > 0) {
            m.push_back(c);
            xm.push_back(c / a);
        }
        bench::CountLoad(state);
    }
    state.counters["files"] = static_cast<double>(g_files.bytes.size());
    state.counters["ours_us"] = bench::Median(o) / 1000;
    state.counters["taglib_us"] = bench::Median(t) / 1000;
    state.counters["mutagen_us"] = bench::Median(m) / 1000;
    state.counters["x_taglib"] = bench::Median(xt);
    state.counters["x_mutagen"] = bench::Median(xm);
}

// The parse: every reader over the files' bytes in memory.
void BM_ID3ParseFromMemory(benchmark::State& state) {
    Run(state, &OursFromMemoryNs, &TagLibFromMemoryNs, &MutagenTimes::memory);
}
BENCHMARK(BM_ID3ParseFromMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// From the files: ours opens each through the device layer.
void BM_ID3ParseFromFiles(benchmark::State& state) {
    Run(state, &OursFromFilesNs, &TagLibFromFilesNs, &MutagenTimes::files);
}
BENCHMARK(BM_ID3ParseFromFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    std::string root = (fs::temp_directory_path() / "hu-bench-id3-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("DEVICE_ROOT", root.c_str(), 1);
    int rc = 0;
    if (!PrepareFiles(wce::DeviceRoot())) {
        std::fprintf(stderr, "bench_id3: the corpus, python3-mutagen and ffmpeg are needed\n");
        rc = 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    wce::ShutdownDeviceRootForTests();
    fs::remove_all(root);
    return rc;
}
