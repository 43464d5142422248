// The program box without windows: record layouts and their text fields, the program-code and
// focus-ring tables, the box files, finding packs and games, merging them with the stored order, and
// deleting an entry's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/handles.h"
#include "platform/core/files.h"
#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "programbox/BoxCatalog.h"
#include "programbox/ProgramCodes.h"

namespace fs = std::filesystem;
using box::Layout;

namespace {

// Record text is held as code-page bytes, in which a Hangul syllable takes two bytes, so expected
// strings go through the same conversion before they are compared.
std::string Ansi(const char16_t* s) { return wce::ToAnsi(s); }

BOXINFO Info(const char16_t* name, const char16_t* file, const char16_t* desc = u"") {
    BOXINFO i;
    // The struct is written to disk byte for byte, so the space behind each text is zeroed first.
    std::memset(&i, 0, sizeof i);
    box::StoreText(i.szName, sizeof i.szName, name);
    box::StoreText(i.szFile, sizeof i.szFile, file);
    box::StoreText(i.szDate, sizeof i.szDate, u"2009.06.01");
    box::StoreText(i.szSize, sizeof i.szSize, u"1MB");
    box::StoreText(i.szDesc, sizeof i.szDesc, desc);
    return i;
}

// Covers paths on the device's own storage only. Card files are built from card_, which lies
// outside the device root and is reached through the mounted volume.
std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so it
// is closed when the statement ends and the code under test finds the complete file.
void WriteBytes(const std::string& host, const void* data, std::size_t n) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// Without the picture the folder still holds a valid info file, which is how a test gets a pack
// that the scan must leave out.
void MakePack(const std::string& folder, const BOXINFO& info, bool picture = true) {
    WriteBytes(folder + "/infocask.tgc", &info, sizeof info);
    if (picture) WriteBytes(folder + "/infocask.jpg", "GOOD", 4);
}

// A program-layout record as a box file stores it.
BOXENTRY Stored(const BOXINFO& info) {
    // Only the info part is filled; the picture and executable paths stay empty. That is enough
    // for the merge, which compares stored records by their display name or file name.
    BOXENTRY e = box::ZeroEntry();
    e.prog.info = info;
    return e;
}
BOXENTRY StoredGame(const BOXINFO& info) {
    BOXENTRY e = box::ZeroEntry();
    e.game.info = info;
    return e;
}

// A box file is plain records back to back with no header or count, so an empty vector gives a
// file of zero bytes. The tab number picks the file: 0 default, 1 user, 2 games.
void WriteBoxFile(int tab, const std::vector<BOXENTRY>& records) {
    const char* names[3] = {"Default.cfg", "User.cfg", "Game.cfg"};
    std::string bytes;
    for (const auto& r : records) bytes.append(reinterpret_cast<const char*>(r.raw), sizeof r.raw);
    WriteBytes(Host(std::string("ResidentFlash/Infocask/") + names[tab]), bytes.data(), bytes.size());
}

// Tab 2 holds records of the game layout, where the name lies at another offset than in the
// program layout. Reading it with the wrong layout would return bytes of a different field.
std::vector<std::u16string> Names(box::CBoxCatalog& c, int tab) {
    std::vector<std::u16string> out;
    for (int i = 0; i < c.Tab(tab).GetCount(); ++i)
        out.push_back(box::DisplayName(*c.EntryAt(tab, i), tab == 2 ? Layout::Game : Layout::Program));
    return out;
}

// Gives each test an empty resident flash and an empty card mounted as SDMMC. The card's host
// folder is a sibling of the device root, so its files can't also turn up below the root.
class BoxCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(Host("ResidentFlash"));
        card_ = wce::DeviceRoot() + "/../" + fs::path(wce::DeviceRoot()).filename().string() + "-card";
        fs::remove_all(card_);
        fs::create_directories(card_);
        // canonical() resolves the ".." in the path and needs an existing folder, so the card
        // folder is created first. MountVolume returns 0 on success; a failure here ends the test
        // before its body runs.
        ASSERT_EQ(wce::MountVolume(u"SDMMC", fs::canonical(card_).string()), 0u);
        // A picture "decodes" when it holds GOOD (the imaging factory is not what is tested here).
        box::CBoxCatalog::SetPictureCheck([](const std::u16string& path) {
            // The path is a device path such as \SDMMC\..., so it is opened through CreateFileW,
            // which knows the mounted volume, and not through the host's file functions.
            HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (f == INVALID_HANDLE_VALUE) return false;
            char buf[4] = {};
            DWORD n = 0;
            ::ReadFile(f, buf, 4, &n, nullptr);
            ::CloseHandle(f);
            // The count is checked too, so a file shorter than four bytes fails.
            return n == 4 && std::memcmp(buf, "GOOD", 4) == 0;
        });
    }
    // The volume is released before its folder is removed. The result is ignored, as one test has
    // already unmounted the card by then.
    void TearDown() override {
        wce::UnmountVolume(u"SDMMC");
        fs::remove_all(card_);
    }
    std::string card_;
};

}  // namespace

// Pins the byte offsets of the records. In the program layout the name is at 560, the file name at
// 580, the size at 640 and the date at 680; in the game layout the file name is at 60. Moving a
// field would make box files already saved unreadable.
TEST(BoxEntry, FieldsOfBothLayouts) {
    BOXENTRY e = box::ZeroEntry();
    e.prog.info = Info(u"비디오", u"Video.exe");
    EXPECT_EQ(box::TextAt(e, 560), Ansi(u"비디오"));
    EXPECT_EQ(box::TextAt(e, 580), "Video.exe");
    EXPECT_EQ(box::TextAt(e, 680), "2009.06.01");
    EXPECT_EQ(box::TextAt(e, 640), "1MB");
    BOXENTRY g = box::ZeroEntry();
    g.game.info = Info(u"테트리스", u"Tetris.exe");
    EXPECT_EQ(box::DisplayName(g, Layout::Game), u"테트리스");
    EXPECT_EQ(box::TextAt(g, 60), "Tetris.exe");
    // Residency: picture path for programs, executable path for games; only at the first character.
    box::StoreText(e.prog.szPicture, 260, u"\\ResidentFlash\\Camvista\\infocask.jpg");
    EXPECT_TRUE(box::RowIsResident(e, Layout::Program));
    EXPECT_FALSE(box::CanDelete(e, Layout::Program));
    // The folder name now starts at character 6, behind \SDMMC, and no longer counts, so the entry
    // may be deleted.
    box::StoreText(e.prog.szPicture, 260, u"\\SDMMC\\ResidentFlash\\infocask.jpg");
    EXPECT_FALSE(box::RowIsResident(e, Layout::Program));
    EXPECT_TRUE(box::CanDelete(e, Layout::Program));
    // The game's picture path is still empty here, so the answer can only come from the executable
    // path.
    box::StoreText(g.game.szExe, 260, u"\\ResidentFlash\\Game\\a.exe");
    EXPECT_TRUE(box::RowIsResident(g, Layout::Game));
}

TEST(BoxEntry, FullNameShowsTwentyBytesButRunsOnWhenStartedByName) {
    BOXENTRY e = box::ZeroEntry();
    const std::string name = Ansi(u"알기쉬운 자동차 상식");
    ASSERT_EQ(name.size(), 20u);
    // Copied directly because StoreText would keep room for the NUL and drop the last syllable.
    // The nine syllables and two spaces fill all 20 bytes, leaving the name without a terminator.
    std::memcpy(e.prog.info.szName, name.data(), 20);
    box::StoreText(e.prog.info.szFile, 60, u"Guidebook.exe");
    EXPECT_EQ(box::DisplayName(e, Layout::Program), u"알기쉬운 자동차 상식");
    // TextAt reads on to the next NUL and szFile follows szName directly, so the result is 20 + 13
    // = 33 bytes. DisplayName stops at the field's 20 bytes.
    EXPECT_EQ(box::TextAt(e, 560), name + "Guidebook.exe");
    // The lookup gets the 33-byte run-on text, not the name as displayed, and must still find code
    // 60.
    EXPECT_EQ(box::ProgramCodeFor(box::TextAt(e, 560)).code, 60);
    // A description without NUL stops at the record's end.
    std::memset(e.prog.info.szDesc, 'x', 256);
    // The description starts at 720 and the record ends at 976, which leaves exactly 256 bytes to
    // read.
    EXPECT_EQ(box::TextAt(e, 720).size(), 256u);
}

TEST(BoxEntry, StoreTextNeverCutsADoubleByteCharacter) {
    // The third character would take bytes 4 and 5 and leave no place for the NUL. Storing just
    // its first half would fit but leave a broken character, so the text ends after four bytes.
    char field[6];
    box::StoreText(field, sizeof field, u"가나다");  // 6 bytes: only two characters and the NUL fit
    EXPECT_EQ(std::string(field), Ansi(u"가나"));
}

// Names must match exactly: a trailing space or lower-case letters give 0, the result for a name
// that isn't in the table. Several names may share a code, as with 7 and 61.
TEST(ProgramCodes, TableByName) {
    const struct {
        const char16_t* name;
        int code;
    } rows[] = {
        {u"비디오", 3},           {u"오디오", 4},           {u"사진앨범", 5},          {u"차계부", 7},
        {u"차계부+", 7},          {u"외부입력", 15},        {u"후방카메라", 16},       {u"노래방", 21},
        {u"제품 사용 설명서", 22}, {u"사용자 매뉴얼", 23},  {u"트립 컴퓨터", 30},      {u"블랙박스 라이브뷰", 31},
        {u"블랙박스 플레이어", 32}, {u"알기쉬운 자동차상식", 60}, {u"CONTIVO+", 61},  {u"CONTIVO+ 매뉴얼", 61},
        {u"음성메모", 62},        {u"PND 매니저", 64},      {u"Photo", 0},            {u"비디오 ", 0},
        {u"contivo+", 0},         {u"", 0},
    };
    for (const auto& r : rows) EXPECT_EQ(box::ProgramCodeFor(Ansi(r.name)).code, r.code) << wce::ToUtf8(r.name);
    EXPECT_STREQ(reinterpret_cast<const char*>(wce::ToUtf8(box::ProgramCodeFor(Ansi(u"사진앨범")).debug).c_str()),
                 "INFOCASK_EXCUTE_PICTURE\r\n");
}

TEST(FocusRing, MovesOfTheKeys) {
    // Index -1 means the focus is on the list. There, up (38) and down (40) move the selection
    // through step and keep the focus, until first or last says the selection is at that end. So
    // 38 from -1 gives index -1 with step -1, but with first set it gives button 2 with step 0.
    const struct {
        int key, from;
        bool first, last;
        int to, step;
    } rows[] = {
        {37, -1, false, false, 2, 0},  {39, -1, false, false, 4, 0}, {38, -1, false, false, -1, -1},
        {38, -1, true, false, 2, 0},   {40, -1, false, false, -1, 1}, {40, -1, false, true, 8, 0},
        {40, -1, true, true, 8, 0},    {39, 3, false, false, 3, 0},  {39, 2, false, false, -1, 0},
        {37, 0, false, false, 9, 0},   {38, 9, false, false, 7, 0},  {40, 7, false, false, 9, 0},
        {215, 6, false, false, 5, 0},  {216, 9, false, false, 0, 0}, {216, 3, false, false, 4, 0},
        {38, 8, false, false, -1, 0},  {13, 5, false, false, 5, 0},
    };
    for (const auto& r : rows) {
        const box::FocusMove m = box::MoveFocus(r.key, r.from, r.first, r.last);
        EXPECT_EQ(m.index, r.to) << r.key << " from " << r.from;
        EXPECT_EQ(m.listStep, r.step) << r.key << " from " << r.from;
    }
    // No key leads to the hidden games tab (index 3) from anywhere else.
    for (int key : {37, 38, 39, 40, 215, 216})
        for (int from = -1; from <= 9; ++from)
            if (from != 3) {
                // Index 3 is skipped as a start because a key may leave the focus where it is: 39
                // from 3 stays at 3. Both edge flags are set so that up and down leave the list
                // and reach a button.
                EXPECT_NE(box::MoveFocus(key, from, true, true).index, 3) << key << " from " << from;
            }
}

TEST(FocusRing, TheLastIndexOfARowAndIndexesOutsideTheRing) {
    // From the ring's last index (9, Run) every key lands on a button of the ring.
    const struct {
        int key, to;
    } fromRun[] = {{37, 8}, {38, 7}, {39, 0}, {40, 0}, {215, 8}, {216, 0}};
    for (const auto& r : fromRun) {
        const box::FocusMove m = box::MoveFocus(r.key, 9, false, false);
        EXPECT_EQ(m.index, r.to) << r.key;
        EXPECT_EQ(m.listStep, 0) << r.key;
    }
    // Every move from every index stays in the ring (-1 the list, 0-9 the buttons); an index
    // outside it is left as it is and reads nothing beyond the table.
    for (int key : {37, 38, 39, 40, 215, 216}) {
        for (int from = -1; from <= 9; ++from)
            for (bool edge : {false, true}) {
                const box::FocusMove m = box::MoveFocus(key, from, edge, edge);
                EXPECT_TRUE(m.index >= -1 && m.index <= 9) << key << " from " << from << " gives " << m.index;
            }
        // -2 and 10 are the nearest values outside the ring on either side.
        for (int from : {-2, 10, 11, 100, -100}) {
            const box::FocusMove m = box::MoveFocus(key, from, false, false);
            EXPECT_EQ(m.index, from) << key;
            EXPECT_EQ(m.listStep, 0) << key;
        }
    }
}

TEST_F(BoxCatalogTest, BoxFilesRoundTripShortAndMissing) {
    // Starts with one record, so a failed read that cleared or extended the vector would show in
    // its size.
    std::vector<BOXENTRY> out(1, box::ZeroEntry());
    EXPECT_FALSE(box::ReadBoxFile(box::kBoxFiles[0], &out));
    EXPECT_EQ(out.size(), 1u);  // kept as it was
    // A short last record reads its missing bytes as zero.
    BOXENTRY full = Stored(Info(u"가", u"a.exe"));
    std::string bytes(reinterpret_cast<const char*>(full.raw), 976);
    // The file is 976 + 600 bytes. The partial second record includes the name at 560 but ends
    // before the size at 640 and the date at 680; it must be kept as a record, not dropped.
    bytes.append(reinterpret_cast<const char*>(full.raw), 600);
    WriteBytes(Host("ResidentFlash/Infocask/User.cfg"), bytes.data(), bytes.size());
    ASSERT_TRUE(box::ReadBoxFile(box::kBoxFiles[1], &out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(box::TextAt(out[1], 560), Ansi(u"가"));
    EXPECT_EQ(out[1].raw[700], 0);
    // An empty tab saves an empty file; a tab of two saves two whole records.
    box::CBoxCatalog c;
    MakePack(Host("ResidentFlash/Camvista"), Info(u"외부입력", u"Camvista.exe"));
    MakePack(card_ + "/Infocask/TTS", Info(u"음성", u"Speakplay.exe"));
    MakePack(card_ + "/Infocask/Trip", Info(u"트립", u"Trip.exe"));
    // The order matters: the scan finds the packs, the merge fills the tabs, and saving writes
    // those tabs. Resident packs go to tab 0 and card packs to tab 1. This catalog never loads the
    // stored order, so the User.cfg written above is simply replaced.
    c.ScanPacks();
    c.MergeTabs();
    c.SaveTabOrder();
    EXPECT_EQ(fs::file_size(Host("ResidentFlash/Infocask/Default.cfg")), 976u);
    EXPECT_EQ(fs::file_size(Host("ResidentFlash/Infocask/User.cfg")), 2 * 976u);
    EXPECT_EQ(fs::file_size(Host("ResidentFlash/Infocask/Game.cfg")), 0u);
}

TEST_F(BoxCatalogTest, ScanOrderWithoutStoredOrderAndPacksWithoutPicture) {
    MakePack(Host("ResidentFlash/Camvista"), Info(u"외부입력", u"Camvista.exe"));
    MakePack(card_ + "/Infocask/TTS", Info(u"음성", u"Speakplay.exe"));
    MakePack(card_ + "/Infocask/Trip", Info(u"트립", u"Trip.exe"), false);
    box::CBoxCatalog c;
    c.LoadStoredOrder();
    c.ScanPacks();
    c.MergeTabs();
    EXPECT_EQ(Names(c, 0), std::vector<std::u16string>{u"외부입력"});
    EXPECT_EQ(Names(c, 1), std::vector<std::u16string>{u"음성"});
    const BOXENTRY& e = *c.EntryAt(0, 0);
    EXPECT_EQ(box::TextAt(e, 0), "\\ResidentFlash\\Camvista\\infocask.jpg");
    // The executable path is the pack's folder plus the file name from its info file.
    EXPECT_EQ(box::TextAt(e, 260), "\\ResidentFlash\\Camvista\\Camvista.exe");
    EXPECT_EQ(box::TextAt(*c.EntryAt(1, 0), 260), "\\SDMMC\\Infocask\\TTS\\Speakplay.exe");
    // At start the games tab is empty even with game folders on the card.
    fs::create_directories(card_ + "/TarvoGame/G1");
    EXPECT_EQ(c.Tab(2).GetCount(), 0);
}

// The merge first walks the stored records and lists the entries they match, then appends found
// entries whose key isn't stored. The user tab compares display names in both passes. The default
// tab compares file names in the first and display names in the second, so stored "AV" with
// Camvista.exe lists the pack once by file name and again because its display name isn't stored.
TEST_F(BoxCatalogTest, MergeWithStoredOrder) {
    MakePack(Host("ResidentFlash/Camvista"), Info(u"외부입력", u"Camvista.exe"));
    MakePack(card_ + "/Infocask/TTS", Info(u"음성", u"Speakplay.exe"));
    MakePack(card_ + "/Infocask/Trip", Info(u"트립", u"Trip.exe"));
    const struct {
        const char* what;
        std::vector<BOXENTRY> defaults, users;
        std::vector<std::u16string> tab0, tab1;
    } rows[] = {
        {"user order reversed, the stored order wins",
         {},
         {Stored(Info(u"트립", u"x")), Stored(Info(u"음성", u"y"))},
         {u"외부입력"},
         {u"트립", u"음성"}},
        {"a stored record twice lists its entry twice",
         {},
         {Stored(Info(u"음성", u"y")), Stored(Info(u"음성", u"y"))},
         {u"외부입력"},
         {u"음성", u"음성", u"트립"}},
        {"default tab: file name matches, display name does not: listed in both passes",
         {Stored(Info(u"AV", u"Camvista.exe"))},
         {},
         {u"외부입력", u"외부입력"},
         {u"음성", u"트립"}},
        {"default tab: display name matches, file name does not: not listed",
         {Stored(Info(u"외부입력", u"Other.exe"))},
         {},
         {},
         {u"음성", u"트립"}},
        {"stored records that match nothing add nothing",
         {},
         {Stored(Info(u"없음", u"z"))},
         {u"외부입력"},
         {u"음성", u"트립"}},
    };
    for (const auto& r : rows) {
        // The packs stay for all rows, but the box files are removed so that no row sees the order
        // of the one before. A new catalog per row does the same for what is held in memory.
        fs::remove_all(Host("ResidentFlash/Infocask"));
        WriteBoxFile(0, r.defaults);
        WriteBoxFile(1, r.users);
        box::CBoxCatalog c;
        c.LoadStoredOrder();
        c.ScanPacks();
        c.MergeTabs();
        EXPECT_EQ(Names(c, 0), r.tab0) << r.what;
        EXPECT_EQ(Names(c, 1), r.tab1) << r.what;
    }
}

// Only G1 and G4 may be listed. G2 has a picture that fails the check, G3 has no info file, and
// loose.tgc is a file where a game folder is expected.
TEST_F(BoxCatalogTest, GamesScannedFromTheCardAndDeleted) {
    const BOXINFO good = Info(u"테트리스", u"Tetris.exe");
    WriteBytes(card_ + "/TarvoGame/G1/info.tgc", &good, sizeof good);
    WriteBytes(card_ + "/TarvoGame/G1/gamepack.jpg", "GOOD", 4);
    const BOXINFO bad = Info(u"깨진그림", u"Bad.exe");
    WriteBytes(card_ + "/TarvoGame/G2/info.tgc", &bad, sizeof bad);
    WriteBytes(card_ + "/TarvoGame/G2/gamepack.jpg", "JUNK", 4);
    fs::create_directories(card_ + "/TarvoGame/G3");  // no info.tgc
    WriteBytes(card_ + "/TarvoGame/loose.tgc", &good, 10);
    // A short info.tgc: the missing bytes read as zero (its file name is empty).
    const BOXINFO shortInfo = Info(u"짧은", u"Short.exe");
    // 50 bytes are enough for the display name but end before the file name.
    WriteBytes(card_ + "/TarvoGame/G4/info.tgc", &shortInfo, 50);
    WriteBytes(card_ + "/TarvoGame/G4/gamepack.jpg", "GOOD", 4);
    // Games are matched by file name in both passes: the name "?" matches nothing, yet the entry
    // is found, and it isn't listed a second time.
    WriteBoxFile(2, {StoredGame(Info(u"?", u""))});
    box::CBoxCatalog c;
    c.LoadStoredOrder();
    c.ScanGames();
    c.MergeTabs();
    // The stored record's empty file name matches the short one first; the other is new.
    ASSERT_EQ(Names(c, 2), (std::vector<std::u16string>{u"짧은", u"테트리스"}));
    const BOXENTRY* tetris = c.EntryAt(2, 1);
    EXPECT_EQ(box::TextAt(*tetris, 716), "\\SDMMC\\TarvoGame\\G1\\Tetris.exe");
    EXPECT_EQ(box::TextAt(*tetris, 456), "\\SDMMC\\TarvoGame\\G1\\gamepack.jpg");
    // Deleting removes the folder with read-only files and subfolders in it.
    WriteBytes(card_ + "/TarvoGame/G1/save/slot1.dat", "x", 1);
    ::chmod((card_ + "/TarvoGame/G1/save/slot1.dat").c_str(), 0444);
    // The function is static and works from the entry alone, so the catalog's tab still lists the
    // game until it is scanned and merged again.
    box::CBoxCatalog::DeleteEntryFolder(*tetris, Layout::Game);
    EXPECT_FALSE(fs::exists(card_ + "/TarvoGame/G1"));
    EXPECT_TRUE(fs::exists(card_ + "/TarvoGame/G2"));
    c.ScanGames();
    c.MergeTabs();
    // G4 remains, still matched by the stored record loaded at the start.
    EXPECT_EQ(c.Tab(2).GetCount(), 1);
}

TEST_F(BoxCatalogTest, GameFolderFallsBackWithoutCard) {
    EXPECT_EQ(box::CBoxCatalog::GameFolder(), u"\\SDMMC\\TarvoGame\\");
    // With no card mounted the other folder name is returned, although no volume of that name
    // exists here either.
    wce::UnmountVolume(u"SDMMC");
    EXPECT_EQ(box::CBoxCatalog::GameFolder(), u"\\SDMMC Disk\\TarvoGame\\");
}

// The merge on its own, with keys that repeat among the found entries and first and second keys
// that differ (offsets 0 and 20 of a record stand for the two keys).
TEST(BoxMergeOrder, FirstFoundWinsAndBothPassesKeepTheirOrder) {
    // Entries are held by pointer because the merge returns pointers into the found list, and
    // those are what the test compares. Keys must stay shorter than 20 bytes or the first would
    // run into the second.
    auto rec = [](const char* first, const char* second) {
        auto e = std::make_unique<BOXENTRY>(box::ZeroEntry());
        std::strcpy(reinterpret_cast<char*>(e->raw), first);
        std::strcpy(reinterpret_cast<char*>(e->raw) + 20, second);
        return e;
    };
    std::vector<std::unique_ptr<BOXENTRY>> found;
    found.push_back(rec("a", "A"));   // 0
    found.push_back(rec("b", "B"));   // 1
    found.push_back(rec("a", "A2"));  // 2: same first key as 0
    found.push_back(rec("c", "C"));   // 3
    found.push_back(rec("", "E"));    // 4: empty first key
    const struct {
        const char* what;
        // Traced for stored (c,A2), (c,X), (a,B): the first pass gives 3, 3, 0 by first key. The
        // second pass skips found 1 and 2, whose second keys B and A2 are stored, and appends 0,
        // 3, 4.
        std::vector<std::pair<const char*, const char*>> stored;
        std::vector<int> want;  // indexes into found
    } rows[] = {
        {"no stored order: found order", {}, {0, 1, 2, 3, 4}},
        {"a key found twice brings its first entry; the second is new unless its second key is stored",
         {{"a", "A"}},
         {0, 1, 2, 3, 4}},
        {"stored twice, listed twice; second pass by second key", {{"c", "A2"}, {"c", "X"}, {"a", "B"}},
         {3, 3, 0, 0, 3, 4}},
        {"an empty stored key matches the empty found key", {{"", "E"}, {"zz", "C"}}, {4, 0, 1, 2}},
        {"stored records matching nothing add nothing", {{"q", "Q"}}, {0, 1, 2, 3, 4}},
    };
    for (const auto& r : rows) {
        std::vector<BOXENTRY> stored;
        for (const auto& [first, second] : r.stored) stored.push_back(*rec(first, second));
        // Comparing addresses tells entries 0 and 2 apart, though their first keys are equal.
        std::vector<BOXENTRY*> want;
        for (int i : r.want) want.push_back(found[static_cast<std::size_t>(i)].get());
        EXPECT_EQ(box::MergeOrder(found, stored, 0, 20), want) << r.what;
    }
}
