// Launcher.exe on a device with a window server: one copy makes the frame "Launcher" over the
// whole screen, a second copy ends at once without touching it, and WM_CLOSE ends the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/ipc/names.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"

namespace {

// Runs the real launcher executable as separate processes and judges it from outside, by its
// window and by the ends of its processes. The suite's set-up copies the built program to the
// device path below, and StartLauncher starts that same file each time. The order in the test
// matters: the first copy must have its frame up before the second starts, since the second ends
// early only because the first is running.
constexpr char16_t kLauncherPath[] = u"\\ResidentFlash\\Launcher\\Launcher.exe";

class LauncherStart : public wmtest::ServerSuite {
public:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\Launcher", nullptr);
        std::string host;
        // The directories are made first because the mapping asks for an existing parent; the host
        // path it gives is what copy_file needs.
        ASSERT_EQ(wce::MapPath(kLauncherPath, wce::PathMust::ParentExist, &host), 0u);
        std::filesystem::copy_file(HU_LAUNCHER_EXE, host, std::filesystem::copy_options::overwrite_existing);
    }
};

// The caller owns both handles in the result and must close them. A failed start is recorded
// without stopping the test.
PROCESS_INFORMATION StartLauncher() {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(kLauncherPath, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    return pi;
}

int CountWindowsTitled(const char16_t* title) {
    struct Count {
        const char16_t* title;
        int n;
    } count{title, 0};
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Count*>(lp);
            WCHAR text[64] = {};
            GetWindowTextW(h, text, 64);
            if (std::u16string(text) == c->title) ++c->n;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.n;
}

TEST_F(LauncherStart, OneCopyOwnsTheScreenAndEndsOnClose) {
    PROCESS_INFORMATION first = StartLauncher();
    HWND frame = wmtest::WaitWindow(hu::ipc::kWndLauncher);
    ASSERT_NE(frame, nullptr);
    RECT rc{};
    GetWindowRect(frame, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 800);
    EXPECT_EQ(rc.bottom, 480);
    EXPECT_TRUE(wmtest::WaitUntil([&] { return IsWindowVisible(frame) != FALSE; }));

    // A second copy finds the mutex "Launcher" and ends without a window of its own.
    PROCESS_INFORMATION second = StartLauncher();
    EXPECT_EQ(WaitForSingleObject(second.hProcess, 10000), WAIT_OBJECT_0);
    // The count shows that no second frame appeared, and the next check that the first copy's
    // frame was not replaced by another.
    EXPECT_EQ(CountWindowsTitled(hu::ipc::kWndLauncher), 1);
    EXPECT_EQ(FindWindowW(nullptr, hu::ipc::kWndLauncher), frame);

    ASSERT_TRUE(PostMessageW(frame, WM_CLOSE, 0, 0));
    EXPECT_EQ(WaitForSingleObject(first.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(IsWindow(frame));

    for (PROCESS_INFORMATION* pi : {&first, &second}) {
        CloseHandle(pi->hProcess);
        CloseHandle(pi->hThread);
    }
}

}  // namespace
