// CMainFrame: the update program's frame "VxUpdate": it loads the library, reads the options, shows
// the step windows and runs the update sequence on its own thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ipc/update_record.h"
#include "platform/afx/afxwin.h"
#include "update/app/UpdateContext.h"
#include "update/app/UpdateDecoder.h"
#include "update/app/UpdateOption.h"
#include "update/app/UpdateProgress.h"
#include "update/app/UpdateWnd.h"

// Results of the whole update.
inline constexpr int ERR_FILE = 16;
inline constexpr int ERR_SYS = 32;
// The package is not signed by a trusted key, or is not the package that was checked.
inline constexpr DWORD UPD_E_SIGNATURE = hu::update::DEC_E_SIGNATURE;
// The package is older than the installed system.
inline constexpr DWORD UPD_E_DOWNGRADE = 0x21200016;

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Creation: the first screen, the folders carried across the update, the options.
    void ShowStartWnd(BOOL valid);
    void ShowCurWnd();
    void FindRestoreFolder();
    DWORD ReadUpdateOption();

    // The update sequence, its end window and what it asks of the other programs and the card.
    int StartUpdateProcess();
    int UpdateProcess();
    void SetUpdateComplete(int status);
    BOOL CloseProgram(LPCWSTR title);
    void RequestAppClose();
    void UpdateFileDel();
    void DeleteUpdateFiles();
    void DeleteListedFiles();
    void SVDevice_ClearBitData();
    void WriteUpdateResult(int code);

    // Checks of the package on the card and the data backup around the format.
    BOOL UpdateFileCheck();
    DWORD CheckMainHeader_MicomUpdateMask();
    BOOL MicomFileCheck(char* buffer, BOOL mode);
    DWORD CRCCheckAPP();
    BOOL CheckVxRestoreFile();
    DWORD VxRestoreFileBackup();
    // backupWhole: this run made (or kept) a whole data backup and installed the new files: the backup
    // must then come back.
    DWORD VxRestoreFileRestore(bool backupWhole);
    // The package's signature over its digest; 0 or UPD_E_SIGNATURE.
    DWORD PackageSignatureCheck();
    // A package version (8-bit text of up to 260 bytes) against the installed system's
    // ("\ResidentFlash\VersionVx.txt"): 0, or UPD_E_DOWNGRADE for an older one unless the signed
    // options allow it.
    DWORD PackageVersionCheck(const char* version);
    // What the run took from the package's head before the package was checked (the firmware to
    // write, the version text) is what the checked package's head says.
    bool HeaderAsChecked(const hu::update::UpdateMainHeader& checked) const;

    // The progress bar's pacing thread.
    int BeginThreadProgress();
    void EndThreadProgress();
    int UpdateProgressBar();

    std::unique_ptr<char[]> m_pszSYSVer;
    std::unique_ptr<char[]> m_pszDatFileVer;
    HANDLE m_hProgressThread = nullptr;
    hu::update::UpdateOption m_sOption{};
    UINT m_nCurWnd = 0;
    hu::update::UpdateContext m_ctx;
    hu::update::ProgressState m_progress{m_ctx.m_nProgress};
    CEUpdateStartWnd m_wndStart;
    CEUpdateDataErrWnd m_wndDataErr;
    CEUpdateContinueWnd m_wndContinue;
    CEUpdateDoneWnd m_wndDone;
    CEUpdateFailedWnd m_wndFailed;
    std::vector<std::u16string> m_arrRestoreFolder;
    HMODULE m_hUpdateDll = nullptr;
    BOOL m_bUpdateMicom = FALSE;
    WCHAR m_szMicomFile[MAX_PATH] = {};
    std::uint32_t m_nMicomSize = 0;
    std::optional<hu::update::UpdateMainHeader> m_sSetupHeader;  // the head read at the update's set-up
    // The signature file of the package checked, recorded as the installed package after the update.
    std::optional<hu::ipc::PackageSignature> m_packageSig;
    bool m_bRunning = false;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnPaint();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg LRESULT OnCtrlNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateStart(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    bool FromThisProcess() const;
};
