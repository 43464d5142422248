// CAccessPoint: an ordered list of owned APINFO records (the scan list and the saved list), the
// NetSetup.cfg reader and writer, and the free functions every screen uses on records (encryption,
// signal bars, SSID text, same-network and ordering tests, what a list row shows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/types.h"
#include "wifi/NetSetupRecord.h"

class CAccessPoint {
public:
    CAccessPoint() = default;
    CAccessPoint(const CAccessPoint&) = delete;
    CAccessPoint& operator=(const CAccessPoint&) = delete;
    ~CAccessPoint();

    int GetCount() const { return static_cast<int>(m_items.size()); }
    APINFO* GetAt(int index) const;
    // Takes the record; one whose SSID text is empty or "<hidden>" is deleted instead.
    void Add(APINFO* record);
    void AddConfig(const WZC_WLAN_CONFIG* config, const APUSERDATA* userData = nullptr);
    void AddCopy(const APINFO* record);
    void RemoveAt(int index, BOOL deleteRecord);
    void RemoveAll();
    void Move(int index, int offset);
    void MoveToFront(int index);
    void Sort();
    APINFO* Find(const APINFO* record, int* index) const;
    BOOL ReplaceIfStronger(const APINFO* record);
    void SetModified(BOOL modified) { m_bModified = modified; }
    BOOL IsModified() const { return m_bModified; }
    // Writes NetSetup.cfg when modified or forced (replaced whole: a failure keeps the old file).
    void Save(BOOL force);
    // Reads NetSetup.cfg, however many records it holds; a file of another format word, or one that
    // cannot be read, is deleted. Sealed key material is opened (a key sealed elsewhere stays sealed
    // and unused). Records that still hold key text, or clear key material, are turned into key
    // material and the list is left modified (the owner then saves it sealed, without the text).
    // Returns the number of such records.
    int Load();
    void Dump() const;
    // The scan merge over a whole scan at once: each visible configuration as ReplaceIfStronger and
    // AddConfig would take it one by one (a network kept once, with the most bars; on a tie the
    // first), found by a table instead of a walk of the list.
    void MergeScan(const WZC_WLAN_CONFIG* configs, std::size_t count, void (*added)(const APINFO*) = nullptr);

private:
    bool TakeLoadedRecord(APINFO* r, int index);
    std::vector<APINFO*> m_items;
    BOOL m_bModified = FALSE;
};

// The signal of a saved profile as the saved list shows it: the Rssi of the first scan record whose
// SSID bytes, over that record's SSID length, equal the profile's. Made once per scan; each profile
// is then found in constant time (33 lengths), not by a walk of the scan list.
class ScanSignals {
public:
    explicit ScanSignals(const CAccessPoint* scan);
    // The profile's signal, or `notInRange` when no scan record matches.
    int RssiOf(const APINFO& profile, int notInRange) const;

private:
    struct First {
        int index, rssi;
    };
    std::unordered_map<std::string, First> m_first;  // SSID bytes over a record's length -> its first record
};

// The checks NetSetup.cfg's bytes undergo, apart from the list: the records a file holds (a
// trailing partial record is left out), or false for a file too short or of another format word.
// Records whose SSID length is above 32 or key length above 32 are left out (why says so).
bool ParseNetSetup(const std::uint8_t* data, std::size_t size, std::vector<APINFO>* records, std::string* why);

// The format word (false, why says so, for a file too short or of another word), and one record's
// 292 bytes (false for a record the loader leaves out).
bool CheckNetSetupFormat(const std::uint8_t* data, std::size_t size, std::string* why);
bool ParseNetSetupRecord(const std::uint8_t* bytes, APINFO* out);

BOOL IsEncrypted(const APINFO* record);
int RssiToBars(int rssi);
int GetSignalBars(const APINFO* record);
// The SSID's bytes (up to the first zero, at most 32) as UTF-16, at most 32 units and a zero.
BOOL GetSsidText(const APINFO* record, WCHAR out[33]);
BOOL IsSameNetwork(const APINFO* a, const APINFO* b);
BOOL CompareAccessPoints(const APINFO* a, const APINFO* b);
// What a list row shows; connected needs the published SSID and the BSSID WZC associates.
void GetDisplayInfo(const APINFO* record, WCHAR ssid[33], BOOL* connected, BOOL* encrypted, int* bars);
// The configuration WZC associates, for GetDisplayInfo (the Wi-Fi control object's copy).
void SetAssociatedConfigSource(const WZC_WLAN_CONFIG* config);
// The SSID text as bytes (up to the first zero, at most 32).
std::string SsidBytes(const APINFO* record);
