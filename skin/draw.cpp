// The house style: dark panels, white glyphs, orange for pressed and focus, grey for disabled.
#include "skin/draw.h"

#include "skin/glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace skin {
namespace {
const Rgba kPanel{0x2A, 0x30, 0x38, 255}, kPanelHi{0x3C, 0x44, 0x50, 255}, kEdge{0x5A, 0x64, 0x70, 255};
const Rgba kWhite{0xF2, 0xF4, 0xF6, 255}, kAccent{0xFF, 0x6A, 0x1A, 255}, kAccentDk{0xC8, 0x46, 0x08, 255};
const Rgba kGrey{0x80, 0x80, 0x80, 255}, kDark{0x14, 0x17, 0x1B, 255}, kBlack{0, 0, 0, 255};

bool Has(const std::string& s, const char* k) { return s.find(k) != std::string::npos; }

std::string BaseName(const std::string& path) {
    std::string b = path.substr(path.rfind('\\') + 1);
    return Fold(b.substr(0, b.rfind('.')));
}

// A glyph chosen from the file name, in the box (x, y, w, h).
void Glyph(Canvas& c, const std::string& n, double x, double y, double w, double h, Rgba col) {
    double s = std::min(w, h) * 0.6, cx = x + w / 2, cy = y + h / 2, t = std::max(2.0, s / 9);
    auto arrow = [&](double dir, double off) {  // dir: 0 up, 1 down, 2 left, 3 right
        double a = s / 2;
        if (dir == 0) c.Triangle(cx - a, cy + a / 2 + off, cx + a, cy + a / 2 + off, cx, cy - a / 2 + off, col);
        if (dir == 1) c.Triangle(cx - a, cy - a / 2 + off, cx + a, cy - a / 2 + off, cx, cy + a / 2 + off, col);
        if (dir == 2) c.Triangle(cx + a / 2 + off, cy - a, cx + a / 2 + off, cy + a, cx - a / 2 + off, cy, col);
        if (dir == 3) c.Triangle(cx - a / 2 + off, cy - a, cx - a / 2 + off, cy + a, cx + a / 2 + off, cy, col);
    };
    auto speaker = [&](bool off) {
        c.FillRound(int(cx - s / 2), int(cy - s / 6), int(s / 4), int(s / 3), 0, col);
        c.Triangle(cx - s / 3, cy - s / 6, cx - s / 3, cy + s / 6, cx + s / 12, cy - s / 2, col);
        c.Triangle(cx - s / 3, cy + s / 6, cx + s / 12, cy + s / 2, cx + s / 12, cy - s / 2, col);
        if (off) {
            c.Line(cx + s / 5, cy - s / 5, cx + s / 2, cy + s / 5, t, col);
            c.Line(cx + s / 2, cy - s / 5, cx + s / 5, cy + s / 5, t, col);
        } else {
            c.Line(cx + s / 4, cy - s / 6, cx + s / 4, cy + s / 6, t * 0.8, col);
            c.Line(cx + s / 2.2, cy - s / 3, cx + s / 2.2, cy + s / 3, t * 0.8, col);
        }
    };
    if (Has(n, "close") || Has(n, "exit") || Has(n, "delete") || Has(n, "cancle") || Has(n, "_x")) {
        c.Line(cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2, t, col);
        c.Line(cx + s / 2, cy - s / 2, cx - s / 2, cy + s / 2, t, col);
    } else if (Has(n, "pageup")) { arrow(0, -s / 4); arrow(0, s / 4); }
    else if (Has(n, "pagedown")) { arrow(1, -s / 4); arrow(1, s / 4); }
    else if (Has(n, "_up")) arrow(0, 0);
    else if (Has(n, "down")) arrow(1, 0);
    else if (Has(n, "pause")) {
        c.FillRound(int(cx - s / 3), int(cy - s / 2), int(s / 4), int(s), 1, col);
        c.FillRound(int(cx + s / 12), int(cy - s / 2), int(s / 4), int(s), 1, col);
    } else if (Has(n, "stop")) c.FillRound(int(cx - s / 2.5), int(cy - s / 2.5), int(s / 1.25), int(s / 1.25), 2, col);
    else if (Has(n, "play") || Has(n, "front")) arrow(3, 0);
    else if (Has(n, "next") || Has(n, "right") || Has(n, "chnext")) { arrow(3, -s / 5); c.FillRound(int(cx + s / 3), int(cy - s / 2), int(t), int(s), 0, col); }
    else if (Has(n, "pre") || Has(n, "left") || Has(n, "back")) { arrow(2, s / 5); c.FillRound(int(cx - s / 3 - t), int(cy - s / 2), int(t), int(s), 0, col); }
    else if (Has(n, "plus") || n.starts_with("+")) {
        c.Line(cx - s / 2, cy, cx + s / 2, cy, t, col);
        c.Line(cx, cy - s / 2, cx, cy + s / 2, t, col);
    } else if (Has(n, "minus") || n.starts_with("-")) c.Line(cx - s / 2, cy, cx + s / 2, cy, t, col);
    // A mute button's pictures: "Nsound" is "no sound", so "Nsound_On" is the muted one (shown
    // while muted) and "Nsound_Off" the one with sound.
    else if (Has(n, "nsound_on")) speaker(true);
    else if (Has(n, "nsound_off")) speaker(false);
    else if (Has(n, "soundoff") || Has(n, "sound_off") || Has(n, "mute")) speaker(true);
    else if (Has(n, "sound") || Has(n, "vol")) speaker(false);
    else if (Has(n, "setting") || Has(n, "config") || Has(n, "option")) {
        c.Ring(cx, cy, s / 3, t, col);
        for (int k = 0; k < 8; ++k) {
            double a = k * M_PI / 4;
            c.Line(cx + std::cos(a) * s / 3, cy + std::sin(a) * s / 3, cx + std::cos(a) * s / 2, cy + std::sin(a) * s / 2, t, col);
        }
    } else if (Has(n, "open") || Has(n, "folder") || Has(n, "copy")) {
        c.FillRound(int(cx - s / 2), int(cy - s / 3), int(s / 2.5), int(s / 4), 2, col);
        c.FillRound(int(cx - s / 2), int(cy - s / 4), int(s), int(s * 0.7), 2, col);
    } else if (Has(n, "multi") || Has(n, "dual")) {
        for (int k = 0; k < 4; ++k)
            c.FillRound(int(cx - s / 2 + (k % 2) * s / 1.9), int(cy - s / 2 + (k / 2) * s / 1.9), int(s / 2.2), int(s / 2.2), 2, col);
    } else if (Has(n, "minimize")) NamedGlyph(c, "minimize", x, y, w, h, col);
    else if (Has(n, "hide")) c.Line(cx - s / 2, cy + s / 3, cx + s / 2, cy + s / 3, t, col);
    else if (Has(n, "expand")) c.StrokeRound(int(cx - s / 2), int(cy - s / 2), int(s), int(s), 2, int(t), col);
    else if (Has(n, "scan") || Has(n, "search")) { c.Ring(cx - s / 8, cy - s / 8, s / 3, t, col); c.Line(cx + s / 8, cy + s / 8, cx + s / 2, cy + s / 2, t, col); }
    else if (Has(n, "check") || Has(n, "_o")) { c.Line(cx - s / 2, cy, cx - s / 8, cy + s / 2.5, t * 1.3, col); c.Line(cx - s / 8, cy + s / 2.5, cx + s / 2, cy - s / 2.5, t * 1.3, col); }
    else if (Has(n, "wifi") || Has(n, "antenna")) {
        for (int k = 0; k < 4; ++k) c.FillRound(int(cx - s / 2 + k * s / 4), int(cy + s / 2 - (k + 1) * s / 4), int(s / 6), int((k + 1) * s / 4), 1, col);
    } else if (Has(n, "bluetooth")) {
        c.Line(cx - s / 4, cy - s / 4, cx + s / 4, cy + s / 4, t * 0.8, col);
        c.Line(cx - s / 4, cy + s / 4, cx + s / 4, cy - s / 4, t * 0.8, col);
        c.Line(cx, cy - s / 2, cx, cy + s / 2, t * 0.8, col);
        c.Line(cx, cy - s / 2, cx + s / 4, cy - s / 4, t * 0.8, col);
        c.Line(cx, cy + s / 2, cx + s / 4, cy + s / 4, t * 0.8, col);
    } else if (Has(n, "info") || Has(n, "tip") || Has(n, "upgrd") || Has(n, "icon")) {
        c.Ring(cx, cy, s / 2, t, col);
        c.Disc(cx, cy - s / 4, t * 0.8, col);
        c.Line(cx, cy - s / 12, cx, cy + s / 3, t, col);
    } else c.Disc(cx, cy, s / 4, col);
}

// The sound page's button icons sit left of their button's caption, which starts over the icon
// picture's right part: their drawing keeps to the picture's left part.
int IconWidth(const std::string& n, int w) { return n.starts_with("volume_btn_") ? w * 55 / 100 : w; }

// The glyph a picture shows, where its name alone would pick another (the mute button's two images:
// "x" muted, "o" sound on).
std::string IconGlyph(const std::string& n) {
    if (n.starts_with("volume_btn_icon_x")) return "mute";
    if (n.starts_with("volume_btn_icon_o")) return "sound";
    return n;
}

void Background(Canvas& c, const std::string& label) {
    c.FillGradient(0, 0, c.width(), c.height(), Rgba{0x22, 0x27, 0x2E, 255}, kDark);
    if (!label.empty()) c.Text(label, 0, c.height() / 3, c.width(), c.height() / 3, Rgba{0x8A, 0x93, 0x9E, 255}, 48);
}

// State frames of a button: 0 normal, 1 pressed, 2 disabled, 3 focused.
void StateFace(Canvas& c, int y, int w, int h, int state, bool plate, int edge = -1) {
    int r = std::min({8, w / 4, h / 4});
    if (edge >= 0) r = std::min(r, edge);
    if (state == 1) c.FillGradient(0, y, w, h, kAccent, kAccentDk);
    else if (plate) c.FillRound(0, y, w, h, r, state == 2 ? Rgba{0x30, 0x30, 0x30, 255} : kPanel);
    if (state == 1 && r > 0) {  // round the pressed face too
        Canvas m(w, h);
        m.FillRound(0, 0, w, h, r, kBlack);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                Rgba p = c.At(i, y + j);
                p.a = std::uint8_t(p.a * m.At(i, j).a / 255);
                c.Put(i, y + j, p);
            }
    }
    if (state == 3) c.StrokeRound(0, y, w, h, r, edge > 0 ? edge : std::max(2, std::min(w, h) / 16), kAccent);
    else if (plate && state != 1) c.StrokeRound(0, y, w, h, r, 1, kEdge);
}

Rgba StateInk(int state) { return state == 1 ? kBlack : state == 2 ? kGrey : kWhite; }

// The launcher's home screen: top bar, nine program icons at the launcher's places (labels from
// the catalogue, '|'-separated) and the clock's dial.
void HomeScreen(Canvas& c, const std::string& labels) {
    Background(c, "");
    c.FillGradient(0, 0, c.width(), 54, kPanelHi, kPanel);
    c.FillRound(0, 53, c.width(), 1, 0, kEdge);
    struct Icon {
        int l, t, r, b;
        const char* glyph;
    };
    static const Icon kIcons[9] = {
        {67, 74, 259, 266, "next"},   {540, 74, 732, 266, "wifi"},  {29, 318, 135, 424, "check"},
        {135, 318, 241, 424, "scan"}, {241, 318, 347, 424, "play"}, {347, 318, 453, 424, "sound"},
        {453, 318, 559, 424, "multi"}, {559, 318, 665, 424, "folder"}, {665, 318, 771, 424, "setting"},
    };
    std::vector<std::string> names;
    for (std::size_t from = 0;;) {
        std::size_t bar = labels.find('|', from);
        names.push_back(labels.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    for (int i = 0; i < 9; ++i) {
        const Icon& ic = kIcons[i];
        const int w = ic.r - ic.l, h = ic.b - ic.t, pad = w / 12;
        c.FillRound(ic.l + pad, ic.t + pad, w - 2 * pad, h - 2 * pad, w / 8, kPanel);
        c.StrokeRound(ic.l + pad, ic.t + pad, w - 2 * pad, h - 2 * pad, w / 8, 1, kEdge);
        Glyph(c, ic.glyph, ic.l + w / 4.0, ic.t + h / 8.0, w / 2.0, h / 2.0, kWhite);
        if (i < static_cast<int>(names.size()))
            c.Text(names[i], ic.l + pad, ic.t + h * 5 / 8, w - 2 * pad, h / 4, kWhite, w > 150 ? 30 : 18);
    }
    // The clock's dial under the needles (centre 399.5, 172.5).
    const double cx = 399.5, cy = 172.5;
    c.Disc(cx, cy, 82, kPanel);
    c.Ring(cx, cy, 82, 2, kEdge);
    for (int k = 0; k < 12; ++k) {
        const double a = k * M_PI / 6, r0 = k % 3 == 0 ? 68 : 73;
        c.Line(cx + std::sin(a) * r0, cy - std::cos(a) * r0, cx + std::sin(a) * 78, cy - std::cos(a) * 78,
               k % 3 == 0 ? 3 : 1.5, kWhite);
    }
}

// "#RRGGBB" to a colour (grey when malformed).
Rgba Hex(const std::string& s) {
    if (s.size() < 7 || s[0] != '#') return kGrey;
    auto v = std::strtoul(s.substr(1, 6).c_str(), nullptr, 16);
    return Rgba{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255};
}

// A flat fill ("#RRGGBB"), with a 1-pixel line along the top and bottom edges after a '/'
// ("#FFFFFF/#7A7A7A"), or a whole border after a '|' ("#2A3038|#5A6470").
void Fill(Canvas& c, const std::string& label) {
    c.FillRound(0, 0, c.width(), c.height(), 0, Hex(label));
    std::size_t slash = label.find('/'), bar = label.find('|');
    if (slash != std::string::npos) {
        Rgba e = Hex(label.substr(slash + 1));
        c.FillRound(0, 0, c.width(), 1, 0, e);
        c.FillRound(0, c.height() - 1, c.width(), 1, 0, e);
    } else if (bar != std::string::npos) {
        c.StrokeRound(0, 0, c.width(), c.height(), 0, 1, Hex(label.substr(bar + 1)));
    }
}

// A month grid: a header row of the weekday names (label "CELLWxCELLH:#ink[:#paper]") above 6 week
// rows, on the paper colour when one is given (else transparent).
void Calendar(Canvas& c, const std::string& label) {
    int cw = std::atoi(label.c_str()), ch = std::atoi(label.c_str() + label.find('x') + 1);
    const std::size_t inkAt = label.find(':') + 1, paperAt = label.find(':', inkAt);
    Rgba ink = Hex(label.substr(inkAt));
    if (paperAt != std::string::npos) c.FillRound(0, 0, c.width(), c.height(), 0, Hex(label.substr(paperAt + 1)));
    static const char* days[7] = {"일", "월", "화", "수", "목", "금", "토"};
    const int head = c.height() - 6 * ch;
    for (int d = 0; d < 7; ++d) c.Text(days[d], d * cw, 0, cw, head, d == 0 ? Rgba{0xE0, 0x50, 0x40, 255} : ink, head * 2 / 3);
    Rgba line{ink.r, ink.g, ink.b, 70};
    for (int r = 0; r <= 6; ++r) c.FillRound(0, head + r * ch - (r == 6 ? 1 : 0), c.width(), 1, 0, line);
    for (int d = 1; d < 7; ++d) c.FillRound(d * cw, head, 1, 6 * ch, 0, line);
}

}  // namespace

Canvas Draw(const Entry& e) {
    Canvas c(e.width, e.height);
    const std::string n = BaseName(e.path);
    const int fh = e.height / e.frames, w = e.width;
    const std::string& k = e.kind;
    if (k == "background") {
        Background(c, e.label);
    } else if (k == "fill") {
        Fill(c, e.label);
    } else if (k == "day") {
        // A day number (the file name's digits, without leading zeros) filling the small picture
        // that is drawn at a day cell's top-left corner (label "#ink").
        std::string digits;
        for (char ch : n)
            if (ch >= '0' && ch <= '9' && !(digits.empty() && ch == '0')) digits.push_back(ch);
        c.Text(digits, 2, 1, w - 4, fh - 2, Hex(e.label), fh - 6);
    } else if (k == "calendar") {
        Calendar(c, e.label);
    } else if (k == "arc") {
        // A ring gauge: the share (label, percent) of the ring from the top, clockwise.
        const double cx = w / 2.0, cy = fh / 2.0, r = std::min(w, fh) / 2.0 - 10;
        c.Ring(cx, cy, r, 14, Rgba{0x50, 0x58, 0x62, 255});
        const int pct = std::atoi(e.label.c_str());
        for (int s = 0; s < pct * 3; ++s) {
            const double a = s * 2 * M_PI / 300.0;
            c.Disc(cx + std::sin(a) * r, cy - std::cos(a) * r, 7, pct <= 5 ? Rgba{0xE0, 0x40, 0x30, 255}
                                                             : pct <= 15 ? Rgba{0xF0, 0xC0, 0x20, 255} : Rgba{0x30, 0x90, 0xE0, 255});
        }
    } else if (k == "notice") {
        c.FillRound(0, 0, w, fh, 12, kPanel);
        c.StrokeRound(0, 0, w, fh, 12, 2, kAccent);
        c.Triangle(40, fh / 2.0 + 40, 120, fh / 2.0 + 40, 80, fh / 2.0 - 40, kAccent);
        c.Text("!", 40, fh / 2 - 20, 80, 60, kBlack);
        // "Title|label|label|question": the title on top, the labels in a dark box (rows of 30 px
        // from y 100, a value to be drawn right of each by the program), the question at the bottom.
        std::vector<std::string> parts;
        for (std::size_t at = 0;;) {
            const std::size_t bar = e.label.find('|', at);
            parts.push_back(e.label.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        if (parts.size() < 3) {
            c.Text(e.label, 140, 0, w - 160, fh, kWhite, 30);
        } else {
            c.Text(parts[0], 140, 20, w - 160, 50, kWhite, 28);
            const int rows = static_cast<int>(parts.size()) - 2;
            c.FillRound(190, 92, w - 220, 30 * rows + 16, 6, Rgba{0x14, 0x18, 0x1E, 255});
            for (int r = 0; r < rows; ++r) c.Text(parts[1 + r], 200, 100 + 30 * r, 190, 24, kWhite, 18);
            c.Text(parts.back(), 140, fh - 70, w - 160, 50, kWhite, 22);
        }
    } else if (k == "frame") {
        int r = std::min({10, w / 3, fh / 3});
        if (const std::size_t at = e.label.find("edge "); at != std::string::npos)
            r = std::min(r, std::atoi(e.label.c_str() + at + 5));
        // "open left" / "open right": that side runs on into the next piece of a bar (the top bar's
        // left and right parts meet under the status strip's last digit): no corner, no edge there.
        const int l = Has(e.label, "open left") ? -(r + 2) : 0, rr = Has(e.label, "open right") ? r + 2 : 0;
        c.FillRound(l, 0, w - l + rr, fh, r, kPanel);
        if (fh > 8 && w > 8) c.FillGradient(l ? 0 : 2, 2, w - (l ? 0 : 2) - (rr ? 0 : 2), std::max(1, fh / 3), kPanelHi, kPanel);
        c.StrokeRound(l, 0, w - l + rr, fh, r, 1, kEdge);
    } else if (k == "glare") {
        // A light sheen over the upper-left part, fading out; the rest fully transparent, so that
        // whatever the glare lies over shows through.
        for (int j = 0; j < fh; ++j)
            for (int i = 0; i < w; ++i) {
                double t = 1.0 - (i + j) / (0.9 * (w + fh) / 2.0);
                c.Put(i, j, t > 0 ? Rgba{255, 255, 255, std::uint8_t(96 * t)} : Rgba{255, 255, 255, 0});
            }
    } else if (k == "pressed" || k == "focus" || k == "disabled") {
        // "edge N": corners and ring within N pixels of the edge, for a picture that programs
        // stretch keeping only N pixels of its edges (anything deeper would be smeared).
        const std::size_t at = e.label.find("edge ");
        StateFace(c, 0, w, fh, k == "pressed" ? 1 : k == "disabled" ? 2 : 3, k != "focus",
                  at == std::string::npos ? -1 : std::atoi(e.label.c_str() + at + 5));
    } else if (k == "line") {
        Rgba lc{0x9A, 0xA3, 0xAE, 200};
        for (int j = 0; j < fh; ++j)
            for (int i = 0; i < w; ++i)
                if (w <= 4 || fh <= 4 || ((i / 2 + j / 2) % 2 == 0)) c.Put(i, j, lc);
    } else if (k == "label") {
        // The Wi-Fi manager's page tabs are copied without blending: an opaque face, the page's panel.
        if (Has(n, "_tap_0"))
            for (int f = 0; f < e.frames; ++f) c.FillRound(0, f * fh, w, fh, 0, Rgba{0x3F, 0x45, 0x4D, 255});
        for (int f = 0; f < e.frames; ++f)
            c.Text(e.label.empty() ? n : e.label, 4, f * fh, w - 8, fh, Has(n, "focus") || Has(n, "sel") || f == 1 ? kAccent : kWhite);
    } else if (k == "digits") {
        static const char* nums[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", "/"};
        // "narrow colon": the colon is drawn at the left of its cell, where a program takes only the
        // first few columns of that row.
        const bool narrowColon = Has(e.label, "narrow colon");
        // "dark": dark glyphs, for digits written on a light strip.
        const Rgba ink = Has(e.label, "dark") ? Rgba{0x16, 0x19, 0x1D, 255} : kWhite;
        // "plate": each digit on a dark plate, so that what lies under the cell (a clock's hands)
        // does not show through the digit.
        const bool plate = Has(e.label, "plate");
        for (int f = 0; f < e.frames; ++f) {
            if (plate) c.FillRound(0, f * fh, w, fh, 0, Rgba{0x1E, 0x23, 0x29, 255});
            std::string t = e.frames == 2 ? (f == 0 ? "AM" : "PM") : e.frames == 1 ? n : nums[f % 12];
            if (narrowColon && f == 10) {
                const int dot = std::max(2, w / 5);
                c.FillRound(0, f * fh + fh / 3 - dot / 2, dot, dot, 0, ink);
                c.FillRound(0, f * fh + 2 * fh / 3 - dot / 2, dot, dot, 0, ink);
                continue;
            }
            c.Text(t, 0, f * fh, w, fh, ink, fh);
        }
    } else if (k == "needle") {
        // One of 15 positions in the first quarter of the dial (6 degrees apart), from the centre;
        // the program turns the image for the other quarters.
        int q = std::atoi(e.label.c_str() + e.label.find(' ') + 1);
        double a = q * (M_PI / 2) / 15, cx = (w - 1) / 2.0, cy = (fh - 1) / 2.0;
        double len = Has(n, "hour") ? w * 0.36 : w * 0.44;
        c.Line(cx, cy, cx + std::sin(a) * len, cy - std::cos(a) * len, Has(n, "hour") ? 6 : 3,
               Has(n, "hour") ? kWhite : kAccent);
    } else if (k == "bar") {
        // A level bar: the empty track above, the full bar below; a one-frame bar is the track, or
        // the full bar when its label says "full".
        const bool full = Has(e.label, "full");
        for (int f = 0; f < e.frames; ++f)
            c.FillRound(0, f * fh, w, fh, std::min(4, fh / 2), f == 0 && !full ? kPanelHi : kAccent);
    } else if (k == "strip") {
        // A band in the light grey of the players' bodies, a shade lighter at the top, for a strip
        // that dark text is written on (the progress strip under the path).
        c.FillGradient(0, 0, w, fh, Rgba{0xB2, 0xB2, 0xB2, 255}, Rgba{0xA1, 0xA1, 0xA1, 255});
        c.FillRound(0, 0, w, 1, 0, Rgba{0x8C, 0x8C, 0x8C, 255});
        // "box": a light box with a rounded frame (a field that dark text is written in).
        if (Has(e.label, "box")) c.StrokeRound(0, 0, w, fh, std::min(8, fh / 4), 1, Rgba{0x6E, 0x74, 0x7A, 255});
    } else if (k == "album") {
        // An album case: the disc coming out on the left, the cover's place (the player puts the
        // 192 x 192 cover at 89, 7 of it) framed on the right.
        c.FillRound(0, 0, w, fh, 0, kPanel);
        c.StrokeRound(0, 0, w, fh, 0, 1, kEdge);
        const double cy = fh / 2.0;
        c.Disc(100, cy, 96, Rgba{0x8C, 0x93, 0x9C, 255});
        c.Disc(100, cy, 90, Rgba{0xB4, 0xBA, 0xC2, 255});
        c.Disc(100, cy, 22, kPanel);
        c.Ring(100, cy, 30, 2, Rgba{0x9A, 0xA0, 0xA6, 255});
        c.FillRound(86, 4, 198, 198, 3, kDark);
        c.StrokeRound(86, 4, 198, 198, 3, 1, kEdge);
    } else if (k == "knob") {
        // A slider's handle: a light rounded pill that dark text (the level) is written on.
        const int r = std::min(10, fh / 2);
        c.FillRound(0, 0, w, fh, r, Rgba{0xE4, 0xE7, 0xEA, 255});
        c.StrokeRound(0, 0, w, fh, r, 1, kEdge);
        // A grip of three short lines at the left; the level stands on the right.
        for (int i = 0; i < 3; ++i) c.FillRound(8 + i * 5, fh / 4, 2, fh / 2, 0, Rgba{0x9A, 0xA0, 0xA6, 255});
    } else if (k == "home") {
        HomeScreen(c, e.label);
    } else if (k == "spinner") {
        int step = std::atoi(e.label.c_str());
        for (int d = 0; d < 10; ++d) {
            double a = d * M_PI / 5;
            c.Disc(w / 2.0 + std::cos(a) * w / 3, fh / 2.0 + std::sin(a) * fh / 3, w / 14.0, (d + 1) == step ? kAccent : kEdge);
        }
    } else if (k == "check" || k == "radio") {
        for (int f = 0; f < e.frames; ++f) {
            int y = f * fh, s = std::min(w, fh) - 4;
            // A label "#RRGGBB" sets the ink; "dot" draws the selected mark on every frame.
            Rgba ink = f == 2 ? kGrey : e.label.rfind('#', 0) == 0 ? Hex(e.label) : kWhite;
            if (k == "radio") {
                c.Ring(w / 2.0, y + fh / 2.0, s / 2.0 - 1, 2, f == 3 ? kAccent : ink);
                if (f == 1 || Has(e.label, "dot")) c.Disc(w / 2.0, y + fh / 2.0, s / 4.0, kAccent);
            } else {
                c.StrokeRound((w - s) / 2, y + (fh - s) / 2, s, s, 3, 2, f == 3 ? kAccent : ink);
                if (f == 1) Glyph(c, "check", (w - s) / 2.0, y + (fh - s) / 2.0, s, s, kAccent);
            }
        }
    } else if (k == "indicator") {
        for (int f = 0; f < e.frames; ++f) {
            Rgba ink = e.frames > 2 && f == 0 ? kGrey : kWhite;
            std::string g = n;
            if (e.frames == 2 && f == 1 && Has(n, "sound")) g = "sound_off_" + n;
            if (e.frames == 2 && Has(n, "bluetooth")) ink = f == 0 ? kGrey : kWhite;
            if (Has(n, "indi_sound_icon")) {  // the loudspeaker alone, dimmed while muted
                NamedGlyph(c, "speaker_body", 0, f * fh, w, fh, f == 0 ? kWhite : kGrey);
            } else if (Has(n, "indi_sound_onoff")) {  // beside it: waves, or a cross while muted
                NamedGlyph(c, f == 0 ? "waves" : "mute_x", 0, f * fh, w, fh, f == 0 ? kWhite : kAccent);
            } else if (e.frames > 2 && (Has(n, "wifi") || Has(n, "signal") || Has(n, "antenna"))) {
                // The title bar's signal strips hold the full signal at the top (cell 150 - 30 x bars).
                const int lit = Has(n, "indi_wifisignal") ? e.frames - 1 - f : f;
                for (int b = 0; b < e.frames - 1; ++b) {
                    int bh = (b + 1) * (fh - 6) / (e.frames - 1);
                    c.FillRound(3 + b * (w - 6) / (e.frames - 1), f * fh + fh - 3 - bh, std::max(2, (w - 6) / (e.frames - 1) - 2), bh, 1,
                                b < lit ? kWhite : Rgba{0x50, 0x58, 0x60, 255});
                }
                // "new": more than one network around, a dot in the corner.
                if (Has(n, "wifisignal_new")) c.Disc(4, f * fh + 4, 2.5, kAccent);
            } else if (e.frames > 2) {
                c.Ring(w / 2.0, f * fh + fh / 2.0, std::min(w, fh) / 3.0, 3, kEdge);
                double a = f * 2 * M_PI / e.frames;
                c.Disc(w / 2.0 + std::cos(a) * std::min(w, fh) / 3.0, f * fh + fh / 2.0 + std::sin(a) * std::min(w, fh) / 3.0, 4, kAccent);
            } else {
                Glyph(c, g, 0, f * fh, w, fh, ink);
            }
        }
    } else if (k == "sprite") {  // frame 0 bright, the others dimmed (arrows shown over pictures)
        for (int f = 0; f < e.frames; ++f) {
            const bool bright = f == 0;
            const int r = std::min({8, w / 4, fh / 4});
            c.FillRound(0, f * fh, w, fh, r, bright ? kAccent : Rgba{0x30, 0x30, 0x30, 110});
            Glyph(c, n, 0, f * fh, w, fh, bright ? kWhite : Rgba{0xC0, 0xC0, 0xC0, 150});
        }
    } else if (k == "field") {  // a light field that dark text is written on
        const int r = std::min({6, w / 3, fh / 3});
        c.FillRound(0, 0, w, fh, r, Rgba{0xD7, 0xD6, 0xD6, 255});
        c.StrokeRound(0, 0, w, fh, r, 1, Rgba{0x86, 0x84, 0x83, 255});
    } else if (k == "button") {
        // An icon's picture, or a named picture (drawn over a plate of the program's own), has no
        // plate of its own.
        const GlyphLabel g = ParseGlyphLabel(e.label);
        const bool plate = !Has(n, "icon") && !g.named;
        // A button background ("..._bg") is the plate alone: the program writes its label on it.
        const bool bare = n.size() >= 2 && n.compare(n.size() - 2, 2, "bg") == 0;
        for (int f = 0; f < e.frames; ++f) {
            StateFace(c, f * fh, w, fh, f, plate);
            const Rgba ink = g.hasInk && f == 0 ? g.ink : StateInk(f);
            if (g.named) NamedGlyph(c, g.name, 0, f * fh, IconWidth(n, w), fh, ink);
            else if (!e.label.empty()) c.Text(e.label, 0, f * fh, w, fh, ink, 28);
            else if (!bare) Glyph(c, IconGlyph(n), 0, f * fh, IconWidth(n, w), fh, ink);
        }
    } else if (k == "zones") {
        // A screen split into the thirds a tap acts on, a word in each, a caption above
        // ("caption|left|middle|right").
        std::vector<std::string> parts;
        for (std::size_t at = 0;;) {
            const std::size_t bar = e.label.find('|', at);
            parts.push_back(e.label.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        parts.resize(4);
        c.FillRound(0, 0, w, fh, 8, kDark);
        c.Text(parts[0], 10, 6, w - 20, 40, kWhite, 22);
        const int top = 52, sh = fh - top - 12, sw = w - 24;
        c.FillRound(12, top, sw, sh, 6, kPanel);
        c.StrokeRound(12, top, sw, sh, 6, 2, kEdge);
        const int cut1 = 12 + sw * 267 / 800, cut2 = 12 + sw * 507 / 800;
        for (int x : {cut1, cut2}) c.FillRound(x, top + 6, 2, sh - 12, 0, kAccent);
        const int xs[4] = {12, cut1, cut2, 12 + sw};
        for (int z = 0; z < 3; ++z) {
            const double mid = (xs[z] + xs[z + 1]) / 2.0, ay = top + sh * 0.38;
            if (z == 0) c.Triangle(mid + 12, ay - 16, mid + 12, ay + 16, mid - 14, ay, kWhite);
            if (z == 1) c.Triangle(mid - 16, ay + 10, mid + 16, ay + 10, mid, ay - 14, kWhite);
            if (z == 2) c.Triangle(mid - 12, ay - 16, mid - 12, ay + 16, mid + 14, ay, kWhite);
            c.Text(parts[1 + z], xs[z] + 4, top + sh / 2 + 10, xs[z + 1] - xs[z] - 8, 40, kWhite, 20);
        }
    } else if (k == "tab") {
        // A tab's four faces, opaque (the program copies them): 0 not chosen, 1 chosen, 2 and 3
        // the same disabled.
        for (int f = 0; f < e.frames; ++f) {
            const bool chosen = f % 2 == 1, disabled = f >= 2;
            const int y = f * fh, r = std::min(8, fh / 4);
            c.FillRound(0, y, w, fh, 0, kPanel);
            c.FillRound(0, y, w, fh + r, r, chosen ? Rgba{0xE8, 0xEA, 0xEC, 255} : kPanelHi);
            c.FillRound(0, y + fh - 1, w, 1, 0, chosen ? kAccent : kEdge);
            const Rgba ink = disabled ? kGrey : chosen ? Rgba{0xC8, 0x46, 0x08, 255} : kWhite;
            c.Text(e.label, 0, y, w, fh, ink, 22);
        }
    } else {  // icon
        const GlyphLabel g = ParseGlyphLabel(e.label);
        const Rgba ink = g.hasInk ? g.ink : Has(n, "press") ? kAccent : Has(n, "dim") ? kGrey : kWhite;
        if (g.named) NamedGlyph(c, g.name, 0, 0, IconWidth(n, w), fh, ink);
        else if (!e.label.empty()) c.Text(e.label, 0, 0, w, fh, kWhite);
        else Glyph(c, IconGlyph(n), 0, 0, IconWidth(n, w), fh, ink);
        // A focused face of an icon button carries the focus ring itself.
        if (Has(n, "focus")) c.StrokeRound(0, 0, w, fh, std::min({8, w / 4, fh / 4}), std::max(2, std::min(w, fh) / 16), kAccent);
    }
    return c;
}

}  // namespace skin
