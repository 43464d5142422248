// devicectl update pack SRC --version TEXT [--no-os] [--key K.pem]: writes a signed update package
// onto the storage card: the host folder SRC stands for "\ResidentFlash" (the package's file records),
// beside it the built update program and library with their signatures.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/devices/trust/trust.h"
#include "tools/devicectl/command.h"
#include "update/app/UpdateDecoder.h"
#include "update/app/UpdateEncoder.h"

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

int Fail(const char* what, unsigned code = 0) {
    std::fprintf(stderr, "devicectl: update pack: %s", what);
    if (code) std::fprintf(stderr, " (0x%08X)", code);
    std::fprintf(stderr, "\n");
    return 1;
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

}  // namespace

DEVICECTL_COMMAND(update, "update",
                  "update pack SRC --version TEXT [--no-os] [--key K.pem]  a signed update package of SRC on the card") {
    std::string src, version, key = devicectl::DevSigningKeyPath();
    bool noOs = false;
    if (args.empty() || args[0] != "pack") {
        std::fprintf(stderr, "usage: devicectl update pack SRC --version TEXT [--no-os] [--key K.pem]\n");
        return 2;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--version" && i + 1 < args.size()) {
            version = args[++i];
        } else if (args[i] == "--key" && i + 1 < args.size()) {
            key = args[++i];
        } else if (args[i] == "--no-os") {
            noOs = true;
        } else if (src.empty() && args[i].rfind("--", 0) != 0) {
            src = args[i];
        } else {
            src.clear();
            break;
        }
    }
    if (src.empty() || version.empty() || version.size() > 253) {
        std::fprintf(stderr, "usage: devicectl update pack SRC --version TEXT (at most 253 characters) [--no-os] "
                             "[--key K.pem]\n");
        return 2;
    }
    // The OS part is read from the boot area by the library on the device; this tool packs files only.
    if (!noOs) return Fail("only packages without OS part (--no-os) can be written on the host");
    std::string pem;
    if (key.empty() || !devicectl::ReadText(key, &pem)) return Fail("cannot read the signing key");
    std::error_code ec;
    const std::string source = fs::absolute(src, ec).lexically_normal().string();
    if (!fs::is_directory(source)) return Fail("SRC is not a folder");

    hu::update::UpdateContext ctx;
    ctx.productVersion = hu::update::GetProductVersion();
    ctx.packageVersion = version;
    ctx.micomSearch = [](char*) { return FALSE; };
    // As on the device, the restore folder travels in the data backup, not in the package.
    ctx.m_arrRestoreFolder = {std::u16string(kSourceFolder) + u"\\VxRestore"};
    std::string staging;
    if (wce::MapPath(kSourceFolder, wce::PathMust::ParentExist, &staging) != ERROR_SUCCESS) return Fail("no card");
    fs::remove_all(staging, ec);
    fs::copy(source, staging, fs::copy_options::recursive, ec);
    if (ec) {
        fs::remove_all(staging, ec);
        return Fail("cannot copy SRC onto the card");
    }
    hu::update::CUpdateEncoder enc(ctx);
    DWORD r = enc.StartMainHeader();
    if (r == 0) r = enc.BackUpStart(kSourceFolder);
    fs::remove_all(staging, ec);
    if (r != 0) return Fail("the package could not be written", r);

    std::string ini;
    if (wce::MapPath(u"\\SDMMC\\VxUpdate.ini", wce::PathMust::ParentExist, &ini) != ERROR_SUCCESS)
        return Fail("no card");
    std::ofstream(ini, std::ios::binary) << "N_OS_UPDATE]1\r\n";
    if (!PutSigned(pem, "", u"\\SDMMC\\DeviceUpdate.dat", u"\\SDMMC\\DeviceUpdate.dat", true))
        return Fail("cannot sign the package");
    // The program is started from the card; the library is loaded from the object store's root, where
    // the program copies it with its signature.
    if (!PutSigned(pem, HU_DEVICE_UPDATE_EXE, u"\\SDMMC\\DeviceUpdate.exe", u"\\SDMMC\\DeviceUpdate.exe", false) ||
        !PutSigned(pem, HU_VXUPDATE_DLL, u"\\SDMMC\\VxUpdate.dll", u"\\VxUpdate.dll", false))
        return Fail("cannot put the update program and library on the card (are they built?)");
    std::printf("update package %s of %s on the card\n", version.c_str(), source.c_str());
    return 0;
}
