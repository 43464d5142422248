// The built-in sample drive of `devicectl gps replay --sample`: two minutes of NMEA from a receiver
// that finds its fix after three seconds and drives east, then north, through the city centre, dated
// from the host's clock so that the device clock set from it stays right.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace devicectl {
namespace {

// "$" + body + "*" + the XOR of the body's bytes in two hexadecimal digits.
std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (unsigned char c : body) sum ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum & 0xFF);
    return "$" + body + tail;
}

// Degrees as NMEA's (d)ddmm.mmmm with its hemisphere letter.
std::string Coord(double deg, bool latitude) {
    const char hemi = latitude ? (deg < 0 ? 'S' : 'N') : (deg < 0 ? 'W' : 'E');
    deg = std::fabs(deg);
    const int whole = static_cast<int>(deg);
    const double minutes = (deg - whole) * 60.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, latitude ? "%02d%07.4f,%c" : "%03d%07.4f,%c", whole, minutes, hemi);
    return buf;
}

}  // namespace

std::vector<std::string> SampleDrive(std::time_t start) {
    constexpr int kSeconds = 120, kNoFix = 3;
    constexpr double kSpeedKmh = 36.0;                   // 10 m/s
    constexpr double kMetresPerDegLat = 111320.0;
    double lat = 37.5665, lon = 126.9780;                 // the city hall square
    const double metresPerDegLon = kMetresPerDegLat * std::cos(lat * M_PI / 180.0);
    std::vector<std::string> out;
    for (int s = 0; s < kSeconds; ++s) {
        const std::time_t t = start + s;
        std::tm u{};
        gmtime_r(&t, &u);
        char hms[32], dmy[32];
        std::snprintf(hms, sizeof hms, "%02d%02d%02d.00", u.tm_hour, u.tm_min, u.tm_sec);
        std::snprintf(dmy, sizeof dmy, "%02d%02d%02d", u.tm_mday, u.tm_mon + 1, u.tm_year % 100);
        if (s < kNoFix) {
            out.push_back(Sentence(std::string("GPGGA,") + hms + ",,,,,0,00,99.9,,M,,M,,"));
            out.push_back(Sentence("GPGSA,A,1,,,,,,,,,,,,,99.9,99.9,99.9"));
            out.push_back(Sentence(std::string("GPRMC,") + hms + ",V,,,,,,," + dmy + ",,,N"));
            continue;
        }
        // East for the first minute, then north.
        const bool east = s < 60;
        const double course = east ? 90.0 : 0.0;
        char rest[160];
        std::snprintf(rest, sizeof rest, ",%.2f,%.1f,", kSpeedKmh / 1.852, course);
        const std::string pos = Coord(lat, true) + "," + Coord(lon, false);
        out.push_back(Sentence(std::string("GPGGA,") + hms + "," + pos + ",1,08,0.9,38.0,M,18.5,M,,"));
        out.push_back(Sentence("GPGSA,A,3,01,03,07,08,11,14,17,22,,,,,1.6,0.9,1.3"));
        out.push_back(Sentence(std::string("GPRMC,") + hms + ",A," + pos + rest + dmy + ",,,A"));
        if (east)
            lon += kSpeedKmh / 3.6 / metresPerDegLon;
        else
            lat += kSpeedKmh / 3.6 / kMetresPerDegLat;
    }
    return out;
}

}  // namespace devicectl
