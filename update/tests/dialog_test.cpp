// The system-mode dialog on the frame in this test process: opened by SYS_MODE]1 and ended by its
// buttons, the package's checksums at its start and on its check button, and the backup of the unit
// into a package on the card (message boxes answered by a helper thread).
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "update/app/DlgUpdate.h"
#include "update/app/UpdateDecoder.h"
#include "update/app/UpdateWnd.h"
#include "update/tests/sequence_support.h"

// Drives the system-mode dialog as its user would, by button messages or a direct call, and then
// checks its labels, the card, the flash and the library's call counts. The fixture creates the
// frame first and then the dialog as its child. Each test runs a table of cases in one body, so
// every row calls SetUp itself and takes the windows down again before the next. Whatever blocks
// in a message box or in the modal dialog is answered from a second thread, which finds the window
// in the window manager's list and posts to it.
CUpdateApp theApp;

namespace useq {
namespace {

// Every visible top-level window of this process of the class, by handle.
std::vector<HWND> OwnWindows(const std::u16string& cls) {
    // A failed listing gives an empty result, so the callers, which look repeatedly, just try
    // again. The process id keeps out windows of the same class that belong to other programs.
    std::vector<HWND> out;
    std::vector<wce::wm::WindowRecord> all;
    if (!wce::wm::ListWindows(&all)) return out;
    for (const auto& w : all)
        if (w.depth == 0 && w.pid == static_cast<std::uint32_t>(::getpid()) && (w.style & WS_VISIBLE) && w.cls == cls)
            out.push_back(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w.hwnd)));
    return out;
}

// Answers each message box of this process while it lives, counting them.
class BoxAnswers {
public:
    BoxAnswers()
        : thread_([this] {
              // A box can still be listed 20 ms after its WM_CLOSE was posted. It is then posted
              // to again, but the set keeps it from being counted twice.
              std::set<HWND> seen;
              while (!stop_) {
                  for (HWND h : OwnWindows(u"#MessageBox")) {
                      if (seen.insert(h).second) ++count;
                      ::PostMessageW(h, WM_CLOSE, 0, 0);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~BoxAnswers() {
        // The flag must be set before the join, since the thread leaves its loop only when it sees
        // it.
        stop_ = true;
        thread_.join();
    }
    std::atomic<int> count{0};

private:
    std::atomic<bool> stop_{false};
    // Declared last on purpose: members are initialised in this order, so count and stop_ exist
    // before the thread starts to use them.
    std::thread thread_;
};

class SystemDialog : public UpdateRoot {
protected:
    // A package meant for the checksum label must be on the card before this call, as the dialog
    // fills that label while it is created.
    void Open() {
        Create();
        dlg = std::make_unique<CDlgUpdate>(frame);
        ASSERT_TRUE(dlg->Create(IDD_DLG_UPDATE, frame));
    }
    void TearDown() override {
        // The rows reset dlg themselves, so it is usually null here; after a row left early, the
        // window goes before its object and before the base class cleans up.
        if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
        dlg.reset();
        UpdateRoot::TearDown();
    }
    // Reads at most 63 characters and the final zero; a longer text comes back cut.
    std::u16string Text(int id) {
        WCHAR buf[64] = {};
        ::GetWindowTextW(::GetDlgItem(dlg->m_hWnd, id), buf, 64);
        return buf;
    }
    // SendMessage returns only after the dialog has handled the click, so the labels can be read
    // on the next line.
    void Click(int id) { ::SendMessageW(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(dlg->m_hWnd, id)) != FALSE; }

    std::unique_ptr<CDlgUpdate> dlg;
};

TEST_F(SystemDialog, ChecksumsAtTheStartAndOnTheCheckButton) {
    struct Case {
        const char* name;
        bool package;
        std::function<void(std::string&)> patch;
        bool fileSumMatches;
    };
    const std::vector<Case> cases = {
        {"package as made", true, {}, true},
        {"file records changed after", true, [](std::string& p) { p[p.size() - 1] ^= 0x40; }, false},
        {"no package on the card", false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once for the test; this call prepares the root
        // anew for each row.
        SetUp();
        if (c.package) Pack(NewSystem(), c.patch);
        Open();
        const std::u16string zero = u"0x00000000";
        UpdateMainHeader h{};
        if (c.package) {
            const std::string pkg = Read(Card() / "DeviceUpdate.dat");
            std::memcpy(&h, pkg.data(), sizeof h);
        }
        // Both header labels must show the two sums stored in the header, in the dialog's own text
        // form, or zero without a package.
        const std::u16string head = c.package ? CDlgUpdate::CrcText(h.wOSCheckSum, h.wAppCheckSum) : zero;
        EXPECT_EQ(Text(IDC_STATIC_CRC), head);
        EXPECT_EQ(Text(IDC_STATIC_HEADER_CRC), zero);
        EXPECT_EQ(Text(IDC_STATIC_FILE_CRC), zero);
        Click(IDC_BUTTON_CRC);
        EXPECT_EQ(Text(IDC_STATIC_HEADER_CRC), head);
        if (c.package) {
            // Compares the equality with the expected flag, so the changed package passes only
            // when its file sum really differs from the header's. A failure prints the label.
            EXPECT_EQ(Text(IDC_STATIC_FILE_CRC) == head, c.fileSumMatches) << wce::ToUtf8(Text(IDC_STATIC_FILE_CRC));
        } else {
            EXPECT_EQ(Text(IDC_STATIC_FILE_CRC), zero);
        }
        // The buttons must be usable after the check, also when there was no package to check.
        for (int id : {IDC_BUTTON_BACKUP, IDC_BUTTON_UPDATE, IDC_BUTTON_CRC, IDC_BUTTON_EXIT}) EXPECT_TRUE(Enabled(id));
        dlg->DestroyWindow();
        dlg.reset();
        ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
    }
}

TEST_F(SystemDialog, BackupTurnsTheUnitIntoAPackageOrLeavesNoPartialOne) {
    struct Case {
        const char* name;
        std::function<void(CMainFrame*)> before;
        DWORD result;
        int boxes;
        bool package;      // "\SDMMC\DeviceUpdate.dat" afterwards
        bool osPart;       // with the OS images
        bool firstOS;      // "\SDMMC\Vx1stOS.DAT" afterwards
    };
    // A file-only package still counts as success, while ONLY_OS_BACKUP ends with its own code but
    // without a message box. The last two rows make a library call fail and expect exactly one
    // box.
    const std::vector<Case> cases = {
        {"whole backup", {}, 0, 0, true, true, false},
        {"N_OS_UPDATE: files only", [](CMainFrame* f) { f->m_sOption.N_OS_UPDATE = 1; }, 0, 0, true, false, false},
        {"ONLY_OS_BACKUP", [](CMainFrame* f) { f->m_sOption.ONLY_OS_BACKUP = 1; }, BACKUP_E_ONLY_OS, 0, false, false,
         true},
        {"lock refused", [](CMainFrame*) { lib->set("UpdateLockSystem", UPDATE_E_DEVICE); }, UPDATE_E_DEVICE, 1, false,
         false, false},
        {"OS backup fails", [](CMainFrame*) { lib->set("BackupOS", UPDATE_E_FILE); }, UPDATE_E_FILE, 1, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Files unit = NewSystem();
        // tpytn.bin and the VxRestore tree are data carried separately: they must survive on the
        // unit but not enter the package. A value of "/" stands for a folder.
        unit["tpytn.bin"] = "traffic data";
        unit["VxRestore"] = "/";
        unit["VxRestore/keep.dat"] = "kept across";
        Seed(Flash(), unit);
        // An older package is present in every row, so the rows that expect none also show that a
        // backup which fails or saves only the OS does not leave the old one behind.
        Write(Card() / "DeviceUpdate.dat", "an older package");
        Open();
        if (c.before) c.before(frame);
        DWORD result = 0;
        int boxes = 0;
        {
            // BackUp waits in any message box it shows, so the helper must be running before the
            // call. The count is copied out before the helper is destroyed.
            BoxAnswers answers;
            result = dlg->BackUp();
            boxes = answers.count;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(fs::exists(Card() / "DeviceUpdate.dat"), c.package);
        EXPECT_FALSE(fs::exists(Card() / "VxUpdate.dat"));
        EXPECT_EQ(fs::exists(Card() / "Vx1stOS.DAT"), c.firstOS);
        // The unit is as it was: the TPEG file moved to the card is back, and it is unlocked.
        EXPECT_EQ(Tree(Flash()), unit);
        // Two calls are expected in every row, even in the one where the lock is refused.
        EXPECT_EQ(lib->calls("UpdateLockSystem"), 2u);
        EXPECT_EQ(wce::dev::FlashTransaction(), wce::dev::FlashTxn::None);
        if (c.package) {
            // The package installs the unit's files (without the carried data) and its sums hold.
            const std::string pkg = Read(Card() / "DeviceUpdate.dat");
            UpdateMainHeader h;
            std::memcpy(&h, pkg.data(), sizeof h);
            EXPECT_EQ(h.dwOSSize != 0, c.osPart);
            EXPECT_EQ(Text(IDC_STATIC_CRC), CDlgUpdate::CrcText(h.wOSCheckSum, h.wAppCheckSum));
            EXPECT_EQ(frame->CRCCheckAPP(), 0u);
            if (c.osPart) {
                EXPECT_EQ(lib->Get<PFN_CheckOSCRC>(u"CheckOSCRC")(u"\\SDMMC\\DeviceUpdate.dat"), 0u);
            }
            // Round trip: the flash is emptied and the new package is installed on it. The result
            // must equal the former unit less the three carried entries, so a missing or an extra
            // file fails the comparison.
            Seed(Flash(), {});
            CUpdateDecoder dec(frame->m_ctx);
            frame->m_ctx.packageDigest.reset();
            EXPECT_EQ(dec.SetUpdateFile(), 0u);
            Files files = unit;
            files.erase("tpytn.bin");
            files.erase("VxRestore");
            files.erase("VxRestore/keep.dat");
            EXPECT_EQ(Tree(Flash()), files);
        }
        dlg->DestroyWindow();
        dlg.reset();
        ::DestroyWindow(frame->m_hWnd);
        frame = nullptr;
    }
}

TEST_F(SystemDialog, OpenedBySystemModeAndEndedByItsButtons) {
    struct Case {
        const char* name;
        int button;
        bool frameStays;
    };
    for (const Case& c : {Case{"Update goes on to the start window", IDC_BUTTON_UPDATE, true},
                          Case{"exit ends the program", IDC_BUTTON_EXIT, false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        Pack(NewSystem());
        // Must be written before Create, because the option is acted on while the frame is being
        // created.
        Write(Card() / "VxUpdate.ini", "SYS_MODE]1\n");
        // The frame's creation runs the dialog modally: a helper presses the button once it shows.
        std::thread presser([&] {
            HWND d = nullptr;
            wmtest::WaitUntil([&] {
                // Other dialogs share the class #32770; the backup button identifies the one
                // wanted.
                for (HWND h : OwnWindows(u"#32770"))
                    if (::GetDlgItem(h, IDC_BUTTON_BACKUP)) d = h;
                return d != nullptr;
            });
            if (d) ::PostMessageW(d, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
        });
        // Returns only once the dialog has ended, which is why the button has to be pressed from
        // the other thread.
        Create();
        presser.join();
        EXPECT_TRUE(Shown(frame->m_wndStart));
        if (c.frameStays) {
            // Handles the messages still waiting, so that a close already queued would show up in
            // the next check.
            Drain();
            EXPECT_TRUE(::IsWindow(hwnd));
        } else {
            EXPECT_TRUE(wmtest::PumpUntil([&] { return !::IsWindow(hwnd); }));
            // Once the window is gone the pointer must not be used, and clearing it skips the
            // clean-up below.
            if (!::IsWindow(hwnd)) frame = nullptr;
        }
        if (frame) {
            ::DestroyWindow(frame->m_hWnd);
            frame = nullptr;
        }
    }
}

}  // namespace
}  // namespace useq
