// CDlgUpdate: the service technician's dialog of the update program.
#include "update/app/DlgUpdate.h"

#include <cstdio>

#include "platform/core/files.h"
#include "platform/core/stdio_dev.h"
#include "platform/core/clock.h"
#include "platform/core/threads.h"
#include "platform/devices/mmsystem.h"
#include "update/app/MainFrame.h"
#include "update/app/OSUpdate.h"
#include "update/app/UpdateDecoder.h"
#include "update/app/UpdateDoc.h"
#include "update/app/UpdateEncoder.h"
#include "update/app/UpdateFiles.h"

using namespace hu::update;

namespace {
// Shows the checksums of the update package, recomputes them on request and backs the device up
// into a new package on the card. The header values come from CUpdateDecoder, which reads the main
// header when the dialog opens, on a CRC check and after a backup. BackUp holds the system lock,
// closes the running programs, then saves the OS and the application files, and its failures leave
// through the same closing steps as success. The Update button only ends the dialog with IDOK,
// leaving the update to the caller. The frame supplies the shared context and the options.
const char16_t kZero[] = u"0x00000000";
void Ding() { sndPlaySoundW(u"\\ResidentFlash\\Common\\default.wav", SND_ASYNC); }
}  // namespace

BEGIN_MESSAGE_MAP(CDlgUpdate, CDialog)
    ON_BN_CLICKED(IDC_BUTTON_UPDATE, OnBnClickedButtonUpdate)
    ON_BN_CLICKED(IDC_BUTTON_BACKUP, OnBnClickedButtonBackup)
    ON_BN_CLICKED(IDC_BUTTON_CRC, OnBnClickedButtonCrc)
    ON_BN_CLICKED(IDC_BUTTON_EXIT, OnCancel)
END_MESSAGE_MAP()

CDlgUpdate::CDlgUpdate(CMainFrame* frame) : CDialog(IDD_DLG_UPDATE, frame), m_pFrame(frame) {}

// Two halves of four hex digits: os 0x12AB and value 0x00F0 give "0x12AB00F0".
std::u16string CDlgUpdate::CrcText(std::uint16_t os, std::uint16_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X%04X", os, value);
    return Wide(buf);
}

BOOL CDlgUpdate::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    MoveWindow(0, 0, 780, 480);
    ShowHeaderCRC();
    return TRUE;
}

// Returns 0 for a good header, 2 when the package cannot be opened, else the code of
// MainHeaderCheck. The texts change only on 0; the two check fields then go back to zero, as no
// check has been run yet.
DWORD CDlgUpdate::ShowHeaderCRC() {
    std::FILE* fp = wce::DevFopen(kPackagePath, "rb");
    if (!fp) {
        UpdTrace("File Open Err !");
        return 2;
    }
    CUpdateDecoder dec(m_pFrame->m_ctx);
    const DWORD r = dec.MainHeaderCheck(fp);
    std::fclose(fp);
    if (r == 0) {
        SetDlgItemText(IDC_STATIC_CRC, CrcText(dec.m_sMainHeader.wOSCheckSum, dec.m_sMainHeader.wAppCheckSum).c_str());
        SetDlgItemText(IDC_STATIC_HEADER_CRC, kZero);
        SetDlgItemText(IDC_STATIC_FILE_CRC, kZero);
    }
    return r;
}

// Covers all four buttons, Exit too. The message boxes in BackUp run their own message loop, so an
// enabled button could start a second run or end the dialog in the middle of one.
void CDlgUpdate::EnableButtons(BOOL enable) {
    for (UINT id : {IDC_BUTTON_BACKUP, IDC_BUTTON_UPDATE, IDC_BUTTON_CRC, IDC_BUTTON_EXIT})
        ::EnableWindow(::GetDlgItem(m_hWnd, static_cast<int>(id)), enable);
}

void CDlgUpdate::OnBnClickedButtonUpdate() { EndDialog(IDOK); }

// Puts the header's sum and the computed sum side by side and gives no verdict; the technician
// compares them. Both fields are zeroed first, so a failed open or header check leaves zeros and
// not old values.
void CDlgUpdate::OnBnClickedButtonCrc() {
    EnableButtons(FALSE);
    SetDlgItemText(IDC_STATIC_HEADER_CRC, kZero);
    SetDlgItemText(IDC_STATIC_FILE_CRC, kZero);
    std::FILE* fp = wce::DevFopen(kPackagePath, "rb");
    CUpdateDecoder dec(m_pFrame->m_ctx);
    if (!fp || dec.MainHeaderCheck(fp) != 0) {
        if (fp) std::fclose(fp);
        UpdTrace("File Open Err !");
        EnableButtons(TRUE);
        return;
    }
    std::fclose(fp);
    const auto& h = dec.m_sMainHeader;
    SetDlgItemText(IDC_STATIC_HEADER_CRC, CrcText(h.wOSCheckSum, h.wAppCheckSum).c_str());
    std::uint32_t sum = 0;
    CUpdateDoc().MakeCRC(kPackagePath, h.dwHeaderSize + h.dwOSSize, &sum);
    // Folds the 32-bit sum to 16 bits by adding its upper half: 0x00031234 gives 0x00031237, cut
    // to 0x1237. The OS half comes from the header in both texts, so only the last four digits are
    // computed here.
    SetDlgItemText(IDC_STATIC_FILE_CRC, CrcText(h.wOSCheckSum, static_cast<std::uint16_t>((sum >> 16) + sum)).c_str());
    EnableButtons(TRUE);
    Ding();
}

void CDlgUpdate::BackupFileDelete() {
    DeleteFileW(u"\\SDMMC\\DeviceUpdate.dat");
    DeleteFileW(u"\\SDMMC\\VxUpdate.dat");
}

void CDlgUpdate::OnBnClickedButtonBackup() {
    UpdTrace("// Backup Start");
    EnableButtons(FALSE);
    BackUp();
    EnableButtons(TRUE);
    UpdTrace("// Backup End");
}

// Each break jumps to the closing steps after the loop, which runs once. The result is 0 or the
// code of the step that stopped the backup.
DWORD CDlgUpdate::BackUp() {
    BackupFileDelete();
    COSUpdate os;
    CUpdateDoc doc;
    DWORD result = 0;
    bool tpegDone = false;
    auto box = [this](const char* fmt, DWORD code) {
        char buf[256];
        std::snprintf(buf, sizeof buf, fmt, code);
        MessageBox(Wide(buf).c_str(), nullptr, MB_OK);
    };
    do {
        if ((result = os.UpdateLockSystem(1)) != 0) {
            box("OSUpdate.UpdateLockSyste(TRUE) Err ![0x%08X]\r\n Retail MSG & Please Retry", result);
            break;
        }
        if (doc.RunFactoryReset2Setting(0) != 0) {
            if (HWND setting = ::FindWindowW(nullptr, u"Setting")) {
                UpdTrace("SEND_MSG WM_UPDATE_REQ_FACTORY_RESET");
                ::PostMessageW(setting, 1525, 0, 0);
                // The message is posted, so nothing waits for Setting to handle it; the pause
                // gives it time before the program is closed below.
                Sleep(1000);
            }
        }
        m_pFrame->CloseProgram(u"Setting");
        Sleep(1000);
        m_pFrame->RequestAppClose();
        m_pFrame->CloseProgram(u"Launcher");
        Sleep(1000);

        doc.DeleteFolder(kDrmBackFolder);
        doc.MakeDir(std::u16string(kDrmBackFolder) + u"\\ResidentFlash");
        if ((result = doc.TPEGBackup(TRUE)) != 0) {
            box("TPEGBackup Err ! [%d]\r\n Retail MSG & Please Retry", result);
            break;
        }
        // From here on every way out must run DRMFileRestore, even when the OS or application
        // backup fails.
        tpegDone = true;

        CUpdateEncoder enc(m_pFrame->m_ctx);
        enc.StartMainHeader();
        if (!m_pFrame->m_sOption.N_OS_UPDATE && (result = os.OSBackUp(kMainHeaderSize)) != 0) {
            box("OS BackUp Err ! [0x%08X]\r\n Retail MSG & Please Retry", result);
            break;
        }
        // The file is renamed before the break because the nonzero result makes BackupFileDelete
        // run at the end, which would remove it under its old name.
        if (m_pFrame->m_sOption.ONLY_OS_BACKUP) {
            UpdTrace("OnlyOSBackup [%s]", "\\SDMMC\\Vx1stOS.DAT");
            MoveFileW(u"\\SDMMC\\VxUpdate.dat", u"\\SDMMC\\Vx1stOS.DAT");
            result = BACKUP_E_ONLY_OS;
            break;
        }
        std::uint64_t free = 0, used = 0;
        doc.GetDiskFreeSize(u"\\SDMMC", &free);
        doc.GetDiskUseSize(u"\\ResidentFlash", &used);
        // Measured after the OS part was handled. With 50,000,000 bytes used, more than 51,024,000
        // must be free, and the message would ask for 49828 kb.
        if (free > used + 1024000) {
            if ((result = enc.BackUpStart(u"\\ResidentFlash")) != 0)
                box("APP File BackUp Err ! [0x%08X]\r\n Retail MSG & Please Retry", result);
        } else {
            result = BACKUP_E_CARD_ROOM;
            box("SD Space Check ! (Need[%d]kb)", static_cast<DWORD>((used + 1024000) / 1024));
        }
    } while (false);

    os.UpdateLockSystem(0);
    ShowHeaderCRC();
    if (tpegDone) doc.DRMFileRestore();
    Ding();
    // Keeps a partial package from staying on the card.
    if (result != 0) BackupFileDelete();
    return result;
}
