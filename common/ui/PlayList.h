// CPlayList / CPlayListItem: the media players' play list with play and shuffle orders and its file.
#pragma once

#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "platform/core/find.h"
#include "platform/core/types.h"

class CPlayListItem {
public:
    CPlayListItem() = default;
    CPlayListItem(const CPlayListItem&) = default;
    CPlayListItem& operator=(const CPlayListItem&) = default;
    virtual ~CPlayListItem() = default;

    // path = folder + file name (the folder must end in "\"); times and attributes from the record.
    // Current flag, play count and spare word are kept. FALSE for a NULL argument.
    BOOL SetItem(LPCWSTR folder, const WIN32_FIND_DATA* fd);
    // One file record at the stream's position; FALSE on a NULL stream or a short write/read, and
    // Read also for a path longer than the file format allows. Read replaces every field.
    BOOL Write(FILE* stream) const;
    BOOL Read(FILE* stream);
    // The part of the path after its last "\" (the whole path without one).
    LPCWSTR GetFileName() const;
    LPCWSTR GetPath() const { return m_strPath.c_str(); }
    BOOL IsCurrent() const { return m_dwCurrent == 1 ? TRUE : FALSE; }

    std::u16string m_strPath;
    SYSTEMTIME m_stCreation{};
    SYSTEMTIME m_stLastAccess{};
    SYSTEMTIME m_stLastWrite{};
    DWORD m_dwAttributes = 0;
    DWORD m_dwCurrent = 0;
    DWORD m_dwPlayCount = 0;
    DWORD m_dwSpare = 0;
};

class CPlayList {
public:
    CPlayList() = default;
    CPlayList(const CPlayList&) = delete;
    CPlayList& operator=(const CPlayList&) = delete;
    virtual ~CPlayList() = default;

    int GetCount() const { return static_cast<int>(m_items.size()); }
    // The item at index of the play (shuffle FALSE) or shuffle order; NULL outside that order.
    CPlayListItem* GetItem(BOOL shuffle, UINT index) const;
    int GetSavedIndex() const { return m_nSavedIndex; }
    int GetCurrentIndex(BOOL shuffle) const { return shuffle ? m_nShuffleCurrent : m_nPlayCurrent; }

    BOOL AddItem(LPCWSTR folder, const WIN32_FIND_DATA* fd, BOOL rebuild);
    BOOL DeleteItem(BOOL shuffle, UINT index);
    BOOL SwapItems(BOOL shuffle, UINT a, UINT b);
    BOOL SetCurrent(BOOL shuffle, UINT index);
    BOOL FindCurrent();
    BOOL FindPlayIndex();
    BOOL FindShuffleIndex();
    BOOL PlayToShuffleIndex(UINT playIndex, int* shuffleIndex) const;
    BOOL ShuffleToPlayIndex(UINT shuffleIndex, int* playIndex) const;
    // Rebuilds both orders from the list and shuffles the second with the C runtime's rand().
    BOOL RebuildOrder();

    // Writes the whole file to a temporary and replaces the old one; paths longer than the format
    // allows are left out (with a debug line) and the header counts the records written.
    BOOL SaveFile(LPCWSTR path);
    // Appends the file's items whose files still exist; FALSE for a bad file (see the file format).
    BOOL LoadFile(LPCWSTR path);
    static BOOL IsFileExist(LPCWSTR path);

    // Text put before the debug lines of this list ("[Audio] " in the audio player).
    void SetLogTag(LPCWSTR tag) { m_tag = tag ? tag : u""; }
    // A program's build: the current item keeps its flag when the list is saved (the file then
    // names the current item by its flag as well as by the header's index).
    void SetKeepCurrentOnSave(BOOL keep) { m_bKeepCurrentOnSave = keep; }
    // A program's build: called right before RebuildOrder shuffles (to seed the generator).
    void SetShuffleSeeder(void (*seeder)()) { m_seeder = seeder; }

private:
    static int IndexOf(const std::vector<CPlayListItem*>& order, const CPlayListItem* item);

    int m_nSavedIndex = -1;
    std::list<CPlayListItem> m_items;
    std::vector<CPlayListItem*> m_playOrder;
    std::vector<CPlayListItem*> m_shuffleOrder;
    int m_nPlayCurrent = -1;
    int m_nShuffleCurrent = -1;
    std::u16string m_tag;
    BOOL m_bKeepCurrentOnSave = FALSE;
    void (*m_seeder)() = nullptr;
};
