// Shared pieces of the window system's tests: a window server per test process, a recording
// window class, and pumping messages until something happens.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/threads.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "platform/windowing/wire.h"

namespace wmtest {

// Starts the server for this test process's device root (once per suite) and stops it after.
class ServerSuite : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
};

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// Every message the recording class gets, in order; handlers for particular messages.
std::vector<Seen> Log();
void ClearLog();
int Count(UINT msg, HWND hwnd = nullptr);
bool Has(UINT msg, HWND hwnd = nullptr);
using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
void OnMessage(UINT msg, Handler h);
void ClearHandlers();

// Registers the recording class (once) under `name`, with class styles.
void RegisterRecorder(const char16_t* name, UINT style = 0);
// A recording window (popup unless style says otherwise).
HWND MakeWindow(const char16_t* cls, const char16_t* title, DWORD style, RECT rc, HWND parent = nullptr,
                DWORD exStyle = 0);

// The least limit of the waits below. They end as soon as what they wait for holds, so a limit only
// ends a wait for something that never comes, and no load may reach it: a shorter limit given to
// them is raised to this one. (Pump is no such wait: it pumps for the time it is given.)
constexpr int kWaitLimitMs = 60000;

// Dispatches messages until pred() holds or the limit (at least kWaitLimitMs) passes; returns pred().
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = kWaitLimitMs);
void Pump(int ms);
// Waits (without pumping) until pred() holds.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = kWaitLimitMs);
// Waits (without pumping) for at most ms, not raised: for what must NOT come within that time.
bool WaitAtMost(const std::function<bool()>& pred, int ms);
// Finds a window by title, waiting for it to appear.
HWND WaitWindow(const char16_t* title, int timeoutMs = kWaitLimitMs);

// A child process's message loop until WM_QUIT or the time limit.
int RunLoop(int limitMs = 20000);

// A connection to the window server that speaks raw frames, as a hostile program could.
struct RawClient {
    int fd = -1;
    std::uint32_t seq = 1;
    RawClient() = default;
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    ~RawClient();
    // Connects (non-blocking when asked: false when the server's queue is full).
    bool Connect(bool nonBlocking = false);
    // Connects and says Hello with this process's id.
    bool Open();
    // Writes a frame with the next sequence number; returns it (0 on failure).
    std::uint32_t Write(std::uint16_t type, const wce::wm::Writer& w);
    // The same with a descriptor travelling with the frame.
    std::uint32_t Write(std::uint16_t type, const wce::wm::Writer& w, int passFd);
    // Reads frames until the reply to `seq` (others are skipped), with a descriptor that came with
    // it; false when the connection ends or nothing comes within the limit (at least kWaitLimitMs).
    bool Reply(std::uint32_t seq, std::vector<std::uint8_t>* payload, int* fdOut = nullptr, int timeoutMs = kWaitLimitMs);
};

// True when the server closes the connection `fd` before the guard passes, seen as its hang-up
// without reading a byte: what a client that never reads sees. (A client that read what the
// server queued for it would keep draining that queue, and so keep it under the limits that drop it.)
bool ClosedByServer(int fd, int guardMs = 120000);

// Every window of the device's server as `devicectl windows` lists them (top-level windows top first,
// each followed by its descendants), read over a connection of its own made for this one look: it
// works across restarts of the server, which a program's own connection does not outlive, and costs
// no process. False when no server answers.
bool DeviceWindows(std::vector<wce::wm::WindowRecord>* out);
// A program's debug log as `devicectl log PROGRAM` prints it (<root>/.system/log/<PROGRAM>.log, the
// name matched without regard to case, ".exe" optional), read straight from its file; empty when
// the program has none yet.
std::string ProgramLog(const std::string& program);
// The colour (0xRRGGBB) of a point of what the screen shows (overlay and cursor included), as the
// PNG of `devicectl screenshot` gives it; 0xFFFFFFFF when the screen cannot be read. Asked over this
// process's own connection to the server.
unsigned ScreenColourAt(int x, int y);
// Waits until pred() holds or the limit (at least kWaitLimitMs) passes, looking every `paceMs`:
// for conditions read from the device (its windows, logs and files), each look of which costs the
// device's server or the file system some work. Returns pred().
bool PollUntil(const std::function<bool()>& pred, int timeoutMs = kWaitLimitMs, int paceMs = 20);

// The window server of this test process (0 in a child process).
int ServerPid();
// Runs the devicectl built beside this test (on this test's device root): its exit code (-1 when it
// cannot run), with what it printed on stdout.
int RunDevicectl(const std::vector<std::string>& args, std::string* out = nullptr);

}  // namespace wmtest
