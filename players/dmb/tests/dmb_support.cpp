// Helpers of the T-DMB tests.
#include "players/dmb/tests/dmb_support.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/devices/eti.h"
#include "players/dmb/AdminDb.h"
#include "players/dmb/FicParser.h"

namespace dmbtest {

// Builds broadcast data byte by byte for the tests and runs recordings through the FIC parser. The
// Fig0 and Fig1 builders return whole FIGs, Fib packs these into a 32-byte block with its CRC, and
// MakeTpegRecording puts three such blocks into every frame. ParseRecording goes the other way,
// from frames into the parser's shared database. Multi-byte fields are big-endian in the FIGs but
// little-endian in the region database of MakeAdminDb.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string DabFile(const std::string& name) { return std::string(HU_DAB_DIR) + "/" + name; }

// The type takes the top 3 bits and the length the low 5, so data may hold at most 31 bytes. An
// ensemble label has 21: 1 << 5 | 21 = 0x35.
std::vector<std::uint8_t> Fig(int type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> f{static_cast<std::uint8_t>(type << 5 | static_cast<int>(data.size()))};
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// FIGs share 30 bytes and whatever goes beyond them is dropped, so callers must add up the sizes.
// The CRC covers the padding too and is stored high byte first.
std::array<std::uint8_t, 32> Fib(const std::vector<std::vector<std::uint8_t>>& figs, bool corrupt) {
    std::array<std::uint8_t, 32> fib;
    fib.fill(0xFF);
    std::size_t p = 0;
    for (const auto& f : figs)
        for (std::uint8_t b : f)
            if (p < 30) fib[p++] = b;
    const std::uint16_t crc = FibCrc(fib.data(), 30);
    fib[30] = static_cast<std::uint8_t>(crc >> 8);
    fib[31] = static_cast<std::uint8_t>(crc);
    if (corrupt) fib[3] ^= 0x40;
    return fib;
}

std::vector<std::uint8_t> Label16(const std::string& text) {
    std::vector<std::uint8_t> l(16, ' ');
    for (std::size_t i = 0; i < text.size() && i < 16; ++i) l[i] = static_cast<std::uint8_t>(text[i]);
    return l;
}

namespace {
void PutSid(std::vector<std::uint8_t>& v, std::uint32_t sid, bool pd) {
    if (pd) v.push_back(static_cast<std::uint8_t>(sid >> 24)), v.push_back(static_cast<std::uint8_t>(sid >> 16));
    v.push_back(static_cast<std::uint8_t>(sid >> 8));
    v.push_back(static_cast<std::uint8_t>(sid));
}
}  // namespace

// The closing 0xFF 0x00 is a mask with one bit per character; it picks the first eight as the
// short label.
std::vector<std::uint8_t> Fig1Ensemble(std::uint16_t eid, const std::string& label) {
    std::vector<std::uint8_t> d{0x00, static_cast<std::uint8_t>(eid >> 8), static_cast<std::uint8_t>(eid)};
    auto l = Label16(label);
    d.insert(d.end(), l.begin(), l.end());
    d.push_back(0xFF);
    d.push_back(0x00);
    return Fig(1, d);
}

std::vector<std::uint8_t> Fig1Service(std::uint32_t sid, bool pd, const std::string& label) {
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(pd ? 0x05 : 0x01)};
    PutSid(d, sid, pd);
    auto l = Label16(label);
    d.insert(d.end(), l.begin(), l.end());
    d.push_back(0xFF);
    d.push_back(0x00);
    return Fig(1, d);
}

// Start and size are 10-bit values split over two bytes. Sub-channel 5, start 0, size 72 gives 01
// 14 00 88 48.
std::vector<std::uint8_t> Fig0SubChLong(int subch, int start, int size) {
    return Fig(0, {0x01, static_cast<std::uint8_t>(subch << 2 | (start >> 8 & 3)), static_cast<std::uint8_t>(start),
                   static_cast<std::uint8_t>(0x80 | 2 << 2 | (size >> 8 & 3)), static_cast<std::uint8_t>(size)});
}

// With tmid 3 the 12-bit component id comes from subchOrScid and v is not used: id 1 gives C0 06.
// The 2 in the last byte marks the component as primary.
std::vector<std::uint8_t> Fig0Service(std::uint32_t sid, bool pd, int tmid, int v, int subchOrScid) {
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(pd ? 0x22 : 0x02)};
    PutSid(d, sid, pd);
    d.push_back(0x01);
    if (tmid == 3) {
        d.push_back(static_cast<std::uint8_t>(3 << 6 | (subchOrScid >> 6 & 63)));
        d.push_back(static_cast<std::uint8_t>((subchOrScid & 63) << 2 | 2));
    } else {
        d.push_back(static_cast<std::uint8_t>(tmid << 6 | (v & 63)));
        d.push_back(static_cast<std::uint8_t>(subchOrScid << 2 | 2));
    }
    return Fig(0, d);
}

// scid must equal the id given to Fig0Service, as it links the service to its sub-channel. Scid 1,
// dscty 5, sub-channel 5, address 512 gives 03 00 10 05 16 00.
std::vector<std::uint8_t> Fig0Packet(int scid, int dscty, int subch, int address) {
    return Fig(0, {0x03, static_cast<std::uint8_t>(scid >> 4), static_cast<std::uint8_t>((scid & 15) << 4),
                   static_cast<std::uint8_t>(dscty & 63), static_cast<std::uint8_t>(subch << 2 | (address >> 8 & 3)),
                   static_cast<std::uint8_t>(address)});
}

// The 11-bit type is split 8 and 3, above a 5-bit length of 0: type 4 gives 00 80.
std::vector<std::uint8_t> Fig0UserApp(std::uint32_t sid, bool pd, int type) {
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(pd ? 0x2D : 0x0D)};
    PutSid(d, sid, pd);
    d.push_back(0x01);
    d.push_back(static_cast<std::uint8_t>(type >> 3));
    d.push_back(static_cast<std::uint8_t>((type & 7) << 5));
    return Fig(0, d);
}

// A negative maxFrames means no limit. Frames that ParseFrame rejects are skipped and not counted,
// and a partial frame at the end is ignored.
int ParseRecording(const std::vector<std::uint8_t>& eti, int maxFrames) {
    ResetFicDatabase();
    int n = 0;
    for (std::size_t off = 0; off + wce::dev::eti::kFrameSize <= eti.size(); off += wce::dev::eti::kFrameSize) {
        if (maxFrames >= 0 && n >= maxFrames) break;
        wce::dev::eti::Frame f;
        if (!wce::dev::eti::ParseFrame(eti.data() + off, wce::dev::eti::kFrameSize, &f).empty()) continue;
        ParseFic(eti.data() + off + f.ficOffset, wce::dev::eti::kFicSize);
        ++n;
    }
    return n;
}

std::vector<std::uint8_t> MakeTpegRecording(int frames, std::uint16_t eid, const std::string& label, std::uint32_t sid,
                                            const std::string& serviceLabel, int dataSubCh, int bytesPerFrame) {
    // The labels need 22 and 24 bytes, too much for one FIB, hence the split. This FIB uses 28 of
    // its 30 bytes.
    const auto fib0 = Fib({Fig1Ensemble(eid, label), Fig0SubChLong(dataSubCh, 0, bytesPerFrame / 8 * 3 / 4)});
    const auto fib1 = Fib({Fig1Service(sid, true, serviceLabel)});
    const auto fib2 = Fib({Fig0Service(sid, true, 3, 0, 1), Fig0Packet(1, 5, dataSubCh, 512), Fig0UserApp(sid, true, 4)});
    std::uint8_t fic[96];
    std::memcpy(fic, fib0.data(), 32);
    std::memcpy(fic + 32, fib1.data(), 32);
    std::memcpy(fic + 64, fib2.data(), 32);
    std::vector<std::uint8_t> out;
    // Declared outside the frame loop so that the count runs on: at 768 bytes a frame holds 192
    // values, and frame 1 starts at 192.
    std::uint32_t counter = 0;
    for (int i = 0; i < frames; ++i) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(bytesPerFrame));
        for (std::size_t k = 0; k + 4 <= data.size(); k += 4, ++counter) {
            data[k] = static_cast<std::uint8_t>(counter >> 24);
            data[k + 1] = static_cast<std::uint8_t>(counter >> 16);
            data[k + 2] = static_cast<std::uint8_t>(counter >> 8);
            data[k + 3] = static_cast<std::uint8_t>(counter);
        }
        auto f = wce::dev::eti::BuildFrame(static_cast<std::uint8_t>(i), i % 2 == 1, fic,
                                           {{static_cast<std::uint8_t>(dataSubCh), 0, data}});
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

namespace {
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    // Growing on demand lets callers append by writing at b.size().
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
struct Region {
    std::uint16_t code;
    std::vector<std::array<std::uint16_t, 4>> rects;
};
}  // namespace

std::vector<std::uint8_t> MakeAdminDb() {
    // The index has 48 x 66 entries of 8 bytes, 25344 in all, so cell (1, 1) is stored at 25344.
    std::vector<std::uint8_t> b(48 * 66 * 8);
    const std::vector<std::vector<Region>> subs = {
        {{7, {{0, 0, 1000, 1000}}}, {2, {{2000, 2000, 3000, 3000}}}},
        {{5, {{0, 5000, 6000, 10000}}}},
        {{3, {{6000, 0, 12000, 5000}}}},
        {}};
    const std::size_t cell = b.size();
    Put32(b, (1 * 66 + 1) * 8, static_cast<std::uint32_t>(cell));
    Put32(b, (1 * 66 + 1) * 8 + 4, 1);
    Put16(b, cell, 2);
    // Region data starts behind the division count and four 8-byte sub-cell entries, at 25378. A
    // region with one rectangle takes 6 + 8 = 14 bytes, so sub-cell 1 starts at 25406.
    std::size_t data = cell + 2 + 4 * 8;
    b.resize(data);
    for (std::size_t i = 0; i < subs.size(); ++i) {
        Put32(b, cell + 2 + i * 8, static_cast<std::uint32_t>(data));
        Put32(b, cell + 2 + i * 8 + 4, static_cast<std::uint32_t>(subs[i].size()));
        for (const auto& r : subs[i]) {
            Put16(b, data, r.code);
            Put16(b, data + 2, 0);
            Put16(b, data + 4, static_cast<std::uint16_t>(r.rects.size()));
            data += 6;
            for (const auto& rc : r.rects)
                for (int k = 0; k < 4; ++k, data += 2) Put16(b, data, rc[k]);
        }
    }
    const std::size_t zero = b.size();
    Put16(b, zero, 0);
    Put32(b, (2 * 66 + 1) * 8, static_cast<std::uint32_t>(zero));
    Put32(b, (2 * 66 + 1) * 8 + 4, 2);
    Put32(b, (3 * 66 + 1) * 8, static_cast<std::uint32_t>(b.size() + 100));
    Put32(b, (3 * 66 + 1) * 8 + 4, 8);
    return b;
}

// Starts about two units below the estimated position and raises each axis until GridOf reaches
// the target. The walk only goes up, so the start must not lie beyond the wanted cell.
std::pair<int, int> PositionOf(int gx, int gy) {
    int x = 45000000 + gx * 15 / 4 - 2, y = 11910000 + gy * 3 - 2;
    for (int gxs = 0, gys = 0;;) {
        CAdminDb::GridOf(x, y, &gxs, &gys);
        if (gxs < gx) ++x;
        if (gys < gy) ++y;
        if (gxs >= gx && gys >= gy) break;
    }
    return {x, y};
}

}  // namespace dmbtest
