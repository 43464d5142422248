// CFileBrowser: the players' full-screen browser: the folders and files of the storage cards on
// the left with check boxes, the play list on the right, and the buttons that copy, delete, move
// and play entries. Each player configures it (FileBrowserConfig) and lends it its main frame
// (IFileBrowserHost).
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/FileEnum.h"
#include "common/ui/UBtn.h"
#include "common/ui/UListCtrl.h"
#include "platform/afx/afxwin.h"
#include "players/common/BrowserConfig.h"

#define FB_TIMER_CHANGE 4130

class CFileBrowser : public CWnd {
public:
    CFileBrowser(IFileBrowserHost* host, const FileBrowserConfig& config);
    ~CFileBrowser() override;

    // Creates the window: a visible child of `parent` covering rect.
    BOOL Create(CWnd* parent, const RECT& rect, UINT id);

    // ---- folders (left pane) ----
    CString GetCurrentPath() const;
    static BOOL PathExists(LPCWSTR path);
    static BOOL HasEntries(LPCWSTR folder);
    BOOL CurFolderHasEntries() const;
    int ReadFolder(const CString& path);
    void RefreshFolder();
    void RefreshFolderList();
    void EnterFolder();
    int GoUp();
    void OnFolderActivate();

    // ---- the play list (right pane) ----
    void RefreshPlayList();
    void FillPlayList() { RefreshPlayList(); }
    void MovePlayListRowUp();
    void MovePlayListRowDown();
    int MovePlayListItemUp() { MovePlayListRowUp(); return 1; }
    int MovePlayListItemDown() { MovePlayListRowDown(); return 1; }
    void MarkPlayListItem(int row);
    void AddCheckedToPlayList();
    int DeleteCheckedItems();
    void TogglePlayListChecks();

    // ---- keys, focus, clock ----
    // Every key-down while the browser is open: the remote keys (when the configuration says so),
    // then OnKey.
    void HandleKey(UINT vk);
    // Enter, the arrows and the focus map; 1 when the key moved the focus.
    int OnKey(UINT vk);
    int RestoreFocus();
    void DrawClock();

    // What tests and the frames read.
    const std::vector<CString>& Stack() const { return m_stack; }
    CUListCtrl& FolderList() { return m_listFolder; }
    CUListCtrl& PlayListView() { return m_listPlay; }
    const CEFileList& Entries() const { return m_entries; }
    UINT FocusedId() const { return m_nFocusedId; }
    BOOL DeleteCancelled() const { return m_bDeleteCancelled; }
    const CString& InfoText() const { return m_strInfo; }
    const CString& TitleText() const { return m_strTitle; }
    CUBtn& Button(UINT id) { return m_btn[id - IDC_FB_CLOSE]; }
    const FileBrowserConfig& Config() const { return m_cfg; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnButtonClicked(UINT id);
    afx_msg void OnButtonSetFocus(UINT id);
    afx_msg void OnFolderSelChange();
    afx_msg void OnFolderDblClk();
    afx_msg void OnFolderSetFocus();
    afx_msg void OnFolderKillFocus();
    afx_msg void OnPlayListSelChange();
    afx_msg void OnPlayListDblClk();
    afx_msg void OnPlayListSetFocus();
    afx_msg void OnPlayListKillFocus();
    DECLARE_MESSAGE_MAP()

private:
    void CreateBackground();
    void CreateButtons();
    void CreateLists();
    void SetupList(CUListCtrl& list, UINT id, const RECT& rc, bool numbered);
    void DrawLeftCounter();
    void DrawRightCounter();
    void DrawTitle();
    void DrawInfo();
    void DrawPaneTitle(bool playList, bool focused);
    void DrawText(const RECT& rc, const CString& text, int font, COLORREF colour, UINT format, CEDC* patch);
    void ToggleFolderChecks();
    void PostFrame(WPARAM cmd, LPARAM arg);
    void FocusControl(UINT id);
    const BrowserNav* NavOf(UINT id) const;
    int ShowPopUp(int type, const CString& text);
    bool IsFolderRow(int row) const;
    HFONT Font(int i) const { return m_pHost ? m_pHost->BrowserFont(i) : nullptr; }
    CEDC* Image(int i) const { return m_pHost ? m_pHost->BrowserImage(i) : nullptr; }
    CPlayList* PlayList() const { return m_pHost ? m_pHost->BrowserPlayList() : nullptr; }

    IFileBrowserHost* m_pHost;
    FileBrowserConfig m_cfg;
    CEDC m_edcBack;
    CEDC m_patchRightCount, m_patchTitle, m_patchInfo, m_patchClock;
    CEDC m_edcTitlePlay, m_edcTitlePlayFocus, m_edcTitleSd, m_edcTitleSdFocus;
    // Declared before the buttons, which point into them until they are destroyed.
    std::vector<std::unique_ptr<CEDC>> m_buttonImages;
    CUBtn m_btn[13];
    CUListCtrl m_listFolder, m_listPlay;
    std::vector<CString> m_stack;
    CString m_strCameFrom;
    CString m_strTitle;
    CString m_strInfo;
    CEFileList m_entries;
    int m_nEntries = 0;
    BOOL m_bSelectAllLeft = FALSE, m_bSelectAllRight = FALSE;
    UINT m_nFocusedId = 0;
    HANDLE m_hChange = nullptr;
    BOOL m_bDeleteCancelled = FALSE;
    std::vector<BrowserNav> m_nav;
};
