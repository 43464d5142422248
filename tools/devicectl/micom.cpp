// devicectl micom loader [--version A B C] [--fail prompt|erase|download|ok] [--save FILE]: the
// micro-controller's boot loader on "COM3:" until the new firmware starts ('g'), which then reports
// version A.B.C through "PIC1:" and restarts the unit; ends also on SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/devices/micom_loader.h"
#include "tools/devicectl/command.h"

namespace {

// Plays the micro-controller's boot loader until the new firmware starts. The command parses its
// options, installs the signal handlers, creates the loader and then polls it, reporting and
// saving the firmware once it has arrived. This flag is the only link between the signal handler
// and that loop.
std::atomic<bool> g_stop{false};
// Does no more than set the flag, since little else is allowed inside a signal handler; the loop
// sees it at its next turn.
void OnTerm(int) { g_stop = true; }

int Usage() {
    std::fprintf(stderr, "usage: devicectl micom loader [--version A B C] [--fail prompt|erase|download|ok] [--save FILE]\n");
    return 2;
}

// Exactly one character from 0 to 9, so each part of the version is a single digit and "10" is
// refused.
bool Digit(const std::string& s, std::uint8_t* out) {
    if (s.size() != 1 || s[0] < '0' || s[0] > '9') return false;
    *out = static_cast<std::uint8_t>(s[0] - '0');
    return true;
}

}  // namespace

DEVICECTL_COMMAND(micom, "micom",
                  "micom loader [--version A B C] [--fail prompt|erase|download|ok] [--save FILE]  the boot loader on COM3:") {
    using Loader = wce::dev::MicomBootLoader;
    if (args.empty() || args[0] != "loader") return Usage();
    Loader::Options o;
    o.restartOnGo = true;
    std::string save;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // All three digits must be there: in "loader --version 1 2 3" i is 1 and 4 < 5 holds. With
        // fewer the test fails and the chain ends in Usage.
        if (args[i] == "--version" && i + 3 < args.size()) {
            for (int k = 0; k < 3; ++k)
                if (!Digit(args[i + 1 + k], &o.version[k])) return Usage();
            o.setVersion = true;
            // Skips the digits; the loop's own ++i then moves on to the next option.
            i += 3;
        } else if (args[i] == "--fail" && i + 1 < args.size()) {
            const std::string& f = args[++i];
            if (f == "prompt") o.fault = Loader::Fault::Prompt;
            else if (f == "erase") o.fault = Loader::Fault::Erase;
            else if (f == "download") o.fault = Loader::Fault::Download;
            else if (f == "ok") o.fault = Loader::Fault::Ok;
            else return Usage();
        } else if (args[i] == "--save" && i + 1 < args.size()) {
            save = args[++i];
        } else {
            return Usage();
        }
    }
    struct sigaction sa {};
    // Installed before the loader exists, so an early signal also ends through the loop and the
    // normal cleanup.
    sa.sa_handler = OnTerm;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    Loader loader(o);
    if (!loader.ok()) {
        std::fprintf(stderr, "devicectl: cannot publish the boot loader's pseudo-terminal as COM%d:\n", wce::dev::kMicomPort);
        return 1;
    }
    std::printf("micom loader on %s (COM%d:)\n", loader.HostPath().c_str(), wce::dev::kMicomPort);
    // Output to a pipe is buffered; without the flush a waiting script would not see that the port
    // is ready.
    std::fflush(stdout);
    bool saved = false;
    // Runs until the new firmware starts, a signal, or the device root is removed.
    while (!g_stop && !loader.GotGo() && !wce::RootRemoved()) {
        if (loader.Downloaded() && !saved) {
            saved = true;
            std::printf("micom loader: firmware received (%zu bytes)\n", loader.Received().size());
            std::fflush(stdout);
            // The temporary stream closes at the end of the statement, so the file is written out
            // before the loop goes on.
            if (!save.empty()) std::ofstream(save, std::ios::binary) << loader.Received();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The download and the start, or a signal, can both fall within one 50 ms sleep. The loop then
    // ends before it has saved, and the file is written here.
    if (loader.Downloaded() && !saved && !save.empty()) std::ofstream(save, std::ios::binary) << loader.Received();
    // A signal or a removed device root ends the loop too; that counts as failure unless the
    // firmware had started.
    if (!loader.GotGo()) {
        std::printf("micom loader: ended before the firmware started\n");
        return 1;
    }
    if (o.setVersion)
        std::printf("micom loader: new firmware started, version %u.%u.%u\n", o.version[0], o.version[1], o.version[2]);
    else
        std::printf("micom loader: new firmware started\n");
    return 0;
}
