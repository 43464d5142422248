// A launcher frame window for the tests of the frame's own steps: the screens' frame
// (screens::TestFrame) whose timers are noted and, for chosen ids, handled by the launcher's own timer
// handler, and whose WM_CLOSE is noted; and a starter that starts nothing but notes each start.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/ProgramStart.h"
#include "launcher/tests/screens_support.h"

namespace frametest {

class LiveFrame : public screens::TestFrame {
public:
    std::vector<UINT_PTR> timers;        // every WM_TIMER id, in order
    std::vector<UINT_PTR> live{22, 40};  // handled by the launcher: the card's auto-run, the navigation fix
    int closes = 0;
    int TimerCount(UINT_PTR id) const { return static_cast<int>(std::count(timers.begin(), timers.end(), id)); }

    void OnTimer(UINT_PTR id) {
        timers.push_back(id);
        if (std::find(live.begin(), live.end(), id) != live.end()) CLauncherFrame::OnTimer(id);
        else KillTimer(id);
    }
    void OnClose() { ++closes; }
    DECLARE_MESSAGE_MAP()
};

// Starts nothing: notes which file each way of starting was asked to start ("open", "create",
// "trusted"), and answers `result`.
struct Call {
    std::string how;
    std::u16string file;
};
class RecordingStarter final : public IProgramStarter {
public:
    std::vector<Call> calls;
    BOOL result = TRUE;
    BOOL ShellOpen(LPCWSTR file, LPCWSTR) override {
        calls.push_back({"open", file});
        return result;
    }
    BOOL CreateProgram(LPCWSTR path, LPCWSTR) override {
        calls.push_back({"create", path});
        return result;
    }
    BOOL StartTrusted(LPCWSTR file, LPCWSTR) override {
        calls.push_back({"trusted", file});
        return result;
    }
};

}  // namespace frametest

// The message map is defined once per test program that includes this header.
BEGIN_MESSAGE_MAP(frametest::LiveFrame, screens::TestFrame)
    ON_WM_TIMER()
    ON_WM_CLOSE()
END_MESSAGE_MAP()
