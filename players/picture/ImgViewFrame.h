// CImgViewFrame: the picture viewer's only window ("Photino", or "SlideShow" in slide-show mode),
// 800 x 480, with its three screens (album, full view, slide show), the picture list of the current
// folder, the settings, the screen buffers, the buttons and the thumbnail and slide-show threads.
//
// Its code is spread by concern: ImgViewFrame.cpp (creation, timers, activation, storage removal,
// exit), ImgViewFrameInput.cpp (keys, taps, commands, the dialogs, deleting), ImgViewFrameAlbum.cpp
// (the grid, its moves and animations, the thumbnail thread), ImgViewFrameView.cpp (the picture
// list, loading, fitting and the full view) and ImgViewFrameShow.cpp (the slide show).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/EImage.h"
#include "common/ui/EMarquee.h"
#include "common/ui/KeyMap.h"
#include "common/ui/PtrList.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"
#include "platform/core/sync.h"
#include "players/picture/PhotinoDefs.h"
#include "players/picture/PhotinoLogic.h"
#include "players/picture/Settings.h"
#include "players/picture/TopBar.h"

// The free physical memory a picture to be shown is measured against (GlobalMemoryStatus's
// dwAvailPhys); tests put a figure of their own here.
using PhotinoAvailPhys = DWORD (*)();
PhotinoAvailPhys& PhotinoMemoryHook();

class CImgViewFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CImgViewFrame)
public:
    CImgViewFrame();
    ~CImgViewFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // ---- the picture list, loading and fitting ----
    // Lists the pictures of a folder (sorted by name); when there are any they replace the list and
    // the saved picture becomes the selected one. Returns how many were found.
    int ScanPictureFolder(const CString& folder);
    // Loads folderName + name into the main picture; 1 when it may be shown (fitted and turned).
    BOOL OpenPicture(LPCWSTR name);
    void FitToScreen();
    void ApplyRotation();
    // Composes the main picture into the new-picture buffer and/or shows it (with the full view's
    // arrows and counter).
    void DrawPicture(BOOL compose, BOOL show);
    void DrawArrows(HDC dc);
    void DrawCounter(HDC dc);
    // The name of picture i, or NULL.
    LPCWSTR PictureName(int i) const;

    // ---- the album ----
    void RebuildArrays(BOOL thumbnails);
    void DrawPage(BOOL selection, BOOL show);
    void DrawCell(int picture, int cell, BOOL show);
    void DrawSelectionFrame(HDC dc);
    // 1 drawn, 0 left for the second pass, -1 failed.
    int LoadThumbnail(int picture, BOOL skipLarge);
    // The status word of a picture's thumbnail (0 when there is none).
    int ThumbStatus(int picture) const;
    // Carries out a move's selection, scroll and focus change.
    void ApplyMove(const photino::Move& move);
    void PageSlide(bool forward);
    void RowScroll(bool forward);
    photino::Album AlbumState() const;
    void StartThumbnailThread();
    void StopThumbnailThread();

    // ---- screens ----
    void OpenFullView();
    void StepPicture(int direction);
    void BackToAlbum(BOOL startThumbnails);
    void ShowControls(BOOL show);
    void DrawNoticeScreen();
    void StartSlideShow();
    // Ends the slide-show thread: resumed first when paused, then the gate, the flag and the wait.
    void StopSlideShowThread();

    // ---- commands ----
    void FocusButton(int index);
    void FocusGrid();
    void OpenFolderBrowser();
    void OpenOptions();
    void OnClickRemove();
    void StorageRemoved();
    void BeginWaitCursor();
    void EndWaitCursor();
    void CopyToWindow(int x, int y, int w, int h);
    static void Broadcast(UINT message, WPARAM wParam, LPARAM lParam);

    // ---- state ----
    std::atomic<int> m_nState{STATE_ALBUM};
    int m_nPreviousState = 0;
    PhotinoSettings m_settings;
    CEPList m_pictures;              // WIN32_FIND_DATA*, owned copies
    std::vector<int> m_order;        // always 0 .. count - 1
    std::vector<SIZE> m_dimensions;  // filled by the thumbnail loader
    std::atomic<int> m_nCount{0};
    std::atomic<int> m_nSelected{-1};
    std::atomic<int> m_nFirstOnPage{0};
    std::atomic<int> m_nShown{-1};
    int m_nFocus = kFocusGrid;  // 0-9 a button (id - 100), 10 the grid
    BOOL m_bPicturesAtStart = FALSE;
    std::atomic<bool> m_bModalOpen{false};
    BOOL m_bMemoryWarningShown = FALSE;
    BOOL m_bSkipResume = TRUE;
    int m_nArrowSprite = 0;
    DWORD m_dwRemoconType = 1;
    POINT m_ptPressed{0, 0};
    HANDLE m_hChangeNotify = nullptr;

    // ---- buffers, pictures, skin ----
    CEDC m_edcBack, m_edcOld, m_edcNew;
    CEDC m_edcBase;  // the album without cells and indicators
    CEImage m_image;
    CTopBar m_topBar;
    CEDC m_edcBlank, m_edcLoading, m_edcError;
    CEDC m_edcArrowLeft, m_edcArrowRight;
    CEDC m_edcPress, m_edcFocusBg;
    std::vector<std::unique_ptr<CEDC>> m_btnImages;
    HFONT m_hFont = nullptr;  // 16 pt, the frame's text
    CEKeyMap m_keyMap, m_ringMap;
    CUBtn m_btn[10];
    CEMarquee m_wndName, m_wndPage;

    // ---- threads ----
    // Composition into the shared buffers by the window and the thumbnail thread.
    CRITICAL_SECTION m_csDraw;
    HANDLE m_hThumbGate = nullptr;   // set: the thumbnail thread goes on
    HANDLE m_hShowGate = nullptr;    // set while a show runs and when threads are stopped
    std::atomic<bool> m_bThreadThumb{false};
    CWinThread* m_pThumbThread = nullptr;
    std::atomic<bool> m_bThreadEffect{false};
    CWinThread* m_pEffectThread = nullptr;
    int m_nMosaic[photino::kTiles] = {};

    // ---- the wait cursor ----
    HMODULE m_hCursorModule = nullptr;
    HCURSOR m_hWaitCursor = nullptr;
    HCURSOR m_hOldCursor = nullptr;
    bool m_bCursorTried = false;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnClose();
    afx_msg void OnLButtonDown(UINT flags, CPoint pt);
    afx_msg void OnLButtonUp(UINT flags, CPoint pt);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnButton(UINT id);
    afx_msg void OnBtnSetFocus(UINT id);
    afx_msg LRESULT OnMsgSlideShowStop(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void CreateAlbum();
    void LoadSkin();
    void ComposeBase();
    void MakePlaceholders();
    void CreateButtons();
    void CreateTextWindows();
    void BuildKeyMaps();
    void OnStorageTimer();
    void KeyDown(UINT vk);
    void KeyUp(UINT vk);
    void FreePictures();
    void FreeThumbnails();
    static UINT ThumbnailThread(LPVOID param);
    static UINT ThreadDrawEffect(LPVOID param);
    void RunSlideShow();
    void Transition(int limit, DWORD effect);
    BOOL WaitPeriods(int periods);
};

// The program-wide mode flag: set once before the frame exists.
extern BOOL g_bSlideShowMode;
