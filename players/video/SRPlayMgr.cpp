// CSRPlayMgr: inspection, opening and the readiness poll, placement, volume words, positions and
// events over the media kit.
#include "players/video/SRPlayMgr.h"

#include <cmath>

#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/media/aspect.h"
#include "platform/windowing/winuser.h"
#include "players/video/PlayLogic.h"

namespace {
// Plays one video file at a time through the media kit's COM interfaces. The constructor gets the
// factory, Open builds a player, inspects the file and waits until it is paused and ready, and Run
// then starts it. SetWindows has to come before Open, because the player's notifications and the
// video window hang on the owner window. ClosePlayer drops everything tied to the file but keeps
// the factory for the next Open. These two function pointers are shared by all managers and can be
// replaced through the setters.
CSRPlayMgr::CreateMediaFn g_createMedia = &CSRCreateMedia;
void (*g_sleep)(DWORD) = [](DWORD ms) { ::Sleep(ms); };

// 800 polls of 10 ms give a file about 8 seconds to become ready.
constexpr int kReadyPolls = 800;
constexpr DWORD kReadyPollMs = 10;
constexpr int kTimeRetries = 10;
constexpr DWORD kTimeRetryMs = 50;
constexpr DWORD kInspectMs = 8000;

// Clearing the pointer makes a second release harmless, which the repeated closing paths rely on.
template <class T>
void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// A 4-byte integer field; a field that cannot be read, or is not 4 bytes, gives 0.
int IntField(ICSRCaps* caps, LPCWSTR name) {
    // The first call, without a buffer, asks only for the size; the second reads, and its size is
    // checked again before the value is used.
    DWORD type = 0, size = 0;
    if (FAILED(caps->GetField(name, &type, nullptr, &size)) || size != 4) return 0;
    std::int32_t v = 0;
    DWORD got = size;
    if (FAILED(caps->GetField(name, &type, &v, &got)) || got != 4) return 0;
    return v;
}

CString StringField(ICSRCaps* caps, LPCWSTR name) {
    DWORD type = 0, size = 0;
    if (FAILED(caps->GetField(name, &type, nullptr, &size)) || size < 2 || size > 4096) return CString();
    CString s;
    // An odd last byte is dropped, so the size passed on never exceeds the buffer. 22 bytes give
    // 11 characters, the last of them set to the terminator that ReleaseBuffer measures by.
    const int chars = static_cast<int>(size / 2);
    LPWSTR buf = s.GetBuffer(chars);
    DWORD got = static_cast<DWORD>(chars) * 2;
    HRESULT hr = caps->GetField(name, &type, buf, &got);
    buf[chars - 1] = 0;  // bounded, whatever the kit wrote
    s.ReleaseBuffer();
    return SUCCEEDED(hr) ? s : CString();
}
}  // namespace

// Null restores the default. The constructor reads this pointer, so a replacement must be set
// before the manager is created.
void CSRPlayMgr::SetCreateMedia(CreateMediaFn fn) { g_createMedia = fn ? fn : &CSRCreateMedia; }
void CSRPlayMgr::SetSleep(void (*fn)(DWORD)) {
    g_sleep = fn ? fn : [](DWORD ms) { ::Sleep(ms); };
}

CSRPlayMgr::CSRPlayMgr() {
    // Fails if the thread already joined COM as a single-threaded apartment; the whole process
    // then ends, as it does without a factory.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        NKDbgPrintfW(u"CoInitialize Failed!\r\n");
        ExitProcess(1);
    }
    if (FAILED(g_createMedia(&m_pFactory)) || !m_pFactory) {
        NKDbgPrintfW(u"[CSRPlayMgr] CSRCreateMedia Failed!\r\n");
        ExitProcess(1);
    }
    // Auto-reset and initially unsignalled; every inspection shares it.
    m_hInspectEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CSRPlayMgr::~CSRPlayMgr() {
    if (m_hInspectEvent) CloseHandle(m_hInspectEvent);
    m_hInspectEvent = nullptr;
    // The COM interfaces must be released before CoUninitialize.
    ReleaseMedia();
    CoUninitialize();
}

void CSRPlayMgr::SetWindows(HWND screen, HWND owner) {
    m_hScreen = screen;
    m_hOwner = owner;
}

// A failure part way leaves what was already obtained in the members; the next ClosePlayer
// releases it.
BOOL CSRPlayMgr::CreatePlayer() {
    if (!m_pFactory || FAILED(m_pFactory->CreatePlayer(&m_pPlayer)) || !m_pPlayer) return FALSE;
    ICSREvents* events = nullptr;
    if (FAILED(m_pPlayer->QueryInterface(IID_ICSREvents, reinterpret_cast<void**>(&events))) || !events) return FALSE;
    if (FAILED(events->SetNotify(m_hOwner, WM_KIT_EVENT, 0)) ||
        FAILED(m_pPlayer->QueryInterface(IID_ICSRVideo, reinterpret_cast<void**>(&m_pVideo))) || !m_pVideo) {
        Release(events);
        return FALSE;
    }
    if (!m_wndVideo.m_hWnd && m_hOwner) {
        m_wndVideo.CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hOwner,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDW_VIDEO)));
    }
    // The kit never paints this window; it lies under the screen window, which paints the colour key
    // and the captions over the picture and takes the taps.
    if (m_wndVideo.m_hWnd)
        ::SetWindowPos(m_wndVideo.m_hWnd, HWND_BOTTOM, 23, 64, 398, 285, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    m_pVideo->SetWindow(m_wndVideo.m_hWnd);
    // Audio is optional: the result is not checked, and SetVolume does nothing without it.
    m_pPlayer->QueryInterface(IID_ICSRAudio, reinterpret_cast<void**>(&m_pAudio));
    Release(events);
    return TRUE;
}

// Success leaves the file paused. The 1 returned without a player is a success code to FAILED, so
// compare with S_OK.
HRESULT CSRPlayMgr::Open(LPCWSTR path) {
    if (m_pPlayer) ClosePlayer();
    if (!CreatePlayer()) return 1;
    m_strFile = path;
    HRESULT hr = InspectFile(path);
    // Only these two codes reject the file. Any other inspection error falls through, and the
    // player's own Open decides.
    if (hr == E_FAIL || hr == E_ACCESSDENIED) return hr;
    if (m_pVideo) m_pVideo->SetForceAspectRatio(FALSE);
    if (FAILED(m_pPlayer->Open(path))) return E_FAIL;
    int polls = 0;
    while (m_pPlayer->GetState() != CSR_STATE_PAUSED) {
        g_sleep(kReadyPollMs);
        if (++polls >= kReadyPolls) return E_FAIL;
    }
    LONG w = 0, h = 0;
    // The player's reported size replaces the inspected one, which stays if this call fails.
    if (m_pVideo && SUCCEEDED(m_pVideo->GetVideoSize(&w, &h))) {
        m_nContentWidth = w;
        m_nContentHeight = h;
    }
    if (m_hScreen) ::InvalidateRect(m_hScreen, nullptr, TRUE);
    return S_OK;
}

HRESULT CSRPlayMgr::InspectFile(LPCWSTR path) {
    ICSRInspector* inspector = nullptr;
    ICSRStream* stream = nullptr;
    ICSRCaps* caps = nullptr;
    // Every return below goes through here, so the three interfaces are released on each path, in
    // reverse order of acquiring them.
    auto done = [&](HRESULT hr) {
        Release(caps);
        Release(stream);
        Release(inspector);
        return hr;
    };
    HRESULT hr = m_pFactory->CreateInspector(&inspector);
    // A call that succeeds but yields no pointer is turned into E_FAIL.
    if (FAILED(hr) || !inspector) return done(FAILED(hr) ? hr : E_FAIL);
    hr = inspector->QueryInterface(IID_ICSRStream, reinterpret_cast<void**>(&stream));
    if (FAILED(hr) || !stream) return done(FAILED(hr) ? hr : E_FAIL);
    if (FAILED(hr = inspector->Open(path, 1))) return done(hr);
    hr = inspector->Wait(kInspectMs, m_hInspectEvent);
    // Clears a signal left over from this file, so the next inspection's wait cannot end on it.
    ResetEvent(m_hInspectEvent);
    if (FAILED(hr)) return done(hr);

    // Cleared first, so a file without video caps keeps an empty type and is refused below.
    m_strMime.Empty();
    int mpegVersion = 0;
    m_nContentWidth = m_nContentHeight = 0;
    if (SUCCEEDED(stream->GetCaps(CSR_CAPS_VIDEO, &caps)) && caps) {
        m_strMime = StringField(caps, u"mimetype");
        mpegVersion = IntField(caps, u"mpegversion");
        m_nContentWidth = IntField(caps, u"width");
        m_nContentHeight = IntField(caps, u"height");
    }
    // 64-bit so the product of two arbitrary 32-bit fields cannot overflow. Exactly 720 x 480 =
    // 345600 passes; anything larger gets E_ACCESSDENIED, ahead of the E_FAIL checks on the type.
    const long long w = m_nContentWidth, h = m_nContentHeight;
    if (w > 720 || h > 480 || w * h > 345600) return done(E_ACCESSDENIED);
    if (m_strMime.IsEmpty()) return done(E_FAIL);
    if (m_strMime.Find(u"divx") >= 0) return done(E_FAIL);
    // A missing version reads as 0 and passes; only 1 is refused.
    if (m_strMime.Find(u"mpeg") >= 0 && mpegVersion == 1) return done(E_FAIL);
    return done(S_OK);
}

// Works with no player open too. The window goes last, after the player that was given it has been
// released.
void CSRPlayMgr::ClosePlayer() {
    Release(m_pVideo);
    Release(m_pPlayer);
    Release(m_pAudio);
    m_strFile.Empty();
    m_strMime.Empty();
    m_nContentWidth = m_nContentHeight = 0;
    m_nVideoX = m_nVideoY = m_nVideoWidth = m_nVideoHeight = 0;
    if (m_wndVideo.m_hWnd) m_wndVideo.DestroyWindow();
}

HRESULT CSRPlayMgr::Run() { return m_pPlayer ? m_pPlayer->Play() : 1; }
HRESULT CSRPlayMgr::Pause() { return m_pPlayer ? m_pPlayer->Pause() : 1; }

// Closes the file completely, so playing again needs Open, not just Run.
int CSRPlayMgr::Stop() {
    ClosePlayer();
    return 0;
}

// After this Open returns 1, since CreatePlayer needs the factory.
int CSRPlayMgr::ReleaseMedia() {
    ClosePlayer();
    Release(m_pFactory);
    return 0;
}

// An unknown position is retried up to 10 times, 50 ms apart, so the call can block for half a
// second; an unknown duration becomes 0 at once.
LONG CSRPlayMgr::ReadTime(bool position) {
    if (!m_pPlayer) return 0;
    LONG v = position ? m_pPlayer->GetPosition() : m_pPlayer->GetDuration();
    if (!position) return v == CSR_INVALID_TIME ? 0 : v;
    for (int i = 0; i < kTimeRetries && v == CSR_INVALID_TIME; ++i) {
        g_sleep(kTimeRetryMs);
        // Checked again in case the player was closed during the sleep.
        if (!m_pPlayer) return 0;
        v = m_pPlayer->GetPosition();
    }
    return v == CSR_INVALID_TIME ? 0 : v;
}

int CSRPlayMgr::GetPos() { return static_cast<int>(ReadTime(true) / 1000); }
LONG CSRPlayMgr::GetPos2() { return ReadTime(true); }
int CSRPlayMgr::GetDuration() { return static_cast<int>(ReadTime(false) / 1000); }

BOOL CSRPlayMgr::Seek(int seconds) {
    if (!m_pPlayer) return FALSE;
    return m_pPlayer->Seek(static_cast<LONG>(seconds) * 1000, seconds) >= 0 ? TRUE : FALSE;
}

DWORD CSRPlayMgr::VolumeWord(int level) {
    level = movara::ClampVolume(level);
    if (level == 0) return 0;
    // Levels 1 to 20 spread evenly over 37477 to 65535, the top of 16 bits; level 10 gives 50768.
    // Both halves of the word carry the same value.
    const DWORD half = static_cast<DWORD>(std::lround(37477.0 + (level - 1) * 28058.0 / 19.0));
    return half << 16 | half;
}

void CSRPlayMgr::SetVolume(int level) {
    if (m_pAudio) m_pAudio->SetVolume(VolumeWord(level));
}

void CSRPlayMgr::SetShowVideoWindow(BOOL show) {
    if (m_wndVideo.m_hWnd) m_wndVideo.ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (m_pVideo) m_pVideo->Expose();
}

// The window takes the rectangle passed in, while the remembered one depends on the mode: the full
// 800 x 480, the content fitted into it for SCREEN43, or an origin of (2, 2) with the given size.
// The SCREEN43 fit uses the content size, so a file must be open.
int CSRPlayMgr::SetVideoWindowSize(int x, int y, int width, int height, int mode) {
    if (m_wndVideo.m_hWnd) m_wndVideo.MoveWindow(x, y, width, height, TRUE);
    m_nMode = mode;
    if (m_pVideo) {
        m_pVideo->SetForceAspectRatio(mode == SCREEN43 ? TRUE : FALSE);
        m_pVideo->Expose();
    }
    if (mode == FULL_SCREEN) {
        m_nVideoX = m_nVideoY = 0;
        m_nVideoWidth = 800;
        m_nVideoHeight = 480;
    } else if (mode == SCREEN43) {
        const wce::media::VideoRect r = wce::media::FitAspect(m_nContentWidth, m_nContentHeight, 800, 480);
        m_nVideoX = r.x;
        m_nVideoY = r.y;
        m_nVideoWidth = r.width;
        m_nVideoHeight = r.height;
    } else {
        m_nVideoX = m_nVideoY = 2;
        m_nVideoWidth = width;
        m_nVideoHeight = height;
    }
    return 0;
}

void CSRPlayMgr::GetVideoRect(int* x, int* y, int* w, int* h) const {
    if (x) *x = m_nVideoX;
    if (y) *y = m_nVideoY;
    if (w) *w = m_nVideoWidth;
    if (h) *h = m_nVideoHeight;
}

// Right and bottom are exclusive: x 2 and width 398 give a right edge of 400.
void CSRPlayMgr::GetVideoRectEx(RECT* rc) const {
    if (!rc) return;
    *rc = RECT{m_nVideoX, m_nVideoY, m_nVideoX + m_nVideoWidth, m_nVideoY + m_nVideoHeight};
}

void CSRPlayMgr::GetMovieSize(int* w, int* h) const {
    if (w) *w = m_nContentWidth;
    if (h) *h = m_nContentHeight;
}

LRESULT CSRPlayMgr::OnMediaEvent(WPARAM wParam) {
    if (!wParam) return 0;
    // The record is a pointer: only the kit in this process can have posted a real one.
    if (wce::GetMessageSenderProcessId() != GetCurrentProcessId()) return 0;
    auto* record = reinterpret_cast<CSRMediaEvent*>(wParam);
    // The type is copied before FreeEvent gives the record back, after which it must not be
    // touched. Only the latest event is kept.
    if (m_pFactory) {
        m_nLastEvent = static_cast<int>(record->type);
        m_pFactory->FreeEvent(record);
    }
    return 0;
}

// Reading clears the event, so a second call returns 0 until another arrives.
int CSRPlayMgr::GetLastEvent() {
    int e = m_nLastEvent;
    m_nLastEvent = 0;
    return e;
}
