// devicectl tpeg: the outside TPEG decoder, played by a stand-in. The T-DMB player takes the TPEG
// data only from the decoder it started itself from the card (\<card>\VxTP\Trafficor.exe), so the
// command puts its stand-in program there (signed with the build's key, for that path), writes what
// the stand-in is to do, and asks the player's hidden window "TDMB_MW" for the decoder from a window
// of its own (1975): the player refuses that window (1134) and starts its decoder, the stand-in,
// which registers (1975), may ask for a channel scan (1951, answered by 1131), queries and starts
// reception (1981, 1977) and keeps the WM_COPYDATA batches. The command prints what the stand-in
// got, every message as "tpeg: MSG W L", and takes the stand-in off the card again.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/devices/trust/trust.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/command.h"
#include "tools/devicectl/tpeg/standin.h"

namespace fs = std::filesystem;

namespace devicectl {
std::string SelfPath();
std::string DevSigningKeyPath();
bool ReadText(const std::string& path, std::string* out);
}  // namespace devicectl

namespace {

constexpr UINT kInit = 1975, kInitOk = 1125, kInitFail = 1134;
// How long the stand-in may take beyond what it was asked to wait (its start, a scan, the player's
// answers on a loaded machine); only a stand-in that never ends meets it.
constexpr int kGraceSeconds = 300;

int Usage() {
    std::fprintf(stderr, "usage: devicectl tpeg [--case N] [--scan] [--start] [--seconds S] [--save FILE]\n");
    return 2;
}

bool ParseUnsigned(const std::string& s, unsigned max, unsigned* out) {
    if (s.empty() || s.size() > 6) return false;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::string x, y;
    return devicectl::ReadText(a, &x) && devicectl::ReadText(b, &y) && x == y;
}

// The card's folder name as the player reads it (System\StorageManager\Profiles\SDMemory "Folder").
std::u16string CardFolder() {
    std::u16string folder = u"SDMMC";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        WCHAR buf[MAX_PATH] = {};
        DWORD type = 0, size = sizeof buf - sizeof(WCHAR);
        if (RegQueryValueExW(key, u"Folder", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS &&
            type == REG_SZ && buf[0])
            folder = buf;
        RegCloseKey(key);
    }
    return folder;
}

// The stand-in on the card for as long as the command runs: put there (unless the very program is
// there already) and taken away again.
class CardStandIn {
public:
    ~CardStandIn() {
        std::error_code ec;
        if (!placed_) return;
        fs::remove(path_, ec);
        fs::remove(path_ + ".sig", ec);
        if (madeFolder_) fs::remove(fs::path(path_).parent_path(), ec);  // only when empty
    }
    // Empty on success, else why not.
    std::string Place() {
        const std::u16string device = u"\\" + CardFolder() + u"\\VxTP\\Trafficor.exe";
        std::string card;
        if (wce::MapPath(u"\\" + CardFolder(), wce::PathMust::Exist, &card) != ERROR_SUCCESS)
            return "no storage card in \\" + wce::ToUtf8(CardFolder()) + " (devicectl card in)";
        const std::string program = (fs::path(devicectl::SelfPath()).parent_path() / "devicectl-tpeg-decoder").string();
        if (!fs::exists(program)) return "the decoder stand-in " + program + " is missing from the build";
        std::string folder;
        if (wce::MapPath(u"\\" + CardFolder() + u"\\VxTP", wce::PathMust::Exist, &folder) != ERROR_SUCCESS) {
            folder = card + "/VxTP";
            std::error_code ec;
            if (!fs::create_directory(folder, ec)) return "cannot make " + folder;
            madeFolder_ = true;
        }
        if (wce::MapPath(device, wce::PathMust::ParentExist, &path_) != ERROR_SUCCESS) return "cannot place the decoder";
        if (fs::exists(path_) && !SameBytes(path_, program))
            return "the card holds a TPEG decoder of its own (" + path_ + "); it is left as it is";
        std::error_code ec;
        fs::copy_file(program, path_, fs::copy_options::overwrite_existing, ec);
        if (ec) return "cannot copy the decoder stand-in to " + path_;
        placed_ = true;
        fs::permissions(path_, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add, ec);
        std::string pem;
        const std::string key = devicectl::DevSigningKeyPath();
        if (key.empty() || !devicectl::ReadText(key, &pem)) return "cannot read the build's signing key";
        if (wce::SignHostFile(pem, path_, device, false) != ERROR_SUCCESS) return "cannot sign the decoder stand-in";
        return {};
    }

private:
    std::string path_;
    bool placed_ = false;
    bool madeFolder_ = false;
};

// The player's answer to this command's own request: 1134 (refused: it starts its decoder) or 1125.
UINT g_answer = 0;
LRESULT CALLBACK RequestProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kInitOk || m == kInitFail) {
        g_answer = m;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

DEVICECTL_COMMAND(tpeg, "tpeg", "tpeg [--case N] [--scan] [--start] [--seconds S] [--save FILE]   the TPEG decoder's stand-in") {
    unsigned tpegCase = 1, seconds = 30;
    bool scan = false, start = false;
    std::string save;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        unsigned v = 0;
        if (a == "--scan") scan = true;
        else if (a == "--start") start = true;
        else if (a == "--case" && i + 1 < args.size() && ParseUnsigned(args[i + 1], 255, &v)) tpegCase = v, ++i;
        else if (a == "--seconds" && i + 1 < args.size() && ParseUnsigned(args[i + 1], 86400, &v) && v > 0) seconds = v, ++i;
        else if (a == "--save" && i + 1 < args.size()) save = args[++i];
        else return Usage();
    }
    if (!wce::wm::ServerRunning()) {
        std::fprintf(stderr, "devicectl: no window server runs for this device root (devicectl boot)\n");
        return 1;
    }
    const HWND mw = FindWindowW(nullptr, u"TDMB_MW");
    if (!mw) {
        std::fprintf(stderr, "devicectl: no window titled \"TDMB_MW\"\n");
        return 1;
    }
    if (!save.empty()) {
        std::error_code ec;
        save = fs::absolute(save, ec).string();
        FILE* f = std::fopen(save.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "devicectl: cannot write %s\n", save.c_str());
            return 1;
        }
        std::fclose(f);
    }
    CardStandIn standIn;
    if (const std::string why = standIn.Place(); !why.empty()) {
        std::fprintf(stderr, "devicectl: %s\n", why.c_str());
        return 1;
    }
    const std::string argsFile = tpegstandin::ArgsFile(wce::SystemDir()), outFile = tpegstandin::OutFile(wce::SystemDir());
    std::error_code ec;
    fs::create_directories(fs::path(argsFile).parent_path(), ec);
    fs::remove(outFile, ec);
    {
        std::ofstream a(argsFile, std::ios::trunc);
        a << "case " << tpegCase << "\nscan " << scan << "\nstart " << start << "\nseconds " << seconds << "\n";
        if (!save.empty()) a << "save " << save << "\n";
    }

    // The request: a window of this command asks; the player refuses it and starts its decoder.
    WNDCLASSW wc{};
    wc.lpfnWndProc = RequestProc;
    wc.lpszClassName = u"TrafficorRequest";
    RegisterClassW(&wc);
    HWND request = CreateWindowExW(0, u"TrafficorRequest", u"Trafficor", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!request) {
        std::fprintf(stderr, "devicectl: cannot create a window\n");
        return 1;
    }
    PostMessageW(mw, kInit, 0, reinterpret_cast<LPARAM>(request));
    SetTimer(request, 1, 30000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) break;  // no answer
        DispatchMessageW(&msg);
    }
    DestroyWindow(request);
    if (g_answer != kInitFail) {
        std::fprintf(stderr, "devicectl: the player %s\n",
                     g_answer == kInitOk ? "took a decoder it did not start" : "did not answer the request for its decoder");
        return 1;
    }

    // What the stand-in the player started does, as it writes it, up to its end line.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + kGraceSeconds);
    std::ifstream in;
    std::string pending;
    int rc = -1;
    while (rc < 0 && std::chrono::steady_clock::now() < limit) {
        if (!in.is_open()) in.open(outFile, std::ios::binary);
        std::string chunk;
        if (in.is_open()) {
            char buf[4096];
            in.clear();
            while (in.read(buf, sizeof buf) || in.gcount() > 0) chunk.append(buf, static_cast<std::size_t>(in.gcount()));
        }
        pending += chunk;
        for (std::size_t nl; rc < 0 && (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string line = pending.substr(0, nl);
            if (line.rfind("end ", 0) == 0) rc = std::atoi(line.c_str() + 4);
            else std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
        if (rc < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (rc < 0) {
        std::fprintf(stderr, "devicectl: the decoder stand-in did not end within %u s\n", seconds + kGraceSeconds);
        return 1;
    }
    return rc;
}
