// CSettingManager's folder services: deleting, copying and backing up whole folder trees.
#include <algorithm>
#include <string>

#include "platform/core/copy_batch.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/find.h"
#include "platform/core/wstr.h"
#include "setting/SettingManager.h"

namespace {

// Walks folder trees through one listing helper, which hands each entry to a visitor and stops
// when the visitor returns false. Deleting and copying call themselves for subfolders. A backup
// picks the next number, copies the source under that name, and lets the copy's result decide
// which side is deleted: the source after 1, the partial copy after anything else.
bool IsDots(const WCHAR* name) { return wcscmp(name, u".") == 0 || wcscmp(name, u"..") == 0; }

// Every entry of the folder's listing but "." and "..", in listing order. A search that cannot
// start is reported as the folder search reports it.
template <typename F>
void ForEachEntry(const std::u16string& folder, F&& visit) {
    std::u16string pattern = folder;
    // The folder may come with or without its final backslash. An empty one would become the
    // root's listing, so DeleteFolder and CopyFolder turn empty paths away first.
    if (pattern.empty() || pattern.back() != u'\\') pattern += u'\\';
    pattern += u"*.*";
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_NOT_FOUND && err != ERROR_NO_MORE_FILES)
            NKDbgPrintfW(u"\r\n[SETTING] CFindFolder::FindFile() lpszName=%s, Error!!!\r\n", pattern.c_str());
        return;
    }
    do {
        // In a do-while, continue jumps to the FindNextFileW condition, so the search still
        // advances.
        if (IsDots(fd.cFileName)) continue;
        if (!visit(fd)) break;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::u16string Join(const std::u16string& folder, const WCHAR* name) {
    if (!folder.empty() && folder.back() == u'\\') return folder + name;
    return folder + u"\\" + name;
}

}  // namespace

void CSettingManager::DeleteFolder(LPCWSTR path) {
    if (!path || !path[0]) return;
    const std::u16string folder = path;
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& fd) {
        const std::u16string child = Join(folder, fd.cFileName);
        // RemoveDirectoryW takes only an empty folder, so each subfolder is emptied and removed
        // before its parent.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            DeleteFolder(child.c_str());
        } else {
            // DeleteFileW refuses a read-only file, so the attributes are reset first.
            if (fd.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM))
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(child.c_str());
        }
        // Goes on whether or not this entry could be deleted; a folder that still holds something
        // then stays, because RemoveDirectoryW fails on it.
        return true;
    });
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path);
}

BOOL CSettingManager::PrepareCopyTarget(LPCWSTR path) {
    // OPEN_ALWAYS creates a missing file and keeps an existing one's content. With share mode 0
    // the open fails while another handle to the file is open, so the handle must be closed before
    // CopyFileW runs.
    HANDLE h = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(h);
    return TRUE;
}

// The files of the whole tree are synced once, when the outermost call ends: a copy reported whole
// survives a power cut, and the caller may then remove the source.
int CSettingManager::CopyFolder(LPCWSTR source, LPCWSTR destination) {
    CreateDirectoryW(destination, nullptr);
    if (!source || !source[0]) return -1;
    wce::CopyBatch batch;
    const std::u16string from = source, to = destination;
    // 1 is a whole copy, 2 a file or the final sync that failed, -1 an empty source path or a
    // subfolder that could not be made.
    int result = 1;
    ForEachEntry(from, [&](const WIN32_FIND_DATAW& fd) {
        const std::u16string src = Join(from, fd.cFileName), dst = Join(to, fd.cFileName);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!CreateDirectoryW(dst.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                result = -1;
                return false;
            }
            // The nested code becomes this call's own, so a failure deep in the tree ends each
            // listing on the way up.
            result = CopyFolder(src.c_str(), dst.c_str());
            return result == 1;
        }
        // A copy that fails stops the whole copy: the caller keeps its source.
        if (!PrepareCopyTarget(dst.c_str()) || !CopyFileW(src.c_str(), dst.c_str(), FALSE)) {
            NKDbgPrintfW(u"[SETTING] CopyFolder() %s: Error(%u)\r\n", src.c_str(), static_cast<unsigned>(GetLastError()));
            result = 2;
            return false;
        }
        return true;
    });
    // Commit runs after a failed copy too, but its error replaces only a result of 1, keeping the
    // earlier cause.
    if (const DWORD err = batch.Commit(); err != ERROR_SUCCESS && result == 1) {
        NKDbgPrintfW(u"[SETTING] CopyFolder() %s: Error(%u)\r\n", source, static_cast<unsigned>(err));
        result = 2;
    }
    return result;
}

int CSettingManager::GetMaxBackupNumber(LPCWSTR pattern) {
    int best = 0;
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        if (IsDots(fd.cFileName)) continue;
        // The number is whatever follows the last underscore, compared as a number: names ending
        // in _3 and _11 give 11. A name without an underscore counts as 0.
        const WCHAR* under = wcsrchr(fd.cFileName, u'_');
        const int n = under ? _wtoi(under + 1) : 0;
        best = std::max(best, n);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return best;
}

int CSettingManager::BackupFolder(BOOL copy, LPCWSTR source, LPCWSTR nameFormat) {
    if (!source || GetFileAttributesW(source) == INVALID_FILE_ATTRIBUTES) return 0;
    std::u16string format = nameFormat ? nameFormat : u"";
    // The placeholder is replaced as text, once by * for the search and once by the new number.
    // With Data_%s and Data_1 and Data_4 present, the search is Data_* and the target Data_5.
    const std::size_t at = format.find(u"%s");
    if (at == std::u16string::npos) return 0;
    std::u16string pattern = format;
    pattern.replace(at, 2, u"*");
    std::u16string backup = format;
    backup.replace(at, 2, wce::Format(u"%d", GetMaxBackupNumber(pattern.c_str()) + 1));
    if (!copy) {
        DeleteFolder(source);
        return 1;
    }
    const int result = CopyFolder(source, backup.c_str());
    if (result == 1) {
        DeleteFolder(source);  // the data has moved
    } else {
        NKDbgPrintfW(u"[SETTING] BackupFolder() copy of %s failed (%d): the source stays\r\n", source, result);
        // Removing the partial copy also frees its number for the next attempt.
        DeleteFolder(backup.c_str());
    }
    return 1;
}
