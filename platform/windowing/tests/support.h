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

// Dispatches messages until pred() holds or timeoutMs passes; returns pred().
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 3000);
void Pump(int ms);
// Waits (without pumping) until pred() holds.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 3000);
// Finds a window by title, waiting for it to appear.
HWND WaitWindow(const char16_t* title, int timeoutMs = 5000);

// A child process's message loop until WM_QUIT or the time limit.
int RunLoop(int limitMs = 20000);

// The window server of this test process (0 in a child process).
int ServerPid();
// Runs the devicectl built beside this test (on this test's device root): its exit code (-1 when it
// cannot run), with what it printed on stdout.
int RunDevicectl(const std::vector<std::string>& args, std::string* out = nullptr);

}  // namespace wmtest
