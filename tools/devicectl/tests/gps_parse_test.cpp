// devicectl gps parse: an NMEA log read through the launcher's parser, one line per fix it takes
// (a sentence with a bad checksum is none), then the counts; a missing file fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tools/devicectl/tests/devicectl_run.h"

using dctest::Devicectl;

namespace {

TEST(GpsParse, PrintsEachFixAndTheCounts) {
    const std::string log = "/tmp/hu-gps-parse-" + std::to_string(::getpid()) + ".nmea";
    std::ofstream(log, std::ios::binary)
        << "$GPGGA,193221.00,2037.72792,N,08704.08478,W,1,04,1.7,-30.40,M,-13.9,M,,*7D\r\n"
           "$GPRMC,125106,V,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,S*28\r\n"
           "$GPRMC,125106,V,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,S*00\r\n"  // bad checksum
           "garbage without a dollar\r\n";
    auto r = Devicectl("gps parse '" + log + "'");
    ::unlink(log.c_str());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out,
              "GGA 19:32:21 lat=20.628799 lon=-87.068080 quality=1 sats=4 hdop=1.7 alt=-30.4\n"
              "RMC 2011-10-24 12:51:06 V lat=38.908478 lon=-77.440872 speed_kn=0.00 course=0.0\n"
              "sentences=2 gga=1 gsa=0 gsv=0 rmb=0 rmc=1 zda=0\n");
    EXPECT_EQ(Devicectl("gps parse /nonexistent/log.nmea").code, 1);
    EXPECT_EQ(Devicectl("gps parse").code, 2);
}

}  // namespace
