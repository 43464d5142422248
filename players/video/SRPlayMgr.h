// CSRPlayMgr: the video player's one access to the media kit. It inspects each file and refuses
// oversized and refused kinds, opens it and waits until the kit is ready, places the video window
// and the displayed picture for the screen modes, converts volume levels to the kit's words, reads
// positions with retries, and turns the kit's event records into a code the frame asks for.
#pragma once

#include "platform/afx/afxwin.h"
#include "platform/core/cstring.h"
#include "platform/media/csrmedia.h"
#include "players/video/MovaraDefs.h"

class CSRPlayMgr {
public:
    // The kit's factory entry; tests hand in a fake kit. Set before a manager is constructed.
    using CreateMediaFn = HRESULT (*)(ICSRMediaFactory** factory);
    static void SetCreateMedia(CreateMediaFn fn);
    // The pause between polls and retries (tests shorten it); ms.
    static void SetSleep(void (*fn)(DWORD ms));

    // Starts COM and the kit's factory; the process ends with code 1 when either fails.
    CSRPlayMgr();
    ~CSRPlayMgr();
    CSRPlayMgr(const CSRPlayMgr&) = delete;
    CSRPlayMgr& operator=(const CSRPlayMgr&) = delete;

    void SetWindows(HWND screen, HWND owner);
    // S_OK, 1 (no player could be made), E_FAIL (does not open, refused kind, not ready in time) or
    // E_ACCESSDENIED (larger than 720 x 480 or 345600 pixels).
    HRESULT Open(LPCWSTR path);
    HRESULT Run();
    HRESULT Pause();
    int Stop();
    int ReleaseMedia();

    int GetPos();      // seconds; 0 when unknown after the retries
    LONG GetPos2();    // milliseconds, likewise
    int GetDuration(); // seconds; 0 when unknown
    BOOL Seek(int seconds);
    void SetVolume(int level);
    void SetShowVideoWindow(BOOL show);
    int SetVideoWindowSize(int x, int y, int width, int height, int mode);

    HWND GetVideoWnd() const { return m_wndVideo.m_hWnd; }
    void GetVideoRect(int* x, int* y, int* w, int* h) const;
    void GetVideoRectEx(RECT* rc) const;
    void GetMovieSize(int* w, int* h) const;
    // WM_KIT_EVENT: records the code of a record the kit posted from this process, and hands the
    // record back to the kit. Returns 0.
    LRESULT OnMediaEvent(WPARAM wParam);
    // The last recorded event code, cleared by reading.
    int GetLastEvent();

    // The kit's volume word of a level (bounded to 0-20): 0, else both halves
    // round(37477 + (level - 1) * 28058 / 19).
    static DWORD VolumeWord(int level);

    const CString& File() const { return m_strFile; }
    const CString& MimeType() const { return m_strMime; }
    bool HasPlayer() const { return m_pPlayer != nullptr; }
    int Mode() const { return m_nMode; }

    CWnd m_wndVideo;
    COLORREF m_clrKey = SCREEN_COLORKEY;

private:
    BOOL CreatePlayer();
    HRESULT InspectFile(LPCWSTR path);
    void ClosePlayer();
    LONG ReadTime(bool position);

    HWND m_hScreen = nullptr;
    HWND m_hOwner = nullptr;
    ICSRMediaFactory* m_pFactory = nullptr;
    ICSRPlayer* m_pPlayer = nullptr;
    ICSRVideo* m_pVideo = nullptr;
    ICSRAudio* m_pAudio = nullptr;
    int m_nLastEvent = 0;
    CString m_strFile;
    HANDLE m_hInspectEvent = nullptr;
    CString m_strMime;
    int m_nContentWidth = 0, m_nContentHeight = 0;
    int m_nVideoX = 0, m_nVideoY = 0, m_nVideoWidth = 0, m_nVideoHeight = 0;
    int m_nMode = 0;
};
