// The T-DMB player's records as they lie in memory, in FicData.dat, in the channel order files and
// in airplay requests: the ensemble table, the channel record, the import record, the diagnostics
// record and the settings' channel record. Little-endian, no padding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

#pragma pack(push, 1)

// One service of an ensemble (its 32-bit service id is not aligned).
struct ServiceDesc {
    char label[32];          // from the FIC, 0-terminated, in the broadcast's 8-bit character set
    std::uint8_t type;       // 0 not usable, 1 DAB audio, 2 DMB video, 3 TPEG data
    std::uint8_t subChId;    // 0 when the type is 0
    std::uint32_t serviceId;
};
static_assert(sizeof(ServiceDesc) == 38);

constexpr int kMaxServices = 128;
constexpr int kMaxEnsembles = 21;

struct EnsembleDesc {
    char label[32];
    std::uint32_t frequency;     // kHz
    std::uint32_t serviceCount;  // entries in use, at most 128
    std::uint32_t eid;
    ServiceDesc services[kMaxServices];
};
static_assert(sizeof(EnsembleDesc) == 4908);

struct DMBChInfo {
    std::uint32_t ChannelCount;  // 0-21
    EnsembleDesc ensembles[kMaxEnsembles];
};
static_assert(sizeof(DMBChInfo) == 103072);

// The record of the channel lists, the order files and the airplay requests.
struct CHANNELDATA {
    std::uint32_t frequency;      // kHz
    std::uint32_t ensembleId;
    std::uint32_t serviceId;
    std::uint32_t subChId;
    std::uint32_t serviceType;    // 1 audio, 2 video, 3 data
    std::uint32_t ensembleIndex;  // in g_DMBChInfo
    std::uint32_t serviceIndex;   // in its ensemble
    std::uint32_t reserved;
    std::uint32_t number;         // 1-based within its list, in load order
    char16_t label[36];
};
static_assert(sizeof(CHANNELDATA) == 108);

// A record of the channel import file (after its "[DMBCHA]" mark).
struct CHANNELITEM {
    std::uint32_t serviceType;
    std::uint32_t frequency;
    std::uint32_t subChId;  // low byte used
    std::uint32_t serviceId;
    std::uint32_t ensembleId;
    char16_t label[32];
};
static_assert(sizeof(CHANNELITEM) == 84);

// One channel request of the player's on-air thread.
struct AIRPLAYPARAM {
    CHANNELDATA channel;  // all zero: none
    CHANNELDATA data;     // all zero: none
    std::uint32_t zero;
};
static_assert(sizeof(AIRPLAYPARAM) == 220);

// The settings' channel record (last TV, last radio, the TPEG channel).
struct TDMB_CHNLINFO {
    std::uint32_t frequency;
    std::uint32_t reserved;
    std::uint32_t subChId;
    char16_t label[34];  // up to 33 characters and the terminator
};
static_assert(sizeof(TDMB_CHNLINFO) == 80);

// The reception diagnostics record, in memory and in the Diag_TDmb_*.vxr files.
struct DIAG_BER_INFO {
    SYSTEMTIME time;
    std::uint16_t key;  // channel block key (0x7A ... 0x13C)
    std::uint16_t ber;  // 0xFFFF: none
    float longitude;
    float latitude;
};
static_assert(sizeof(DIAG_BER_INFO) == 28);

#pragma pack(pop)

// Service types and list kinds.
constexpr int DMB_SC_AUDIO = 1;
constexpr int DMB_SC_VIDEO = 2;
constexpr int DMB_SC_DATA = 3;
