// Registry throughput: DWORD reads, and DWORD writes with and without a flush after each.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

namespace {

HKEY BenchKey() {
    HKEY h = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Bench", 0, nullptr, REG_OPTION_NON_VOLATILE,
                    KEY_ALL_ACCESS, nullptr, &h, nullptr);
    return h;
}

void BM_RegQueryDword(benchmark::State& state) {
    HKEY h = BenchKey();
    DWORD v = 5;
    RegSetValueExW(h, u"Volume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
    for (auto _ : state) {
        DWORD out = 0, cb = sizeof out;
        if (RegQueryValueExW(h, u"Volume", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &cb) != ERROR_SUCCESS) {
            state.SkipWithError("query failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    RegCloseKey(h);
}
BENCHMARK(BM_RegQueryDword)->Threads(1)->Threads(4);

// How the programs read a setting: open the key, query, close.
void BM_RegOpenQueryClose(benchmark::State& state) {
    HKEY w = BenchKey();
    DWORD v = 5;
    RegSetValueExW(w, u"Volume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
    RegCloseKey(w);
    for (auto _ : state) {
        HKEY h;
        DWORD out = 0, cb = sizeof out;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vantelric\\Bench", 0, KEY_READ, &h) != ERROR_SUCCESS ||
            RegQueryValueExW(h, u"Volume", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &cb) != ERROR_SUCCESS) {
            state.SkipWithError("open or query failed");
            break;
        }
        RegCloseKey(h);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegOpenQueryClose);

void BM_RegSetDword(benchmark::State& state) {
    const bool flush = state.range(0) != 0;
    HKEY h = BenchKey();
    DWORD v = 0;
    for (auto _ : state) {
        ++v;
        if (RegSetValueExW(h, u"Counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v) != ERROR_SUCCESS ||
            (flush && RegFlushKey(h) != ERROR_SUCCESS)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(flush ? "with RegFlushKey" : "no flush");
    RegCloseKey(h);
}
BENCHMARK(BM_RegSetDword)->Arg(0)->Arg(1);

}  // namespace

// The benchmarks run against a fresh device root of their own, removed at the end.
int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "hu-bench-registry-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("DEVICE_ROOT", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    int rc = 0;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        rc = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}
