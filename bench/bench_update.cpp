// The update program's package work on a generated package of 200 MB (400 files of 500 KiB):
// checking it (the word sum of its records and its signature over SHA-256) beside `sha256sum` of the
// same file (goal: within 1.3 times), and writing its records into the flash store's staging slot,
// every byte read hashed against the checked digest, beside `tar -x` of the same files plus `sync`
// (goal: within 1.5 times). It runs on a device root of its own, made in the temporary folder and
// removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/devices/flash_slot.h"
#include "platform/devices/trust/trust.h"
#include "update/app/UpdateDecoder.h"
#include "update/app/UpdateEncoder.h"
#include "update/app/UpdateFiles.h"

namespace fs = std::filesystem;
using namespace hu::update;

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace {

constexpr int kFiles = 400;
constexpr std::size_t kFileBytes = 500 * 1024;

std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }
std::string Card() { return wce::SystemDir() + "/cards/bench"; }

std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

double Seconds(const std::function<void()>& f) {
    const auto a = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

UpdateContext& Ctx() {
    static UpdateContext ctx;
    ctx.productVersion = GetProductVersion();
    ctx.micomSearch = [](char*) { return FALSE; };
    ctx.packageVersion = "BENCH 1";
    return ctx;
}

// The package (made once): a tree in \ResidentFlash\Bench, packed to the card and signed; the tree
// also as a tar for the comparison.
void MakePackage() {
    static bool made = false;
    if (made) return;
    made = true;
    fs::create_directories(Card());
    fs::create_directories(Host("ResidentFlash"));  // the flash volume the records go to
    wce::UnmountVolume(u"SDMMC");
    wce::MountVolume(u"SDMMC", Card());
    const std::string src = Card() + "/BenchSrc";
    fs::remove_all(src);
    std::vector<char> bytes(kFileBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
    for (int f = 0; f < kFiles; ++f) {
        const std::string folder = src + "/Bench/d" + std::to_string(f / 50);
        fs::create_directories(folder);
        bytes[0] = static_cast<char>(f);
        std::ofstream(folder + "/f" + std::to_string(f) + ".bin", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    CUpdateEncoder enc(Ctx());
    enc.StartMainHeader();
    enc.BackUpStart(u"\\SDMMC\\BenchSrc");
    std::system(("tar -C '" + src + "' -cf '" + wce::SystemDir() + "/bench.tar' Bench").c_str());
    fs::remove_all(src);
    const std::string key = wce::SystemDir() + "/bench_key.pem";
    std::system(("openssl genpkey -algorithm ed25519 -out '" + key + "' 2>/dev/null && openssl pkey -in '" + key +
                 "' -pubout -out '" + key + ".pub' 2>/dev/null")
                    .c_str());
    wce::AddTrustedKey(Read(key + ".pub"), nullptr);
    wce::SignHostFile(Read(key), Card() + "/DeviceUpdate.dat", u"\\SDMMC\\DeviceUpdate.dat", true);
}

void BM_PackageCheck(benchmark::State& state) {
    MakePackage();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        bool trusted = false;
        state.SetIterationTime(Seconds([&] {
            MakeCRC(kPackagePath, kMainHeaderSize, &sum);
            trusted = wce::IsTrustedCardData(kPackagePath.data());
        }));
        if (!trusted) state.SkipWithError("the package's signature did not verify");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_PackageCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sha256sum(benchmark::State& state) {
    MakePackage();
    const std::string cmd = "sha256sum '" + Card() + "/DeviceUpdate.dat' >/dev/null";
    for (auto _ : state) state.SetIterationTime(Seconds([&] { std::system(cmd.c_str()); }));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_Sha256sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PackageInstall(benchmark::State& state) {
    MakePackage();
    // As an update installs: every byte read is hashed against the digest the check verified.
    std::array<std::uint8_t, 32> digest{};
    if (!wce::IsTrustedCardData(kPackagePath.data(), &digest)) state.SkipWithError("the package is not signed");
    Ctx().packageDigest = digest;
    for (auto _ : state) {
        fs::remove_all(Host("ResidentFlash/Bench"));
        // As an update writes them: into the flash store's staging slot, opened by the format step
        // before and dropped here after; `sync` stands for the commit's flush of the file system.
        if (wce::dev::OpenFlashSlot() != ERROR_SUCCESS) state.SkipWithError("no staging slot");
        DWORD r = 0;
        state.SetIterationTime(Seconds([&] {
            CUpdateDecoder dec(Ctx());
            r = dec.SetUpdateFile();
            std::system("sync");
        }));
        wce::dev::EndFlashTransaction();
        if (r != 0) state.SkipWithError("the records were not written");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_PackageInstall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TarExtractSync(benchmark::State& state) {
    MakePackage();
    const std::string out = wce::SystemDir() + "/tar-out";
    const std::string cmd = "tar -C '" + out + "' -xf '" + wce::SystemDir() + "/bench.tar' && sync";
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        state.SetIterationTime(Seconds([&] { std::system(cmd.c_str()); }));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_TarExtractSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Never a device of the user's (DEVICE_ROOT, or ./build/device): the bench mounts its own card.
    std::string dir = (fs::temp_directory_path() / "hu-bench-update-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    ::setenv("DEVICE_ROOT", dir.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wce::UnmountVolume(u"SDMMC");
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
