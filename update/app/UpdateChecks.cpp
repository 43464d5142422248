// CMainFrame's package checks (head, versions, micro-controller firmware, the file records' sum, the
// signature) and the data backup of "\ResidentFlash\VxRestore" around the format.
#include <cstdio>
#include <cstring>

#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/stdio_dev.h"
#include "platform/devices/trust/trust.h"
#include "update/app/MainFrame.h"
#include "update/app/OSUpdate.h"
#include "update/app/UpdateDecoder.h"
#include "update/app/UpdateDoc.h"
#include "update/app/UpdateEncoder.h"
#include "update/app/UpdateFiles.h"
#include "update/app/UpdateVersion.h"

using namespace hu::update;

namespace {
// Decides whether the package on the card can be used, and saves and returns the data folder
// around the format. UpdateFileCheck joins the head, signature and version checks for the first
// screen and fills in the version texts shown there. CheckMainHeader_MicomUpdateMask keeps the
// head it reads, so that HeaderAsChecked can later compare it with the head of the checked
// package. Results are shared through the frame's fields and m_ctx. Checks returning DWORD use 0
// for success, while those returning BOOL use TRUE.
constexpr std::uint64_t kDataBackupRoom = 10485760;

// The length is bounded because a text that fills its whole field has no terminating zero.
std::u16string WideField(const char* text) {
    return Wide(std::string_view(text, strnlen(text, kTextField)));
}
}  // namespace

DWORD CMainFrame::PackageSignatureCheck() {
    std::array<std::uint8_t, 32> digest{};
    hu::ipc::PackageSignature sig{};
    if (wce::IsTrustedCardData(kPackagePath.data(), &digest)) {
        m_ctx.packageDigest = digest;
        // Failing to read the signature record does not fail the check; the record is kept only
        // for later use.
        if (hu::ipc::ReadCardPackageSignature(&sig)) m_packageSig = sig;
        return 0;
    }
    // Digest and record are dropped together, so nothing from an earlier successful check outlives
    // a failed one.
    m_ctx.packageDigest.reset();
    m_packageSig.reset();
    UpdTrace("[VxUpdate] DeviceUpdate.dat is not signed by a trusted key [%u]", GetLastError());
    return UPD_E_SIGNATURE;
}

DWORD CMainFrame::PackageVersionCheck(const char* version) {
    if (m_sOption.N_DOWNGRADE_CHECK) return 0;
    // One byte longer than the field and cleared, so a version that fills the field still ends in
    // a zero.
    char installed[kTextField + 1] = {};
    CUpdateDoc().GetSystemVer(installed);
    const std::string_view package(version, strnlen(version, kTextField));
    if (PackageVersionAllowed(package, std::string_view(installed, strnlen(installed, kTextField)))) return 0;
    UpdTrace("[VxUpdate] package version [%.*s] is older than the installed [%s]: refused",
             static_cast<int>(package.size()), package.data(), installed);
    return UPD_E_DOWNGRADE;
}

// False when no head was kept at set-up, as there is nothing to compare. The version text is
// compared only if UpdateFileCheck allocated it, and without its last byte, which that method
// overwrites with a zero.
bool CMainFrame::HeaderAsChecked(const UpdateMainHeader& checked) const {
    if (!m_sSetupHeader || std::memcmp(&*m_sSetupHeader, &checked, sizeof checked) != 0) return false;
    return !m_pszDatFileVer || std::strncmp(m_pszDatFileVer.get(), checked.sztVersion, kTextField - 1) == 0;
}

BOOL CMainFrame::UpdateFileCheck() {
    if (m_sOption.N_DAT_CHECK_BACKUP) return TRUE;
    std::FILE* fp = wce::DevFopen(u"\\SDMMC\\\\DeviceUpdate.dat", "rb");
    if (!fp) {
        UpdTrace("UpdateFileCheck/ File Open Err ![%u]", GetLastError());
        return FALSE;
    }
    CUpdateDecoder dec(m_ctx);
    if (dec.MainHeaderCheck(fp) != 0) {
        std::fclose(fp);
        return FALSE;
    }
    std::fclose(fp);
    // The package's signature is part of its validity: an unsigned package never gets the start button.
    if (PackageSignatureCheck() != 0) return FALSE;
    if (!m_pszSYSVer) m_pszSYSVer = std::make_unique<char[]>(kTextField);
    if (!m_pszDatFileVer) m_pszDatFileVer = std::make_unique<char[]>(kTextField);
    // The buffers are kept between calls, so they are cleared each time to leave no tail of a
    // longer earlier text.
    std::memset(m_pszSYSVer.get(), 0, kTextField);
    std::memset(m_pszDatFileVer.get(), 0, kTextField);
    std::memcpy(m_pszDatFileVer.get(), dec.m_sMainHeader.sztVersion, kTextField);
    m_pszDatFileVer[kTextField - 1] = 0;
    CUpdateDoc().GetSystemVer(m_pszSYSVer.get());
    m_pszSYSVer[kTextField - 1] = 0;
    m_wndStart.m_strSysVer = WideField(m_pszSYSVer.get());
    m_wndStart.m_strDatVer = WideField(m_pszDatFileVer.get());
    UpdTrace("m_pszSYSVer[%s]", m_pszSYSVer.get());
    UpdTrace("m_pszDatFileVer[%s]", m_pszDatFileVer.get());
    // An older system is not offered (the data-error window says the package cannot be used).
    return PackageVersionCheck(m_pszDatFileVer.get()) == 0;
}

// Returns 0 in every case; the outcome is in m_bUpdateMicom, m_nMicomSize and m_sSetupHeader.
DWORD CMainFrame::CheckMainHeader_MicomUpdateMask() {
    std::FILE* fp = wce::DevFopen(kPackagePath, "rb");
    if (!fp) return 0;
    UpdateMainHeader h{};
    const bool whole = std::fread(&h, 1, sizeof h, fp) == sizeof h;
    std::fclose(fp);
    // Kept before the magic and the mask are tested, so HeaderAsChecked also has a head for a
    // package without firmware.
    if (whole) m_sSetupHeader = h;
    if (!whole || std::memcmp(h.szMagic, "upmh", 4) != 0 || !(h.dwUpdateMask & UPMASK_MICOMUPDATE)) return 0;
    char name[kTextField + 1] = {};
    std::memcpy(name, h.sztMicomFile, kTextField);
    m_bUpdateMicom = MicomFileCheck(name, TRUE);
    m_nMicomSize = h.dwMicomSize;
    UpdTrace("UPMASK_MICOMUPDATE m_bUpdateMicom = %d (%s)", m_bUpdateMicom, Ansi(m_szMicomFile).c_str());
    return 0;
}

// With mode TRUE the buffer is an input: the name is stored as a path in m_szMicomFile and the
// library judges the file. With FALSE it is an output of kTextField bytes that receives the first
// matching name, and m_szMicomFile is untouched.
BOOL CMainFrame::MicomFileCheck(char* buffer, BOOL mode) {
    BOOL ret = FALSE;
    if (mode) {
        const std::u16string name = WideField(buffer);
        const std::u16string path = u"ResidentFlash\\" + name;
        // The folder's 14 characters plus a full name field can exceed the array, so the path is
        // cut to leave room for the zero.
        const std::size_t n = std::min<std::size_t>(path.size(), MAX_PATH - 1);
        std::memcpy(m_szMicomFile, path.data(), n * sizeof(WCHAR));
        m_szMicomFile[n] = 0;
        ret = COSUpdate().IsMicomUpdate(name.c_str());
    } else {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(u"\\ResidentFlash\\MicomFirmware*.hex", &fd);
        if (h == INVALID_HANDLE_VALUE) {
            UpdTrace("hSearch = INVALID_HANDLE_VALUE");
        } else {
            const std::string n = Ansi(fd.cFileName);
            UpdTrace("FileName [%s]", n.c_str());
            std::memset(buffer, 0, kTextField);
            std::memcpy(buffer, n.data(), std::min<std::size_t>(n.size(), kTextField - 1));
            FindClose(h);
            ret = TRUE;
        }
    }
    UpdTrace("MicomFileCheck bRet=%d", ret);
    return ret;
}

// Gives 2 when the package cannot be opened, the decoder's own code for a bad head, and 1 for a
// wrong sum or an offset beyond 32 bits.
DWORD CMainFrame::CRCCheckAPP() {
    std::FILE* fp = wce::DevFopen(kPackagePath, "rb");
    if (!fp) {
        UpdTrace("File Open Err !");
        return 2;
    }
    CUpdateDecoder dec(m_ctx);
    const DWORD r = dec.MainHeaderCheck(fp);
    std::fclose(fp);
    if (r) return r;
    std::uint32_t sum = 0;
    // The sum starts after the head and the system image. Adding in 64 bits keeps a large total
    // from wrapping: 0xFFFFFFFF + 1 is refused below instead of becoming offset 0.
    const std::uint64_t offset =
        static_cast<std::uint64_t>(dec.m_sMainHeader.dwHeaderSize) + dec.m_sMainHeader.dwOSSize;
    if (offset > 0xFFFFFFFFu) return 1;
    CUpdateDoc().MakeCRC(kPackagePath, static_cast<std::uint32_t>(offset), &sum);
    // Folds the sum to 16 bits by adding its upper half to its lower: 0x00012345 becomes 0x2346. A
    // carry out of the low 16 bits is dropped.
    const std::uint16_t folded = static_cast<std::uint16_t>((sum >> 16) + sum);
    if (folded == dec.m_sMainHeader.wAppCheckSum) return 0;
    UpdTrace("CRC Err !");
    return 1;
}

BOOL CMainFrame::CheckVxRestoreFile() {
    std::FILE* fp = wce::DevFopen(kBackupDataPath, "rb");
    if (!fp) return FALSE;
    CUpdateDecoder dec(m_ctx);
    // A backup with a valid head but no entries counts as no backup.
    const BOOL ok = dec.BackupDataMainHeaderCheck(fp) == 0 && dec.m_sBackupHeader.dwEntryCount != 0;
    std::fclose(fp);
    return ok;
}

DWORD CMainFrame::VxRestoreFileBackup() {
    CUpdateEncoder enc(m_ctx);
    enc.InitBackupDataMainHeader(FALSE);
    std::uint64_t free = 0;
    CUpdateDoc().GetDiskFreeSize(u"\\SDMMC", &free);
    // Exactly 10485760 free bytes are still too few, and a size query that leaves the value at 0
    // also ends in the refusal.
    if (free > kDataBackupRoom) {
        const DWORD r = enc.DataBackup(u"\\ResidentFlash\\VxRestore", FALSE);
        if (r) UpdTrace("APP File BackUp Err ! [0x%08X]", r);
        return r;
    }
    UpdTrace("SD Space Check ! (Need[%d]MB)", 10);
    return 0x21100025;
}

// The folder may already exist, so the result of creating it is not looked at.
DWORD CMainFrame::VxRestoreFileRestore(bool backupWhole) {
    CreateDirectoryW(u"\\ResidentFlash\\VxRestore", nullptr);
    // The restored data is what the new system keeps: a backup this run made whole and that does not
    // come back (the card taken out, the file damaged) fails the run, and the staged system is
    // dropped with the folder's data still in the old one. A backup that was never finished (no room
    // on the card, a failed write) stopped the update before the format: the folder's data is still
    // in place and there is nothing to restore.
    DWORD data = 0;
    if (backupWhole) {
        CUpdateDecoder dec(m_ctx);
        data = dec.SetUpdateBackupDataFile(FALSE);
        if (data) UpdTrace("SetUpdateBackupDataFile Err [0x%08X]", data);
    }
    // Runs even when the data restore failed, so one failure does not keep the other files from
    // coming back.
    const DWORD drm = CUpdateDoc(m_arrRestoreFolder, m_sOption.N_BACKUP_GPSDATA != 0).DRMFileRestore();
    // The DRM error wins when both fail; the data error is returned only when the DRM restore gave
    // 0.
    return drm ? drm : data;
}
