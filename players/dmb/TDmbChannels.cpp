// The ensemble file (FicData.dat), the channel import file and the three channel lists of the
// engine.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/codepage.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/windowing/winuser.h"
#include "players/dmb/FreqTable.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoUtil.h"

namespace {
constexpr char16_t kImportMark[8] = {u'[', u'D', u'M', u'B', u'C', u'H', u'A', u']'};

bool ReadDeviceFile(const CString& path, std::vector<std::uint8_t>* out) {
    HANDLE h = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(h, nullptr);
    bool ok = size != 0xFFFFFFFF && size <= 4 * 1024 * 1024;
    if (ok) {
        out->resize(size);
        DWORD got = 0;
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

const std::vector<CHANNELDATA>* CTDmbBaseMgr::List(int kind) const {
    return const_cast<CTDmbBaseMgr*>(this)->List(kind);
}

// A service type's list: 2 (video) → TV, 1 (audio) → radio, 3 (data) → data.
void CTDmbBaseMgr::Append(int type, const CHANNELDATA& ch) {
    const int kind = type == DMB_SC_VIDEO ? 1 : type == DMB_SC_AUDIO ? 2 : type == DMB_SC_DATA ? 3 : 0;
    if (auto* l = List(kind)) l->push_back(ch);
}

void CTDmbBaseMgr::ClearChannelInfo() {
    for (int k = 1; k <= 3; ++k) {
        List(k)->clear();
        List(k)->shrink_to_fit();
    }
    std::memset(static_cast<void*>(&g_DMBChInfo), 0, sizeof g_DMBChInfo);
}

void CTDmbBaseMgr::SaveEnsemble(const CString& path) {
    const std::uint32_t n = std::min<std::uint32_t>(g_DMBChInfo.ChannelCount, kMaxEnsembles);
    std::vector<std::uint8_t> bytes(4 + n * sizeof(EnsembleDesc));
    std::memcpy(bytes.data(), &n, 4);
    std::memcpy(bytes.data() + 4, g_DMBChInfo.ensembles, n * sizeof(EnsembleDesc));
    // Replaced whole: a power cut leaves the old file or the new one.
    if (wce::ReplaceDeviceFileAtomically(path.GetString(), bytes.data(), bytes.size()) != ERROR_SUCCESS)
        MessageBoxW(nullptr, u"TDMB DB file save error", nullptr, MB_OK);
}

void CTDmbBaseMgr::LoadEnsemble(const CString& path) {
    ClearChannelInfo();
    std::vector<std::uint8_t> f;
    if (!ReadDeviceFile(path, &f)) return;
    if (f.size() >= 16 && std::memcmp(f.data(), kImportMark, 16) == 0) {
        const std::size_t n = f.size() - 16;
        if (n == 0 || n % sizeof(CHANNELITEM) != 0) {
            TDmbLog("[TDMB Engine] channel import file of %u bytes refused", static_cast<unsigned>(f.size()));
            return;
        }
        int counts[4] = {};
        for (std::size_t off = 16; off < f.size(); off += sizeof(CHANNELITEM)) {
            CHANNELITEM it;
            std::memcpy(&it, f.data() + off, sizeof it);
            if (it.serviceType < 1 || it.serviceType > 3) continue;
            CHANNELDATA ch{};
            ch.frequency = it.frequency;
            ch.ensembleId = it.ensembleId;
            ch.serviceId = it.serviceId;
            ch.subChId = it.subChId & 0xFF;
            ch.serviceType = it.serviceType;
            ch.number = static_cast<std::uint32_t>(++counts[it.serviceType]);
            // At most 32 units of the label, terminated.
            for (int i = 0; i < 32 && it.label[i]; ++i) ch.label[i] = it.label[i];
            Append(static_cast<int>(it.serviceType), ch);
        }
        return;
    }
    std::uint32_t count = 0;
    if (f.size() < 4) {
        TDmbLog("[TDMB Engine] ensemble file too short");
        return;
    }
    std::memcpy(&count, f.data(), 4);
    if (count > kMaxEnsembles) {
        TDmbLog("[TDMB Engine] ensemble file with %u ensembles refused", static_cast<unsigned>(count));
        return;
    }
    // A file cut short loads the whole records it holds.
    const std::size_t whole = std::min<std::size_t>(count, (f.size() - 4) / sizeof(EnsembleDesc));
    DMBChInfo loaded{};
    std::memcpy(loaded.ensembles, f.data() + 4, whole * sizeof(EnsembleDesc));
    loaded.ChannelCount = static_cast<std::uint32_t>(whole);
    for (std::size_t k = 0; k < whole; ++k)
        if (loaded.ensembles[k].serviceCount > kMaxServices) {
            TDmbLog("[TDMB Engine] ensemble %u with %u services refused", static_cast<unsigned>(k),
                    static_cast<unsigned>(loaded.ensembles[k].serviceCount));
            return;
        }
    g_DMBChInfo = loaded;
    int counts[4] = {};
    for (std::uint32_t k = 0; k < g_DMBChInfo.ChannelCount; ++k) {
        const EnsembleDesc& e = g_DMBChInfo.ensembles[k];
        for (std::uint32_t j = 0; j < e.serviceCount; ++j) {
            const ServiceDesc& s = e.services[j];
            if (s.type < 1 || s.type > 3) continue;
            CHANNELDATA ch{};
            ch.frequency = e.frequency;
            ch.ensembleId = e.eid;
            ch.serviceId = s.serviceId;
            ch.subChId = s.subChId;
            ch.serviceType = s.type;
            ch.ensembleIndex = k;
            ch.serviceIndex = j;
            ch.number = static_cast<std::uint32_t>(++counts[s.type]);
            char label[33] = {};
            std::memcpy(label, s.label, 32);
            WCHAR wide[40] = {};
            const int n = MultiByteToWideChar(CP_ACP, 0, label, static_cast<int>(std::strlen(label)), wide, 32);
            for (int i = 0; i < n && i < 32; ++i) ch.label[i] = wide[i];
            Append(s.type, ch);
        }
    }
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

int CTDmbBaseMgr::FindChannelIndexOf(int kind, const CHANNELDATA* ch) const {
    return ch ? FindChannelIndex(kind, ch->frequency, ch->subChId) : -1;
}

void CTDmbBaseMgr::MoveChannel(int kind, int from, int to) {
    auto* l = List(kind);
    const int n = l ? static_cast<int>(l->size()) : 0;
    if (from == to || from < 0 || to < 0 || from >= n || to >= n) return;
    CHANNELDATA ch = (*l)[static_cast<std::size_t>(from)];
    l->erase(l->begin() + from);
    l->insert(l->begin() + to, ch);
}

CHANNELDATA* CTDmbBaseMgr::FindChannelByLabel(int kind, DWORD freq, const CString& label) {
    const CString want = label.Left(6);
    if (auto* l = List(kind))
        for (auto& ch : *l)
            if (ch.frequency == freq && CString(ch.label).Left(6).CompareNoCase(want.GetString()) == 0) return &ch;
    return nullptr;
}

CHANNELDATA* CTDmbBaseMgr::FindChannelByRegion(int kind, BYTE mask, const CString& label) {
    DWORD freqs[kFreqCount];
    const int n = GetFreqTableFromScanRegion(mask, freqs);
    for (int i = 0; i < n; ++i)
        if (CHANNELDATA* ch = FindChannelByLabel(kind, freqs[i], label)) return ch;
    return nullptr;
}
