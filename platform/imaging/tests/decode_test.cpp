// Decoders against a reference decoder (ImageMagick): the PNG suite, BMP of every depth, baseline and
// progressive JPEG; corrupt and truncated data is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imaging/decode.h"

using namespace wce::imaging;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Runs a command and returns its standard output.
bool RunCommand(const std::string& cmd, std::vector<std::uint8_t>* out) {
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    out->clear();
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->insert(out->end(), buf, buf + n);
    return pclose(p) == 0;
}

// The reference decoder's 8-bit RGBA pixels (no gamma applied, 16-bit samples scaled to 8).
bool Reference(const fs::path& file, std::vector<std::uint8_t>* rgba) {
    return RunCommand("convert '" + file.string() + "' -depth 8 rgba:- 2>/dev/null", rgba);
}

// The test's scratch folder, removed when the program ends.
fs::path Temp(const std::string& name) {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("hu-imaging-" + std::to_string(getpid()));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("hu-imaging-" + std::to_string(getpid())), ec);
        });
        return d;
    }();
    return dir / name;
}

// A copy of a PNG without its colour-space chunks (gAMA, cHRM, sRGB, iCCP), so that the reference
// decoder does not transform the samples: both sides then report the stored values.
fs::path WithoutColourSpace(const fs::path& file, const fs::path& out) {
    auto b = ReadAll(file);
    std::vector<std::uint8_t> o(b.begin(), b.begin() + 8);
    std::size_t pos = 8;
    while (pos + 12 <= b.size()) {
        std::uint32_t len = std::uint32_t(b[pos]) << 24 | b[pos + 1] << 16 | b[pos + 2] << 8 | b[pos + 3];
        if (len > b.size() - pos - 12) break;
        std::string type(b.begin() + pos + 4, b.begin() + pos + 8);
        if (type != "gAMA" && type != "cHRM" && type != "sRGB" && type != "iCCP")
            o.insert(o.end(), b.begin() + pos, b.begin() + pos + 12 + len);
        pos += 12 + len;
    }
    std::ofstream f(out, std::ios::binary);
    f.write(reinterpret_cast<const char*>(o.data()), static_cast<std::streamsize>(o.size()));
    return out;
}

// Compares our straight BGRA with the reference RGBA; tolerance for lossy codecs.
::testing::AssertionResult SamePixels(const Decoded& d, const std::vector<std::uint8_t>& rgba, int tolerance = 0) {
    if (rgba.size() != d.bgra.size()) return ::testing::AssertionFailure() << "size " << rgba.size() << " vs " << d.bgra.size();
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const std::uint8_t* o = &d.bgra[i];
        int diff[4] = {o[2] - rgba[i], o[1] - rgba[i + 1], o[0] - rgba[i + 2], o[3] - rgba[i + 3]};
        for (int k = 0; k < 4; ++k)
            if (std::abs(diff[k]) > tolerance)
                return ::testing::AssertionFailure()
                       << "pixel " << i / 4 << " (" << (i / 4) % d.width << "," << (i / 4) / d.width << ") channel " << k
                       << ": ours " << int(rgba[i + k] + diff[k]) << " reference " << int(rgba[i + k]);
    }
    return ::testing::AssertionSuccess();
}

// The reference's 8-bit RGBA pixels of a PNG file, stored values (colour-space chunks left out);
// 16-bit samples are taken at 16 bits and rounded to 8 (v * 255 / 65535).
bool PngReference(const fs::path& file, std::vector<std::uint8_t>* ref) {
    const auto bytes = ReadAll(file);
    fs::path plain = WithoutColourSpace(file, Temp("plain.png"));
    if (bytes.size() <= 24 || bytes[24] != 16) return Reference(plain, ref);
    std::vector<std::uint8_t> wide;
    if (!RunCommand("convert '" + plain.string() + "' -depth 16 -endian MSB rgba:- 2>/dev/null", &wide)) return false;
    ref->clear();
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
        std::uint32_t v = wide[i] << 8 | wide[i + 1];  // big-endian samples
        ref->push_back(static_cast<std::uint8_t>((v * 255 + 32767) / 65535));
    }
    return true;
}

TEST(Png, SuiteMatchesReferenceAndRefusesBrokenFiles) {
    fs::path dir = PNGSUITE_DIR;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int good = 0, bad = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".png") continue;
        std::string name = e.path().filename().string();
        auto bytes = ReadAll(e.path());
        Decoded d;
        DWORD err = DecodeImage(bytes.data(), bytes.size(), &d);
        if (name[0] == 'x') {
            EXPECT_NE(err, static_cast<DWORD>(ERROR_SUCCESS)) << name << " must be refused";
            EXPECT_TRUE(d.bgra.empty()) << name;
            ++bad;
            continue;
        }
        ASSERT_EQ(err, static_cast<DWORD>(ERROR_SUCCESS)) << name;
        std::vector<std::uint8_t> ref;
        ASSERT_TRUE(PngReference(e.path(), &ref)) << name;
        EXPECT_TRUE(SamePixels(d, ref)) << name;
        ++good;
    }
    EXPECT_GT(good, 150);
    EXPECT_GT(bad, 10);
}

TEST(Png, TruncatedAtEveryChunkIsRefused) {
    auto bytes = ReadAll(fs::path(PNGSUITE_DIR) / "basn6a08.png");
    for (std::size_t cut = 0; cut < bytes.size(); cut += 37) {
        Decoded d;
        EXPECT_NE(DecodeImage(bytes.data(), cut, &d), static_cast<DWORD>(ERROR_SUCCESS)) << cut;
    }
}

// ---- PNG files written chunk by chunk ----
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void PutBe32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
    std::int64_t claimedLength = -1;  // the length field when it is not the data's size
    bool badCrc = false;               // its CRC is written wrong
};

// The chunks of a 1x1 8-bit grey picture (sample 0x80) with a text chunk before its data; the
// picture data is one stored (uncompressed) deflate block.
std::vector<PngChunk> GreyPixelChunks() {
    std::vector<std::uint8_t> ihdr;
    PutBe32(ihdr, 1);
    PutBe32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // depth 8, grey, deflate, no filter, not interlaced
    const std::uint8_t row[2] = {0, 0x80};    // filter 0, the sample
    std::vector<std::uint8_t> idat = {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, row[0], row[1]};
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t x : row) {
        a = (a + x) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(idat, b << 16 | a);
    const std::string text = "Comment\0made by hand";
    return {{"IHDR", ihdr}, {"tEXt", std::vector<std::uint8_t>(text.begin(), text.end())}, {"IDAT", idat}, {"IEND", {}}};
}

std::vector<std::uint8_t> PngOf(const std::vector<PngChunk>& chunks) {
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const PngChunk& c : chunks) {
        PutBe32(b, c.claimedLength >= 0 ? static_cast<std::uint32_t>(c.claimedLength)
                                         : static_cast<std::uint32_t>(c.data.size()));
        std::vector<std::uint8_t> typed(c.type.begin(), c.type.end());
        typed.insert(typed.end(), c.data.begin(), c.data.end());
        b.insert(b.end(), typed.begin(), typed.end());
        PutBe32(b, Crc32(typed.data(), typed.size()) ^ (c.badCrc ? 1u : 0u));
    }
    return b;
}

// A PNG file's chunks as they stand.
std::vector<PngChunk> SplitChunks(const std::vector<std::uint8_t>& b) {
    std::vector<PngChunk> c;
    for (std::size_t pos = 8; pos + 12 <= b.size();) {
        std::uint32_t len = std::uint32_t(b[pos]) << 24 | b[pos + 1] << 16 | b[pos + 2] << 8 | b[pos + 3];
        c.push_back({std::string(b.begin() + pos + 4, b.begin() + pos + 8),
                     std::vector<std::uint8_t>(b.begin() + pos + 8, b.begin() + pos + 8 + len)});
        pos += 12 + len;
    }
    return c;
}

// The usual pictures (RGB and RGBA, not interlaced) are decoded without libpng, each as the
// reference decodes it; every other kind, and a file with anything out of the ordinary, is left to
// libpng, which decodes or refuses it as before.
TEST(Png, UsualPicturesDecodeDirectlyTheRestThroughLibpng) {
    const fs::path dir = PNGSUITE_DIR;
    auto chunks = SplitChunks(ReadAll(dir / "basn2c08.png"));
    std::vector<PngChunk> split;  // the image data in three IDAT chunks
    for (const PngChunk& c : chunks) {
        if (c.type != "IDAT") {
            split.push_back(c);
            continue;
        }
        const std::size_t third = c.data.size() / 3;
        split.push_back({"IDAT", std::vector<std::uint8_t>(c.data.begin(), c.data.begin() + third)});
        split.push_back({"IDAT", std::vector<std::uint8_t>(c.data.begin() + third, c.data.begin() + 2 * third)});
        split.push_back({"IDAT", std::vector<std::uint8_t>(c.data.begin() + 2 * third, c.data.end())});
    }
    auto noted = chunks;  // a text chunk before the image data
    noted.insert(noted.begin() + 1, {"tEXt", std::vector<std::uint8_t>{'K', 0, 'v'}});
    auto badNote = noted;
    badNote[1].badCrc = true;
    auto pal = chunks;  // a suggested palette in an RGB picture
    pal.insert(pal.begin() + 1, {"PLTE", std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255}});
    auto badData = chunks;
    for (PngChunk& c : badData)
        if (c.type == "IDAT") c.badCrc = true;
    std::vector<std::uint8_t> made, made16;  // larger photo-like pictures, every row filter in use
    ASSERT_TRUE(RunCommand("convert -size 321x243 -seed 7 plasma:fractal -define png:compression-filter=5 png24:- "
                           "2>/dev/null",
                           &made));
    ASSERT_TRUE(RunCommand("convert -size 201x97 -seed 8 plasma:fractal png48:- 2>/dev/null", &made16));
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        bool direct;  // decoded without libpng
        bool decodes;
    } cases[] = {
        {"basn2c08", ReadAll(dir / "basn2c08.png"), true, true},
        {"basn6a08", ReadAll(dir / "basn6a08.png"), true, true},
        {"f00n2c08", ReadAll(dir / "f00n2c08.png"), true, true},
        {"f01n2c08", ReadAll(dir / "f01n2c08.png"), true, true},
        {"f02n2c08", ReadAll(dir / "f02n2c08.png"), true, true},
        {"f03n2c08", ReadAll(dir / "f03n2c08.png"), true, true},
        {"f04n2c08", ReadAll(dir / "f04n2c08.png"), true, true},
        {"z00n2c08", ReadAll(dir / "z00n2c08.png"), true, true},
        {"z09n2c08", ReadAll(dir / "z09n2c08.png"), true, true},
        {"tbrn2c08 (tRNS)", ReadAll(dir / "tbrn2c08.png"), true, true},
        {"cdfn2c08 (pHYs)", ReadAll(dir / "cdfn2c08.png"), true, true},
        {"plasma", made, true, true},
        {"plasma, 16 bits", made16, true, true},
        {"basn6a16", ReadAll(dir / "basn6a16.png"), true, true},
        {"tbbn2c16 (tRNS, 16 bits)", ReadAll(dir / "tbbn2c16.png"), true, true},
        {"three IDAT chunks", PngOf(split), true, true},
        {"a text chunk", PngOf(noted), true, true},
        {"a text chunk with a bad CRC", PngOf(badNote), false, true},
        {"a suggested palette", PngOf(pal), false, true},
        {"image data with a bad CRC", PngOf(badData), false, false},
        {"basi2c08 (interlaced)", ReadAll(dir / "basi2c08.png"), false, true},
        {"basn3p08 (palette)", ReadAll(dir / "basn3p08.png"), false, true},
        {"basn4a08 (grey and alpha)", ReadAll(dir / "basn4a08.png"), false, true},
        {"basi6a16 (interlaced, 16 bits)", ReadAll(dir / "basi6a16.png"), false, true},
        {"basn0g08 (grey)", ReadAll(dir / "basn0g08.png"), false, true},
        {"xd0n2c08 (bad bit depth)", ReadAll(dir / "xd0n2c08.png"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded direct, d;
        EXPECT_EQ(DecodePngDirect(c.bytes.data(), c.bytes.size(), &direct), c.direct);
        const DWORD err = DecodePng(c.bytes.data(), c.bytes.size(), &d);
        ASSERT_EQ(err == ERROR_SUCCESS, c.decodes) << err;
        if (!c.decodes) continue;
        fs::path file = Temp("case.png");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    static_cast<std::streamsize>(c.bytes.size()));
        std::vector<std::uint8_t> ref;
        ASSERT_TRUE(PngReference(file, &ref));
        EXPECT_TRUE(SamePixels(d, ref));
        if (c.direct) {
            EXPECT_EQ(direct.bgra, d.bgra);
            EXPECT_EQ(direct.hasAlpha, d.hasAlpha);
            EXPECT_EQ(direct.format, d.format);
        }
    }
    // Whatever the suite has that the direct path takes, libpng decodes to the same bytes and info.
    int taken = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        auto bytes = ReadAll(e.path());
        Decoded direct, viaLibpng;
        if (!DecodePngDirect(bytes.data(), bytes.size(), &direct)) continue;
        ++taken;
        SCOPED_TRACE(e.path().filename().string());
        ASSERT_EQ(DecodePngWithLibpng(bytes.data(), bytes.size(), &viaLibpng), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(direct.bgra, viaLibpng.bgra);
        EXPECT_EQ(direct.hasAlpha, viaLibpng.hasAlpha);
        EXPECT_EQ(direct.format, viaLibpng.format);
        EXPECT_EQ(direct.dpiX, viaLibpng.dpiX);
        EXPECT_EQ(direct.dpiY, viaLibpng.dpiY);
    }
    EXPECT_GT(taken, 20);
}

// A chunk whose length field runs past the data is refused before anything is read from it,
// wherever it stands and however far it claims; nothing of the picture is kept.
TEST(Png, AChunkLongerThanTheDataIsRefused) {
    struct Case {
        const char* what;
        int chunk;             // index into GreyPixelChunks (-1: none changed)
        std::int64_t length;   // claimed length
        std::size_t cutEnd;    // bytes taken off the end of the file
        std::size_t addEnd;    // bytes added after the end
        DWORD expected;
    } cases[] = {
        {"intact", -1, 0, 0, 0, ERROR_SUCCESS},
        {"bytes after the end chunk are not read", -1, 0, 0, 5, ERROR_SUCCESS},
        {"header one byte too long", 0, 14, 0, 0, ERROR_INVALID_DATA},
        {"text chunk past the end", 1, 4096, 0, 0, ERROR_INVALID_DATA},
        {"text chunk by the largest length a PNG allows", 1, 0x7FFFFFFF, 0, 0, ERROR_INVALID_DATA},
        {"text chunk by a length that wraps 32 bits", 1, 0xFFFFFFF4, 0, 0, ERROR_INVALID_DATA},
        {"picture data one byte past the end chunk's end", 2, 13 + 12 + 1, 0, 0, ERROR_INVALID_DATA},
        {"end chunk claiming one byte", 3, 1, 0, 0, ERROR_INVALID_DATA},
        {"end chunk cut short", -1, 0, 1, 0, ERROR_INVALID_DATA},
        {"picture data running exactly to the end, no end chunk", 2, 13 + 12, 0, 0, ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PngChunk> chunks = GreyPixelChunks();
        if (c.chunk >= 0) chunks[static_cast<std::size_t>(c.chunk)].claimedLength = c.length;
        std::vector<std::uint8_t> png = PngOf(chunks);
        png.resize(png.size() - c.cutEnd);
        png.insert(png.end(), c.addEnd, 0xAB);
        Decoded d;
        EXPECT_EQ(DecodeImage(png.data(), png.size(), &d), c.expected);
        if (c.expected == ERROR_SUCCESS) {
            ASSERT_EQ(d.width, 1);
            ASSERT_EQ(d.height, 1);
            EXPECT_EQ(d.bgra, (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 0xFF}));
        } else {
            EXPECT_TRUE(d.bgra.empty());
            EXPECT_EQ(d.width, 0);
        }
    }
}

TEST(Png, AlphaAndInfo) {
    auto bytes = ReadAll(fs::path(PNGSUITE_DIR) / "basn6a08.png");
    Decoded d;
    ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &d), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(d.width, 32);
    EXPECT_TRUE(d.hasAlpha);
    EXPECT_EQ(d.format, PixelFormat32bppARGB);
    bytes = ReadAll(fs::path(PNGSUITE_DIR) / "basn2c08.png");
    ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &d), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(d.hasAlpha);
}

TEST(Png, SizeLimit) {
    auto bytes = ReadAll(fs::path(PNGSUITE_DIR) / "basn2c08.png");
    SetDecodeLimit(32 * 31);
    Decoded d;
    EXPECT_EQ(DecodeImage(bytes.data(), bytes.size(), &d), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    SetDecodeLimit(64ull * 1024 * 1024);
    EXPECT_EQ(DecodeImage(bytes.data(), bytes.size(), &d), static_cast<DWORD>(ERROR_SUCCESS));
}

// ---- BMP files written byte by byte ----
struct BmpLayout {
    int bpp;
    bool topDown;
    DWORD compression;
    DWORD masks[3];
};

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A w x h BMP whose pixel (x, y) is colour index (x + 2y) % 4 of a fixed palette; returns the file
// and the expected straight BGRA pixels.
std::vector<std::uint8_t> MakeBmp(const BmpLayout& s, int w, int h, std::vector<std::uint8_t>* want) {
    // Colours every depth holds exactly (5-bit channels: multiples of 8 plus replication).
    const std::uint8_t pal[4][3] = {{0x00, 0x00, 0x00}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x84, 0x42, 0xFF}};
    const bool masks = s.compression == BI_BITFIELDS;
    const std::size_t palBytes = s.bpp <= 8 ? (std::size_t(1) << s.bpp) * 4 : 0;
    const std::size_t off = 14 + 40 + (masks ? 12 : 0) + palBytes;
    const std::size_t row = ((static_cast<std::size_t>(w) * s.bpp + 31) / 32) * 4;
    std::vector<std::uint8_t> b(off + row * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, static_cast<std::uint32_t>(off));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(w));
    Put32(b, 22, static_cast<std::uint32_t>(s.topDown ? -h : h));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<std::uint32_t>(s.bpp));
    Put32(b, 30, s.compression);
    if (masks)
        for (int i = 0; i < 3; ++i) Put32(b, 54 + 4 * i, s.masks[i]);
    if (palBytes)
        for (int i = 0; i < 4 && i < (1 << s.bpp); ++i) {
            std::size_t at = 14 + 40 + i * 4;
            b[at] = pal[i][2];
            b[at + 1] = pal[i][1];
            b[at + 2] = pal[i][0];
        }
    want->assign(static_cast<std::size_t>(w) * h * 4, 0);
    const bool is565 = masks && s.masks[1] == 0x07E0;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* r = b.data() + off + row * (s.topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            int idx = (x + 2 * y) % 4;
            if (s.bpp == 1) idx &= 1;
            std::uint8_t R = pal[idx][0], G = pal[idx][1], B = pal[idx][2];
            switch (s.bpp) {
                case 1: r[x / 8] |= idx << (7 - x % 8); break;
                case 4: r[x / 2] |= idx << (x % 2 ? 0 : 4); break;
                case 8: r[x] = static_cast<std::uint8_t>(idx); break;
                case 16: {
                    std::uint32_t v = is565 ? (R >> 3) << 11 | (G >> 2) << 5 | B >> 3 : (R >> 3) << 10 | (G >> 3) << 5 | B >> 3;
                    r[x * 2] = v & 0xFF;
                    r[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
                    // The decoder widens by bit replication.
                    R = static_cast<std::uint8_t>((R >> 3) << 3 | R >> 5);
                    G = is565 ? static_cast<std::uint8_t>((G >> 2) << 2 | G >> 6) : static_cast<std::uint8_t>((G >> 3) << 3 | G >> 5);
                    B = static_cast<std::uint8_t>((B >> 3) << 3 | B >> 5);
                    break;
                }
                case 24: r[x * 3] = B; r[x * 3 + 1] = G; r[x * 3 + 2] = R; break;
                case 32: r[x * 4] = B; r[x * 4 + 1] = G; r[x * 4 + 2] = R; r[x * 4 + 3] = 0x5A; break;  // reserved byte ignored
            }
            std::uint8_t* o = want->data() + (static_cast<std::size_t>(y) * w + x) * 4;
            o[0] = B;
            o[1] = G;
            o[2] = R;
            o[3] = 0xFF;
        }
    }
    return b;
}

TEST(Bmp, EveryDepthBothOrders) {
    const BmpLayout layouts[] = {
        {1, false, BI_RGB, {}}, {4, false, BI_RGB, {}}, {8, false, BI_RGB, {}},
        {16, false, BI_RGB, {}}, {16, false, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
        {16, true, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}}, {24, false, BI_RGB, {}}, {24, true, BI_RGB, {}},
        {32, false, BI_RGB, {}}, {32, true, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}}, {8, true, BI_RGB, {}},
    };
    for (const auto& s : layouts) {
        std::vector<std::uint8_t> want;
        auto file = MakeBmp(s, 13, 5, &want);
        Decoded d;
        ASSERT_EQ(DecodeImage(file.data(), file.size(), &d), static_cast<DWORD>(ERROR_SUCCESS)) << s.bpp;
        EXPECT_EQ(d.width, 13);
        EXPECT_EQ(d.height, 5);
        EXPECT_EQ(d.bgra, want) << "bpp " << s.bpp << " topDown " << s.topDown << " compression " << s.compression;
        // Truncated data is refused.
        for (std::size_t cut : {std::size_t(10), std::size_t(30), file.size() - 1}) {
            Decoded t;
            EXPECT_NE(DecodeImage(file.data(), cut, &t), static_cast<DWORD>(ERROR_SUCCESS)) << s.bpp << " cut " << cut;
        }
    }
    // The reference decoder agrees on a file it wrote itself.
    fs::path src = fs::path(PNGSUITE_DIR) / "basn2c08.png";
    for (const char* type : {"-type TrueColor", "-type Palette"}) {
        fs::path bmp = Temp("ref.bmp");
        std::vector<std::uint8_t> ignore, ref;
        ASSERT_TRUE(RunCommand("convert '" + src.string() + "' " + type + " -compress None BMP3:'" + bmp.string() + "'", &ignore));
        ASSERT_TRUE(Reference(bmp, &ref));
        auto bytes = ReadAll(bmp);
        Decoded d;
        ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &d), static_cast<DWORD>(ERROR_SUCCESS)) << type;
        EXPECT_TRUE(SamePixels(d, ref)) << type;
    }
}

TEST(Bmp, HostileHeadersAreRefused) {
    std::vector<std::uint8_t> want;
    auto good = MakeBmp({24, false, BI_RGB, {}}, 4, 4, &want);
    struct Patch {
        std::size_t at;
        std::uint32_t value;
        int width;
    } patches[] = {
        {18, 0x7FFFFFFF, 4},  // enormous width
        {22, 0x80000000, 4},  // height INT_MIN
        {10, 0xFFFFFFF0, 4},  // pixel offset past the end
        {28, 7, 2},           // bit count 7
        {30, BI_RLE8, 4},     // run-length data is not read
        {14, 41, 4},          // unknown header size
        {26, 2, 2},           // two planes
    };
    for (const auto& p : patches) {
        auto b = good;
        if (p.width == 4) Put32(b, p.at, p.value);
        else Put16(b, p.at, p.value);
        Decoded d;
        EXPECT_NE(DecodeImage(b.data(), b.size(), &d), static_cast<DWORD>(ERROR_SUCCESS)) << p.at;
    }
}

TEST(Bmp, WholeWordMasks) {
    // A 32-bit mask covering the whole pixel (found by fuzzing: the width count must stop at 32).
    std::vector<std::uint8_t> want;
    auto b = MakeBmp({32, false, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}}, 2, 2, &want);
    Put32(b, 54, 0xFFFFFFFF);
    Decoded d;
    ASSERT_EQ(DecodeImage(b.data(), b.size(), &d), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(d.bgra[2], b[b.size() - 1]) << "red is the top byte of the pixel word";
}

TEST(Jpeg, BaselineAndProgressiveMatchReference) {
    fs::path src = fs::path(PNGSUITE_DIR) / "basn2c08.png";
    struct Case {
        const char* name;
        const char* options;
    } cases[] = {{"base.jpg", "-quality 92"},
                 {"prog.jpg", "-quality 92 -interlace JPEG"},
                 {"grey.jpg", "-colorspace Gray -quality 90"},
                 {"sub.jpg", "-sampling-factor 2x2 -quality 80"}};
    for (const auto& k : cases) {
        fs::path jpg = Temp(k.name);
        std::vector<std::uint8_t> ignore, ref;
        ASSERT_TRUE(RunCommand("convert '" + src.string() + "' " + k.options + " '" + jpg.string() + "'", &ignore)) << k.name;
        ASSERT_TRUE(Reference(jpg, &ref));
        auto bytes = ReadAll(jpg);
        Decoded d;
        ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &d), static_cast<DWORD>(ERROR_SUCCESS)) << k.name;
        EXPECT_EQ(d.format, PixelFormat24bppRGB);
        EXPECT_FALSE(d.hasAlpha);
        // Both decode with libjpeg's defaults; allow one step for a different IDCT build.
        EXPECT_TRUE(SamePixels(d, ref, 1)) << k.name;
        for (std::size_t cut : {std::size_t(2), std::size_t(100), bytes.size() / 2, bytes.size() - 2}) {
            Decoded t;
            EXPECT_NE(DecodeImage(bytes.data(), cut, &t), static_cast<DWORD>(ERROR_SUCCESS)) << k.name << " cut " << cut;
        }
    }
}

TEST(Decode, UnknownDataIsRefused) {
    const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    Decoded d;
    EXPECT_EQ(DecodeImage(gif, sizeof gif, &d), static_cast<DWORD>(ERROR_BAD_FORMAT));
    EXPECT_EQ(DecodeImage(gif, 0, &d), static_cast<DWORD>(ERROR_BAD_FORMAT));
}

}  // namespace
