// devicectl signal: the hardware's events. Each changes the device's state and tells the programs as
// the platform does: by a notice to the launcher's window "Launcher" (posted as the system), by a
// named event with its data, or by the registry.
//
// | signal                | state                          | the programs learn it by                       |
// |-----------------------|--------------------------------|------------------------------------------------|
// | ac on / ac off        | power line (GetSystemPowerStatusEx2) | notice 13569 / 13570 (every removal)     |
// | battery critical      | battery critical               | notice 29969                                   |
// | powerkey short        | -                              | event "EVENT_POWERKEY_PRESSED"                 |
// | powerkey long         | -                              | notice 13825                                   |
// | light 0|5|10          | ambient light step             | notice 13571, wParam the step                  |
// | touchlock on|off      | touch lock                     | notice 13826 / 13827                           |
// | earjack in|out        | HKLM Software\Vantelric EarJack 1/0 (flushed) | notice 1223, wParam 1/0         |
// | avin on|off           | AV input signal                | events "AV IN DETECT", "RCAM_EVENT_TRIP" (data 3 / 0), "SYNC LOCK" (0x01 / 0) |
// | rearcam on|off        | rear-camera signal             | the same events with data 1 / 0, "SYNC LOCK" 0x11 / 0x10 |
// | wake                  | a suspended unit wakes         | SetSystemPowerState returns; the display is on |
// | source test|FILE      | what the capture input shows: test pattern, or a video file (host path, copied | the video port's picture |
//                         into the root's .system/capture/ and played in a loop)
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/core/kernel.h"
#include "platform/devices/capture_input.h"
#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "platform/devices/device_block.h"
#include "platform/devices/platform_events.h"
#include "platform/devices/power.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/system.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/command.h"

namespace {

constexpr UINT kAcAttached = 13569;
constexpr UINT kAcDetached = 13570;
constexpr UINT kLightSensor = 13571;
constexpr UINT kPowerKeyLong = 13825;
constexpr UINT kTouchLock = 13826;
constexpr UINT kTouchUnlock = 13827;
constexpr UINT kBatteryCritical = 29969;
constexpr UINT kEarJackChanged = 1223;

int Usage() {
    std::fprintf(stderr,
                 "usage: devicectl signal ac on|off | battery critical | powerkey short|long | light 0|5|10 |\n"
                 "       touchlock on|off | earjack in|out | avin on|off | rearcam on|off | wake |\n"
                 "       source test|FILE\n");
    return 2;
}

// Posts a notice to the launcher's window as the system. The state has changed whatever happens
// here; a missing window only leaves a note.
void Notice(UINT msg, WPARAM wParam) {
    if (!wce::wm::ServerRunning()) {
        std::printf("signal: no window server runs; notice %u not sent\n", msg);
        return;
    }
    HWND h = FindWindowW(nullptr, u"Launcher");
    if (!h) {
        std::printf("signal: no window \"Launcher\"; notice %u not sent\n", msg);
        return;
    }
    if (!wce::wm::PostSystemNotice(h, msg, wParam, 0)) {
        std::printf("signal: notice %u could not be posted (error %u)\n", msg, GetLastError());
        return;
    }
    std::printf("signal: notice %u (%u) sent to \"Launcher\"\n", msg, static_cast<unsigned>(wParam));
}

void Record(std::uint32_t wce::dev::DeviceBlock::*field, std::uint32_t value) {
    wce::kernel::Lock lock;
    wce::dev::Block()->*field = value;
}

// The capture input's picture: the test pattern, or a host file copied into the device root.
int SetSource(const std::string& value) {
    wce::dev::CaptureSource source;
    if (value != "test") {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(value, ec)) {
            std::fprintf(stderr, "devicectl: %s is not a file\n", value.c_str());
            return 1;
        }
        const std::string folder = wce::SystemDir() + "/capture";
        std::filesystem::create_directories(folder, ec);
        const std::string name = std::filesystem::path(value).filename().string();
        std::filesystem::copy_file(value, folder + "/" + name, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "devicectl: cannot copy %s: %s\n", value.c_str(), ec.message().c_str());
            return 1;
        }
        source.kind = wce::dev::CaptureSourceKind::File;
        source.file = wce::FromUtf8(name);
    }
    if (!wce::dev::SetCaptureSource(source)) {
        std::fprintf(stderr, "devicectl: the source's name is too long\n");
        return 1;
    }
    std::printf("signal: capture source %s\n", value.c_str());
    return 0;
}

}  // namespace

DEVICECTL_COMMAND(signal, "signal",
                  "signal ac|touchlock|avin|rearcam on|off, battery critical, powerkey short|long, light 0|5|10, "
                  "earjack in|out, wake, source test|FILE") {
    if (args.empty() || args.size() > 2) return Usage();
    const std::string& what = args[0];
    const std::string value = args.size() == 2 ? args[1] : std::string();
    auto onOff = [&](bool* on) {
        if (value == "on") *on = true;
        else if (value == "off") *on = false;
        else return false;
        return true;
    };
    bool on = false;
    if (what == "ac" && onOff(&on)) {
        wce::dev::SetExternalPower(on);
        Notice(on ? kAcAttached : kAcDetached, 0);
        return 0;
    }
    if (what == "battery" && value == "critical") {
        wce::dev::SetBatteryCritical();
        Notice(kBatteryCritical, 0);
        return 0;
    }
    if (what == "powerkey" && value == "short") {
        wce::dev::PressPowerKey();
        std::printf("signal: EVENT_POWERKEY_PRESSED set\n");
        return 0;
    }
    if (what == "powerkey" && value == "long") {
        Notice(kPowerKeyLong, 0);
        return 0;
    }
    if (what == "light" && (value == "0" || value == "5" || value == "10")) {
        std::uint32_t step = static_cast<std::uint32_t>(std::stoul(value));
        Record(&wce::dev::DeviceBlock::lightStep, step);
        Notice(kLightSensor, step);
        return 0;
    }
    if (what == "touchlock" && onOff(&on)) {
        Record(&wce::dev::DeviceBlock::touchLock, on);
        Notice(on ? kTouchLock : kTouchUnlock, 0);
        return 0;
    }
    if (what == "earjack" && (value == "in" || value == "out")) {
        bool in = value == "in";
        LONG rc = wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"EarJack", in ? 1 : 0);
        if (rc != ERROR_SUCCESS) {
            std::fprintf(stderr, "devicectl: cannot write EarJack (error %d)\n", static_cast<int>(rc));
            return 1;
        }
        Record(&wce::dev::DeviceBlock::earJack, in);
        Notice(kEarJackChanged, in ? 1 : 0);
        return 0;
    }
    if (what == "avin" && onOff(&on)) {
        wce::dev::SignalAvInput(on);
        std::printf("signal: AV input %s\n", on ? "on" : "off");
        return 0;
    }
    if (what == "rearcam" && onOff(&on)) {
        wce::dev::SignalRearCamera(on);
        std::printf("signal: rear camera %s\n", on ? "on" : "off");
        return 0;
    }
    if (what == "source" && !value.empty()) return SetSource(value);
    if (what == "wake" && value.empty()) {
        bool was = wce::dev::WakeDevice();
        std::printf("signal: %s\n", was ? "the unit wakes" : "the unit was not suspended; the display is on");
        return 0;
    }
    return Usage();
}
