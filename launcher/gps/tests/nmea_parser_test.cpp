// The NMEA parser: framing and checksum rules, the sentence parsers' field rules.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "launcher/gps/nmea_parser.h"
#include "launcher/gps/tests/gps_test_util.h"

using gpstest::WithChecksum;

namespace {

// Feeds hand-made sentences to the parser as raw bytes and checks its public members afterwards.
// Most sentences get their checksum computed by the helper, so a test can change a field without
// working out new digits. Each test starts from a fresh parser, and several feed a second sentence
// to show which values survive it and which fall back to defaults. The field splitter is also
// tested directly, without any framing.
void Feed(CNmeaParser& p, const std::string& s) {
    p.ParseBytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

const std::string kRmc = WithChecksum("GPRMC,202640.000,A,4404.1306,N,12118.8515,W,0.03,225.97,130415,,,D") + "\r\n";

}  // namespace

// These values must hold before any sentence arrives: status void, no fix, and a date that is a
// real calendar day.
TEST(NmeaParser, InitialValues) {
    CNmeaParser p;
    EXPECT_EQ(p.m_cRMCDataValid, 'V');
    EXPECT_EQ(p.m_wRMCYear, 2000);
    EXPECT_EQ(p.m_btRMCMonth, 1);
    EXPECT_EQ(p.m_btRMCDay, 1);
    EXPECT_EQ(p.m_btGSAFixMode, 1);
    EXPECT_EQ(p.m_cGSAMode, 'M');
    EXPECT_EQ(p.m_cRMBDirectionToSteer, '?');
    EXPECT_EQ(p.m_dwCommandCount, 0u);
}

TEST(NmeaParser, RmcFields) {
    CNmeaParser p;
    Feed(p, kRmc);
    EXPECT_EQ(p.m_dwRMCCount, 1u);
    EXPECT_EQ(p.m_btRMCHour, 20);
    EXPECT_EQ(p.m_btRMCMinute, 26);
    EXPECT_EQ(p.m_btRMCSecond, 40);
    EXPECT_EQ(p.m_cRMCDataValid, 'A');
    // The first two digits of 4404.1306 are degrees and the rest minutes, giving about 44.068843.
    // Longitude has three degree digits, and west makes it negative.
    EXPECT_NEAR(p.m_dRMCLatitude, 44 + 4.1306 / 60, 1e-12);
    EXPECT_NEAR(p.m_dRMCLongitude, -(121 + 18.8515 / 60), 1e-12);
    EXPECT_DOUBLE_EQ(p.m_dRMCGroundSpeed, 0.03);
    EXPECT_DOUBLE_EQ(p.m_dRMCCourse, 225.97);
    EXPECT_EQ(p.m_btRMCDay, 13);
    EXPECT_EQ(p.m_btRMCMonth, 4);
    // The date field 130415 holds only two year digits, which are added to 2000.
    EXPECT_EQ(p.m_wRMCYear, 2015);
}

// The RMC of the framing table with a speed chosen so that its checksum ends in a letter digit.
std::string RmcWithLetterChecksum() {
    for (int i = 0; i < 100; ++i) {
        std::string s = WithChecksum("GPRMC,010203,A,3730.0000,N,12700.0000,E,10." + std::to_string(i) + ",90.0,070812,,");
        // Changing the speed digits changes the XOR, so some value of i ends the checksum in A to
        // F. An empty result means none did, which the caller asserts against.
        if (std::isalpha(static_cast<unsigned char>(s.back()))) return s;
    }
    return {};
}

// Lowering the last digit alone is enough, since one bad digit rejects the sentence.
std::string LowerCaseChecksum(std::string s) {
    s.back() = static_cast<char>(std::tolower(static_cast<unsigned char>(s.back())));
    return s;
}

// Framing cases: each row is a stream and whether the RMC in it is accepted (and counted at all).
TEST(NmeaParser, FramingTable) {
    const std::string body = "GPRMC,010203,A,3730.0000,N,12700.0000,E,10.0,90.0,070812,,";
    const std::string good = WithChecksum(body);
    const std::string letter = RmcWithLetterChecksum();
    ASSERT_FALSE(letter.empty());
    std::string wrong = good;
    // Swaps the last digit for one that is sure to differ.
    wrong[wrong.size() - 1] = wrong[wrong.size() - 1] == '0' ? '1' : '0';
    // In the two length rows, 6 of the characters are "GPRMC,", which is not stored as data;
    // adding 6 to the padding makes the data exactly 255 or 256 bytes. 255 fit beside the
    // terminator, and the next one drops the sentence.
    struct Case {
        const char* name;
        std::string stream;
        bool accepted;
    } cases[] = {
        {"checksum", good + "\r\n", true},
        {"CR without checksum", "$" + body + "\r\n", true},
        {"wrong checksum", wrong + "\r\n", false},
        {"upper-case letter digit in the checksum", letter + "\r\n", true},
        {"lower-case letter digit in the checksum", LowerCaseChecksum(letter) + "\r\n", false},
        {"noise before $", "xx\x01\xff" + good + "\r\n", true},
        {"cut short, then a new $", "$GPGGA,1234" + good + "\r\n", true},
        {"address of 8 characters", "$GPRMCXYZ,010203,A*00\r\n$" + body.substr(0, 5) + "XYZ" + body.substr(5) + "\r\n", false},
        {"body of 255 bytes", "$" + body + std::string(255 - body.size() + 6, '0') + "\r\n", true},
        {"body of 256 bytes", "$" + body + std::string(256 - body.size() + 6, '0') + "\r\n", false},
    };
    for (auto& c : cases) {
        // A new parser for each row keeps one stream's state out of the next.
        CNmeaParser p;
        Feed(p, c.stream);
        EXPECT_EQ(p.m_dwRMCCount, c.accepted ? 1u : 0u) << c.name;
        if (c.accepted) {
            // 3730.0000 is 37 + 30/60 degrees.
            EXPECT_NEAR(p.m_dRMCLatitude, 37.5, 1e-12) << c.name;
        } else {
            // A rejected sentence must not even reach the general counter, which also goes up for
            // unknown addresses.
            EXPECT_EQ(p.m_dwCommandCount, 0u) << c.name;
        }
    }
}

TEST(NmeaParser, VoidRmcKeepsPositionTimeAndDate) {
    CNmeaParser p;
    Feed(p, kRmc);
    // Every field but the status is empty. Time, position and date keep their old values, while
    // speed and course return to 0; the sentence still counts.
    Feed(p, WithChecksum("GPRMC,,V,,,,,,,,,") + "\r\n");
    EXPECT_EQ(p.m_dwRMCCount, 2u);
    EXPECT_EQ(p.m_cRMCDataValid, 'V');
    EXPECT_NEAR(p.m_dRMCLatitude, 44 + 4.1306 / 60, 1e-12);
    EXPECT_NEAR(p.m_dRMCLongitude, -(121 + 18.8515 / 60), 1e-12);
    EXPECT_EQ(p.m_btRMCHour, 20);
    EXPECT_EQ(p.m_wRMCYear, 2015);
    EXPECT_EQ(p.m_dRMCGroundSpeed, 0.0);
    EXPECT_EQ(p.m_dRMCCourse, 0.0);
}

// Well-framed sentences with an unhandled address raise the general counter and touch no parsed
// value, even when the body is laid out like an RMC.
TEST(NmeaParser, OtherTalkersCountedNotParsed) {
    CNmeaParser p;
    Feed(p, WithChecksum("GNRMC,202640.000,A,4404.1306,N,12118.8515,W,0.03,225.97,130415,,,D") + "\r\n");
    Feed(p, WithChecksum("PGRME,15.0,M,45.0,M,25.0,M") + "\r\n");
    EXPECT_EQ(p.m_dwCommandCount, 2u);
    EXPECT_EQ(p.m_dwRMCCount, 0u);
    EXPECT_EQ(p.m_dRMCLatitude, 0.0);
}

TEST(NmeaParser, GgaAndVerticalSpeed) {
    CNmeaParser p;
    // South and west give negative degrees. This first sentence also sets the altitude and time
    // from which the next one's vertical speed is worked out.
    Feed(p, WithChecksum("GPGGA,101000,3730.0000,S,12700.0000,W,1,08,0.9,100.0,M,,,,") + "\r\n");
    Feed(p, WithChecksum("GPGGA,101030,3730.0000,S,12700.0000,W,1,08,0.9,110.0,M,,,,") + "\r\n");
    EXPECT_EQ(p.m_dwGGACount, 2u);
    EXPECT_DOUBLE_EQ(p.m_dGGALatitude, -37.5);
    EXPECT_DOUBLE_EQ(p.m_dGGALongitude, -127.0);
    EXPECT_EQ(p.m_btGGAGPSQuality, 1);
    EXPECT_EQ(p.m_btGGANumOfSatsInUse, 8);
    EXPECT_DOUBLE_EQ(p.m_dGGAAltitude, 110.0);
    EXPECT_DOUBLE_EQ(p.m_dGGAVertSpeed, 20.0);  // 10 m in half a minute
    // The same second again: no division, the speed stays.
    Feed(p, WithChecksum("GPGGA,101030,3730.0000,S,12700.0000,W,1,08,0.9,150.0,M,,,,") + "\r\n");
    EXPECT_DOUBLE_EQ(p.m_dGGAVertSpeed, 20.0);
}

TEST(NmeaParser, GsaAndGsvSlots) {
    CNmeaParser p;
    // GSA goes first because the GSV parser marks satellites as used from the list it leaves. The
    // empty fields fill up the 12 satellite places, so the three dilution values stay in their
    // columns.
    Feed(p, WithChecksum("GPGSA,A,3,20,16,09,,,,,,,,,,1.64,0.98,1.31") + "\r\n");
    EXPECT_EQ(p.m_btGSAFixMode, 3);
    EXPECT_EQ(p.m_wGSASatsInSolution[0], 20);
    EXPECT_EQ(p.m_wGSASatsInSolution[3], 0);
    EXPECT_DOUBLE_EQ(p.m_dGSAVDOP, 1.31);
    Feed(p, WithChecksum("GPGSV,3,2,11,20,23,308,30,16,39,051,29,05,05,328,,47,,,") + "\r\n");
    EXPECT_EQ(p.m_dwGSVCount, 1u);
    EXPECT_EQ(p.m_wGSVTotalNumSatsInView, 11);
    // Message 2 fills slots 4 to 7, as each message carries four satellites. Satellite 20 is in
    // the GSA list and so marked used; satellite 5 is not.
    const NmeaSatellite& s = p.m_GSVSatInfo[4];
    EXPECT_EQ(s.prn, 20);
    EXPECT_EQ(s.elevation, 23);
    EXPECT_EQ(s.azimuth, 308);
    EXPECT_EQ(s.snr, 30);
    EXPECT_EQ(s.used, 1u);
    EXPECT_EQ(p.m_GSVSatInfo[6].prn, 5);
    EXPECT_EQ(p.m_GSVSatInfo[6].used, 0u);
    EXPECT_EQ(p.m_GSVSatInfo[6].snr, 0);
    EXPECT_EQ(p.m_GSVSatInfo[7].prn, 47);

    // Out-of-range message numbers and totals change nothing.
    for (const char* bad : {"GPGSV,3,0,11,01,01,001,01", "GPGSV,9,1,11,01,01,001,01", "GPGSV,3,10,11,01,01,001,01",
                            "GPGSV,,1,11,01,01,001,01", "GPGSV,3,,11,01,01,001,01"}) {
        Feed(p, WithChecksum(bad) + "\r\n");
        // An unchanged counter shows that the sentence was turned down.
        EXPECT_EQ(p.m_dwGSVCount, 1u) << bad;
        EXPECT_EQ(p.m_wGSVTotalNumSatsInView, 11) << bad;
    }
    // The last slot of the highest message is reachable.
    Feed(p, WithChecksum("GPGSV,8,9,36,01,01,001,01,02,02,002,02,03,03,003,03,36,36,036,36") + "\r\n");
    // Message 9 starts at slot (9 - 1) * 4 = 32, so its fourth satellite lands in slot 35.
    EXPECT_EQ(p.m_GSVSatInfo[35].prn, 36);
}

TEST(NmeaParser, RmbAndZda) {
    CNmeaParser p;
    Feed(p, WithChecksum("GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V") + "\r\n");
    EXPECT_EQ(p.m_cRMBDataStatus, 'A');
    EXPECT_EQ(p.m_cRMBDirectionToSteer, 'L');
    EXPECT_STREQ(p.m_lpszRMBOriginWaypoint, "003");
    EXPECT_STREQ(p.m_lpszRMBDestWaypoint, "004");
    EXPECT_NEAR(p.m_dRMBDestLongitude, -(123 + 9.57 / 60), 1e-12);
    EXPECT_DOUBLE_EQ(p.m_dRMBBearingToDest, 52.5);
    // Unlike the time and position of an RMC, these RMB values do not survive empty fields:
    // status, direction, waypoints and range go back to their defaults.
    Feed(p, WithChecksum("GPRMB,,,,,,,,,,,,,") + "\r\n");
    EXPECT_EQ(p.m_cRMBDataStatus, 'V');
    EXPECT_EQ(p.m_cRMBDirectionToSteer, '?');
    EXPECT_STREQ(p.m_lpszRMBOriginWaypoint, "");
    EXPECT_EQ(p.m_dRMBRangeToDest, 0.0);

    // The zone hour is signed, and the year has all four digits, so nothing is added to it.
    Feed(p, WithChecksum("GPZDA,201530.00,04,07,2002,-09,30") + "\r\n");
    EXPECT_EQ(p.m_btZDAHour, 20);
    EXPECT_EQ(p.m_btZDADay, 4);
    EXPECT_EQ(p.m_btZDAMonth, 7);
    EXPECT_EQ(p.m_wZDAYear, 2002);
    EXPECT_EQ(p.m_nZDALocalZoneHour, -9);
    EXPECT_EQ(p.m_nZDALocalZoneMinute, 30);
}

// Fields count from 0 and end at a comma, "*" or the end of text. An empty field gives 0 just like
// an absent one, and a 31-character field is cut to the 24 that fit beside the terminator.
TEST(NmeaParser, GetFieldRules) {
    char buf[CNmeaParser::kFieldSize];
    struct Case {
        const char* body;
        int n;
        int result;
        const char* text;
    } cases[] = {
        {"a,b,c", 0, 1, "a"},      {"a,b,c", 2, 1, "c"},      {"a,b,c", 3, 0, ""},
        {"a,,c", 1, 0, ""},         {"a,b*7F", 1, 1, "b"},     {"a,b,*", 2, 0, ""},
        {"", 0, 0, ""},
        {"0123456789012345678901234567890", 0, 1, "012345678901234567890123"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(CNmeaParser::GetField(c.body, buf, c.n, sizeof buf), c.result) << c.body << " " << c.n;
        if (c.result) {
            EXPECT_STREQ(buf, c.text) << c.body;
        }
    }
}
