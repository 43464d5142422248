// The checks before a program start and the run-state census: CheckExcutableApp's refusals in
// their order, CountRunningPrograms and UpdateLaunchability, on fake processes, windows and memory
// over real files and a real storage card.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/ipc/update_record.h"
#include "launcher/LaunFunction.h"
#include "launcher/MultiList.h"
#include "launcher/tests/func_fakes.h"
#include "launcher/tests/func_util.h"

namespace {

using functest::FakeFrameSide;
using functest::FakeSystemIo;

// The programs the checks look for on the flash and on the card.
const std::u16string kCardTarvo = u"\\SDMMC\\TARVO\\Tarvo.exe";
// The three manuals share the file name Guidebook.exe and differ only in their folder, so a
// process name cannot tell which one runs. The census below tells them apart by window title.
const std::u16string kCardManualHw = u"\\SDMMC\\제품 사용 설명서\\Guidebook.exe";
const std::u16string kCardManualSw = u"\\SDMMC\\사용자 매뉴얼\\Guidebook.exe";
const std::u16string kCardManualCar = u"\\SDMMC\\알기쉬운 자동차 상식\\Guidebook.exe";
const std::u16string kCardGps = u"\\SDMMC\\GPS\\GPS.exe";
// When one of these three is missing, its start is refused with a code of its own: 14 for Movara,
// 13 for Sonelle and 12 for the karaoke program.
const std::u16string kFlashMovara = u"\\ResidentFlash\\Movara\\Movara.exe";
const std::u16string kFlashSonelle = u"\\ResidentFlash\\Sonelle\\Sonelle.exe";
const std::u16string kFlashKaraoke = u"\\ResidentFlash\\TarvoKaraoke\\Karaplay.exe";

// Runs the real CLaunFunction on a faked system and frame. Files and card are real, so SetUp
// removes a card left by an earlier test and puts the flash programs back before each test.
class ProgramChecks : public ::testing::Test {
protected:
    void SetUp() override {
        functest::RemoveCard();
        for (const auto& p : {kFlashMovara, kFlashSonelle, kFlashKaraoke}) functest::PutFile(p);
        fm.SetSystemIo(&io);
        fm.SetFrameSide(&side);
        fm.LoadProgramTable();
        fm.LoadSoundPaths();
    }
    void TearDown() override { functest::RemoveCard(); }
    // The card goes in first because the files are written under its mount folder. An empty list
    // gives an inserted but empty card.
    void CardWith(std::initializer_list<std::u16string> files) {
        functest::InsertCard();
        for (const auto& f : files) functest::PutFile(f);
    }
    // Parses text straight into the lists of fm, without a file. The first number is the running
    // program, the following ones are the programs it refuses, and E ends the list: with "6/9/E" a
    // running Movara (6) refuses Camvista (9).
    void Conflicts(const std::string& text) { ParseMultiList(text.data(), text.size(), fm.m_ConflictLists); }

    // The fakes are declared before fm, which is given their addresses, so they are destroyed
    // after it.
    FakeSystemIo io;
    FakeFrameSide side;
    CLaunFunction fm;
};

// One row: the state of the unit, the requested program n and the code expected for it. The
// defaults describe a unit where nothing stands in the way. Rows are filled by position, so one
// that changes a late field must spell out those before it, which is why 64 MB appears so often.
struct StartCase {
    const char* name;
    int n;
    std::vector<std::u16string> processes;
    std::vector<std::u16string> windows;
    int expected;
    DWORD freeMemory = 64u * 1024 * 1024;
    bool snapshotFails = false;
    bool card = true;
    std::vector<std::u16string> missing = {};  // files taken away for the case
    std::string conflicts = {};                // "multilist.dat" text
};

// A result of -1 lets the start go ahead; any other value is the reason for the refusal. Rows with
// two reasons at once fix the order of the checks: with two programs running and 1000 bytes free
// the answer is 3 for the count, not 2 for the memory.
TEST_F(ProgramChecks, CheckExcutableAppTable) {
    // Two rows mark the memory limit from both sides: 12000000 free bytes are refused and 12000001
    // are enough, so the free memory must exceed the need, not just equal it. A program that
    // already runs passes with 1000 bytes, as it is only switched to.
    const std::vector<StartCase> cases = {
        {"nothing runs", PROG_MOVARA, {}, {}, -1},
        {"already runs: switch to it, even without memory", PROG_MOVARA, {u"Movara.exe"}, {}, -1, 1000},
        {"process names are compared without case", PROG_MOVARA, {u"MOVARA.EXE"}, {}, -1, 1000},
        {"navigation and one other run", PROG_MOVARA, {u"Tarvo.exe", u"Sonelle.exe"}, {u"Tarvo"}, 3},
        {"navigation closing (its window gone) is not counted", PROG_MOVARA, {u"Tarvo.exe", u"Sonelle.exe"}, {}, -1},
        {"two run: the product manual may still start", PROG_MANUAL_HW, {u"Tarvo.exe", u"Sonelle.exe"}, {u"Tarvo"}, -1},
        {"two run: the user manual may still start", PROG_MANUAL_SW, {u"Tarvo.exe", u"Sonelle.exe"}, {u"Tarvo"}, -1},
        {"two run: the trip program may still start", PROG_TRIP, {u"Tarvo.exe", u"Sonelle.exe"}, {u"Tarvo"}, -1},
        {"the games found by window and process count once", PROG_MOVARA, {u"Gamedeck.exe"}, {u"Gamedeck"}, -1},
        {"the trip program is not counted", PROG_MOVARA, {u"TRIP.exe", u"Sonelle.exe"}, {}, -1},
        {"the program box is never counted", PROG_MOVARA, {u"Infocask.exe", u"Sonelle.exe"}, {}, -1},
        {"not enough memory", PROG_MOVARA, {}, {}, 2, 12000000},
        {"memory just above the need", PROG_MOVARA, {}, {}, -1, 12000001},
        {"memory test skipped when the process list fails", PROG_MOVARA, {}, {}, -1, 1000, true},
        {"navigation without a card", PROG_TARVO, {}, {}, 10, 64u * 1024 * 1024, false, false},
        {"navigation not on the card", PROG_TARVO, {}, {}, 10, 64u * 1024 * 1024, false, true, {kCardTarvo}},
        {"navigation on the card", PROG_TARVO, {}, {}, -1},
        {"video player missing", PROG_MOVARA, {}, {}, 14, 64u * 1024 * 1024, false, true, {kFlashMovara}},
        {"audio player missing", PROG_SONELLE, {}, {}, 13, 64u * 1024 * 1024, false, true, {kFlashSonelle}},
        {"karaoke missing", PROG_KARAOKE, {}, {}, 12, 64u * 1024 * 1024, false, true, {kFlashKaraoke}},
        {"product manual missing", PROG_MANUAL_HW, {}, {}, 15, 64u * 1024 * 1024, false, true, {kCardManualHw}},
        {"user manual missing", PROG_MANUAL_SW, {}, {}, 16, 64u * 1024 * 1024, false, true, {kCardManualSw}},
        {"vehicle log without a card", PROG_ODOLINEPLUS, {}, {}, 20, 64u * 1024 * 1024, false, false},
        {"vehicle log with a card", PROG_ODOLINEPLUS, {}, {}, -1},
        {"in the list of a running program", PROG_CAMVISTA, {u"Movara.exe"}, {}, 191, 64u * 1024 * 1024, false, true, {},
         "6/9/E"},
        {"in the list of a program that does not run", PROG_CAMVISTA, {u"Sonelle.exe"}, {}, -1, 64u * 1024 * 1024, false,
         true, {}, "6/9/E"},
        {"the list of the requested program does not refuse", PROG_MOVARA, {u"Camvista.exe"}, {}, -1,
         64u * 1024 * 1024, false, true, {}, "6/9/E"},
        {"the count comes before the memory", PROG_MOVARA, {u"Tarvo.exe", u"Sonelle.exe"}, {u"Tarvo"}, 3, 1000},
        {"the memory comes before the files", PROG_MOVARA, {}, {}, 2, 1000, false, true, {kFlashMovara}},
        {"the files come before the conflicts", PROG_MOVARA, {u"Sonelle.exe"}, {}, 14, 64u * 1024 * 1024, false, true,
         {kFlashMovara}, "5/6/E"},
        {"no record for row 22", PROG_SPEAKPLAY, {u"Tarvo.exe", u"Sonelle.exe"}, {u"Tarvo"}, -1},
    };
    // One fm serves all rows, so each pass first puts back whatever the row before may have
    // changed: card, files, conflict lists, fake system and refusal fields.
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        functest::RemoveCard();
        if (c.card) CardWith({kCardTarvo, kCardManualHw, kCardManualSw});
        for (const auto& p : {kFlashMovara, kFlashSonelle, kFlashKaraoke}) functest::PutFile(p);
        // Deleted only after all files have been put, otherwise the lines above would bring the
        // missing file back.
        for (const auto& m : c.missing) DeleteFileW(m.c_str());
        // The lists that an empty text gives are copied over those of fm, so a conflict from the
        // row before cannot refuse a start in a row without conflict text.
        ConflictList none[kProgramEntries];
        ParseMultiList("", 0, none);
        std::memcpy(fm.m_ConflictLists, none, sizeof none);
        Conflicts(c.conflicts);
        io.processes = c.processes;
        io.windows = std::set<std::u16string>(c.windows.begin(), c.windows.end());
        io.freeMemory = c.freeMemory;
        io.snapshotFails = c.snapshotFails;
        io.sleptMs = 0;
        // Set to -1 so that the checks below can tell a conflict, which fills in both programs,
        // from the other refusals, which must leave the running one unset.
        fm.m_nRefusedRunning = fm.m_nRefusedRequested = -1;

        EXPECT_EQ(fm.CheckExcutableApp(c.n), c.expected);
        if (c.expected == 191) {
            // The code 191 alone does not say which programs clash, so both sides are reported:
            // the running one whose list applies and the one that was asked for.
            EXPECT_EQ(fm.m_nRefusedRunning, PROG_MOVARA);
            EXPECT_EQ(fm.m_nRefusedRequested, PROG_CAMVISTA);
        } else {
            EXPECT_EQ(fm.m_nRefusedRunning, -1);
        }
    }
}

TEST_F(ProgramChecks, TheNavigationProgramGetsASecondToLeave) {
    io.processes = {u"Tarvo.exe"};
    io.windows = {u"Tarvo"};
    // Navigation is the only program running, so the start is allowed, but only after a wait of
    // 1000 ms.
    EXPECT_EQ(fm.CheckExcutableApp(PROG_MOVARA), -1);
    EXPECT_EQ(io.sleptMs.load(), 1000u);
    // Asking for the navigation program itself waits for nothing (it is switched to).
    io.sleptMs = 0;
    EXPECT_EQ(fm.CheckExcutableApp(PROG_TARVO), -1);
    EXPECT_EQ(io.sleptMs.load(), 0u);
}

TEST_F(ProgramChecks, CensusMarksByProcessOrWindow) {
    io.processes = {u"Sonelle.exe", u"Photino.exe", u"Guidebook.exe", u"Telvisto.exe", u"TRIP.exe"};
    io.windows = {u"Guidebook_user", u"Gamedeck", u"Syncoria", u"CONTIVO"};
    // Six entries are marked below but the count is 5: the trip program gets its mark without
    // being counted, as in the table of start checks.
    EXPECT_EQ(fm.CountRunningPrograms(TRUE), 5);
    std::set<int> running;
    for (int n = 0; n < kProgramEntries; ++n)
        if (fm.m_Programs[n].bRunning) running.insert(n);
    // The picture viewer and the manuals go by window only; T-DMB by window when asked so.
    EXPECT_EQ(running, (std::set<int>{PROG_GAMEDECK, PROG_SONELLE, PROG_MANUAL_SW, PROG_TRIP, PROG_CONTIVO_START,
                                      PROG_SYNCORIA}));

    // Without the window test, T-DMB is what program start remembers.
    io.windows = {u"Telvisto"};
    io.processes = {};
    // The Telvisto window is open, yet with FALSE it is not looked at, so nothing counts until
    // m_bTdmbStarted is set.
    EXPECT_EQ(fm.CountRunningPrograms(FALSE), 0);
    fm.m_bTdmbStarted = TRUE;
    EXPECT_EQ(fm.CountRunningPrograms(FALSE), 1);
    EXPECT_TRUE(fm.m_Programs[PROG_TELVISTO].bRunning);
    EXPECT_TRUE(fm.IsProgramRunning(PROG_TELVISTO));
    fm.m_bTdmbStarted = FALSE;
    // The flag is cleared again, so this 1 comes from the open window alone.
    EXPECT_EQ(fm.CountRunningPrograms(TRUE), 1);
}

TEST_F(ProgramChecks, CensusLooksAtTheWindowsOnceAndMatchesTitlesAsAWindowSearch) {
    io.processes = {};
    // A window search finds a title whatever its case; the list is taken once for the whole count
    // and, when it cannot be taken, each title is asked for.
    io.windows = {u"GAMEDECK", u"telvisto", u"Photino"};
    // Only the difference is checked, so window lists taken before this count do not matter.
    const int before = io.censuses;
    EXPECT_EQ(fm.CountRunningPrograms(TRUE), 3);
    EXPECT_EQ(io.censuses - before, 1);
    EXPECT_TRUE(fm.m_Programs[PROG_GAMEDECK].bRunning);
    EXPECT_TRUE(fm.m_Programs[PROG_TELVISTO].bRunning);
    // From here the list of titles cannot be had. Telvisto is also gone from the windows, so its
    // mark from the first count must be cleared: each census starts afresh.
    io.titlesFail = true;
    io.windows = {u"Gamedeck", u"Photino"};
    EXPECT_EQ(fm.CountRunningPrograms(TRUE), 2);
    EXPECT_TRUE(fm.m_Programs[PROG_GAMEDECK].bRunning);
    EXPECT_FALSE(fm.m_Programs[PROG_TELVISTO].bRunning);
}

TEST_F(ProgramChecks, CheckProgStatusByTitleOrProcess) {
    io.windows = {u"Telvisto", u"Photino"};
    io.processes = {u"movara.exe"};
    EXPECT_EQ(fm.CheckProgStatus(PROG_TELVISTO), 1);
    EXPECT_EQ(fm.CheckProgStatus(PROG_PHOTINO), 1);
    EXPECT_EQ(fm.CheckProgStatus(PROG_MOVARA), 1);
    EXPECT_EQ(fm.CheckProgStatus(PROG_SONELLE), 0);
    io.snapshotFails = true;
    // Movara is found by its process, so without a process list its state is unknown, and -1 keeps
    // that apart from 0, not running.
    EXPECT_EQ(fm.CheckProgStatus(PROG_MOVARA), -1);
    EXPECT_EQ(fm.CheckProgStatus(PROG_TELVISTO), 1);  // windows still answer
    // No record: not running ("table index 22" included).
    for (int n : {-1, 22, 1000}) {
        // Both functions have to turn such a number down before using it as an index; -1 would
        // read in front of m_Programs.
        EXPECT_EQ(fm.CheckProgStatus(n), 0) << n;
        EXPECT_FALSE(fm.IsProgramRunning(n)) << n;
    }
}

TEST_F(ProgramChecks, LaunchabilityBelowLevelTwo) {
    CardWith({kCardTarvo, kCardManualSw});  // no GPS program, no product manual, no car manual
    Conflicts("5/6/10/E");
    io.processes = {u"Sonelle.exe"};
    // The census comes first, so the running marks match the fake processes when launchability is
    // worked out.
    fm.CountRunningPrograms(TRUE);
    EXPECT_EQ(fm.UpdateLaunchability(1), 1);
    std::set<int> refused;
    for (int n = 0; n < kProgramEntries; ++n)
        if (!fm.m_Programs[n].bCanStart) refused.insert(n);
    // Two reasons meet here. Sonelle (5) runs and its list "5/6/10/E" refuses Movara (6) and
    // Photino (10); the GPS program and two of the manuals are not on the card. Sonelle itself
    // stays startable.
    EXPECT_EQ(refused, (std::set<int>{PROG_GPS, PROG_MOVARA, PROG_PHOTINO, PROG_MANUAL_HW, PROG_MANUAL_CAR}));

    // Without a card the vehicle log and every card program go grey.
    functest::RemoveCard();
    fm.UpdateLaunchability(0);
    for (int n : {PROG_TARVO, PROG_GPS, PROG_MANUAL_HW, PROG_MANUAL_SW, PROG_MANUAL_CAR, PROG_ODOLINEPLUS})
        EXPECT_FALSE(fm.m_Programs[n].bCanStart) << n;
    // The counter-check: taking the card out must not grey out everything.
    EXPECT_TRUE(fm.m_Programs[PROG_SETTING].bCanStart);
}

TEST_F(ProgramChecks, LaunchabilityFromLevelTwoKeepsOnlyRunningPrograms) {
    io.processes = {u"Sonelle.exe", u"Movara.exe"};
    fm.CountRunningPrograms(TRUE);
    // At level 2 the files no longer decide: Sonelle and Movara stay available because they run,
    // and every other entry is refused.
    fm.UpdateLaunchability(2);
    for (int n = 0; n < kProgramEntries; ++n)
        EXPECT_EQ(fm.m_Programs[n].bCanStart != FALSE, n == PROG_SONELLE || n == PROG_MOVARA) << n;
}

TEST_F(ProgramChecks, CardLookUps) {
    // SetUp has put Movara.exe on the flash, so the first look-up below fails for want of a card,
    // not of the file.
    functest::PutFile(u"\\ResidentFlash\\Explorer\\tool.exe");
    // Without a card only an "explorer" path is looked up.
    EXPECT_FALSE(fm.GetAppInSDExist(u"\\ResidentFlash\\Movara\\Movara.exe"));
    EXPECT_TRUE(fm.GetAppInSDExist(u"\\ResidentFlash\\Explorer\\tool.exe"));
    // The exception only allows the look-up; the file must still exist.
    EXPECT_FALSE(fm.GetAppInSDExist(u"\\ResidentFlash\\EXPLORER\\missing.exe"));
    EXPECT_FALSE(fm.FindDeviceFolder(u"SDMMC"));
    EXPECT_FALSE(fm.IsUpdateFileOnCard());

    CardWith({kCardTarvo, u"\\SDMMC\\DeviceUpdate.exe"});
    EXPECT_TRUE(fm.FindDeviceFolder(u"SDMMC"));
    EXPECT_FALSE(fm.FindDeviceFolder(u"sdmmc"));  // mount folders compare with case
    EXPECT_FALSE(fm.FindDeviceFolder(u"USB Disk"));
    EXPECT_FALSE(fm.FindDeviceFolder(nullptr));
    EXPECT_FALSE(fm.FindDeviceFolder(u"ResidentFlash"));  // not removable
    // The path is also accepted without its leading backslash.
    EXPECT_TRUE(fm.GetAppInSDExist(u"SDMMC\\TARVO\\Tarvo.exe"));
    EXPECT_FALSE(fm.GetAppInSDExist(u"SDMMC\\TARVO\\None.exe"));
    // No signature file is on the card yet, so DeviceUpdate.exe alone is enough for an offer.
    EXPECT_TRUE(fm.IsUpdateFileOnCard());
    // The package the device installed last (the same signature) is not offered; another one is.
    hu::ipc::PackageSignature sig{};
    // The byte only has to differ from the 'o' that fills the other signature below.
    sig.fill(0x5A);
    functest::PutFile(u"\\SDMMC\\DeviceUpdate.dat.sig", std::string(sig.begin(), sig.end()));
    EXPECT_TRUE(fm.IsUpdateFileOnCard());
    ASSERT_TRUE(hu::ipc::RecordInstalledPackage(sig));
    // The card has not changed since the last check; the recorded signature alone turns the offer
    // off.
    EXPECT_FALSE(fm.IsUpdateFileOnCard());
    functest::PutFile(u"\\SDMMC\\DeviceUpdate.dat.sig", std::string(64, 'o'));
    EXPECT_TRUE(fm.IsUpdateFileOnCard());
}

TEST_F(ProgramChecks, RouteTableOnTheCardOrWhereTheRegistryNamesIt) {
    EXPECT_FALSE(fm.GetTarvoDataPath());
    CardWith({u"\\SDMMC\\TarvoData\\routetbl.bin"});
    EXPECT_TRUE(fm.GetTarvoDataPath());
    std::u16string named = u"\\ResidentFlash\\NandTarvo\\routetbl.bin";
    // Runs one step past the text to write the closing 0, without which the path would run on into
    // whatever the buffer held.
    for (std::size_t i = 0; i < named.size() + 1; ++i) fm.m_szRouteTablePath[i] = i < named.size() ? named[i] : 0;
    // A named path replaces the one on the card: routetbl.bin is still there, yet the answer is no
    // until the named file exists.
    EXPECT_FALSE(fm.GetTarvoDataPath());
    functest::PutFile(named);
    EXPECT_TRUE(fm.GetTarvoDataPath());
}

TEST_F(ProgramChecks, TrafficDataMovesFromTheCardAfterAGoodCopy) {
    CardWith({});
    functest::PutFile(u"\\SDMMC\\tpmunhwa.bin", "new traffic data");
    // An older copy is in the way, so the move has to overwrite it and not stop at an existing
    // file.
    functest::PutFile(u"\\ResidentFlash\\tpmunhwa.bin", "old");
    functest::PutFile(u"\\ResidentFlash\\tpkorbroadsys.bin", "kept");
    fm.CopyTpegData();
    EXPECT_FALSE(functest::Exists(u"\\SDMMC\\tpmunhwa.bin"));
    HANDLE h = CreateFileW(u"\\ResidentFlash\\tpmunhwa.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[64] = {};
    DWORD read = 0;
    ReadFile(h, buf, sizeof buf, &read, nullptr);
    CloseHandle(h);
    EXPECT_EQ(std::string(buf, read), "new traffic data");
    EXPECT_TRUE(functest::Exists(u"\\ResidentFlash\\tpkorbroadsys.bin"));  // nothing on the card for it
}

TEST_F(ProgramChecks, EntriesAndNames) {
    EXPECT_EQ(std::u16string(fm.m_Programs[PROG_MOVARA].szProcessName), u"Movara.exe");
    // The process name need not resemble the window title: this program runs as Manager.exe, while
    // the census above finds it by the window Syncoria.
    EXPECT_EQ(std::u16string(fm.m_Programs[PROG_SYNCORIA].szProcessName), u"Manager.exe");
    for (int n = 0; n < kProgramEntries; ++n)
        EXPECT_EQ(fm.m_Programs[n].bOverlayUser != FALSE, n == PROG_TELVISTO || n == PROG_MOVARA || n == PROG_CAMVISTA);
    // This number is separate from the 9 by which the conflict lists know the same program.
    EXPECT_EQ(fm.m_Programs[PROG_CAMVISTA].nAppNumber, 15);
    // The Korean particle is stored with each name because its form depends on the last sound: 은
    // and 과 follow a consonant, 는 and 와 a vowel. Text built from these names must not add another.
    EXPECT_EQ(std::u16string(fm.m_szProgNameTopic[PROG_MANUAL_CAR]), u"알기쉬운 자동차 상식은");
    EXPECT_EQ(std::u16string(fm.m_szProgNameWith[PROG_GAMEDECK]), u"게임과");
    // Entries without a name must hold an empty string, with 0 as its first character.
    for (int n : {16, 17, 19, 20, 21}) EXPECT_EQ(fm.m_szProgNameTopic[n][0], 0) << n;
    EXPECT_EQ(std::u16string(fm.m_szSoundPath[1]), u"\\ResidentFlash\\Launcher\\SND\\infend.wav");
}

}  // namespace
