// The content protocol: big-endian request and reply headers, reply bodies and how they are stored.
#include "network/feedwarden/content_protocol.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "common/ipc/content_record.h"

namespace hu::net {

using namespace hu::ipc;

namespace {
// Limits each wait for data, not the whole reply: a slow reply goes on as long as the next bytes
// arrive within 5 seconds.
constexpr DWORD kReadableWaitMs = 5000;
constexpr int kChunk = 4096;

std::uint32_t Be32(const std::uint8_t* p) {
    // The bytes are widened before the shift, since 0x80 or more shifted by 24 does not fit in an
    // int. The bytes 00 00 03 FD give 1021.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
void PutBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
// Big-endian field to host (little-endian) order in place.
void Host32(std::uint8_t* p) {
    std::uint32_t v = Be32(p);
    // Copied with memcpy because fields can lie at odd offsets. Convert a field only once: a
    // second call would swap it back.
    std::memcpy(p, &v, 4);
}
void Host16(std::uint8_t* p) {
    std::uint16_t v = Be16(p);
    std::memcpy(p, &v, 2);
}

// Receives exactly n bytes in chunks, each after a readable wait, posting progress.
bool ReceiveBody(ByteSource& src, ContentSink& sink, std::uint8_t* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        if (!src.WaitReadable(kReadableWaitMs)) return false;
        int want = static_cast<int>(std::min<std::size_t>(kChunk, n - got));
        int r = src.Recv(buf + got, want);
        if (r < 0) return false;
        // The high half is the total in KiB, the low half what had arrived before this chunk. For
        // n = 10240 and full chunks the values are 0x000A0000, 0x000A0004 and 0x000A0008;
        // completion is told by kEvDone instead.
        sink.Event(kEvProgress, std::uint32_t((n / 1024) << 16) | std::uint32_t((got / 1024) & 0xFFFF));
        sink.Pause();
        if (r == 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// A fixed-size piece (header, picture head, marker): all of it or nothing.
bool ReceiveExact(ByteSource& src, std::uint8_t* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        if (!src.WaitReadable(kReadableWaitMs)) return false;
        int r = src.Recv(buf + got, static_cast<int>(n - got));
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool ReceivePictures(ByteSource& src, ContentSink& sink) {
    std::uint8_t head[16];
    PictureHead ph{};
    if (!ReceiveExact(src, head, sizeof head) || !DecodePictureHead(head, &ph)) return false;
    // Minutes since midnight: 14:35 gives 875.
    sink.Event(kEvPictureTime, std::uint32_t(ph.hour * 60 + ph.minute));
    std::vector<std::uint8_t> chunk(kChunk);
    for (int i = 0; i < ph.count; ++i) {
        std::uint8_t mark[6];
        // A picture starts with 'V', 'x' and a big-endian 32-bit length, followed by that many
        // bytes of data.
        if (!ReceiveExact(src, mark, sizeof mark) || mark[0] != 'V' || mark[1] != 'x') return false;
        std::uint32_t len = Be32(mark + 2);
        if (len > kContentFileCap) return false;
        if (!sink.BeginPicture(i)) return false;
        std::size_t got = 0;
        bool ok = true;
        while (got < len) {
            if (!src.WaitReadable(kReadableWaitMs)) {
                ok = false;
                break;
            }
            int r = src.Recv(chunk.data(), static_cast<int>(std::min<std::size_t>(kChunk, len - got)));
            if (r <= 0 || !sink.WritePicture(chunk.data(), static_cast<std::size_t>(r))) {
                ok = false;
                break;
            }
            sink.Event(kEvProgress, std::uint32_t((len / 1024) << 16) | std::uint32_t((got / 1024) & 0xFFFF));
            sink.Pause();
            got += static_cast<std::size_t>(r);
        }
        // Reached after a failed read or write too, so a picture that was begun is closed before
        // the function returns.
        sink.EndPicture();
        if (!ok) return false;
    }
    return true;
}

bool ReceiveGeneric(ByteSource& src, ContentSink& sink, std::uint32_t job, const ReplyHeader& h) {
    std::size_t len = h.Length(), clen = h.CompressedLength();
    std::size_t cap = ContentBodyCap(job);
    // Lengths are checked before anything is reserved.
    if (len == 0 || len > cap || clen > compressBound(static_cast<uLong>(cap))) return false;
    std::vector<std::uint8_t> body(len);
    // A nonzero compressed length means a zlib body of that many bytes, which may unpack to at
    // most len; zero means len plain bytes.
    if (clen) {
        std::vector<std::uint8_t> packed(clen);
        if (!ReceiveBody(src, sink, packed.data(), clen)) return false;
        uLongf out = static_cast<uLongf>(len);
        if (uncompress(body.data(), &out, packed.data(), static_cast<uLong>(clen)) != Z_OK) return false;
        // uncompress takes the available room in out and leaves the real size there. It may be
        // smaller than announced, so the steps below use it.
        len = out;
    } else if (!ReceiveBody(src, sink, body.data(), len)) {
        return false;
    }
    switch (job) {
    case kJobContent:
        ConvertContentHead(body.data(), len);
        return sink.WriteMemory(0, body.data(), len);
    case kJobTraffic:
        // The conversion also checks the structure, so a malformed stream does not replace what
        // the memory holds.
        return ConvertTrafficStream(body.data(), len) && sink.WriteMemory(1, body.data(), len);
    case kJobFile1:
        return sink.WriteFile(1, body.data(), len);
    case kJobFile3:
        return sink.WriteFile(3, body.data(), len);
    default:
        // The body of any other job is received in full but not stored.
        return true;
    }
}
}  // namespace

std::size_t ContentBodyCap(std::uint32_t job) {
    // Jobs whose body goes to a shared memory are limited to its size, because WriteMemory refuses
    // more.
    return (job == kJobFile1 || job == kJobFile3) ? kContentFileCap : kContentMemorySize;
}

std::array<std::uint8_t, 20> EncodeRequestHeader(std::uint32_t a, std::uint32_t b, std::uint32_t job,
                                                 std::uint32_t param) {
    std::array<std::uint8_t, 20> h{};
    PutBe32(&h[0], a);
    PutBe32(&h[4], b);
    PutBe32(&h[8], job);
    PutBe32(&h[12], param);
    return h;
}

std::vector<std::uint8_t> EncodeRequestBody(std::uint32_t job, std::uint32_t param) {
    std::vector<std::uint8_t> b;
    // A param of 0x0C020007 gives 00 00 00 07 00 02 0C 05: the low half, the next byte widened to
    // 16 bits, the high byte and a fixed 5.
    if (job == kJobPictures) {
        b.resize(8);
        PutBe32(&b[0], param & 0xFFFF);
        std::uint16_t mid = static_cast<std::uint16_t>((param >> 16) & 0xFF);
        b[4] = std::uint8_t(mid >> 8);
        b[5] = std::uint8_t(mid);
        b[6] = std::uint8_t(param >> 24);
        b[7] = 5;
    } else if (job == kJobFile3) {
        b.resize(4);
        PutBe32(&b[0], param);
    }
    return b;
}

ReplyHeader DecodeReplyHeader(const std::uint8_t* p) {
    ReplyHeader h{};
    for (int i = 0; i < 10; ++i) h.words[i] = Be32(p + 4 * i);
    return h;
}

int StatusEvent(std::uint32_t s) {
    switch (s) {
    // -1 tells ReceiveReply to read a body. Any other result is posted as the final event, so
    // status 200 ends the exchange without a body too.
    case 0: return -1;
    case 200: return kEvStatus200;
    case 300: case 301: case 302: case 303: return int(kEvStatus300 + (s - 300));
    case 400: case 500: return kEvStatus400;
    case 401: case 402: return kEvStatus401;
    case 700: case 701: case 702: return kEvStatus700;
    default: return kEvStatusOther;
    }
}

void ConvertContentHead(std::uint8_t* p, std::size_t n) {
    // Converts up to three fields, each only if it fits: n = 10 converts those at 0 and 4 but not
    // the one at 8.
    for (std::size_t off = 0; off < 12 && off + 4 <= n; off += 4) Host32(p + off);
}

bool ConvertTrafficStream(std::uint8_t* p, std::size_t n) {
    if (n <= 27 || n < 36 || std::memcmp(p, "VxSTPEG", 7) != 0) return false;
    // Read before the next line swaps the field in place. A huge count cannot run past the data,
    // since a record needs at least 486 + 5 + 12 = 503 bytes.
    std::uint32_t count = Be32(p + 32);
    for (std::size_t off : {7u, 15u, 19u, 28u, 32u}) Host32(p + off);
    // From here pos never exceeds n, so n - pos cannot wrap, and each length is compared with it
    // before use. A record with m = 10 and k = 2 takes 496 + 13 + 12 = 521 bytes.
    std::size_t pos = 36;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Section A of a record: 486 + m bytes.
        if (n - pos < 486) return false;
        std::uint8_t* a = p + pos;
        std::size_t m = Be16(a + 484);
        if (n - pos - 486 < m) return false;
        for (std::size_t off : {1u, 5u, 9u, 13u, 23u}) Host32(a + off);
        Host16(a + 329);
        Host16(a + 484);
        pos += 486 + m;
        // Section B: 5 + 4k bytes.
        if (n - pos < 5) return false;
        std::uint8_t* b = p + pos;
        std::size_t k = b[4];
        if (n - pos - 5 < 4 * k) return false;
        Host32(b);
        for (std::size_t j = 0; j < k; ++j) Host32(b + 5 + 4 * j);
        pos += 5 + 4 * k;
        // Section C: 12 bytes.
        if (n - pos < 12) return false;
        Host32(p + pos);
        Host32(p + pos + 4);
        pos += 12;
    }
    // Leftover bytes count as malformed. After a false return the buffer may be partly converted
    // and must not be parsed again.
    return pos == n;
}

bool DecodePictureHead(const std::uint8_t* p, PictureHead* out) {
    // Four ASCII digits hold the time: "1435" gives 14 and 35. If one is not a digit, out is left
    // untouched.
    for (int i = 12; i < 16; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    out->count = Be16(p);
    out->hour = (p[12] - '0') * 10 + (p[13] - '0');
    out->minute = (p[14] - '0') * 10 + (p[15] - '0');
    return true;
}

// Posts one closing event: a status event, kEvReceiveFailed or kEvDone, and returns true only with
// the last. A body that arrived but could not be stored also ends in kEvReceiveFailed.
bool ReceiveReply(ByteSource& src, ContentSink& sink, std::uint32_t job) {
    std::uint8_t raw[40];
    if (!ReceiveExact(src, raw, sizeof raw)) {
        sink.Event(kEvReceiveFailed, 0);
        return false;
    }
    ReplyHeader h = DecodeReplyHeader(raw);
    int ev = StatusEvent(h.Status());
    if (ev >= 0) {
        sink.Event(static_cast<std::uint32_t>(ev), 0);
        return false;
    }
    bool ok = job == kJobPictures ? ReceivePictures(src, sink) : ReceiveGeneric(src, sink, job, h);
    if (!ok) {
        sink.Event(kEvReceiveFailed, 0);
        return false;
    }
    sink.Event(kEvDone, 0);
    return true;
}

}  // namespace hu::net
