// NMEA parser throughput on the concatenated test logs, beside gpsdecode on the same input: in
// process, and as whole processes (fork of a parsing child, `devicectl gps parse` vs. spawning
// gpsdecode).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The device's tool as a whole process: `devicectl gps parse FILE`, printing every fix as gpsdecode
// prints its reports.
void BM_DevicectlGpsParseWholeProcess(benchmark::State& state) {
    const std::string& in = Input();
    const std::string& file = InputFile();
    for (auto _ : state) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        char arg0[] = "devicectl", arg1[] = "gps", arg2[] = "parse";
        char* argv[] = {arg0, arg1, arg2, const_cast<char*>(file.c_str()), nullptr};
        pid_t pid;
        int rc = posix_spawn(&pid, HU_DEVICECTL, &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("devicectl gps parse failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_DevicectlGpsParseWholeProcess)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_inputFile.empty()) std::filesystem::remove(g_inputFile);
    return 0;
}
