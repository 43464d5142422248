// WZCPassword2Key over 200 random SSID and pass-phrase pairs beside OpenSSL's PKCS5_PBKDF2_HMAC_SHA1
// on the same pairs in the same run (counter x_openssl: our time over OpenSSL's; goal <= 1.1), and
// wpa_passphrase per pair as context (a process per pair, as a shell script would use it).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/wifi/wzcsapi.h"

namespace {

struct Pair {
    std::string ssid, pass;
};

// The static is built on the first call and then shared, so both benchmarks see the same pairs.
// Each fetches it before its loop, which keeps the generation out of the timings.
const std::vector<Pair>& Pairs() {
    static const std::vector<Pair> pairs = [] {
        // A fixed seed gives the same pairs in every run, so results can be compared between runs.
        std::mt19937 rng(7);
        std::vector<Pair> out;
        for (int i = 0; i < 200; ++i) {
            Pair p;
            // Lengths stay within WPA's limits: 1 + (0..31) gives an SSID of 1 to 32 bytes, 8 +
            // (0..55) a pass phrase of 8 to 63 characters.
            const int ns = 1 + static_cast<int>(rng() % 32), np = 8 + static_cast<int>(rng() % 56);
            for (int j = 0; j < ns; ++j) p.ssid += static_cast<char>('a' + rng() % 26);
            // '!' + (0..93) runs from '!' to '~', the printable ASCII characters without the
            // space.
            for (int j = 0; j < np; ++j) p.pass += static_cast<char>('!' + rng() % 94);
            out.push_back(p);
        }
        return out;
    }();
    return pairs;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_Psk200(benchmark::State& state) {
    const auto& pairs = Pairs();
    double ours = 0, openssl = 0;
    unsigned char sink = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const Pair& p : pairs) {
            WZC_WLAN_CONFIG c{};
            // The copy below adds no terminator, so the length must be set here.
            c.Ssid.SsidLength = static_cast<ULONG>(p.ssid.size());
            std::memcpy(c.Ssid.Ssid, p.ssid.data(), p.ssid.size());
            WZCPassword2Key(&c, p.pass.c_str());
            // Folding a key byte into sink, which DoNotOptimize reads at the end, keeps the
            // results in use.
            sink ^= c.KeyMaterial[0];
        }
        auto t1 = std::chrono::steady_clock::now();
        for (const Pair& p : pairs) {
            unsigned char key[32];
            // WPA's derivation: the SSID is the salt, with 4096 rounds and 32 bytes of key.
            PKCS5_PBKDF2_HMAC_SHA1(p.pass.data(), static_cast<int>(p.pass.size()),
                                   reinterpret_cast<const unsigned char*>(p.ssid.data()), static_cast<int>(p.ssid.size()),
                                   4096, 32, key);
            sink ^= key[0];
        }
        auto t2 = std::chrono::steady_clock::now();
        ours += Seconds(t1 - t0);
        openssl += Seconds(t2 - t1);
    }
    benchmark::DoNotOptimize(sink);
    // Seconds summed over all iterations become milliseconds per pair: 1.2 s over 3 iterations of
    // 200 pairs is 1200 / 600 = 2 ms.
    state.counters["ms_per_pair_ours"] = 1000.0 * ours / (static_cast<double>(state.iterations()) * pairs.size());
    state.counters["ms_per_pair_openssl"] = 1000.0 * openssl / (static_cast<double>(state.iterations()) * pairs.size());
    state.counters["x_openssl"] = openssl > 0 ? ours / openssl : 0;
}
// The benchmark's own time covers both loops; only the counters separate them.
BENCHMARK(BM_Psk200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// wpa_passphrase per pair, for scale (20 of the pairs).
void BM_WpaPassphraseProcess(benchmark::State& state) {
    const auto& pairs = Pairs();
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            const std::string cmd = "wpa_passphrase '" + pairs[i].ssid + "' '" + pairs[i].pass + "' >/dev/null 2>&1";
            // A single quote would end the shell's quoting, so such a pair is not run.
            if (pairs[i].pass.find('\'') != std::string::npos) continue;
            if (std::system(cmd.c_str()) != 0) state.SkipWithError("wpa_passphrase failed");
        }
    }
    state.counters["pairs"] = 20;
}
BENCHMARK(BM_WpaPassphraseProcess)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
