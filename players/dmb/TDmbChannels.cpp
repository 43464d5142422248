// The ensemble file (FicData.dat), the channel import file and the three channel lists of the
// engine.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/windowing/winuser.h"
#include "players/dmb/ChannelFile.h"
#include "players/dmb/FreqTable.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoUtil.h"

namespace {
// Keeps the engine's channel data: it saves the ensemble table, loads it back together with the
// TV, radio and data lists, and searches or reorders those lists. Loading reads the whole file
// into memory, parses it aside and only then replaces the shared table and lists. Lookups go
// through List, which maps kinds 1 to 3 to a list. Returned channel pointers lead into these
// vectors, so a load, clear or scan makes them invalid.
bool ReadDeviceFile(const CString& path, std::vector<std::uint8_t>* out) {
    HANDLE h = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(h, nullptr);
    // Also turns away GetFileSize's error value and files above 4 MB before memory is reserved for
    // them.
    bool ok = size != 0xFFFFFFFF && size <= 4 * 1024 * 1024;
    if (ok) {
        out->resize(size);
        DWORD got = 0;
        // An empty file counts as read; a short read counts as failure.
        ok = size == 0 || (ReadFile(h, out->data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(h);
    return ok;
}
}  // namespace

std::vector<CHANNELDATA>* CTDmbBaseMgr::List(int kind) {
    switch (kind) {
        case 1: return &m_TvList;
        case 2: return &m_RadioList;
        case 3: return &m_DataList;
        default: return nullptr;
    }
}

// The cast only reuses the switch above; List changes nothing, and the result is const again.
const std::vector<CHANNELDATA>* CTDmbBaseMgr::List(int kind) const {
    return const_cast<CTDmbBaseMgr*>(this)->List(kind);
}

void CTDmbBaseMgr::ClearChannelInfo() {
    for (int k = 1; k <= 3; ++k) {
        List(k)->clear();
        List(k)->shrink_to_fit();
    }
    std::memset(static_cast<void*>(&g_DMBChInfo), 0, sizeof g_DMBChInfo);
}

void CTDmbBaseMgr::SaveEnsemble(const CString& path) {
    // The capped count is what gets written, so the count in the file always agrees with the
    // records after it: 4 bytes, then n whole EnsembleDesc records.
    const std::uint32_t n = std::min<std::uint32_t>(g_DMBChInfo.ChannelCount, kMaxEnsembles);
    std::vector<std::uint8_t> bytes(4 + n * sizeof(EnsembleDesc));
    std::memcpy(bytes.data(), &n, 4);
    std::memcpy(bytes.data() + 4, g_DMBChInfo.ensembles, n * sizeof(EnsembleDesc));
    // Replaced whole: a power cut leaves the old file or the new one.
    if (wce::ReplaceDeviceFileAtomically(path.GetString(), bytes.data(), bytes.size()) != ERROR_SUCCESS)
        MessageBoxW(nullptr, u"TDMB DB file save error", nullptr, MB_OK);
}

void CTDmbBaseMgr::LoadEnsemble(const CString& path) {
    // Clearing comes first, so a missing or refused file leaves the table and lists empty, not
    // holding old channels.
    ClearChannelInfo();
    std::vector<std::uint8_t> f;
    if (!ReadDeviceFile(path, &f)) return;
    // Parsed into a separate object, so a file refused halfway leaves no partial data in the
    // engine.
    auto c = std::make_unique<ChannelFileContents>();
    const std::string why = ReadChannelFile(f.data(), f.size(), c.get());
    if (!why.empty()) {
        TDmbLog("[TDMB Engine] %s", why.c_str());
        return;
    }
    g_DMBChInfo = c->table;
    m_TvList = std::move(c->lists[0]);
    m_RadioList = std::move(c->lists[1]);
    m_DataList = std::move(c->lists[2]);
}

int CTDmbBaseMgr::GetChannelCount(int kind) const {
    const auto* l = List(kind);
    return l ? static_cast<int>(l->size()) : 0;
}

CHANNELDATA* CTDmbBaseMgr::GetChannel(int kind, int index) {
    auto* l = List(kind);
    return l && index >= 0 && index < static_cast<int>(l->size()) ? &(*l)[static_cast<std::size_t>(index)] : nullptr;
}

CHANNELDATA* CTDmbBaseMgr::FindChannel(int kind, DWORD freq, DWORD subChId) {
    const int i = FindChannelIndex(kind, freq, subChId);
    return i >= 0 ? GetChannel(kind, i) : nullptr;
}

CHANNELDATA* CTDmbBaseMgr::FindChannelByFreq(int kind, DWORD freq) {
    if (auto* l = List(kind))
        for (auto& ch : *l)
            if (ch.frequency == freq) return &ch;
    return nullptr;
}

int CTDmbBaseMgr::FindChannelIndex(int kind, DWORD freq, DWORD subChId) const {
    if (const auto* l = List(kind))
        for (std::size_t i = 0; i < l->size(); ++i)
            if ((*l)[i].frequency == freq && (*l)[i].subChId == subChId) return static_cast<int>(i);
    return -1;
}

// Compares frequency and sub-channel, not the address, so a copy of a record finds its entry too.
int CTDmbBaseMgr::FindChannelIndexOf(int kind, const CHANNELDATA* ch) const {
    return ch ? FindChannelIndex(kind, ch->frequency, ch->subChId) : -1;
}

void CTDmbBaseMgr::MoveChannel(int kind, int from, int to) {
    auto* l = List(kind);
    const int n = l ? static_cast<int>(l->size()) : 0;
    if (from == to || from < 0 || to < 0 || from >= n || to >= n) return;
    // Copied first because erase destroys the element. As the insert follows the erase, the
    // channel ends up exactly at index to: moving 0 to 2 in A B C D gives B C A D.
    CHANNELDATA ch = (*l)[static_cast<std::size_t>(from)];
    l->erase(l->begin() + from);
    l->insert(l->begin() + to, ch);
}

CHANNELDATA* CTDmbBaseMgr::FindChannelByLabel(int kind, DWORD freq, const CString& label) {
    // Only the first six characters count, ignoring case, so "Radio One" also finds "Radio Two" on
    // the same frequency; the earlier entry wins.
    const CString want = label.Left(6);
    if (auto* l = List(kind))
        for (auto& ch : *l)
            if (ch.frequency == freq && CString(ch.label).Left(6).CompareNoCase(want.GetString()) == 0) return &ch;
    return nullptr;
}

CHANNELDATA* CTDmbBaseMgr::FindChannelByRegion(int kind, BYTE mask, const CString& label) {
    DWORD freqs[kFreqCount];
    const int n = GetFreqTableFromScanRegion(mask, freqs);
    // Frequency order decides before list order: a match on the region's first frequency beats an
    // earlier list entry on a later one.
    for (int i = 0; i < n; ++i)
        if (CHANNELDATA* ch = FindChannelByLabel(kind, freqs[i], label)) return ch;
    return nullptr;
}
