// Fuzz target: the picture viewer's folder scan over generated names (one name a line, a leading '/'
// makes a folder): whatever the names, it lists only picture names, sorted, and selects one of them.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/utf.h"
#include "players/picture/ImgViewFrame.h"
#include "players/picture/PhotinoLogic.h"

namespace fs = std::filesystem;

namespace {
// Turns each input into a real folder under a temporary device root, has one long-lived frame scan
// it, and traps if the resulting list breaks its rules. The root and the frame are made once,
// before the first input. The scan folder is removed and refilled for each input, so no names
// carry over.
std::string g_root;
CImgViewFrame* g_frame = nullptr;

void RemoveRoot() {
    delete g_frame;
    wce::kernel::DestroyAll();
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

std::u16string Upper(std::u16string s) {
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (fs::temp_directory_path() / "hu-fuzz-scan-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    setenv("DEVICE_ROOT", tmpl.c_str(), 1);
    g_root = tmpl;
    wce::DeviceRoot();
    g_frame = new CImgViewFrame;
    std::atexit(RemoveRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const fs::path dir = fs::path(g_root) / "scan";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t from = 0;
    int made = 0;
    while (from <= text.size() && made < 64) {
        std::size_t nl = text.find('\n', from);
        std::string name = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        // After the last piece, from becomes size + 1, which ends a loop that still runs at from
        // == size: "a\n" gives "a", then an empty name that is skipped.
        from = nl == std::string::npos ? text.size() + 1 : nl + 1;
        const bool folder = !name.empty() && name[0] == '/';
        if (folder) name.erase(0, 1);
        // The explicit length 3 keeps the NUL in the set; without it the string would end after
        // the backslash.
        if (name.empty() || name.size() > 200 || name == "." || name == ".." ||
            name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
            continue;
        if (folder) fs::create_directories(dir / name, ec);
        else std::ofstream(dir / name) << "x";
        // Counts attempts, not entries: a repeated name adds one here but nothing on disk, so made
        // is only an upper bound for the scan's result.
        ++made;
    }
    g_frame->m_settings.fileName = u"b.jpg";
    g_frame->m_settings.folderName = u"\\scan\\";
    const int n = g_frame->ScanPictureFolder(u"\\scan");
    if (n > 0) {
        if (n != g_frame->m_pictures.GetCount() || n > made) __builtin_trap();
        if (g_frame->m_nSelected < 0 || g_frame->m_nSelected >= n) __builtin_trap();
        for (int i = 0; i < n; ++i) {
            if (!photino::IsPictureName(g_frame->PictureName(i))) __builtin_trap();
            // Equal neighbours pass, since names differing only in ASCII case fold to the same
            // text.
            if (i > 0 && Upper(g_frame->PictureName(i - 1)) > Upper(g_frame->PictureName(i))) __builtin_trap();
        }
    }
    return 0;
}
