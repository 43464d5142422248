// CSMediaPlayer: opening, controls, volume, sections and the kit's events (see CSMediaPlayer.h).
#include "players/engine/CSMediaPlayer.h"

#include <algorithm>

#include "platform/core/debug.h"
#include "platform/core/process.h"
#include "platform/windowing/winuser.h"

// Plays one media file at a time through the kit's player, video and audio interfaces, and keeps
// play state, volume level and A-B section beside them. Open obtains the interfaces and starts
// playback; the kit answers with events posted to a hidden window, and OnKitEvent turns them into
// play state, the owner's progress timer and its notices. The factory and the current player are
// process globals, taken over by each player whose kit starts. Set the owner window before Open,
// since timer and notices go there.
ICSRMediaFactory* g_pPlaycoreFactory = nullptr;
CSMediaPlayer* g_pPlaycoreCurrent = nullptr;

// Indexed by level, 0 to 20. Both halves of a word are equal; level 1 already stands at 0x9265,
// and later steps add about 0x5C5.
const DWORD CSMediaPlayer::s_VolTable[21] = {
    0x00000000, 0x92659265, 0x982A982A, 0x9DEE9DEE, 0xA3B3A3B3, 0xA978A978, 0xAF3DAF3D,
    0xB501B501, 0xBAC6BAC6, 0xC08BC08B, 0xC650C650, 0xCC14CC14, 0xD1D9D1D9, 0xD79ED79E,
    0xDD63DD63, 0xE327E327, 0xE8ECE8EC, 0xEEB1EEB1, 0xF476F476, 0xFA3AFA3A, 0xFFFFFFFF,
};

namespace {
constexpr const char16_t* kHandlerClass = u"CPlaycoreHandler";

HINSTANCE LibraryInstance() { return reinterpret_cast<HINSTANCE>(GetModuleHandleW(u"Playcore.dll")); }
}  // namespace

CSMediaPlayer::CSMediaPlayer() {
    CoInitializeEx(nullptr, 0);
    ICSRMediaFactory* factory = nullptr;
    if (FAILED(CSRCreateMedia(&factory))) return;  // play state 0: every operation fails
    if (g_pPlaycoreFactory) g_pPlaycoreFactory->Release();
    g_pPlaycoreFactory = factory;
    m_ePlayState = PLAYSTATE_STOPPED;
    m_nVolLevel = 16;
    m_nMaxLevel = 20;
    // Set only once the factory exists, so SetVolume and the destructor can take a null table to
    // mean that the kit never started.
    m_pVolTable = s_VolTable;

    HINSTANCE inst = LibraryInstance();
    WNDCLASSW wc{};
    // The class is never unregistered, so a later player finds it here; registering the same name
    // again would fail.
    bool registered = GetClassInfoW(inst, kHandlerClass, &wc) != FALSE;
    if (!registered) {
        wc = WNDCLASSW{};
        wc.lpfnWndProc = PlaycoreHandlerProc;
        wc.hInstance = inst;
        wc.lpszClassName = kHandlerClass;
        registered = RegisterClassW(&wc) != 0;
    }
    if (registered)
        m_hEventWnd = CreateWindowExW(0, kHandlerClass, nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, inst,
                                      nullptr);
    g_pPlaycoreCurrent = this;
}

CSMediaPlayer::~CSMediaPlayer() {
    if (m_hEventWnd) DestroyWindow(m_hEventWnd);
    // A later player may hold the global by now, and clearing it then would cut that player off
    // from its events.
    if (g_pPlaycoreCurrent == this) g_pPlaycoreCurrent = nullptr;
    if (m_pVolTable && g_pPlaycoreFactory) {  // only a player that obtained the kit owns it
        g_pPlaycoreFactory->Release();
        g_pPlaycoreFactory = nullptr;
    }
    CoUninitialize();
    if (m_pKitAudio) m_pKitAudio->Release();
    if (m_pKitVideo) m_pKitVideo->Release();
    if (m_pKitPlayer) m_pKitPlayer->Release();
}

// The pointers must end up null, because Seek, GetCurTime and GetTotalTime read a null
// m_pKitPlayer as nothing open. m_lLastPos is kept.
void CSMediaPlayer::ReleaseKit() {
    PlayPause();
    if (m_pKitVideo) m_pKitVideo->Release();
    m_pKitVideo = nullptr;
    if (m_pKitPlayer) m_pKitPlayer->Release();
    m_pKitPlayer = nullptr;
    if (m_pKitAudio) m_pKitAudio->Release();
    m_pKitAudio = nullptr;
    m_dwLastKitState = 1;
    SetPlayState(PLAYSTATE_STOPPED);
}

// Returns 1 on success, 0 when the player cannot be set up, or the kit's negative HRESULT when it
// refuses the file. m_strCurFile changes only on success.
int CSMediaPlayer::Open(CString path) {
    if (!g_pPlaycoreFactory || m_ePlayState == PLAYSTATE_NOTREADY) return 0;
    if (m_pKitPlayer) ReleaseKit();
    if (FAILED(g_pPlaycoreFactory->CreatePlayer(&m_pKitPlayer))) return 0;
    ICSREvents* events = nullptr;
    // The chain stops at the first failure. Notification is set up before the file is opened, so
    // events raised by opening have a window to go to.
    bool ok = SUCCEEDED(m_pKitPlayer->QueryInterface(IID_ICSREvents, reinterpret_cast<void**>(&events))) &&
              SUCCEEDED(events->SetNotify(m_hEventWnd, WM_PLAYCORE_EVENT, 0)) &&
              SUCCEEDED(m_pKitPlayer->QueryInterface(IID_ICSRVideo, reinterpret_cast<void**>(&m_pKitVideo))) &&
              SUCCEEDED(m_pKitPlayer->QueryInterface(IID_ICSRAudio, reinterpret_cast<void**>(&m_pKitAudio))) &&
              SUCCEEDED(m_pKitVideo->SetWindow(m_hEventWnd));
    if (events) events->Release();
    if (!ok) return 0;
    m_pKitAudio->SetVolume(m_pVolTable[0]);  // every file starts silent; the owner raises it
    HRESULT hr = m_pKitPlayer->Open(path.GetString());
    if (FAILED(hr)) return static_cast<int>(hr);
    m_pKitPlayer->Play();
    SetPlayState(PLAYSTATE_PLAYING);
    m_strCurFile = path;
    return 1;
}

int CSMediaPlayer::Close() {
    // With the state already stopped, the PlayPause inside ReleaseKit returns at once, so the
    // owner's timer keeps running until SetNotifyProgress(0).
    SetPlayState(PLAYSTATE_STOPPED);
    ReleaseKit();
    return 1;
}

int CSMediaPlayer::PlayPause() {
    if (m_ePlayState == PLAYSTATE_STOPPED || m_ePlayState == PLAYSTATE_NOTREADY || !m_pKitPlayer) return 0;
    if (m_ePlayState == PLAYSTATE_PAUSED) {
        if (FAILED(m_pKitPlayer->Play())) return 0;
        m_ePlayState = PLAYSTATE_PLAYING;
        SetNotifyProgress(400);
        return 1;
    }
    if (FAILED(m_pKitPlayer->Pause())) return 0;
    m_ePlayState = PLAYSTATE_PAUSED;
    SetNotifyProgress(0);
    return 1;
}

// Clamps to 0 and the duration. The sum is 64-bit so that it cannot overflow a LONG: 4000 + 10000
// in a 6000 ms file becomes 6000.
int CSMediaPlayer::Skip(long long target) {
    if (m_ePlayState != PLAYSTATE_PLAYING && m_ePlayState != PLAYSTATE_PAUSED) return 0;
    long long total = GetTotalTime();
    if (target < 0) target = 0;
    if (target > total) target = total;
    Seek(static_cast<LONG>(target));
    return 1;
}

int CSMediaPlayer::SkipForward(LONG ms) {
    if (m_ePlayState != PLAYSTATE_PLAYING && m_ePlayState != PLAYSTATE_PAUSED) return 0;
    return Skip(static_cast<long long>(GetCurTime()) + ms);
}

int CSMediaPlayer::SkipBackward(LONG ms) {
    if (m_ePlayState != PLAYSTATE_PLAYING && m_ePlayState != PLAYSTATE_PAUSED) return 0;
    return Skip(static_cast<long long>(GetCurTime()) - ms);
}

int CSMediaPlayer::Seek(LONG ms) {
    if (!m_pKitPlayer) return 0;
    m_pKitPlayer->Seek(ms, ms / 1000);
    return 1;
}

// A negative kit position means none is known yet; the last good one is repeated, even if it came
// from the previous file.
LONG CSMediaPlayer::GetCurTime() {
    if (!m_pKitPlayer) return 0;
    LONG pos = m_pKitPlayer->GetPosition();
    if (pos >= 0) m_lLastPos = pos;
    return m_lLastPos;
}

LONG CSMediaPlayer::GetTotalTime() {
    if (!m_pKitPlayer) return 0;
    m_lTotalTime = m_pKitPlayer->GetDuration();
    return m_lTotalTime;
}

int CSMediaPlayer::SetMute(BOOL mute) {
    m_bSoundOn = !mute;
    SetVolume(m_nVolLevel);  // the word of the current level either way: the flag is only recorded
    return 1;
}

// The level is stored before the audio check, so it changes even when nothing is open and 0 is
// returned. 25 is stored as 20; -1 is refused.
int CSMediaPlayer::SetVolume(int level) {
    if (level < 0) return 0;
    m_nVolLevel = std::min(level, m_nMaxLevel);
    if (!m_pKitAudio || !m_pVolTable) return 0;
    NKDbgPrintfW(u"\33[1;32m[Audio] PLAYER_SetVolume m_nVolLevel : %d m_pVolTable :%x\r\n\33[0m", m_nVolLevel,
                 m_pVolTable[m_nVolLevel]);
    if (FAILED(m_pKitAudio->SetVolume(m_pVolTable[m_nVolLevel]))) {
        MessageBoxW(nullptr, u"SetVolume Fail!!", nullptr, MB_OK);
        return 0;
    }
    return 1;
}

int CSMediaPlayer::SetSectionRepeat(SECTIONREPEAT step) {
    switch (step) {
    case SECTION_A_MARKED:
        m_lSectionStart = GetCurTime();
        m_eSectionRepeat = SECTION_A_MARKED;
        break;
    case SECTION_REPEAT:
        m_lSectionEnd = GetCurTime();
        if (m_lSectionStart > m_lSectionEnd) std::swap(m_lSectionStart, m_lSectionEnd);
        // Equal marks at 2000 give 2000-3000. At 5500 of 6000 ms the end would be 6500, so the
        // section stays empty.
        if (m_lSectionStart == m_lSectionEnd) {
            m_lSectionEnd = m_lSectionStart + 1000;
            if (m_lSectionEnd >= GetTotalTime()) m_lSectionEnd = m_lSectionStart;
        }
        m_eSectionRepeat = SECTION_REPEAT;
        break;
    case SECTION_NONE:
        m_lSectionStart = m_lSectionEnd = 0;
        m_eSectionRepeat = SECTION_NONE;
        break;
    default:
        break;
    }
    return 1;
}

int CSMediaPlayer::SetPlayState(PLAYSTATE state) {
    m_ePlayState = state;
    return 1;
}

void CSMediaPlayer::OnKitEvent(const CSRMediaEvent& ev) {
    switch (ev.type) {
    case CSR_EVENT_END:
        // Closing comes first, so the owner finds the player stopped when it handles the notice.
        Close();
        PostMessageW(m_hOwner, WM_PLAYER_NOTIFY, 1, 0);
        break;
    case CSR_EVENT_STATE:
        if (ev.value == CSR_STATE_PAUSED) {
            // A paused event can arrive after ReleaseKit has dropped the interfaces; the state
            // then stays stopped.
            SetPlayState(m_pKitPlayer || m_pKitAudio ? PLAYSTATE_PAUSED : PLAYSTATE_STOPPED);
        } else if (ev.value == CSR_STATE_PLAYING) {
            // Open starts no timer, so a new file's progress timer begins with this event.
            SetNotifyProgress(400);
            SetPlayState(PLAYSTATE_PLAYING);
        }
        m_dwLastKitState = ev.value;
        break;
    case CSR_EVENT_DURATION:
        if (m_pKitPlayer) m_lTotalTime = m_pKitPlayer->GetDuration();
        break;
    case CSR_EVENT_ERROR:
        // A file that fails while playing must not stay "playing": stopped, and the owner is told.
        SetPlayState(PLAYSTATE_STOPPED);
        // The kit interfaces stay held after a failure; the next Open or Close releases them.
        PostMessageW(m_hOwner, WM_PLAYER_NOTIFY, 2, 0);
        break;
    default:
        break;
    }
}
