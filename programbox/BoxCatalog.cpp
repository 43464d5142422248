// CBoxCatalog: reading and writing the box files, finding packs and games, merging them with the
// stored order, and deleting an entry's folder.
#include "programbox/BoxCatalog.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/ui/EImage.h"
#include "platform/core/atomic_file.h"
#include "platform/core/codepage.h"
#include "platform/core/handles.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/find.h"

namespace box {

// Builds the three tab lists from two sources: the records found on storage and the order kept in
// the box files. A scan empties the tabs it affects and refills the owned record lists; MergeTabs
// then puts plain pointers to those records into the tabs. The calls therefore run load, scan,
// merge, and a tab stays empty between its scan and the merge. Saving writes the tabs as they then
// stand. Deleting a folder touches only the disk, so a new scan and merge must follow it.
const PackSlot kPackSlots[3] = {
    {u"\\ResidentFlash\\Camvista\\", u"Camvista.exe"},
    {u"\\SDMMC\\Infocask\\TTS\\", u"Speakplay.exe"},
    {u"\\SDMMC\\Infocask\\Trip\\", u"Trip.exe"},
};

namespace {

// The check sits in a function-local static, so it exists at its first use, and the returned
// reference lets SetPictureCheck replace what ScanGameFolder calls. By default a picture passes
// when CEImage can load it.
std::function<bool(const std::u16string&)>& PictureCheck() {
    static std::function<bool(const std::u16string&)> check = [](const std::u16string& path) {
        CEImage image;
        return image.Load(path.c_str()) == TRUE;
    };
    return check;
}

// Reads up to `max` bytes of a file; false when it does not open.
bool ReadHead(const std::u16string& path, void* buf, DWORD max, DWORD* got) {
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    *got = 0;
    // One ReadFile may deliver less than asked, so the loop goes on until `max` bytes are there or
    // a read gives nothing. A short file still counts as success; the caller's zeroed buffer
    // supplies the rest.
    DWORD n = 0;
    while (*got < max && ::ReadFile(f, static_cast<BYTE*>(buf) + *got, max - *got, &n, nullptr) && n > 0) *got += n;
    ::CloseHandle(f);
    return true;
}

// Tests by opening for reading, so a file that is there but cannot be opened counts as missing.
bool Opens(const std::u16string& path) {
    HANDLE f = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(f);
    return true;
}

// The first-pass and second-pass keys of each tab (record offsets).
constexpr std::size_t kFirstKey[3] = {580, 560, 60};
// In the program layout the info block starts at 520, so 580 is its szFile (520 + 60) and 560 its
// szName (520 + 40). In the game layout it starts at 0, so 60 is szFile. Only tab 0 uses different
// fields for placing stored entries and for appending new ones.
constexpr std::size_t kSecondKey[3] = {560, 560, 60};

// Empties the folder depth first, because RemoveDirectoryW removes only an empty one. Read-only
// and system attributes are cleared before each delete, since a read-only file cannot be deleted.
// `folder` comes without a trailing backslash.
void DeleteTree(const std::u16string& folder) {
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((folder + u"\\*.*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::u16string name = fd.cFileName;
            // Without this skip the recursion would enter the folder itself and its parent.
            if (name == u"." || name == u"..") continue;
            const std::u16string path = folder + u"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(path);
            } else {
                ::SetFileAttributesW(path.c_str(), fd.dwFileAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

bool ReadBoxFile(const char16_t* path, std::vector<BOXENTRY>* out) {
    HANDLE f = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    // Cleared only after the file has opened, which is what lets LoadStoredOrder keep an earlier
    // order.
    out->clear();
    for (;;) {
        // A fresh zeroed record each round gives a short last record its zero tail: a file of 2000
        // bytes yields 976 + 976 + 48, so three records, the third with 48 bytes read.
        BOXENTRY e = ZeroEntry();
        DWORD got = 0, n = 0;
        while (got < kEntrySize && ::ReadFile(f, e.raw + got, static_cast<DWORD>(kEntrySize - got), &n, nullptr) && n > 0)
            got += n;
        // A file that is an exact multiple of the record size ends here, without an empty record
        // added.
        if (got == 0) break;
        out->push_back(e);
        if (got < kEntrySize) break;
    }
    ::CloseHandle(f);
    return true;
}

// Collects the records in memory first and hands them over in one replace, so a failure cannot
// leave a half-written order. Null list items are skipped, and an empty tab hands over zero bytes.
bool WriteBoxFile(const char16_t* path, const CEPList& tab) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(tab.GetCount()) * kEntrySize);
    for (int i = 0; i < tab.GetCount(); ++i)
        if (auto* e = static_cast<const BOXENTRY*>(tab.GetDataAt(i)))
            bytes.append(reinterpret_cast<const char*>(e->raw), kEntrySize);
    if (wce::ReplaceDeviceFileAtomically(path, bytes.data(), bytes.size()) != ERROR_SUCCESS) {
        NKDbgPrintfW(u"File Save Failed\r\n");
        return false;
    }
    return true;
}

CBoxCatalog::CBoxCatalog() = default;
// The tabs only borrow their pointers; the records belong to the unique_ptr lists. The tabs are
// emptied while those records still exist.
CBoxCatalog::~CBoxCatalog() {
    for (auto& t : m_tabs) t.RemoveAll();
}

// Holds for all catalogs, from the next game folder scanned. The function passed in must be
// callable, as the scan calls it without testing it.
void CBoxCatalog::SetPictureCheck(std::function<bool(const std::u16string&)> check) { PictureCheck() = std::move(check); }

// Any number other than 0 and 1 gives the games.
std::size_t CBoxCatalog::FoundCount(int which) const {
    return which == 0 ? m_residentPacks.size() : which == 1 ? m_cardPacks.size() : m_games.size();
}

void CBoxCatalog::LoadStoredOrder() {
    // The index ties file, stored order and tab together: 0 default, 1 user, 2 games.
    for (int t = 0; t < 3; ++t) ReadBoxFile(kBoxFiles[t], &m_stored[t]);
}

void CBoxCatalog::SaveTabOrder() {
    ::CreateDirectoryW(kBoxFolder, nullptr);
    // What is saved is the tab lists, including moves made by the user, not the orders in
    // m_stored.
    for (int t = 0; t < 3; ++t) WriteBoxFile(kBoxFiles[t], m_tabs[t]);
}

void CBoxCatalog::ScanPacks() {
    for (int t = 0; t < 2; ++t) m_tabs[t].RemoveAll();  // the tabs point into the lists about to go
    m_residentPacks.clear();
    m_cardPacks.clear();
    for (const PackSlot& slot : kPackSlots) {
        const std::u16string folder = slot.folder;
        // Each slot gets its own zeroed record; a `continue` below drops it, so a pack without a
        // readable info file or picture leaves no trace.
        auto rec = std::make_unique<BOXENTRY>(ZeroEntry());
        DWORD got = 0;
        if (!ReadHead(folder + u"infocask.tgc", &rec->prog.info, kInfoSize, &got)) continue;
        if (!Opens(folder + u"infocask.jpg")) continue;
        StoreText(rec->prog.szPicture, sizeof rec->prog.szPicture, folder + u"infocask.jpg");
        // The program file is not tested here; its absence shows only when the entry is started.
        StoreText(rec->prog.szExe, sizeof rec->prog.szExe, folder + slot.program);
        const std::string picture = FieldText(rec->prog.szPicture, sizeof rec->prog.szPicture);
        const std::size_t at = picture.find("ResidentFlash");
        // The name must follow at least one character: "\ResidentFlash\Camvista\infocask.jpg" has
        // it at 1 and goes to the resident packs, while "\SDMMC\Infocask\Trip\infocask.jpg" lacks
        // it and goes to the card packs.
        if (at != std::string::npos && at > 0)
            m_residentPacks.push_back(std::move(rec));
        else
            m_cardPacks.push_back(std::move(rec));
    }
}

// Decided anew at each call. Both results end in a backslash, which ScanGames relies on when it
// appends a name directly.
std::u16string CBoxCatalog::GameFolder() {
    return ::GetFileAttributesW(u"SDMMC") != INVALID_FILE_ATTRIBUTES ? u"\\SDMMC\\TarvoGame\\" : u"\\SDMMC Disk\\TarvoGame\\";
}

void CBoxCatalog::ScanGames() {
    // The games tab points into m_games, so it must be emptied before the records are freed.
    m_tabs[2].RemoveAll();
    m_games.clear();
    const std::u16string folder = GameFolder();
    // CreateDirectoryW makes only the last folder of a path, so this fails when the card's own
    // folder is absent; the search below then finds nothing and the game list stays empty.
    if (::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) ::CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((folder + u"*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::u16string name = fd.cFileName;
        if (name == u"." || name == u"..") continue;
        const std::u16string item = folder + name;
        const DWORD attrs = ::GetFileAttributesW(item.c_str());
        // An item that vanished since it was listed is passed over.
        if (attrs == INVALID_FILE_ATTRIBUTES) continue;
        if (attrs & FILE_ATTRIBUTE_DIRECTORY) ScanGameFolder(item);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
}

// Takes the folder without a trailing backslash and adds at most one game. Up to 976 bytes are
// read but only the first 456, the info block, are used; the zeroed buffer covers a shorter file.
void CBoxCatalog::ScanGameFolder(const std::u16string& g) {
    BYTE buf[kEntrySize] = {};
    DWORD got = 0;
    if (!ReadHead(g + u"\\info.tgc", buf, sizeof buf, &got)) return;
    auto rec = std::make_unique<BOXENTRY>(ZeroEntry());
    std::memcpy(&rec->game.info, buf, kInfoSize);
    const std::u16string file = wce::FromAnsi(FieldText(rec->game.info.szFile, sizeof rec->game.info.szFile));
    const std::u16string exe = g + u"\\" + file;
    const std::u16string picture = g + u"\\gamepack.jpg";
    // A game whose picture fails the check is left out entirely. The executable is not tested
    // here.
    if (!PictureCheck()(picture)) return;
    StoreText(rec->game.szPicture, sizeof rec->game.szPicture, picture);
    StoreText(rec->game.szExe, sizeof rec->game.szExe, exe);
    m_games.push_back(std::move(rec));
}

namespace {

// The text of a record field up to its NUL, without copying it.
std::string_view KeyAt(const BOXENTRY& e, std::size_t offset) {
    // The view points into the record, so the record must outlive it and stay in place. A field
    // without a NUL runs on into the next ones, for found and stored records alike.
    const char* p = reinterpret_cast<const char*>(e.raw) + offset;
    return std::string_view(p, ::strnlen(p, kEntrySize - offset));
}

}  // namespace

// The pointers returned belong to `found` and are valid only as long as its records. With found A,
// B, C and stored C, X, A, C, both keys being the same field, the first pass gives C, A, C and the
// second adds B.
std::vector<BOXENTRY*> MergeOrder(const std::vector<std::unique_ptr<BOXENTRY>>& found,
                                  const std::vector<BOXENTRY>& stored, std::size_t firstKey, std::size_t secondKey) {
    std::vector<BOXENTRY*> out;
    // The second pass alone would give the same list; this only spares building the tables.
    if (stored.empty()) {
        out.reserve(found.size());
        for (const auto& e : found) out.push_back(e.get());
        return out;
    }
    out.reserve(found.size() + stored.size());
    // First pass: each stored record in its order brings the first found entry of its key.
    std::unordered_map<std::string_view, BOXENTRY*> byFirst;
    byFirst.reserve(found.size());
    // try_emplace keeps the entry already there, so of several found entries with one key the
    // first wins.
    for (const auto& e : found) byFirst.try_emplace(KeyAt(*e, firstKey), e.get());
    for (const BOXENTRY& s : stored) {
        const auto it = byFirst.find(KeyAt(s, firstKey));
        if (it != byFirst.end()) out.push_back(it->second);
    }
    // Second pass: found entries whose second key no stored record has, in found order.
    std::unordered_set<std::string_view> known;
    known.reserve(stored.size());
    // Stored records count as known here whether or not they matched in the first pass.
    for (const BOXENTRY& s : stored) known.insert(KeyAt(s, secondKey));
    for (const auto& e : found)
        if (!known.count(KeyAt(*e, secondKey))) out.push_back(e.get());
    return out;
}

void CBoxCatalog::MergeTabs() {
    const std::vector<std::unique_ptr<BOXENTRY>>* found[3] = {&m_residentPacks, &m_cardPacks, &m_games};
    for (int t = 0; t < 3; ++t) {
        CEPList& tab = m_tabs[t];
        // Each tab is rebuilt from nothing, so calling this again adds no duplicates. The pointers
        // hold until the next scan of that list.
        tab.RemoveAll();
        for (BOXENTRY* e : MergeOrder(*found[t], m_stored[t], kFirstKey[t], kSecondKey[t])) tab.AddTail(e);
    }
}

// For a picture "\SDMMC\Infocask\Trip\infocask.jpg" the folder removed is "\SDMMC\Infocask\Trip".
// The record itself stays in the catalog until the caller scans again.
void CBoxCatalog::DeleteEntryFolder(const BOXENTRY& e, Layout l) {
    std::u16string path = WideAt(e, PictureOffset(l));
    const std::size_t cut = path.rfind(u'\\');
    if (cut != std::u16string::npos) path.resize(cut);
    // Stops an empty path, from an empty picture field or a picture directly in the root, where
    // DeleteTree would otherwise search "\*.*".
    if (path.empty()) return;
    DeleteTree(path);
}

}  // namespace box
