// CEFindFolder and CEFileList over FindFirstFileW / FindNextFileW.
#include "common/ui/FileEnum.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/wstr.h"

namespace {
// Reads a folder one entry ahead: FindFile parks the first record in m_pNext, and each
// FindNextFile swaps it into m_pCurrent, which the getters read, before fetching the following
// one. CEFileList copies such records into two owning lists, folders and files. Its Sort then
// builds a third list that borrows the same pointers, and FindItem searches that one. Added items
// therefore show up in the combined list only after Sort. The rule variable here is shared by the
// finders that have set no rule of their own.
FileExtRule g_defaultRule = FileExtRule::AfterLastDot;
}

// The terminating zero is not part of the search, so looking for character 0 gives NULL, as does
// an empty text.
const WCHAR* FindLastChar(const WCHAR* text, WCHAR ch) {
    if (!text) return nullptr;
    const WCHAR* end = text;
    while (*end) ++end;
    for (const WCHAR* p = end; p != text;) {
        --p;
        if (*p == ch) return p;
    }
    return nullptr;
}

// ---- CEFindFolder ----

CEFindFolder::~CEFindFolder() { Close(); }

void CEFindFolder::SetDefaultExtRule(FileExtRule rule) { g_defaultRule = rule; }
FileExtRule CEFindFolder::DefaultExtRule() { return g_defaultRule; }

// Nulls what it frees, so it can run again: FindFile calls it before a new search and after a
// failed one, and the destructor calls it last.
void CEFindFolder::Close() {
    if (m_hFile && m_hFile != INVALID_HANDLE_VALUE) FindClose(m_hFile);
    m_hFile = nullptr;
    delete m_pCurrent;
    delete m_pNext;
    m_pCurrent = m_pNext = nullptr;
    m_folder.clear();
}

// Succeeds without making an entry current: until the first FindNextFile, GetFileName returns an
// empty string and MatchesMask returns FALSE.
BOOL CEFindFolder::FindFile(LPCWSTR pattern) {
    Close();
    std::u16string pat = pattern ? std::u16string(pattern) : std::u16string(u"\\*.*");
    m_pNext = new (std::nothrow) WIN32_FIND_DATA{};
    if (!m_pNext) return FALSE;
    HANDLE h = FindFirstFileW(pat.c_str(), m_pNext);
    if (h == INVALID_HANDLE_VALUE) {
        Close();
        return FALSE;
    }
    m_hFile = h;
    // Everything before the last backslash is the folder: "\Music\*.mp3" gives "\Music". A root
    // pattern such as "\*.*" gives an empty folder, and GetFilePath then puts the backslash back.
    std::size_t slash = pat.rfind(u'\\');
    m_folder = slash == std::u16string::npos ? std::u16string() : pat.substr(0, slash);
    return TRUE;
}

// FALSE comes together with the last entry, which is already current by then. A caller's loop must
// handle the entry first and test the result afterwards, or it loses the last one.
BOOL CEFindFolder::FindNextFile() {
    if (!m_hFile || m_hFile == INVALID_HANDLE_VALUE) {
        RETAILMSG(1, (u"CEFindFolder::FindNextFile() m_hFile == NULL, Error!!!\r\n"));
        return FALSE;
    }
    if (!m_pCurrent) {
        m_pCurrent = new (std::nothrow) WIN32_FIND_DATA{};
        if (!m_pCurrent) return FALSE;
    }
    // Swapping the two buffers avoids copying a record. The old current one is zeroed and reused
    // for the look-ahead.
    std::swap(m_pCurrent, m_pNext);  // the delivered entry becomes current
    std::memset(m_pNext, 0, sizeof *m_pNext);
    return FindNextFileW(m_hFile, m_pNext);
}

CString CEFindFolder::GetFileName() const {
    if (!m_hFile || !m_pCurrent) return CString();
    // The count is bounded by MAX_PATH, so a name that fills the whole array without a terminator
    // is not read past its end.
    std::size_t n = 0;
    while (n < MAX_PATH && m_pCurrent->cFileName[n]) ++n;
    return CString(m_pCurrent->cFileName, static_cast<int>(n));
}

CString CEFindFolder::GetFilePath() const {
    CString name = GetFileName();
    if (name.IsEmpty()) return name;
    std::u16string p = m_folder;
    if (p.empty() || p.back() != u'\\') p += u'\\';
    p += name.Str();
    return CString(std::u16string_view(p));
}

// A rule set on the object wins over the shared default. For "photo.jpeg", AfterLastDot gives
// "jpeg" and LastThree gives "peg"; a name ending in a dot gives an empty extension under
// AfterLastDot.
CString CEFindFolder::GetFileExt() const {
    CString name = GetFileName();
    FileExtRule rule = m_ruleSet ? m_rule : g_defaultRule;
    if (rule == FileExtRule::LastThree) return name.GetLength() < 3 ? CString() : name.Right(3);
    int dot = name.ReverseFind(u'.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

// One shared bit is enough for TRUE; the mask need not match in full, and a mask of 0 gives FALSE.
BOOL CEFindFolder::MatchesMask(DWORD mask) const {
    if (!m_hFile || !m_pCurrent) return FALSE;
    return (m_pCurrent->dwFileAttributes & mask) ? TRUE : FALSE;
}

BOOL CEFindFolder::GetFindData(WIN32_FIND_DATA* out) const {
    if (!out || !m_pCurrent) return FALSE;
    *out = *m_pCurrent;
    return TRUE;
}

// ---- CEFileList ----

namespace {

// Compares upper-cased characters by code, so "a.txt" sorts before "B.txt". A name that is the
// beginning of another comes first, since its terminating zero is the lower value: "ab" before
// "abc".
int CompareName(const void* a, const void* b) {
    const auto* x = static_cast<const WIN32_FIND_DATA*>(a);
    const auto* y = static_cast<const WIN32_FIND_DATA*>(b);
    for (std::size_t i = 0; i < MAX_PATH; ++i) {
        char16_t cx = towupper(x->cFileName[i]);
        char16_t cy = towupper(y->cFileName[i]);
        if (cx != cy) return cx < cy ? -1 : 1;
        if (!cx) break;
    }
    return 0;
}

int CompareSize(const void* a, const void* b) {
    const auto* x = static_cast<const WIN32_FIND_DATA*>(a);
    const auto* y = static_cast<const WIN32_FIND_DATA*>(b);
    // The two halves must be joined before comparing: high 1, low 0 is 4294967296 bytes and ranks
    // above high 0, low 4294967295.
    unsigned long long sx = (static_cast<unsigned long long>(x->nFileSizeHigh) << 32) | x->nFileSizeLow;
    unsigned long long sy = (static_cast<unsigned long long>(y->nFileSizeHigh) << 32) | y->nFileSizeLow;
    return sx < sy ? -1 : sx > sy ? 1 : 0;
}

// FILETIME counts 100-nanosecond units, so dividing by 10000000 leaves whole seconds, and writes
// within the same second compare as equal. If the conversion to local time fails, the unconverted
// time is used.
unsigned long long LocalSeconds(const FILETIME& ft) {
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&ft, &local)) local = ft;
    return ((static_cast<unsigned long long>(local.dwHighDateTime) << 32) | local.dwLowDateTime) / 10000000ull;
}

int CompareDate(const void* a, const void* b) {
    unsigned long long sx = LocalSeconds(static_cast<const WIN32_FIND_DATA*>(a)->ftLastWriteTime);
    unsigned long long sy = LocalSeconds(static_cast<const WIN32_FIND_DATA*>(b)->ftLastWriteTime);
    return sx < sy ? -1 : sx > sy ? 1 : 0;
}

WIN32_FIND_DATA* CopyOf(const WIN32_FIND_DATA& fd) { return new (std::nothrow) WIN32_FIND_DATA(fd); }

}  // namespace

CEFileList::~CEFileList() { RemoveAll(); }

// Stores its own copy, so the caller may reuse its record. The index returned counts within the
// files, not within the combined list.
int CEFileList::AddFile(const WIN32_FIND_DATA* fd) {
    if (!fd) return -1;
    WIN32_FIND_DATA* copy = CopyOf(*fd);
    if (!copy) return -1;
    if (!m_files.AddTail(copy)) {
        delete copy;
        return -1;
    }
    return m_files.GetCount() - 1;
}

int CEFileList::AddFolder(const WIN32_FIND_DATA* fd) {
    if (!fd) return -1;
    WIN32_FIND_DATA* copy = CopyOf(*fd);
    if (!copy) return -1;
    if (!m_folders.AddTail(copy)) {
        delete copy;
        return -1;
    }
    return m_folders.GetCount() - 1;
}

int CEFileList::AddItem(int kind, const WIN32_FIND_DATA* fd) {
    if (kind == ITEM_FILE) return AddFile(fd);
    if (kind == ITEM_FOLDER) return AddFolder(fd);
    return 0;
}

// An unknown key, or a list of fewer than two records, leaves the order and the records untouched.
// Otherwise the old records are deleted and new copies take their place, so a pointer obtained
// earlier through GetAt is no longer valid. qsort promises no order among equal records.
void CEFileList::SortList(CEPList* list, int key) {
    int (*cmp)(const void*, const void*) = key == SORT_NAME   ? CompareName
                                           : key == SORT_SIZE ? CompareSize
                                           : key == SORT_DATE ? CompareDate
                                                              : nullptr;
    if (!cmp || list->GetCount() < 2) return;
    std::vector<WIN32_FIND_DATA> array;
    array.reserve(static_cast<std::size_t>(list->GetCount()));
    while (list->GetCount() > 0) {
        auto* fd = static_cast<WIN32_FIND_DATA*>(list->RemoveHead());
        array.push_back(*fd);
        delete fd;
    }
    std::qsort(array.data(), array.size(), sizeof(WIN32_FIND_DATA), cmp);
    for (const auto& fd : array) {
        WIN32_FIND_DATA* copy = CopyOf(fd);
        if (copy && !list->AddTail(copy)) delete copy;
    }
}

void CEFileList::Sort(int key, int /*reserved*/, BOOL ascending) {
    // The combined list is emptied first because SortList is about to delete the records it points
    // to.
    m_list.RemoveAll();
    if (m_folders.GetCount() == 0 && m_files.GetCount() == 0) return;
    SortList(&m_folders, key);
    SortList(&m_files, key);
    if (ascending) {
        for (CEPListNode* n = m_folders.GetHead(); n; n = n->next) m_list.AddTail(n->data);
        for (CEPListNode* n = m_files.GetHead(); n; n = n->next) m_list.AddTail(n->data);
    } else {
        // Descending walks both lists backwards with files first, so folders A, B and files x, y
        // come out as y, x, B, A.
        for (CEPListNode* n = m_files.GetTail(); n; n = n->prev) m_list.AddTail(n->data);
        for (CEPListNode* n = m_folders.GetTail(); n; n = n->prev) m_list.AddTail(n->data);
    }
}

int CEFileList::FindItem(LPCWSTR name) const {
    if (!name) return 0;
    int i = 0;
    for (CEPListNode* n = m_list.GetHead(); n; n = n->next, ++i) {
        const auto* fd = static_cast<const WIN32_FIND_DATA*>(n->data);
        std::size_t k = 0;
        while (k < MAX_PATH && fd->cFileName[k] && fd->cFileName[k] == name[k]) ++k;
        // The loop stopped at the first difference or at the end of the stored name, so equality
        // here means both names end together: "abc" against "abcd" compares 0 with "d" and fails.
        if (k < MAX_PATH ? fd->cFileName[k] == name[k] : name[k] == 0) return i;
    }
    // The same value as a match on the first entry; a caller that must tell them apart has to
    // compare the name itself.
    return 0;
}

void CEFileList::RemoveAll() {
    // The borrowed pointers go first; the two owning lists then free the records, each exactly
    // once.
    m_list.RemoveAll();
    while (m_folders.GetCount() > 0) delete static_cast<WIN32_FIND_DATA*>(m_folders.RemoveHead());
    while (m_files.GetCount() > 0) delete static_cast<WIN32_FIND_DATA*>(m_files.RemoveHead());
}
