// Reading and checking the skin catalogue.
#include "skin/catalogue.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace skin {

// Reads the tab-separated catalogue into entries and maps device paths to host paths.
// LoadCatalogue hands the whole file to ParseCatalogue, which checks the columns line by line and
// stops at the first bad one; the entries before it stay in *out, so the result must be looked at
// first. HostPath serves there as the path check, its text unused. Fold changes ASCII letters
// alone, leaving UTF-8 bytes intact, and makes duplicate paths match whatever their case.
std::string Fold(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

static bool Int(const std::string& s, int lo, int hi, int* out) {
    int v = 0;
    // from_chars stops at the first odd character, so p must reach the end: "12px" is refused, and
    // so are an empty column and a number too large for int.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
}

std::string HostPath(const std::string& root, const std::string& dev) {
    if (dev.size() < 2 || dev[0] != '\\' || dev.find('/') != std::string::npos) return {};
    std::string out = root;
    std::size_t i = 1;
    // With <= a trailing backslash yields one more, empty part: "\A\" comes back here with i at 3,
    // its size, and is refused.
    while (i <= dev.size()) {
        std::size_t j = dev.find('\\', i);
        if (j == std::string::npos) j = dev.size();
        std::string part = dev.substr(i, j - i);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) return {};
        out += "/" + part;
        i = j + 1;
    }
    return out;
}

bool ParseCatalogue(const std::string& text, std::vector<Entry>* out, std::string* error) {
    static const std::set<std::string> kinds = {"background", "button", "check", "digits", "disabled", "focus",
                                                "frame", "glare", "icon", "indicator", "label", "line", "needle",
                                                "notice", "pressed", "radio", "spinner", "bar", "home", "fill",
                                                "day", "calendar", "arc", "strip", "knob", "album", "sprite",
                                                "field", "tab", "zones"};
    std::istringstream in(text);
    std::string line;
    std::set<std::string> seen;
    int n = 0;
    out->clear();
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(n) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++n;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::size_t s = 0;
        // Empty columns are kept, so a line ending in a tab still has its seventh column, an empty
        // label.
        for (;;) {
            std::size_t t = line.find('\t', s);
            f.push_back(line.substr(s, t == std::string::npos ? std::string::npos : t - s));
            if (t == std::string::npos) break;
            s = t + 1;
        }
        if (f.size() != 7) return fail("expected 7 tab-separated columns");
        Entry e;
        e.path = f[0];
        if (HostPath("", e.path).empty()) return fail("bad device path '" + e.path + "'");
        if (!Int(f[1], 1, 4096, &e.width) || !Int(f[2], 1, 8192, &e.height)) return fail("bad size");
        // The height is that of the whole file: 96 with 4 frames passes, 98 does not.
        if (!Int(f[5], 1, 64, &e.frames) || e.height % e.frames != 0) return fail("bad frame count");
        e.format = f[3];
        // Without a dot rfind gives npos, npos + 1 wraps to 0 and the whole path is compared,
        // which fails.
        std::string ext = Fold(e.path.substr(e.path.rfind('.') + 1));
        if ((e.format != "png" && e.format != "bmp" && e.format != "jpg") || ext != e.format) return fail("format does not match the name");
        e.kind = f[4];
        if (!kinds.count(e.kind)) return fail("unknown kind '" + e.kind + "'");
        e.label = f[6];
        if (!seen.insert(Fold(e.path)).second) return fail("'" + e.path + "' listed twice (names are case-folded)");
        out->push_back(std::move(e));
    }
    return true;
}

bool LoadCatalogue(const std::string& file, std::vector<Entry>* out, std::string* error) {
    std::ifstream f(file, std::ios::binary);
    if (!f) {
        *error = "cannot open " + file;
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return ParseCatalogue(ss.str(), out, error);
}

}  // namespace skin
