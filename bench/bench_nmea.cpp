// NMEA parser throughput on the concatenated test logs, beside gpsdecode on the same input: in
// process, and as whole processes (fork of a parsing child, `devicectl gps parse` and gpsdecode
// spawned one after the other in each iteration).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "launcher/gps/nmea_parser.h"

extern char** environ;

namespace {

const char* kLogDir = HU_NMEA_LOGS;

// Every log's sentence lines, concatenated with CR LF; also written to a file for gpsdecode.
const std::string& Input() {
    static const std::string all = [] {
        std::vector<std::string> files;
        const char* dir = std::getenv("HU_NMEA_DIR") ? std::getenv("HU_NMEA_DIR") : kLogDir;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".log") files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        std::string out;
        for (auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
                if (!line.empty() && line[0] != '#') out += line + "\r\n";
            }
        }
        return out;
    }();
    return all;
}

// The input file, made on first use and removed when the benchmarks end.
std::string g_inputFile;

const std::string& InputFile() {
    if (g_inputFile.empty()) {
        std::string p = std::filesystem::temp_directory_path() / ("bench_nmea_" + std::to_string(::getpid()) + ".nmea");
        std::ofstream(p, std::ios::binary) << Input();
        g_inputFile = p;
    }
    return g_inputFile;
}

void BM_NmeaParserInProcess(benchmark::State& state) {
    const std::string& in = Input();
    for (auto _ : state) {
        CNmeaParser p;
        p.ParseBytes(reinterpret_cast<const unsigned char*>(in.data()), in.size());
        benchmark::DoNotOptimize(p.m_dwCommandCount);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_NmeaParserInProcess);

// A child process that parses the whole input and exits.
void BM_NmeaParserWholeProcess(benchmark::State& state) {
    const std::string& in = Input();
    for (auto _ : state) {
        pid_t pid = ::fork();
        if (pid == 0) {
            CNmeaParser p;
            p.ParseBytes(reinterpret_cast<const unsigned char*>(in.data()), in.size());
            ::_exit(p.m_dwCommandCount ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_NmeaParserWholeProcess)->UseRealTime();

void BM_GpsdecodeWholeProcess(benchmark::State& state) {
    const std::string& in = Input();
    const std::string& file = InputFile();
    for (auto _ : state) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, file.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        char arg0[] = "gpsdecode", arg1[] = "-j";
        char* argv[] = {arg0, arg1, nullptr};
        pid_t pid;
        int rc = posix_spawnp(&pid, "gpsdecode", &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            state.SkipWithError("gpsdecode not installed (package gpsd-clients)");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_GpsdecodeWholeProcess)->UseRealTime();

// One whole process on the input file, its output thrown away: its wall time in seconds, or -1 when
// it could not start or failed. stdinFile: the file on its standard input rather than as an argument.
double SpawnSeconds(const char* program, bool searchPath, std::vector<std::string> args, bool stdinFile) {
    const std::string& file = InputFile();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdinFile) posix_spawn_file_actions_addopen(&fa, 0, file.c_str(), O_RDONLY, 0);
    else args.push_back(file);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    const int rc = searchPath ? posix_spawnp(&pid, program, &fa, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, program, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The device's tool as a whole process: `devicectl gps parse FILE`, printing every fix as gpsdecode
// prints its reports, then gpsdecode on the same file, in every iteration: the iteration's time is
// the tool's, x_gpsdecode the median of the iterations' ratios (gpsdecode's time over the tool's).
void BM_DevicectlGpsParseWholeProcess(benchmark::State& state) {
    const std::string& in = Input();
    std::vector<double> ratios;
    for (auto _ : state) {
        const double ours = SpawnSeconds(HU_DEVICECTL, false, {"devicectl", "gps", "parse"}, false);
        if (ours < 0) {
            state.SkipWithError("devicectl gps parse failed");
            break;
        }
        const double theirs = SpawnSeconds("gpsdecode", true, {"gpsdecode", "-j"}, true);
        if (theirs > 0) ratios.push_back(theirs / ours);
        state.SetIterationTime(ours);
        bench::CountLoad(state);
    }
    if (!ratios.empty()) state.counters["x_gpsdecode"] = bench::Median(ratios);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_DevicectlGpsParseWholeProcess)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_inputFile.empty()) std::filesystem::remove(g_inputFile);
    return 0;
}
