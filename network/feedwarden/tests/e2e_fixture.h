// The e2e fixture: both programs installed in the test's device root, Feedwarden running, a client window.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/ipc/http_record.h"
#include "network/common/channel.h"
#include "platform/core/devroot.h"
#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/net/tests/support/test_server.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"


namespace e2e {

using namespace hu::ipc;
using namespace wmtest;
namespace fs = std::filesystem;

// Starts the real Feedwarden once for the whole suite and gives each test a fresh client window to
// talk to it from. SetUpTestSuite installs the programs, writes the registry state, starts the
// daemon and waits until its windows and log line show it is ready. A test then fills a record
// with Record, passes it on with Send and reads the answers from the recorder's log through
// ToClient. They arrive as messages kBase to kBase + 2.
inline constexpr UINT kBase = 0x4100;

// A pointer cannot be cast straight to a narrower integer, hence the step through uintptr_t; the
// low 32 bits of the handle are kept.
inline std::uint32_t U32(HWND h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }

class Daemons : public ServerSuite {
public:
    static void SetUpTestSuite() {
        ServerSuite::SetUpTestSuite();
        // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
        char self[4096] = {};
        ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        fs::path bin = fs::path(self).parent_path();
        fs::path flash = fs::path(wce::DeviceRoot()) / "ResidentFlash";
        fs::create_directories(flash);
        // Without overwrite_existing, copy_file throws when an earlier run has left the file
        // there.
        fs::copy_file(bin / "HTTP.exe", flash / "HTTP.exe", fs::copy_options::overwrite_existing);
        fs::copy_file(bin / "Feedwarden.exe", flash / "Feedwarden.exe", fs::copy_options::overwrite_existing);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", 0, nullptr, 0, 0, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        DWORD connected = 5;
        RegSetValueExW(key, u"State", 0, REG_DWORD, reinterpret_cast<BYTE*>(&connected), sizeof connected);
        RegCloseKey(key);
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(kFeedwardenProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                   &pi));
        // Stored before the waits below, which return early on failure, so TearDownTestSuite still
        // has the process to wait for and close.
        daemon_ = pi.hProcess;
        CloseHandle(pi.hThread);
        ASSERT_NE(WaitWindow(kFeedwardenAliveWindow), nullptr);
        ASSERT_NE(WaitWindow(kFeedwardenWindow), nullptr);
        // The connection manager takes the registry state from a message it posts itself (only the
        // Wi-Fi manager's word counts besides); its line says when it has.
        ASSERT_NE(WaitWindow(kConMgrWindow), nullptr);
        ASSERT_TRUE(WaitUntil([] {
            std::ifstream log(wce::SystemDir() + "/log/Feedwarden.log", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(log), {}).find("connection state 3") != std::string::npos;
        }));
        RegisterRecorder(u"NetClient");
    }
    static void TearDownTestSuite() {
        if (HWND w = FindWindowW(nullptr, kFeedwardenWindow)) PostMessageW(w, WM_CLOSE, 0, 0);
        if (daemon_) {
            EXPECT_EQ(WaitForSingleObject(daemon_, 10000), WAIT_OBJECT_0);
            CloseHandle(daemon_);
        }
    }

protected:
    void SetUp() override {
        // Emptied first, so ToClient sees nothing from the test before.
        ClearLog();
        client_ = MakeWindow(u"NetClient", u"Net Client", WS_POPUP, RECT{0, 0, 10, 10});
        ASSERT_NE(client_, nullptr);
    }
    void TearDown() override { DestroyWindow(client_); }

    HttpRequestRecord Record(const std::string& url, UINT base = kBase) {
        HttpRequestRecord r{};
        r.clientWindow = U32(client_);
        r.messageBase = base;
        r.download = 1;
        // The last byte stays 0 from r{}; a url too long for the field is cut, not left
        // unterminated.
        std::strncpy(r.url, url.c_str(), sizeof r.url - 1);
        r.timeoutMs = 3000;
        r.pauseMs = 1;
        return r;
    }
    LRESULT Send(const HttpRequestRecord& r, ULONG_PTR dwData = kHttpRequestCopyData) {
        COPYDATASTRUCT cds{dwData, sizeof r, const_cast<HttpRequestRecord*>(&r)};
        // SendMessageW returns once the daemon has handled the message, so cds can live on the
        // stack. The tests expect 1 for an accepted record and 0 for a refused one.
        return SendMessageW(FindWindowW(nullptr, kFeedwardenWindow), WM_COPYDATA, reinterpret_cast<WPARAM>(client_),
                            reinterpret_cast<LPARAM>(&cds));
    }
    std::vector<Seen> ToClient(UINT base) {
        std::vector<Seen> out;
        for (auto& s : Log())
            if (s.hwnd == client_ && s.msg >= base && s.msg <= base + 2) out.push_back(s);
        return out;
    }

    // Static because one daemon serves the whole suite, while client_ is new for each test.
    static inline HANDLE daemon_ = nullptr;
    HWND client_ = nullptr;
};

}  // namespace e2e

