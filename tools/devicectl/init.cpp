// devicectl init: creates or refreshes the device root: its folders, the programs, skin, sounds,
// fonts and sample card from the build's image (hard links; copies when the image lies on another
// file system), the registry's defaults and the inserted sample card.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/devices/pnp.h"
#include "platform/registry/registry.h"
#include "tools/devicectl/command.h"

namespace fs = std::filesystem;

namespace devicectl {

std::string SelfPath();

// The sample storage card that `init` and `card in` use when no folder is given.
std::string SampleCardFolder() { return wce::SystemDir() + "/cards/sdmmc"; }
bool InstallDevTrustKey();

bool MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) {
        std::printf("created %s\n", path.c_str());
        return true;
    }
    if (errno == EEXIST) return true;
    std::fprintf(stderr, "devicectl: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

}  // namespace devicectl

namespace {

struct InstallCount {
    int linked = 0, copied = 0, kept = 0, failed = 0;
};

// Puts the image's file at dest: a hard link (a copy across file systems), made beside and renamed
// over what was there, so that a program running from the old file is not disturbed.
bool Install(const fs::path& src, const fs::path& dest, InstallCount* n) {
    struct stat s, d;
    if (::stat(src.c_str(), &s) != 0) return false;
    if (::lstat(dest.c_str(), &d) == 0 && d.st_dev == s.st_dev && d.st_ino == s.st_ino) {
        ++n->kept;
        return true;
    }
    fs::path tmp = dest;
    tmp += ".init-new";
    ::unlink(tmp.c_str());
    bool linked = ::link(src.c_str(), tmp.c_str()) == 0;
    if (!linked) {
        std::error_code ec;
        if (!fs::copy_file(src, tmp, fs::copy_options::overwrite_existing, ec)) {
            std::fprintf(stderr, "devicectl: cannot install %s: %s\n", dest.c_str(), ec.message().c_str());
            return false;
        }
    }
    if (::rename(tmp.c_str(), dest.c_str()) != 0) {
        std::fprintf(stderr, "devicectl: cannot install %s: %s\n", dest.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    ++(linked ? n->linked : n->copied);
    return true;
}

// Mirrors the image's folders and files into the root. Symbolic links in the image are skipped:
// nothing from the image may point outside it.
bool InstallImage(const fs::path& image, const fs::path& root, InstallCount* n) {
    std::error_code ec;
    fs::recursive_directory_iterator it(image, fs::directory_options::none, ec), end;
    if (ec) {
        std::fprintf(stderr, "devicectl: cannot read the image %s: %s\n", image.c_str(), ec.message().c_str());
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            std::fprintf(stderr, "devicectl: reading the image: %s\n", ec.message().c_str());
            return false;
        }
        const fs::path rel = fs::relative(it->path(), image, ec);
        const fs::path dest = root / rel;
        auto st = it->symlink_status(ec);
        if (fs::is_symlink(st)) {
            if (fs::is_directory(it->status(ec))) it.disable_recursion_pending();
            continue;
        }
        if (fs::is_directory(st)) {
            fs::create_directories(dest, ec);
            if (ec) {
                std::fprintf(stderr, "devicectl: cannot create %s: %s\n", dest.c_str(), ec.message().c_str());
                return false;
            }
        } else if (fs::is_regular_file(st)) {
            if (!Install(it->path(), dest, n)) ++n->failed;
        }
    }
    return n->failed == 0;
}

// The build's image beside devicectl: <tree>/bin/devicectl -> <tree>/image.
fs::path DefaultImage() { return fs::path(devicectl::SelfPath()).parent_path().parent_path() / "image"; }

int Usage() {
    std::fprintf(stderr, "usage: devicectl init [--image DIR]\n");
    return 2;
}

}  // namespace

DEVICECTL_COMMAND(init, "init", "init [--image DIR]        create or refresh the device root from the build's image") {
    fs::path image;
    bool given = false;
    if (args.size() == 2 && args[0] == "--image") {
        image = fs::absolute(args[1]);
        given = true;
    } else if (!args.empty()) {
        return Usage();
    } else {
        image = DefaultImage();
    }
    const std::string& root = wce::DeviceRoot();
    std::printf("device root %s\n", root.c_str());
    bool ok = true;
    for (const char* f : {"ResidentFlash", "ResidentFlash/Common", "ResidentFlash/VxRestore", "DataFlash", "Windows",
                          "Temp"})
        ok = devicectl::MakeFolder(root + "/" + f) && ok;
    ok = devicectl::MakeFolder(wce::SystemDir() + "/cards") && ok;
    ok = devicectl::MakeFolder(devicectl::SampleCardFolder()) && ok;
    if (!ok) return 1;
    std::error_code ec;
    if (fs::is_directory(image, ec)) {
        if (wce::HostPathInside(fs::weakly_canonical(image, ec).string(), root) ||
            wce::HostPathInside(root, fs::weakly_canonical(image, ec).string())) {
            std::fprintf(stderr, "devicectl: the image %s and the device root must not lie inside each other\n",
                         image.c_str());
            return 1;
        }
        InstallCount n;
        bool done = InstallImage(image, root, &n);
        std::printf("installed from %s: %d linked, %d copied, %d unchanged%s\n", image.c_str(), n.linked, n.copied,
                    n.kept, n.failed ? ", some failed" : "");
        if (!done) return 1;
    } else if (given) {
        std::fprintf(stderr, "devicectl: no image at %s\n", image.c_str());
        return 1;
    } else {
        std::printf("no build image at %s: the root gets its folders and registry only\n", image.c_str());
    }
    LONG rc = wce::reg::SeedDefaults();
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "devicectl: cannot seed the registry (error %d)\n", static_cast<int>(rc));
        return 1;
    }
    std::printf("registry seeded\n");
    if (!devicectl::InstallDevTrustKey()) return 1;
    if (wce::MountedVolumes().empty()) {
        DWORD err = wce::MountVolume(u"SDMMC", devicectl::SampleCardFolder());
        if (err != ERROR_SUCCESS) {
            std::fprintf(stderr, "devicectl: cannot insert the sample card (error %u)\n", err);
            return 1;
        }
        wce::dev::AnnounceVolume(u"SDMMC", true);
        std::printf("card in: SDMMC -> %s\n", devicectl::SampleCardFolder().c_str());
    } else {
        for (auto& v : wce::MountedVolumes())
            std::printf("mounted: %s -> %s\n", wce::ToUtf8(v.name).c_str(), v.hostFolder.c_str());
    }
    return 0;
}
