// devicectl blackbox attach|detach: plays the dashboard-camera recorder on "MTK1:" and "UBH1:" from
// a process of its own (`blackbox serve`), logging the frames it receives, and raises the device
// notices (WM_DEVICECHANGE) the programs watch for the recorder's arrival and removal.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/core/detach.h"
#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/devices/blackbox.h"
#include "platform/devices/device_block.h"
#include "platform/windowing/control.h"
#include "tools/devicectl/command.h"

// The command starts a second copy of its own program as the peer, and the two meet through
// peerPid and peerStart in the device block, read and written under the kernel lock. Attach spawns
// the copy and polls until Serve has registered itself there; Serve then stays in Run until a
// signal or the loss of the root stops it. Detaching finds the process through the same two
// fields, ends it and only then announces the removal.
extern char** environ;

namespace devicectl {
std::string SelfPath();

// Ends the peer of this device root; true when one ran.
bool EndBlackBoxPeer() {
    int pid;
    std::uint64_t start;
    {
        // Held just long enough to copy both fields: Serve takes this lock to clear its entry on
        // the way out, so keeping it during the waits below would hold up the very exit they wait
        // for.
        wce::kernel::Lock lock;
        pid = wce::dev::Block()->peerPid;
        start = wce::dev::Block()->peerStart;
    }
    if (!wce::dev::Alive(pid, start)) return false;
    ::kill(pid, SIGTERM);
    // SIGTERM gets up to 150 x 20 ms = 3 s for an orderly end; after SIGKILL the wait is at most
    // another 50 x 20 ms = 1 s.
    for (int i = 0; i < 150 && wce::dev::Alive(pid, start); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (wce::dev::Alive(pid, start)) ::kill(pid, SIGKILL);
    for (int i = 0; i < 50 && wce::dev::Alive(pid, start); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wce::kernel::Lock lock;
    // A killed peer cannot clear its own entry. The comparison keeps the entry of another peer
    // that registered in the meantime.
    if (wce::dev::Block()->peerPid == pid) wce::dev::Block()->peerPid = 0;
    return true;
}

}  // namespace devicectl

namespace {

// Lets the signal handler, which gets no context, reach the peer in Serve's frame; null before
// Listen has succeeded and again after Run.
wce::dev::BoxPeer* g_peer = nullptr;

void OnTerm(int) {
    if (g_peer) g_peer->Stop();
}

int Usage() {
    std::fprintf(stderr, "usage: devicectl blackbox attach [--log FILE] [--events MOTION IMPACT] | blackbox detach\n");
    return 2;
}

bool PeerRunning() {
    wce::kernel::Lock lock;
    return wce::dev::Alive(wce::dev::Block()->peerPid, wce::dev::Block()->peerStart);
}

// Tells the programs' windows that the recorder's two links came or went.
void Notify(bool arrival) {
    if (!wce::wm::ServerRunning()) return;
    // The printed count is that of the MTK1: broadcast alone; a negative result prints nothing.
    int n = wce::wm::BroadcastDeviceChange(arrival, u"MTK1:");
    wce::wm::BroadcastDeviceChange(arrival, u"UBH1:");
    if (n >= 0) std::printf("blackbox %s: %d window(s) notified\n", arrival ? "attach" : "detach", n);
}

// The parking-mode event counts the recorder answers to command 82.
struct Events {
    std::string motion = "0", impact = "0";
};

int Attach(const std::string& log, const Events& ev) {
    if (PeerRunning()) {
        std::printf("blackbox attach: the recorder is already attached\n");
        return 0;
    }
    std::string program = devicectl::SelfPath();
    // These are bare pointers into program, ev and log, so the strings must stay unchanged until
    // posix_spawn has returned.
    std::vector<const char*> argv = {program.c_str(), "blackbox", "serve", "--events", ev.motion.c_str(), ev.impact.c_str()};
    if (!log.empty()) {
        argv.push_back("--log");
        argv.push_back(log.c_str());
    }
    argv.push_back(nullptr);
    wce::DeviceRoot();  // DEVICE_ROOT is set for the peer
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added: descriptor 1 must already be /dev/null when 2
    // is made a copy of it.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    wce::DetachedStart(&attr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "devicectl: cannot start the recorder's peer: %s\n", std::strerror(rc));
        return 1;
    }
    // Serve registers only after Listen has succeeded, so a running peer here is one that listens.
    // The wait ends after 250 x 20 ms = 5 s at the latest.
    for (int i = 0; i < 250 && !PeerRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!PeerRunning()) {
        ::kill(pid, SIGKILL);
        std::fprintf(stderr, "devicectl: the recorder's peer did not come up\n");
        return 1;
    }
    std::printf("blackbox attach: MTK1: and UBH1: are served (log %s)\n", log.c_str());
    Notify(true);
    return 0;
}

int Serve(const std::string& log, const Events& ev) {
    // stoul throws on text without a leading number; the command's count check has already limited
    // both words to digits.
    wce::dev::BoxPeer peer({static_cast<std::uint32_t>(std::stoul(ev.motion)), static_cast<std::uint32_t>(std::stoul(ev.impact)), log});
    std::string error;
    if (!peer.Listen(&error)) {
        std::fprintf(stderr, "devicectl: %s\n", error.c_str());
        return 1;
    }
    g_peer = &peer;
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    {
        // Registered only after Listen and the signal handlers are in place, so a SIGTERM sent to
        // the pid found here ends Run through OnTerm instead of killing the process outright.
        wce::kernel::Lock lock;
        wce::dev::Block()->peerPid = static_cast<std::int32_t>(::getpid());
        wce::dev::Block()->peerStart = wce::kernel::SelfStartTime();
    }
    // The peer also ends when its device root is removed.
    std::atomic<bool> done{false};
    std::thread watch([&] {
        while (!done && !wce::RootRemoved()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Also reached after Run has returned by itself and done was set, so Stop must tolerate a
        // peer that has already stopped. The join below keeps peer alive for this call.
        peer.Stop();
    });
    peer.Run();
    done = true;
    watch.join();
    g_peer = nullptr;
    wce::kernel::Lock lock;
    if (wce::dev::Block()->peerPid == static_cast<std::int32_t>(::getpid())) wce::dev::Block()->peerPid = 0;
    return 0;
}

}  // namespace

DEVICECTL_COMMAND(blackbox, "blackbox", "blackbox attach [--log FILE] [--events MOTION IMPACT] | blackbox detach") {
    if (args.empty()) return Usage();
    std::string log = wce::SystemDir() + "/log/blackbox.log";
    Events ev;
    auto count = [](const std::string& s) {
        // At most nine digits, so the largest count, 999999999, fits the 32-bit fields Serve
        // fills.
        return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    // Starts at 1 because args[0] is the verb, checked further down; each option moves i past its
    // own values, and detach accepts no options.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--log" && i + 1 < args.size() && args[0] != "detach") {
            log = std::filesystem::absolute(args[++i]).string();
        } else if (args[i] == "--events" && i + 2 < args.size() && args[0] != "detach" && count(args[i + 1]) &&
                   count(args[i + 2])) {
            ev.motion = args[++i];
            ev.impact = args[++i];
        } else {
            return Usage();
        }
    }
    if (args[0] == "attach" || args[0] == "serve") {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(log).parent_path(), ec);
        return args[0] == "attach" ? Attach(log, ev) : Serve(log, ev);
    }
    if (args[0] == "detach") {
        if (!devicectl::EndBlackBoxPeer()) {
            std::printf("blackbox detach: no recorder was attached\n");
            return 0;
        }
        std::printf("blackbox detach: MTK1: and UBH1: are gone\n");
        Notify(false);
        return 0;
    }
    return Usage();
}
