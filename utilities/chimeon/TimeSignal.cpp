// The IMA ADPCM decoder, the readers of timesig.dat and timesigad.dat and the assembly of an hour's
// announcement.
#include "utilities/chimeon/TimeSignal.h"

#include <cstring>

#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"

namespace chimeon {
namespace {

// Builds the announcement of an hour as a complete PCM WAV image in memory. BuildTimeSignalWave
// checks the voice file's head, looks for an extra clip in the second file when the hour calls for
// it, then decodes the chosen clips one after another onto a single sample vector and puts the
// stored WAV header in front. A fault in the voice file gives an empty result, while a fault in
// the extra file only loses the extra clip. Offsets and lengths are checked against the file size
// before a clip is read.
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
// The 89 entries are why DecodeImaAdpcm holds its index within 0 to 88.
constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A device file open for reading, with its size.
struct Reader {
    HANDLE f = INVALID_HANDLE_VALUE;
    std::uint64_t size = 0;
    explicit Reader(const WCHAR* path) {
        f = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return;
        DWORD high = 0;
        const DWORD low = ::GetFileSize(f, &high);
        size = (static_cast<std::uint64_t>(high) << 32) | low;
    }
    ~Reader() {
        if (f != INVALID_HANDLE_VALUE) ::CloseHandle(f);
    }
    bool ok() const { return f != INVALID_HANDLE_VALUE; }
    // Seeks to an absolute position and succeeds only when all n bytes have arrived; a file that
    // ends early fails the call.
    bool Read(std::uint64_t at, void* buf, std::size_t n) {
        LONG high = static_cast<LONG>(at >> 32);
        // INVALID_SET_FILE_POINTER can also be the low half of a valid 64-bit position, so the
        // error code has to confirm the failure.
        if (::SetFilePointer(f, static_cast<LONG>(at & 0xFFFFFFFFu), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
            ::GetLastError() != NO_ERROR)
            return false;
        std::size_t got = 0;
        while (got < n) {
            DWORD r = 0;
            if (!::ReadFile(f, static_cast<std::uint8_t*>(buf) + got, static_cast<DWORD>(n - got), &r, nullptr) || r == 0)
                return false;
            got += r;
        }
        return true;
    }
};

// Appends the clip to the samples already in out. The read comes before the resize, so a failed
// read leaves out as it was.
bool DecodeClip(Reader& r, const ClipEntry& c, std::vector<std::int16_t>* out) {
    std::vector<std::uint8_t> bytes(c.length);
    if (!r.Read(c.offset, bytes.data(), bytes.size())) return false;
    const std::size_t at = out->size();
    // Each byte holds two samples, so 8000 bytes add 16000. The write address is taken after the
    // resize because growing may move the storage.
    out->resize(at + 2 * bytes.size());
    DecodeImaAdpcm(bytes.data(), bytes.size(), out->data() + at);
    return true;
}

}  // namespace

void DecodeImaAdpcm(const std::uint8_t* in, std::size_t n, std::int16_t* out) {
    int predictor = 0, index = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (int half = 0; half < 2; ++half) {
            const int nib = half == 0 ? (in[i] >> 4) & 0xF : in[i] & 0xF;
            const int step = kStepTable[index];
            // Bits 4, 2 and 1 add the step, its half and its quarter to a base of an eighth, and
            // bit 8 makes the sum negative. Byte 0x7F at the start: nibble 7 with step 7 gives 0 +
            // 7 + 3 + 1 = 11 and index 8; nibble F with step 16 then gives -(2 + 16 + 8 + 4) =
            // -30, so the samples are 11 and -19.
            int diff = step >> 3;
            if (nib & 4) diff += step;
            if (nib & 2) diff += step >> 1;
            if (nib & 1) diff += step >> 2;
            predictor += (nib & 8) ? -diff : diff;
            // Held to the 16-bit range, since the cast below would otherwise wrap a loud peak to
            // the opposite sign.
            if (predictor > 32767) predictor = 32767;
            if (predictor < -32768) predictor = -32768;
            index += kIndexTable[nib];
            if (index < 0) index = 0;
            if (index > 88) index = 88;
            *out++ = static_cast<std::int16_t>(predictor);
        }
    }
}

std::optional<TimesigHeader> ParseTimesigHead(const std::uint8_t* data, std::size_t n, std::uint64_t fileSize) {
    // The length is tested first, so the count byte and the fixed offsets below lie inside data.
    if (n < kTimesigHead || data[0] != kClipCount) return std::nullopt;
    TimesigHeader h{};
    for (int i = 0; i < kClipCount; ++i) {
        h.clips[i].offset = U32(data + 1 + 8 * i);
        h.clips[i].length = U32(data + 5 + 8 * i);
        // Summed in 64 bits: a large offset plus a length could wrap in 32 bits and pass as lying
        // inside the file.
        const std::uint64_t end = static_cast<std::uint64_t>(h.clips[i].offset) + h.clips[i].length;
        if (h.clips[i].length > kMaxClipBytes || end > fileSize) return std::nullopt;
    }
    std::memcpy(h.wav, data + 1 + 8 * kClipCount, kWavHeaderSize);
    return h;
}

std::optional<std::vector<AdRecord>> ParseAdRecords(const std::uint8_t* data, std::size_t n, std::uint64_t fileSize) {
    if (n < 1) return std::nullopt;
    const std::size_t count = data[0];
    // The count comes from the file, so the records must really be there: a count of 3 needs 1 + 3
    // * 21 = 64 bytes. A count of 0 gives an empty list, not a failure.
    if (n < 1 + count * kAdRecordSize) return std::nullopt;
    std::vector<AdRecord> out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + 1 + i * kAdRecordSize;
        AdRecord r{U32(p), U32(p + 4), U32(p + 8), U32(p + 12), U32(p + 16), p[20]};
        const std::uint64_t end = static_cast<std::uint64_t>(r.offset) + r.length;
        if (r.length > kMaxClipBytes || end > fileSize) {
            // One bad record does not reject the rest; a later good record for the same hour can
            // still be picked.
            NKDbgPrintfW(u"[Chimeon] extra record %u lies outside its file\r\n", static_cast<unsigned>(i));
            r.length = 0;
            r.hour = 0xFFFFFFFFu;  // matches no hour
        }
        out.push_back(r);
    }
    return out;
}

std::optional<AdRecord> PickAdRecord(const std::vector<AdRecord>& records, int hour, int year, int month) {
    for (const AdRecord& r : records) {
        if (r.hour != static_cast<std::uint32_t>(hour % 24)) continue;
        // The last month itself still counts: with lastYear 2030 and lastMonth 6, June 2030 is
        // valid and July 2030 is not.
        const bool valid = static_cast<std::uint32_t>(year) < r.lastYear ||
                           (static_cast<std::uint32_t>(year) == r.lastYear && static_cast<std::uint32_t>(month) <= r.lastMonth);
        if (!valid) return std::nullopt;
        return r;
    }
    return std::nullopt;
}

bool ConsultsAdFile(int hour, bool extraAllowed) {
    // For hours 0 to 23 this admits 6 to 9, 18 to 21 and 12. Midnight stays 0 here and is not
    // consulted.
    const int h12 = hour > 12 ? hour - 12 : hour;
    return extraAllowed && ((h12 >= 6 && h12 <= 9) || hour == 12);
}

std::vector<int> ClipList(int hour) {
    // Hour 15 gives h12 = 3 and the clips 0, 1, 3, 6, 16; hours 0 and 24 both give h12 = 12 and
    // the clips 0, 1, 2, 15, 16.
    const int h = hour % 24;
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return {0, 1, h < 12 ? 2 : 3, h12 + 3, 16};
}

std::vector<std::uint8_t> BuildTimeSignalWave(int hour, int year, int month, bool extraAllowed, const WCHAR* timesigPath,
                                              const WCHAR* adPath) {
    Reader r(timesigPath);
    if (!r.ok()) return {};
    std::uint8_t head[kTimesigHead];
    if (r.size < kTimesigHead || !r.Read(0, head, sizeof head)) return {};
    const auto h = ParseTimesigHead(head, sizeof head, r.size);
    if (!h) {
        NKDbgPrintfW(u"[Chimeon] timesig.dat is not a voice file\r\n");
        return {};
    }
    std::vector<std::int16_t> extra;
    std::optional<AdRecord> ad;
    if (ConsultsAdFile(hour, extraAllowed)) {
        Reader a(adPath);
        if (a.ok() && a.size >= 1) {
            // The count is a single byte, so the head is never longer than 1 + 255 * 21 = 5356
            // bytes; a smaller file is read whole.
            std::vector<std::uint8_t> adHead(static_cast<std::size_t>(std::min<std::uint64_t>(a.size, 1 + 255 * kAdRecordSize)));
            if (a.Read(0, adHead.data(), adHead.size())) {
                if (auto recs = ParseAdRecords(adHead.data(), adHead.size(), a.size)) {
                    ad = PickAdRecord(*recs, hour, year, month);
                    if (ad && !DecodeClip(a, ClipEntry{ad->offset, ad->length}, &extra)) ad.reset(), extra.clear();
                }
            }
        }
    }
    std::vector<std::int16_t> pcm;
    if (!DecodeClip(r, h->clips[0], &pcm)) return {};
    // After clip 0, mode 0 plays the extra clip in place of everything else. In another mode it
    // replaces clip 1 alone, and the clips for the hour still follow.
    if (ad && ad->mode == 0) {
        pcm.insert(pcm.end(), extra.begin(), extra.end());
    } else {
        const std::vector<int> clips = ClipList(hour);
        for (std::size_t i = 1; i < clips.size(); ++i) {
            if (i == 1 && ad) {
                pcm.insert(pcm.end(), extra.begin(), extra.end());
                continue;
            }
            if (!DecodeClip(r, h->clips[clips[i]], &pcm)) return {};
        }
    }
    // Five clips of at most 512 KiB, each growing fourfold when decoded, make at most 10 MiB, so
    // 32 bits are enough.
    const std::uint32_t size = static_cast<std::uint32_t>(pcm.size() * 2);
    std::vector<std::uint8_t> wave(kWavHeaderSize + size);
    std::memcpy(wave.data(), h->wav, kWavHeaderSize);
    // The stored header supplies the format, and only its two sizes are set here: 10000 samples
    // give 20000 at byte 40 and 20036 at byte 4.
    PutU32(wave.data() + 4, size + 36);
    PutU32(wave.data() + 40, size);
    if (size) std::memcpy(wave.data() + kWavHeaderSize, pcm.data(), size);
    return wave;
}

}  // namespace chimeon
