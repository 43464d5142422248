// CTelvistoAdv: the advertisement pictures of the storage card, the idle picture with its overlay per
// screen mode, and the channel-search animation thread.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/ui/EDC.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

// Where a screen mode shows its picture and which overlay it takes.
struct AdvLayout {
    RECT rcPicture;
    int nOverlay;  // slot 0 PIP, 1 NIP, 2 normal, 3 4:3, 4 Full, 5 trip NIP
};
AdvLayout AdvLayoutFor(int screenSize, BOOL tripView);
// The animation square of a screen mode (x, y, width, height); false for an unknown mode.
bool AdvAniSquare(int screenSize, RECT* square);
// Inserts a path before the first entry that compares greater without regard to case.
void InsertAdvPathSorted(std::vector<CString>* list, const CString& path);

class CTelvistoAdv {
public:
    CTelvistoAdv();
    virtual ~CTelvistoAdv();
    CTelvistoAdv(const CTelvistoAdv&) = delete;
    // Takes the other's list and choice (a document reset); the animation stops, the loaded
    // pictures stay.
    CTelvistoAdv& operator=(const CTelvistoAdv& other);

    // Lists the card's pictures (<card>\mapdata\waydata\*.png) and loads the six overlays.
    void Reload(HWND wnd);
    // Loads the ten animation frames.
    void LoadAniImage(HWND wnd);
    // Picks the next picture (the first pick after a reload keeps index 0).
    virtual void SetNextAdvImageInx();
    // Draws the picture (or the idle picture) and the mode's overlay; TRUE when a card picture was drawn.
    BOOL Draw(HDC dc, CEDC* idle);
    // Starts the search animation (stopping a running one first); 1.
    BOOL DrawSearchChnlThread();
    void StopDrawSearchChnl();
    // Empties the list.
    void Clear();
    // Lets go of the overlays and the animation frames, the animation stopped first (the player's
    // frame is gone); Reload and LoadAniImage make them again.
    void ReleaseImages();

    BOOL HasPictures() const { return m_nDrawAdvCount > 0; }
    const std::vector<CString>& Pictures() const { return m_arrAdv; }

    CEDC m_edcOverlay[6];
    volatile BOOL m_bOptionOpen = FALSE;
    BOOL m_bExistAdv = FALSE;
    BOOL m_bCardInserted = FALSE;
    std::atomic<BOOL> m_bDrawAni{FALSE};
    BOOL m_bThreadFlag = TRUE;
    std::atomic<BOOL> m_bThreadRun{FALSE};
    CEDC m_edcAni[10];
    std::vector<CString> m_arrAdv;
    int m_nDrawAdvCount = 0;
    HWND m_hScreenWnd = nullptr;
    // Whether the screen window is being dragged (set by the screen window).
    volatile BOOL m_bDragging = FALSE;
    int m_nAdvInx = 0;
    BOOL m_bKeepFirst = FALSE;
    // The card folder's name; empty: the document's.
    CString m_strCardFolder;

private:
    void ThreadSearchChnlAnimation();
    void StopThread(bool sleepFirst);
    std::unique_ptr<std::thread> m_pThread;
};
