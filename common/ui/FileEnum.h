// CEFindFolder walks a folder's entries; CEFileList keeps folders and files apart and sorts them.
#pragma once

#include <string>

#include "common/ui/PtrList.h"
#include "platform/core/cstring.h"
#include "platform/core/find.h"
#include "platform/core/types.h"

// How CEFindFolder::GetFileExt takes the extension of a name.
enum class FileExtRule {
    AfterLastDot,  // the text after the last "." (empty without a dot)
    LastThree,     // the last three characters, dot or not (empty for shorter names)
};

// Last occurrence of ch in text, searching back from its terminating zero; NULL when absent.
const WCHAR* FindLastChar(const WCHAR* text, WCHAR ch);

class CEFindFolder {
public:
    CEFindFolder() = default;
    CEFindFolder(const CEFindFolder&) = delete;
    CEFindFolder& operator=(const CEFindFolder&) = delete;
    virtual ~CEFindFolder();

    // Starts a search on the pattern (NULL means "\*.*"); TRUE when a first entry exists.
    BOOL FindFile(LPCWSTR pattern = nullptr);
    // Makes the next entry current; TRUE while a further entry exists (the last is still current).
    BOOL FindNextFile();
    CString GetFileName() const;
    // The full device path of the current entry: the pattern's folder, a "\" and the name.
    CString GetFilePath() const;
    // The extension of the current entry's name by the rule in force (see SetDefaultExtRule).
    CString GetFileExt() const;
    BOOL MatchesMask(DWORD mask) const;
    BOOL GetFindData(WIN32_FIND_DATA* out) const;
    void Close();

    // Per-object rule, and the process-wide default a program sets once at start.
    void SetExtRule(FileExtRule rule) { m_rule = rule; m_ruleSet = true; }
    static void SetDefaultExtRule(FileExtRule rule);
    static FileExtRule DefaultExtRule();

    HANDLE m_hFile = nullptr;

private:
    WIN32_FIND_DATA* m_pCurrent = nullptr;
    WIN32_FIND_DATA* m_pNext = nullptr;
    std::u16string m_folder;
    FileExtRule m_rule = FileExtRule::AfterLastDot;
    bool m_ruleSet = false;
};

class CEFileList {
public:
    enum { ITEM_FILE = 2, ITEM_FOLDER = 4 };
    enum { SORT_NAME = 0, SORT_SIZE = 1, SORT_DATE = 2 };

    CEFileList() = default;
    CEFileList(const CEFileList&) = delete;
    CEFileList& operator=(const CEFileList&) = delete;
    virtual ~CEFileList();

    // Selector 2 adds a copy to the files, 4 to the folders: the new index in that list; -1 for a
    // NULL record; 0 (nothing added) for another selector.
    int AddItem(int kind, const WIN32_FIND_DATA* fd);
    int AddFile(const WIN32_FIND_DATA* fd);
    int AddFolder(const WIN32_FIND_DATA* fd);
    // Sorts both lists by key (0 upper-cased name, 1 size, 2 local last-write second) and builds the
    // combined list: folders then files ascending, the exact reverse descending.
    void Sort(int key, int reserved, BOOL ascending);
    // Index in the combined list of the first exact (case-sensitive) name; 0 when none.
    int FindItem(LPCWSTR name) const;
    void RemoveAll();

    int GetCount() const { return m_list.GetCount(); }
    int GetFolderCount() const { return m_folders.GetCount(); }
    int GetFileCount() const { return m_files.GetCount(); }
    // Entry of the combined list; NULL outside it.
    WIN32_FIND_DATA* GetAt(int index) const { return static_cast<WIN32_FIND_DATA*>(m_list.GetDataAt(index)); }
    const CEPList& GetList() const { return m_list; }

private:
    static void SortList(CEPList* list, int key);

    CEPList m_folders;
    CEPList m_files;
    CEPList m_list;
};
