// The player's settings in the registry and the TPEG decoder's copy of Config.dat.
#include "players/dmb/TelvistoConfig.h"

#include <algorithm>
#include <cstring>

#include "common/ui/RegistryKey.h"
#include "platform/core/codepage.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "players/dmb/TelvistoUtil.h"

namespace {
// Moves the player's settings between CTelvistoConfig's fields and the registry. LoadConfig reads
// the main key, or lets CreateConfig write the current field values when that key cannot be
// opened, and then reads the two channel records. Changes made to the fields or through SetChannel
// reach the registry when CreateConfig runs, and FlushConfig pushes them to storage.
// WriteConfig_Trafficor stands apart: it touches no field and fills another program's key from a
// file record.
constexpr const WCHAR* kKey = u"Software\\Vantelric\\Telvisto";
constexpr const WCHAR* kDmbKey = u"Software\\Vantelric\\Telvisto\\DMBChnlInfo";
constexpr const WCHAR* kDabKey = u"Software\\Vantelric\\Telvisto\\DABChnlInfo";
constexpr const WCHAR* kTrafficorKey = u"Software\\Vantelric\\Trafficor";

// When the key cannot be opened, the record keeps its values and they are written out as the new
// key's contents, so the caller's current channel serves as the default.
void ReadChannel(const WCHAR* key, TDMB_CHNLINFO* c) {
    CRegistryKey k;
    if (!k.Open(HKEY_LOCAL_MACHINE, key)) {
        k.Create(HKEY_LOCAL_MACHINE, key);
        k.SetDWORD(u"Freq", c->frequency);
        k.SetDWORD(u"SubChId", c->subChId);
        RegSetValueExW(k.Handle(), u"Label", 0, REG_SZ, reinterpret_cast<const BYTE*>(c->label), 66);
        return;
    }
    c->frequency = k.QueryDWORD(u"Freq", 0);
    c->subChId = k.QueryDWORD(u"SubChId", 0);
    WCHAR label[64] = {};
    // One character less than the buffer is offered: 126 of 128 bytes. The last element therefore
    // stays zero and ends the text even when the stored string has no terminator.
    DWORD type = 0, size = sizeof label - sizeof(WCHAR);
    // Cleared before the query, so a missing or wrongly typed Label gives an empty name and a
    // short one keeps no tail of the previous name.
    std::memset(c->label, 0, sizeof c->label);
    if (RegQueryValueExW(k.Handle(), u"Label", nullptr, &type, reinterpret_cast<BYTE*>(label), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        for (int i = 0; i < 33 && label[i]; ++i) c->label[i] = label[i];  // at most 33 characters
}

void WriteChannel(const WCHAR* key, const TDMB_CHNLINFO& c) {
    CRegistryKey k;
    if (!k.Create(HKEY_LOCAL_MACHINE, key)) return;
    k.SetDWORD(u"Freq", c.frequency);
    k.SetDWORD(u"SubChId", c.subChId);
    TDMB_CHNLINFO z = c;
    z.label[33] = 0;
    // The size is fixed at 66 bytes, 33 two-byte characters, whatever the label's length;
    // ReadChannel stops at the first zero.
    RegSetValueExW(k.Handle(), u"Label", 0, REG_SZ, reinterpret_cast<const BYTE*>(z.label), 66);
}
}  // namespace

// Indexed by volume level: 0 gives -10000 (-100 dB), the default 16 gives -248 (-2.48 dB) and 20
// gives 0, full volume. The steps shrink towards the top. VolumeTableValue relies on there being
// exactly 21 entries.
const LONG VOLUME_TABLE[21] = {-10000, -4820, -3333, -2594, -2117, -1771, -1503, -1286, -1104, -949, -813,
                               -694,   -587,  -490,  -402,  -322,  -248,  -179,  -115,  -56,   0};

// Level -3 is read as 0 and level 25 as 20, so the index stays inside the table.
LONG VolumeTableValue(int level) { return VOLUME_TABLE[level < 0 ? 0 : level > 20 ? 20 : level]; }

CTelvistoConfig::CTelvistoConfig() = default;

void CTelvistoConfig::LoadConfig() {
    CRegistryKey k;
    if (k.Open(HKEY_LOCAL_MACHINE, kKey)) {
        m_dwAutoClose = k.QueryDWORD(u"AutoClose", 0);
        m_bSoundOnlyAirplay = k.QueryDWORD(u"SoundOnly", 0);
        m_dwMode = k.QueryDWORD(u"Mode", 1);
        // Bands start at 1, so a stored 0 is taken as TV.
        if (m_dwMode == 0) m_dwMode = 1;
        m_nPipX = static_cast<LONG>(k.QueryDWORD(u"PipX", 0));
        m_nPipY = static_cast<LONG>(k.QueryDWORD(u"PipY", 0));
        m_nVolume = static_cast<signed char>(k.QueryDWORD(u"Volume", 16));
        m_bUseAutoScan = static_cast<signed char>(k.QueryDWORD(u"UseAutoScan", 1));
        m_byScanRegion = static_cast<BYTE>(k.QueryDWORD(u"ScanRegion", 0));
        m_bAdvUse = static_cast<signed char>(k.QueryDWORD(u"AdvUse", 1));
        k.Close();
    } else {
        CreateConfig();
    }
    // The sub-keys are opened on their own, so one that is missing is created here even when the
    // main key was present.
    ReadChannel(kDmbKey, &m_DmbChnl);
    ReadChannel(kDabKey, &m_DabChnl);
}

void CTelvistoConfig::CreateConfig() {
    CRegistryKey k;
    if (!k.Create(HKEY_LOCAL_MACHINE, kKey)) return;
    struct V {
        const WCHAR* name;
        DWORD value;
    };
    // The signed fields are widened to DWORD with their sign and narrowed again in LoadConfig: a
    // PipX of -5 is stored as 0xFFFFFFFB and read back as -5. A new setting needs an entry here
    // and a matching query there.
    const V values[] = {{u"AutoClose", m_dwAutoClose},
                        {u"SoundOnly", m_bSoundOnlyAirplay},
                        {u"Mode", m_dwMode},
                        {u"PipX", static_cast<DWORD>(m_nPipX)},
                        {u"PipY", static_cast<DWORD>(m_nPipY)},
                        {u"Volume", static_cast<DWORD>(m_nVolume)},
                        {u"UseAutoScan", static_cast<DWORD>(m_bUseAutoScan)},
                        {u"ScanRegion", m_byScanRegion},
                        {u"AdvUse", static_cast<DWORD>(m_bAdvUse)}};
    // A value that fails is logged and the loop goes on, so one failure does not cost the other
    // settings.
    for (const auto& v : values)
        if (!k.SetDWORD(v.name, v.value)) TDmbLog("[TDMB] CTelvistoConfig::CreateConfig> %s write fail", wce::ToUtf8(v.name).c_str());
    k.Close();
    WriteChannel(kDmbKey, m_DmbChnl);
    WriteChannel(kDabKey, m_DabChnl);
}

void CTelvistoConfig::FlushConfig() {
    CRegistryKey k;
    // Create also serves as the open here; a missing key is made rather than skipped.
    if (k.Create(HKEY_LOCAL_MACHINE, kKey)) RegFlushKey(k.Handle());
}

void CTelvistoConfig::WriteRendererCaching() {
    CRegistryKey k;
    // SetDWORD is tried only once the key is there. A failure of either is logged, and the flush
    // below still runs.
    if (!k.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\DirectX\\DirectShow\\Video Renderer") ||
        !k.SetDWORD(u"CacheEveryFrame", 1))
        TDmbLog("[TDMB] CacheEveryFrame cannot be written");
    k.Close();
    FlushConfig();
}

void CTelvistoConfig::ReadRemoconType() {
    CRegistryKey k;
    m_dwRemoconType = k.Open(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Remocon") ? k.QueryDWORD(u"Type", 0) : 0;
}

// Changes only the record in memory. A band other than 1 or 2 is ignored, and a null label gives
// an empty name. The record is cleared before the copy, so label must not point into that same
// record.
void CTelvistoConfig::SetChannel(int band, DWORD freq, DWORD subChId, const WCHAR* label) {
    TDMB_CHNLINFO* c = band == 1 ? &m_DmbChnl : band == 2 ? &m_DabChnl : nullptr;
    if (!c) return;
    std::memset(c, 0, sizeof *c);
    c->frequency = freq;
    c->subChId = subChId;
    for (int i = 0; label && i < 33 && label[i]; ++i) c->label[i] = label[i];
}

BOOL CTelvistoConfig::GetChannel(int band, TDMB_CHNLINFO* out) const {
    const TDMB_CHNLINFO* c = band == 1 ? &m_DmbChnl : band == 2 ? &m_DabChnl : nullptr;
    if (!c || !out) return FALSE;
    *out = *c;
    return TRUE;
}

void CTelvistoConfig::WriteConfig_Trafficor(const WCHAR* configPath) {
    HKEY key = nullptr;
    DWORD disp = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTrafficorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disp) !=
        ERROR_SUCCESS)
        return;
    bool usingExists = false;
    for (DWORD i = 0;; ++i) {
        WCHAR name[64];
        // RegEnumValueW takes the buffer size in and returns the name length in the same variable,
        // so it is set again for each value.
        DWORD n = 64;
        if (RegEnumValueW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (CString(name).CompareNoCase(u"UsingSdiOps") == 0) usingExists = true;
    }
    HKEY card = nullptr;
    // The storage manager's SDMemory profile is the condition for everything below; without it
    // neither the paths nor UsingSdiOps are written.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", 0, KEY_READ, &card) == ERROR_SUCCESS) {
        RegCloseKey(card);
        HANDLE h = CreateFileW(configPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            std::uint8_t image[sizeof(TRAFFICOR_CONFIG)] = {};
            DWORD got = 0;
            const BOOL ok = ReadFile(h, image, sizeof image, &got, nullptr);
            CloseHandle(h);
            std::u16string sdi, backup;
            // Only the first 516 bytes of the file are read. With fewer, ReadTrafficorConfig
            // refuses the image and the paths already in the registry stay as they were.
            if (ok && ReadTrafficorConfig(image, got, &sdi, &backup)) {
                auto write = [&](const WCHAR* name, const std::u16string& text) {
                    // REG_SZ data is counted in bytes with its terminator: a path of 10 characters
                    // is written as 22 bytes.
                    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
                };
                write(u"SdiOpsPath", sdi);
                write(u"SdiOpsBackupPath", backup);
            } else {
                TDmbLog("[TDMB] Config.dat of %u bytes: not read", static_cast<unsigned>(got));
            }
        }
        // Written only when absent, so a value already set, even 0, survives. This does not depend
        // on Config.dat having been read.
        if (!usingExists) {
            const DWORD one = 1;
            RegSetValueExW(key, u"UsingSdiOps", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
        }
    }
    RegFlushKey(key);
    RegCloseKey(key);
}
