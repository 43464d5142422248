// The frame harness: skin, cards, pump and pop-up answers for the viewer's frame tests.
#include "players/picture/tests/frame_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"
#include "players/picture/PhotinoApp.h"

namespace fs = std::filesystem;

namespace phototest {

std::atomic<int> g_stopRequests{0};

namespace {
// Posted after input; once Pump has seen it, everything posted before it has been handled.
constexpr UINT kSentinel = WM_APP + 77;
std::atomic<int> g_sentinels{0};
}  // namespace

void Settle(HWND wnd) {
    // The counter is never reset, so the wait looks for a rise above the value read here.
    const int before = g_sentinels;
    ::PostMessageW(wnd, kSentinel, 0, 0);
    Pump([&] { return g_sentinels > before; }, 30000);
    // Messages that handlers post while the queue drains land behind the sentinel; this short
    // extra pump gives them time to run.
    PumpFor(50);
}

void InstallSkin() {
    static bool done = false;
    if (done) return;
    // Set before the copying, so a failed copy is reported once and not tried again by later
    // suites in the process.
    done = true;
    for (const char* folder : {"ResidentFlash/Common", "ResidentFlash/Photino"}) {
        const fs::path from = fs::path(HU_IMAGE_DIR) / folder;
        ASSERT_TRUE(fs::exists(from)) << from;
        std::error_code ec;
        fs::create_directories(fs::path(wce::DeviceRoot()) / folder, ec);
        fs::copy(from, fs::path(wce::DeviceRoot()) / folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::skip_symlinks, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
}

void MakeFiles(const std::string& folder, const std::vector<std::string>& entries) {
    fs::create_directories(folder);
    for (const auto& e : entries) {
        // Only the first '=' splits the entry, so the arguments may hold more of them. Without
        // one, substr takes the whole entry as the name.
        const std::size_t eq = e.find('=');
        const std::string name = e.substr(0, eq);
        const fs::path out = fs::path(folder) / name;
        // A file already there is kept, even if the entry's arguments have changed since it was
        // made.
        if (fs::exists(out)) continue;
        if (eq == std::string::npos) {
            std::ofstream(out, std::ios::binary) << "not a picture at all, only some bytes";
            continue;
        }
        // Arguments ending in a format prefix ("BMP3:") take the path right after it.
        const std::string args = e.substr(eq + 1);
        const bool prefixed = !args.empty() && args.back() == ':';
        // "a.bmp=xc:red BMP3:" runs convert xc:red BMP3:'<folder>/a.bmp'. The arguments reach the
        // shell unquoted, so an entry must quote its own special characters.
        const std::string cmd = "convert " + args + (prefixed ? "'" : " '") + out.string() + "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
}

void Mount(const std::u16string& volume, const std::string& folder) {
    fs::create_directories(folder);
    // The result is ignored because no volume may be mounted yet.
    wce::UnmountVolume(volume);
    ASSERT_EQ(wce::MountVolume(volume, folder), 0u);
}

void Unmount(const std::u16string& volume) { wce::UnmountVolume(volume); }

namespace {
// Dispatches messages until pred() holds or ms pass.
bool PumpLoop(const std::function<bool()>& pred, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition and the deadline are checked only between batches: the inner loop first
    // empties the queue, so a slow handler can overrun ms.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG m;
        bool any = false;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            // Swallowed, so a quit message posted when a frame closes cannot end the pumping for
            // the tests that follow.
            if (m.message == WM_QUIT) continue;
            // Counted on removal from the queue; the message then still takes the normal route to
            // its window.
            if (m.message == WM_SLIDESHOW_STOP) ++g_stopRequests;
            if (m.message == kSentinel) {
                ++g_sentinels;
                continue;
            }
            // A true result means the key routing has consumed the message, so it must not be
            // dispatched as well.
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

// Shorter limits are raised: a caller passing 20000 still waits up to 60000 ms before getting
// false.
bool Pump(const std::function<bool()>& pred, int timeoutMs) { return PumpLoop(pred, std::max(timeoutMs, 60000)); }

void PumpFor(int ms) { PumpLoop([] { return false; }, ms); }

PopUpAnswerer::PopUpAnswerer(UINT answer) : m_answer(answer) {
    // A separate thread answers, so a pop-up is closed even while the test's thread is busy inside
    // the dialog's wait.
    m_thread = std::thread([this] {
        HWND last = nullptr;
        while (m_run) {
            HWND w = ::FindWindowW(nullptr, kTitlePopUp);
            if (w && ::IsWindowVisible(w)) {
                // A pop-up is counted once per window handle, though the answer is posted again
                // each round until the window goes.
                if (w != last) {
                    ++m_seen;
                    // The dialog waits for the answer posted below: its object lives while it is read.
                    if (auto* dlg = dynamic_cast<CPopUpDlg*>(CWnd::FromHandlePermanent(w))) {
                        std::lock_guard<std::mutex> lock(m_wordsLock);
                        m_words.emplace_back(dlg->m_szText);
                    }
                }
                last = w;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ::PostMessageW(w, WM_COMMAND, MAKEWPARAM(m_answer.load(), BN_CLICKED), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

PopUpAnswerer::~PopUpAnswerer() {
    // The flag must fall before the join, or the loop would never end; the join can take about 210
    // ms, one full round of sleeps.
    m_run = false;
    m_thread.join();
}

void FrameTest::SetUpTestSuite() {
    // This static function hides the base suite's one, so that has to be called explicitly.
    wmtest::ServerSuite::SetUpTestSuite();
    InstallSkin();
    RegisterPhotinoResources();
    InitPhotinoUiOptions();
    g_bSlideShowMode = FALSE;
}

void FrameTest::SetUp() {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kRegPhotino);
    // Written after the key is deleted, so each test starts from empty settings but with the tips
    // switched off.
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, kValHelpView, 0);
    g_stopRequests = 0;
    answers = std::make_unique<PopUpAnswerer>();
}

void FrameTest::TearDown() {
    // The frame closes while the answerer still lives, so a pop-up raised during closing gets its
    // answer.
    if (frame) Close();
    answers.reset();
    hu::ui::UiOptions().mainWindow = nullptr;
}

CImgViewFrame* FrameTest::Open(const std::u16string& folder, const std::u16string& file) {
    // The folder and file go into the registry before the frame is created, since that is how they
    // are handed to it.
    WriteRegString(HKEY_LOCAL_MACHINE, kRegPhotino, kValFolderName, folder.c_str());
    WriteRegString(HKEY_LOCAL_MACHINE, kRegPhotino, kValFileName, file.c_str());
    frame = new CImgViewFrame;
    EXPECT_TRUE(frame->Create(nullptr, kNamePhotino, WS_OVERLAPPED, CRect(0, 0, 800, 480)));
    hu::ui::UiOptions().mainWindow = frame->m_hWnd;
    frame->ShowWindow(SW_SHOW);
    frame->SetForegroundWindow();
    PumpFor(300);
    return frame;
}

void FrameTest::Close() {
    // The handle is copied because the wait below must not touch the frame object once its window
    // is being destroyed.
    HWND h = frame->m_hWnd;
    ::PostMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump([&] { return !::IsWindow(h); }, 20000));
    frame = nullptr;
    hu::ui::UiOptions().mainWindow = nullptr;
}

void FrameTest::Key(UINT vk) {
    // Keys go to the focused window, as real ones would, and to the frame if none has the focus.
    // The key-up's lParam sets bits 30 and 31: key was down, now released.
    HWND target = ::GetFocus();
    if (!target) target = frame->m_hWnd;
    ::PostMessageW(target, WM_KEYDOWN, vk, 0);
    ::PostMessageW(target, WM_KEYUP, vk, 0xC0000000);
    Settle(target);
}

// Posted straight to the frame in its client coordinates, with no hit test, so a child window at
// that point does not receive the tap.
void FrameTest::Tap(int x, int y) {
    ::PostMessageW(frame->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(x, y));
    ::PostMessageW(frame->m_hWnd, WM_LBUTTONUP, 0, PointParam(x, y));
    Settle(frame->m_hWnd);
}

bool FrameTest::ThumbnailsDone(int timeoutMs) {
    // Pumping instead of sleeping keeps messages flowing while the thread works; with no thread
    // running it returns true at once.
    return Pump([&] { return !frame->m_bThreadThumb.load(); }, timeoutMs);
}

unsigned FrameTest::BackPixel(int x, int y) {
    const CEDC& b = frame->m_edcBack;
    const BITMAP& bm = b.m_pEDC->m_bm;
    // Rows are stored bottom-up: with a height of 480, y = 0 reads row 479. Nothing checks the
    // range, so x and y must lie inside the bitmap.
    const auto* row = static_cast<const std::uint8_t*>(b.GetBits()) + (bm.bmHeight - 1 - y) * bm.bmWidthBytes;
    std::uint16_t v = static_cast<std::uint16_t>(row[x * 2] | row[x * 2 + 1] << 8);
    // Expands 5-6-5 bits by shifting only, leaving the low bits zero: 0xFFFF gives 0xF8FCF8, not
    // 0xFFFFFF, so expected colours need that rounding.
    return ((v >> 11) << 3) << 16 | (((v >> 5) & 0x3F) << 2) << 8 | (v & 0x1F) << 3;
}

}  // namespace phototest
