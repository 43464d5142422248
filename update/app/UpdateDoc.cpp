// CUpdateDoc: file-system and system operations of the update program and the card backups of the
// DRM folders and TPEG files that carry protected data across the reformat.
#include "update/app/UpdateDoc.h"

#include <exception>

#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sysinfo.h"
#include "platform/windowing/winuser.h"
#include "update/app/UpdateFiles.h"

namespace hu::update {
namespace {

// Clears, creates and measures folders, makes room in the object store, ends a process, and copies
// protected data to the card and back. A backup keeps the device path: its target is
// kDrmBackFolder with the full source path appended, and the restore strips that prefix again.
// DRMFileBackup and DRMFileRestore both walk m_arrRestoreFolder, so a folder comes back only if
// the list holds it at restore time too. Key files take another route: the recursive copy leaves
// them out, and KeepKeyFiles, RestoreKeyFiles and DropKeptKeyFiles, run in that order, carry them
// through kKeyKeepFolder.
constexpr DWORD kDefaultStoreBytes = 30720000;

// Adds a backslash only where the folder lacks one: "\A" and "\A\" both give "\A\b" for the name
// "b". An empty folder yields "\b", a path from the root.
std::u16string Join(std::u16string_view folder, std::u16string_view name) {
    std::u16string p(folder);
    if (p.empty() || p.back() != u'\\') p += u'\\';
    p += name;
    return p;
}

// The entries "." and ".." must be passed over in each recursive walk; following them would loop
// on the folder itself or climb into its parent.
bool IsDots(const char16_t* n) { return (n[0] == u'.' && n[1] == 0) || (n[0] == u'.' && n[1] == u'.' && n[2] == 0); }

// Every occurrence of what removed from text.
std::u16string RemoveAll(std::u16string text, std::u16string_view what) {
    // Each search starts again at the front, so a match formed by an earlier removal goes as well:
    // removing "ab" from "aabb" leaves first "ab", then nothing. The text to remove must not be
    // empty, or the loop would never end.
    for (std::size_t at; (at = text.find(what)) != std::u16string::npos;) text.erase(at, what.size());
    return text;
}

}  // namespace

DWORD CUpdateDoc::GetSystemVer(char* buffer260) { return hu::update::GetSystemVer(buffer260); }

DWORD CUpdateDoc::PostMsg(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    PostMessageW(wnd, msg, wp, lp);
    return 0;
}

DWORD CUpdateDoc::ResizeObjectStore(DWORD bytes) {
    // Stays 0 unless the division is really changed, in which case it receives the former page
    // count.
    m_dwStorePages = 0;
    DWORD store = 0, ram = 0, page = 0;
    if (!GetSystemMemoryDivision(&store, &ram, &page) || page == 0) {
        UpdTrace("[VxUpdate] !!ERR Security OBJECT STORE [%u]b GetLastError[%u]", bytes, GetLastError());
        return DOC_E_OBJECT_STORE;
    }
    // A request of 0 stands for the default. With 4096-byte pages, 30720000 bytes come to 7500
    // pages; a remainder is cut off.
    const DWORD need = (bytes ? bytes : kDefaultStoreBytes) / page;
    // The store is only ever enlarged; one that already has enough pages is left alone and counts
    // as success.
    if (store < need) {
        if (SetSystemMemoryDivision(need) != SYSDIV_CHANGED) {
            UpdTrace("[VxUpdate] !!ERR Security OBJECT STORE [%u]b GetLastError[%u]", need * page, GetLastError());
            return DOC_E_OBJECT_STORE;
        }
        UpdTrace("[VxUpdate] OBJECT STORE Size [%u]b", need * page);
        m_dwStorePages = store;
        return 0;
    }
    UpdTrace("[VxUpdate] OBJECT STORE Don't Resize");
    UpdTrace("[VxUpdate] OBJECT STORE Size [%u]Pages", store);
    return 0;
}

// Empties the folder depth first and then removes the folder itself, since RemoveDirectoryW takes
// empty folders only. A file that cannot be deleted is traced and the walk goes on, so the caller
// gets no sign that something is left.
void CUpdateDoc::DeleteFolder(std::u16string_view path) {
    if (path.empty()) return;
    WIN32_FIND_DATAW fd;
    const std::u16string pattern = Join(path, u"*.*");
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (IsDots(fd.cFileName)) continue;
            const std::u16string full = Join(path, fd.cFileName);
            // Read-only or system entries get normal attributes first, because deletion refuses a
            // read-only file.
            const bool guarded = fd.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteFolder(full);
                if (guarded) SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                RemoveDirectoryW(full.c_str());
            } else {
                if (guarded) SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!DeleteFileW(full.c_str()))
                    UpdTrace("DeleteFile Err ![%s] GetLastError[%u]", Ansi(full).c_str(), GetLastError());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    std::u16string self(path);
    while (self.size() > 1 && self.back() == u'\\') self.pop_back();
    // The search above is closed by now; an open search handle can keep a folder from being
    // removed.
    SetFileAttributesW(self.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(self.c_str());
}

DWORD CUpdateDoc::MakeDir(std::u16string_view path) {
    const std::u16string p(path);
    // Creates each parent in turn: "\A\B\C" makes "\A", then "\A\B", and the full path after the
    // loop. Starting at 1 passes over the leading backslash. Failures on parents are ignored,
    // since these mostly exist already.
    for (std::size_t i = 1; i < p.size(); ++i)
        if (p[i] == u'\\') CreateDirectoryW(p.substr(0, i).c_str(), nullptr);
    if (!CreateDirectoryW(p.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        UpdTrace("!CreateDirectory(%s, NULL)", Ansi(p).c_str());
    // The result is 0 even when the folder could not be made; callers notice it when the copy into
    // it fails.
    return 0;
}

DWORD CUpdateDoc::KillProcess() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        UpdTrace("[VxUpdate] KillProcess CreateToolhelp32Snapshot Err [%u]", GetLastError());
        return 0;
    }
    PROCESSENTRY32W pe{};
    // Process32FirstW fails unless dwSize is set beforehand.
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
        // The name must match exactly, letter case included, and the search ends at the first
        // match.
        if (std::u16string_view(pe.szExeFile) != u"Gpsctl.exe") continue;
        HANDLE proc = OpenProcess(PROCESS_TERMINATE, FALSE, pe.th32ProcessID);
        if (!proc) {
            UpdTrace("[VxUpdate] KillProcess OpenProcess Err [%u]", GetLastError());
            break;
        }
        if (!TerminateProcess(proc, 0)) UpdTrace("[VxUpdate] KillProcess TerminateProcess Err [%u]", GetLastError());
        CloseHandle(proc);
        break;
    }
    CloseToolhelp32Snapshot(snap);
    return 0;
}

DWORD CUpdateDoc::RunFactoryReset2Setting(int arg) {
    UpdTrace("[VxUpdate] + RunFactoryReset2Setting");
    HMODULE lib = LoadLibraryW(std::u16string(kSetupLibPath).c_str());
    if (!lib) {
        UpdTrace("[VxUpdate] PATH_SETTING_DLL Not found");
        return 1;
    }
    using ResetFn = int (*)(int);
    auto fn = reinterpret_cast<ResetFn>(GetProcAddressW(lib, u"RunFactoryReset"));
    if (!fn) {
        UpdTrace("[VxUpdate] Get Proc Failed");
        FreeLibrary(lib);
        return 1;
    }
    // The library's result is turned round: 0 from RunFactoryReset becomes 1, the same value as
    // for a missing library or function, and anything else becomes 0. The call has to finish
    // before FreeLibrary unloads its code.
    const DWORD result = fn(arg) == 0 ? 1 : 0;
    FreeLibrary(lib);
    return result;
}

DWORD CUpdateDoc::MakeCRC(std::u16string_view path, std::uint32_t offset, std::uint32_t* sum) {
    return hu::update::MakeCRC(path, offset, sum);
}

// Looks the path up with a file search, so files and folders both count, and a pattern with
// wildcards counts as soon as one entry matches.
BOOL CUpdateDoc::IsExist(std::u16string_view path) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(std::u16string(path).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(h);
    return TRUE;
}

// Reports the free bytes of the whole volume, not the share open to the caller, which avail would
// hold. On FALSE the output is left unwritten.
BOOL CUpdateDoc::GetDiskFreeSize(std::u16string_view path, std::uint64_t* bytes) {
    if (!IsExist(path)) return FALSE;
    ULARGE_INTEGER avail{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(std::u16string(path).c_str(), &avail, &total, &free)) return FALSE;
    *bytes = free.QuadPart;
    return TRUE;
}

BOOL CUpdateDoc::GetDiskUseSize(std::u16string_view path, std::uint64_t* bytes) {
    if (!IsExist(path)) return FALSE;
    ULARGE_INTEGER avail{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(std::u16string(path).c_str(), &avail, &total, &free)) return FALSE;
    *bytes = total.QuadPart - free.QuadPart;
    return TRUE;
}

DWORD CUpdateDoc::TPEGFileBackup(std::u16string_view path, BOOL move) {
    // A file the device does not have is no error: there is nothing to back up.
    if (!IsExist(path)) return 0;
    const std::u16string src(path);
    // The source path is appended whole, so its folder must already exist below kDrmBackFolder;
    // neither MoveFileW nor CopyFileW creates folders.
    const std::u16string target = std::u16string(kDrmBackFolder) + src;
    UpdTrace("TPEGBackup CP / [%s, %s]", Ansi(src).c_str(), Ansi(target).c_str());
    // The two ways differ for an existing target: MoveFileW fails on it, while CopyFileW with
    // FALSE overwrites it.
    if (move) {
        if (!MoveFileW(src.c_str(), target.c_str())) {
            const DWORD err = GetLastError();
            UpdTrace("TPEGBackup MV err!![%s]", Ansi(src).c_str());
            UpdTrace("GetLastError err!![%u]", err);
            return err;
        }
    } else if (!CopyFileW(src.c_str(), target.c_str(), FALSE)) {
        const DWORD err = GetLastError();
        UpdTrace("TPEGBackup CP err!![%s]", Ansi(src).c_str());
        return err;
    }
    return 0;
}

DWORD CUpdateDoc::TPEGBackup(BOOL move) {
    for (auto file : kTpegFiles)
        if (DWORD r = TPEGFileBackup(file, move)) return r;
    return 0;
}

// Copies one tree in either direction. With backup TRUE, folder is a device path and
// kDrmBackFolder is put in front for the target; with FALSE, folder lies below kDrmBackFolder and
// the target is the path with that prefix removed. A folder that cannot be searched, such as a
// missing one, gives 0.
DWORD CUpdateDoc::DRMBackUpDirectory(const std::u16string& folder, BOOL backup) {
    UpdTrace("[VxUpdate] + DRMBackUpDirectory");
    UpdTrace("FolderName[%s]", Ansi(folder).c_str());
    DWORD result = 0;
    try {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(Join(folder, u"*.*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return 0;
        for (;;) {
            if (!IsDots(fd.cFileName)) {
                const std::u16string full = Join(folder, fd.cFileName);
                const DWORD attr = GetFileAttributesW(full.c_str());
                if (attr != INVALID_FILE_ATTRIBUTES) {
                    const std::u16string target =
                        backup ? std::u16string(kDrmBackFolder) + full : RemoveAll(full, kDrmBackFolder);
                    if (attr & FILE_ATTRIBUTE_DIRECTORY) {
                        // The target folder must exist before the recursion copies files into it.
                        MakeDir(target);
                        result = DRMBackUpDirectory(full, backup);
                    } else if (IsKeyFile(backup ? full : target)) {
                        // Key material never goes to the card (nor comes back from it): the update
                        // carries it in the object store.
                        UpdTrace("DRMBackUpDirectory/File [%s] holds keys: not copied", Ansi(full).c_str());
                    } else {
                        UpdTrace("DRMBackUpDirectory/File CP [%s, %s]", Ansi(full).c_str(), Ansi(target).c_str());
                        if (!CopyFileW(full.c_str(), target.c_str(), FALSE)) {
                            result = GetLastError();
                            UpdTrace("DRMBackUpDirectory/File CP err!! [%s]", Ansi(full).c_str());
                            UpdTrace("CopyFile err!! GetLastError[%u]", result);
                            break;
                        }
                    }
                }
            }
            if (!FindNextFileW(h, &fd)) {
                const DWORD err = GetLastError();
                // Running out of entries is the normal end of the walk; other errors become the
                // result.
                if (err != ERROR_NO_MORE_FILES) {
                    UpdTrace("DRMBackUpDirectory FindNextFile err!!");
                    UpdTrace("CopyFile err!! GetLastError[%u]", err);
                    result = err;
                }
                break;
            }
        }
        FindClose(h);
    } catch (const std::exception&) {
        UpdTrace("[VxUpdate] Exception!!! CUpdateDoc::DRMBackUpDirectory");
        result = DOC_E_DRM_WALK;
    }
    UpdTrace("[VxUpdate] - DRMBackUpDirectory");
    return result;
}

DWORD CUpdateDoc::DRMFileBackup() {
    for (const auto& entry : m_arrRestoreFolder) {
        // With m_bBackupGpsData set, the GPS data folder is left out of this copy.
        if (m_bBackupGpsData && entry == kGpsDataFolder) {
            UpdTrace("DRMFileBackup GPSDATA Skip !");
            continue;
        }
        const std::u16string dir = std::u16string(kDrmBackFolder) + entry;
        // The walk creates subfolders only, so the top folder of each tree is made here.
        UpdTrace("1. MakeDir( %s ) = %u", Ansi(dir).c_str(), MakeDir(dir));
        if (DWORD r = DRMBackUpDirectory(entry, TRUE)) return r;
    }
    return 0;
}

// Only what the backups above put on the card comes back: the six TPEG files and the trees of the
// restore folders. Anything else a card's backup folder holds stays on the card.
DWORD CUpdateDoc::DRMFileRestore() {
    for (auto file : kTpegFiles) {
        const std::u16string copy = std::u16string(kDrmBackFolder) + std::u16string(file);
        const DWORD attr = GetFileAttributesW(copy.c_str());
        // A file that was not backed up is passed over, and so is a folder that bears the file's
        // name.
        if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!CopyFileW(copy.c_str(), std::u16string(file).c_str(), FALSE)) {
            const DWORD err = GetLastError();
            UpdTrace("DRMFileRestore CP err!! [%s] GetLastError[%u]", Ansi(copy).c_str(), err);
            return err;
        }
    }
    for (const auto& entry : m_arrRestoreFolder) {
        const std::u16string copy = std::u16string(kDrmBackFolder) + entry;
        const DWORD attr = GetFileAttributesW(copy.c_str());
        // An entry without a folder on the card is passed over, so a partial backup restores what
        // it has.
        if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) continue;
        MakeDir(entry);
        if (DWORD r = DRMBackUpDirectory(copy, FALSE)) return r;
    }
    return 0;
}

DWORD CUpdateDoc::KeepKeyFiles() {
    // Starts from an empty keep folder, so that keys of an earlier run cannot come back with the
    // restore.
    DeleteFolder(kKeyKeepFolder);
    for (std::u16string_view key : kKeyFiles) {
        const std::u16string file(key), copy = std::u16string(kKeyKeepFolder) + file;
        const DWORD attr = GetFileAttributesW(file.c_str());
        if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // The part before the last backslash is the parent folder, which CopyFileW needs to find
        // in place.
        MakeDir(copy.substr(0, copy.rfind(u'\\')));
        if (!CopyFileW(file.c_str(), copy.c_str(), FALSE)) {
            const DWORD err = GetLastError();
            UpdTrace("KeepKeyFiles CP err!! [%s] GetLastError[%u]", Ansi(file).c_str(), err);
            // A failed copy must not look like success, so an error code of 0 is replaced by
            // ERROR_WRITE_FAULT.
            return err ? err : ERROR_WRITE_FAULT;
        }
    }
    return 0;
}

DWORD CUpdateDoc::RestoreKeyFiles() {
    for (std::u16string_view key : kKeyFiles) {
        const std::u16string file(key), copy = std::u16string(kKeyKeepFolder) + file;
        const DWORD attr = GetFileAttributesW(copy.c_str());
        // Keys that KeepKeyFiles did not find have no copy here and are passed over.
        if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) continue;
        MakeDir(file.substr(0, file.rfind(u'\\')));
        if (!CopyFileW(copy.c_str(), file.c_str(), FALSE)) {
            const DWORD err = GetLastError();
            UpdTrace("RestoreKeyFiles CP err!! [%s] GetLastError[%u]", Ansi(file).c_str(), err);
            return err ? err : ERROR_WRITE_FAULT;
        }
    }
    return 0;
}

// Call this only after RestoreKeyFiles has succeeded, as it deletes the copies that method reads.
void CUpdateDoc::DropKeptKeyFiles() { DeleteFolder(kKeyKeepFolder); }

// Finds the first file whose full path starts with prefix and is longer than it. For "\A\Fw" the
// folder searched is "\A"; "\A\Fw1.hex" matches, while "\A\Fw" itself does not. Letter case
// counts, and which of several matches wins depends on the order of the search. Without a match,
// out is left unchanged.
DWORD CUpdateDoc::GetFirmwarePath(std::u16string_view prefix, std::u16string* out) {
    UpdTrace("[VxUpdate] + GetFirmwarePath");
    UpdTrace("pszFirmwarePartPath[%s]", Ansi(prefix).c_str());
    const std::size_t cut = prefix.rfind(u'\\');
    const std::u16string folder(cut == std::u16string_view::npos ? std::u16string_view() : prefix.substr(0, cut));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + u"\\*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return DOC_E_NO_FIRMWARE;
    DWORD result = DOC_E_NO_FIRMWARE;
    for (;;) {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const std::u16string full = folder + u"\\" + fd.cFileName;
            if (full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0) {
                *out = full;
                UpdTrace("pszFirmwareFullPath [%s]", Ansi(full).c_str());
                result = 0;
                break;
            }
        }
        if (!FindNextFileW(h, &fd)) {
            const DWORD err = GetLastError();
            if (err != ERROR_NO_MORE_FILES) {
                UpdTrace("GetFirmwarePath FindNextFile err!!");
                UpdTrace("GetLastError[%u]", err);
                // A search that broke off reports its own error, so that it can be told from a
                // folder without firmware.
                result = err;
            }
            break;
        }
    }
    FindClose(h);
    return result;
}

}  // namespace hu::update
