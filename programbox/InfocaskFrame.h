// CInfocaskFrame: the program box's full-screen window "Infocask" / "Gamedeck": three tabs of
// entries in a five-row list, the picture and scrolling description of the selected entry, the
// command buttons, the focus ring of the keys and the status bar, all drawn over one back buffer.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "common/ui/UIndicator.h"
#include "common/ui/UListCtrl.h"
#include "platform/afx/afxwin.h"
#include "programbox/BoxCatalog.h"

class CInfocaskFrame : public CFrameWnd {
public:
    CInfocaskFrame();
    ~CInfocaskFrame() override;

    // ---- for the pop-ups and tests ----
    int CurrentTab() const { return m_wndType; }
    int FocusIndex() const { return m_nFocus; }
    DWORD InitInfoOff() const { return m_dwInitInfoOff; }
    void SetInitInfoOff(DWORD v) { m_dwInitInfoOff = v; }
    void WriteInitInfoOff();
    box::CBoxCatalog& Catalog() { return m_catalog; }
    CUListCtrl* List() { return &m_list; }

    // The box's message pop-up: TRUE when it ended with "확인".
    BOOL ShowMessage(LPCWSTR text, int type, int windowed);
    BOOL ShowWaitCursor(int show);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnButton(UINT id);
    afx_msg void OnListSelChange();
    afx_msg void OnListDblClk();
    afx_msg LRESULT OnShowGames(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeviceChangeMsg(WPARAM wParam, LPARAM lParam);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    DECLARE_MESSAGE_MAP()

private:
    // ---- screen (InfocaskScreen.cpp) ----
    void BuildBackground();
    void CreateControls();
    void CreateTabButtons();
    void DrawListTitle(BOOL focused);
    void DrawInfoLine();
    void ShowSelectedPicture();
    void UpdateDeleteButton();
    void CopyToWindow(const RECT& rc);
    void ReleaseDrawing();
    CUBtn* Button(UINT id);

    // ---- entries (InfocaskEntries.cpp) ----
    void ShowTab(int armNotice);
    void StartSelected();
    void StartProgramEntry(int index);
    void StartGameEntry(int index);
    void MoveEntry(int direction);
    void DeleteSelectedEntry();
    void ShowNoGamePopup();
    void ReadInitInfoOff();

    // ---- keys (InfocaskKeys.cpp) ----
    void ApplyFocus(int index);

    // ---- scroller (InfocaskScroller.cpp) ----
    void PrepareScroller();
    void StartScroller();
    void StopScroller();
    void ScrollStep();
    void SetDescription(const std::u16string& text);

    box::CBoxCatalog m_catalog;
    int m_wndType = 0;
    int m_nFocus = -1;
    int m_bActive = 1;
    DWORD m_dwVolume = 16;
    DWORD m_dwHeadsetVolume = 10;
    int m_nMute = 0;
    DWORD m_dwInitInfoOff = 0;

    CEDC m_edcBack;
    CEDC m_edcSel, m_edcSelDisabled;
    CEDC m_edcTitleNor, m_edcTitleFocus, m_edcTitleBack;
    CEDC m_edcCounterBack, m_edcDescBack, m_edcInfoBack;
    CEDC m_edcIdleBox, m_edcIdleGame, m_edcPicture;
    CEDC m_edcCardMark;
    CEDC m_edcTabPress, m_edcTabFocus, m_edcBottomPress, m_edcBottomFocus;
    HFONT m_hFont1 = nullptr, m_hFont2 = nullptr, m_hFont3 = nullptr;
    std::unique_ptr<CUBtn> m_btn[11];  // ids 1001-1011 (1005, the list, unused)
    CUListCtrl m_list;
    CUIndicator m_indicator;

    // Wait cursor.
    HMODULE m_hSpinres = nullptr;
    HCURSOR m_hWaitCursor = nullptr;
    HCURSOR m_hPrevCursor = nullptr;

    // Scroller.
    std::recursive_mutex m_drawLock;  // the back buffer, shared by the window thread and the scroller
    std::thread m_scroller;
    std::atomic<int> m_bRun{0};
    std::atomic<int> m_bScroll{1};
    std::u16string m_strDesc;
    int m_nScrollOffset = 0;
    int m_nPause = 0;
    CEDC m_edcStrip, m_edcStripBack;
};
