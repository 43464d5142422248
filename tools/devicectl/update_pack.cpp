// devicectl update pack SRC CARD --version TEXT [--project TEXT] [--no-os] [--micom FILE] [--key K.pem]:
// writes a signed update package onto the storage card folder CARD: the host folder SRC stands for
// "\ResidentFlash" (the package's file records), the OS part is the device's boot area as the update
// library's BackupOS reads it, and beside the package the built update program and library with
// their signatures.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/find.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/devices/device_host.h"
#include "platform/devices/trust/trust.h"
#include "tools/devicectl/boot_ready.h"
#include "tools/devicectl/command.h"
#include "update/app/UpdateDecoder.h"
#include "update/app/UpdateEncoder.h"
#include "update/lib/UpdateRecords.h"
#include "update/lib/VxUpdate.h"

#ifndef HU_DEVICE_UPDATE_EXE
#define HU_DEVICE_UPDATE_EXE ""
#endif
#ifndef HU_VXUPDATE_DLL
#define HU_VXUPDATE_DLL ""
#endif

namespace devicectl {
std::string DevSigningKeyPath();
bool ReadText(const std::string& path, std::string* out);
}  // namespace devicectl

namespace {

namespace fs = std::filesystem;

// SRC is copied to this card folder while the package is written, and removed afterwards.
constexpr char16_t kSourceFolder[] = u"\\SDMMC\\VxPackSource";
constexpr char16_t kCard[] = u"SDMMC";

int Fail(const char* what, unsigned code = 0) {
    std::fprintf(stderr, "devicectl: update pack: %s", what);
    if (code) std::fprintf(stderr, " (0x%08X)", code);
    std::fprintf(stderr, "\n");
    return 1;
}

int Usage() {
    std::fprintf(stderr, "usage: devicectl update pack SRC CARD --version TEXT (at most 253 characters) "
                         "[--project TEXT] [--no-os] [--micom FILE] [--key K.pem]\n");
    return 2;
}

// Copies a built file onto the card and signs it for the path it is started or loaded from.
bool PutSigned(const std::string& pem, const std::string& from, const std::u16string& card, const std::u16string& as,
               bool data) {
    std::string host;
    if (wce::MapPath(card, wce::PathMust::ParentExist, &host) != ERROR_SUCCESS) return false;
    std::error_code ec;
    if (!from.empty() && !fs::copy_file(from, host, fs::copy_options::overwrite_existing, ec)) return false;
    return wce::SignHostFile(pem, host, as, data) == ERROR_SUCCESS;
}

// The folder CARD as "\SDMMC" while the package is written: the inserted card when it is CARD;
// otherwise, while no device runs, CARD is inserted for the time being and the earlier card (or
// none) put back afterwards. A running device's card is not changed behind its programs' back.
class CardScope {
public:
    bool Enter(const std::string& card, std::string* why) {
        std::string folder;
        bool readOnly = false;
        std::error_code ec;
        if (wce::MountedVolumeFolder(kCard, &folder, &readOnly) >= 0) {
            if (fs::equivalent(folder, card, ec)) {
                if (readOnly) *why = "the card is locked (read-only)";
                return !readOnly;
            }
            previous_ = folder;
            previousReadOnly_ = readOnly;
            previousFree_ = wce::VolumeFreeFigure(folder);
        }
        if (wce::dev::DeviceHostRunning()) {
            *why = "CARD is not the running device's card (devicectl card in CARD first)";
            return false;
        }
        if (wce::MountVolume(kCard, card, why) != ERROR_SUCCESS) return false;
        swapped_ = true;
        return true;
    }
    ~CardScope() {
        if (!swapped_) return;
        wce::UnmountVolume(kCard);
        if (!previous_.empty()) wce::MountVolume(kCard, previous_, nullptr, previousReadOnly_, previousFree_);
    }

private:
    bool swapped_ = false;
    std::string previous_;
    bool previousReadOnly_ = false;
    std::uint64_t previousFree_ = wce::kNoFreeFigure;
};

// The library's BackupOS, as the update program calls it: the OS part from the boot area into
// "\SDMMC\VxUpdate.dat".
DWORD BackupOSThroughLibrary() {
    void* lib = ::dlopen(HU_VXUPDATE_DLL, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        OutputDebugStringW(wce::FromUtf8(std::string("devicectl: update pack: cannot load ") + HU_VXUPDATE_DLL + ": " +
                                         ::dlerror() + "\r\n")
                               .c_str());
        return UPDATE_E_FAIL;
    }
    auto backup = reinterpret_cast<PFN_BackupOS>(::dlsym(lib, "BackupOS"));
    const DWORD r = backup ? backup(static_cast<int>(hu::update::kMainHeaderSize)) : UPDATE_E_FAIL;
    ::dlclose(lib);
    return r;
}

bool HostPath(const std::u16string& device, std::string* host) {
    return wce::MapPath(device, wce::PathMust::ParentExist, host) == ERROR_SUCCESS;
}

void RemoveCardFile(const char16_t* device) {
    std::string host;
    std::error_code ec;
    if (HostPath(device, &host)) fs::remove(host, ec);
}

}  // namespace

DEVICECTL_COMMAND(update, "update",
                  "update pack SRC CARD --version TEXT [--project TEXT] [--no-os] [--micom FILE] [--key K.pem]  "
                  "a signed update package of SRC on the card folder CARD") {
    std::string src, card, version, project, micom, key = devicectl::DevSigningKeyPath();
    bool noOs = false;
    if (args.empty() || args[0] != "pack") return Usage();
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--version" && i + 1 < args.size()) {
            version = args[++i];
        } else if (args[i] == "--project" && i + 1 < args.size()) {
            project = args[++i];
        } else if (args[i] == "--micom" && i + 1 < args.size()) {
            micom = args[++i];
        } else if (args[i] == "--key" && i + 1 < args.size()) {
            key = args[++i];
        } else if (args[i] == "--no-os") {
            noOs = true;
        } else if (args[i].rfind("--", 0) != 0 && (src.empty() || card.empty())) {
            (src.empty() ? src : card) = args[i];
        } else {
            return Usage();
        }
    }
    if (src.empty() || card.empty() || version.empty() || version.size() > 253 || project.size() > 253) return Usage();
    // The update program finds the firmware by this name in "\ResidentFlash" (its version follows
    // "MicomFirmware0").
    const std::string micomName = micom.empty() ? "" : fs::path(micom).filename().string();
    if (!micom.empty()) {
        std::u16string upper = wce::FromUtf8(micomName);
        for (auto& c : upper) c = (c >= u'a' && c <= u'z') ? c - 32 : c;
        if (upper.rfind(u"MICOMFIRMWARE", 0) != 0 || upper.size() < 17 || upper.substr(upper.size() - 4) != u".HEX")
            return Fail("the firmware file must be named MicomFirmware0NNN.hex");
        if (!fs::is_regular_file(micom)) return Fail("cannot read the firmware file");
    }
    // The update library reports every record it writes: those lines go to devicectl's own log
    // (devicectl log devicectl), the terminal gets the outcome.
    wce::SetDebugToStderr(false);
    std::string pem;
    if (key.empty() || !devicectl::ReadText(key, &pem)) return Fail("cannot read the signing key");
    std::error_code ec;
    const std::string source = fs::absolute(src, ec).lexically_normal().string();
    if (!fs::is_directory(source)) return Fail("SRC is not a folder");
    const std::string cardFolder = fs::absolute(card, ec).lexically_normal().string();
    if (!fs::is_directory(cardFolder)) return Fail("CARD is not a folder");
    CardScope scope;
    std::string why;
    if (!scope.Enter(cardFolder, &why)) return Fail(("cannot use CARD as the card: " + why).c_str());

    hu::update::UpdateContext ctx;
    ctx.productVersion = project.empty() ? hu::update::GetProductVersion() : wce::FromUtf8(project);
    ctx.packageVersion = version;
    // As on the device, the restore folder travels in the data backup, not in the package.
    ctx.m_arrRestoreFolder = {std::u16string(kSourceFolder) + u"\\VxRestore"};
    // The firmware the package carries: the one given, else the first of the source's own.
    ctx.micomSearch = [&micomName](char* name) -> BOOL {
        std::string found = micomName;
        if (found.empty()) {
            WIN32_FIND_DATAW fd;
            HANDLE h = FindFirstFileW((std::u16string(kSourceFolder) + u"\\MicomFirmware*.hex").c_str(), &fd);
            if (h == INVALID_HANDLE_VALUE) return FALSE;
            found = wce::ToUtf8(fd.cFileName);
            FindClose(h);
        }
        if (found.size() >= hu::update::kTextField) return FALSE;
        std::memset(name, 0, hu::update::kTextField);
        std::memcpy(name, found.data(), found.size());
        return TRUE;
    };
    std::string staging;
    if (!HostPath(kSourceFolder, &staging)) return Fail("no card");
    fs::remove_all(staging, ec);
    fs::copy(source, staging, fs::copy_options::recursive, ec);
    if (!ec && !micom.empty()) fs::copy_file(micom, fs::path(staging) / micomName, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove_all(staging, ec);
        return Fail("cannot copy SRC onto the card");
    }
    hu::update::CUpdateEncoder enc(ctx);
    DWORD r = 0;
    bool osRead = true;
    {
        // The writer's and the library's debug lines go to the log (devicectl log devicectl) only.
        devicectl::ConsoleQuiet quiet(true);
        r = enc.StartMainHeader();
        if (r == 0 && !noOs) {
            r = BackupOSThroughLibrary();
            osRead = r == 0;
        }
        if (r == 0) r = enc.BackUpStart(kSourceFolder);
    }
    if (!osRead) {
        fs::remove_all(staging, ec);
        RemoveCardFile(u"\\SDMMC\\VxUpdate.dat");
        return Fail("cannot read the OS part from the boot area (is the device root initialised?)", r);
    }
    fs::remove_all(staging, ec);
    RemoveCardFile(u"\\SDMMC\\VxUpdate.dat");
    if (r != 0) return Fail("the package could not be written (its steps: devicectl log devicectl)", r);

    // Without an OS part the update program must not look for one.
    std::string ini;
    if (!HostPath(u"\\SDMMC\\VxUpdate.ini", &ini)) return Fail("no card");
    if (noOs)
        std::ofstream(ini, std::ios::binary) << "N_OS_UPDATE]1\r\n";
    else
        fs::remove(ini, ec);
    if (!PutSigned(pem, "", u"\\SDMMC\\DeviceUpdate.dat", u"\\SDMMC\\DeviceUpdate.dat", true))
        return Fail("cannot sign the package");
    // The program is started from the card; the library is loaded from the object store's root, where
    // the program copies it with its signature.
    if (!PutSigned(pem, HU_DEVICE_UPDATE_EXE, u"\\SDMMC\\DeviceUpdate.exe", u"\\SDMMC\\DeviceUpdate.exe", false) ||
        !PutSigned(pem, HU_VXUPDATE_DLL, u"\\SDMMC\\VxUpdate.dll", u"\\VxUpdate.dll", false))
        return Fail("cannot put the update program and library on the card (are they built?)");
    std::printf("update package %s of %s on %s%s%s%s\n", version.c_str(), source.c_str(), cardFolder.c_str(),
                noOs ? "" : ", with the OS part", micom.empty() ? "" : ", firmware ", micomName.c_str());
    return 0;
}
