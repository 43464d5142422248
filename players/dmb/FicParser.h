// The FIC parser: checks each 32-byte FIB's CRC, decodes the FIGs it knows (0/1, 0/2, 0/3, 0/13,
// 0/14, 0/15, 1/0, 1/1, 1/4, 1/5) and keeps one database of the tuned ensemble: the ensemble, 64
// sub-channels, 128 services and 128 packet-mode components. One global database, no lock.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint8_t kFicInUse = 'c';
constexpr int kFicSubChannels = 64;
constexpr int kFicServices = 128;
constexpr int kFicPacketComps = 128;
constexpr int kFicUserApps = 15;
constexpr int kFicUserAppData = 24;

// Service flag bits.
constexpr std::uint8_t kFicLabelKnown = 0x01;
constexpr std::uint8_t kFicBasicKnown = 0x02;
constexpr std::uint8_t kFicComponentKnown = 0x04;
constexpr std::uint8_t kFicServiceComplete = 0x07;

struct FIC_ENSEMBLE {
    std::uint8_t valid;  // 'c' once a FIG 1/0 was seen
    std::uint16_t eid;
    char label[17];      // 16 bytes as sent and a 0
};

struct FIC_SUBCHANNEL {
    std::uint8_t inUse;
    std::uint8_t subChId;
    std::uint16_t startAddress;
    std::uint8_t longForm;
    std::uint8_t tableIndex;
    std::uint8_t tableSwitch;
    std::uint8_t option;
    std::uint8_t protectionLevel;
    std::uint16_t size;
    std::uint32_t serviceId;
    std::uint8_t nextConfig;
    std::uint8_t origin;  // 0 FIG 0/1, 1 FIG 0/15
    std::uint8_t fig15[4];
    std::uint8_t fecScheme;
};

struct FIC_SERVICE {
    std::uint8_t flags;
    std::uint32_t sid;
    std::uint16_t scid;  // 0xFFFF: none
    std::uint8_t ascty;
    std::uint8_t dsctyOrFidcId;
    std::uint8_t fidcSubId;
    std::uint8_t pd;
    std::uint8_t tmid;
    std::uint8_t subChId;
    std::uint8_t componentCount;
    char label[17];
    std::uint8_t userAppCount;
    std::uint16_t userAppType[kFicUserApps];
    std::uint8_t userAppLength[kFicUserApps];
    std::uint8_t userAppData[kFicUserApps][kFicUserAppData];
};

struct FIC_PACKETCOMP {
    std::uint8_t inUse;
    std::uint16_t scid;  // 0xFFFF: free
    std::uint8_t dscty;
    std::uint8_t subChId;
    std::uint8_t caFlag;
    std::uint8_t dgFlag;
    std::uint16_t packetAddress;
    std::uint16_t caOrg;
    char label[17];
};

// Parses a buffer of whole FIBs (a length that is not a multiple of 32 is ignored). Returns the
// result of the last FIB: 0, or 1 when a FIG type, an extension or a full table stopped a FIG.
int ParseFic(const std::uint8_t* bytes, std::size_t length);
// Empties the database (all zero, every SCId 0xFFFF).
void ResetFicDatabase();
const FIC_ENSEMBLE* GetFicEnsemble();
// The service slot at 0..127 (free or not), NULL outside.
const FIC_SERVICE* GetFicService(int index);
const FIC_SUBCHANNEL* GetFicSubChannelAt(int index);
const FIC_PACKETCOMP* GetFicPacketComponentAt(int index);
// Find-or-add lookups; NULL when the table is full.
FIC_PACKETCOMP* FindFicPacketComponent(std::uint16_t scid);
FIC_SUBCHANNEL* FindFicSubChannel(std::uint8_t subChId);
FIC_SERVICE* FindFicService(std::uint32_t sid);

// The FIB CRC of EN 300 401 (CRC-16, x^16 + x^12 + x^5 + 1, preset ones, complemented) of n bytes.
std::uint16_t FibCrc(const std::uint8_t* bytes, std::size_t n);
// True when the 32-byte FIB's last two bytes hold the CRC of the first 30.
bool FibCrcOk(const std::uint8_t* fib);
