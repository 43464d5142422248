// Reading, checking and building ETI(NI) frames.
#include "platform/devices/eti.h"

#include <cstdio>
#include <cstring>

namespace wce::dev::eti {

// Turns raw 6144-byte ETI(NI) frames into offsets and lengths, and builds such frames from
// separate streams. CheckRecording runs ParseFrame over the frames in turn; ParseFrame fills a
// Frame, which StreamBytes then uses to find a sub-channel in the same bytes. BuildFrame lays the
// header out in the order ParseFrame reads it, and both get the header CRC from Crc16, which works
// bit by bit from the high end. Nothing is kept between calls, and StreamBytes points into the
// caller's buffer.
std::uint16_t Crc16(const std::uint8_t* p, std::size_t n) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint16_t>(p[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>(crc << 1 ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return static_cast<std::uint16_t>(~crc);
}

std::string ParseFrame(const std::uint8_t* f, std::size_t n, Frame* out) {
    if (!f || n < kFrameSize) return "a frame is 6144 bytes";
    Frame fr;
    fr.fsync = static_cast<std::uint32_t>(f[1] << 16 | f[2] << 8 | f[3]);
    if (fr.fsync != kFsync0 && fr.fsync != kFsync1) return "no frame sync word";
    fr.fct = f[4];
    const bool ficf = f[5] & 0x80;
    fr.nst = f[5] & 0x7F;
    const int mid = (f[6] >> 3) & 3;
    const int fl = (f[6] & 7) << 8 | f[7];
    if (mid != 1) return "not transmission mode I";
    if (!ficf) return "no FIC";
    // nst is a seven-bit field and can reach 127, but Frame has room for 64 streams, so this must
    // come before the loop that fills them.
    if (fr.nst > kMaxStreams) return "more than 64 streams";
    const std::size_t stcEnd = 8 + 4 * static_cast<std::size_t>(fr.nst);
    const std::size_t eohEnd = stcEnd + 4;
    const std::uint16_t crc = static_cast<std::uint16_t>(f[stcEnd + 2] << 8 | f[stcEnd + 3]);
    // The CRC runs from the FCT byte to the two bytes after the stream table. With one stream
    // stcEnd is 12, so it covers bytes 4 to 13 and is compared with bytes 14 and 15.
    if (Crc16(f + 4, stcEnd + 2 - 4) != crc) return "header CRC mismatch";
    fr.ficOffset = eohEnd;
    std::size_t pos = eohEnd + kFicSize;
    for (int i = 0; i < fr.nst; ++i) {
        const std::uint8_t* s = f + 8 + 4 * i;
        Stream& st = fr.streams[i];
        st.scid = s[0] >> 2;
        st.sad = static_cast<std::uint16_t>((s[0] & 3) << 8 | s[1]);
        st.tpl = s[2] >> 2;
        st.stl = static_cast<std::uint16_t>((s[2] & 3) << 8 | s[3]);
        // Streams lie back to back after the FIC in table order, so an offset is the sum of the
        // lengths before it.
        st.offset = pos;
        st.length = static_cast<std::size_t>(st.stl) * 8;
        pos += st.length;
    }
    // STC, EOH and MST in words; then the end of frame and the time stamp.
    const std::size_t words = static_cast<std::size_t>(fr.nst) + 1 + (pos - eohEnd) / 4;
    // One stream with stl 136 has 1088 bytes; with the 96 FIC bytes that makes 296 words, plus one
    // for its table entry and one for the EOH, so the header must say 298.
    if (static_cast<std::size_t>(fl) != words) return "frame length does not match the streams";
    if (pos + 4 + 4 > kFrameSize) return "streams overrun the frame";
    // Written last, so a refused frame leaves the caller's Frame untouched. Entries from nst on
    // are not filled in.
    if (out) *out = fr;
    return {};
}

std::string CheckRecording(const std::uint8_t* data, std::size_t n) {
    if (!data || n == 0) return "empty recording";
    if (n % kFrameSize != 0) return "not whole 6144-byte frames";
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i * kFrameSize < n; ++i) {
        Frame fr;
        std::string why = ParseFrame(data + i * kFrameSize, kFrameSize, &fr);
        if (!why.empty()) return "frame " + std::to_string(i) + ": " + why;
        // Either sync word may open the recording. After that two equal neighbours are refused,
        // which is what a single lost frame would leave behind.
        if (i > 0 && fr.fsync == prev) return "frame " + std::to_string(i) + ": frame sync does not alternate";
        prev = fr.fsync;
    }
    return {};
}

// fr must come from parsing this same f, and length must not be null. The first entry with the id
// wins.
const std::uint8_t* StreamBytes(const std::uint8_t* f, const Frame& fr, int scid, std::size_t* length) {
    for (int i = 0; i < fr.nst; ++i)
        if (fr.streams[i].scid == scid) {
            *length = fr.streams[i].length;
            return f + fr.streams[i].offset;
        }
    *length = 0;
    return nullptr;
}

std::vector<std::uint8_t> BuildFrame(std::uint8_t fct, bool oddSync, const std::uint8_t* fic96,
                                     const std::vector<StreamIn>& streams) {
    std::vector<std::uint8_t> f(kFrameSize, 0x55);
    const std::uint32_t sync = oddSync ? kFsync1 : kFsync0;
    f[0] = 0xFF;
    f[1] = static_cast<std::uint8_t>(sync >> 16);
    f[2] = static_cast<std::uint8_t>(sync >> 8);
    f[3] = static_cast<std::uint8_t>(sync);
    const int nst = static_cast<int>(streams.size());
    std::size_t mst = kFicSize;
    for (const auto& s : streams) mst += s.bytes.size();
    // Must match the word count ParseFrame works out: one word per table entry, one for the EOH,
    // then FIC and streams.
    const std::size_t fl = static_cast<std::size_t>(nst) + 1 + mst / 4;
    f[4] = fct;
    f[5] = static_cast<std::uint8_t>(0x80 | nst);
    f[6] = static_cast<std::uint8_t>(1 << 3 | (fl >> 8 & 7));
    f[7] = static_cast<std::uint8_t>(fl);
    for (int i = 0; i < nst; ++i) {
        const auto& s = streams[static_cast<std::size_t>(i)];
        const std::size_t stl = s.bytes.size() / 8;
        std::uint8_t* p = &f[8 + 4 * static_cast<std::size_t>(i)];
        p[0] = static_cast<std::uint8_t>(s.scid << 2 | (s.sad >> 8 & 3));
        p[1] = static_cast<std::uint8_t>(s.sad);
        p[2] = static_cast<std::uint8_t>(stl >> 8 & 3);
        p[3] = static_cast<std::uint8_t>(stl);
    }
    const std::size_t stcEnd = 8 + 4 * static_cast<std::size_t>(nst);
    f[stcEnd] = 0;
    f[stcEnd + 1] = 0;
    const std::uint16_t crc = Crc16(&f[4], stcEnd + 2 - 4);
    f[stcEnd + 2] = static_cast<std::uint8_t>(crc >> 8);
    f[stcEnd + 3] = static_cast<std::uint8_t>(crc);
    std::size_t pos = stcEnd + 4;
    if (fic96) std::memcpy(&f[pos], fic96, kFicSize);
    else std::memset(&f[pos], 0, kFicSize);
    pos += kFicSize;
    const std::size_t mstStart = stcEnd + 4;
    for (const auto& s : streams) {
        // The caller must keep the total small enough that the streams and the eight closing bytes
        // still fit in the frame; what is left over stays 0x55.
        std::memcpy(&f[pos], s.bytes.data(), s.bytes.size());
        pos += s.bytes.size();
    }
    const std::uint16_t mcrc = Crc16(&f[mstStart], pos - mstStart);
    f[pos] = static_cast<std::uint8_t>(mcrc >> 8);
    f[pos + 1] = static_cast<std::uint8_t>(mcrc);
    f[pos + 2] = 0xFF;
    f[pos + 3] = 0xFF;
    f[pos + 4] = 0xFF;  // no time stamp
    f[pos + 5] = 0xFF;
    f[pos + 6] = 0xFF;
    f[pos + 7] = 0xFF;
    return f;
}

}  // namespace wce::dev::eti
