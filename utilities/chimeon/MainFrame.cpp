// CMainFrame: Chimeon's threads, the hourly announcement and the lowering messages.
#include "utilities/chimeon/MainFrame.h"

#include <chrono>

#include "common/ipc/gps_record.h"
#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "utilities/chimeon/TimeSignal.h"

namespace {
// Waits for the first valid GPS record, then watches the clock and plays a spoken wave on the
// hour. OnCreate starts the GPS thread, which starts the clock thread and ends; the clock thread
// builds, plays and frees each wave inside AnnounceTime. The message handlers reach the playing
// wave through m_pPlayer, under m_playerLock, to lower or restore its volume. Stop clears m_bRun
// and wakes the threads' timed waits, and the threads are joined after it.
constexpr const WCHAR* kKeyTimeSignal = u"SoftWare\\Vantelric\\TimeSignal";
constexpr const WCHAR* kKeySetting = u"SoftWare\\Vantelric\\Setting";
// A wave's own length plus this long is the most the clock thread waits for its end.
constexpr DWORD kWaveEndSlackMs = 10000;

// A DWORD of the registry, or `missing` when it cannot be read.
DWORD Reg(const WCHAR* key, const WCHAR* name, DWORD missing) {
    DWORD v = missing;
    if (!ReadRegDWORD(HKEY_LOCAL_MACHINE, &v, key, name)) return missing;
    return v;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_TARVO_START_MENT, OnStartMent)
    ON_MESSAGE(WM_TARVO_STOP_MENT, OnStopMent)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
    Stop();
    // The GPS thread is joined first because it is the one that creates m_clock.
    if (m_gps.joinable()) m_gps.join();
    if (m_clock.joinable()) m_clock.join();
    if (m_hWaveEnd) ::CloseHandle(m_hWaveEnd);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.lpszClass = AfxRegisterWndClass(0);
    cs.style &= ~WS_VISIBLE;
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    CoInitializeEx(nullptr, 0);
    SetWindowText(u"Chimeon");
    // Manual reset and signalled at first; CWavePlayer::OutCallback opens it by name to report
    // that an output has closed.
    m_hWaveEnd = ::CreateEventW(nullptr, TRUE, TRUE, kWaveEndEvent);
    m_gps = std::thread([this] { GpsLoop(); });
    return 0;
}

void CMainFrame::OnDestroy() {
    CoUninitialize();
    Stop();
    if (m_hWaveEnd) ::SetEvent(m_hWaveEnd);  // a clock thread waiting for a wave ends too
    if (m_gps.joinable()) m_gps.join();
    if (m_clock.joinable()) m_clock.join();
    CFrameWnd::OnDestroy();
}

LRESULT CMainFrame::OnStartMent(WPARAM, LPARAM) {
    if (Reg(kKeySetting, u"MultiVolume", 0) == 0) return 0;
    if (!m_bLowered.exchange(true)) {
        std::lock_guard<std::mutex> g(m_playerLock);
        if (m_pPlayer) m_pPlayer->SetLowered(true);
    }
    return 0;
}

LRESULT CMainFrame::OnStopMent(WPARAM, LPARAM) {
    // The setting is not asked again here, so a lowered wave gets its volume back even if
    // MultiVolume has since become 0.
    if (m_bLowered.exchange(false)) {
        std::lock_guard<std::mutex> g(m_playerLock);
        if (m_pPlayer) m_pPlayer->SetLowered(false);
    }
    return 0;
}

void CMainFrame::Stop() {
    {
        // Changing the flag under the lock keeps a thread that has just tested it from missing the
        // notification and sleeping its full period.
        std::lock_guard<std::mutex> g(m_stopLock);
        m_bRun = false;
    }
    m_stopCv.notify_all();
}

bool CMainFrame::WaitRunning(DWORD ms) {
    std::unique_lock<std::mutex> g(m_stopLock);
    return !m_stopCv.wait_for(g, std::chrono::milliseconds(ms), [this] { return !m_bRun; });
}

void CMainFrame::GpsLoop() {
    COdolinePlus_DeamonGPS reader;
    while (m_bRun) {
        GpsDataToMem rec{};
        if (!reader.ReadGpsData(&rec)) {
            NKDbgPrintfW(u"[Chimeon] OpenFileMapping Failed!\r\n");
        } else if (rec.valid != 0) {
            NKDbgPrintfW(u"[Chimeon] first fix: the clock is watched\r\n");
            StartClock();
            return;
        }
        if (!WaitRunning(500)) return;
    }
}

void CMainFrame::StartClock() {
    std::call_once(m_clockOnce, [this] { m_clock = std::thread([this] { ClockLoop(); }); });
}

bool CMainFrame::SignalAllowed() {
    if (Reg(kKeyTimeSignal, u"TimeSignal", 1) == 0) return false;
    if (Reg(kKeyTimeSignal, u"TarvoOnly", 1) == 1 && !::FindWindowW(nullptr, u"Tarvo")) return false;
    return true;
}

bool CMainFrame::ExtraAllowed() { return Reg(kKeyTimeSignal, u"ChimeonUse", 1) == 1; }

void CMainFrame::ClockLoop() {
    while (m_bRun) {
        SYSTEMTIME st;
        ::GetLocalTime(&st);
        // AnnounceTime blocks while the wave plays, so a wave longer than these two seconds
        // carries the loop past the window.
        if (st.wMinute == 0 && st.wSecond <= 1 && SignalAllowed()) {
            NKDbgPrintfW(u"[Chimeon] %02d:00\r\n", st.wHour);
            AnnounceTime(st.wHour, st.wYear, st.wMonth, ExtraAllowed());
        }
        // Once a second, on the second (a late tick would otherwise step over seconds 0 and 1).
        SYSTEMTIME after;
        ::GetLocalTime(&after);
        // With 300 ms gone the wait is 1000 - 300 + 50 = 750 ms, which aims 50 ms into the next
        // second rather than at its very edge.
        if (!WaitRunning(1000 - after.wMilliseconds + 50)) return;
    }
}

BOOL CMainFrame::AnnounceTime(int hour, int year, int month, bool extraAllowed) {
    std::vector<std::uint8_t> wave = chimeon::BuildTimeSignalWave(hour, year, month, extraAllowed);
    if (wave.empty()) {
        NKDbgPrintfW(u"[Chimeon] no wave for %d o'clock\r\n", hour);
        return FALSE;
    }
    auto* player = new CWavePlayer;
    if (player->AddWave(wave.data(), wave.size()) < 0) {
        delete player;
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> g(m_playerLock);
        m_pPlayer = player;
    }
    ::ResetEvent(m_hWaveEnd);
    // The event has to be reset before playback starts, or the end of a very short wave could be
    // wiped out.
    player->Play(0);
    // A start message that came before m_pPlayer was set found no player but left m_bLowered true,
    // so it takes effect here.
    if (m_bLowered) player->SetLowered(true);
    // Bounded: the wave's own length and some slack (an output that never opens ends the wait).
    const std::uint32_t rate = wave[28] | wave[29] << 8 | wave[30] << 16 | static_cast<std::uint32_t>(wave[31]) << 24;
    // 160000 data bytes at 32000 bytes a second give 5000 ms, so the wait is at most 15000 ms; a
    // zero rate leaves the slack alone.
    const DWORD lengthMs = rate ? static_cast<DWORD>((wave.size() - 44) * 1000ull / rate) : 0;
    if (::WaitForSingleObject(m_hWaveEnd, lengthMs + kWaveEndSlackMs) != WAIT_OBJECT_0)
        NKDbgPrintfW(u"[Chimeon] the wave did not end in time\r\n");
    NKDbgPrintfW(u"[Chimeon] announced %d o'clock (%u bytes)\r\n", hour, static_cast<unsigned>(wave.size() - 44));
    {
        std::lock_guard<std::mutex> g(m_playerLock);
        // Withdrawn before the delete: a handler holds the lock while it uses the player, so none
        // is left with a freed pointer.
        m_pPlayer = nullptr;
    }
    player->Stop();
    delete player;
    return TRUE;
}
