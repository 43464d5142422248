// The navigation program in the launcher's tests: this test binary copied to the navigation
// program's installed path on the card, signed for it with a key the device trusts and started from
// the checked bytes, so that the launcher knows it by its program as well as by its window.
// AsNavigationProgram runs checks of the test as a message from it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/ipc/names.h"
#include "launcher/ProgramTable.h"
#include "platform/core/files.h"
#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/devices/trust/tests/test_keys.h"
#include "platform/devices/trust/trust.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

namespace navitest {

// Sent by the navigation program to the test's window once its own window exists.
constexpr UINT kNaviReady = WM_APP + 0x3A1;

// The program's installed device path (the program table's first row).
inline std::u16string NaviProgramPath() { return u"\\" + std::u16string(kProgramTable[PROG_TARVO].path); }

// Whether the card was put in for the navigation program.
inline bool& CardPutIn() {
    static bool putIn = false;
    return putIn;
}

// Starts this binary as the navigation program with a child's command line ("--child NAME ARGS"),
// from the bytes the trust check read; with `fromFile`, from the card's file as it is instead (as any
// program could put a program there and start it).
inline PROCESS_INFORMATION StartAsNavigationProgram(const std::string& childLine, bool fromFile = false) {
    PROCESS_INFORMATION pi{};
    std::string host;
    const std::u16string path = NaviProgramPath();
    // The program lives on the card: one is put in for it when none is (and taken out when it ends).
    if (wce::MapPath(u"\\SDMMC", wce::PathMust::Exist, &host) != 0) {
        const std::string folder = wce::DeviceRoot() + "/.system/cards/sdmmc";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (wce::MountVolume(u"SDMMC", folder) == 0) CardPutIn() = true;
    }
    for (std::size_t at = path.find(u'\\', 1); at != std::u16string::npos; at = path.find(u'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    if (DWORD err = wce::MapPath(path, wce::PathMust::ParentExist, &host); err != 0) {
        std::fprintf(stderr, "navigation program: its path does not map (error %u)\n", err);
        return pi;
    }
    std::error_code ec;
    // Replaced whole: a copy that ran before may still be held by its ending process.
    std::filesystem::copy_file("/proc/self/exe", host + ".new", std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::rename(host + ".new", host, ec);
    if (ec) {
        std::fprintf(stderr, "navigation program: cannot copy to %s: %s\n", host.c_str(), ec.message().c_str());
        return pi;
    }
    static const trusttest::KeyPair key = trusttest::MakeKey();
    std::string fingerprint;
    if (wce::AddTrustedKey(key.pub, &fingerprint) != 0 || wce::SignHostFile(key.priv, host, path) != 0) {
        std::fprintf(stderr, "navigation program: cannot sign %s\n", host.c_str());
        return pi;
    }
    std::u16string line(childLine.begin(), childLine.end());
    if (fromFile) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) pi = {};
        return pi;
    }
    if (!wce::StartTrustedCardProgram(path.c_str(), line.c_str(), &pi.hProcess, &pi.dwProcessId)) {
        std::fprintf(stderr, "navigation program: not started (error %u)\n", static_cast<unsigned>(GetLastError()));
        pi = {};
    }
    return pi;
}

// Ends the navigation program through its window and waits for it (pumping this thread's messages).
inline bool EndNavigationProgram(PROCESS_INFORMATION& pi) {
    if (!pi.hProcess) return false;
    if (HWND w = FindWindowW(hu::ipc::kWndClassTarvo, hu::ipc::kWndTarvo)) PostMessageW(w, WM_CLOSE, 0, 0);
    const bool ended = wmtest::PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 120000);
    CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    pi = {};
    if (CardPutIn()) {
        wce::UnmountVolume(u"SDMMC");
        CardPutIn() = false;
    }
    return ended;
}

// The navigation program's body: its window ("WCE_Solution_Tarvo", "Tarvo"), then kNaviReady sent to
// the window args[0] (hex) names; it ends when its window is closed.
inline int NavigationProgram(const std::vector<std::string>& args) {
    const HWND test = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(args.at(0), nullptr, 16)));
    wmtest::RegisterRecorder(hu::ipc::kWndClassTarvo);
    wmtest::OnMessage(WM_DESTROY, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(0);
        return 0;
    });
    if (!wmtest::MakeWindow(hu::ipc::kWndClassTarvo, hu::ipc::kWndTarvo, WS_POPUP, RECT{0, 0, 10, 10})) return 2;
    SendMessageW(test, kNaviReady, 0, 0);
    return wmtest::RunLoop(600000);
}

// Runs `fn` on this thread as the handling of a message the navigation program sent (the sender the
// launcher's checks see is that program, which owns the navigation window meanwhile); false when the
// program could not be started or never sent. `receiverClass` is a recorder class of this process.
inline bool AsNavigationProgram(const char16_t* receiverClass, const std::function<void()>& fn) {
    HWND receiver = wmtest::MakeWindow(receiverClass, u"navi-test-receiver", WS_POPUP, RECT{0, 0, 1, 1});
    if (!receiver) return false;
    bool ran = false;
    wmtest::OnMessage(kNaviReady, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        fn();
        ran = true;
        return 0;
    });
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(receiver)));
    PROCESS_INFORMATION pi = StartAsNavigationProgram(std::string("--child navi_program ") + hex);
    const bool started = pi.hProcess != nullptr;
    if (started) wmtest::PumpUntil([&] { return ran || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 120000);
    EndNavigationProgram(pi);
    DestroyWindow(receiver);
    return started && ran;
}

}  // namespace navitest

HU_CHILD(navi_program) { return navitest::NavigationProgram(args); }
