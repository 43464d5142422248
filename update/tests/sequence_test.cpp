// The update sequence run by the frame in this test process on a seeded device root, the library
// behind a stand-in that fails a chosen step: the window each failure ends in, the code kept in
// "\SDMMC\Update.sys", what the flash holds afterwards and the staging slot; a package swapped after
// its check; Recovery and resize modes; forged start messages from another process.
#include <unistd.h>

#include "common/ipc/messages.h"
#include "platform/core/stdio_dev.h"
#include "platform/core/sysinfo.h"
#include "platform/windowing/winuser.h"
#include "update/app/UpdateDoc.h"
#include "update/app/UpdateMessages.h"
#include "update/app/UpdateWnd.h"
#include "update/tests/sequence_support.h"

CUpdateApp theApp;

namespace useq {
namespace {

enum class Wnd { Done, DataError, Failed };

class UpdateSequence : public UpdateRoot {
protected:
    // Which window ends the run, as the frame shows it.
    Wnd Ended() {
        if (Shown(frame->m_wndFailed)) return Wnd::Failed;
        if (Shown(frame->m_wndDataErr)) return Wnd::DataError;
        return Wnd::Done;
    }
    void ExpectSlotDropped() {
        EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::None);
        EXPECT_FALSE(wce::dev::FlashSlotOpen());
    }
};

// The package's first file record after the folders, and its data.
std::size_t FirstFileRecord(const std::string& pkg) {
    for (std::size_t at : RecordOffsets(pkg)) {
        UpdateFileHeader f;
        std::memcpy(&f, pkg.data() + at, sizeof f);
        if (f.byType == kTypeFile) return at;
    }
    return 0;
}

// The card's backups gone before they come back (the card taken out and put back), or the data
// backup's first record damaged.
void LoseCardBackups() {
    fs::remove(Card() / "BackupData.dat");
    fs::remove_all(Card() / "VxUPDateDRMBack");
}
void DamageDataBackup() {
    std::string b = Read(Card() / "BackupData.dat");
    b.replace(kBackupHeaderSize, 4, "xxxx");
    Write(Card() / "BackupData.dat", b);
}

TEST_F(UpdateSequence, FailureRowsTable) {
    struct Row {
        const char* name;
        std::function<void(std::string&)> patch;  // of the package before it is signed
        std::function<void()> before;             // after the package is on the card
        int status;
        DWORD code;  // kept in Update.sys (0: no file)
        Wnd wnd;
        bool formatted;  // the library was asked to format
        bool library = true;
        Files extra = {};  // more files of the new system
    };
    const DWORD kSumErr = 1;
    std::vector<Row> rows = {
        {"no library: the lock fails first", {}, {}, ERR_FILE, 1, Wnd::DataError, false, false},
        {"lock refused", {}, [] { lib->set("UpdateLockSystem", UPDATE_E_DEVICE); }, ERR_FILE, UPDATE_E_DEVICE,
         Wnd::DataError, false},
        {"program not copied into the object store", {}, [] { UpdateApp().m_bStoreCopyOK = FALSE; }, ERR_FILE, ERR_FILE,
         Wnd::DataError, false},
        {"unsigned package", {}, [] { fs::remove(Card() / "DeviceUpdate.dat.sig"); }, ERR_FILE, UPD_E_SIGNATURE,
         Wnd::DataError, false},
        {"package altered after signing", {},
         [] {
             std::string p = Read(Card() / "DeviceUpdate.dat");
             p[p.size() - 1] ^= 0x20;
             Write(Card() / "DeviceUpdate.dat", p);
         },
         ERR_FILE, UPD_E_SIGNATURE, Wnd::DataError, false},
        {"OS image fails its check",
         [](std::string& p) {
             p[kMainHeaderSize + sizeof(OSPackageInfo) + 100] ^= 0x5A;  // inside the boot table image
         },
         {}, ERR_FILE, UPDATE_E_CHECKSUM, Wnd::DataError, false},
        {"file records do not match their sum",
         [](std::string& p) { p[FirstFileRecord(p) + kFileHeaderSize] ^= 0x01; }, {}, ERR_FILE, kSumErr,
         Wnd::DataError, false},
        {"carried folder not copied to the card (Recovery keeps a folder in the copy's way)", {},
         [] {
             UpdateApp().m_bStartRecoveryAgent = TRUE;
             fs::create_directories(Card() / "VxUPDateDRMBack/ResidentFlash/VxRestore/keep.dat");
         },
         ERR_FILE, ERR_FILE, Wnd::DataError, false},
        {"the object store cannot grow to the update's size", {},
         [] { Write(fs::path(wce::SystemDir()) / "memdiv", "100 200\n"); }, ERR_FILE, DOC_E_OBJECT_STORE,
         Wnd::DataError, false},
        {"format fails", {}, [] { lib->set("FormatFAT", UPDATE_E_FORMAT); }, ERR_FILE, UPDATE_E_FORMAT,
         Wnd::DataError, true},
        {"the card's whole backups gone before they come back", {}, [] { lib->hook("FormatFAT", LoseCardBackups); },
         ERR_SYS, DEC_E_OPEN, Wnd::Failed, true},
        {"the card's whole data backup damaged before it comes back", {},
         [] { lib->hook("FormatFAT", DamageDataBackup); }, ERR_SYS, DEC_E_RECORD, Wnd::Failed, true},
        {"a record path without its NUL stops the walk",
         [](std::string& p) {
             std::memset(p.data() + RecordOffsets(p).back() + 14, 'A', kTextField);
             FixAppSum(p);
         },
         {}, ERR_SYS, DEC_E_RECORD, Wnd::Failed, true},
        {"micro-controller write fails",
         {},
         [] {
             lib->set("IsUpdateModule", 1);
             lib->set("ModuleUpdate", UPDATE_E_COMM);
         },
         static_cast<int>(UPDATE_E_COMM), UPDATE_E_COMM, Wnd::Failed, true, true,
         {{"MicomFirmware0123.hex", ":00000001FF\n"}}},
        {"OS image write fails", {}, [] { lib->set("UpdateOS", UPDATE_E_WRITE); }, ERR_SYS, UPDATE_E_WRITE,
         Wnd::Failed, true},
        {"version text too long for the boot table",
         [](std::string& p) {
             std::memset(Head(p)->sztVersion, 'V', kTextField - 1);
             Head(p)->sztVersion[0] = '9';  // a newer version
             Head(p)->sztVersion[kTextField - 1] = 0;
         },
         {}, ERR_FILE, UPDATE_E_FAIL, Wnd::DataError, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Files system = NewSystem();
        system.insert(row.extra.begin(), row.extra.end());
        Pack(system, row.patch);
        if (row.before) row.before();
        Create(row.library);
        const Files before = Tree(Flash());
        EXPECT_EQ(Run(), row.status);
        EXPECT_EQ(Ended(), row.wnd);
        EXPECT_EQ(frame->m_nCurWnd, row.wnd == Wnd::DataError ? IDW_UPDATE_ERROR : IDW_UPDATE_DONE);
        EXPECT_EQ(UpdateSys(), Code(row.code));
        EXPECT_EQ(lib->calls("FormatFAT") > 0, row.formatted && row.library);
        // Nothing of the new system stays: the old one is as it was, the slot dropped.
        EXPECT_EQ(Tree(Flash()), before);
        ExpectSlotDropped();
        // The card's temporary copies are gone whatever happened.
        EXPECT_FALSE(fs::exists(Card() / "VxUPDateDRMBack"));
        EXPECT_FALSE(fs::exists(Card() / "BackupData.dat"));
        if (row.code == UPDATE_E_COMM) {
            EXPECT_EQ(lib->calls("UpdateOS"), 0u);  // the OS image is not written after a failed firmware write
        }
        ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
    }
}

// What the other programs hear of an update, through stand-in windows titled as they are: the
// update's start and end (1322 broadcast with 1 and 0), the close of "Setting" and "Launcher" and the
// request to every program (3634) only after the lock was taken, and the cancel (1524) at the end.
// A marker posted to "Launcher" while the lock is asked for shows the close came after it.
HWND gLauncherStandIn = nullptr;
constexpr UINT kLockMarker = WM_USER + 311;
void MarkLock() { ::PostMessageW(gLauncherStandIn, kLockMarker, 0, 0); }

TEST_F(UpdateSequence, TheOtherProgramsAreToldOfTheUpdateAndClosedOnlyAfterAGoodLock) {
    struct Row {
        const char* name;
        DWORD lock;  // the lock's result
        bool closed;
    };
    const Row rows[] = {{"lock refused", UPDATE_E_DEVICE, false}, {"lock taken", 0, true}};
    wmtest::RegisterRecorder(u"UpdateStandIn");
    // The stand-ins outlive their close, to hear the end.
    wmtest::OnMessage(WM_CLOSE, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Pack(NewSystem());
        HWND setting = wmtest::MakeWindow(u"UpdateStandIn", u"Setting", WS_POPUP, RECT{0, 0, 10, 10});
        HWND launcher = wmtest::MakeWindow(u"UpdateStandIn", u"Launcher", WS_POPUP, RECT{0, 0, 10, 10});
        gLauncherStandIn = launcher;
        wmtest::ClearLog();
        if (row.lock) lib->set("UpdateLockSystem", row.lock);
        lib->hook("UpdateLockSystem", MarkLock);
        auto seen = [](HWND w, UINT msg, WPARAM wp) {
            for (const wmtest::Seen& m : wmtest::Log())
                if (m.hwnd == w && m.msg == msg && m.wp == wp) return true;
            return false;
        };
        Create();
        EXPECT_TRUE(wmtest::PumpUntil([&] { return seen(launcher, WM_UPDATE_RUNNING, 1) && seen(setting, WM_UPDATE_RUNNING, 1); }));
        Run();
        ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
        // The end: both told the update is over. A broadcast of this test's own after all of the
        // program's has come when they have.
        constexpr UINT kEndMarker = WM_USER + 312;
        ::PostMessageW(HWND_BROADCAST, kEndMarker, 0, 0);
        EXPECT_TRUE(wmtest::PumpUntil([&] {
            return seen(launcher, WM_UPDATE_CANCEL, 0) && seen(setting, WM_UPDATE_CANCEL, 0) &&
                   seen(launcher, kEndMarker, 0) && seen(setting, kEndMarker, 0);
        }));
        EXPECT_TRUE(seen(launcher, WM_UPDATE_RUNNING, 0) && seen(setting, WM_UPDATE_RUNNING, 0));
        // What came between: the close and the request only after the lock's marker.
        std::vector<UINT> toLauncher;
        for (const wmtest::Seen& m : wmtest::Log())
            if (m.hwnd == launcher && (m.msg == kLockMarker || m.msg == WM_CLOSE)) toLauncher.push_back(m.msg);
        const std::vector<UINT> wantLauncher =
            row.closed ? std::vector<UINT>{kLockMarker, WM_CLOSE, kLockMarker} : std::vector<UINT>{kLockMarker, kLockMarker};
        EXPECT_EQ(toLauncher, wantLauncher) << "the lock, the close, the unlock";
        EXPECT_EQ(wmtest::Count(WM_CLOSE, setting), row.closed ? 1 : 0);
        EXPECT_EQ(wmtest::Count(WM_UPDATE_REQ_APP_CLOSE, launcher), row.closed ? 1 : 0);
        EXPECT_EQ(wmtest::Count(WM_UPDATE_REQ_APP_CLOSE, setting), row.closed ? 1 : 0);
        ::DestroyWindow(setting);
        ::DestroyWindow(launcher);
    }
    wmtest::ClearHandlers();
}

TEST_F(UpdateSequence, TheLibraryIsLoadedOnlyWhenSignedForItsPlace) {
    struct Case {
        const char* name;
        bool sign;
        bool alter;
        bool loaded;
    };
    const Case cases[] = {
        {"signed", true, false, true},
        {"unsigned", false, false, false},
        {"altered after signing", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Pack(NewSystem());
        const fs::path dll = Root() / "VxUpdate.dll";
        fs::remove(dll);
        fs::remove(Root() / "VxUpdate.dll.sig");
        fs::copy_file(HU_VXUPDATE, dll);
        if (c.sign) {
            ASSERT_EQ(wce::SignHostFile(key->priv, dll.string(), u"\\VxUpdate.dll"), 0u);
        }
        if (c.alter) std::ofstream(dll, std::ios::binary | std::ios::app) << "x";
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(128, 0xCF8000));
        hwnd = frame->m_hWnd;
        EXPECT_EQ(frame->m_hUpdateDll != nullptr, c.loaded);
        EXPECT_EQ(GetUpdateLibrary() == frame->m_hUpdateDll, true);
        if (!c.loaded) {
            // Every library call then fails: the lock first, before anything is written.
            EXPECT_EQ(Run(), ERR_FILE);
            EXPECT_EQ(UpdateSys(), "1");
        }
        ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
    }
}

TEST_F(UpdateSequence, SuccessInstallsTheNewSystemKeepsTheCarriedDataAndEndsAtTheMaximum) {
    struct Row {
        const char* name;
        bool micom;
    };
    for (const Row& row : {Row{"files and OS", false}, Row{"with micro-controller firmware", true}}) {
        SCOPED_TRACE(row.name);
        SetUp();
        Files system = NewSystem();
        if (row.micom) system["MicomFirmware0123.hex"] = std::string(5000, 'h');
        Pack(system);
        if (row.micom) {
            lib->set("IsUpdateModule", 1);
            lib->set("ModuleUpdate.pass", 1);
        }
        Create();
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(Ended(), Wnd::Done);
        EXPECT_TRUE(Shown(frame->m_wndDone));
        EXPECT_EQ(UpdateSys(), "");
        Files want = system;
        want["VxRestore"] = "/";
        want["VxRestore/keep.dat"] = "kept across";
        want["tpytn.bin"] = "traffic data";
        EXPECT_EQ(Tree(Flash()), want);
        EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::None);
        // The last position is the bar's maximum, which a firmware write raises above 1000.
        const int max = frame->m_progress.m_nProgressMax.load();
        EXPECT_EQ(max, row.micom ? 1000 + MicomProgressSize(5000) : 1000);
        EXPECT_EQ(frame->m_progress.m_nProgress.load(), max);
        EXPECT_FALSE(fs::exists(Card() / "DeviceUpdate.dat"));
        ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
    }
}

TEST_F(UpdateSequence, AFailureIsKeptWhenTheRestSucceeds) {
    // The TPEG copy to the card fails (a folder stands where the copy goes; Recovery mode keeps the
    // card's backup folder): the update goes on and succeeds, the version write's 0 does not erase
    // the code of that first failure, and the data backup made before the format still comes back.
    Pack(NewSystem());
    fs::create_directories(Card() / "VxUPDateDRMBack/ResidentFlash/tpytn.bin");
    UpdateApp().m_bStartRecoveryAgent = TRUE;
    Create();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Ended(), Wnd::Done);
    EXPECT_NE(UpdateSys(), "");
    EXPECT_NE(UpdateSys(), "0");
    EXPECT_EQ(Read(Flash() / "Launcher/Launcher.exe"), "new launcher");
    EXPECT_EQ(Read(Flash() / "VxRestore/keep.dat"), "kept across");
}

// Key material (the Wi-Fi profiles with their keys) never reaches the card: while the update runs
// (the moment the format begins, which is also what an update cut off there leaves on the card) no
// card file holds the key's bytes, the object store holds the copy, and after the update the new
// system has the profiles and the object store no copy.
const std::string kKeyBytes = "PSK 0123456789abcdef-secret";
bool gKeyOnCard = false, gKeyKept = false;
void LookForTheKey() {
    gKeyOnCard = false;
    for (const auto& [rel, content] : Tree(Card()))
        if (content.find(kKeyBytes) != std::string::npos) gKeyOnCard = true;
    gKeyKept = Read(Root() / "VxUpdateKeys/ResidentFlash/VxRestore/NETWISP/NetSetup.cfg") == kKeyBytes;
}

TEST_F(UpdateSequence, KeyFilesNeverReachTheCardAndComeBackWithTheUpdate) {
    struct Row {
        const char* name;
        DWORD format;  // FormatFAT's result
        int status;
    };
    for (const Row& row : {Row{"installed", 0, 0}, Row{"the format fails", UPDATE_E_FORMAT, ERR_FILE}}) {
        SCOPED_TRACE(row.name);
        SetUp();
        Pack(NewSystem());
        Write(Flash() / "VxRestore/NETWISP/NetSetup.cfg", kKeyBytes);
        lib->hook("FormatFAT", LookForTheKey);
        if (row.format) lib->set("FormatFAT", row.format);
        gKeyOnCard = true;
        gKeyKept = false;
        Create();
        EXPECT_EQ(Run(), row.status);
        EXPECT_FALSE(gKeyOnCard) << "a card file held the key while the update ran";
        EXPECT_TRUE(gKeyKept) << "the object store held no copy";
        EXPECT_EQ(Read(Flash() / "VxRestore/NETWISP/NetSetup.cfg"), kKeyBytes);
        EXPECT_EQ(Read(Flash() / "VxRestore/keep.dat"), "kept across");
        EXPECT_FALSE(fs::exists(Root() / "VxUpdateKeys"));
        for (const auto& [rel, content] : Tree(Card())) EXPECT_EQ(content.find(kKeyBytes), std::string::npos) << rel;
        ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
    }
}

// The card taken out during the update: before the package's files are read, the update fails and
// the old system stays; once they are written (the OS part comes from the object store's copy), the
// update completes with the package left on the card, which is then known as the installed one.
void TakeTheCardOut() { wce::UnmountVolume(u"SDMMC"); }

TEST_F(UpdateSequence, ACardTakenOutDuringTheUpdate) {
    struct Row {
        const char* name;
        const char* during;  // the library call during which the card goes
        int status;
        bool installed;
    };
    const Row rows[] = {
        {"before the files are read", "FormatFAT", ERR_SYS, false},
        {"after the files and the data are written", "UpdateOS", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Pack(NewSystem());
        const Files before = Tree(Flash());
        const std::string sig = Read(Card() / "DeviceUpdate.dat.sig");
        lib->hook(row.during, TakeTheCardOut);
        Create();
        EXPECT_EQ(Run(), row.status);
        EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::None);
        if (row.installed) {
            EXPECT_EQ(Read(Flash() / "Launcher/Launcher.exe"), "new launcher");
            EXPECT_EQ(Read(Flash() / "VxRestore/keep.dat"), "kept across");
        } else {
            EXPECT_EQ(Tree(Flash()), before);
        }
        // The card comes back with the package the run could not remove.
        ASSERT_EQ(wce::MountVolume(u"SDMMC", Card().string()), ERROR_SUCCESS);
        EXPECT_TRUE(fs::exists(Card() / "DeviceUpdate.dat"));
        EXPECT_EQ(hu::ipc::CardPackageInstalled(), row.installed);
        ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
        // A package signed otherwise (another package) is no installed one.
        Write(Card() / "DeviceUpdate.dat.sig", std::string(sig.rbegin(), sig.rend()));
        EXPECT_FALSE(hu::ipc::CardPackageInstalled());
    }
}

// A package older than the installed system, or of another product, is refused unless the options
// file that says otherwise is signed by a trusted key (and unchanged since). The installed system is
// "1.0.24"; each row's package is made from the new system with its head's version and project.
TEST_F(UpdateSequence, OlderOrForeignPackagesNeedASignedOptionsFile) {
    struct Row {
        const char* name;
        const char* version;
        const char* project;  // nullptr: the device's own
        const char* ini;      // nullptr: no options file
        bool signIni;
        bool alterIni;  // changed after it was signed
        DWORD code;     // 0: installed
    };
    const Row rows[] = {
        {"newer", "2.0.0", nullptr, nullptr, false, false, 0},
        {"the same version again", "1.0.24", nullptr, nullptr, false, false, 0},
        {"a longer version of the same numbers", "1.0.24.0", nullptr, nullptr, false, false, 0},
        {"older", "1.0.23 (build 9999)", nullptr, nullptr, false, false, UPD_E_DOWNGRADE},
        {"older, by a number of more digits", "0.9.100", nullptr, nullptr, false, false, UPD_E_DOWNGRADE},
        {"without a number", "test build", nullptr, nullptr, false, false, UPD_E_DOWNGRADE},
        {"older, unsigned N_DOWNGRADE_CHECK", "0.0.1", nullptr, "N_DOWNGRADE_CHECK]1\r\n", false, false,
         UPD_E_DOWNGRADE},
        {"older, signed N_DOWNGRADE_CHECK", "0.0.1", nullptr, "N_DOWNGRADE_CHECK]1\r\n", true, false, 0},
        {"older, signed options changed after signing", "0.0.1", nullptr, "N_DOWNGRADE_CHECK]1\r\n", true, true,
         UPD_E_DOWNGRADE},
        {"another product", "2.0.0", "OTHER-MODEL", nullptr, false, false, DEC_E_PROJECT},
        {"another product, unsigned N_VER_CHECK", "2.0.0", "OTHER-MODEL", "N_VER_CHECK]1\r\n", false, false,
         DEC_E_PROJECT},
        {"another product, signed N_VER_CHECK", "2.0.0", "OTHER-MODEL", "N_VER_CHECK]1\r\n", true, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        Pack(NewSystem(), [&](std::string& p) {
            std::memset(Head(p)->sztVersion, 0, kTextField);
            std::strcpy(Head(p)->sztVersion, row.version);
            if (row.project) {
                std::memset(Head(p)->sztProjectName, 0, kTextField);
                std::strcpy(Head(p)->sztProjectName, row.project);
            }
        });
        Write(Flash() / "VersionVx.txt", "1.0.24\r\n");
        if (row.ini) {
            Write(Card() / "VxUpdate.ini", row.ini);
            if (row.signIni) {
                ASSERT_EQ(wce::SignHostFile(key->priv, (Card() / "VxUpdate.ini").string(), u"\\SDMMC\\VxUpdate.ini", true),
                          0u);
            }
            if (row.alterIni) Write(Card() / "VxUpdate.ini", std::string(row.ini) + "N_DEL_DAT]0\r\n");
        }
        const Files before = Tree(Flash());
        Create();
        // The start window offers only a package it may install.
        EXPECT_EQ(Shown(frame->m_wndStart), row.code == 0);
        EXPECT_EQ(Shown(frame->m_wndDataErr), row.code != 0);
        // Started all the same, the update refuses it before anything is written.
        EXPECT_EQ(Run(), row.code ? ERR_FILE : 0);
        EXPECT_EQ(UpdateSys(), Code(row.code));
        if (row.code) {
            EXPECT_EQ(lib->calls("FormatFAT"), 0u);
            EXPECT_EQ(Tree(Flash()), before);
        } else {
            EXPECT_EQ(Read(Flash() / "Launcher/Launcher.exe"), "new launcher");
        }
        ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
    }
}

// The card's package replaced by another signed one after the check, and the checked one put back.
std::string gSwapBytes, gSwapSig, gOrigBytes, gOrigSig;
void SwapCard() {
    Write(Card() / "DeviceUpdate.dat", gSwapBytes);
    Write(Card() / "DeviceUpdate.dat.sig", gSwapSig);
}
void SwapBack() {
    Write(Card() / "DeviceUpdate.dat", gOrigBytes);
    Write(Card() / "DeviceUpdate.dat.sig", gOrigSig);
}

TEST_F(UpdateSequence, PackageSwappedAfterItsCheckIsRefusedAndNothingIsCommitted) {
    struct Case {
        const char* name;
        const char* swap;  // the library call during which the card is swapped
        const char* back;  // and the one during which the checked package is back (none: stays)
    };
    const Case cases[] = {
        // The set-up read the head of the checked package, the check saw the other one.
        {"swapped after the set-up read the head", "UpdateLockSystem", nullptr},
        // The application files are read from the other package, the OS part from the checked one.
        {"swapped for the files only", "FormatFAT", "ModuleUpdate"},
    };
    Files system = NewSystem();
    system["MicomFirmware0123.hex"] = ":00000001FF\n";
    Files other = system;
    other["Launcher/Launcher.exe"] = "swapped launcher";
    Pack(other);
    gSwapBytes = Read(Card() / "DeviceUpdate.dat");
    gSwapSig = Read(Card() / "DeviceUpdate.dat.sig");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Pack(system);
        gOrigBytes = Read(Card() / "DeviceUpdate.dat");
        gOrigSig = Read(Card() / "DeviceUpdate.dat.sig");
        const Files before = Tree(Flash());
        lib->set("IsUpdateModule", 1);
        lib->set("ModuleUpdate.pass", 1);
        lib->hook(c.swap, SwapCard);
        if (c.back) lib->hook(c.back, SwapBack);
        Create();
        EXPECT_EQ(Run(), ERR_FILE);
        EXPECT_EQ(Ended(), Wnd::DataError);
        EXPECT_EQ(UpdateSys(), Code(UPD_E_SIGNATURE));
        EXPECT_EQ(lib->calls("UpdateOS"), 0u);
        EXPECT_EQ(lib->calls("WriteVersion"), 0u);
        EXPECT_EQ(Tree(Flash()), before);
        EXPECT_FALSE(fs::exists(Root() / "VxUpdateOS.dat"));
        ExpectSlotDropped();
        ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
    }
}

TEST_F(UpdateSequence, TheOSPartWrittenIsTheCheckedOneWhateverTheCardHoldsThen) {
    // While the library writes the OS part the card holds no package at all: the write reads the
    // copy the reader kept of the checked bytes.
    Pack(NewSystem());
    gSwapBytes = "not a package";
    gSwapSig = std::string(64, 's');
    lib->hook("UpdateOS", SwapCard);
    Create();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Ended(), Wnd::Done);
    EXPECT_EQ(UpdateSys(), "");
    EXPECT_EQ(Read(Flash() / "Launcher/Launcher.exe"), "new launcher");
    EXPECT_FALSE(fs::exists(Root() / "VxUpdateOS.dat"));
}

TEST_F(UpdateSequence, ReaderRefusesBytesOtherThanTheCheckedOnes) {
    // The reader alone: the digest of the checked package against what is on the card when it reads.
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
        DWORD want;
    };
    const std::vector<Case> cases = {
        {"the same package", {}, 0},
        {"a byte of the OS part (not installed by the reader)", [](std::string& p) { p[kMainHeaderSize + sizeof(OSPackageInfo) + 10] ^= 1; },
         DEC_E_SIGNATURE},
        {"a byte of a file", [](std::string& p) { p[FirstFileRecord(p) + kFileHeaderSize] ^= 1; }, DEC_E_SIGNATURE},
        {"a byte appended", [](std::string& p) { p += 'x'; }, DEC_E_SIGNATURE},
    };
    Pack(NewSystem());
    const std::string pkg = Read(Card() / "DeviceUpdate.dat");
    UpdateContext ctx;
    ctx.productVersion = GetProductVersion();
    std::array<std::uint8_t, 32> digest{};
    ASSERT_TRUE(wce::IsTrustedCardData(u"\\SDMMC\\DeviceUpdate.dat", &digest));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed = pkg;
        if (c.change) c.change(changed);
        Write(Card() / "DeviceUpdate.dat", changed);
        Seed(Flash(), {});
        ctx.packageDigest = digest;
        CUpdateDecoder dec(ctx);
        EXPECT_EQ(dec.SetUpdateFile(), c.want);
    }
}

TEST_F(UpdateSequence, RecoveryModeStartsByItselfAndRestoresOnlyTheCarriedData) {
    // An interrupted earlier run formatted the flash (its carried folder is empty now) and left its
    // data backup and its TPEG copies on the card; the card also holds files that were never part
    // of the carried data.
    Pack(NewSystem());
    {
        UpdateContext ctx;
        Seed(Flash(), {{"VxRestore", "/"}, {"VxRestore/keep.dat", "from the earlier run"}});
        CUpdateEncoder enc(ctx);
        ASSERT_EQ(enc.InitBackupDataMainHeader(FALSE), 0u);
        ASSERT_EQ(enc.DataBackup(u"\\ResidentFlash\\VxRestore", FALSE), 0u);
        Seed(Flash(), {{"VxRestore", "/"}, {"VersionVx.txt", "partly written"}});
    }
    Write(Card() / "VxUPDateDRMBack/ResidentFlash/tpytn.bin", "traffic data");
    Write(Card() / "VxUPDateDRMBack/ResidentFlash/Launcher/Launcher.exe", "planted");
    Write(Card() / "VxUPDateDRMBack/ResidentFlash/planted.bin", "planted");
    Write(Card() / "VxUPDateDRMBack/Windows/planted.dll", "planted");
    UpdateApp().m_bStartRecoveryAgent = TRUE;
    Create();
    // No start window: the frame starts the update itself.
    ASSERT_TRUE(wmtest::PumpUntil([&] { return lib->calls("WriteVersion") > 0 && !frame->m_wndContinue.m_hWnd; }));
    EXPECT_FALSE(frame->m_wndStart.m_hWnd);
    EXPECT_EQ(Ended(), Wnd::Done);
    EXPECT_EQ(UpdateSys(), "");
    Files want = NewSystem();
    want["VxRestore"] = "/";
    want["VxRestore/keep.dat"] = "from the earlier run";
    want["tpytn.bin"] = "traffic data";
    EXPECT_EQ(Tree(Flash()), want);
    EXPECT_FALSE(fs::exists(Root() / "Windows/planted.dll"));
}

TEST_F(UpdateSequence, RecoveryModeWithABadPackageShowsTheDataErrorAndRunsNothing) {
    Pack(NewSystem());
    fs::remove(Card() / "DeviceUpdate.dat.sig");
    UpdateApp().m_bStartRecoveryAgent = TRUE;
    Create();
    Drain();
    EXPECT_TRUE(Shown(frame->m_wndDataErr));
    EXPECT_EQ(frame->m_nCurWnd, IDW_UPDATE_ERROR);
    EXPECT_EQ(lib->calls("UpdateLockSystem"), 0u);
}

TEST_F(UpdateSequence, OutsideRecoveryAnEarlierDataBackupIsReplacedByAFreshOne) {
    Pack(NewSystem());
    {
        UpdateContext ctx;
        Seed(Flash(), {{"VxRestore", "/"}, {"VxRestore/keep.dat", "from the earlier run"}});
        CUpdateEncoder enc(ctx);
        ASSERT_EQ(enc.InitBackupDataMainHeader(FALSE), 0u);
        ASSERT_EQ(enc.DataBackup(u"\\ResidentFlash\\VxRestore", FALSE), 0u);
        Seed(Flash(), OldSystem());
    }
    Create();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Read(Flash() / "VxRestore/keep.dat"), "kept across");
}

TEST_F(UpdateSequence, ResizeModeSkipsTheCardBackupsRestoresAndRemovesTheMarker) {
    Pack(NewSystem());
    Write(Card() / "CheckResize.dat", "");
    ASSERT_TRUE(CUpdateApp::FindPartitionResizeFile());
    UpdateApp().m_bStartDemoLauncher = TRUE;
    // Left on the card by an earlier run: the resize run carries no TPEG copy of its own.
    Write(Card() / "VxUPDateDRMBack/ResidentFlash/tpytn.bin", "from the card");
    Create();
    ASSERT_TRUE(wmtest::PumpUntil([&] { return lib->calls("WriteVersion") > 0 && !frame->m_wndContinue.m_hWnd; }));
    EXPECT_EQ(Ended(), Wnd::Done);
    EXPECT_FALSE(fs::exists(Card() / "CheckResize.dat"));
    EXPECT_FALSE(fs::exists(Card() / "VxUPDateDRMBack"));
    // The data backup still runs and comes back; the TPEG file comes from the card's copy.
    EXPECT_EQ(Read(Flash() / "VxRestore/keep.dat"), "kept across");
    EXPECT_EQ(Read(Flash() / "tpytn.bin"), "from the card");
}

TEST_F(UpdateSequence, TheObjectStoreGetsItsFormerSizeBackWhenTheProgramEnds) {
    DWORD store = 0, ram = 0, page = 0;
    ASSERT_TRUE(GetSystemMemoryDivision(&store, &ram, &page));
    const DWORD former = store;
    CUpdateDoc doc;
    ASSERT_EQ(doc.ResizeObjectStore((store + 100) * page), 0u);  // as the start from the card does
    ASSERT_EQ(doc.m_dwStorePages, former);
    ASSERT_TRUE(GetSystemMemoryDivision(&store, &ram, &page));
    ASSERT_EQ(store, former + 100);
    UpdateApp().m_nStorePages = static_cast<int>(doc.m_dwStorePages);
    Create();
    ::DestroyWindow(frame->m_hWnd);
    frame = nullptr;
    ASSERT_TRUE(GetSystemMemoryDivision(&store, &ram, &page));
    EXPECT_EQ(store, former);
    // Page count 0 (no resize was needed): the division is left alone.
    ASSERT_EQ(doc.ResizeObjectStore((store + 50) * page), 0u);
    UpdateApp().m_nStorePages = 0;
    Create();
    ::DestroyWindow(frame->m_hWnd);
    frame = nullptr;
    ASSERT_TRUE(GetSystemMemoryDivision(&store, &ram, &page));
    EXPECT_EQ(store, former + 50);
    SetSystemMemoryDivision(former);
}

// The list as the update reads it from the card: every name it would delete, a table of lists.
TEST_F(UpdateSequence, TheUpdateListNamesOnlyCardFiles) {
    struct Row {
        const char* name;
        std::string list;
        std::vector<std::u16string> want;
    };
    const std::vector<Row> rows = {
        {"names, a CR LF, an empty line, a last line without its line feed",
         "a.txt\nsub\\b.txt\r\n\nlast.txt",
         {u"\\SDMMC\\a.txt", u"\\SDMMC\\sub\\b.txt", u"\\SDMMC\\last.txt"}},
        {"a name leaving the card is passed over, the rest kept",
         "..\\escape.txt\nkept.txt\n", {u"\\SDMMC\\kept.txt"}},
        {"a '..' deeper in, with either separator", "sub\\..\\..\\x\nsub/../../x\nsub\\..\n", {}},
        {"a lone '..'", "..\r\n", {}},
        {"dots that are not '..' stay names", "...\n.hidden\na..b\n",
         {u"\\SDMMC\\...", u"\\SDMMC\\.hidden", u"\\SDMMC\\a..b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Write(Card() / "update.lst", row.list);
        std::FILE* fp = wce::DevFopen(u"\\SDMMC\\update.lst", "rb");
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(ReadUpdateList(fp), row.want);
        std::fclose(fp);
    }
}

TEST_F(UpdateSequence, ListedCardFilesAreDeletedAndNothingOffTheCard) {
    for (const char* f : {"a.txt", "sub/b.txt", "last.txt", "kept.txt"}) Write(Card() / f, "x");
    Write(Card().parent_path() / "escape.txt", "outside the card");
    Write(Root() / "escape.txt", "outside the card");
    Write(Card() / "update.lst", "a.txt\nsub\\b.txt\r\n\n..\\escape.txt\nsub\\..\\..\\escape.txt\nlast.txt");
    Create();
    frame->DeleteListedFiles();
    EXPECT_EQ(Tree(Card()), (Files{{"kept.txt", "x"}, {"sub", "/"}}));
    EXPECT_EQ(Read(Card().parent_path() / "escape.txt"), "outside the card");
    EXPECT_EQ(Read(Root() / "escape.txt"), "outside the card");
    frame->DeleteListedFiles();  // no list: only traced
}

// The start window takes the focus on its start button, and the frame's first activation keeps it
// there (the button whose focus the frame gives back); a focus moved to cancel is kept in turn.
TEST_F(UpdateSequence, TheStartWindowOpensWithTheFocusOnTheStartButton) {
    Pack(NewSystem());
    Create();
    ASSERT_TRUE(Shown(frame->m_wndStart));
    ::SetForegroundWindow(hwnd);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return ::GetFocus() == frame->m_wndStart.m_btnStart.m_hWnd; }))
        << "the focus is on " << (::GetFocus() == frame->m_wndStart.m_btnCancel.m_hWnd ? "cancel" : "another window");
    // Away and back: the button that had the focus has it again.
    frame->m_wndStart.m_btnCancel.SetFocus();
    frame->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    frame->m_wndStart.m_btnStart.SetFocus();
    frame->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(::GetFocus(), frame->m_wndStart.m_btnCancel.m_hWnd);
}

TEST_F(UpdateSequence, StartMessagesFromAnotherProgramAreIgnored) {
    Pack(NewSystem());
    Create();
    ASSERT_TRUE(Shown(frame->m_wndStart));
    // Another program posts the start, the start button's notice and the error window's exit.
    ASSERT_EQ(wmtest::RunDevicectl({"post", "VxUpdate", std::to_string(WM_UPDATE_START), "0", "0"}), 0);
    ASSERT_EQ(wmtest::RunDevicectl({"post", "VxUpdate", std::to_string(WM_CTRL_NOTIFY), std::to_string(IDW_UPDATE_START),
                                    std::to_string(IDC_UPDATE_OK)}),
              0);
    ASSERT_EQ(wmtest::RunDevicectl({"post", "VxUpdate", std::to_string(WM_CTRL_NOTIFY), std::to_string(IDW_UPDATE_ERROR),
                                    std::to_string(IDC_UPDATE_OK)}),
              0);
    // A message of this program posted after them (same thread, same queue) is handled after them.
    Drain();
    EXPECT_EQ(lib->calls("UpdateLockSystem"), 0u);
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(Shown(frame->m_wndStart));
    // The same start from this program runs the update.
    ::PostMessageW(hwnd, WM_CTRL_NOTIFY, IDW_UPDATE_START, IDC_UPDATE_OK);
    ASSERT_TRUE(wmtest::PumpUntil(
        [&] { return !::IsWindow(hwnd) || (lib->calls("WriteVersion") > 0 && !frame->m_wndContinue.m_hWnd); }));
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(Ended(), Wnd::Done);
}

}  // namespace
}  // namespace useq
