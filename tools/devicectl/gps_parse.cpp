// devicectl gps parse: an NMEA log read through the launcher's parser, one line per fix it takes.
// Built into devicectl's own executable (no library of the device's layer), so a parse pays no more
// start-up than a small program.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/gps/nmea_parser.h"

namespace devicectl {

namespace {

// Output lines built by hand: printf's parsing of the format was most of the printing's cost.
class Out {
public:
    ~Out() { Flush(); }
    void Text(const char* s) { Raw(s, std::strlen(s)); }
    void Char(char c) { Room(1)[0] = c; ++n_; }
    // An unsigned number, at least `width` digits with leading zeros (printf's %0Nu).
    void Uint(unsigned v, int width = 1) {
        char digits[16];
        int k = 0;
        do {
            digits[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (k < width) digits[k++] = '0';
        char* p = Room(static_cast<std::size_t>(k));
        for (int i = 0; i < k; ++i) p[i] = digits[k - 1 - i];
        n_ += static_cast<std::size_t>(k);
    }
    // A double with `precision` decimals (printf's %.Nf, which also rounds exactly).
    void Fixed(double v, int precision) {
        char* p = Room(400);  // the longest %.6f of a double is about 320 characters
        auto r = std::to_chars(p, p + 400, v, std::chars_format::fixed, precision);
        n_ += static_cast<std::size_t>(r.ptr - p);
    }
    void Flush() {
        if (n_) std::fwrite(buf_.data(), 1, n_, stdout);
        n_ = 0;
        std::fflush(stdout);
    }

private:
    char* Room(std::size_t k) {
        if (buf_.size() - n_ < k) {
            std::fwrite(buf_.data(), 1, n_, stdout);
            n_ = 0;
        }
        return buf_.data() + n_;
    }
    void Raw(const char* s, std::size_t k) {
        std::memcpy(Room(k), s, k);
        n_ += k;
    }
    std::vector<char> buf_ = std::vector<char>(1 << 16);
    std::size_t n_ = 0;
};

// "GGA %02u:%02u:%02u lat=%.6f lon=%.6f quality=%u sats=%u hdop=%.1f alt=%.1f\n"
void PrintGga(Out& o, const CNmeaParser& p) {
    o.Text("GGA ");
    o.Uint(p.m_btGGAHour, 2);
    o.Char(':');
    o.Uint(p.m_btGGAMinute, 2);
    o.Char(':');
    o.Uint(p.m_btGGASecond, 2);
    o.Text(" lat=");
    o.Fixed(p.m_dGGALatitude, 6);
    o.Text(" lon=");
    o.Fixed(p.m_dGGALongitude, 6);
    o.Text(" quality=");
    o.Uint(p.m_btGGAGPSQuality);
    o.Text(" sats=");
    o.Uint(p.m_btGGANumOfSatsInUse);
    o.Text(" hdop=");
    o.Fixed(p.m_dGGAHDOP, 1);
    o.Text(" alt=");
    o.Fixed(p.m_dGGAAltitude, 1);
    o.Char('\n');
}

// "RMC %04u-%02u-%02u %02u:%02u:%02u %c lat=%.6f lon=%.6f speed_kn=%.2f course=%.1f\n"
void PrintRmc(Out& o, const CNmeaParser& p) {
    o.Text("RMC ");
    o.Uint(p.m_wRMCYear, 4);
    o.Char('-');
    o.Uint(p.m_btRMCMonth, 2);
    o.Char('-');
    o.Uint(p.m_btRMCDay, 2);
    o.Char(' ');
    o.Uint(p.m_btRMCHour, 2);
    o.Char(':');
    o.Uint(p.m_btRMCMinute, 2);
    o.Char(':');
    o.Uint(p.m_btRMCSecond, 2);
    o.Char(' ');
    o.Char(p.m_cRMCDataValid ? p.m_cRMCDataValid : '-');
    o.Text(" lat=");
    o.Fixed(p.m_dRMCLatitude, 6);
    o.Text(" lon=");
    o.Fixed(p.m_dRMCLongitude, 6);
    o.Text(" speed_kn=");
    o.Fixed(p.m_dRMCGroundSpeed, 2);
    o.Text(" course=");
    o.Fixed(p.m_dRMCCourse, 1);
    o.Char('\n');
}

}  // namespace

// Reads an NMEA log through the launcher's parser and prints each fix as it completes: one line per
// position sentence (GGA, RMC) the parser took, with what it holds after it, then the counts.
int GpsParse(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr,
                     "usage: devicectl gps port [PATH | --clear] | gps replay FILE|--sample [--rate N] | gps parse FILE|-\n");
        return 2;
    }
    FILE* in = args[1] == "-" ? stdin : std::fopen(args[1].c_str(), "rbe");
    if (!in) {
        std::fprintf(stderr, "devicectl: cannot read %s: %s\n", args[1].c_str(), std::strerror(errno));
        return 1;
    }
    Out out;
    CNmeaParser p;
    std::uint32_t gga = 0, rmc = 0;
    static unsigned char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        // Only a "$" takes the parser out of waiting, and every sentence it completes leaves it
        // waiting again: between two "$" at most one sentence completes. The bytes go to the parser
        // a stretch at a time, each ending before the next "$", and the counts are looked at after
        // each stretch.
        const unsigned char* at = buf;
        const unsigned char* end = buf + n;
        while (at < end) {
            const void* dollar = at + 1 < end ? std::memchr(at + 1, '$', static_cast<std::size_t>(end - at - 1)) : nullptr;
            const unsigned char* stop = dollar ? static_cast<const unsigned char*>(dollar) : end;
            p.ParseBytes(at, static_cast<std::size_t>(stop - at));
            at = stop;
            if (p.m_dwGGACount != gga) {
                gga = p.m_dwGGACount;
                PrintGga(out, p);
            }
            if (p.m_dwRMCCount != rmc) {
                rmc = p.m_dwRMCCount;
                PrintRmc(out, p);
            }
        }
    }
    bool bad = std::ferror(in) != 0;
    if (in != stdin) std::fclose(in);
    out.Flush();
    std::printf("sentences=%u gga=%u gsa=%u gsv=%u rmb=%u rmc=%u zda=%u\n", p.m_dwCommandCount, p.m_dwGGACount,
                p.m_dwGSACount, p.m_dwGSVCount, p.m_dwRMBCount, p.m_dwRMCCount, p.m_dwZDACount);
    std::fflush(stdout);
    if (bad) std::fprintf(stderr, "devicectl: reading %s failed\n", args[1].c_str());
    return bad ? 1 : 0;
}

}  // namespace devicectl
