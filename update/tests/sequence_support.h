// Shared set-up of the update program's in-process tests: a seeded device root (flash store, card,
// old system), signed packages built from a new system, and the library behind a stand-in that can
// fail any of its exports.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/ipc/update_record.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/devices/flash_slot.h"
#include "platform/devices/flash_store.h"
#include "platform/devices/trust/tests/test_keys.h"
#include "platform/devices/trust/trust.h"
#include "platform/windowing/tests/support.h"
#include "update/app/MainFrame.h"
#include "update/app/OSUpdate.h"
#include "update/app/UpdateApp.h"
#include "update/app/UpdateEncoder.h"
#include "update/app/UpdateFiles.h"
#include "update/lib/BootAreaImage.h"
#include "update/lib/UpdateRecords.h"
#include "update/lib/VxUpdate.h"

namespace useq {

namespace fs = std::filesystem;
using namespace hu::update;
using Files = std::map<std::string, std::string>;  // relative path -> content ("/" a folder)

inline fs::path Root() { return fs::path(wce::DeviceRoot()); }
inline fs::path Card() { return fs::path(wce::SystemDir()) / "cards" / "sdmmc"; }
inline fs::path Flash() { return Root() / "ResidentFlash"; }

inline void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}
inline std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline Files Tree(const fs::path& base) {
    Files out;
    if (!fs::exists(base)) return out;
    for (auto& e : fs::recursive_directory_iterator(base))
        out[fs::relative(e.path(), base).string()] = e.is_directory() ? "/" : Read(e.path());
    return out;
}
inline void Seed(const fs::path& base, const Files& files) {
    fs::remove_all(base);
    fs::create_directories(base);
    for (auto& [rel, content] : files) {
        if (content == "/")
            fs::create_directories(base / rel);
        else
            Write(base / rel, content);
    }
}

// "\SDMMC\Update.sys": the decimal text of the kept code (UTF-16); empty when there is none.
inline std::string UpdateSys() {
    const std::string raw = Read(Card() / "Update.sys");
    std::string text;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) text += raw[i];
    return text;
}
inline std::string Code(DWORD code) { return code ? std::to_string(static_cast<int>(code)) : std::string(); }

// The system a device holds before the update, and the one its package brings.
inline Files OldSystem() {
    return {{"VersionVx.txt", "1.0.24"},       {"Launcher", "/"},          {"Launcher/Launcher.exe", "old launcher"},
            {"old.txt", "only in the old one"}, {"VxRestore", "/"},         {"VxRestore/keep.dat", "kept across"},
            {"tpytn.bin", "traffic data"}};
}
inline Files NewSystem() {
    return {{"VersionVx.txt", "2.0.0"}, {"Launcher", "/"}, {"Launcher/Launcher.exe", "new launcher"},
            {"new.txt", "only in the new one"}};
}

// The stand-in library and its controls.
struct FaultLib {
    FaultLib() {
        fs::create_directories(Root() / "Windows");
        fs::copy_file(HU_FATUTIL, Root() / "Windows/Fatutil.DLL", fs::copy_options::skip_existing);
        fs::copy_file(HU_VXUPDATE, Root() / "VxUpdateReal.dll", fs::copy_options::skip_existing);
        fs::copy_file(HU_VXFAULTS, Root() / "VxUpdateFaults.dll", fs::copy_options::skip_existing);
        h = LoadLibraryW(u"\\VxUpdateFaults.dll");
        set = reinterpret_cast<void (*)(const char*, DWORD)>(GetProcAddressW(h, u"VxFaultSet"));
        hook = reinterpret_cast<void (*)(const char*, void (*)())>(GetProcAddressW(h, u"VxFaultHook"));
        clear = reinterpret_cast<void (*)()>(GetProcAddressW(h, u"VxFaultClear"));
        calls = reinterpret_cast<unsigned (*)(const char*)>(GetProcAddressW(h, u"VxFaultCalls"));
    }
    template <class F>
    F Get(const char16_t* name) {
        return reinterpret_cast<F>(GetProcAddressW(h, name));
    }
    HMODULE h = nullptr;
    void (*set)(const char*, DWORD) = nullptr;
    void (*hook)(const char*, void (*)()) = nullptr;
    void (*clear)() = nullptr;
    unsigned (*calls)(const char*) = nullptr;
};

// Offsets of the package's file records.
inline std::vector<std::size_t> RecordOffsets(const std::string& pkg) {
    std::vector<std::size_t> out;
    UpdateMainHeader h;
    std::memcpy(&h, pkg.data(), sizeof h);
    std::size_t at = h.dwHeaderSize + h.dwOSSize;
    for (std::uint32_t i = 0; i < h.dwFileCount && at + sizeof(UpdateFileHeader) <= pkg.size(); ++i) {
        UpdateFileHeader f;
        std::memcpy(&f, pkg.data() + at, sizeof f);
        out.push_back(at);
        at += f.dwHeaderSize + (f.byType == kTypeFile ? f.dwDataSize : 0);
    }
    return out;
}
inline UpdateMainHeader* Head(std::string& pkg) { return reinterpret_cast<UpdateMainHeader*>(pkg.data()); }
// The file records' sum in the head made to fit the records again.
inline void FixAppSum(std::string& pkg) {
    UpdateMainHeader* h = Head(pkg);
    const std::size_t at = h->dwHeaderSize + h->dwOSSize;
    h->wAppCheckSum = Fold16(WordSumOf(pkg.data() + at, pkg.size() - at));
}

class UpdateRoot : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        RegisterUpdateResources();
        key = new trusttest::KeyPair(trusttest::MakeKey());
        std::string fp;
        ASSERT_EQ(wce::AddTrustedKey(key->pub, &fp), 0u);
        lib = new FaultLib;
        // The remote-control event the lock clears and the unlock sets again, as the device has it.
        remocon = CreateEventW(nullptr, TRUE, TRUE, u"EVENT_NAME_REMOCON_ENABLE");
    }
    static void TearDownTestSuite() {
        CloseHandle(remocon);
        delete lib;
        lib = nullptr;
        delete key;
        key = nullptr;
        wmtest::ServerSuite::TearDownTestSuite();
    }

    void SetUp() override {
        ASSERT_NE(lib->h, nullptr);
        lib->clear();
        lib->set("ResetDevice", UPDATE_E_FAIL);  // the done window's countdown restarts nothing here
        SetUpdateLibrary(lib->h);
        wce::dev::FinishFlashSwitchAtBoot();
        fs::remove_all(wce::dev::FlashDir());
        for (const char* v : {"ResidentFlash", "DataFlash", "TempDataFlash"}) Seed(Root() / v, {});
        fs::remove(fs::path(wce::SystemDir()) / "memdiv");  // the memory division's defaults
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, hu::ipc::kUpdateKey);  // no package installed yet
        wce::UnmountVolume(u"SDMMC");
        fs::remove_all(Card());
        fs::create_directories(Card());
        ASSERT_EQ(wce::MountVolume(u"SDMMC", Card().string()), ERROR_SUCCESS);
        for (auto& image : MakeBootArea("1.0.24"))
            ASSERT_EQ(wce::dev::WriteBootSectors(image.start, static_cast<DWORD>(image.data.size() / kSectorBytes),
                                                 image.data.data()),
                      0u);
        auto& app = UpdateApp();
        app.m_bStoreCopyOK = TRUE;
        app.m_bStartDemoLauncher = FALSE;
        app.m_bStartRecoveryAgent = FALSE;
        app.m_nStorePages = 0;
    }
    void TearDown() override {
        if (frame && ::IsWindow(hwnd)) ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
        SetUpdateLibrary(nullptr);
        wce::UnmountVolume(u"SDMMC");
    }

    // Builds "\SDMMC\DeviceUpdate.dat" of the OS in the flash store and the files of `system`, has
    // `patch` change it, signs it, and leaves the old system in the flash.
    static void Pack(const Files& system, const std::function<void(std::string&)>& patch = {}) {
        Seed(Flash(), system);
        UpdateContext ctx;
        ctx.productVersion = GetProductVersion();
        ctx.micomSearch = FindMicomFirmware;
        CUpdateEncoder enc(ctx);
        ASSERT_EQ(enc.StartMainHeader(), 0u);
        ASSERT_EQ(lib->Get<PFN_BackupOS>(u"BackupOS")(static_cast<int>(kMainHeaderSize)), 0u);
        ASSERT_EQ(enc.BackUpStart(u"\\ResidentFlash"), 0u);
        if (patch) {
            std::string pkg = Read(Card() / "DeviceUpdate.dat");
            patch(pkg);
            Write(Card() / "DeviceUpdate.dat", pkg);
        }
        Sign();
        Seed(Flash(), OldSystem());
    }
    static void Sign() {
        ASSERT_EQ(wce::SignHostFile(key->priv, (Card() / "DeviceUpdate.dat").string(), u"\\SDMMC\\DeviceUpdate.dat", true),
                  0u);
    }

    // The frame as the program creates it; the library is the stand-in unless told otherwise.
    void Create(bool library = true) {
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(128, 0xCF8000));
        hwnd = frame->m_hWnd;
        frame->ShowWindow(SW_SHOW);
        SetUpdateLibrary(library ? lib->h : nullptr);
    }
    int Run() {
        const int status = frame->StartUpdateProcess();
        frame->SetUpdateComplete(status);
        return status;
    }
    // Every message this thread posted so far has been handled (its queue keeps their order).
    static void Drain() {
        wmtest::RegisterRecorder(u"UpdateTestRecorder");
        HWND recorder = wmtest::MakeWindow(u"UpdateTestRecorder", u"recorder", WS_POPUP, RECT{0, 0, 10, 10});
        const UINT marker = WM_USER + 91;
        wmtest::ClearLog();
        ::PostMessageW(recorder, marker, 0, 0);
        EXPECT_TRUE(wmtest::PumpUntil([&] { return wmtest::Has(marker, recorder); }));
        ::DestroyWindow(recorder);
    }
    static bool Shown(CWnd& w) { return w.m_hWnd && ::IsWindow(w.m_hWnd) && ::IsWindowVisible(w.m_hWnd); }

    static inline trusttest::KeyPair* key = nullptr;
    static inline FaultLib* lib = nullptr;
    static inline HANDLE remocon = nullptr;
    CMainFrame* frame = nullptr;
    HWND hwnd = nullptr;
};

}  // namespace useq
