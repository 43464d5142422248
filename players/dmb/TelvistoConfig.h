// CTelvistoConfig, the player's settings under HKLM Software\Vantelric\Telvisto (with the last TV
// and radio channels in the sub-keys DMBChnlInfo and DABChnlInfo), and the TPEG decoder's registry
// copy made from Config.dat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/types.h"
#include "players/dmb/DmbRecords.h"

// 516 bytes, written outside the system: u32 (not read), SdiOpsPath, SdiOpsBackupPath (8-bit, NUL-terminated).
#pragma pack(push, 1)
struct TRAFFICOR_CONFIG {
    std::uint32_t unused;
    char sdiOpsPath[256];
    char sdiOpsBackupPath[256];
};
#pragma pack(pop)
static_assert(sizeof(TRAFFICOR_CONFIG) == 516);

// The two paths of a Config.dat image's record, converted from the system code page (each
// NUL-terminated within its 256 bytes); FALSE when the image is shorter than the record.
BOOL ReadTrafficorConfig(const std::uint8_t* bytes, std::size_t n, std::u16string* sdiOpsPath,
                         std::u16string* sdiOpsBackupPath);

class CTelvistoConfigBase {
public:
    virtual ~CTelvistoConfigBase() = default;
};

class CTelvistoConfig : public CTelvistoConfigBase {
public:
    CTelvistoConfig();

    // Reads the values (a missing key is created with the defaults) and both channel sub-keys.
    void LoadConfig();
    // Writes the nine values and both channel sub-keys (the save of every dialog).
    void CreateConfig();
    static void FlushConfig();
    // The video renderer's setting HKLM SOFTWARE\Microsoft\DirectX\DirectShow\Video Renderer
    // "CacheEveryFrame" = 1 (the key made when missing), then the player's key is flushed.
    static void WriteRendererCaching();
    // Refreshes Software\Vantelric\Trafficor from Config.dat (devicePath), then it is flushed.
    static void WriteConfig_Trafficor(const WCHAR* configPath = u"\\ResidentFlash\\Telvisto\\Config.dat");
    void ReadRemoconType();

    void SetChannel(int band, DWORD freq, DWORD subChId, const WCHAR* label);
    BOOL GetChannel(int band, TDMB_CHNLINFO* out) const;

    DWORD m_dwAutoClose = 0;
    DWORD m_bSoundOnlyAirplay = 0;
    DWORD m_dwMode = 1;  // band: 1 TV, 2 radio
    LONG m_nPipX = 0;
    LONG m_nPipY = 0;
    signed char m_nVolume = 16;
    signed char m_bUseAutoScan = 1;
    BYTE m_byScanRegion = 0;
    signed char m_bAdvUse = 1;
    TDMB_CHNLINFO m_DmbChnl{};
    TDMB_CHNLINFO m_DabChnl{};
    DWORD m_dwRemoconType = 0;
};

// The 21 attenuations (hundredths of a dB) of volume levels 0..20; a level outside is clamped.
extern const LONG VOLUME_TABLE[21];
LONG VolumeTableValue(int level);
