// `devicectl gps replay` into its own pseudo-terminal when nothing reads the port (no launcher holds
// it): a log larger than the port can hold ends a minute after the port stopped taking bytes, says
// so, and takes its port away.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/devroot.h"
#include "platform/devices/comm.h"

TEST(GpsReplay, APortNobodyReadsEndsTheReplayAfterAMinute) {
    // 6,000 sentences (some 400 KB), far beyond what a pseudo-terminal holds unread.
    const std::string log = wce::DeviceRoot() + "/long.nmea";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 6000; ++i)
            out << "$GPGSV,3,1,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45,15,33,111,38*7" << i % 10 << "\r\n";
    }
    ASSERT_TRUE(wce::ComHostDevice(7).empty());
    // Under a limit far above the replay's minute, so that a replay that never ends fails the test
    // instead of hanging it (timeout's status is 124).
    const std::string out = wce::DeviceRoot() + "/replay.out";
    const std::string cmd = std::string("timeout 400 '") + HU_DEVICECTL + "' gps replay '" + log +
                            "' --rate 1000000 >'" + out + "' 2>&1 </dev/null";
    const int st = std::system(cmd.c_str());
    std::ifstream in(out);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 1) << said;
    EXPECT_NE(said.find("nothing read the port for 60 s: the replay ends"), std::string::npos) << said;
    EXPECT_TRUE(wce::ComHostDevice(7).empty()) << "the port stays published";
}
