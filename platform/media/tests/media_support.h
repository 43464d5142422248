// Shared pieces of the media kit's tests: media made with ffmpeg on the test's own storage card,
// readings of outside tools (ffprobe, gst-discoverer, sox), and a window that collects a player's
// events.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/media/csrmedia.h"
#include "platform/windowing/tests/support.h"

namespace mediatest {

// The card of this test process: <root>/.system/cards/sd, inserted as \SDMMC on first use.
std::string CardDir();
// Makes CardDir()/name with `ffmpeg -nostdin -y <args> <file>` once per process and returns its
// device path (\SDMMC\name). The file is left out (empty result) when ffmpeg fails.
std::u16string Make(const std::string& name, const std::string& args);
std::string HostOf(const std::u16string& devicePath);
std::u16string Dev(const std::string& cardName);

// Runs a shell command; its standard output, and the exit code in *rc.
std::string Shell(const std::string& cmd, int* rc = nullptr);
std::string Quote(const std::string& s);
// ffprobe's format duration in ms (-1 when unknown) and first video stream size.
long FfprobeDurationMs(const std::string& host);
bool FfprobeVideoSize(const std::string& host, int* w, int* h);

// The kit's factory for one test.
struct Kit {
    ICSRMediaFactory* factory = nullptr;
    Kit();
    ~Kit();
};

// A window of its own that takes a player's events (message kEventMsg) and WM_PLAYER_BADFILE,
// keeps them in order and hands the records back to the factory.
class EventSink {
public:
    static constexpr UINT kEventMsg = WM_APP + 7;
    explicit EventSink(ICSRMediaFactory* factory, RECT rc = {0, 0, 0, 0}, bool visible = false);
    ~EventSink();
    HWND hwnd() const { return hwnd_; }
    std::vector<CSRMediaEvent> events;
    int badFiles = 0;
    // Pumps messages until pred() holds or timeoutMs passes (a limit no load reaches: the wait ends
    // as soon as pred() holds).
    bool Until(const std::function<bool()>& pred, int timeoutMs = 120000);
    bool Has(std::uint32_t type, std::uint32_t value) const;
    bool HasType(std::uint32_t type) const;
    int Count(std::uint32_t type) const;
    std::string Text() const;  // "7:3 9:2000 1:0" for messages

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l);
    ICSRMediaFactory* factory_;
    HWND hwnd_ = nullptr;
};

// A player with its event, video and audio interfaces, notifying an EventSink.
struct TestPlayer {
    ICSRPlayer* player = nullptr;
    ICSREvents* events = nullptr;
    ICSRVideo* video = nullptr;
    ICSRAudio* audio = nullptr;
    TestPlayer(ICSRMediaFactory* factory, EventSink& sink, HWND videoWindow = nullptr);
    ~TestPlayer();
    void Reset();  // releases everything now
};

// HU_MEDIA_LIMIT_MS (which this suite's processes get, see platform/media/CMakeLists.txt) set to a
// value, or left unset (nullptr) for the device's limits, while it lives.
class LimitSetting {
public:
    explicit LimitSetting(const char* value);
    ~LimitSetting();

private:
    bool had_ = false;
    std::string saved_;
};

// Copies the plugin registry made at build time into this root (before GStreamer starts).
void SeedRegistry();

// Starts the window server for this test process (once) and makes the kit.
class MediaSuite : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite();
};

}  // namespace mediatest
