// The ensemble file FicData.dat and the channel import file: what a save writes, what a load
// rebuilds (the three lists, their numbering, indices and labels), the files that are refused or
// cut, and the list operations over what was loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "players/dmb/TDmbBaseMgr.h"

namespace {

// Tests how CTDmbBaseMgr turns files into its three channel lists, and how those lists are
// searched and reordered. Input is FillTable's table or ImportFile's bytes, stored on the device
// by SaveEnsemble or WriteDevice. LoadEnsemble then rebuilds the lists, which GetChannel,
// GetChannelCount and the Find calls inspect. The table g_DMBChInfo is a global shared by the
// manager and the tests and outlives each manager, so the fixture clears it before a test starts.
// Within a test, each load replaces the result of the one before.
const CString kDb = u"\\ResidentFlash\\Telvisto\\FicData.dat";
const CString kImport = u"\\ResidentFlash\\Telvisto\\import.dat";

std::vector<std::uint8_t> ReadDevice(const CString& path) {
    std::vector<std::uint8_t> out;
    HANDLE h = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    out.resize(GetFileSize(h, nullptr));
    DWORD got = 0;
    if (!out.empty()) ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    out.resize(got);
    CloseHandle(h);
    return out;
}

// CREATE_ALWAYS empties an earlier file, so n = 0 leaves a file of no bytes, as the "empty" case
// needs. A failed ASSERT returns from this function only; the calling test carries on.
void WriteDevice(const CString& path, const void* bytes, std::size_t n) {
    HANDLE h = CreateFileW(path.GetString(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    if (n) {
        ASSERT_TRUE(WriteFile(h, bytes, static_cast<DWORD>(n), &put, nullptr));
    }
    CloseHandle(h);
}

// Zeroing first terminates the shorter labels and gives the unused bytes a known value, which the
// memcmp checks depend on. The copy stops at 32 bytes, so a label of that length gets no
// terminator.
void SetService(ServiceDesc& s, const char* label, int type, int subch, std::uint32_t sid) {
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.label, label, std::min<std::size_t>(std::strlen(label), 32));
    s.type = static_cast<std::uint8_t>(type);
    s.subChId = static_cast<std::uint8_t>(subch);
    s.serviceId = sid;
}

// Two ensembles: 181280 with services of types 2, 0, 1, 2 and 205280 with a TPEG service whose
// label is code page 949 text, and a 32-byte label without its terminator.
void FillTable() {
    std::memset(static_cast<void*>(&g_DMBChInfo), 0, sizeof g_DMBChInfo);
    g_DMBChInfo.ChannelCount = 2;
    EnsembleDesc& a = g_DMBChInfo.ensembles[0];
    std::strcpy(a.label, "Seoul Mux A");
    a.frequency = 181280;
    a.eid = 0x6C01;
    a.serviceCount = 4;
    SetService(a.services[0], "kbs1tv HD", 2, 10, 0xE3600701);
    SetService(a.services[1], "Data Portal", 0, 0, 0xE3600703);
    SetService(a.services[2], "Radio Six", 1, 11, 0x6C02);
    SetService(a.services[3], "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 2, 12, 0xE3600702);  // 32 bytes, no 0
    EnsembleDesc& b = g_DMBChInfo.ensembles[1];
    std::strcpy(b.label, "Mux B");
    b.frequency = 205280;
    b.eid = 0x6C02;
    b.serviceCount = 1;
    SetService(b.services[0], "\xC7\xD1\xB1\xB9 TPEG", 3, 13, 0xE3600704);  // "한국 TPEG"
}

class ChannelLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\Telvisto", nullptr);
    }
    void SetUp() override { mgr.ClearChannelInfo(); }
    CTDmbBaseMgr mgr;
};

TEST_F(ChannelLists, SaveThenLoadRebuildsTheTableAndTheThreeLists) {
    FillTable();
    const DMBChInfo saved = g_DMBChInfo;
    mgr.SaveEnsemble(kDb);
    const auto bytes = ReadDevice(kDb);
    ASSERT_EQ(bytes.size(), 4 + 2 * sizeof(EnsembleDesc));
    EXPECT_EQ(std::memcmp(bytes.data(), &saved, bytes.size()), 0);  // the table cut after record 2

    // Any byte that LoadEnsemble fails to write stays 0xEE. The comparison covers the full table,
    // so the load must also zero the records beyond the two in the file.
    std::memset(static_cast<void*>(&g_DMBChInfo), 0xEE, sizeof g_DMBChInfo);
    mgr.LoadEnsemble(kDb);
    EXPECT_EQ(std::memcmp(&g_DMBChInfo, &saved, sizeof saved), 0);
    struct Want {
        int kind, index;
        DWORD freq, sid, subch, ensemble, service, number;
        const char16_t* label;
    };
    // List 1 takes services of type 2, list 2 type 1 and list 3 type 3; type 0 goes to none. The
    // index counts within a list, number is that index plus 1, and service is the position within
    // the ensemble: the 32-letter label is index 1, number 2, service 3.
    const Want want[] = {
        {1, 0, 181280, 0xE3600701, 10, 0, 0, 1, u"kbs1tv HD"},
        {1, 1, 181280, 0xE3600702, 12, 0, 3, 2, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
        {2, 0, 181280, 0x6C02, 11, 0, 2, 1, u"Radio Six"},
        {3, 0, 205280, 0xE3600704, 13, 1, 0, 1, u"\uD55C\uAD6D TPEG"},
    };
    EXPECT_EQ(mgr.GetChannelCount(1), 2);
    EXPECT_EQ(mgr.GetChannelCount(2), 1);
    EXPECT_EQ(mgr.GetChannelCount(3), 1);
    EXPECT_EQ(mgr.GetChannelCount(4), 0);
    for (const auto& w : want) {
        SCOPED_TRACE(w.sid);
        const CHANNELDATA* ch = mgr.GetChannel(w.kind, w.index);
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(ch->frequency, w.freq);
        EXPECT_EQ(ch->serviceId, w.sid);
        EXPECT_EQ(ch->subChId, w.subch);
        EXPECT_EQ(ch->serviceType, static_cast<DWORD>(w.kind == 1 ? 2 : w.kind == 2 ? 1 : 3));
        EXPECT_EQ(ch->ensembleIndex, w.ensemble);
        EXPECT_EQ(ch->serviceIndex, w.service);
        EXPECT_EQ(ch->number, w.number);
        EXPECT_EQ(ch->reserved, 0u);
        // Building a u16string from the label stops at the first zero, so the 32-letter case also
        // proves that the channel's copy is terminated.
        EXPECT_EQ(std::u16string(ch->label), std::u16string(w.label));
    }
    // List 1 holds indices 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(mgr.GetChannel(1, 2), nullptr);
    EXPECT_EQ(mgr.GetChannel(1, -1), nullptr);
    EXPECT_EQ(mgr.GetChannel(0, 0), nullptr);

    // An empty table saves as its count alone and loads as three empty lists.
    mgr.ClearChannelInfo();
    mgr.SaveEnsemble(kDb);
    EXPECT_EQ(ReadDevice(kDb).size(), 4u);
    mgr.LoadEnsemble(kDb);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(mgr.GetChannelCount(k), 0);
}

TEST_F(ChannelLists, EnsembleFilesRefusedOrCut) {
    FillTable();
    std::vector<std::uint8_t> good(4 + 2 * sizeof(EnsembleDesc));
    std::memcpy(good.data(), &g_DMBChInfo, good.size());
    auto withCount = [&](std::uint32_t n) {
        auto v = good;
        std::memcpy(v.data(), &n, 4);
        return v;
    };
    // The offset skips the count and one whole record, so the second ensemble's serviceCount
    // changes. At 129 the whole file is refused, the intact first ensemble included.
    auto withServices = [&](std::uint32_t n) {
        auto v = good;
        std::memcpy(v.data() + 4 + sizeof(EnsembleDesc) + offsetof(EnsembleDesc, serviceCount), &n, 4);
        return v;
    };
    auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        DWORD ensembles;
        int tv, radio, data;
    };
    // The highest accepted counts are 21 ensembles and 128 services. The cuts add up 4 bytes of
    // count, a 44-byte record head and 38 bytes per service: 4 + 44 + 38 + 20 keeps one whole
    // service and 20 bytes of the next, hence 1 ensemble and 1 TV entry. When 21 ensembles are
    // promised but two are present, the count becomes 2.
    const Case cases[] = {
        {"whole", good, 2, 2, 1, 1},
        {"22 ensembles", withCount(22), 0, 0, 0, 0},
        {"0xFFFFFFFF ensembles", withCount(0xFFFFFFFF), 0, 0, 0, 0},
        {"129 services", withServices(129), 0, 0, 0, 0},
        {"128 services", withServices(128), 2, 2, 1, 1},  // the others are type 0
        // A record written in part keeps its head and its whole services; a service cut short is not one.
        {"the second record's last byte missing", cut(good.size() - 1), 2, 2, 1, 1},
        {"the second record up to its first service", cut(4 + sizeof(EnsembleDesc) + 44 + sizeof(ServiceDesc)), 2, 2, 1, 1},
        {"the second record cut in its first service", cut(4 + sizeof(EnsembleDesc) + 44 + 33), 2, 2, 1, 0},
        {"the second record cut in its head", cut(4 + sizeof(EnsembleDesc) + 10), 2, 2, 1, 0},
        {"the first record cut in its first service", cut(4 + 44 + 38 + 20), 1, 1, 0, 0},
        {"a count that promises more than the file has", withCount(21), 2, 2, 1, 1},
        {"three bytes", cut(3), 0, 0, 0, 0},
        {"empty", {}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillTable();  // what a refused file must not leave behind
        WriteDevice(kDb, c.bytes.data(), c.bytes.size());
        mgr.LoadEnsemble(kDb);
        EXPECT_EQ(g_DMBChInfo.ChannelCount, c.ensembles);
        EXPECT_EQ(mgr.GetChannelCount(1), c.tv);
        EXPECT_EQ(mgr.GetChannelCount(2), c.radio);
        EXPECT_EQ(mgr.GetChannelCount(3), c.data);
        // A refusal must zero the whole table; a count of 0 above leftover records would fail
        // here.
        if (c.ensembles == 0) {
            std::vector<std::uint8_t> zero(sizeof g_DMBChInfo);
            EXPECT_EQ(std::memcmp(&g_DMBChInfo, zero.data(), zero.size()), 0);
        }
    }
    // A missing file leaves everything empty.
    FillTable();
    mgr.LoadEnsemble(u"\\ResidentFlash\\Telvisto\\missing.dat");
    EXPECT_EQ(g_DMBChInfo.ChannelCount, 0u);
    EXPECT_EQ(mgr.GetChannelCount(1), 0);
}

// The file is a mark of eight UTF-16 units (16 bytes), the records as they lie in memory, then
// extra zero bytes to spoil the size.
std::vector<std::uint8_t> ImportFile(const std::vector<CHANNELITEM>& items, std::size_t extra = 0) {
    std::vector<std::uint8_t> v(16 + items.size() * sizeof(CHANNELITEM) + extra);
    const char16_t mark[8] = {u'[', u'D', u'M', u'B', u'C', u'H', u'A', u']'};
    std::memcpy(v.data(), mark, 16);
    if (!items.empty()) std::memcpy(v.data() + 16, items.data(), items.size() * sizeof(CHANNELITEM));
    return v;
}

// The record starts zeroed, so a label under 32 units is terminated and one of 32 is not.
// serviceId follows the sub-channel: subch 3 gives 0x1003.
CHANNELITEM Item(std::uint32_t type, std::uint32_t freq, std::uint32_t subch, const std::u16string& label) {
    CHANNELITEM it{};
    it.serviceType = type;
    it.frequency = freq;
    it.subChId = subch;
    it.serviceId = 0x1000 + subch;
    it.ensembleId = 0x6C00;
    for (std::size_t i = 0; i < label.size() && i < 32; ++i) it.label[i] = label[i];
    return it;
}

TEST_F(ChannelLists, ImportFileRecordsGoToTheirListsInOrder) {
    const std::u16string longLabel(32, u'W');  // fills the record: no terminator
    // Type 7 belongs to no list and uses up no number, so the fourth record becomes TV index 1
    // with number 2.
    const auto bytes = ImportFile({Item(2, 181280, 0x10A, u"MBC TV"), Item(1, 205280, 3, u"\uD55C\uAD6D FM"),
                                   Item(7, 181280, 4, u"odd"), Item(2, 183008, 12, longLabel)});
    WriteDevice(kImport, bytes.data(), bytes.size());
    FillTable();
    mgr.LoadEnsemble(kImport);
    EXPECT_EQ(g_DMBChInfo.ChannelCount, 0u);  // the table stays empty
    ASSERT_EQ(mgr.GetChannelCount(1), 2);
    ASSERT_EQ(mgr.GetChannelCount(2), 1);
    EXPECT_EQ(mgr.GetChannelCount(3), 0);
    const CHANNELDATA* tv0 = mgr.GetChannel(1, 0);
    EXPECT_EQ(tv0->subChId, 0x0Au);  // the low byte
    EXPECT_EQ(tv0->number, 1u);
    EXPECT_EQ(tv0->ensembleId, 0x6C00u);
    EXPECT_EQ(std::u16string(tv0->label), u"MBC TV");
    const CHANNELDATA* tv1 = mgr.GetChannel(1, 1);
    EXPECT_EQ(tv1->number, 2u);
    EXPECT_EQ(std::u16string(tv1->label), longLabel);  // cut at 32 units and terminated
    EXPECT_EQ(mgr.GetChannel(2, 0)->number, 1u);
    EXPECT_EQ(std::u16string(mgr.GetChannel(2, 0)->label), u"\uD55C\uAD6D FM");

    // Sizes that are not whole records load nothing.
    for (std::size_t extra : {std::size_t{16}, std::size_t{100} - sizeof(CHANNELITEM)}) {
        SCOPED_TRACE(extra);
        const auto odd = ImportFile({Item(2, 181280, 1, u"A")}, extra);
        WriteDevice(kImport, odd.data(), odd.size());
        mgr.LoadEnsemble(kImport);
        EXPECT_EQ(mgr.GetChannelCount(1), 0);
    }
    const auto markOnly = ImportFile({});
    WriteDevice(kImport, markOnly.data(), markOnly.size());
    mgr.LoadEnsemble(kImport);
    EXPECT_EQ(mgr.GetChannelCount(1), 0);
}

TEST_F(ChannelLists, FindAndMove) {
    // 130 radio entries (list counts are ints: the entries past 127 are found too), and two TV.
    std::vector<CHANNELITEM> items;
    for (std::uint32_t i = 0; i < 130; ++i) items.push_back(Item(1, 175280, i % 64, u"R" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26))));
    // Sub-channels repeat every 64 entries, so 1, 65 and 129 share sub-channel 1. The new
    // frequency makes entry 129 the only match for its pair.
    items[129].frequency = 214736;
    items.push_back(Item(2, 181280, 10, u"kbs1tv HD"));
    items.push_back(Item(2, 205280, 11, u"KBS1TV"));
    const auto bytes = ImportFile(items);
    WriteDevice(kImport, bytes.data(), bytes.size());
    mgr.LoadEnsemble(kImport);
    ASSERT_EQ(mgr.GetChannelCount(2), 130);
    EXPECT_EQ(mgr.FindChannelIndex(2, 214736, 129 % 64), 129);
    EXPECT_EQ(mgr.FindChannel(2, 214736, 129 % 64), mgr.GetChannel(2, 129));
    // Entries 0, 64 and 128 share frequency 175280, sub-channel 0 and serviceId 0x1000. Entry 0 is
    // "RA" with number 1 and entry 128 is "RY" with number 129, so the answer 0 shows that label
    // and number take no part in the match.
    EXPECT_EQ(mgr.FindChannelIndexOf(2, mgr.GetChannel(2, 128)), 0);  // the first with its values
    EXPECT_EQ(mgr.FindChannelIndexOf(2, nullptr), -1);
    EXPECT_EQ(mgr.FindChannelIndex(2, 999, 1), -1);
    EXPECT_EQ(mgr.FindChannelByFreq(2, 214736), mgr.GetChannel(2, 129));

    // Labels: the first six characters, without regard to case, on the frequency asked.
    EXPECT_EQ(mgr.FindChannelByLabel(1, 181280, u"KBS1TV"), mgr.GetChannel(1, 0));
    EXPECT_EQ(mgr.FindChannelByLabel(1, 205280, u"kbs1tv sd"), mgr.GetChannel(1, 1));
    EXPECT_EQ(mgr.FindChannelByLabel(1, 183008, u"KBS1TV"), nullptr);
    EXPECT_EQ(mgr.FindChannelByLabel(1, 181280, u"KBS2TV"), nullptr);
    // By region: mask 0x01 = channels 8 and 12, in table order.
    EXPECT_EQ(mgr.FindChannelByRegion(1, 0x01, u"kbs1tv"), mgr.GetChannel(1, 0));
    // The label is in the list, but on no frequency of this region, so the result is null.
    EXPECT_EQ(mgr.FindChannelByRegion(1, 0x04, u"kbs1tv"), nullptr);  // channel 13 only

    // Moves: from = to and indices out of range change nothing; a move keeps the count.
    struct Move {
        int from, to;
        bool moves;
    };
    // Valid positions are 0 to 129, so 130 is one past the end. The moves share one list, and the
    // real one comes last so that the refused ones see the loaded order.
    const Move moves[] = {{1, 1, false}, {0, 130, false}, {130, 0, false}, {-1, 0, false}, {0, 2, true}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.from);
        std::vector<DWORD> before;
        for (int i = 0; i < 130; ++i) before.push_back(mgr.GetChannel(2, i)->number);
        mgr.MoveChannel(2, m.from, m.to);
        ASSERT_EQ(mgr.GetChannelCount(2), 130);
        std::vector<DWORD> after;
        for (int i = 0; i < 130; ++i) after.push_back(mgr.GetChannel(2, i)->number);
        if (!m.moves) {
            EXPECT_EQ(after, before);
        } else {
            // Entry 0 goes to position 2 and the two behind it shift down by one: numbers 1, 2, 3
            // become 2, 3, 1. Numbers travel with their entries and are not assigned again.
            EXPECT_EQ(after[0], before[1]);
            EXPECT_EQ(after[1], before[2]);
            EXPECT_EQ(after[2], before[0]);
        }
    }
    mgr.MoveChannel(7, 0, 1);  // no such list
}

}  // namespace
