// CUpdateEncoder: package and data-backup writer. The package grows under a working name and
// replaces "\SDMMC\DeviceUpdate.dat" only once its header is complete; the same for a data backup.
#include "update/app/UpdateEncoder.h"

#include <cstring>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/handles.h"
#include "platform/core/stdio_dev.h"
#include "update/app/UpdateDecoder.h"
#include "update/app/UpdateFiles.h"
#include "update/lib/UpdateRecords.h"

namespace hu::update {
namespace {

// Packs a folder tree into one file on the card, either as an update package or as a data backup.
// Both follow the same path: a provisional header is written first, the tree is walked into two
// sorted sets, a record is appended for each folder and then each file, the body is summed, and
// the header is completed last. StartMainHeader must run before BackUpStart, and
// InitBackupDataMainHeader before DataBackup with the same agps value. The two share the sets and
// the append helpers, so one has to finish before the other starts.
constexpr std::size_t kCopyBuffer = 2048000;

// The stored path: the 8-bit path without the root's characters, or "" when it does not fit.
bool StoredPath(const std::u16string& full, std::size_t prefix, std::string* out) {
    *out = Ansi(std::u16string_view(full).substr(prefix < full.size() ? prefix : full.size()));
    // Strictly less, so at least one byte of the field is left for the terminator. With the root
    // "\ResidentFlash" (14 characters), "\ResidentFlash\a.bin" is stored as "\a.bin", leading
    // backslash included.
    return out->size() < kTextField;
}

}  // namespace

std::u16string PackageWorkPath() { return std::u16string(kPackagePath) + std::u16string(kWorkSuffix); }
std::u16string BackupDataPath(BOOL agps) { return std::u16string(agps ? kBackupDataAgpsPath : kBackupDataPath); }
std::u16string BackupDataWorkPath(BOOL agps) { return BackupDataPath(agps) + std::u16string(kWorkSuffix); }

// The provisional header reserves the space at the front that SetMakeMainHeader later overwrites
// in place. Whatever is appended to this file before BackUpStart counts as the OS part.
DWORD CUpdateEncoder::StartMainHeader() {
    std::FILE* fp = wce::DevFopen(kOSBackupPath, "wb");
    if (!fp) return 0;
    UpdateMainHeader h = ProvisionalMainHeader();
    const bool ok = std::fwrite(&h, 1, sizeof h, fp) == sizeof h;
    std::fclose(fp);
    if (!ok) {
        UpdTrace("[VxUpdate] BackUpStart/ fwrite err!");
        return 1;
    }
    return 0;
}

DWORD CUpdateEncoder::BackUpStart(std::u16string_view root) {
    m_strBaseFolder = root;
    UpdTrace("[VxUpdate] + BackUpStart");
    // The head moves to the working name; DeviceUpdate.dat is replaced only when the package is whole.
    const std::u16string work = PackageWorkPath();
    ReplaceDeviceFile(kOSBackupPath, work);
    // Must come before the first record is appended, because everything behind the header is taken
    // as the OS part at this point.
    DWORD r = GetOSFileLen();
    if (r == 0) {
        m_nFileCount = 0;
        r = GetBackUpDirectory(m_strBaseFolder);
    }
    // Folders go before files, and the set sorts a parent ahead of its children ("\a" before
    // "\a\b"), so a folder's record precedes those of its contents. The first error ends both
    // loops.
    for (auto it = m_setFolders.begin(); r == 0 && it != m_setFolders.end(); ++it) r = SetDirBackUp(*it);
    for (auto it = m_setFiles.begin(); r == 0 && it != m_setFiles.end(); ++it) r = SetFileBackUp(*it);
    if (r == 0) {
        MakePackageCRC();
        r = SetMakeMainHeader();
    }
    // Cleared on failure too; otherwise the next package or data backup would also carry these
    // entries.
    m_setFolders.clear();
    m_setFiles.clear();
    UpdTrace("[VxUpdate] - BackUpStart");
    return r;
}

DWORD CUpdateEncoder::GetOSFileLen() {
    std::FILE* fp = wce::DevFopen(PackageWorkPath(), "rb");
    if (!fp) {
        UpdTrace("[VxUpdate] GetOSFileLen File Open Fail !");
        return 2;
    }
    const long long size = RemainingBytes(fp);
    std::fclose(fp);
    // A file of kMainHeaderSize + 1000 bytes gives 1000; one holding no more than the header gives
    // 0.
    m_dwOSLength = size > kMainHeaderSize ? static_cast<std::uint32_t>(size - kMainHeaderSize) : 0;
    return 0;
}

// Collects paths only and writes nothing. It calls itself for each subfolder, and an error from
// any depth stops the whole walk. A folder that cannot be listed counts as empty and gives 0.
DWORD CUpdateEncoder::GetBackUpDirectory(const std::u16string& folder) {
    UpdTrace("[VxUpdate] + GetBackUpDirectory");
    UpdTrace("FolderName[%s]", Ansi(folder).c_str());
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + u"\\*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD r = 0;
    do {
        std::u16string name(fd.cFileName);
        if (name == u"." || name == u"..") continue;
        std::u16string full = folder + u"\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Skipping here leaves out the folder's own record and, since the walk does not
            // descend, everything below it.
            if (IsSkipDumpFolder(full)) continue;
            m_setFolders.insert(full);
            r = GetBackUpDirectory(full);
            if (r != 0) break;
        } else {
            m_setFiles.insert(full);
        }
    } while (FindNextFileW(h, &fd));
    // FindNextFileW also returns FALSE at the normal end, so only a different error code is a
    // failure. The code is read before the traces and FindClose, which could change it.
    if (r == 0 && GetLastError() != ERROR_NO_MORE_FILES) {
        r = GetLastError();
        UpdTrace("DRMBackUpDirectory FindNextFile err!!");
        UpdTrace("CopyFile err!! GetLastError[%lu]", static_cast<unsigned long>(r));
    }
    FindClose(h);
    return r;
}

// Compares whole paths: "\ResidentFlash\System" is skipped, "\ResidentFlash\System2" is not. The
// restore folders of the context are left out as well, and the data backup obeys the same list
// because it uses the same walk.
BOOL CUpdateEncoder::IsSkipDumpFolder(std::u16string_view path) const {
    for (std::u16string_view skip :
         {u"\\ResidentFlash\\DumpFiles", u"\\ResidentFlash\\ExtraDumpFiles", u"\\ResidentFlash\\System"})
        if (path == skip) return TRUE;
    for (auto& f : m_ctx.m_arrRestoreFolder)
        if (path == f) return TRUE;
    return FALSE;
}

DWORD CUpdateEncoder::AppendFolder(const std::u16string& folder, std::size_t prefix, const char* magic,
                                   std::u16string_view out) {
    std::string path;
    UpdateFileHeader h;
    // Checked before the output is opened, so a refused path adds nothing to it.
    if (!StoredPath(folder, prefix, &path) || !MakeFileHeader(magic, kTypeFolder, 1, path, &h)) return ENC_E_APPEND;
    std::FILE* fp = wce::DevFopen(out, "ab");
    if (!fp) {
        UpdTrace("[VxUpdate] File Open Err");
        return ENC_E_APPEND;
    }
    const bool ok = std::fwrite(&h, 1, sizeof h, fp) == sizeof h;
    // fclose stands first so that the stream is closed even after a failed write; it also reports
    // errors from flushing buffered bytes.
    if (std::fclose(fp) != 0 || !ok) return ENC_E_APPEND;
    return 0;
}

// Appends one header and the file's bytes. A failure midway leaves a partial record in the working
// file, but the caller then stops before the header is completed, so the real file is not
// replaced.
DWORD CUpdateEncoder::AppendFile(const std::u16string& file, std::size_t prefix, const char* magic,
                                 std::u16string_view out) {
    std::string path;
    std::FILE* src = wce::DevFopen(file, "rb");
    if (!src) {
        UpdTrace("[VxUpdate] File Open Err [%s]", Ansi(file).c_str());
        return ENC_E_SOURCE;
    }
    const long long size = RemainingBytes(src);
    UpdateFileHeader h;
    // A path that does not fit its field, or a file the record cannot describe, cannot be carried.
    if (size < 0 || size > 0xFFFFFFFFll || !StoredPath(file, prefix, &path) ||
        !MakeFileHeader(magic, kTypeFile, static_cast<std::uint32_t>(size), path, &h)) {
        std::fclose(src);
        UpdTrace("[VxUpdate] File Open Err [%s]", Ansi(file).c_str());
        return ENC_E_SOURCE;
    }
    std::FILE* fp = wce::DevFopen(out, "ab");
    if (!fp) {
        std::fclose(src);
        UpdTrace("[VxUpdate] File Open Err ");
        return 1;
    }
    bool ok = std::fwrite(&h, 1, sizeof h, fp) == sizeof h;
    std::vector<std::uint8_t> buf(kCopyBuffer);
    std::uint64_t copied = 0;
    std::size_t n;
    // Reads are capped at the size already written in the header, so a source that grows meanwhile
    // cannot overrun its record. A file of 5,000,000 bytes is copied as 2,048,000, 2,048,000 and
    // 904,000.
    while (ok && copied < static_cast<std::uint64_t>(size) &&
           (n = std::fread(buf.data(), 1, std::min<std::uint64_t>(kCopyBuffer, size - copied), src)) > 0) {
        ok = std::fwrite(buf.data(), 1, n, fp) == n;
        copied += n;
    }
    // A source that shrank while it was copied would leave a record shorter than its header says.
    ok = ok && copied == static_cast<std::uint64_t>(size);
    std::fclose(src);
    if (std::fclose(fp) != 0 || !ok) return ENC_E_SOURCE;
    return 0;
}

DWORD CUpdateEncoder::SetDirBackUp(const std::u16string& folder) {
    UpdTrace("SetDirBackUp [%s]", Ansi(folder).c_str());
    DWORD r = AppendFolder(folder, m_strBaseFolder.size(), "upfh", PackageWorkPath());
    // Folders and files share this counter, which becomes dwFileCount; it rises only for records
    // fully written, so skipped files are not counted.
    if (r == 0) ++m_nFileCount;
    return r;
}

DWORD CUpdateEncoder::SetFileBackUp(const std::u16string& file) {
    UpdTrace("[VxUpdate] SetFileBackUp [%s]", Ansi(file).c_str());
    // Matches anywhere in the full path, not just the file name. Returning 0 lets the remaining
    // files go on.
    if (file.find(u"Thumbs.db") != std::u16string::npos) {
        UpdTrace("[VxUpdate] Thumbs.db file return.");
        return 0;
    }
    // The package is written to the card: key material stays on the device (also when its folder is
    // not among the carried ones).
    if (IsKeyFile(file)) {
        UpdTrace("[VxUpdate] SetFileBackUp [%s] holds keys: not on the card", Ansi(file).c_str());
        return 0;
    }
    DWORD r = AppendFile(file, m_strBaseFolder.size(), "upfh", PackageWorkPath());
    if (r == 0) ++m_nFileCount;
    return r;
}

DWORD CUpdateEncoder::MakePackageCRC() {
    m_dwPackageSum = 0;
    // Skips the header, which is still to change, and the OS part, so the sum covers just the
    // appended records.
    MakeCRC(PackageWorkPath(), m_dwOSLength + kMainHeaderSize, &m_dwPackageSum);
    return 0;
}

DWORD CUpdateEncoder::SetMakeMainHeader() {
    UpdTrace("[VxUpdate] + SetMakeMainHeader");
    const std::u16string work = PackageWorkPath();
    // "r+b" updates in place; a "w" mode would empty the finished package.
    std::FILE* fp = wce::DevFopen(work, "r+b");
    if (!fp) {
        UpdTrace("[VxUpdate] File Open Err [%s]", Ansi(work).c_str());
        return 0;
    }
    UpdateMainHeader h;
    // Reading the header back keeps the provisional values of the fields not set below.
    if (std::fread(&h, 1, sizeof h, fp) != sizeof h) {
        UpdTrace("[VxUpdate] fread err!");
        std::fclose(fp);
        return 1;
    }
    // Five bytes: the four letters and the terminator.
    std::memcpy(h.szMagic, "upmh", 5);
    h.dwHeaderSize = kMainHeaderSize;
    h.wAppCheckSum = Fold16(m_dwPackageSum);
    h.dwFileCount = m_nFileCount;
    h.dwOSSize = m_dwOSLength;
    std::memset(h.sztVersion, 0, sizeof h.sztVersion);
    // A version given in the context takes precedence over the installed one. The copy stops at
    // kTextField - 1, so the zeroed field stays terminated.
    if (m_ctx.packageVersion.empty())
        GetSystemVer(h.sztVersion);
    else
        std::memcpy(h.sztVersion, m_ctx.packageVersion.data(), std::min(m_ctx.packageVersion.size(), kTextField - 1));
    std::string product = Ansi(m_ctx.productVersion);
    std::memset(h.sztProjectName, 0, sizeof h.sztProjectName);
    std::memcpy(h.sztProjectName, product.data(), std::min(product.size(), kTextField - 1));
    char micom[kTextField];
    // The search works on a copy, so the header's own name changes only when it succeeds.
    std::memcpy(micom, h.sztMicomFile, kTextField);
    auto search = m_ctx.micomSearch ? m_ctx.micomSearch : FindMicomFirmware;
    if (search(micom)) {
        std::memcpy(h.sztMicomFile, micom, kTextField);
        h.dwUpdateMask |= UPMASK_MICOMUPDATE;
        std::string name(micom, FieldLength(micom, kTextField));
        UpdTrace("[VxUpdate] SetMakeMainHeader  sMainHeader.dwUpdateMask = 0x%x, (%s)", h.dwUpdateMask, name.c_str());
        // The file lies in the package's root folder ("\\ResidentFlash" on the device).
        h.dwMicomSize = GetMicomFileSize(m_strBaseFolder + u"\\" + Wide(name));
    }
    // The seek returns to the header and is also required by C between reading and writing the
    // same stream.
    bool ok = std::fseek(fp, 0, SEEK_SET) == 0 && std::fwrite(&h, 1, sizeof h, fp) == sizeof h;
    // CloseDurably comes first in the expression so that it runs even when the write failed.
    ok = CloseDurably(fp, work) && ok;
    if (!ok) {
        UpdTrace("[VxUpdate] fwrite err!");
        return 1;
    }
    // The package is whole: it takes the place of the old one in one step.
    return ReplaceDeviceFile(work, kPackagePath) ? 0 : 1;
}

// Gives 0 both for an empty file and for one that cannot be opened.
DWORD CUpdateEncoder::GetMicomFileSize(std::u16string_view path) {
    std::FILE* fp = wce::DevFopen(path, "rb");
    if (!fp) {
        UpdTrace("[VxUpdate] Micom File Open Fail %lu", static_cast<unsigned long>(GetLastError()));
        return 0;
    }
    const long long size = RemainingBytes(fp);
    std::fclose(fp);
    return size > 0 ? static_cast<DWORD>(size) : 0;
}

// "wb" discards what an interrupted backup left under the working name; the records are then
// appended behind this header.
DWORD CUpdateEncoder::InitBackupDataMainHeader(BOOL agps) {
    UpdTrace("InitBackupDataMainHeader() >>> AGPS: %d", agps);
    std::FILE* fp = wce::DevFopen(BackupDataWorkPath(agps), "wb");
    if (!fp) {
        UpdTrace("InitBackupDataMainHeader() >>> open fail.");
        return 0;
    }
    BackupMainHeader h = ProvisionalBackupHeader();
    const bool ok = std::fwrite(&h, 1, sizeof h, fp) == sizeof h;
    if (std::fclose(fp) != 0 || !ok) {
        UpdTrace("[VxUpdate] BackUpStart/ fwrite err!");
        return 1;
    }
    return 0;
}

DWORD CUpdateEncoder::DataBackup(std::u16string_view root, BOOL agps) {
    if (agps) UpdTrace("DataBackup() >>> AGPS part %s", Ansi(root).c_str());
    // Kept apart from m_strBaseFolder: stored paths in a data backup are relative to this root.
    m_strDataFolder = root;
    UpdTrace("[VxUpdate] + DataBackup");
    m_nDataCount = 0;
    DWORD r = GetBackUpDirectory(m_strDataFolder);
    for (auto it = m_setFolders.begin(); r == 0 && it != m_setFolders.end(); ++it) r = SetDataDirBackUp(*it, agps);
    for (auto it = m_setFiles.begin(); r == 0 && it != m_setFiles.end(); ++it) r = SetDataFileBackUp(*it, agps);
    if (r != 0) {
        UpdTrace("dwErr != NO_ERROR");
    } else {
        MakeBackupDataCRC(agps);
        r = SetMakeDataBackupMainHeader(agps);
    }
    m_setFolders.clear();
    m_setFiles.clear();
    UpdTrace("[VxUpdate] - DataBackup");
    return r;
}

DWORD CUpdateEncoder::SetDataDirBackUp(const std::u16string& folder, BOOL agps) {
    UpdTrace("SetDataDirBackUp [%s], bAGPSType:%d", Ansi(folder).c_str(), agps);
    DWORD r = AppendFolder(folder, m_strDataFolder.size(), "bdfh", BackupDataWorkPath(agps));
    if (r == 0) ++m_nDataCount;
    return r;
}

// Unlike SetFileBackUp, this one does not filter Thumbs.db.
DWORD CUpdateEncoder::SetDataFileBackUp(const std::u16string& file, BOOL agps) {
    UpdTrace("[VxUpdate] SetDataFileBackUp [%s]", Ansi(file).c_str());
    // Key material stays off the card: the update carries it in the object store.
    if (IsKeyFile(file)) {
        UpdTrace("[VxUpdate] SetDataFileBackUp [%s] holds keys: not on the card", Ansi(file).c_str());
        return 0;
    }
    DWORD r = AppendFile(file, m_strDataFolder.size(), "bdfh", BackupDataWorkPath(agps));
    if (r == 0) ++m_nDataCount;
    return r;
}

DWORD CUpdateEncoder::MakeBackupDataCRC(BOOL agps) {
    m_dwDataSum = 0;
    // A data backup has no OS part, so the sum starts right behind its header.
    MakeCRC(BackupDataWorkPath(agps), kBackupHeaderSize, &m_dwDataSum);
    return 0;
}

DWORD CUpdateEncoder::SetMakeDataBackupMainHeader(BOOL agps) {
    UpdTrace("[VxUpdate] + SetMakeDataBackupMainHeader");
    const std::u16string work = BackupDataWorkPath(agps);
    std::FILE* fp = wce::DevFopen(work, "r+b");
    if (!fp) {
        UpdTrace("[VxUpdate] File Open Err [%s]", Ansi(work).c_str());
        return 0;
    }
    BackupMainHeader h;
    if (std::fread(&h, 1, sizeof h, fp) != sizeof h) {
        UpdTrace("[VxUpdate] fread err!");
        std::fclose(fp);
        return 1;
    }
    std::memcpy(h.szMagic, "bdmh", 5);
    h.dwHeaderSize = kBackupHeaderSize;
    h.wCheckSum = Fold16(m_dwDataSum);
    h.dwEntryCount = m_nDataCount;
    UpdTrace("[VxUpdate] szMainHeader = bdmh");
    bool ok = std::fseek(fp, 0, SEEK_SET) == 0 && std::fwrite(&h, 1, sizeof h, fp) == sizeof h;
    ok = CloseDurably(fp, work) && ok;
    if (!ok) {
        UpdTrace("[VxUpdate] fwrite err!");
        return 1;
    }
    // Reached only after the header was written and the file closed without error, so an earlier
    // backup survives any failure before this.
    return ReplaceDeviceFile(work, BackupDataPath(agps)) ? 0 : 1;
}

}  // namespace hu::update
