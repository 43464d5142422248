// The frame harness: skin, card, kit, pump and pop-up answers for the player's frame tests.
#include "players/video/tests/frame_harness.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/ui/PopUpDlg.h"
#include "common/ui/UiConfig.h"
#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/registry/registry.h"
#include "tests/support/drawn_text.h"
#include "platform/windowing/tests/support.h"
#include "players/video/PlayerFuncs.h"

namespace fs = std::filesystem;

namespace frametest {

void InstallSkin() {
    static bool done = false;
    if (done) return;
    // Set before the copying, so a failed first attempt is not repeated by later suites.
    done = true;
    // The build's own skin (drawn with its fonts), as the device gets it.
    for (const char* folder : {"ResidentFlash/Common", "ResidentFlash/Movara/Images"}) {
        const fs::path from = fs::path(HU_IMAGE_DIR) / folder;
        ASSERT_TRUE(fs::exists(from)) << from;
        std::error_code ec;
        fs::create_directories(fs::path(wce::DeviceRoot()) / folder, ec);
        // Overwriting lets a device root left from an earlier run be filled again without an
        // error.
        fs::copy(from, fs::path(wce::DeviceRoot()) / folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
}

std::string MakeCard(const std::u16string& volume, const std::vector<std::string>& files) {
    // Narrows each character to one byte, so volume names have to be ASCII. "Storage Card" becomes
    // the folder Storage_Card.
    std::string name(volume.begin(), volume.end());
    for (auto& c : name)
        if (c == ' ') c = '_';
    const std::string card = wce::SystemDir() + "/cards/" + name;
    for (const auto& f : files) {
        fs::path p = fs::path(card) / f;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // Needed when the file list is empty, as the loop then creates nothing to mount.
    fs::create_directories(card);
    // Drops an earlier mount, so a test can call this again for the same volume. Files already in
    // the folder stay.
    wce::UnmountVolume(volume);
    EXPECT_EQ(wce::MountVolume(volume, card), 0u);
    return card;
}

namespace {
// Dispatches messages until pred() holds or ms pass.
bool PumpLoop(const std::function<bool()>& pred, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the clock, so one that already holds returns true without
    // dispatching anything.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG m;
        bool any = false;
        // Empties the queue before the condition is tested again; a state that comes and goes
        // within one batch is not noticed.
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            // WM_QUIT is dropped, so a later wait in the same process can go on pumping.
            if (m.message == WM_QUIT) continue;
            if (!CWnd::WalkPreTranslateTree(nullptr, &m)) {
                ::TranslateMessage(&m);
                ::DispatchMessageW(&m);
            }
        }
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

// A shorter limit is raised to a minute: the 5000 passed by Close becomes 60000.
bool Pump(const std::function<bool()>& pred, int timeoutMs) { return PumpLoop(pred, std::max(timeoutMs, 60000)); }

// The condition never holds, so this runs for the full time.
void PumpFor(int ms) { PumpLoop([] { return false; }, ms); }

namespace {
// Compared with the screen by its drawn pixels, so the text and its line breaks must match the
// pop-up's exactly.
const WCHAR kSizeWarningWords[] =
    u"재생할 수 없는 고용량 동영상 파일입니다.\r\n원활한 재생을 위해서 권장사이즈를 참고해 주세요\r\n"
    u"(권장 사이즈 : 720*480이하, D1급 이하)";
}  // namespace

PopUpAnswerer::PopUpAnswerer(UINT answer) : m_answer(answer) {
    // A thread of its own, so pop-ups are answered even while the test's thread is inside a call
    // that waits for one.
    m_thread = std::thread([this] {
        while (m_run) {
            if (HWND w = ::FindWindowW(nullptr, u"popup"); w && ::IsWindowVisible(w)) {
                ::PostMessageW(w, WM_COMMAND, MAKEWPARAM(m_answer.load(), BN_CLICKED), 0);
                // Gives the window time to go away, so the next round does not answer it again.
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            }
            if (HWND w = ::FindWindowW(nullptr, u"SizeWarningPopup"); w && ::IsWindowVisible(w)) {
                // Counted before the wording is checked, so a pop-up with other words raises this
                // count but not the worded one.
                ++m_sizeWarnings;
                // Its message, white, centred and broken into its three lines inside (4,63)-(572,201) of
                // the 576 x 352 window at (112,64).
                HFONT font = hu::ui::MakeFont(-24, FW_NORMAL);
                // Retried because the window can be visible before it has painted. The rectangle
                // is the text area moved by the window's origin: 112 + 4 = 116, 64 + 63 = 127, 112
                // + 572 = 684, 64 + 201 = 265.
                if (wmtest::WaitUntil([&] {
                        return hu::test::InkDifferenceOnScreen(RECT{116, 127, 684, 265}, kSizeWarningWords, font,
                                                               DT_CENTER | DT_WORDBREAK, RGB(255, 255, 255)) == 0;
                    }))
                    ++m_sizeWarningsWorded;
                ::DeleteObject(font);
                ::PostMessageW(w, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0);
                // Without this pause a window still closing would be counted as a second warning.
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

PopUpAnswerer::~PopUpAnswerer() {
    m_run = false;
    // The thread uses this object's members, so it must have ended before they are destroyed.
    m_thread.join();
}

void FrameTest::SetUpTestSuite() {
    wmtest::ServerSuite::SetUpTestSuite();
    InstallSkin();
    AfxRegisterString(IDR_MAINFRAME, u"Movara");
    SetMovaraUiOptions();
    CSRPlayMgr::SetCreateMedia(&fakekit::CreateMedia);
    // Shortens the play manager's waits to about 1 ms, so its retry loops run through quickly.
    CSRPlayMgr::SetSleep([](DWORD) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

void FrameTest::SetUp() {
    fakekit::Kit().Reset();
    // Each test starts without stored settings; a test that needs some writes them before calling
    // Open.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kRegMovara);
    std::error_code ec;
    fs::remove(wce::DeviceRoot() + "/ResidentFlash/Movara/PlayList", ec);
    answers = std::make_unique<PopUpAnswerer>();
}

void FrameTest::TearDown() {
    // Closed while the answerer still runs, so a pop-up raised during closing gets its answer.
    if (frame) Close();
    answers.reset();
    hu::ui::UiOptions().mainWindow = nullptr;
}

CMainFrame* FrameTest::Open() {
    frame = new CMainFrame;
    EXPECT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    hu::ui::UiOptions().mainWindow = frame->m_hWnd;
    frame->ShowWindow(SW_SHOW);
    frame->SetForegroundWindow();
    PumpFor(100);
    return frame;
}

void FrameTest::Close() {
    // Copied first, because the wait below must not touch the frame object once its window is
    // being destroyed.
    HWND h = frame->m_hWnd;
    ::PostMessageW(h, WM_CLOSE, 0, 0);
    Pump([&] { return !::IsWindow(h); }, 5000);
    // Tells TearDown that there is nothing left to close.
    frame = nullptr;
    hu::ui::UiOptions().mainWindow = nullptr;
}

void FrameTest::Fill(const std::vector<std::u16string>& paths) {
    for (const auto& p : paths) {
        // For \SDMMC\Video\a.mp4 the last backslash is at 12: the folder is the first 13
        // characters and the name is a.mp4. With no backslash, npos + 1 wraps to 0 and the whole
        // string is the name.
        std::size_t slash = p.rfind(u'\\');
        WIN32_FIND_DATA fd{};
        // Stops one short of MAX_PATH, so the zeroed structure always keeps a terminator.
        for (std::size_t i = 0; i + slash + 1 < p.size() && i < MAX_PATH - 1; ++i) fd.cFileName[i] = p[slash + 1 + i];
        fd.dwFileAttributes = 1;
        frame->m_PlayList.AddItem(p.substr(0, slash + 1).c_str(), &fd, FALSE);
    }
    // The order is rebuilt once all items are in, before PathAt looks up the first one.
    frame->m_PlayList.RebuildOrder();
    frame->m_nCurrentPos = 0;
    frame->m_strCurrentFile = frame->PathAt(0);
    frame->RefreshList();
}

// Adds a default entry if the path is new and otherwise returns the existing one. The reference is
// good until Reset clears the table.
fakekit::File& FrameTest::Known(const std::u16string& path) { return fakekit::Kit().files[path]; }

}  // namespace frametest
