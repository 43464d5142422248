// The FIC parser on the shared recordings (whole file, order-free, against each JSON's ensemble and
// dablin's reading) and on FIBs the tests build: the edge cases and the bounds of every read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "players/dmb/FCDMBDevice.h"
#include "players/dmb/FicParser.h"
#include "players/dmb/FreqTable.h"
#include "players/dmb/tests/dmb_support.h"

using namespace dmbtest;

namespace {

struct Expected {
    std::uint32_t sid;
    const char* label;
    int type;
    int subch;
};

struct RecordingCase {
    const char* file;
    std::uint16_t eid;
    const char* label;
    std::vector<Expected> services;
};

// From each recording's JSON (ensemble, services, primary components); types as the tuner layer
// gives them: 1 Layer II audio, 2 DSCTy 24 stream, 3 packet TPEG (user application 4), 0 otherwise.
const RecordingCase kRecordings[] = {
    {"a-simple.eti", 0x4FA1, "Simple Ensemble ", {{0x4A01, "Radio Alpha     ", 1, 0}}},
    {"b-multi.eti",
     0x4FB2,
     "Metro Mux Nord 2",
     {{0x4B01, "City Radio Mix 1", 1, 1},
      {0x4B02, "Jazz & Blues 24h", 1, 2},
      {0x4B03, "NewsTalk Live 24", 1, 7},
      {0x4B04, "Klassik f\x99r Dich", 0, 0},  // DAB+ (ASCTy 63); EBU Latin 0x99 kept as sent
      {0x4B15, "Info            ", 1, 21},
      {0x4BFF, "Rock Zone Berlin", 1, 63}}},
    {"c-tdmb-data.eti",
     0x6C01,
     "DMB Test Mux    ",
     {{0xE3600701, "TDMB Video One  ", 2, 10},
      {0x6C02, "Radio Six Vision", 1, 11},
      {0xE3600703, "Data Portal     ", 0, 0},  // MOT web site (user application 3)
      {0xE3600704, "TPEG Traffic    ", 3, 13}}},
};

TEST(FicParser, SharedRecordingsDecodeAsTheirJsonSays) {
    for (const auto& rc : kRecordings) {
        SCOPED_TRACE(rc.file);
        auto eti = ReadBytes(DabFile(rc.file));
        ASSERT_EQ(eti.size(), 774144u);
        EXPECT_EQ(ParseRecording(eti), 126);
        EnsembleDesc e;
        ASSERT_TRUE(CFCDMBDevice::FillEnsemble(&e, 181280));
        EXPECT_EQ(e.eid, rc.eid);
        EXPECT_STREQ(e.label, rc.label);
        EXPECT_EQ(e.frequency, 181280u);
        ASSERT_EQ(e.serviceCount, rc.services.size());
        std::map<std::uint32_t, const ServiceDesc*> got;
        for (std::uint32_t i = 0; i < e.serviceCount; ++i) {
            const std::uint32_t sid = e.services[i].serviceId;
            got[sid] = &e.services[i];
        }
        for (const auto& x : rc.services) {
            SCOPED_TRACE(x.sid);
            ASSERT_TRUE(got.count(x.sid));
            EXPECT_STREQ(got[x.sid]->label, x.label);
            EXPECT_EQ(got[x.sid]->type, x.type);
            EXPECT_EQ(got[x.sid]->subChId, x.subch);
        }
    }
}

TEST(FicParser, SubChannelsOfTheSharedRecordingsAsDablinPrintsThem) {
    // dablin: "SubChId 13: start 474 CUs, size 24 CUs, PL EEP 3-A" ... (c-tdmb-data.dablin.txt)
    struct Sub {
        int id, start, size;
        bool longForm;
    };
    const Sub kC[] = {{10, 0, 288, true}, {11, 288, 0, false}, {12, 346, 128, true}, {13, 474, 24, true}};
    ParseRecording(ReadBytes(DabFile("c-tdmb-data.eti")));
    for (const auto& s : kC) {
        const FIC_SUBCHANNEL* found = nullptr;
        for (int i = 0; i < kFicSubChannels; ++i) {
            const auto* sc = GetFicSubChannelAt(i);
            if (sc->inUse == kFicInUse && sc->subChId == s.id) found = sc;
        }
        ASSERT_NE(found, nullptr) << s.id;
        EXPECT_EQ(found->startAddress, s.start);
        EXPECT_EQ(found->longForm, s.longForm ? 1 : 0);
        if (s.longForm) EXPECT_EQ(found->size, s.size);
        else EXPECT_EQ(found->tableIndex, 21);  // UEP 3 at 80 kbit/s
    }
    // The two packet components of sub-channel 13 (etisnoop's FIG 0/3).
    int seen = 0;
    for (int i = 0; i < kFicPacketComps; ++i) {
        const auto* pc = GetFicPacketComponentAt(i);
        if (pc->inUse != kFicInUse || pc->scid > 1) continue;
        ++seen;
        EXPECT_EQ(pc->subChId, 13);
        EXPECT_EQ(pc->packetAddress, pc->scid == 0 ? 100 : 512);
        EXPECT_EQ(pc->dscty, pc->scid == 0 ? 60 : 5);
    }
    EXPECT_EQ(seen, 2);
}

// Parses FIBs built from FIG lists.
void ParseFibs(const std::vector<std::array<std::uint8_t, 32>>& fibs) {
    std::vector<std::uint8_t> buf;
    for (const auto& f : fibs) buf.insert(buf.end(), f.begin(), f.end());
    ParseFic(buf.data(), buf.size());
}

const FIC_SERVICE* Service(std::uint32_t sid) {
    for (int i = 0; i < kFicServices; ++i)
        if (GetFicService(i)->flags && GetFicService(i)->sid == sid) return GetFicService(i);
    return nullptr;
}

TEST(FicParser, ACorruptedFibIsDroppedAndTheOthersParsed) {
    ResetFicDatabase();
    std::vector<std::array<std::uint8_t, 32>> fibs;
    for (int i = 0; i < 12; ++i)
        fibs.push_back(Fib({Fig1Service(0x1000 + static_cast<std::uint32_t>(i), false, "S" + std::to_string(i))}, i == 5));
    ParseFibs(fibs);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Service(0x1000 + static_cast<std::uint32_t>(i)) != nullptr, i != 5) << i;
    // A buffer that is not whole FIBs is ignored altogether.
    ResetFicDatabase();
    auto one = Fib({Fig1Ensemble(0x1234, "X")});
    std::vector<std::uint8_t> odd(one.begin(), one.end());
    odd.resize(100);
    ParseFic(odd.data(), odd.size());
    EXPECT_EQ(GetFicEnsemble()->valid, 0);
}

// The FIB CRC against a bit-serial reading of the same polynomial (preset ones, complemented: the
// catalogue's CRC-16/GENIBUS, whose check value over "123456789" is 0xD64E), for every length up to
// a FIB and past it, odd ones included.
TEST(FicParser, FibCrcIsTheBitSerialCrc) {
    auto bitSerial = [](const std::uint8_t* b, std::size_t n) {
        std::uint16_t reg = 0xFFFF;
        for (std::size_t i = 0; i < n; ++i)
            for (int bit = 7; bit >= 0; --bit) {
                const bool in = ((b[i] >> bit) & 1) != ((reg >> 15) & 1);
                reg = static_cast<std::uint16_t>(reg << 1);
                if (in) reg ^= 0x1021;
            }
        return static_cast<std::uint16_t>(~reg);
    };
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(FibCrc(check, sizeof check), 0xD64E);
    std::uint32_t seed = 12345;
    std::array<std::uint8_t, 40> bytes{};
    for (int round = 0; round < 50; ++round) {
        for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        for (std::size_t n = 0; n <= bytes.size(); ++n)
            ASSERT_EQ(FibCrc(bytes.data(), n), bitSerial(bytes.data(), n)) << "round " << round << ", " << n << " bytes";
    }
}

// A FIB is parsed only when its own CRC holds: the FIGs here are sound, only the CRC bytes differ.
TEST(FicParser, AFibWithAWrongCrcIsNotParsedAtAll) {
    struct Case {
        const char* what;
        int byte;            // CRC byte changed (30 or 31), -1 none
        std::uint8_t flip;
        bool parsed;
    };
    const Case cases[] = {
        {"its CRC", -1, 0, true},
        {"last bit of the CRC", 31, 0x01, false},
        {"first bit of the CRC", 30, 0x80, false},
        {"CRC complemented", 30, 0xFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFicDatabase();
        auto fib = Fib({Fig1Ensemble(0x4321, "Ensemble"), Fig0SubChLong(9, 10, 20)});
        if (c.byte >= 0) fib[static_cast<std::size_t>(c.byte)] ^= c.flip;
        ParseFic(fib.data(), fib.size());
        EXPECT_EQ(GetFicEnsemble()->valid == kFicInUse, c.parsed);
        int subChannels = 0;
        for (int i = 0; i < kFicSubChannels; ++i) subChannels += GetFicSubChannelAt(i)->inUse == kFicInUse;
        EXPECT_EQ(subChannels, c.parsed ? 1 : 0);
    }
}

// A FIB built byte by byte: the FIGs at their offsets, its CRC over bytes 0-29 in bytes 30-31.
std::array<std::uint8_t, 32> RawFib(const std::vector<std::pair<int, std::vector<std::uint8_t>>>& at) {
    std::array<std::uint8_t, 32> fib;
    fib.fill(0xFF);
    for (const auto& [pos, bytes] : at)
        for (std::size_t i = 0; i < bytes.size(); ++i) fib[static_cast<std::size_t>(pos) + i] = bytes[i];
    const std::uint16_t crc = FibCrc(fib.data(), 30);
    fib[30] = static_cast<std::uint8_t>(crc >> 8);
    fib[31] = static_cast<std::uint8_t>(crc);
    return fib;
}

bool SubChannelStored(int id) {
    for (int i = 0; i < kFicSubChannels; ++i)
        if (GetFicSubChannelAt(i)->inUse == kFicInUse && GetFicSubChannelAt(i)->subChId == id) return true;
    return false;
}

// The FIB's data bytes are 0-29; a FIG whose length reaches into the CRC bytes is not read.
TEST(FicParser, AFigRunningIntoTheCrcIsRefused) {
    // A filler FIG 0/0 (not kept) up to the FIG under test; that FIG is a FIG 0/1 with one entry for
    // sub-channel 5, whose last bytes are the FIB's CRC when it runs past byte 29.
    struct Case {
        const char* what;
        int at;      // the FIG's header byte
        int length;  // its length field
        bool stored;
    };
    const Case cases[] = {
        {"ends at byte 29", 25, 4, true},
        {"ends at byte 30", 26, 4, false},
        {"ends at byte 31", 26, 5, false},
        {"runs past the FIB", 27, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFicDatabase();
        std::vector<std::uint8_t> filler(static_cast<std::size_t>(c.at), 0x00);
        filler[0] = static_cast<std::uint8_t>(c.at - 1);  // type 0, its length
        // Entry: sub-channel 5, start 0, short form table index 16 (what lies in the FIB's data).
        std::vector<std::uint8_t> fig{static_cast<std::uint8_t>(c.length), 0x01, 5 << 2, 0x00, 0x10};
        fig.resize(static_cast<std::size_t>(std::min(30 - c.at, c.length + 1)));
        const auto fib = RawFib({{0, filler}, {c.at, fig}});
        ASSERT_TRUE(FibCrcOk(fib.data()));
        ParseFic(fib.data(), fib.size());
        EXPECT_EQ(SubChannelStored(5), c.stored);
    }
}

// A FIG 0/2 service is read only when its whole component list lies inside its FIG; the FIB's other
// FIGs are parsed all the same.
TEST(FicParser, AFig02ServiceWhoseComponentsRunPastItsFigIsRefused) {
    // Component: stream audio, ASCTy 0, primary, sub-channel 20.
    const std::vector<std::uint8_t> comp{0x00, 20 << 2 | 2};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;  // FIG 0/2's data after its header byte
        bool first, second;              // services 0x4001 and 0x4002 stored
    };
    auto service = [&](std::uint16_t sid, int count, int present) {
        std::vector<std::uint8_t> d{static_cast<std::uint8_t>(sid >> 8), static_cast<std::uint8_t>(sid),
                                    static_cast<std::uint8_t>(count)};
        for (int i = 0; i < present; ++i) d.insert(d.end(), comp.begin(), comp.end());
        return d;
    };
    auto join = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"whole list", service(0x4001, 1, 1), true, false},
        {"one of two components", service(0x4001, 2, 1), false, false},
        {"none of fifteen", service(0x4001, 15, 0), false, false},
        {"the second service cut", join(service(0x4001, 1, 1), service(0x4002, 2, 1)), true, false},
        {"both whole", join(service(0x4001, 1, 1), service(0x4002, 1, 1)), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFicDatabase();
        std::vector<std::uint8_t> data{0x02};
        data.insert(data.end(), c.data.begin(), c.data.end());
        // After it, a FIG whose bytes would be read as the missing components.
        ParseFibs({Fib({Fig(0, data), Fig0SubChLong(9, 0, 8)})});
        EXPECT_EQ(Service(0x4001) != nullptr, c.first);
        EXPECT_EQ(Service(0x4002) != nullptr, c.second);
        EXPECT_TRUE(SubChannelStored(9));
    }
}

TEST(FicParser, ComponentRules) {
    ResetFicDatabase();
    // Two audio components: only the second is primary; ASCTy from the last, SubChId from the primary.
    ParseFibs({Fib({Fig(0, {0x02, 0x40, 0x01, 0x02, 0x00 | 5, 0x14 << 2, 0x00 | 3, 0x15 << 2 | 2})})});
    const FIC_SERVICE* s = Service(0x4001);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ascty, 3);
    EXPECT_EQ(s->subChId, 0x15);
    EXPECT_EQ(s->componentCount, 2);
    // FIG 0/13 with 0x21 after the SId: SCIdS 2, one application.
    ParseFibs({Fib({Fig(0, {0x0D, 0x40, 0x01, 0x21, 0x00, 0x80, 0x00})})});
    EXPECT_EQ(Service(0x4001)->userAppCount, 1);
    EXPECT_EQ(Service(0x4001)->userAppType[0], 4);
    // FIG 0/3 before its service's FIG 0/2: the SubChId stays unset until the next 0/3.
    ParseFibs({Fib({Fig0Packet(7, 5, 13, 512)}), Fib({Fig0Service(0xE1000001, true, 3, 0, 7)})});
    EXPECT_EQ(Service(0xE1000001)->tmid, 3);
    EXPECT_EQ(Service(0xE1000001)->subChId, 0);
    ParseFibs({Fib({Fig0Packet(7, 5, 13, 512)})});
    EXPECT_EQ(Service(0xE1000001)->subChId, 13);
}

TEST(FicParser, TablesHoldTheirCapacityAndNoMore) {
    ResetFicDatabase();
    // 64 sub-channel ids fill the table; the 65th cannot be stored (short form entries, 3 bytes).
    for (int id = 0; id < 64; id += 2)
        ParseFibs({Fib({Fig(0, {0x01, static_cast<std::uint8_t>(id << 2), 0, 0x10, static_cast<std::uint8_t>((id + 1) << 2), 0, 0x10})})});
    EXPECT_NE(FindFicSubChannel(63), nullptr);
    // 128 services fill their table; the 129th SId stops its FIG.
    for (std::uint32_t i = 0; i < 128; ++i) ParseFibs({Fib({Fig1Service(0x2000 + i, false, "s")})});
    EXPECT_EQ(FindFicService(0x9999), nullptr);
    EXPECT_EQ(ParseFic(Fib({Fig1Service(0x9999, false, "late")}).data(), 32), 1);
    EXPECT_EQ(Service(0x9999), nullptr);
    for (std::uint16_t i = 0; i < 128; ++i) {
        FIC_PACKETCOMP* pc = FindFicPacketComponent(i);
        ASSERT_NE(pc, nullptr);
        pc->inUse = kFicInUse;
    }
    EXPECT_EQ(FindFicPacketComponent(500), nullptr);
}

TEST(FicParser, ReadsStayInsideTheirFigAndFib) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> figs;
        bool subch5;  // whether sub-channel 5 ends up stored
    };
    const Case cases[] = {
        // A long-form FIG 0/1 entry whose fourth byte lies beyond its FIG: the FIG ends there.
        {"cut long entry", {Fig(0, {0x01, 5 << 2, 0x00, 0x88}), Fig(0, {0x01, 6 << 2, 0, 0x10})}, false},
        {"whole long entry", {Fig(0, {0x01, 5 << 2, 0x00, 0x88, 0x20})}, true},
        // A FIG whose length runs past byte 29 ends the FIB.
        {"past the FIB", {Fig(0, std::vector<std::uint8_t>(29, 0x01)), Fig(0, {0x01, 5 << 2, 0, 0x10})}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFicDatabase();
        ParseFibs({Fib(c.figs)});
        bool found = false;
        for (int i = 0; i < kFicSubChannels; ++i)
            if (GetFicSubChannelAt(i)->inUse == kFicInUse && GetFicSubChannelAt(i)->subChId == 5) found = true;
        EXPECT_EQ(found, c.subch5);
    }
    // User application data beyond 24 bytes is not kept (and not read past its FIG).
    ResetFicDatabase();
    std::vector<std::uint8_t> d{0x0D, 0x40, 0x02, 0x01, 0x00, 0x80 | 25};
    for (int i = 0; i < 25; ++i) d.push_back(static_cast<std::uint8_t>(i + 1));
    auto fig = Fig(0, std::vector<std::uint8_t>(d.begin(), d.begin() + 29));  // cut by the FIB's room
    ParseFibs({Fib({fig})});
    ASSERT_NE(Service(0x4002), nullptr);
    EXPECT_EQ(Service(0x4002)->userAppCount, 1);
    EXPECT_EQ(Service(0x4002)->userAppType[0], 0);  // the cut application is not stored
}

TEST(FreqTable, RegionsAndKeys) {
    DWORD f[21];
    ASSERT_EQ(GetFreqTableFromScanRegion(0x21, f), 9);
    const DWORD want[9] = {175280, 177008, 178736, 181280, 183008, 184736, 205280, 207008, 208736};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f[i], want[i]);
    EXPECT_EQ(GetFreqTableFromScanRegion(0, f), 21);
    EXPECT_EQ(f[20], 214736u);
    const std::pair<int, int> masks[] = {{1, 4}, {2, 2}, {3, 0x10}, {4, 0x20}, {5, 8}, {6, 0x40}, {7, 1}, {0, -1}, {8, -1}};
    for (auto [r, m] : masks) EXPECT_EQ(RegionToScanMask(r), m) << r;
    EXPECT_EQ(DiagKeyOfFreq(175280), 0x7A);
    EXPECT_EQ(DiagKeyOfFreq(196736), 0x10C);
    EXPECT_EQ(DiagKeyOfFreq(214736), 0x13C);
    EXPECT_EQ(DiagKeyOfFreq(100000), 0);
    EXPECT_EQ(g_DmbFreqTable[9].key, 0x10AEu);
}

}  // namespace
