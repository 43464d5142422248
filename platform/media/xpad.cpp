// X-PAD reading: contents indicators, dynamic label segments, MSC data groups and MOT bodies.
#include "platform/media/xpad.h"

#include <cstring>

namespace wce::media {
namespace {

// Turns the tail of a Layer II frame into label and slide events. FeedFrame parses the header,
// un-reverses the X-PAD bytes and hands them to FeedXPad, which cuts them into subfields by their
// contents indicators. Subfields gather in dls_ or mot_ across frames until a whole data group is
// there, and DlsGroup or MotGroup then assembles segments into label_ or slide_. Frames must be
// fed in order, since continuation subfields, the last indicator list and the announced group
// length carry over from earlier calls.
constexpr int kLengths[8] = {4, 6, 8, 12, 16, 24, 32, 48};
constexpr int kBitrates[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kBitratesLsf[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// CRC-16 with polynomial 0x1021, high bit first, starting from all ones and complemented at the
// end.
std::uint16_t Crc16(const std::uint8_t* p, std::size_t n) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint16_t>(p[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>(crc << 1 ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return static_cast<std::uint16_t>(~crc);
}

// The group's last two bytes hold the CRC of the bytes before them, high byte first. Under two
// bytes counts as a mismatch, which also keeps size() - 2 from wrapping.
bool CrcOk(const std::vector<std::uint8_t>& g) {
    if (g.size() < 2) return false;
    return Crc16(g.data(), g.size() - 2) == (g[g.size() - 2] << 8 | g[g.size() - 1]);
}

// EBU Latin (the printable ASCII range as is, others as Latin-1), or UTF-8 (charset 15).
std::u16string Decode(const std::vector<std::uint8_t>& bytes, int charset) {
    std::u16string out;
    // UTF-8 sequences of up to three bytes fit one UTF-16 unit: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
    // A four-byte lead takes the last branch and becomes U+FFFD, as does each of its continuation
    // bytes, so no surrogates are produced.
    if (charset == 15) {
        for (std::size_t i = 0; i < bytes.size();) {
            std::uint8_t c = bytes[i];
            char32_t cp;
            int n;
            if (c < 0x80) cp = c, n = 1;
            else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
            else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
            else cp = 0xFFFD, n = 1;
            // A sequence cut off by the end of the text is dropped rather than read past the
            // vector.
            if (i + static_cast<std::size_t>(n) > bytes.size()) break;
            for (int k = 1; k < n; ++k) cp = cp << 6 | (bytes[i + static_cast<std::size_t>(k)] & 0x3F);
            out.push_back(static_cast<char16_t>(cp));
            i += static_cast<std::size_t>(n);
        }
    } else {
        for (std::uint8_t c : bytes) out.push_back(static_cast<char16_t>(c));
    }
    while (!out.empty() && (out.back() == u' ' || out.back() == 0)) out.pop_back();
    return out;
}

}  // namespace

Mp2Header ParseMp2Header(const std::uint8_t* p, std::size_t n) {
    Mp2Header h;
    // Every rejection returns h with length still 0, which is what FeedFrame tests.
    if (!p || n < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return h;
    const int version = (p[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2
    const int layer = (p[1] >> 1) & 3;    // 2 Layer II
    if (layer != 2 || (version != 3 && version != 2)) return h;
    const int bri = p[2] >> 4, sri = (p[2] >> 2) & 3;
    // Bit rate index 0 (free format) gives no rate to compute a length from; 15 and sample rate
    // index 3 are reserved.
    if (bri == 0 || bri == 15 || sri == 3) return h;
    const int rates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    h.sampleRate = rates[version == 3 ? 1 : 0][sri];
    h.bitrate = version == 3 ? kBitrates[bri] : kBitratesLsf[bri];
    h.mono = ((p[3] >> 6) & 3) == 3;
    const int padding = (p[2] >> 1) & 1;
    // Integer division drops the fraction and the padding bit adds one byte: 192 kbit/s at 48000
    // Hz gives 576, at 44100 Hz 626 or 627.
    h.length = 144000 * h.bitrate / h.sampleRate + padding;
    return h;
}

int ScfCrcLength(const Mp2Header& h) {
    if (h.sampleRate != 48000) return 2;
    // The rate is halved for any two-channel mode: 96 kbit/s stereo is 48 per channel and gives 2,
    // while 64 kbit/s mono gives 4.
    const int perChannel = h.mono ? h.bitrate : h.bitrate / 2;
    return perChannel >= 56 ? 4 : 2;
}

int XPadDecoder::FeedFrame(const std::uint8_t* frame, std::size_t length) {
    const Mp2Header h = ParseMp2Header(frame, length);
    // The computed length, not the buffer's, locates the tail, so a buffer shorter than the frame
    // is refused. The minimum of 8 keeps the subtractions below from wrapping.
    if (h.length == 0 || static_cast<std::size_t>(h.length) > length || h.length < 8) return kNone;
    const std::size_t L = static_cast<std::size_t>(h.length);
    const std::uint8_t f0 = frame[L - 2], f1 = frame[L - 1];
    const std::size_t scf = static_cast<std::size_t>(ScfCrcLength(h));
    // X-PAD bytes run backwards from just before the ScF-CRC; at most 196 bytes, never into the header.
    const std::size_t end = L - 2 - scf;
    // For a 576-byte stereo frame at 48 kHz, scf is 4, end is 570 and room is min(566, 196) = 196.
    const std::size_t room = end > 4 ? std::min<std::size_t>(end - 4, 196) : 0;
    std::uint8_t xpad[196];
    for (std::size_t i = 0; i < room; ++i) xpad[i] = frame[end - 1 - i];
    return FeedXPad(xpad, room, f0, f1);
}

// Without the CI flag the frame carries no indicators, so the layout of the last frame that had
// them is reused, with start types 2 and 12 turned into their continuations 3 and 13.
int XPadDecoder::FeedXPad(const std::uint8_t* x, std::size_t n, std::uint8_t f0, std::uint8_t f1) {
    const int fpadType = f0 >> 6, ind = (f0 >> 4) & 3;
    const bool ci = f1 & 2;
    if (fpadType != 0 || ind == 0) return kNone;
    std::vector<Ci> cis;
    std::size_t pos = 0;
    if (ind == 1) {  // short X-PAD: 4 bytes
        if (n < 4) return kNone;
        if (ci) {
            // One indicator byte plus three data bytes make up the four. Only the type bits are
            // used, as the length is fixed.
            cis.push_back({3, x[0] & 31});
            pos = 1;
        } else {
            for (auto& c : lastCis_) cis.push_back({3, c.type == 2 ? 3 : c.type == 12 ? 13 : c.type});
            if (cis.empty()) return kNone;
            cis.erase(cis.begin() + 1, cis.end());  // the first only
            // With no indicator byte, all four bytes are data.
            cis[0].length = 4;
        }
    } else if (ind == 2) {  // variable X-PAD
        if (ci) {
            while (pos < n && cis.size() < 4) {
                // The top three bits pick the length and the low five the type: 0x62 is index 3,
                // so 12 bytes, of type 2. The indicators all come first, and the subfields follow
                // in the same order.
                const int type = x[pos] & 31, len = kLengths[x[pos] >> 5];
                ++pos;
                // Type 0 ends the list early; its byte has already been consumed, so pos stands at
                // the first subfield.
                if (type == 0) break;
                cis.push_back({len, type});
            }
        } else {
            for (auto& c : lastCis_) cis.push_back({c.length, c.type == 2 ? 3 : c.type == 12 ? 13 : c.type});
        }
    } else {
        return kNone;
    }
    // Stored with the original start types; the change to continuations is made on each reuse.
    if (ci) lastCis_ = cis;
    int result = kNone;
    for (const auto& c : cis) {
        // A subfield that runs past the available bytes ends the frame, because the position of
        // those after it depends on it.
        if (pos + static_cast<std::size_t>(c.length) > n) break;
        result |= Subfield(c.type, x + pos, static_cast<std::size_t>(c.length));
        pos += static_cast<std::size_t>(c.length);
    }
    return result;
}

int XPadDecoder::Subfield(int type, const std::uint8_t* d, std::size_t n) {
    switch (type) {
        case 1:  // data group length indicator
            // The 14-bit length is kept until the next MOT start uses it. A failed CRC leaves the
            // earlier value in place.
            if (n >= 4 && Crc16(d, 2) == (d[2] << 8 | d[3])) dgLength_ = (d[0] & 0x3F) << 8 | d[1];
            return kNone;
        case 2: return DlsBytes(d, n, true);
        case 3: return DlsBytes(d, n, false);
        case 12: return MotBytes(d, n, true);
        case 13: return MotBytes(d, n, false);
        default: return kNone;
    }
}

int XPadDecoder::DlsBytes(const std::uint8_t* d, std::size_t n, bool start) {
    if (start) dls_.clear();
    else if (dls_.empty()) return kNone;  // a continuation without its start
    dls_.insert(dls_.end(), d, d + n);
    if (dls_.size() < 2) return kNone;
    const bool command = dls_[0] & 0x10;
    // Two header bytes, the text and a two-byte CRC. The low four bits hold the text length minus
    // one, so 0x47 wants 2 + 8 + 2 = 12 bytes; a command has no text.
    const std::size_t want = 2 + (command ? 0 : static_cast<std::size_t>((dls_[0] & 15) + 1)) + 2;
    if (dls_.size() < want) return dls_.size() > 64 ? (dls_.clear(), kNone) : kNone;
    // Subfields have fixed sizes, so bytes beyond the group are padding and must go before the CRC
    // check, which looks at the end.
    dls_.resize(want);
    const int r = CrcOk(dls_) ? DlsGroup() : kNone;
    dls_.clear();
    return r;
}

int XPadDecoder::DlsGroup() {
    const std::uint8_t p0 = dls_[0], p1 = dls_[1];
    const int toggle = p0 >> 7;
    const bool first = p0 & 0x40, last = p0 & 0x20, command = p0 & 0x10;
    if (command) {
        if ((p0 & 15) == 1 && !label_.empty()) {  // clear the display
            label_.clear();
            return kNewLabel;
        }
        return kNone;
    }
    // A flipped toggle bit announces a new label, so old segments must not mix with it. The
    // initial -1 differs from both values.
    if (toggle != labelToggle_) {
        segments_.clear();
        labelToggle_ = toggle;
    }
    const int seg = first ? 0 : (p1 >> 4) & 7;
    // The same four bits carry the charset in the first segment and the segment number in later
    // ones, so the charset is remembered from the first.
    if (first) labelCharset_ = p1 >> 4;
    segments_[seg].assign(dls_.begin() + 2, dls_.end() - 2);
    if (!last) return kNone;
    std::vector<std::uint8_t> text;
    // The label is built only when the last segment arrives, from segments 0 to seg. Repeats
    // overwrite their own entry and do no harm.
    for (int s = 0; s <= seg; ++s) {
        auto it = segments_.find(s);
        if (it == segments_.end()) return kNone;  // a segment is missing
        text.insert(text.end(), it->second.begin(), it->second.end());
    }
    std::u16string l = Decode(text, labelCharset_);
    if (l.size() > 127) l.resize(127);
    // Labels are sent repeatedly; an unchanged one raises no event.
    if (l == label_) return kNone;
    label_ = l;
    return kNewLabel;
}

int XPadDecoder::MotBytes(const std::uint8_t* d, std::size_t n, bool start) {
    if (start) {
        mot_.clear();
        // A group's end is known only from the length announced beforehand; without it the start
        // and its continuations are ignored.
        motOn_ = dgLength_ > 0;
        if (!motOn_) return kNone;
    } else if (!motOn_) {
        return kNone;
    }
    mot_.insert(mot_.end(), d, d + n);
    if (mot_.size() < static_cast<std::size_t>(dgLength_)) return kNone;
    mot_.resize(static_cast<std::size_t>(dgLength_));
    motOn_ = false;
    // Each announced length serves one group, so the next start needs a fresh indicator.
    dgLength_ = -1;
    const int r = MotGroup();
    mot_.clear();
    return r;
}

// An MSC data group (EN 300 401 §5.3.3) carrying a MOT header (type 3) or body (type 4) segment.
int XPadDecoder::MotGroup() {
    const auto& g = mot_;
    if (g.size() < 2) return kNone;
    const bool ext = g[0] & 0x80, crc = g[0] & 0x40, segFlag = g[0] & 0x20, ua = g[0] & 0x10;
    const int type = g[0] & 15;
    if (crc && !CrcOk(g)) return kNone;
    // Every later bound is checked against end, which leaves out the CRC when there is one.
    const std::size_t end = g.size() - (crc ? 2 : 0);
    std::size_t p = 2 + (ext ? 2 : 0);
    int segment = 0;
    bool lastSeg = false;
    if (segFlag) {
        if (p + 2 > end) return kNone;
        lastSeg = g[p] & 0x80;
        segment = (g[p] & 0x7F) << 8 | g[p + 1];
        p += 2;
    }
    int transport = -1;
    if (ua) {
        if (p + 1 > end) return kNone;
        const bool tidFlag = g[p] & 0x10;
        const std::size_t li = g[p] & 15;
        if (p + 1 + li > end) return kNone;
        if (tidFlag && li >= 2) transport = g[p + 1] << 8 | g[p + 2];
        p += 1 + li;
    }
    if (transport < 0 || (type != 3 && type != 4) || p + 2 > end) return kNone;
    const std::size_t segSize = static_cast<std::size_t>((g[p] & 0x1F) << 8 | g[p + 1]);
    p += 2;
    if (p + segSize > end) return kNone;
    // Abandoned objects would otherwise pile up: with nine held, a tenth transport id clears them
    // all.
    if (objects_.size() > 8 && !objects_.count(transport)) objects_.clear();
    Object& o = objects_[transport];
    if (type == 3) {
        if (segment == 0 && segSize >= 7)
            o.bodySize = static_cast<long>(g[p]) << 20 | g[p + 1] << 12 | g[p + 2] << 4 | g[p + 3] >> 4;
        return kNone;
    }
    // Segments may be repeated or arrive out of order. A repeat is not counted again, so total
    // stays the sum of the stored sizes.
    if (!o.segs.count(segment)) {
        o.total += segSize;
        if (o.total > kMaxSlide) {  // larger than a slide may be: dropped
            objects_.erase(transport);
            return kNone;
        }
        o.segs[segment].assign(g.begin() + static_cast<std::ptrdiff_t>(p), g.begin() + static_cast<std::ptrdiff_t>(p + segSize));
    }
    if (lastSeg) o.last = segment;
    // The slide waits until the last segment number is known and the count fits: last = 3 needs
    // four segments. If a header was seen, its size must match too.
    if (o.last < 0 || static_cast<int>(o.segs.size()) != o.last + 1) return kNone;
    if (o.bodySize >= 0 && static_cast<std::size_t>(o.bodySize) != o.total) return kNone;
    std::vector<std::uint8_t> body;
    // The map iterates by segment number, so arrival order does not matter.
    for (auto& [k, v] : o.segs) body.insert(body.end(), v.begin(), v.end());
    objects_.erase(transport);
    slide_ = std::move(body);
    return kNewSlide;
}

}  // namespace wce::media
