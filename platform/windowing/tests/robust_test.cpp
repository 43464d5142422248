// The server against bad peers and the device's notifications: a client writing garbage is
// dropped while the others go on; a card change reaches the windows that watch it; message boxes.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/wire.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

class Robust : public ServerSuite {
protected:
    void SetUp() override {
        RegisterRecorder(u"Rec");
        ClearLog();
        ClearHandlers();
    }
};

int RawConnect() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = wce::wm::SocketName();
    std::memcpy(addr.sun_path, name.data(), name.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A program with a window that then writes garbage on its own connection.
HU_CHILD(garbage) {
    RegisterRecorder(u"Rec");
    HWND h = MakeWindow(u"Rec", u"Garbage Window", WS_POPUP | WS_VISIBLE, RECT{0, 0, 10, 10});
    if (!h) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

// A test process of its own device root that starts a server tied to it, then hangs until killed.
HU_CHILD(owner_of_server) {
    ::setenv("DEVICE_ROOT", args.at(0).c_str(), 1);
    std::string err;
    int pid = 0;
    if (!wce::wm::StartServer("headless", &err, &pid, {}, 5000, true)) return 1;
    std::ofstream(args.at(1)) << pid << "\n";
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
}

bool ProcessGone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(Robust, ServerTiedToACrashedTestEnds) {
    std::string root = (std::filesystem::path(wce::DeviceRoot()) / "other-root").string();
    std::filesystem::create_directories(root);
    std::string pidFile = root + "/server.pid";
    auto child = hu::StartChild("owner_of_server", {root, pidFile});
    int serverPid = 0;
    ASSERT_TRUE(WaitUntil([&] { return (std::ifstream(pidFile) >> serverPid) && serverPid > 0; }));
    EXPECT_FALSE(ProcessGone(serverPid));
    child.Kill();
    child.Wait();
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(serverPid); }));
    if (!ProcessGone(serverPid)) ::kill(serverPid, SIGKILL);
}

TEST_F(Robust, GarbageOnTheSocketDropsOnlyThatClient) {
    HWND mine = MakeWindow(u"Rec", u"Survivor", WS_POPUP, RECT{0, 0, 10, 10});
    ASSERT_NE(mine, nullptr);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto frame = [](std::uint16_t type, std::uint32_t seq, std::vector<std::uint8_t> payload) {
        wce::wm::FrameHeader h{static_cast<std::uint32_t>(payload.size()), type, 0, seq};
        std::vector<std::uint8_t> out(sizeof h + payload.size());
        std::memcpy(out.data(), &h, sizeof h);
        if (!payload.empty()) std::memcpy(out.data() + sizeof h, payload.data(), payload.size());
        return out;
    };
    std::vector<std::uint8_t> helloBody(12, 0);
    std::uint32_t pid = GetCurrentProcessId();
    std::memcpy(helloBody.data(), &pid, 4);
    std::vector<std::uint8_t> hello = frame(wce::wm::Hello, 1, helloBody);
    auto withHello = [&](std::vector<std::uint8_t> rest) {
        std::vector<std::uint8_t> all = hello;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    std::vector<Case> cases = {
        {"random bytes", std::vector<std::uint8_t>(64, 0xAB)},
        {"request before hello", frame(wce::wm::Find, 1, {})},
        {"oversized frame", withHello(frame(wce::wm::Info, 2, {}) /* patched below */)},
        {"short payload", withHello(frame(wce::wm::Info, 2, {1, 2}))},
        {"trailing bytes", withHello(frame(wce::wm::Info, 2, std::vector<std::uint8_t>(9, 0)))},
        {"text count beyond the frame", withHello(frame(wce::wm::SetText, 2, {0, 0, 1, 0, 0xFF, 0xFF, 0, 0}))},
        {"unknown type", withHello(frame(999, 2, {}))},
        {"hello with another program's id", frame(wce::wm::Hello, 1, std::vector<std::uint8_t>(12, 0))},
        {"surface without a descriptor", withHello(frame(wce::wm::SetSurface, 2, std::vector<std::uint8_t>(12, 0)))},
    };
    // A header announcing more than the limit.
    std::uint32_t big = wce::wm::kMaxPayload + 1;
    std::memcpy(cases[2].bytes.data() + hello.size(), &big, 4);
    for (auto& c : cases) {
        int fd = RawConnect();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
        EXPECT_TRUE(ClosedByServer(fd)) << c.what;
        ::close(fd);
    }
    // The server and this program go on.
    EXPECT_EQ(FindWindowW(nullptr, u"Survivor"), mine);
    EXPECT_TRUE(SetWindowTextW(mine, u"Still Here"));
    EXPECT_EQ(FindWindowW(nullptr, u"still here"), mine);

    // A program that ends loses its windows with its connection.
    auto child = hu::StartChild("garbage");
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(WaitUntil([] { return FindWindowW(nullptr, u"Garbage Window") == nullptr; }));
    DestroyWindow(mine);
}

// Coordinates at the ends of their range neither wrap in the server nor move a window off its place.
TEST_F(Robust, WindowsAtTheEndsOfTheCoordinateRange) {
    const int big = std::numeric_limits<int>::max();
    EXPECT_EQ(CreateWindowExW(0, u"Rec", u"Far", WS_POPUP, big - 5, big - 5, 100, 100, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    HWND w = MakeWindow(u"Rec", u"Near", WS_POPUP, RECT{10, 20, 110, 120});
    ASSERT_NE(w, nullptr);
    SetWindowPos(w, nullptr, big, std::numeric_limits<int>::min(), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(w, nullptr, 0, 0, big, big, SWP_NOMOVE | SWP_NOZORDER);
    RECT rc{};
    ASSERT_TRUE(GetWindowRect(w, &rc));
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    EXPECT_EQ(rc.right, 110);
    EXPECT_EQ(rc.bottom, 120);
    EXPECT_EQ(FindWindowW(nullptr, u"Near"), w);
    DestroyWindow(w);
}

TEST_F(Robust, CardChangeReachesWatchingTopLevelWindowsFromTheDeviceToolOnly) {
    HWND frame = MakeWindow(u"Rec", u"Watcher", WS_POPUP, RECT{0, 0, 10, 10});
    HWND child = MakeWindow(u"Rec", u"", WS_CHILD, RECT{0, 0, 5, 5}, frame);
    std::vector<std::pair<WPARAM, std::u16string>> seen;
    std::vector<DWORD> senders;
    OnMessage(WM_DEVICECHANGE, [&](HWND h, UINT, WPARAM w, LPARAM l) -> LRESULT {
        auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(l);
        if (h == frame && hdr && hdr->dbch_devicetype == DBT_DEVTYP_PORT) {
            WCHAR name[260];
            std::memcpy(name, reinterpret_cast<const std::uint8_t*>(l) + 12, sizeof name - 2);  // as the programs copy it
            name[259] = 0;
            seen.emplace_back(w, name);
            senders.push_back(wce::GetMessageSenderProcessId());
        }
        return TRUE;
    });
    // A program is not the device: its device change is refused and reaches no window.
    SetLastError(0);
    EXPECT_EQ(wce::wm::BroadcastDeviceChange(true, u"DSK2:"), -1);
    Pump(100);
    EXPECT_TRUE(seen.empty());
    // devicectl inserting and removing the card is.
    std::thread ctl([] {
        EXPECT_EQ(RunDevicectl({"card", "in"}), 0);
        EXPECT_EQ(RunDevicectl({"card", "out"}), 0);
    });
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }, 10000));
    ctl.join();
    EXPECT_EQ(seen[0].first, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    EXPECT_EQ(seen[0].second, u"DSK2:");
    EXPECT_EQ(seen[1].first, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ(senders, (std::vector<DWORD>{0, 0}));  // a system notice
    EXPECT_FALSE(Has(WM_DEVICECHANGE, child));
    DestroyWindow(frame);
}

TEST_F(Robust, MessageBoxIsModalAndReturnsOk) {
    HWND owner = MakeWindow(u"Rec", u"Owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
    ASSERT_NE(owner, nullptr);
    SetTimer(owner, 5, 20, nullptr);
    std::thread presser([owner] {
        HWND box = WaitWindow(u"Note");
        WaitUntil([owner] { return Count(WM_TIMER, owner) >= 3; });
        // Tap the OK button in the middle of the box's bottom.
        RECT rc;
        GetWindowRect(box, &rc);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, rc.left + 200, rc.top + 160, 0);
        wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, rc.left + 200, rc.top + 160, 0);
    });
    EXPECT_EQ(MessageBoxW(owner, u"Card removed", u"Note", MB_OK), IDOK);
    presser.join();
    EXPECT_GE(Count(WM_TIMER, owner), 3);  // the owner's timers ran during the box
    EXPECT_EQ(FindWindowW(nullptr, u"Note"), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

TEST_F(Robust, TapsBehindAModalBoxNeverReachItsDisabledOwner) {
    HWND owner = MakeWindow(u"Rec", u"Owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480}, nullptr, WS_EX_TOPMOST);
    HWND button = MakeWindow(u"Rec", u"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 60}, owner);
    ASSERT_NE(button, nullptr);
    using K = wce::wm::InjectKind;
    auto tap = [](POINT p) {
        wce::wm::InjectInput(K::TouchDown, p.x, p.y, 0);
        wce::wm::InjectInput(K::TouchUp, p.x, p.y, 0);
    };
    // Outside the box: on the disabled owner itself, and on a child of it (enabled itself).
    const POINT behind[] = {{100, 420}, {50, 30}};
    std::thread presser([&] {
        HWND box = WaitWindow(u"Note");
        WaitUntil([&] { return !IsWindowEnabled(owner); });
        for (POINT p : behind) tap(p);
        RECT rc;
        GetWindowRect(box, &rc);
        tap(POINT{rc.left + 200, rc.top + 160});  // OK, after the others (input keeps its order)
    });
    EXPECT_EQ(MessageBoxW(owner, u"Card removed", u"Note", MB_OK), IDOK);
    presser.join();
    EXPECT_FALSE(Has(WM_LBUTTONDOWN, owner));
    EXPECT_FALSE(Has(WM_LBUTTONDOWN, button));
    // With the box gone, the same taps reach them.
    for (POINT p : behind) tap(p);
    EXPECT_TRUE(PumpUntil([&] { return Has(WM_LBUTTONDOWN, owner) && Has(WM_LBUTTONDOWN, button); }));
    DestroyWindow(owner);
}

}  // namespace
