// The vehicle log's own memory while it is shown: OdolinePlus.exe started as on the device (in a
// root of its own with the skin, the texts and a card of records), every section and tab opened,
// then its private pages (USS, goal at most 16 MB), its share of the shared ones (PSS) and the part
// that is heap. This process draws nothing itself, so no picture of the program's is shared with it.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "vehiclelog/data/records.h"

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalMb = 16.0;
constexpr const char16_t* kProgram = u"\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe";

// What the program's folder holds on the device, from the build's image.
bool InstallProgram(const fs::path& image, const fs::path& root) {
    const fs::path from = image / "ResidentFlash/OdolinePlus";
    if (!fs::exists(from / "OdolinePlus.exe") || !fs::exists(from / "RES")) return false;
    fs::create_directories(root / "ResidentFlash/OdolinePlus");
    fs::copy(from, root / "ResidentFlash/OdolinePlus", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* dll : {"Spinres.dll", "VxSipDll.dll"})
        if (fs::exists(image / "ResidentFlash" / dll)) fs::copy_file(image / "ResidentFlash" / dll, root / "ResidentFlash" / dll);
    fs::create_directories(root / "ResidentFlash/VxRestore/OdolinePlusData");
    return true;
}

template <typename T>
void Write(const fs::path& file, const std::vector<T>& records) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size() * sizeof(T)));
}

// A card of two years of use: the vehicle, items, a refuelling a week, replacements and expenses.
void WriteCard(const fs::path& root) {
    const fs::path data = root / "OdolinePlusData";
    fs::create_directories(data);
    IDataItem info = vlog::NewIDataItem();
    info.yearMonth = 202103;
    info.fuelType = 0;
    info.efficiency = 12.5f;
    std::memcpy(info.name, u"소나타", 8);
    Write(data / "I.DAT", std::vector<IDataItem>{info});
    std::vector<CDataItem> items;
    for (int c = 0; c <= 8; ++c) items.push_back(CDataItem{c, 10000 + 5000 * c});
    Write(data / "C.DAT", items);
    std::vector<FDataItem> fuel;
    std::vector<MDataItem> expenses;
    std::vector<RDataItem> repl;
    std::uint32_t km = 20000;
    for (std::uint32_t k = 0; k < 104; ++k) {
        const std::uint32_t date = (2024 + k / 52) * 10000 + (k % 52 / 5 + 1) * 100 + (k % 5) * 5 + 1;
        km += 350;
        FDataItem f = vlog::EmptyFDataItem();
        f.id = k + 1;
        f.date = date;
        f.amount = 60000;
        f.unitPrice = 1700;
        f.litres = 35.3f;
        f.odometer = km;
        fuel.push_back(f);
        MDataItem m = vlog::EmptyMDataItem();
        m.id = k + 1;
        m.date = date;
        m.amount = 2500;
        std::memcpy(m.category, u"통행료", 8);
        expenses.push_back(m);
        if (k % 8 == 0) {
            RDataItem r = vlog::EmptyRDataItem();
            r.id = k / 8 + 1;
            r.date = date;
            r.code = static_cast<std::int32_t>(k / 8 % 9);
            r.cost = 50000;
            r.odometer = km;
            r.nextDue = km + 10000;
            repl.push_back(r);
        }
    }
    Write(data / "F.DAT", fuel);
    Write(data / "M.DAT", expenses);
    Write(data / "R.DAT", repl);
    const std::uint32_t mileage = km;
    Write(root / "ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT", std::vector<std::uint32_t>{mileage});
}

// Waits until the composed screen stays the same for 100 ms (the page drawn and shown).
void Settle() {
    std::vector<std::uint16_t> a, b;
    const auto end = Clock::now() + std::chrono::seconds(30);
    wce::wm::ReadScreen(false, &a);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wce::wm::ReadScreen(false, &b);
        if (a == b) return;
        a.swap(b);
    }
}

struct Memory {
    double uss = 0, pss = 0, heap = 0;  // MB
};

// The process's private pages, its proportional share, and its heap ([heap] and anonymous private
// mappings, which large allocations take).
Memory Measure(DWORD pid) {
    Memory m;
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream roll(base + "/smaps_rollup");
    for (std::string line; std::getline(roll, line);) {
        const double kb = line.find(':') != std::string::npos ? std::atof(line.c_str() + line.find(':') + 1) : 0;
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0) m.uss += kb / 1024.0;
        if (line.rfind("Pss:", 0) == 0) m.pss += kb / 1024.0;
    }
    std::ifstream smaps(base + "/smaps");
    bool heap = false;
    for (std::string line; std::getline(smaps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
            line.find(':') > line.find(' ')) {
            // A mapping's header: the heap, or an anonymous private one (no path).
            std::vector<std::string> f;
            for (std::size_t at = 0; at < line.size();) {
                const std::size_t sp = line.find(' ', at);
                const std::string w = line.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
                if (!w.empty()) f.push_back(w);
                if (sp == std::string::npos) break;
                at = sp + 1;
            }
            heap = (f.size() >= 6 && f[5] == "[heap]") || (f.size() == 5 && f[1].size() == 4 && f[1][3] == 'p');
        } else if (heap && (line.rfind("Private_Dirty:", 0) == 0 || line.rfind("Private_Clean:", 0) == 0)) {
            m.heap += std::atof(line.c_str() + line.find(':') + 1) / 1024.0;
        }
    }
    return m;
}

// The program started as the launcher starts it, every section and tab opened (bottom bar 2001-2006,
// tabs 2007-2013), back on the dashboard; its memory then; closed. The first start decodes the
// pictures (the device's decoded-picture cache is empty), the second finds them decoded.
void BM_ShownOwnMemory(benchmark::State& state) {
    Memory first, last;
    int runs = 0;
    for (auto _ : state) {
        PROCESS_INFORMATION pi{};
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!CreateProcessW(kProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            state.SkipWithError("OdolinePlus.exe does not start");
            return;
        }
        HWND w = nullptr;
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!(w = FindWindowW(nullptr, u"ODOLINEPLUS")) && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!w) {
            TerminateProcess(pi.hProcess, 1);
            state.SkipWithError("no window");
            return;
        }
        Settle();
        for (int id : {2003, 2012, 2013, 2004, 2010, 2011, 2005, 2007, 2008, 2009, 2006, 2010, 2011, 2001, 2002}) {
            SendMessageW(w, WM_COMMAND, static_cast<WPARAM>(id), 0);
            Settle();
        }
        last = Measure(pi.dwProcessId);
        if (runs++ == 0) first = last;
        PostMessageW(w, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    state.counters["first_uss_MB"] = first.uss;
    state.counters["first_heap_MB"] = first.heap;
    state.counters["uss_MB"] = last.uss;
    state.counters["pss_MB"] = last.pss;
    state.counters["heap_MB"] = last.heap;
    state.counters["vs_goal"] = std::max(first.uss, last.uss) / kGoalMb;
}
BENCHMARK(BM_ShownOwnMemory)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    const fs::path image = fs::path(self).parent_path().parent_path() / "image";
    std::string root = (fs::temp_directory_path() / "hu-bench-odoline-mem-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    if (!InstallProgram(image, root)) {
        std::fprintf(stderr, "bench_odoline_memory: no vehicle log in %s (build OdolinePlus, device_skin)\n",
                     image.c_str());
        return 1;
    }
    WriteCard(root);
    std::string err;
    int serverPid = 0;
    if (!wce::wm::StartServer("headless", &err, &serverPid)) {
        std::fprintf(stderr, "bench_odoline_memory: %s\n", err.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wce::wm::StopServer();
    int status;
    ::waitpid(serverPid, &status, 0);
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
