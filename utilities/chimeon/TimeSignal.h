// The hourly time signal's data: the IMA ADPCM decoder, the voice file timesig.dat and the card's
// extra-announcement file timesigad.dat, each read into a checked record, the clip list of an hour
// and the assembled PCM wave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace chimeon {

inline constexpr int kClipCount = 17;
inline constexpr std::size_t kWavHeaderSize = 44;
inline constexpr std::size_t kTimesigHead = 1 + kClipCount * 8 + kWavHeaderSize;  // 181
inline constexpr std::size_t kAdRecordSize = 21;
// Bounds on what the files may ask for (a clip is at most a minute of 16 kHz speech).
inline constexpr std::uint32_t kMaxClipBytes = 512 * 1024;

inline constexpr const WCHAR* kTimesigPath = u"\\ResidentFlash\\Chimeon\\timesig.dat";
inline constexpr const WCHAR* kTimesigAdPath = u"\\SDMMC\\mapdata\\wave\\ad\\timesigad.dat";

// Decodes IMA ADPCM (two samples a byte, high nibble first, predictor and index 0 at the start):
// 2 x n samples into out.
void DecodeImaAdpcm(const std::uint8_t* in, std::size_t n, std::int16_t* out);

struct ClipEntry {
    std::uint32_t offset;
    std::uint32_t length;
};
struct TimesigHeader {
    ClipEntry clips[kClipCount];
    std::uint8_t wav[kWavHeaderSize];
};
// The head of timesig.dat checked against the file's size: count 17, every clip inside the file and
// at most kMaxClipBytes. Empty on any fault.
std::optional<TimesigHeader> ParseTimesigHead(const std::uint8_t* data, std::size_t n, std::uint64_t fileSize);

struct AdRecord {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t hour;
    std::uint32_t lastYear;
    std::uint32_t lastMonth;
    std::uint8_t mode;
};
// The records of timesigad.dat (count byte, then 21-byte records) checked against the file's size;
// a record whose clip lies outside the file or is too long is dropped. Empty when the head is short.
std::optional<std::vector<AdRecord>> ParseAdRecords(const std::uint8_t* data, std::size_t n, std::uint64_t fileSize);
// The first record for the hour (H mod 24), when it is still valid in (year, month); none when the
// first match has expired.
std::optional<AdRecord> PickAdRecord(const std::vector<AdRecord>& records, int hour, int year, int month);
// The file is consulted: extra allowed and (h12 in 6-9 or H = 12).
bool ConsultsAdFile(int hour, bool extraAllowed);

// The clips of an hour: 0, 1, 2 or 3, the hour clip, 16.
std::vector<int> ClipList(int hour);

// A whole PCM WAV image of the hour's announcement, read from the voice file and, when consulted,
// the card's file; empty on any failure.
std::vector<std::uint8_t> BuildTimeSignalWave(int hour, int year, int month, bool extraAllowed,
                                              const WCHAR* timesigPath = kTimesigPath,
                                              const WCHAR* adPath = kTimesigAdPath);

}  // namespace chimeon
