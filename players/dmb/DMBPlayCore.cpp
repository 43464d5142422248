// The play core over the platform's broadcast play graph: build, run, stop, clear, the overlay
// window, video placement, decoding, volume, and the label and slideshow of radio services.
#include "players/dmb/DMBPlayCore.h"

#include <cstdio>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/process.h"
#include "platform/windowing/winuser.h"
#include "players/dmb/TelvistoUtil.h"

namespace {
constexpr const WCHAR* kOverlayClass = u"DMB OverlayWnd";

LRESULT CALLBACK OverlayWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterOverlayClass() {
    // The static initialiser registers the class once per process, however many overlays are
    // created.
    static bool done = [] {
        WNDCLASSW wc{};
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = &OverlayWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kOverlayClass;
        RegisterClassW(&wc);
        return true;
    }();
    (void)done;
}
}  // namespace

CDMBPlayCore::CDMBPlayCore() = default;

CDMBPlayCore::~CDMBPlayCore() { ClearGraph(); }

BOOL CDMBPlayCore::CreateOverlay(HWND parent) {
    RegisterOverlayClass();
    // A stored handle may outlive its window, for example when the parent destroyed it, so the
    // handle alone is not enough.
    if (m_hOverlay && IsWindow(m_hOverlay)) return TRUE;
    RECT rc{0, 0, 0, 0};
    if (parent) GetClientRect(parent, &rc);
    // A disabled child takes no mouse input, so clicks over the video reach the parent.
    m_hOverlay = CreateWindowExW(0, kOverlayClass, kOverlayClass, WS_CHILD | WS_DISABLED, rc.left, rc.top,
                                 rc.right - rc.left + 1, rc.bottom - rc.top + 1, parent, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    return m_hOverlay != nullptr;
}

void CDMBPlayCore::DestroyOverlay() {
    if (m_hOverlay && IsWindow(m_hOverlay)) DestroyWindow(m_hOverlay);
    m_hOverlay = nullptr;
}

// Takes the mode from the number at the start of the tuning text, creates the graph, publishes it,
// places the video and attaches the notifications. Mode 2 is the one with video; mode 1 is sound
// alone.
BOOL CDMBPlayCore::BuildGraph(HWND notify, HWND overlay, const WCHAR* tuning) {
    m_hOverlay = overlay;
    char text[64] = {};
    // Narrowed for sscanf and cut at 63 characters. A null or empty text leaves mode at 0 and is
    // refused below.
    for (int i = 0; i < 63 && tuning && tuning[i]; ++i) text[i] = static_cast<char>(tuning[i]);
    int mode = 0;
    std::sscanf(text, "%d", &mode);
    if (mode != 1 && mode != 2) return FALSE;
    std::shared_ptr<wce::media::BroadcastGraph> g(wce::media::BroadcastGraph::Create(mode));
    if (!g) {
        TDmbLog(mode == 2 ? "Failed to create CLSID_EMSDMBParser filter!  hr=0x%x\r\n"
                          : "Failed to create CLSID_EMSDABParser filter!  hr=0x%x\r\n",
                0x80004005u);
        return FALSE;
    }
    g->SetVolumeFactor(m_nGain);
    // -10000 is silence on the DirectShow volume scale, so the graph starts muted until
    // SetAudioVolume is called.
    g->PutVolume(-10000);
    {
        // Graph and mode change under one lock because DeliverVideo and DeliverAudio read them as
        // a pair from under it.
        std::lock_guard lk(m_mu);
        m_pGraph = g;
        m_nMode = mode;
    }
    m_bLive = TRUE;
    // Must follow the assignment of m_nMode, as this call and the next one return early for mode
    // 1.
    SetWindow(overlay, TRUE);
    UpdateVideoPosition();
    // If attaching the notifications fails, the state stays 0 while the graph is still held: Run
    // refuses it, and ClearGraph releases it.
    m_nState = 0;
    if (FAILED(g->SetNotifyWindow(notify, WM_PLAY_EVENT, reinterpret_cast<LONG_PTR>(g.get())))) {
        TDmbLog("FAILED(hr=0x%x) in m_pME->SetNotifyWindow\r\n", 0x80004005u);
        return FALSE;
    }
    // State 2 is set before the graph has run. Run needs a state other than 0, and ClearGraph
    // stops the graph only in state 2.
    m_nState = 2;
    return TRUE;
}

// Asks at most 102 times and returns as soon as the wanted state is seen.
BOOL CDMBPlayCore::WaitState(int wanted) {
    auto g = GetMediaEvent();
    if (!g) return FALSE;
    int st = -1;
    for (int i = 0; i < 102; ++i) {
        g->GetState(10, &st);
        if (st == wanted) return TRUE;
    }
    return st == wanted;
}

BOOL CDMBPlayCore::Run() {
    std::shared_ptr<wce::media::BroadcastGraph> g;
    {
        std::lock_guard lk(m_mu);
        g = m_pGraph;
    }
    if (!g || m_nState == 0) return FALSE;
    // The state is 0 until the graph is confirmed running. After a failure, another Run is refused
    // until BuildGraph or a successful Stop sets the state again.
    m_nState = 0;
    HRESULT hr = g->Run();
    if (FAILED(hr)) {
        TDmbLog("FAILED(hr=0x%x) in m_pMC->Run()\r\n", static_cast<unsigned>(hr));
        // 0x80070057 is E_INVALIDARG, the one error that gets a second attempt. If that fails too
        // it is just logged, and WaitState decides the result.
        if (hr != static_cast<HRESULT>(0x80070057)) return FALSE;
        hr = g->Run();
        if (FAILED(hr)) TDmbLog("FAILED(hr=0x%x) in m_pMC->Run()\r\n", static_cast<unsigned>(hr));
    }
    // Running mutes the graph again, so the caller has to set the volume after Run, not before.
    g->PutVolume(-10000);
    if (WaitState(wce::media::kGraphRunning)) m_nState = 2;
    return m_nState == 2;
}

BOOL CDMBPlayCore::Stop() {
    std::shared_ptr<wce::media::BroadcastGraph> g;
    {
        // The lock covers just the copying of the pointer. Stopping can take seconds, and holding
        // the lock would block the deliver methods meanwhile.
        std::lock_guard lk(m_mu);
        g = m_pGraph;
    }
    if (!g) return FALSE;
    m_nState = 0;
    // Retries end after 2 s (a graph that never stops must not hang its caller); clearing goes on.
    const DWORD start = GetTickCount();
    for (;;) {
        const HRESULT hr = g->Stop();
        if (SUCCEEDED(hr)) break;
        TDmbLog("FAILED(hr=0x%x) in m_pMC->Stop()\r\n", static_cast<unsigned>(hr));
        // The unsigned difference stays right when the tick count wraps past zero.
        if (GetTickCount() - start >= 2000) {
            TDmbLog("CDMBPlayCore::Stop gives up after 2 s\r\n");
            return FALSE;
        }
        Sleep(0);
    }
    if (WaitState(wce::media::kGraphStopped)) m_nState = 1;
    return m_nState == 1;
}

void CDMBPlayCore::ClearGraph() {
    if (m_nState == 2) Stop();
    std::shared_ptr<wce::media::BroadcastGraph> g;
    {
        std::lock_guard lk(m_mu);
        // From here on the deliver methods find no graph. One that copied the pointer earlier
        // keeps the graph alive until its call returns.
        g.swap(m_pGraph);
    }
    if (g) {
        // Detached first, because the notifications carry the graph's address as their parameter.
        g->SetNotifyWindow(nullptr, 0, 0);
        g->HideVideo();
    }
    g.reset();
    m_bVideoShown = FALSE;
    m_bPlaying = FALSE;
    m_nState = 0;
    m_hVideoOwner = nullptr;
}

void CDMBPlayCore::ReConnect() {
    if (auto g = GetMediaEvent()) g->ReconnectAudio();
}

// Works on the graph directly, so m_nState and the volume are left as they are.
void CDMBPlayCore::Restart() {
    if (auto g = GetMediaEvent()) {
        g->Stop();
        g->Run();
    }
}

// Hides the overlay window in either mode. Detaching just forgets the owner; the picture stays
// until HideVideo.
void CDMBPlayCore::SetWindow(HWND hwnd, BOOL attach) {
    if (m_hOverlay && IsWindow(m_hOverlay)) ShowWindow(m_hOverlay, SW_HIDE);
    if (m_nMode == 1) return;
    if (attach) {
        m_hVideoOwner = hwnd;
        TDmbLog(">>>>>>>>> CDMBPlayCore::SetWindow %d, %d, %d, %d\r\n", static_cast<int>(m_rcVideo.left),
                static_cast<int>(m_rcVideo.top), static_cast<int>(m_rcVideo.right), static_cast<int>(m_rcVideo.bottom));
        // The renderer shows its picture once attached, until HideVideo.
        if (auto g = GetMediaEvent()) g->ShowVideo();
        m_bVideoShown = TRUE;
    } else {
        m_hVideoOwner = nullptr;
    }
}

void CDMBPlayCore::UpdateVideoPosition() {
    if (m_nMode == 1) return;
    auto g = GetMediaEvent();
    if (!g) {
        TDmbLog("  m_pGraph is null\r\n");
        return;
    }
    TDmbLog(">>>>>>>>> SetDestinationPosition %d, %d, %d, %d\r\n", static_cast<int>(m_rcVideo.left),
            static_cast<int>(m_rcVideo.top), static_cast<int>(m_rcVideo.right - m_rcVideo.left),
            static_cast<int>(m_rcVideo.bottom - m_rcVideo.top));
    g->SetDestination(m_rcVideo);
}

// Only stores the rectangle. It takes effect at the next UpdateVideoPosition, which BuildGraph
// also calls.
void CDMBPlayCore::SetVideoRect(int l, int t, int r, int b) { m_rcVideo = RECT{l, t, r, b}; }

BOOL CDMBPlayCore::ShowVideo(int) {
    // m_bVideoShown decides before the graph is looked at, so a repeated call succeeds without
    // touching the renderer.
    if (m_bVideoShown) return TRUE;
    auto g = GetMediaEvent();
    if (!g || m_nMode != 2) {
        TDmbLog("EMSVRend is NULL");
        return FALSE;
    }
    g->ShowVideo();
    m_bVideoShown = TRUE;
    return TRUE;
}

BOOL CDMBPlayCore::HideVideo(int) {
    if (!m_bVideoShown) return TRUE;
    auto g = GetMediaEvent();
    if (!g || m_nMode != 2) {
        TDmbLog("EMSVRend is NULL");
        return FALSE;
    }
    g->HideVideo();
    m_bVideoShown = FALSE;
    return TRUE;
}

BOOL CDMBPlayCore::SetDecoding(BOOL enable) {
    auto g = GetMediaEvent();
    TDmbLog("CDMBPlayCore::SetDecoding m_pDMB = 0x%x...\r\n", g && m_nMode == 2 ? 1u : 0u);
    if (!g || m_nMode != 2) {
        TDmbLog("IID_IEMSDMBPS is not Init");
        return FALSE;
    }
    // Preparation comes before enabling, and is not needed when switching decoding off.
    if (enable) g->PrepareVideo();
    const HRESULT hr = g->EnableVideo(enable);
    TDmbLog("CDMBPlayCore::SetDecoding hr(0x%X)...\r\n", static_cast<unsigned>(hr));
    if (FAILED(hr)) {
        TDmbLog("IID_IEMSDMBPS::EnableVideo failed hr(0x%X)...\r\n", static_cast<unsigned>(hr));
        return FALSE;
    }
    return TRUE;
}

// The value is not kept: BuildGraph and Run both go back to -10000.
void CDMBPlayCore::SetAudioVolume(long volume) {
    auto g = GetMediaEvent();
    if (!g) return;
    const HRESULT hr = g->PutVolume(volume);
    if (FAILED(hr)) TDmbLog("FAILED(hr=0x%x) in m_pBA->put_Volume((LONG)nVolume)\r\n", static_cast<unsigned>(hr));
}

void CDMBPlayCore::SetVolume(int gain) {
    auto g = GetMediaEvent();
    TDmbLog(">>>>>>>>>> CDMBPlayCore::SetVolume m_pSS=0x%x, nVolume=%d(0x%x)\r\n", g ? 1u : 0u, gain,
            static_cast<unsigned>(gain));
    if (!g) return;
    // Kept even if the call below fails, and applied by BuildGraph to the next graph. Without a
    // graph the new gain is dropped.
    m_nGain = gain;
    const HRESULT hr = g->SetVolumeFactor(gain);
    if (FAILED(hr)) TDmbLog("FAILED(hr=0x%x) in m_pSS->SetVolumeFactor(nGain)\r\n", static_cast<unsigned>(hr));
}

void CDMBPlayCore::DeliverVideo(const BYTE* bytes, DWORD count) {
    std::shared_ptr<wce::media::BroadcastGraph> g;
    {
        std::lock_guard lk(m_mu);
        // Data for the other mode is dropped. The mode is read under the same lock as the graph,
        // so the two match, and delivery itself runs outside the lock.
        if (m_nMode != 2) return;
        g = m_pGraph;
    }
    if (g) g->Deliver(bytes, count);
}

void CDMBPlayCore::DeliverAudio(const BYTE* bytes, DWORD count) {
    std::shared_ptr<wce::media::BroadcastGraph> g;
    {
        std::lock_guard lk(m_mu);
        if (m_nMode != 1) return;
        g = m_pGraph;
    }
    if (g) g->Deliver(bytes, count);
}

// Only mode 1 has a label; in mode 2 or without a graph the result is FALSE and the buffer is not
// written.
BOOL CDMBPlayCore::GetDLS(WCHAR* buffer128) {
    auto g = GetMediaEvent();
    return g && m_nMode == 1 && SUCCEEDED(g->GetDLS(buffer128));
}

BOOL CDMBPlayCore::GetSLS(BYTE* buffer) {
    auto g = GetMediaEvent();
    // The size passed is the constant, not the caller's, so the buffer must hold at least
    // kSlsBufferBytes.
    return g && m_nMode == 1 && SUCCEEDED(g->GetSLS(buffer, wce::media::kSlsBufferBytes));
}
