// Playcore's player interface, shared with the programs that load Playcore.dll: the abstract class
// CSBaseMediaPlayer (virtual methods in the order of its table), its enumerations, the message and
// timer it sends to the owner window, and the two exported C functions.
//
// Binding: LoadLibraryW(L"Playcore.dll") (installed in \ResidentFlash\Sonelle\, the folder the
// bare-name search looks in first for its user), GetProcAddressW(module, L"CreateMediaPlayer"),
// call it, SetOwnerWindow(frame) at once. Release: Close() unless stopped, delete (or
// DeleteMediaPlayer), FreeLibrary.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "platform/windowing/winuser.h"

// Play state (32-bit).
enum PLAYSTATE : DWORD {
    PLAYSTATE_NOTREADY = 0,  // the media kit could not be started
    PLAYSTATE_PLAYING = 1,
    PLAYSTATE_PAUSED = 2,
    PLAYSTATE_STOPPED = 3,  // ready, or closed
};
static_assert(sizeof(PLAYSTATE) == 4);

// A-B section state (32-bit).
enum SECTIONREPEAT : DWORD {
    SECTION_A_MARKED = 0,  // point A marked, waiting for B
    SECTION_REPEAT = 1,    // A-B set; the owner seeks back to A
    SECTION_NONE = 2,
};
static_assert(sizeof(SECTIONREPEAT) == 4);

// To the owner window: posted (1, 0) when a file has played to its end; (2, 0) when it failed while
// playing.
inline constexpr UINT WM_PLAYER_NOTIFY = 2124;
// The owner's progress timer (WM_TIMER wParam), every 400 ms while a file plays.
inline constexpr UINT_PTR PLAYER_PROGRESS_TIMER = 10000;

// Every method with a body is defined in this header, so the class's table and type information
// are in each program that includes it (the sanitizers check calls through the table against it)
// as well as in Playcore.dll, which exports them.
class CSBaseMediaPlayer {
public:
    CSBaseMediaPlayer() = default;
    CSBaseMediaPlayer(const CSBaseMediaPlayer& other) = default;
    CSBaseMediaPlayer& operator=(const CSBaseMediaPlayer& other) = default;
    virtual ~CSBaseMediaPlayer() = default;                        // 0

    virtual int Open(CString path) = 0;                            // 1
    virtual int Close() = 0;                                       // 2
    virtual int PlayPause() = 0;                                   // 3
    virtual int SkipForward(LONG ms) = 0;                          // 4
    virtual int SkipBackward(LONG ms) = 0;                         // 5
    virtual int Seek(LONG ms) = 0;                                 // 6
    virtual LONG GetCurTime() = 0;                                 // 7
    virtual LONG GetTotalTime() { return m_lTotalTime; }          // 8
    virtual BOOL IsMute() { return !m_bSoundOn; }                 // 9
    virtual int SetMute(BOOL mute) = 0;                            // 10
    virtual int SetVolume(int level) = 0;                          // 11
    virtual int GetVolumeLevel() { return m_nVolLevel; }          // 12
    virtual int SetSectionRepeat(SECTIONREPEAT step) = 0;          // 13
    virtual SECTIONREPEAT GetSectionRepeat() { return m_eSectionRepeat; }  // 14
    virtual int SetSectionStart(LONG ms) {                       // 15
        m_lSectionStart = ms;
        return 1;
    }
    virtual int SetSectionEnd(LONG ms) {                         // 16
        m_lSectionEnd = ms;
        return 1;
    }
    virtual LONG GetSectionStart() { return m_lSectionStart; }    // 17
    virtual LONG GetSectionEnd() { return m_lSectionEnd; }        // 18
    virtual PLAYSTATE GetPlayState() { return m_ePlayState; }     // 19
    virtual int SetPlayState(PLAYSTATE state) = 0;                 // 20
    virtual int SetOwnerWindow(HWND hwnd) {                      // 21
        m_hOwner = hwnd;
        return 1;
    }
    // Starts (every ms) or stops (0) the owner's timer 10000; the timer has no procedure, so the
    // owner's window procedure gets WM_TIMER 10000.
    virtual int SetNotifyProgress(unsigned ms) {                  // 22
        KillTimer(m_hOwner, PLAYER_PROGRESS_TIMER);
        if (ms == 0) return 1;
        m_uProgressInterval = ms;
        SetTimer(m_hOwner, PLAYER_PROGRESS_TIMER, ms, nullptr);
        return 1;
    }
    // The name after the last backslash; empty without one.
    virtual CString GetCurFile() {                                // 23
        int a = m_strCurFile.ReverseFind(u'\\');
        return a < 0 ? CString() : m_strCurFile.Mid(a + 1);
    }
    virtual CString GetCurFileFull() { return m_strCurFile; }     // 24
    // The folder holding the file ("\\" for a file at the top; empty without any backslash).
    virtual CString GetCurFolder() {                              // 25
        int a = m_strCurFile.ReverseFind(u'\\');
        if (a < 0) return CString();
        CString before = m_strCurFile.Left(a);
        int b = before.ReverseFind(u'\\');
        return b < 0 ? CString(u"\\") : before.Mid(b + 1);
    }
    virtual int ExtSetVolume(double) { return 1; }                // 26
    virtual double ExtGetVolume() { return 0.0; }                 // 27
    virtual int ExtGetData(void*) { return 1; }                   // 28
    virtual int ExtSetData(void*) { return 1; }                   // 29

protected:
    CString m_strCurFile;                          // full path of the file last opened successfully
    PLAYSTATE m_ePlayState = PLAYSTATE_NOTREADY;   // 0 until the kit is there
    BOOL m_bSoundOn = TRUE;                        // IsMute returns its negation
    int m_nVolLevel = 16;                          // 0-20
    SECTIONREPEAT m_eSectionRepeat = SECTION_NONE;
    LONG m_lTotalTime = 0;                         // ms
    LONG m_lSectionStart = 0;                      // point A, ms
    LONG m_lSectionEnd = 0;                        // point B, ms
    HWND m_hOwner = nullptr;                       // receives the progress timer and WM_PLAYER_NOTIFY
    unsigned m_uProgressInterval = 800;            // ms, last given to SetNotifyProgress
};

// Exported C functions (looked up by name).
extern "C" CSBaseMediaPlayer* CreateMediaPlayer();
extern "C" int DeleteMediaPlayer(CSBaseMediaPlayer* player);
using PFN_CreateMediaPlayer = CSBaseMediaPlayer* (*)();
using PFN_DeleteMediaPlayer = int (*)(CSBaseMediaPlayer*);
