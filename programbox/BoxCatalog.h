// CBoxCatalog: what the program box knows of its entries: the packs and games found, the stored
// order of each tab read from the three box files, and the three tab lists merged from both.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/PtrList.h"
#include "programbox/BoxEntry.h"

namespace box {

inline constexpr const char16_t* kBoxFolder = u"\\ResidentFlash\\Infocask\\";
inline constexpr const char16_t* kBoxFiles[3] = {u"\\ResidentFlash\\Infocask\\Default.cfg",
                                                 u"\\ResidentFlash\\Infocask\\User.cfg",
                                                 u"\\ResidentFlash\\Infocask\\Game.cfg"};

// Reads a box file into records (a short last record is zero-filled). FALSE, with `out` untouched,
// when the file cannot be opened.
bool ReadBoxFile(const char16_t* path, std::vector<BOXENTRY>* out);
// Replaces a box file whole with the records of a tab list, in list order; FALSE when it could not
// be written (the old file then stays).
bool WriteBoxFile(const char16_t* path, const CEPList& tab);

// One tab's list: first each stored record in its order brings the first found entry whose key at
// `firstKey` equals its own (a record stored twice lists its entry twice; one matching nothing adds
// nothing), then every found entry whose key at `secondKey` no stored record has, in found order.
// With no stored order the list is the found order. Linear in the entries and records.
std::vector<BOXENTRY*> MergeOrder(const std::vector<std::unique_ptr<BOXENTRY>>& found,
                                  const std::vector<BOXENTRY>& stored, std::size_t firstKey, std::size_t secondKey);

class CBoxCatalog {
public:
    CBoxCatalog();
    ~CBoxCatalog();
    CBoxCatalog(const CBoxCatalog&) = delete;
    CBoxCatalog& operator=(const CBoxCatalog&) = delete;

    // The three box files into the stored orders (a file that does not open keeps its order).
    void LoadStoredOrder();
    // The three tab lists into the three box files.
    void SaveTabOrder();
    void ScanPacks();
    void ScanGames();
    void MergeTabs();
    // Removes the folder of an entry of `tab` (the picture path cut before its last "\"); failures
    // are ignored.
    static void DeleteEntryFolder(const BOXENTRY& e, Layout l);

    CEPList& Tab(int tab) { return m_tabs[tab]; }
    BOXENTRY* EntryAt(int tab, int index) const { return static_cast<BOXENTRY*>(m_tabs[tab].GetDataAt(index)); }
    bool LastScanFoundNoGame() const { return m_games.empty(); }
    std::vector<BOXENTRY>& StoredOrder(int tab) { return m_stored[tab]; }
    std::size_t FoundCount(int which) const;  // 0 resident packs, 1 card packs, 2 games

    // Where the game folder is looked for (\SDMMC\TarvoGame\ or \SDMMC Disk\TarvoGame\).
    static std::u16string GameFolder();
    // The picture check of a game (the imaging factory by default).
    static void SetPictureCheck(std::function<bool(const std::u16string&)> check);

private:
    void ScanGameFolder(const std::u16string& folder);
    std::vector<std::unique_ptr<BOXENTRY>> m_residentPacks, m_cardPacks, m_games;
    std::vector<BOXENTRY> m_stored[3];
    CEPList m_tabs[3];
};

// The fixed pack table: folder and program file of pack 0-2.
struct PackSlot {
    const char16_t* folder;
    const char16_t* program;
};
extern const PackSlot kPackSlots[3];

}  // namespace box
