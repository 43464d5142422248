// Tests of CPlayList: the playlist file round trip, header checks, index upkeep in both orders and
// the runtime generator's shuffle order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ipc/playlist_record.h"
#include "common/ui/PlayList.h"
#include "platform/core/crt.h"
#include "platform/core/devroot.h"
#include "platform/core/stdio_dev.h"

namespace fs = std::filesystem;

namespace {

// Checks CPlayList against a scratch media folder on the device root. The fixture creates small
// media files there, and the tests fill lists from made-up find data, save them through the device
// path and read the bytes back through the host path of the same file. The helpers build and
// decode the 16-byte header, so a test can damage a file or inspect it without trusting the
// class's own reader. Later tests leave the file alone and follow the play and shuffle orders, and
// the current index in each, through swaps and deletions.
class PlayListTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Host("Media"));
        fs::create_directories(Host("ResidentFlash/Movara"));
        // The files must really exist, because loading drops records whose file is gone. The
        // content does not matter, so one byte is enough.
        for (const char* n : {"a.avi", "b.avi", "c.avi", "d.avi", "e.avi", "f.avi"}) Touch(std::string("Media/") + n);
    }
    static std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }
    static void Touch(const std::string& rel) { std::ofstream(Host(rel)) << "x"; }
    static std::vector<unsigned char> Bytes(const std::string& rel) {
        std::ifstream in(Host(rel), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void WriteBytes(const std::string& rel, const std::vector<unsigned char>& b) {
        std::ofstream(Host(rel), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // Builds the find data a directory scan would give. The structure starts zeroed, so the copied
    // name stays terminated although the loop does not copy the terminator.
    static WIN32_FIND_DATA Find(const char16_t* name, DWORD attrs = 1) {
        WIN32_FIND_DATA fd{};
        fd.dwFileAttributes = attrs;
        // 2011-03-04 05:06:07.008 UTC and two later times.
        unsigned long long t = 129436887670080000ull;
        fd.ftCreationTime = {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
        // File times count units of 100 ns, so 10000000 is one second. Last access is an hour
        // after creation, at 06:06:07, and last write a minute later, at 06:07:07. Three different
        // times expose fields that get swapped on the way to the file or back.
        t += 10000000ull * 3600;
        fd.ftLastAccessTime = {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
        t += 10000000ull * 60;
        fd.ftLastWriteTime = {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
        std::size_t i = 0;
        for (; name[i]; ++i) fd.cFileName[i] = name[i];
        return fd;
    }
    // Adds the named files of \Media\ and rebuilds.
    static void Add(CPlayList* pl, std::initializer_list<const char16_t*> names, BOOL rebuild = TRUE) {
        for (auto n : names) {
            WIN32_FIND_DATA fd = Find(n);
            ASSERT_TRUE(pl->AddItem(u"\\Media\\", &fd, rebuild));
        }
    }
    static std::vector<std::u16string> Names(const CPlayList& pl, BOOL shuffle) {
        std::vector<std::u16string> out;
        // Walks the order until GetItem returns null, so an item added without a rebuild is not
        // listed even though GetCount includes it.
        for (UINT i = 0; pl.GetItem(shuffle, i); ++i) out.emplace_back(pl.GetItem(shuffle, i)->GetFileName());
        return out;
    }
    static hu::ipc::PlayListFileHeader Header(const std::vector<unsigned char>& b) {
        hu::ipc::PlayListFileHeader h{};
        // A file shorter than a header gives an all-zero header instead of a read past the end of
        // the buffer.
        if (b.size() >= sizeof h) std::memcpy(&h, b.data(), sizeof h);
        return h;
    }
    static std::vector<unsigned char> HeaderBytes(std::uint32_t magic, std::int32_t version, std::int32_t count,
                                                  std::int32_t current) {
        hu::ipc::PlayListFileHeader h{magic, version, count, current};
        std::vector<unsigned char> b(sizeof h);
        std::memcpy(b.data(), &h, sizeof h);
        return b;
    }
    static constexpr const char16_t* kFile = u"\\ResidentFlash\\Movara\\PlayList";
    static constexpr const char* kHostFile = "ResidentFlash/Movara/PlayList";
};

TEST_F(PlayListTest, EmptyListSavesBareHeader) {
    CPlayList pl;
    ASSERT_TRUE(pl.SaveFile(kFile));
    auto b = Bytes(kHostFile);
    ASSERT_EQ(b.size(), 16u);
    auto h = Header(b);
    EXPECT_EQ(h.magic, 1729u);
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.current, -1);
}

// Fills every stored field with something recognisable, checks the raw bytes, then loads them into
// a second list. The play count of 1 expected at the end comes from the single SetCurrent call
// here.
TEST_F(PlayListTest, OneItemRoundTrip) {
    CPlayList pl;
    Add(&pl, {u"a.avi"});
    ASSERT_TRUE(pl.SetCurrent(FALSE, 0));
    pl.GetItem(FALSE, 0)->m_dwSpare = 0xABCD;
    ASSERT_EQ(std::u16string(pl.GetItem(FALSE, 0)->GetPath()).size(), 12u);
    ASSERT_TRUE(pl.SaveFile(u"ResidentFlash\\Movara\\PlayList"));  // resolved from the root
    auto b = Bytes(kHostFile);
    // 16 bytes of header plus one record of 92: a 4-byte length, 12 UTF-16 characters in 24 bytes,
    // and a tail of 64.
    ASSERT_EQ(b.size(), 108u);
    EXPECT_EQ(Header(b).current, 0);
    hu::ipc::PlayListRecordTail tail{};
    // The tail follows the header (16), the length (4) and the path (24), so it starts at byte 44.
    // The offset holds only for a 12-character path.
    std::memcpy(&tail, b.data() + 16 + 4 + 24, sizeof tail);
    EXPECT_EQ(tail.current, 0u) << "the current flag travels in the header only";
    EXPECT_EQ(tail.lastWrite.wYear, 2011);
    EXPECT_EQ(tail.lastWrite.wHour, 6);
    EXPECT_EQ(tail.lastWrite.wMinute, 7);
    // The in-memory item lost its flag too.
    EXPECT_FALSE(pl.GetItem(FALSE, 0)->IsCurrent());
    // Searching again has to find nothing, since saving cleared the flag that the search depends
    // on.
    pl.FindCurrent();
    EXPECT_EQ(pl.GetCurrentIndex(FALSE), -1);

    CPlayList back;
    ASSERT_TRUE(back.LoadFile(kFile));
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetSavedIndex(), 0);
    const CPlayListItem* a = pl.GetItem(FALSE, 0);
    const CPlayListItem* r = back.GetItem(FALSE, 0);
    EXPECT_EQ(r->m_strPath, u"\\Media\\a.avi");
    EXPECT_EQ(std::memcmp(&r->m_stCreation, &a->m_stCreation, sizeof(SYSTEMTIME)), 0);
    EXPECT_EQ(std::memcmp(&r->m_stLastAccess, &a->m_stLastAccess, sizeof(SYSTEMTIME)), 0);
    EXPECT_EQ(std::memcmp(&r->m_stLastWrite, &a->m_stLastWrite, sizeof(SYSTEMTIME)), 0);
    EXPECT_EQ(r->m_dwAttributes, 1u);
    EXPECT_EQ(r->m_dwCurrent, 0u);
    EXPECT_EQ(r->m_dwPlayCount, 1u);
    // The spare field has to survive the trip unchanged.
    EXPECT_EQ(r->m_dwSpare, 0xABCDu);
    EXPECT_EQ(back.GetCurrentIndex(FALSE), -1);
}

// A rejected header leaves the saved index at -1, while an accepted one passes its index on even
// when the list stays empty. Versions from 1 up are accepted, 7 included, and a negative count
// loads like zero.
TEST_F(PlayListTest, HeaderChecks) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        BOOL result;
        int items;
        int saved;
    };
    const Case cases[] = {
        {"wrong magic", HeaderBytes(1730, 1, 0, 4), FALSE, 0, -1},
        {"version 0", HeaderBytes(1729, 0, 0, 4), FALSE, 0, -1},
        {"negative version", HeaderBytes(1729, -3, 0, 4), FALSE, 0, -1},
        {"short header", {0xC1, 0x06, 0, 0, 1, 0}, FALSE, 0, -1},
        {"count 0", HeaderBytes(1729, 1, 0, 4), TRUE, 0, 4},
        {"negative count", HeaderBytes(1729, 7, -5, 2), TRUE, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kHostFile, c.bytes);
        CPlayList pl;
        EXPECT_EQ(pl.LoadFile(kFile), c.result);
        EXPECT_EQ(pl.GetCount(), c.items);
        EXPECT_EQ(pl.GetSavedIndex(), c.saved);
    }
    CPlayList none;
    EXPECT_FALSE(none.LoadFile(u"\\ResidentFlash\\Movara\\Missing"));
}

TEST_F(PlayListTest, DamagedAndPartialFiles) {
    CPlayList src;
    Add(&src, {u"a.avi", u"b.avi", u"c.avi"});
    ASSERT_TRUE(src.SaveFile(kFile));
    auto full = Bytes(kHostFile);

    // Cut inside the third record: two complete records load, orders rebuilt, result FALSE.
    WriteBytes(kHostFile, std::vector<unsigned char>(full.begin(), full.end() - 10));
    CPlayList cut;
    EXPECT_FALSE(cut.LoadFile(kFile));
    EXPECT_EQ(Names(cut, FALSE), (std::vector<std::u16string>{u"a.avi", u"b.avi"}));
    EXPECT_EQ(Names(cut, TRUE).size(), 2u);

    // Records of vanished files are dropped; the saved index stays the header's.
    WriteBytes(kHostFile, full);
    auto h = HeaderBytes(1729, 1, 3, 2);
    // The source list had no current item, so the header is patched to name index 2. That makes it
    // visible whether loading adjusts the index when a record is dropped.
    std::memcpy(full.data(), h.data(), 16);
    WriteBytes(kHostFile, full);
    fs::remove(Host("Media/b.avi"));
    CPlayList gone;
    EXPECT_TRUE(gone.LoadFile(kFile));
    EXPECT_EQ(Names(gone, FALSE), (std::vector<std::u16string>{u"a.avi", u"c.avi"}));
    // The index 2 now lies past the end of a two-item list, so a caller has to check it against
    // the count before using it.
    EXPECT_EQ(gone.GetSavedIndex(), 2);

    // Loading twice doubles the list.
    EXPECT_TRUE(gone.LoadFile(kFile));
    // LoadFile appends to what is already there. Each pass keeps two of the three records because
    // b.avi is still missing, hence 4.
    EXPECT_EQ(gone.GetCount(), 4);
}

// The second record is complete, tail included, so the failure can only come from its length of
// 261 and not from the file ending early. The record before it stays loaded.
TEST_F(PlayListTest, RecordLongerThanTheReaderAcceptsStopsTheLoad) {
    std::vector<unsigned char> b = HeaderBytes(1729, 1, 2, 0);
    std::u16string ok = u"\\Media\\a.avi";
    std::uint32_t n = static_cast<std::uint32_t>(ok.size());
    auto put = [&b](const void* p, std::size_t k) {
        b.insert(b.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + k);
    };
    put(&n, 4);
    put(ok.data(), 2 * n);
    hu::ipc::PlayListRecordTail t{};
    put(&t, sizeof t);
    std::uint32_t big = 261;
    put(&big, 4);
    std::u16string longPath(261, u'a');
    put(longPath.data(), 2 * 261);
    put(&t, sizeof t);
    WriteBytes(kHostFile, b);
    CPlayList pl;
    EXPECT_FALSE(pl.LoadFile(kFile));
    EXPECT_EQ(pl.GetCount(), 1);
}

TEST_F(PlayListTest, WriterSkipsOverlongPathsAndCountsWhatItWrites) {
    CPlayList pl;
    Add(&pl, {u"a.avi"});
    WIN32_FIND_DATA fd = Find(u"x.avi");
    // The path comes to 7 + 300 + 1 + 5 = 313 characters, beyond what the reader accepts. The file
    // does not exist, and AddItem is expected to take it all the same.
    std::u16string deep = u"\\Media\\" + std::u16string(300, u'd') + u"\\";
    ASSERT_TRUE(pl.AddItem(deep.c_str(), &fd, TRUE));
    Add(&pl, {u"b.avi", u"c.avi"});
    ASSERT_TRUE(pl.SetCurrent(FALSE, 3));  // c.avi, after the long one
    ASSERT_TRUE(pl.SaveFile(kFile));
    auto h = Header(Bytes(kHostFile));
    EXPECT_EQ(h.count, 3);
    // In memory the order is a, the long one, b, c, with c at 3. Leaving out the long record moves
    // c to 2, and the header has to carry the moved index or it would point past the three
    // records.
    EXPECT_EQ(h.current, 2) << "the header names c.avi among the records written";
    EXPECT_EQ(Bytes(kHostFile).size(), 16u + 3 * 92u);
    CPlayList back;
    EXPECT_TRUE(back.LoadFile(kFile));
    EXPECT_EQ(Names(back, FALSE), (std::vector<std::u16string>{u"a.avi", u"b.avi", u"c.avi"}));
    EXPECT_EQ(std::u16string(back.GetItem(FALSE, back.GetSavedIndex())->GetFileName()), u"c.avi");

    // The current item itself too long: no current index in the header.
    CPlayList pl2;
    ASSERT_TRUE(pl2.AddItem(deep.c_str(), &fd, TRUE));
    ASSERT_TRUE(pl2.SetCurrent(FALSE, 0));
    ASSERT_TRUE(pl2.SaveFile(kFile));
    EXPECT_EQ(Header(Bytes(kHostFile)).count, 0);
    EXPECT_EQ(Header(Bytes(kHostFile)).current, -1);
}

// GetCount counts the items held, while lookups and saving go through the order. Until
// RebuildOrder runs, the third item is counted but cannot be reached, made current, swapped or
// saved.
TEST_F(PlayListTest, AddWithoutRebuildSavesAConsistentHeader) {
    CPlayList pl;
    Add(&pl, {u"a.avi", u"b.avi"});
    Add(&pl, {u"c.avi"}, FALSE);
    EXPECT_EQ(pl.GetCount(), 3);
    EXPECT_EQ(pl.GetItem(FALSE, 2), nullptr);
    EXPECT_FALSE(pl.SetCurrent(FALSE, 2)) << "the order does not reach the new item yet";
    EXPECT_FALSE(pl.SwapItems(FALSE, 0, 2));
    ASSERT_TRUE(pl.SaveFile(kFile));
    EXPECT_EQ(Header(Bytes(kHostFile)).count, 2);
    CPlayList back;
    EXPECT_TRUE(back.LoadFile(kFile));
    EXPECT_EQ(back.GetCount(), 2);
    pl.RebuildOrder();
    EXPECT_NE(pl.GetItem(FALSE, 2), nullptr);
}

TEST_F(PlayListTest, SaveReplacesTheFileWhole) {
    CPlayList pl;
    Add(&pl, {u"a.avi", u"b.avi", u"c.avi"});
    ASSERT_TRUE(pl.SaveFile(kFile));
    auto old = Bytes(kHostFile);
    // A reader that has the old file open keeps reading the old file complete.
    FILE* f = _wfopen(kFile, u"rb");
    ASSERT_NE(f, nullptr);
    CPlayList small;
    Add(&small, {u"d.avi"});
    ASSERT_TRUE(small.SaveFile(kFile));
    // One byte more than the old size, so a file that had grown under the open reader would show
    // up in the count read.
    std::vector<unsigned char> seen(old.size() + 1);
    EXPECT_EQ(fread(seen.data(), 1, seen.size(), f), old.size());
    fclose(f);
    seen.resize(old.size());
    EXPECT_EQ(seen, old);
    EXPECT_EQ(Header(Bytes(kHostFile)).count, 1);
    // A save that cannot be written leaves the old file alone.
    EXPECT_FALSE(small.SaveFile(u"\\NoFolder\\PlayList"));
    EXPECT_FALSE(pl.SaveFile(u"\\ResidentFlash\\Movara"));  // a folder
    EXPECT_EQ(Header(Bytes(kHostFile)).count, 1);
}

// The runtime's generator: state = state * 214013 + 2531011, rand = (state >> 16) & 0x7FFF.
std::vector<int> ExpectedShuffle(int n, unsigned seed) {
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::uint32_t state = seed;
    // One random number is drawn per position from 1 on, and r % (p + 1) picks a partner in 0..p,
    // possibly p itself. With seed 1 and six items the draws are 41, 18467, 6334, 26500 and 19169,
    // giving partners 1, 2, 2, 0 and 5. The order becomes 4, 1, 3, 2, 0, 5.
    for (int p = 1; p < n; ++p) {
        state = state * 214013u + 2531011u;
        int r = static_cast<int>((state >> 16) & 0x7FFF);
        std::swap(order[p], order[r % (p + 1)]);
    }
    return order;
}

TEST_F(PlayListTest, ShuffleFollowsTheRuntimeGenerator) {
    const char16_t* names[] = {u"a.avi", u"b.avi", u"c.avi", u"d.avi", u"e.avi", u"f.avi"};
    CPlayList pl;
    // Added without a rebuild, so the order is shuffled once, right after seeding. A rebuild
    // between the seed and the check would use up random numbers and shift the expected sequence.
    for (auto n : names) Add(&pl, {n}, FALSE);
    wce::CrtSrand(1);
    pl.RebuildOrder();
    auto want = ExpectedShuffle(6, 1);
    std::vector<std::u16string> expect;
    for (int i : want) expect.emplace_back(names[i]);
    EXPECT_EQ(Names(pl, TRUE), expect);
    // The two index mappings must be inverses of each other, and both positions must lead to the
    // same item object.
    for (UINT i = 0; i < 6; ++i) {
        int s = -1, p = -1;
        ASSERT_TRUE(pl.PlayToShuffleIndex(i, &s));
        ASSERT_TRUE(pl.ShuffleToPlayIndex(static_cast<UINT>(s), &p));
        EXPECT_EQ(p, static_cast<int>(i));
        EXPECT_EQ(pl.GetItem(TRUE, static_cast<UINT>(s)), pl.GetItem(FALSE, i));
    }
    EXPECT_FALSE(pl.PlayToShuffleIndex(6, nullptr));
}

TEST_F(PlayListTest, CurrentIndicesFollowEveryChange) {
    wce::CrtSrand(7);
    CPlayList pl;
    Add(&pl, {u"a.avi", u"b.avi", u"c.avi", u"d.avi", u"e.avi"});
    // Stays at -1 if the lookup fails. Positions are looked up again after changes, so the checks
    // hold for whatever shuffle the seed gives.
    auto shufflePosOf = [&pl](UINT play) {
        int s = -1;
        pl.PlayToShuffleIndex(play, &s);
        return s;
    };
    // Current set through the shuffle order maps into the play order.
    int s2 = shufflePosOf(2);
    ASSERT_TRUE(pl.SetCurrent(TRUE, static_cast<UINT>(s2)));
    EXPECT_EQ(pl.GetCurrentIndex(FALSE), 2);
    EXPECT_EQ(pl.GetCurrentIndex(TRUE), s2);
    // Again: the play count grows again.
    ASSERT_TRUE(pl.SetCurrent(FALSE, 2));
    EXPECT_EQ(pl.GetItem(FALSE, 2)->m_dwPlayCount, 2u);
    // Moving to another item clears the old flag.
    ASSERT_TRUE(pl.SetCurrent(FALSE, 1));
    EXPECT_FALSE(pl.GetItem(FALSE, 2)->IsCurrent());
    EXPECT_TRUE(pl.GetItem(FALSE, 1)->IsCurrent());
    EXPECT_EQ(pl.GetCurrentIndex(TRUE), shufflePosOf(1));
    EXPECT_FALSE(pl.SetCurrent(FALSE, 5));

    // Swapping in the play order carries the current index along; the shuffle order stays.
    int shuffleBefore = pl.GetCurrentIndex(TRUE);
    ASSERT_TRUE(pl.SwapItems(FALSE, 1, 4));
    EXPECT_EQ(pl.GetCurrentIndex(FALSE), 4);
    EXPECT_EQ(pl.GetCurrentIndex(TRUE), shuffleBefore);
    EXPECT_FALSE(pl.SwapItems(FALSE, 0, 5));

    // Deleting an item before the current one in the play order moves that index down.
    int curShuffle = pl.GetCurrentIndex(TRUE);
    // Has to be read before the deletion, while play index 0 still names the item about to go.
    int delShuffle = shufflePosOf(0);
    ASSERT_TRUE(pl.DeleteItem(FALSE, 0));
    EXPECT_EQ(pl.GetCount(), 4);
    EXPECT_EQ(pl.GetCurrentIndex(FALSE), 3);
    // The shuffle index drops by one only if the deleted item stood earlier in that order: with
    // the current item at 3, deleting position 1 gives 2, and deleting position 4 leaves 3.
    EXPECT_EQ(pl.GetCurrentIndex(TRUE), delShuffle < curShuffle ? curShuffle - 1 : curShuffle);
    EXPECT_TRUE(pl.GetItem(FALSE, 3)->IsCurrent());
    EXPECT_EQ(pl.GetItem(TRUE, static_cast<UINT>(pl.GetCurrentIndex(TRUE))), pl.GetItem(FALSE, 3));

    // Deleting the current item through the shuffle order leaves no current index.
    ASSERT_TRUE(pl.DeleteItem(TRUE, static_cast<UINT>(pl.GetCurrentIndex(TRUE))));
    EXPECT_EQ(pl.GetCurrentIndex(FALSE), -1);
    EXPECT_EQ(pl.GetCurrentIndex(TRUE), -1);
    EXPECT_EQ(pl.GetCount(), 3);
    EXPECT_EQ(Names(pl, FALSE).size(), 3u);
    EXPECT_EQ(Names(pl, TRUE).size(), 3u);
    // Three items are left, so index 3 is the first one out of range.
    EXPECT_FALSE(pl.DeleteItem(FALSE, 3));
    // As a UINT, -1 becomes the largest value, so passing on a "no current item" index yields null
    // rather than an item.
    EXPECT_EQ(pl.GetItem(FALSE, static_cast<UINT>(-1)), nullptr);
}

}  // namespace
