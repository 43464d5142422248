// skingen: draws every catalogued skin image into a device root, and optionally a contact sheet.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"

namespace {

// Creates the folders of a host path under root, reusing an existing folder whose name differs
// only in case (the device's volumes ignore case). Returns the host path to write, or "".
std::string Prepare(const std::string& root, const std::string& dev) {
    std::string cur = root;
    // The path starts with a backslash, so the search begins after it: "\X\a.png" yields the parts
    // "X" and then "a.png".
    std::size_t i = 1;
    for (;;) {
        std::size_t j = dev.find('\\', i);
        std::string part = dev.substr(i, j == std::string::npos ? std::string::npos : j - i);
        // A folder that cannot be opened leaves the part spelt as catalogued. The last part is
        // matched too, so an existing "A.PNG" is overwritten rather than joined by "a.png".
        if (DIR* d = opendir(cur.c_str())) {
            while (dirent* ent = readdir(d))
                if (skin::Fold(ent->d_name) == skin::Fold(part)) { part = ent->d_name; break; }
            closedir(d);
        }
        cur += "/" + part;
        // Returning before mkdir keeps the file's own name from being made a folder.
        if (j == std::string::npos) return cur;
        if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return {};
        i = j + 1;
    }
}

// Lays the entries out row by row, 16 to a row, showing only the top frame of each picture.
skin::Canvas Sheet(const std::vector<skin::Entry>& list) {
    const int cell = 100, cols = 16;
    // Rounds up, so 17 entries take 2 rows; an empty list still gets a canvas one row high.
    int rows = int((list.size() + cols - 1) / cols);
    skin::Canvas s(cols * cell, std::max(1, rows) * cell);
    s.FillRound(0, 0, s.width(), s.height(), 0, skin::Rgba{0x10, 0x12, 0x15, 255});
    for (std::size_t n = 0; n < list.size(); ++n) {
        skin::Canvas img = skin::Draw(list[n]);
        int fh = img.height() / list[n].frames, x0 = int(n % cols) * cell, y0 = int(n / cols) * cell;
        // Pictures are shrunk to fit 92 x 92 but never enlarged. A 409 x 250 frame scales by
        // 92/409, about 0.225, and comes out 56 high.
        double sc = std::min({1.0, (cell - 8.0) / img.width(), (cell - 8.0) / fh});
        // At least one pixel each way, or an 800 x 4 line would round down to no height.
        int dw = std::max(1, int(img.width() * sc)), dh = std::max(1, int(fh * sc));
        // Takes the nearest source pixel; the clamp to fh - 1 keeps rounding from reaching into
        // the second frame.
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                s.Blend(x0 + (cell - dw) / 2 + x, y0 + (cell - dh) / 2 + y,
                        img.At(std::min(img.width() - 1, int(x / sc)), std::min(fh - 1, int(y / sc))));
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cat, root, font, sheet;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--catalogue") cat = argv[i + 1];
        else if (a == "--root") root = argv[i + 1];
        else if (a == "--font") font = argv[i + 1];
        else if (a == "--sheet") sheet = argv[i + 1];
    }
    if (cat.empty() || root.empty()) {
        std::fprintf(stderr, "usage: skingen --catalogue FILE --root DIR [--font FILE] [--sheet OUT.png]\n");
        return 2;
    }
    skin::SetFontFile(font);
    std::vector<skin::Entry> list;
    std::string err;
    if (!skin::LoadCatalogue(cat, &list, &err)) {
        std::fprintf(stderr, "skingen: %s: %s\n", cat.c_str(), err.c_str());
        return 1;
    }
    // The result is not checked: the root may already exist, and if it cannot be made the images
    // below fail and are counted.
    mkdir(root.c_str(), 0755);
    int failed = 0;
    for (const auto& e : list) {
        std::string out = Prepare(root, e.path);
        skin::Canvas c = skin::Draw(e);
        // An empty path skips the writers, and a failed image does not stop the rest.
        bool ok = !out.empty() && (e.format == "bmp" ? skin::WriteBmp(c, out) : e.format == "jpg" ? skin::WriteJpeg(c, out) : skin::WritePng(c, out));
        if (!ok) {
            std::fprintf(stderr, "skingen: cannot write %s\n", e.path.c_str());
            ++failed;
        }
    }
    if (!sheet.empty()) {
        std::vector<skin::Entry> common;
        for (const auto& e : list)
            if (skin::Fold(e.path).starts_with("\\residentflash\\common\\") || e.kind == "button") common.push_back(e);
        if (!skin::WritePng(Sheet(common), sheet)) ++failed;
    }
    std::printf("skingen: %zu images into %s\n", list.size() - failed, root.c_str());
    return failed ? 1 : 0;
}
