// Fuzz target: the vehicle-log record-file readers (C, R, F, M, I, MILE, SpareInfo) and the INI reader.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/sync.h"
#include "vehiclelog/data/stores.h"
#include "vehiclelog/data/texttable.h"
#include "vehiclelog/services/spareinfo.h"

namespace {

// Truncating drops whatever a longer earlier input left, so the file holds exactly these bytes.
// The stream creates no folders and its failure goes unnoticed, so the folder in rel must already
// exist.
void Put(const std::string& rel, const std::uint8_t* data, std::size_t size) {
    std::ofstream f(wce::DeviceRoot() + "/" + rel, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Items and mileage for the reminder reader, independent of the files.
struct Source : IMaintenanceSource {
    std::uint32_t km = 0;
    BOOL Mileage(std::uint32_t* out) override {
        *out = km;
        return TRUE;
    }
    DWORD ItemCount() override { return 32; }
    // Any k is answered, with itself as the code; all items share base 1000 and interval 1000, so
    // only the mileage varies between inputs.
    BOOL ItemAt(DWORD k, DWORD* code, int* interval, DWORD* base) override {
        *code = k;
        *interval = 1000;
        *base = 1000;
        return TRUE;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A root already named in the environment is used as it stands and is not removed at exit.
    if (!getenv("DEVICE_ROOT")) {
        // Static because the exit handler, which captures nothing, still reads it after this
        // function has returned.
        static std::string root = (std::filesystem::temp_directory_path() / "hu-fuzz-vlog").string();
        std::filesystem::create_directories(root);
        setenv("DEVICE_ROOT", root.c_str(), 1);
        // The layer's statics must exist before the handler is registered, so that they outlive it.
        wce::DeviceRoot();
        CloseHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        std::atexit([] {  // the root and its kernel region go when the run ends
            wce::kernel::DestroyAll();
            std::error_code ec;
            // The error_code form reports failure without throwing; an exception leaving an exit
            // handler would end in std::terminate.
            std::filesystem::remove_all(root, ec);
        });
    }
    std::filesystem::create_directories(wce::DeviceRoot() + "/OdolinePlusData");
    std::filesystem::create_directories(wce::DeviceRoot() + "/ResidentFlash/VxRestore/OdolinePlusData");
    vlog::LoadSdFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every reader gets the same bytes, each under its own file name.
    for (const char* name : {"C.DAT", "R.DAT", "F.DAT", "M.DAT", "I.DAT"}) Put(std::string("OdolinePlusData/") + name, data, size);
    Put("ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT", data, size);
    Put("ResidentFlash/VxRestore/OdolinePlusData/SpareInfo.dat", data, size);
    Put("fuzz.ini", data, size);

    CCDataList c;
    c.Load();
    c.FindByCode(3);
    CRDataList r;
    r.Load();
    r.FindByCode(1);
    // The list may be empty after loading, and then there is no newest record to take an id from.
    if (r.Count()) r.PrevOdometer(r.GetNewest(0).id);
    CFDataList f;
    f.Load();
    f.MonthEfficiency(2024, 1);
    f.EfficiencyAround(2024, 2);
    CMDataList m;
    m.Load();
    std::int32_t a[31], b[31];
    m.MonthDaySums(2024, 1, a, b, u"toll");
    CIData i;
    i.Load();
    CMileData mile;
    mile.Load();
    Source src;
    // Mileage follows the input's length: 27 bytes give 999, just under the items' base of 1000,
    // and 28 give 1036.
    src.km = size * 37;
    COdolinePlus_Deamon_SpareinfoData spare;
    spare.Check(src);
    char16_t buf[64];
    ReadIniString(u"TXT", u"1", u"", buf, 64, u"\\fuzz.ini");
    return 0;
}
