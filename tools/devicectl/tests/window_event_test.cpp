// devicectl window: a stand-in window of another program that prints each message it gets, ends when
// closed or after its seconds; devicectl event: a named event's state, looked at without changing it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/windowing/tests/support.h"
#include "tools/devicectl/tests/devicectl_run.h"

namespace {

using dctest::Devicectl;

class WindowVerb : public wmtest::ServerSuite {};

TEST_F(WindowVerb, PrintsEachMessageUntilClosed) {
    dctest::Result run;
    std::thread t([&] { run = Devicectl("window Tarvo --class WCE_Solution_Tarvo"); });
    HWND h = wmtest::WaitWindow(u"Tarvo");
    ASSERT_NE(h, nullptr);
    WCHAR cls[64] = {};
    ::GetClassNameW(h, cls, 64);
    EXPECT_EQ(std::u16string(cls), u"WCE_Solution_Tarvo");
    EXPECT_TRUE(::PostMessageW(h, 1958, 3, 0));
    DWORD_PTR result = 0;
    EXPECT_TRUE(::SendMessageTimeout(h, 2023, 7, -5, SMTO_NORMAL, wmtest::kWaitLimitMs, &result));
    EXPECT_TRUE(::PostMessageW(h, WM_CLOSE, 0, 0));
    t.join();
    EXPECT_EQ(run.code, 0) << run.out;
    const auto at1958 = run.out.find("msg 1958 3 0\n"), at2023 = run.out.find("msg 2023 7 -5\n");
    EXPECT_NE(at1958, std::string::npos) << run.out;
    EXPECT_NE(at2023, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("msg 16 0 0\n"), std::string::npos) << run.out;  // WM_CLOSE itself
}

TEST_F(WindowVerb, EndsAfterItsSecondsAndRefusesBadWords) {
    const dctest::Result timed = Devicectl("window Backview --seconds 1");
    EXPECT_EQ(timed.code, 0) << timed.out;
    EXPECT_EQ(::FindWindowW(nullptr, u"Backview"), nullptr);
    for (const char* bad : {"window", "window X --seconds", "window X --seconds 0", "window X --seconds 2s",
                            "window X --class", "window X --colour red"})
        EXPECT_EQ(Devicectl(bad).code, 2) << bad;
}

TEST(EventVerb, SetResetOrAbsentWithoutChangingIt) {
    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, u"EVENT_DCTL_MANUAL");
    ASSERT_NE(manual, nullptr);
    dctest::Result r = Devicectl("event EVENT_DCTL_MANUAL");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("EVENT_DCTL_MANUAL: set"), std::string::npos) << r.out;
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // still set
    ResetEvent(manual);
    r = Devicectl("event EVENT_DCTL_MANUAL");
    EXPECT_NE(r.out.find("EVENT_DCTL_MANUAL: reset"), std::string::npos) << r.out;
    EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // still reset
    r = Devicectl("event EVENT_DCTL_NONE");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("EVENT_DCTL_NONE: absent"), std::string::npos) << r.out;
    CloseHandle(manual);
}

}  // namespace
