// Folder enumeration over the device root: a snapshot of the matching entries taken at
// FindFirstFileW and handed out one by one.
#include "platform/core/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

// FindFirstFileW splits its argument into a folder and a pattern, maps the folder to the host, and
// has ListFolder gather the matches into a FindSearch that lives behind the returned handle.
// FindPatternMatches decides each match, handling special endings itself and leaving the wildcards
// to Glob, which ignores case for ASCII letters only. FindNextFileW just advances an index in that
// stored list, so later changes to the folder do not show. FindClose gives up the handle.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Walks both strings once and remembers only the latest star. On a mismatch that star swallows one
// more character and matching resumes after it. With "*ab" and "aab", the first try fails at name
// index 1, mark becomes 1, and the retry matches "ab".
bool Glob(std::u16string_view p, std::u16string_view n) {
    std::size_t pi = 0, ni = 0, star = std::u16string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == u'?' || Fold(p[pi]) == Fold(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == u'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u16string_view::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == u'*') ++pi;
    // The name is used up here, so what is left of the pattern may consist of stars only.
    return pi == p.size();
}

class FindSearch : public KernelObject {
public:
    ObjKind Kind() const override { return ObjKind::FindSearch; }
    std::vector<WIN32_FIND_DATAW> entries;
    // Index of the entry the next FindNextFileW call returns; equal to entries.size() when the
    // list is used up.
    std::size_t next = 0;
};

// Returns false when the entry should be skipped. The name must be shorter than MAX_PATH because
// the zero left by memset after the copied characters ends the string.
bool FillEntry(const std::string& host, std::u16string_view name, DWORD forcedAttrs, WIN32_FIND_DATAW* out) {
    if (name.size() >= MAX_PATH) return false;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return false;
    std::memset(out, 0, sizeof *out);
    out->dwFileAttributes = forcedAttrs ? forcedAttrs : HostFileAttributes(host);
    if (out->dwFileAttributes == INVALID_FILE_ATTRIBUTES) return false;
    // The host's ctime moves on metadata changes such as chmod, so the earlier of the two times is
    // taken: ctime 200 and mtime 100 give 100. Creation is thus never later than the last write.
    std::int64_t csec = std::min<std::int64_t>(st.st_ctim.tv_sec, st.st_mtim.tv_sec);
    out->ftCreationTime = FileTimeFromHost(csec, 0);
    out->ftLastAccessTime = FileTimeFromHost(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    out->ftLastWriteTime = FileTimeFromHost(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (!S_ISDIR(st.st_mode)) {
        std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        // A 5 GiB file, 0x140000000 bytes, gives high 1 and low 0x40000000. Folders keep the zeros
        // from memset.
        out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        out->nFileSizeLow = static_cast<DWORD>(size);
    }
    out->dwOID = static_cast<DWORD>(st.st_ino);
    for (std::size_t i = 0; i < name.size(); ++i) out->cFileName[i] = name[i];
    return true;
}

// Lists the matching entries of one host folder; links that leave the fence are left out.
void ListFolder(const MappedPath& dir, std::u16string_view pattern, std::vector<WIN32_FIND_DATAW>* out) {
    DIR* d = opendir(dir.host.c_str());
    // A folder that cannot be opened yields no entries, which FindFirstFileW reports as
    // ERROR_FILE_NOT_FOUND.
    if (!d) return;
    auto vols = dir.isRoot ? MountedVolumes() : std::vector<VolumeInfo>{};
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::u16string name = FromUtf8(n);
        if (dir.isRoot && (NameEqualsNoCase(n, ".system") || IsRemovableVolumeName(name))) continue;
        if (!FindPatternMatches(pattern, name)) continue;
        std::string host = dir.host + "/" + n;
        // The layer's own folder is never listed, however its parent was reached.
        if (dir.boundary == DeviceRoot() && HostPathInside(host, SystemDir())) continue;
        struct stat lst;
        // lstat examines the link itself, where stat would follow it and hide that it is one. A
        // dangling link then fails in realpath and is left out.
        if (lstat(host.c_str(), &lst) != 0) continue;
        if (S_ISLNK(lst.st_mode)) {
            char buf[PATH_MAX];
            if (!realpath(host.c_str(), buf) || !HostPathInside(buf, dir.boundary)) continue;
            if (dir.boundary == DeviceRoot() && HostPathInside(buf, SystemDir())) continue;
        }
        WIN32_FIND_DATAW fd;
        if (FillEntry(host, name, 0, &fd)) out->push_back(fd);
    }
    closedir(d);
    // Mounted volumes follow the root's own entries. Their attributes are forced, so FillEntry
    // does not ask HostFileAttributes for them.
    for (auto& v : vols) {
        if (!FindPatternMatches(pattern, v.name)) continue;
        WIN32_FIND_DATAW fd;
        if (FillEntry(v.hostFolder, v.name, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY, &fd)) out->push_back(fd);
    }
}

}  // namespace

// The fallbacks apply only to names without a dot: "re*.*" finds "README" by retrying as "re*",
// and "*." finds "README" but not "a.txt".
bool FindPatternMatches(std::u16string_view pattern, std::u16string_view name) {
    if (pattern == u"*" || pattern == u"*.*") return true;
    if (Glob(pattern, name)) return true;
    // "name.*" also matches "name" without an extension; "name." matches "name".
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" && name.find(u'.') == std::u16string_view::npos)
        return Glob(pattern.substr(0, pattern.size() - 2), name);
    if (!pattern.empty() && pattern.back() == u'.' && name.find(u'.') == std::u16string_view::npos)
        return Glob(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

}  // namespace wce

using namespace wce;

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
    if (!fileName || !findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string_view path = U16View(fileName);
    // "\Docs\*.txt" splits into "\Docs" and "*.txt"; "\*" leaves an empty folder, just as a bare
    // "*" does.
    auto cut = path.find_last_of(u"\\/");
    // The folder is mapped without the separator before the pattern, so that a file in its place
    // reads as a missing folder.
    std::u16string_view folder = cut == std::u16string_view::npos ? std::u16string_view() : path.substr(0, cut);
    std::u16string_view pattern = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
    if (pattern.empty() || pattern == u"." || pattern == u"..") {
        SetLastError(pattern == u".." ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        // A high surrogate needs a low one right after it, and a low one needs a high one right
        // before it. D83D DE00 passes; D83D alone is an invalid name.
        bool loneSurrogate = (c >= 0xD800 && c <= 0xDBFF)
                                 ? !(i + 1 < pattern.size() && pattern[i + 1] >= 0xDC00 && pattern[i + 1] <= 0xDFFF)
                                 : (c >= 0xDC00 && c <= 0xDFFF && !(i > 0 && pattern[i - 1] >= 0xD800 && pattern[i - 1] <= 0xDBFF));
        if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || loneSurrogate) {
            SetLastError(ERROR_INVALID_NAME);
            return INVALID_HANDLE_VALUE;
        }
    }
    MappedPath dir;
    DWORD err = MapPathEx(folder, PathMust::Exist, &dir);
    // A missing folder must stay distinct from a folder without matches, which gives
    // ERROR_FILE_NOT_FOUND below.
    if (err == ERROR_FILE_NOT_FOUND) err = ERROR_PATH_NOT_FOUND;
    struct stat st;
    if (err == ERROR_SUCCESS && (stat(dir.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) err = ERROR_PATH_NOT_FOUND;
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<FindSearch>();
    ListFolder(dir, pattern, &search->entries);
    if (search->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *findData = search->entries[0];
    // Entry 0 has already gone to the caller.
    search->next = 1;
    HANDLE h = AddHandle(search);
    if (!h) return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return h;
}

// The index stays at the end once reached, so further calls keep failing with ERROR_NO_MORE_FILES
// and leave findData untouched.
BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW findData) {
    auto s = LookupHandleAs<FindSearch>(h, ObjKind::FindSearch);
    if (!s || !findData) {
        SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (s->next >= s->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = s->entries[s->next++];
    return TRUE;
}

BOOL FindClose(HANDLE h) {
    // The kind is checked first so that a handle to another sort of object is refused rather than
    // removed.
    if (!LookupHandleAs<FindSearch>(h, ObjKind::FindSearch)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return RemoveHandle(h) ? TRUE : FALSE;
}
