// Control codes of the T-DMB tuner "DMB1:" (plain numbers). Every code takes its argument, if any,
// as the input buffer: a u32, or the 12-byte register record for the register codes, read by the
// size the code implies whatever size the caller gives; the driver writes its status into the
// bytes-returned word (0 success). A missing argument or an unknown code: status 1,
// ERROR_INVALID_PARAMETER and a debug line.
//
// | code   | name                 | argument                  |
// |--------|----------------------|---------------------------|
// | 0x2404 | DMB_INIT             | -                         |
// | 0x2408 | DMB_PROBE            | -                         |
// | 0x240C | DMB_REG_GET          | register record (value out)|
// | 0x2414 | DMB_REG_READ         | register record (value out)|
// | 0x241C | DMB_REG_WRITE        | register record           |
// | 0x2430 | DMB_FIC_SELECT       | - (this handle reads FIBs)|
// | 0x2434 / 0x2438 / 0x243C | DMB_VIDEO / AUDIO / DATA_SELECT | u32 sub-channel id (this handle reads it) |
// | 0x2444 | DMB_FIC_DESELECT     | -                         |
// | 0x2448 / 0x244C / 0x2450 | DMB_VIDEO / AUDIO / DATA_DESELECT | - |
// | 0x2454 | DMB_TUNER_SELECT     | u32 1                     |
// | 0x2458 | DMB_TUNER_SET        | u32 frequency in kHz      |
// | 0x245C | IOCTL_DMB_SCAN_STATUS| - (0: a multiplex is on the frequency) |
// | 0x246C | DMB_POWERON          | -                         |
// | 0x2470 | DMB_POWEROFF         | -                         |
// | 0x2474 | DMB_DEINIT           | -                         |
//
// Registers: 0x218 the bits counted and 0x21C the errors among them on the tuned frequency (100,000
// and 1 unless devicectl dmb ber says otherwise; 0 bits when nothing is received), 0x220 the
// counter control word.
#pragma once

#include <cstdint>

#define DMB_INIT 0x2404u
#define DMB_PROBE 0x2408u
#define DMB_REG_GET 0x240Cu
#define DMB_REG_READ 0x2414u
#define DMB_REG_WRITE 0x241Cu
#define DMB_FIC_SELECT 0x2430u
#define DMB_VIDEO_SELECT 0x2434u
#define DMB_AUDIO_SELECT 0x2438u
#define DMB_DATA_SELECT 0x243Cu
#define DMB_FIC_DESELECT 0x2444u
#define DMB_VIDEO_DESELECT 0x2448u
#define DMB_AUDIO_DESELECT 0x244Cu
#define DMB_DATA_DESELECT 0x2450u
#define DMB_TUNER_SELECT 0x2454u
#define DMB_TUNER_SET 0x2458u
#define IOCTL_DMB_SCAN_STATUS 0x245Cu
#define DMB_POWERON 0x246Cu
#define DMB_POWEROFF 0x2470u
#define DMB_DEINIT 0x2474u

#define DMB_REG_BITS 0x218u
#define DMB_REG_ERRORS 0x21Cu
#define DMB_REG_CONTROL 0x220u

struct DmbRegRecord {
    std::uint32_t address;
    std::uint32_t value;
    std::uint32_t zero;
};
static_assert(sizeof(DmbRegRecord) == 12);
