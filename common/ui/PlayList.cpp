// CPlayList / CPlayListItem: orders, current item bookkeeping and the playlist file.
#include "common/ui/PlayList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/ipc/playlist_record.h"
#include "platform/core/atomic_file.h"
#include "platform/core/clock.h"
#include "platform/core/crt.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/stdio_dev.h"

using hu::ipc::kPlayListMagic;
using hu::ipc::kPlayListMaxPath;
using hu::ipc::kPlayListVersion;
using hu::ipc::PlayListFileHeader;
using hu::ipc::PlayListRecordTail;

// ---- CPlayListItem ----

BOOL CPlayListItem::SetItem(LPCWSTR folder, const WIN32_FIND_DATA* fd) {
    // The scan below stops at MAX_PATH, so a name field without a terminator is not read past its
    // end. Folder and name are joined as they are, with no separator put in between.
    if (!folder || !fd) return FALSE;
    m_strPath = folder;
    std::size_t n = 0;
    while (n < MAX_PATH && fd->cFileName[n]) ++n;
    m_strPath.append(fd->cFileName, n);
    FileTimeToSystemTime(&fd->ftCreationTime, &m_stCreation);
    FileTimeToSystemTime(&fd->ftLastAccessTime, &m_stLastAccess);
    FileTimeToSystemTime(&fd->ftLastWriteTime, &m_stLastWrite);
    m_dwAttributes = fd->dwFileAttributes;
    return TRUE;
}

BOOL CPlayListItem::Write(FILE* stream) const {
    if (!stream) return FALSE;
    // A record is the path length in UTF-16 units, the units themselves without a terminator, then
    // the fixed tail. An empty path writes just the length 0 and the tail; Read must take the
    // parts in the same order.
    std::uint32_t n = static_cast<std::uint32_t>(m_strPath.size());
    if (fwrite(&n, 4, 1, stream) != 1) return FALSE;
    if (n && fwrite(m_strPath.data(), 2, n, stream) != n) return FALSE;
    PlayListRecordTail t{m_stCreation, m_stLastAccess, m_stLastWrite, m_dwAttributes, m_dwCurrent, m_dwPlayCount,
                         m_dwSpare};
    return fwrite(&t, sizeof t, 1, stream) == 1 ? TRUE : FALSE;
}

BOOL CPlayListItem::Read(FILE* stream) {
    if (!stream) return FALSE;
    std::uint32_t n = 0;
    if (fread(&n, 4, 1, stream) != 1) return FALSE;
    // Checked before the string is allocated, so a damaged length cannot ask for a huge buffer.
    if (n > kPlayListMaxPath) return FALSE;
    std::u16string path(n, u'\0');
    if (n && fread(path.data(), 2, n, stream) != n) return FALSE;
    PlayListRecordTail t{};
    if (fread(&t, sizeof t, 1, stream) != 1) return FALSE;
    // Nothing is stored until the whole record has been read, so a failed Read leaves the item as
    // it was.
    m_strPath = std::move(path);
    m_stCreation = t.creation;
    m_stLastAccess = t.lastAccess;
    m_stLastWrite = t.lastWrite;
    m_dwAttributes = t.attributes;
    m_dwCurrent = t.current;
    m_dwPlayCount = t.playCount;
    m_dwSpare = t.spare;
    return TRUE;
}

LPCWSTR CPlayListItem::GetFileName() const {
    // For "\Music\a.mp3" the last backslash is at 6 and the result points at 7, "a.mp3". The
    // pointer leads into m_strPath and is good until the path changes.
    std::size_t slash = m_strPath.rfind(u'\\');
    return slash == std::u16string::npos ? m_strPath.c_str() : m_strPath.c_str() + slash + 1;
}

// ---- CPlayList: orders ----

int CPlayList::IndexOf(const std::vector<CPlayListItem*>& order, const CPlayListItem* item) {
    auto it = std::find(order.begin(), order.end(), item);
    // Compares addresses, not contents, so two entries with the same path stay distinct.
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

CPlayListItem* CPlayList::GetItem(BOOL shuffle, UINT index) const {
    const auto& order = shuffle ? m_shuffleOrder : m_playOrder;
    // An index of -1, as the current indexes use for none, becomes a huge UINT and yields NULL
    // here.
    return index < order.size() ? order[index] : nullptr;
}

BOOL CPlayList::AddItem(LPCWSTR folder, const WIN32_FIND_DATA* fd, BOOL rebuild) {
    if (!folder || !fd) return FALSE;
    CPlayListItem item;
    item.SetItem(folder, fd);
    // m_items is a std::list, so adding an item does not move the others and the pointers held by
    // both orders stay valid. Without rebuild the new item is in the list but in neither order;
    // when adding many, ask for the rebuild with the last one.
    m_items.push_back(std::move(item));
    if (rebuild) RebuildOrder();
    return TRUE;
}

BOOL CPlayList::RebuildOrder() {
    m_playOrder.clear();
    m_shuffleOrder.clear();
    for (auto& item : m_items) {
        m_playOrder.push_back(&item);
        m_shuffleOrder.push_back(&item);
    }
    if (m_seeder && m_shuffleOrder.size() > 1) m_seeder();
    // Fisher-Yates from the front: position p swaps with a random position from 0 to p, itself
    // included. With three items, p = 1 takes r % 2 and p = 2 takes r % 3.
    for (std::size_t p = 1; p < m_shuffleOrder.size(); ++p) {
        std::uint64_t r = static_cast<std::uint64_t>(wce::CrtRand() & 0x7FFF);
        std::uint64_t range = 0x7FFF;
        // One draw gives 15 bits. When p + 1 is larger than the range, further draws are joined
        // on: for p = 40000 the first range of 32767 is too small, and a second draw widens it to
        // 1073741823.
        while (range < p + 1) {
            r = (r << 15) | static_cast<std::uint64_t>(wce::CrtRand() & 0x7FFF);
            range = (range << 15) | 0x7FFF;
        }
        std::swap(m_shuffleOrder[p], m_shuffleOrder[static_cast<std::size_t>(r % (p + 1))]);
    }
    // The positions have changed, so the current indexes are looked up again through the items'
    // flags.
    FindCurrent();
    return TRUE;
}

BOOL CPlayList::FindPlayIndex() {
    for (std::size_t i = 0; i < m_playOrder.size(); ++i) {
        if (m_playOrder[i]->IsCurrent()) {
            m_nPlayCurrent = static_cast<int>(i);
            return TRUE;
        }
    }
    m_nPlayCurrent = -1;
    return FALSE;
}

BOOL CPlayList::FindShuffleIndex() {
    for (std::size_t i = 0; i < m_shuffleOrder.size(); ++i) {
        if (m_shuffleOrder[i]->IsCurrent()) {
            m_nShuffleCurrent = static_cast<int>(i);
            return TRUE;
        }
    }
    m_nShuffleCurrent = -1;
    return FALSE;
}

BOOL CPlayList::FindCurrent() {
    if (!FindPlayIndex()) return FALSE;
    return FindShuffleIndex();
}

BOOL CPlayList::PlayToShuffleIndex(UINT playIndex, int* shuffleIndex) const {
    if (playIndex >= m_playOrder.size()) return FALSE;
    int i = IndexOf(m_shuffleOrder, m_playOrder[playIndex]);
    if (i < 0) return FALSE;
    if (shuffleIndex) *shuffleIndex = i;
    return TRUE;
}

BOOL CPlayList::ShuffleToPlayIndex(UINT shuffleIndex, int* playIndex) const {
    if (shuffleIndex >= m_shuffleOrder.size()) return FALSE;
    int i = IndexOf(m_playOrder, m_shuffleOrder[shuffleIndex]);
    if (i < 0) return FALSE;
    if (playIndex) *playIndex = i;
    return TRUE;
}

BOOL CPlayList::SetCurrent(BOOL shuffle, UINT index) {
    auto& order = shuffle ? m_shuffleOrder : m_playOrder;
    // Besides the item count, the order itself must reach the index (it may lag behind the list
    // after an AddItem without rebuild).
    if (index >= m_items.size() || index >= order.size()) return FALSE;
    if (m_nPlayCurrent >= 0 && m_nShuffleCurrent >= 0 && static_cast<std::size_t>(m_nPlayCurrent) < m_playOrder.size())
        m_playOrder[static_cast<std::size_t>(m_nPlayCurrent)]->m_dwCurrent = 0;
    CPlayListItem* item = order[index];
    // Set after the old flag is cleared: if the same item is chosen again, the reverse order would
    // leave it unflagged. Choosing it again also counts as another play.
    item->m_dwCurrent = 1;
    item->m_dwPlayCount++;
    int other = -1;
    if (shuffle) {
        m_nShuffleCurrent = static_cast<int>(index);
        // Keeps both indexes on the same item. With play order A B C and shuffle order C A B,
        // choosing shuffle index 0 makes the play index 2.
        if (ShuffleToPlayIndex(index, &other))
            m_nPlayCurrent = other;
        else
            FindPlayIndex();
    } else {
        m_nPlayCurrent = static_cast<int>(index);
        if (PlayToShuffleIndex(index, &other))
            m_nShuffleCurrent = other;
        else
            FindShuffleIndex();
    }
    return TRUE;
}

BOOL CPlayList::SwapItems(BOOL shuffle, UINT a, UINT b) {
    auto& order = shuffle ? m_shuffleOrder : m_playOrder;
    if (a >= m_items.size() || b >= m_items.size() || a >= order.size() || b >= order.size()) return FALSE;
    std::swap(order[a], order[b]);
    // The swap touches one order, so just that order's index can change. If the current item is at
    // 2 and 2 is swapped with 5, the flag is found at 5 and the index follows it.
    int& cur = shuffle ? m_nShuffleCurrent : m_nPlayCurrent;
    if (order[a]->IsCurrent()) cur = static_cast<int>(a);
    if (order[b]->IsCurrent()) cur = static_cast<int>(b);
    return TRUE;
}

BOOL CPlayList::DeleteItem(BOOL shuffle, UINT index) {
    auto& sel = shuffle ? m_shuffleOrder : m_playOrder;
    auto& oth = shuffle ? m_playOrder : m_shuffleOrder;
    if (index >= sel.size()) return FALSE;
    CPlayListItem* item = sel[index];
    int selPos = static_cast<int>(index);
    // The position in the other order is looked up before anything is erased. Both orders drop the
    // pointer before the list frees the item, so neither is left pointing at freed memory.
    int othPos = IndexOf(oth, item);
    if (othPos >= 0) oth.erase(oth.begin() + othPos);
    sel.erase(sel.begin() + selPos);
    auto node = std::find_if(m_items.begin(), m_items.end(), [item](const CPlayListItem& x) { return &x == item; });
    if (node != m_items.end()) m_items.erase(node);
    auto adjust = [](int& cur, int pos) {
        // Keeps an index on its item after an erase: with current 4, deleting 2 gives 3, deleting
        // 5 leaves 4, and deleting 4 gives -1, no current item. A position of -1 means that order
        // did not hold the item.
        if (pos < 0 || cur < 0) return;
        if (cur > pos)
            --cur;
        else if (cur == pos)
            cur = -1;
    };
    adjust(shuffle ? m_nShuffleCurrent : m_nPlayCurrent, selPos);
    adjust(shuffle ? m_nPlayCurrent : m_nShuffleCurrent, othPos);
    return TRUE;
}

// ---- CPlayList: the file ----

namespace {

void Append(std::vector<unsigned char>* out, const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    out->insert(out->end(), b, b + n);
}

}  // namespace

BOOL CPlayList::SaveFile(LPCWSTR path) {
    if (!path) return FALSE;
    // The current item's position travels in the header only.
    const CPlayListItem* current = nullptr;
    if (m_nPlayCurrent >= 0 && static_cast<std::size_t>(m_nPlayCurrent) < m_playOrder.size()) {
        current = m_playOrder[static_cast<std::size_t>(m_nPlayCurrent)];
        // This clears the flag on the live item, not on a copy, so after the save IsCurrent is
        // FALSE for it while m_nPlayCurrent keeps its value.
        if (!m_bKeepCurrentOnSave) m_playOrder[static_cast<std::size_t>(m_nPlayCurrent)]->m_dwCurrent = 0;
    }
    // Leaves room for the header, which is filled in last because its count and current index are
    // known only after the loop.
    std::vector<unsigned char> bytes(sizeof(PlayListFileHeader));
    std::int32_t written = 0;
    std::int32_t currentWritten = -1;
    for (const CPlayListItem* item : m_playOrder) {
        if (item->m_strPath.size() > kPlayListMaxPath) {
            RETAILMSG(1, (u"%sPlayList: path too long, not saved (%u units)\r\n", m_tag.c_str(),
                          static_cast<unsigned>(item->m_strPath.size())));
            continue;
        }
        // The index counts written records, not play positions: with the current item at 5 and one
        // earlier path left out, the header gets 4. If the current item itself is left out, it
        // stays -1.
        if (item == current) currentWritten = written;
        std::uint32_t n = static_cast<std::uint32_t>(item->m_strPath.size());
        Append(&bytes, &n, 4);
        Append(&bytes, item->m_strPath.data(), 2 * static_cast<std::size_t>(n));
        PlayListRecordTail t{item->m_stCreation, item->m_stLastAccess, item->m_stLastWrite, item->m_dwAttributes,
                             item->m_dwCurrent, item->m_dwPlayCount, item->m_dwSpare};
        Append(&bytes, &t, sizeof t);
        ++written;
    }
    PlayListFileHeader h{kPlayListMagic, kPlayListVersion, written, currentWritten};
    std::memcpy(bytes.data(), &h, sizeof h);
    DWORD err = wce::ReplaceDeviceFileAtomically(path, bytes.data(), bytes.size());
    if (err != ERROR_SUCCESS) {
        RETAILMSG(1, (u"%sFile Open Failure! (%s)\r\n", m_tag.c_str(), path));
        // Set after the debug line, so that printing it cannot replace the error code the caller
        // reads.
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

BOOL CPlayList::LoadFile(LPCWSTR path) {
    FILE* f = path ? _wfopen(path, u"rb") : nullptr;
    if (!f) {
        RETAILMSG(1, (u"%sFile Open Failure! (%s)\r\n", m_tag.c_str(), path ? path : u""));
        return FALSE;
    }
    PlayListFileHeader h{};
    if (fread(&h, sizeof h, 1, f) != 1 || h.magic != kPlayListMagic || h.version < 1) {
        fclose(f);
        return FALSE;
    }
    // Counts records in the file, including those dropped below because their file is gone.
    m_nSavedIndex = h.current;
    CPlayListItem scratch;
    for (std::int32_t i = 0; i < h.count; ++i) {
        if (!scratch.Read(f)) {
            fclose(f);
            // The items read before the bad record stay in the list; the rebuild puts them into
            // the orders even though the result is FALSE.
            RebuildOrder();
            FindCurrent();
            return FALSE;
        }
        // Pushes a copy, so scratch can be reused for the next record.
        if (IsFileExist(scratch.GetPath())) m_items.push_back(scratch);
    }
    fclose(f);
    RebuildOrder();
    FindCurrent();
    return TRUE;
}

BOOL CPlayList::IsFileExist(LPCWSTR path) {
    if (!path || !*path) return FALSE;
    WIN32_FIND_DATA fd;
    // A find call rather than an open, so a file that is locked by another program still counts. A
    // folder of that name counts too.
    HANDLE h = FindFirstFileW(path, &fd);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(h);
    return TRUE;
}
