// The parser against a reference decoder: every GP-talker log of the shared test data is run through
// CNmeaParser and through `gpsdecode -j`, and the positions, speeds, times and dates must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "launcher/gps/nmea_parser.h"
#include "launcher/gps/tests/gps_test_util.h"

namespace {

// Cross-checks two decoders on real logs. Each line goes through our parser, whose sentence
// counters tell whether it was taken as RMC or GGA; the accepted lines and the resulting positions
// are collected per log. The same lines are then handed to gpsdecode through a temporary file, and
// its JSON output is searched with small text helpers. RMC fixes are paired by time of day, GGA
// fixes by their order. Totals are checked at the end so that the test cannot pass without
// comparing anything.
struct Fix {
    double lat, lon, speedKmh;
    int year, month, day;
    std::size_t index;  // order among the log's sentences of that kind
};

// A JSON number field of one gpsdecode line; NAN when absent.
double JsonNumber(const std::string& line, const char* key) {
    // The quotes and colon are part of the search text, so a key matches only as a whole name.
    // strtod then stops at the comma or brace after the number.
    std::string k = std::string("\"") + key + "\":";
    auto pos = line.find(k);
    if (pos == std::string::npos) return NAN;
    return std::strtod(line.c_str() + pos + k.size(), nullptr);
}

// Returns an empty string when the key is absent or its value is not a string.
std::string JsonString(const std::string& line, const char* key) {
    std::string k = std::string("\"") + key + "\":\"";
    auto pos = line.find(k);
    if (pos == std::string::npos) return {};
    auto end = line.find('"', pos + k.size());
    return line.substr(pos + k.size(), end - pos - k.size());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        // A last line without a newline is still returned, while a final newline adds no empty
        // line.
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// "hhmmss.sss" of a sentence's time field as milliseconds of the day; -1 when malformed.
long TimeKey(const std::string& field) {
    // Only the length is checked. "202641.000" gives 20*3600 + 26*60 + 41 = 73601 seconds, so
    // 73601000. Rounding absorbs the floating-point error of the fraction, which matters because
    // keys are compared for equality.
    if (field.size() < 6) return -1;
    long h = std::atol(field.substr(0, 2).c_str()), m = std::atol(field.substr(2, 2).c_str());
    double s = std::atof(field.substr(4).c_str());
    return static_cast<long>(std::lround((h * 3600 + m * 60 + s) * 1000));
}

std::string Gpsdecode(const std::vector<std::string>& sentences) {
    // The same file is overwritten by each call, so calls must not overlap.
    std::string path = ::testing::TempDir() + "gpsdecode_in.nmea";
    FILE* f = std::fopen(path.c_str(), "wb");
    for (auto& s : sentences) std::fprintf(f, "%s\r\n", s.c_str());
    std::fclose(f);
    return gpstest::RunCapture("gpsdecode -j < '" + path + "' 2>/dev/null");
}

}  // namespace

TEST(NmeaAgainstGpsdecode, EveryGpLog) {
    // A missing tool fails the test instead of skipping it.
    ASSERT_EQ(std::system("command -v gpsdecode >/dev/null 2>&1"), 0) << "gpsdecode (gpsd-clients) is not installed";
    int logs = 0;
    std::size_t rmcCompared = 0, ggaCompared = 0, datesCompared = 0;
    for (const std::string& log : gpstest::NmeaLogs()) {
        std::vector<std::string> rmcLines, ggaLines;
        std::multimap<long, Fix> rmcByTime;
        std::vector<Fix> ggaFixes;
        CNmeaParser p;
        for (const std::string& line : gpstest::SentenceLines(log)) {
            // Counters taken before the line is fed show afterwards which kind of sentence it was,
            // if it was accepted at all.
            std::uint32_t rmc = p.m_dwRMCCount, gga = p.m_dwGGACount;
            std::string bytes = line + "\r\n";
            p.ParseBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            if (p.m_dwRMCCount != rmc) {
                rmcLines.push_back(line);
                char t[CNmeaParser::kFieldSize];
                // Skipping 7 characters passes "$GPRMC,", so field 0 is the time. Only valid fixes
                // are stored, with knots turned into km/h by 1.852.
                if (p.m_cRMCDataValid == 'A' && CNmeaParser::GetField(line.c_str() + 7, t, 0, sizeof t))
                    rmcByTime.insert({TimeKey(t), Fix{p.m_dRMCLatitude, p.m_dRMCLongitude, p.m_dRMCGroundSpeed * 1.852,
                                                      p.m_wRMCYear, p.m_btRMCMonth, p.m_btRMCDay, rmcLines.size()}});
            }
            if (p.m_dwGGACount != gga) {
                ggaLines.push_back(line);
                ggaFixes.push_back(Fix{p.m_dGGALatitude, p.m_dGGALongitude, 0, 0, 0, 0, ggaLines.size()});
            }
        }
        if (rmcLines.empty() && ggaLines.empty()) continue;  // no GP talker
        ++logs;
        SCOPED_TRACE(log);

        // RMC: each fix gpsdecode reports is found by its time and agrees field by field.
        for (const std::string& j : Lines(Gpsdecode(rmcLines))) {
            // Other reports, and time reports without a position, have nothing to compare.
            if (JsonString(j, "class") != "TPV" || std::isnan(JsonNumber(j, "lat"))) continue;
            std::string time = JsonString(j, "time");  // 2034-11-27T20:26:41.000Z
            ASSERT_GE(time.size(), 19u) << j;
            std::string hhmmss = time.substr(11, 2);
            hhmmss += time.substr(14, 2);
            // Drops the trailing "Z": with 24 characters this takes 6, "41.000", and the key text
            // becomes "202641.000".
            hhmmss += time.substr(17, time.size() - 18);
            long key = TimeKey(hhmmss);
            // Several fixes of a log may share a time of day, so each candidate is tried until a
            // position agrees.
            auto range = rmcByTime.equal_range(key);
            ASSERT_NE(range.first, range.second) << "no RMC of ours at " << time;
            bool matched = false;
            for (auto it = range.first; it != range.second && !matched; ++it) {
                const Fix& f = it->second;
                if (std::fabs(f.lat - JsonNumber(j, "lat")) > 1e-6 || std::fabs(f.lon - JsonNumber(j, "lon")) > 1e-6)
                    continue;
                double speed = JsonNumber(j, "speed");
                if (!std::isnan(speed)) {
                    // gpsdecode gives metres per second, hence the factor 3.6.
                    EXPECT_NEAR(f.speedKmh, speed * 3.6, 0.01) << j;
                }
                // gpsdecode moves old dates forward by whole GPS weeks; compare only unshifted years.
                int year = std::atoi(time.substr(0, 4).c_str());
                if (year == f.year) {
                    EXPECT_EQ(std::atoi(time.substr(5, 2).c_str()), f.month) << j;
                    EXPECT_EQ(std::atoi(time.substr(8, 2).c_str()), f.day) << j;
                    ++datesCompared;
                }
                matched = true;
            }
            EXPECT_TRUE(matched) << "position differs: " << j;
            ++rmcCompared;
        }

        // GGA: gpsdecode's positions appear among ours in the same order.
        std::size_t next = 0;
        for (const std::string& j : Lines(Gpsdecode(ggaLines))) {
            if (JsonString(j, "class") != "TPV" || std::isnan(JsonNumber(j, "lat"))) continue;
            double lat = JsonNumber(j, "lat"), lon = JsonNumber(j, "lon");
            // The index only moves forward and stays on a match, so positions we have and
            // gpsdecode leaves out are passed over, and a repeated position may match the same
            // entry again.
            while (next < ggaFixes.size() &&
                   (std::fabs(ggaFixes[next].lat - lat) > 1e-6 || std::fabs(ggaFixes[next].lon - lon) > 1e-6))
                ++next;
            ASSERT_LT(next, ggaFixes.size()) << "GGA position not found in order: " << j;
            ++ggaCompared;
        }
    }
    // These minimums catch missing test data or a decoder that prints nothing, when the loops
    // above would have nothing to check.
    EXPECT_GE(logs, 45);
    EXPECT_GT(rmcCompared, 500u);
    EXPECT_GT(ggaCompared, 500u);
    EXPECT_GT(datesCompared, 100u);
}
