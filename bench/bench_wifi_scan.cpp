// The Wi-Fi manager's scan list at 100, 1,000, 10,000 and 100,000 reported access points (every
// network reported twice, once weaker): the merge that keeps each network once with its strongest
// report, then the list's order, beside the floor of the same work without the merge (every report
// added, then the order) in the same iteration; and the saved list's signals (ScanSignals) and the
// background choice of a profile in range for 1,000 saved profiles against such a scan. x_floor is the
// merge's time over the floor's: flat when the merge is linear. BM_ScanListMergeOneByOne is the
// merge as it was (a walk of the list per report), for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wifi/AccessPoint.h"

using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

WZC_WLAN_CONFIG Config(int i, LONG rssi) {
    WZC_WLAN_CONFIG c{};
    c.Length = sizeof c;
    char ssid[33];
    const int n = std::snprintf(ssid, sizeof ssid, "net-%06d", i);
    c.Ssid.SsidLength = static_cast<ULONG>(n);
    std::memcpy(c.Ssid.Ssid, ssid, static_cast<std::size_t>(n));
    c.MacAddress[0] = 0x02;
    std::memcpy(c.MacAddress + 1, &i, 3);
    c.Privacy = i % 3 ? Ndis802_11Encryption3Enabled : Ndis802_11WEPDisabled;
    c.Rssi = rssi;
    c.InfrastructureMode = Ndis802_11Infrastructure;
    return c;
}

// A scan of n reports: n / 2 networks, each reported weaker then stronger, in a shuffled order.
std::vector<WZC_WLAN_CONFIG> Scan(int n) {
    std::vector<WZC_WLAN_CONFIG> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n / 2; ++i) {
        out.push_back(Config(i, -88 + (i % 20)));
        out.push_back(Config(i, -55 - (i % 10)));
    }
    for (std::size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[(i * 7919) % i]);
    return out;
}

void BM_ScanListMerge(benchmark::State& state) {
    const std::vector<WZC_WLAN_CONFIG> scan = Scan(static_cast<int>(state.range(0)));
    std::vector<double> merge, floor;
    int kept = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            CAccessPoint list;
            list.MergeScan(scan.data(), scan.size());
            list.Sort();
            kept = list.GetCount();
            benchmark::DoNotOptimize(list.GetAt(0));
        }
        auto t1 = Clock::now();
        {
            CAccessPoint list;
            for (const auto& c : scan) list.AddConfig(&c);
            list.Sort();
            benchmark::DoNotOptimize(list.GetAt(0));
        }
        auto t2 = Clock::now();
        merge.push_back(Ms(t0, t1));
        floor.push_back(Ms(t1, t2));
    }
    state.counters["networks"] = kept;
    state.counters["merge_ms"] = Median(merge);
    state.counters["floor_ms"] = Median(floor);
    state.counters["x_floor"] = Median(merge) / std::max(Median(floor), 1e-6);
}
BENCHMARK(BM_ScanListMerge)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// For comparison, the merge as it was made before: each report looked for by a walk of the list
// (ReplaceIfStronger), then added; quadratic in the reports.
void BM_ScanListMergeOneByOne(benchmark::State& state) {
    const std::vector<WZC_WLAN_CONFIG> scan = Scan(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CAccessPoint list;
        for (const auto& c : scan) {
            APINFO probe{};
            probe.wzcConfig = c;
            if (!list.ReplaceIfStronger(&probe)) list.AddConfig(&c);
        }
        list.Sort();
        benchmark::DoNotOptimize(list.GetAt(0));
    }
}
BENCHMARK(BM_ScanListMergeOneByOne)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The saved list's signals for 1,000 profiles (half of them in range) against a scan of n reports,
// beside the floor of reading each profile once and each scan record once.
void BM_SavedListSignals(benchmark::State& state) {
    const std::vector<WZC_WLAN_CONFIG> scanConfigs = Scan(static_cast<int>(state.range(0)));
    CAccessPoint scan;
    scan.MergeScan(scanConfigs.data(), scanConfigs.size());
    std::vector<APINFO> saved(1000);
    for (int i = 0; i < 1000; ++i) saved[static_cast<std::size_t>(i)].wzcConfig = Config(i % 2 ? i : 10000000 + i, -60);
    std::vector<double> work, floor;
    long long sum = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const ScanSignals signals(&scan);
        for (const APINFO& p : saved) sum += signals.RssiOf(p, 1000);
        auto t1 = Clock::now();
        for (int j = 0; j < scan.GetCount(); ++j) sum += scan.GetAt(j)->wzcConfig.Rssi;
        for (const APINFO& p : saved) sum += p.wzcConfig.Ssid.SsidLength;
        auto t2 = Clock::now();
        work.push_back(Ms(t0, t1));
        floor.push_back(Ms(t1, t2));
    }
    benchmark::DoNotOptimize(sum);
    state.counters["signals_ms"] = Median(work);
    state.counters["floor_ms"] = Median(floor);
}
BENCHMARK(BM_SavedListSignals)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
