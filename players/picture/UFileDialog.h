// CUFileDialog: the full-screen folder browser (template 131, "FileDialog"): walks the storage
// folders, lists folders and the files of its filter, and returns the chosen file with the records
// of its folder; follows cards going in and out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/FileEnum.h"
#include "common/ui/KeyMap.h"
#include "common/ui/PtrList.h"
#include "common/ui/UBtn.h"
#include "common/ui/UListCtrl.h"
#include "platform/afx/afxwin.h"
#include "players/picture/TopBar.h"

#define IDC_FD_CLOSE 300
#define IDC_FD_UP 301
#define IDC_FD_PAGEUP 302
#define IDC_FD_PAGEDOWN 303
#define IDC_FD_PLAY 304
#define IDC_FD_LIST 350
#define TIMER_FD_CHANGE 4130
#define TIMER_FD_CLOCK 4140

class CUFileDialog : public CDialog {
    DECLARE_DYNAMIC(CUFileDialog)
public:
    explicit CUFileDialog(CWnd* parent = nullptr);
    ~CUFileDialog() override;

    // The folder and name to start from (an empty folder starts at the root).
    void SetStartPath(const CString& folder, const CString& name);
    // The caller's list that receives the chosen folder's file records (560-byte copies).
    void SetResultList(CEPList* list) {
        m_pResultList = list;
        m_bHasResultList = list != nullptr;
    }
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The current folder ("\" + each part + "\").
    CString CurrentFolder() const;
    // Lists the current folder into the list control; draws the counter, path and information.
    void ListFolder(BOOL show);
    // Scans the current folder into m_entries (type codes in the attribute words); the count.
    int ScanEntries();
    void GoUp();
    void EnterFolder(const CString& name);
    void Choose();
    void DrawCounter(BOOL show);
    void DrawPath(BOOL show);
    void DrawInfo(BOOL show);
    void ResetToRoot();

    int m_nFilterMode = 3;
    BOOL m_bFolderSelectable = FALSE;
    CEPList* m_pResultList = nullptr;
    BOOL m_bHasResultList = FALSE;
    std::vector<std::u16string> m_pathParts;
    std::u16string m_displayPath;
    CString m_strFileName, m_strChosenFolder, m_strChosenPath;
    CEFileList m_entries;
    int m_nFocus = 5;  // 0-4 a button (id - 300), 5 the list
    CUBtn m_btn[5];
    CUListCtrl m_list;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnButton(UINT id);
    afx_msg void OnBtnSetFocus(UINT id);
    afx_msg void OnListSelChange();
    afx_msg void OnListActivate();
    afx_msg void OnListSetFocus();
    afx_msg void OnListKillFocus();
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateControls();
    void DrawTab(BOOL selected, BOOL show);
    void FocusIndex(int index);
    void ToWindow(const RECT& rc);
    const WIN32_FIND_DATA* SelectedEntry() const;
    CEDC m_edcBack, m_edcClean;  // the composed screen, and it without texts
    CEDC m_edcTab, m_edcTabSel, m_edcPress, m_edcFocusBg, m_edcSel, m_edcSelOff, m_edcFolderIcon;
    std::vector<std::unique_ptr<CEDC>> m_btnImages;
    HFONT m_hFont14 = nullptr, m_hFont18 = nullptr;
    CTopBar m_topBar;
    CEKeyMap m_arrowMap, m_ringMap;
    HANDLE m_hChangeNotify = nullptr;
};
