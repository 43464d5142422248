// Fuzz target: the device-path normal form, the mapper and the download-target check on arbitrary
// UTF-16 (the input's bytes, little-endian). Whatever is accepted must stay inside its fence, out of
// the layer's own folder, and never name a program or library for a download.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "network/common/peer_check.h"
#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace fs = std::filesystem;

namespace {

std::string g_top;  // the temporary folder holding the root and the folder outside it

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void Put(const std::string& p, const char* data) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

void RemoveTop() {
    std::error_code ec;
    fs::remove_all(g_top, ec);
}

bool ProgramName(std::u16string_view n) {
    if (n.size() < 4) return false;
    std::u16string e(n.substr(n.size() - 4));
    for (auto& c : e)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return e == u".exe" || e == u".dll";
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A root with a program, a library, data, links that stay, leave or loop back, the layer's folder
// and a card kept under it (with a link back to the volumes table).
void MakeRoot() {
    std::string tmpl = (fs::temp_directory_path() / "hu-fuzz-pathmap-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    g_top = tmpl;
    std::atexit(RemoveTop);
    std::string root = g_top + "/root";
    fs::create_directories(root);
    setenv("DEVICE_ROOT", root.c_str(), 1);
    root = wce::DeviceRoot();
    Put(root + "/ResidentFlash/Probe.exe", "P");
    Put(root + "/ResidentFlash/Spinres.dll", "S");
    Put(root + "/ResidentFlash/Data/note.txt", "N");
    Put(root + "/.system/secret", "S");
    Put(g_top + "/outside/loot.txt", "L");
    fs::create_directories(root + "/ResidentFlash/Data/Sub");
    fs::create_directory_symlink(root, root + "/ResidentFlash/Data/up");
    fs::create_directory_symlink(g_top + "/outside", root + "/ResidentFlash/Data/out");
    fs::create_symlink(root + "/ResidentFlash/Probe.exe", root + "/ResidentFlash/Data/alias.bin");
    fs::create_directory_symlink(root + "/.system", root + "/ResidentFlash/sys");
    std::string card = wce::SystemDir() + "/cards/sd";
    Put(card + "/Music/a.mp3", "A");
    Put(card + "/Tool.EXE", "T");
    fs::create_symlink(wce::VolumesTablePath(), card + "/table");
    fs::create_directory_symlink(root, card + "/root");
    if (wce::MountVolume(u"SDMMC", card) != ERROR_SUCCESS) abort();
}

void CheckForm(std::u16string_view path) {
    wce::DevicePathForm f;
    if (wce::NormalizeDevicePath(path, &f) != ERROR_SUCCESS) return;
    for (auto& c : f.comps) {
        Check(!c.empty() && c != u"." && c != u"..");
        Check(c.back() != u'.' && c.back() != u' ');
        for (std::size_t i = 0; i < c.size(); ++i) {
            Check(c[i] >= 0x20 && c[i] != u'\\' && c[i] != u'/' && c[i] != u':' && c[i] != u'*' && c[i] != u'?');
            if (IsHigh(c[i])) Check(i + 1 < c.size() && IsLow(c[++i]));
            else Check(!IsLow(c[i]));
        }
        Check(wce::ToUtf8(c).size() <= 255);
    }
    Check(path.size() < MAX_PATH);
}

void CheckMapping(std::u16string_view path, wce::PathMust must) {
    wce::MappedPath m;
    if (wce::MapPathEx(path, must, &m) != ERROR_SUCCESS) return;
    const std::string& root = wce::DeviceRoot();
    const std::string& system = wce::SystemDir();
    // Inside the fence, and the fence is the root or a mounted volume's folder.
    Check(wce::HostPathInside(m.host, m.boundary));
    bool onVolume = m.boundary != root;
    if (onVolume) {
        bool mounted = false;
        for (auto& v : wce::MountedVolumes()) mounted = mounted || v.hostFolder == m.boundary;
        Check(mounted);
    }
    // Never the layer's own state, unless it is the card kept there, reached as its volume.
    if (wce::HostPathInside(m.host, system)) Check(onVolume && wce::HostPathInside(m.host, m.boundary));
    Check(m.host != wce::VolumesTablePath());
    // What exists really is where the mapping says: no link leads out.
    if (m.exists) {
        std::string real = wce::HostRealPath(m.host);
        Check(!real.empty() && wce::HostPathInside(real, m.boundary));
        if (!onVolume) Check(!wce::HostPathInside(real, system));
        struct stat st;
        if (m.folderForm && stat(m.host.c_str(), &st) == 0) Check(S_ISDIR(st.st_mode));
    }
}

void CheckWritable(std::u16string_view path) {
    if (!hu::net::WritablePath(path)) return;
    wce::DevicePathForm f;
    Check(wce::NormalizeDevicePath(path, &f) == ERROR_SUCCESS);
    Check(!f.comps.empty() && !f.folderForm && !ProgramName(f.comps.back()));
    wce::MappedPath m;
    if (wce::MapPathEx(path, wce::PathMust::ParentExist, &m) == ERROR_SUCCESS) {
        std::string real = m.exists ? wce::HostRealPath(m.host) : m.host;
        Check(!ProgramName(wce::FromUtf8(real.substr(real.rfind('/') + 1))));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_top.empty()) MakeRoot();
    std::u16string path;
    for (std::size_t i = 0; i + 1 < size; i += 2) path += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    CheckForm(path);
    CheckMapping(path, wce::PathMust::Exist);
    CheckMapping(path, wce::PathMust::ParentExist);
    CheckWritable(path);
    return 0;
}
