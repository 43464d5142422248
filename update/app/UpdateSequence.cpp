// CMainFrame's update sequence: lock, checks, the card backups, the format, the application files,
// the firmware, the OS image and the version, then the end steps that always run.
#include <cstdio>
#include <string>

#include "common/ipc/messages.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/stdio_dev.h"
#include "platform/core/sysinfo.h"
#include "platform/core/clock.h"
#include "platform/core/threads.h"
#include "platform/devices/ioctl.h"
#include "update/app/MainFrame.h"
#include "update/app/OSUpdate.h"
#include "update/app/UpdateApp.h"
#include "update/app/UpdateDecoder.h"
#include "update/app/UpdateDoc.h"
#include "update/app/UpdateFiles.h"

using namespace hu::update;

namespace {
// Runs a whole update from the main frame and cleans up after it, whatever the outcome. A failure
// does not return early: it sets a status that the later stages test, and the end steps run
// regardless. The first error code goes to the result file, while the returned status picks the
// closing screen in SetUpdateComplete. The order is fixed: checks, backups, format, restore,
// firmware and OS, then the version. A second thread draws the bar from m_progress between
// BeginThreadProgress and EndThreadProgress.
constexpr DWORD IOCTL_SVD_GET_BIT_DATA_QUERY = 0xA0002850;
constexpr DWORD IOCTL_SVD_CLEAR_BIT_DATA_CODE = 0xA0002854;
}  // namespace

int CMainFrame::StartUpdateProcess() {
    m_nCurWnd = IDW_UPDATE_CONTINUE;
    m_wndContinue.CreateStep(u"UpdateContinueWnd", this, IDW_UPDATE_CONTINUE);
    m_wndContinue.Init(nullptr, IDB_BACKGROUND);
    if (m_wndStart.IsWindow()) m_wndStart.DestroyWindow();
    m_wndContinue.ShowWindow(SW_SHOW);
    m_wndContinue.SetForegroundWindow();
    Invalidate();
    // Paints at once, because UpdateProcess below occupies this same thread until the update is
    // over.
    UpdateWindow();
    // Built hidden before the update starts. SetUpdateComplete shows it on success and destroys it
    // on failure; if it does not exist by then, success shows no new screen.
    m_wndDone.CreateStep(u"UpdateDoneWnd", this, IDW_UPDATE_DONE);
    m_wndDone.ShowWindow(SW_HIDE);
    m_wndDone.Init(nullptr, IDB_BACKGROUND);
    return UpdateProcess();
}

int CMainFrame::UpdateProcess() {
    m_bRunning = true;
    UpdTrace("// Update Start");
    int status = 0;
    DWORD error = 0;
    // The result file keeps the first failure's code.
    auto fail = [&](int newStatus, DWORD code) {
        status = newStatus;
        // If the TPEG copy left code 5 and the format then fails with 31, the status becomes
        // ERR_FILE but the code stays 5.
        if (error == 0) error = code;
    };
    auto& app = UpdateApp();
    COSUpdate os;
    CUpdateDoc doc(m_arrRestoreFolder, m_sOption.N_BACKUP_GPSDATA != 0);
    auto& s = m_progress;

    // Set-up
    s.m_bAppUpdateSuccess = 0;
    std::atomic_ref<int>(s.m_dwOSProgress).store(0);
    s.m_nOSUpdateStartProgress = 0;
    s.m_nProgress = 0;
    if (m_wndContinue.IsWindow()) m_wndContinue.SetPos(0);
    Invalidate();
    UpdateWindow();
    m_sSetupHeader.reset();
    CheckMainHeader_MicomUpdateMask();
    if (m_bUpdateMicom) {
        // The bar's length has to be final before the pacing thread starts. Firmware of 64500
        // bytes adds 4262 units, so the maximum becomes 5262.
        s.m_nMicomProgressSize = MicomProgressSize(m_nMicomSize);
        s.m_nProgressMax = s.m_nMicomProgressSize + 1000;
        m_wndContinue.SetMax(s.m_nProgressMax);
    }
    // The result is not needed: without the thread the update still runs, only the bar is not
    // animated, and EndThreadProgress returns at once.
    BeginThreadProgress();

    // Stage 1: lock and checks
    if (DWORD r = os.UpdateLockSystem(1)) {
        UpdTrace("UpdateLockSystem Err [0x%08X]", r);
        fail(ERR_FILE, r);
    }
    Sleep(50);
    if (status == 0) {
        CloseProgram(u"Setting");
        CloseProgram(u"Launcher");
        RequestAppClose();
        // The calls above only post their requests, so this pause gives the programs time to close
        // by themselves before KillProcess.
        Sleep(400);
        doc.KillProcess();
    }
    if (!app.m_bStoreCopyOK) {
        UpdTrace("ObjectStore CP Err !");
        fail(ERR_FILE, ERR_FILE);
    }
    // From here on each check runs only when the ones before it passed, so a refused package goes
    // no further.
    if (status == 0) {
        if (DWORD r = PackageSignatureCheck()) fail(ERR_FILE, r);
    }
    // The version the set-up read is the checked package's (compared once the package is read).
    if (status == 0 && m_sSetupHeader) {
        if (DWORD r = PackageVersionCheck(m_sSetupHeader->sztVersion)) fail(ERR_FILE, r);
    }
    // A nonzero N_OS_UPDATE skips this check, the copy of the OS part and the call of Updateos.
    // The three conditions have to stay in step.
    if (status == 0 && !m_sOption.N_OS_UPDATE) {
        if (DWORD r = os.Checkcrc(kPackagePath.data())) {
            UpdTrace("Checkcrc Err [0x%08X]", r);
            fail(ERR_FILE, r);
        }
    }
    if (status == 0) {
        if (DWORD r = CRCCheckAPP()) {
            UpdTrace("CRCCheckAPP Err [0x%08X]", r);
            fail(ERR_FILE, r);
        }
    }
    if (status == 0) {
        if (DWORD r = doc.ResizeObjectStore(0)) {
            UpdTrace("ResizeObjectStore Err [0x%08X]", r);
            fail(ERR_FILE, r);
        }
    }

    // Stage 2: TPEG and DRM data to the card
    bool drmBackupDone = false;
    if (status == 0) {
        if (app.m_bStartDemoLauncher) {
            drmBackupDone = true;
        } else {
            // In Recovery mode the folder may hold what an interrupted run saved, so it is kept.
            // Otherwise old content would mix with the new copies.
            if (!app.m_bStartRecoveryAgent) doc.DeleteFolder(kDrmBackFolder);
            const std::u16string target = std::u16string(kDrmBackFolder) + u"\\ResidentFlash";
            doc.MakeDir(target);
            // Waits up to ten times 10 ms for the folder to appear and then goes on either way;
            // the copy below reports its own failure.
            for (int i = 0; i < 10 && !doc.IsExist(target); ++i) {
                Sleep(10);
                UpdTrace("%s not exist.", Ansi(target).c_str());
            }
            if (DWORD r = doc.TPEGBackup(FALSE)) {
                UpdTrace("TPEGBackup Err [%u]", r);
                // Sets the code but not the status: a failed TPEG copy reaches the result file,
                // yet the update goes on. drmBackupDone stays false.
                if (error == 0) error = r;
            } else {
                drmBackupDone = true;
            }
        }
    }

    // Stage 3: data backup and format
    bool dataBackupDone = false;
    if (status == 0) {
        // A backup left by an interrupted run is kept only when this run repeats it (Recovery mode);
        // otherwise a fresh one is made, as the earlier one may be older than the data.
        DWORD r = app.m_bStartRecoveryAgent && CheckVxRestoreFile() ? 0 : VxRestoreFileBackup();
        if (r) {
            UpdTrace("VxRestoreFileBackup Err [0x%08X]", r);
            fail(ERR_FILE, r);
        } else {
            dataBackupDone = true;
        }
        if (r == 0 && !app.m_bStartDemoLauncher) {
            if (DWORD d = doc.DRMFileBackup()) {
                UpdTrace("DRMFileBackup Err [0x%08X]", d);
                // The code d appears only in the trace; the result file gets ERR_FILE unless an
                // earlier code is already held.
                fail(ERR_FILE, ERR_FILE);
            }
        }
    }
    // The key files the card backups leave out cross the format in the object store.
    bool keysKept = false;
    if (status == 0) {
        // The last step before the format. A failure here sets the status, so the format is
        // skipped and the partition keeps its data.
        if (DWORD k = doc.KeepKeyFiles()) {
            UpdTrace("KeepKeyFiles Err [0x%08X]", k);
            fail(ERR_FILE, k);
        } else {
            keysKept = true;
        }
    }
    if (status == 0) {
        if (DWORD r = os.FormatPartition()) {
            UpdTrace("FormatPartition Err [0x%08X]", r);
            fail(ERR_FILE, r);
        }
    }

    // Stage 4: application files and restore
    doc.MakeDir(u"\\ResidentFlash\\VxRestore");
    if (status == 0) {
        // Ends the free creep in PacingPass. The reader gets the same starting value through
        // m_ctx, because it moves the same progress value.
        s.m_nOSUpdateCompleteProgress = s.m_nProgress.load();
        m_ctx.m_nOSUpdateCompleteProgress = s.m_nOSUpdateCompleteProgress;
        // The library writes the OS part from the reader's copy of the checked bytes.
        DeleteFileW(kOSPartCopyPath.data());
        m_ctx.osPartCopy = m_sOption.N_OS_UPDATE ? std::u16string() : std::u16string(kOSPartCopyPath);
        CUpdateDecoder dec(m_ctx);
        if (DWORD r = dec.SetUpdateFile()) {
            UpdTrace("SetUpdateFile Err [0x%08X]", r);
            // A package that is not the one checked is a data error, like an unsigned one.
            fail(r == UPD_E_SIGNATURE ? ERR_FILE : ERR_SYS, r);
        } else if (!HeaderAsChecked(dec.m_sMainHeader)) {
            UpdTrace("SetUpdateFile: the head read before the check is not the checked package's!");
            fail(ERR_FILE, UPD_E_SIGNATURE);
        }
        // The order matters: while the flag is still 0, the raised value makes PacingPass hold,
        // and setting the flag releases it. Both are set after a failed read too, so the bar is
        // not left waiting.
        s.m_nProgress = SIZE_APP_UPDATE_PROGRESS + 1;
        s.m_bAppUpdateSuccess = 1;
    }
    // The data backup comes back also when the TPEG copy failed: the format has emptied its folder.
    // After a failure before the files were written nothing is committed (the staged system is
    // dropped at the unlock), and the folder's data is still the old system's: only the card's copies
    // of the carried folders come back then, as before.
    if (drmBackupDone || dataBackupDone) {
        if (DWORD r = VxRestoreFileRestore(dataBackupDone && status == 0)) {
            UpdTrace("VxRestoreFileRestore Err [0x%08X]", r);
            fail(ERR_SYS, r);
        }
    }
    // Needs both the kept copies and a run without failure. The end steps call DropKeptKeyFiles in
    // either case, so this is the sequence's only chance to bring the keys back.
    if (keysKept && status == 0) {
        if (DWORD r = doc.RestoreKeyFiles()) {
            UpdTrace("RestoreKeyFiles Err [0x%08X]", r);
            fail(ERR_SYS, r);
        }
    }
    if (!doc.IsExist(kGpsDataFolder)) doc.MakeDir(kGpsDataFolder);
    doc.DeleteFolder(u"\\TempDataFlash\\Telvisto");

    // Stage 5: firmware, OS image, version
    if (status == 0) {
        // While this is set, PacingPass only sleeps and the bar stands still, since the touch
        // firmware reports to a local variable that is not drawn. Having no such firmware file is
        // no failure.
        s.m_bTouchUpdate = 1;
        std::u16string touch;
        if (doc.GetFirmwarePath(u"\\ResidentFlash\\TouchSetting", &touch) == 0) {
            int unwatched = 0;
            os.UpdateModule(&unwatched, 0x1000, touch.c_str());
        }
        s.m_bTouchUpdate = 0;
    }
    if (status == 0 && m_bUpdateMicom) {
        // PacingPass takes 0 as "not started", so the bar's current value serves both as the start
        // signal and as the starting point.
        s.m_nMICOMUpdateStartProgress = s.m_nProgress.load();
        if (DWORD r = os.UpdateMicom(&s.m_dwMICOMProgress, m_szMicomFile)) {
            UpdTrace("UpdateMicom Err [0x%08X]", r);
            // Here the status is the library's own code. SetUpdateComplete therefore shows the
            // failed screen, unless the code happens to equal ERR_FILE.
            fail(static_cast<int>(r), r);
        }
    }
    if (status == 0 && !m_sOption.N_OS_UPDATE) {
        // Cleared before the start value is published; otherwise the pacing thread could take an
        // old percentage for this phase's.
        std::atomic_ref<int>(s.m_dwOSProgress).store(0);
        s.m_nOSUpdateStartProgress = s.m_nProgress.load();
        if (DWORD r = os.Updateos(&s.m_dwOSProgress, kOSPartCopyPath.data())) {
            UpdTrace("Updateos Err [0x%08X]", r);
            fail(ERR_SYS, r);
        }
    }
    if (status == 0) {
        // Written only after every earlier step succeeded, so a failed run does not announce the
        // new version.
        if (DWORD r = os.UpdateWriteVersion(m_pszDatFileVer ? m_pszDatFileVer.get() : "")) {
            UpdTrace("UpdateWriteVersion Err [0x%08X]", r);
            fail(ERR_FILE, r);
        } else if (m_packageSig && !hu::ipc::RecordInstalledPackage(*m_packageSig)) {
            // The new system is in place: a card that cannot be cleaned below keeps a package that
            // the launcher then knows as installed.
            UpdTrace("[VxUpdate] the installed package could not be recorded");
        }
        // The package files leave the card only on this path; a failed run does not call it.
        UpdateFileDel();
        // At the maximum PacingPass only sleeps, so the bar stays full through the end steps.
        s.m_nProgress = s.m_nProgressMax.load();
        if (m_wndContinue.IsWindow()) m_wndContinue.SetPos(s.m_nProgress);
    }

    // End steps
    struct Tpeg {
        int UpdateOption::*option;
        std::u16string_view file;
    };
    // One option can cover several files: DEL_YTN_TPEG stands for three entries, DEL_MBC_TPEG for
    // two and DEL_KBS_TPEG for one.
    const Tpeg tpeg[] = {
        {&UpdateOption::DEL_MBC_TPEG, kTpegFiles[0]}, {&UpdateOption::DEL_MBC_TPEG, kTpegFiles[1]},
        {&UpdateOption::DEL_KBS_TPEG, kTpegFiles[2]}, {&UpdateOption::DEL_YTN_TPEG, kTpegFiles[3]},
        {&UpdateOption::DEL_YTN_TPEG, kTpegFiles[4]}, {&UpdateOption::DEL_YTN_TPEG, kTpegFiles[5]},
    };
    for (const Tpeg& t : tpeg) {
        if (!(m_sOption.*t.option)) continue;
        const BOOL ok = DeleteFileW(std::u16string(t.file).c_str());
        UpdTrace("DeleteFile %s [%s]", ok ? "OK" : "Err", Ansi(t.file).c_str());
    }
    // Called whether or not the lock was obtained. The TPEG files are deleted before it, while the
    // system is still locked.
    os.UpdateLockSystem(0);
    DeleteFileW(kOSPartCopyPath.data());
    doc.DropKeptKeyFiles();
    doc.DeleteFolder(kDrmBackFolder);
    SVDevice_ClearBitData();
    DeleteFileW(kBackupDataPath.data());
    DeleteUpdateFiles();
    DeleteFileW(u"\\SDMMC\\backup.lst");
    EndThreadProgress();
    // Uses the code and not the status, so a failed TPEG copy alone leaves a result file although
    // the run returns 0.
    WriteUpdateResult(static_cast<int>(error));
    UpdTrace("// Update End");
    return status;
}

void CMainFrame::SetUpdateComplete(int status) {
    CEUpdateWnd* chosen = nullptr;
    if (status == 0) {
        m_nCurWnd = IDW_UPDATE_DONE;
        if (!m_wndDone.IsWindow()) return;
        m_wndDone.DrawDoneWndText();
        ++m_wndDone.m_nCount;
        // Restarts the one-second timer, so its first tick comes a full second after this call.
        m_wndDone.KillTimer(101);
        m_wndDone.SetTimer(101, 1000);
        chosen = &m_wndDone;
    } else if (status == ERR_FILE) {
        m_nCurWnd = IDW_UPDATE_ERROR;
        if (!m_wndDataErr.IsWindow()) {
            m_wndDataErr.CreateStep(u"UpdateDataErrWnd", this, IDW_UPDATE_ERROR);
            m_wndDataErr.Init(nullptr, IDB_BACKGROUND);
        }
        chosen = &m_wndDataErr;
    } else {
        m_nCurWnd = IDW_UPDATE_DONE;
        if (!m_wndFailed.IsWindow()) {
            m_wndFailed.CreateStep(u"UpdateFailedWnd", this, IDW_UPDATE_ERROR);
            m_wndFailed.Init(nullptr, IDB_BACKGROUND);
        }
        chosen = &m_wndFailed;
    }
    // The old windows go only when the chosen one exists. If it could not be created, the progress
    // screen stays up.
    if (chosen && chosen->IsWindow()) {
        if (m_wndContinue.IsWindow()) m_wndContinue.DestroyWindow();
        if (status != 0 && m_wndDone.IsWindow()) m_wndDone.DestroyWindow();
        chosen->ShowWindow(SW_SHOW);
    }
}

BOOL CMainFrame::CloseProgram(LPCWSTR title) {
    // Earlier models named their launcher otherwise; on this unit it is always "Launcher".
    HWND wnd = ::FindWindowW(nullptr, title);
    if (wnd) {
        UpdTrace("PostMessage WM_CLOSE [%s]", Ansi(title).c_str());
        ::PostMessageW(wnd, WM_CLOSE, 0, 0);
        // TRUE means that the window was found and asked to close, not that it is gone.
        return TRUE;
    }
    UpdTrace("KillProcess Can't find process[%s]", Ansi(title).c_str());
    return FALSE;
}

void CMainFrame::RequestAppClose() {
    UpdTrace("PostMessage WM_UPDATE_REQ_APP_CLOSE");
    ::PostMessageW(HWND_BROADCAST, WM_UPDATE_REQ_APP_CLOSE, 0, 0);
}

void CMainFrame::UpdateFileDel() {
    // A nonzero N_DEL_DAT keeps the package files and also skips the demo launcher's clean-up
    // below.
    if (m_sOption.N_DEL_DAT) return;
    for (LPCWSTR f : {u"\\SDMMC\\DeviceUpdate.dat", u"\\SDMMC\\DeviceUpdate.exe", u"\\SDMMC\\DeviceUpdate.cer",
                      u"\\SDMMC\\VxUpdate.dll", u"\\SDMMC\\DeviceUpdate.dat.sig", u"\\SDMMC\\DeviceUpdate.exe.sig",
                      u"\\SDMMC\\VxUpdate.dll.sig"})
        DeleteFileW(f);
    if (UpdateApp().m_bStartDemoLauncher) {
        DeleteFileW(u"\\SDMMC\\CheckResize.dat");
        CUpdateDoc().DeleteFolder(kDrmBackFolder);
    }
}

void CMainFrame::DeleteUpdateFiles() {
    // A missing list only ends that helper; the fixed names below are deleted all the same.
    DeleteListedFiles();
    for (LPCWSTR f : {u"\\SDMMC\\chain.bin", u"\\SDMMC\\chain.lst", u"\\SDMMC\\config.lst", u"\\SDMMC\\NK.bin",
                      u"\\SDMMC\\TINYNK.bin", u"\\SDMMC\\CheckResize.dat"})
        DeleteFileW(f);
}

void CMainFrame::DeleteListedFiles() {
    std::FILE* fp = wce::DevFopen(u"\\SDMMC\\update.lst", "rb");
    if (!fp) {
        UpdTrace("[VxUpdate][%s] Open Error!", "\\SDMMC\\update.lst");
        return;
    }
    // Every name stays on the card (the layer refuses links out of it as well).
    for (const std::u16string& path : ReadUpdateList(fp)) DeleteFileW(path.c_str());
    std::fclose(fp);
    // The list goes last, so a run interrupted among the deletions still finds it and can start
    // over.
    DeleteFileW(u"\\SDMMC\\update.lst");
}

void CMainFrame::SVDevice_ClearBitData() {
    HANDLE h = CreateFileW(u"SVD1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        UpdTrace("SVD: SVDevice_Open");
        return;
    }
    BYTE bit = 0;
    DWORD ret = 0;
    // The query has to succeed before the clear is sent, but the value it returns does not decide
    // anything.
    if (DeviceIoControl(h, IOCTL_SVD_GET_BIT_DATA_QUERY, nullptr, 0, &bit, 1, &ret, nullptr))
        DeviceIoControl(h, IOCTL_SVD_CLEAR_BIT_DATA_CODE, nullptr, 0, nullptr, 0, &ret, nullptr);
    CloseHandle(h);
}

void CMainFrame::WriteUpdateResult(int code) {
    // A run without an error code leaves the card's result file as it is.
    if (code == 0) return;
    HANDLE h = CreateFileW(u"\\SDMMC\\Update.sys", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        UpdTrace("File open Err ! [%s][%u]", "\\SDMMC\\Update.sys", GetLastError());
        return;
    }
    const std::u16string text = Wide(std::to_string(code));
    DWORD written = 0;
    // The text is UTF-16 without a terminator: code 31 takes 4 bytes. Codes with the top bit set
    // come out negative, so 0x80000005 is written as -2147483643.
    WriteFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(char16_t)), &written, nullptr);
    CloseHandle(h);
}

namespace {
DWORD WINAPI ThreadProgress(LPVOID param) {
    auto* frame = static_cast<CMainFrame*>(param);
    UpdTrace("+ ThreadProgress");
    // Lives outside the loop because each pass compares with what the one before it drew. A new
    // thread starts from zero.
    PacerLocals locals;
    while (!frame->m_progress.m_bThreadStop)
        PacingPass(frame->m_progress, locals, [frame] { frame->UpdateProgressBar(); },
                   [](int ms) { Sleep(static_cast<DWORD>(ms)); });
    UpdTrace("- ThreadProgress");
    return 0;
}
}  // namespace

int CMainFrame::BeginThreadProgress() {
    if (m_hProgressThread) return 85;
    // Cleared before the thread exists; a flag left from an earlier run would end the new thread
    // at once.
    m_progress.m_bThreadStop = 0;
    m_hProgressThread = CreateThread(nullptr, 0, ThreadProgress, this, 0, nullptr);
    if (!m_hProgressThread) {
        const DWORD err = GetLastError();
        UpdTrace("ERROR BeginThreadProgress [%u]", err);
        return static_cast<int>(err);
    }
    return 0;
}

void CMainFrame::EndThreadProgress() {
    if (!m_hProgressThread) return;
    m_progress.m_bThreadStop = 1;
    // The flag is looked at only between passes, so this waits for the current pass and its pause
    // of up to 280 ms. The thread uses this frame and must be over before the frame goes.
    WaitForSingleObject(m_hProgressThread, INFINITE);
    CloseHandle(m_hProgressThread);
    // Lets a second call return at once and BeginThreadProgress start a new thread later.
    m_hProgressThread = nullptr;
}

int CMainFrame::UpdateProgressBar() {
    if (m_wndContinue.IsWindow()) m_wndContinue.SetPos(m_progress.m_nProgress);
    return 0;
}
