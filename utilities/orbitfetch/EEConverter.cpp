// The extended-ephemeris converter: header checks, the epoch table and the record corrections
// applied to the reference ephemeris.
#include "utilities/orbitfetch/EEConverter.h"

#include <cstring>

#include "platform/core/debug.h"

namespace {

// Turns a stream of per-satellite corrections into a stream of complete records, epoch by epoch.
// Differential2Predicted drives it: it checks the header, copies the header, iono bytes and epoch
// table, builds the Masks and then walks the epochs with one read and one write position. Each
// 59-byte input record goes through Convert, which adds or subtracts its fields from the
// Reference, and WriteRecord stores the 56-byte result. The length words and checksums that the
// rewriting changes are computed anew. A broken header, table or length ends the run with an error
// code, while an epoch with a bad mask or checksum is zeroed and the run goes on.
constexpr std::size_t kHeader = 26, kIono = 8, kRecIn = 59, kRecOut = 56, kEpochHead = 12;

std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
    // The top byte is widened before the shift because p[0] << 24 in int would reach the sign bit
    // for values from 0x80 up; the other three bytes fit in an int.
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
void PutBe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
void PutBe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The reference ephemeris: 32 records of 68 bytes with fields at fixed offsets. Records 1-31 are
// the vendor's and not known here: they repeat record 0.
struct Reference {
    // The number in a field's name is its offset in the 68-byte record, not its place in this
    // struct: f2 is the first member here. A raw record therefore can't be copied over the struct;
    // the values have to be set field by field.
    std::int16_t f2, f4;
    std::int32_t f8;
    std::int16_t f12;
    std::int32_t f16;
    std::int16_t f20;
    std::int32_t f24;
    std::int16_t f28;
    std::int32_t f32;
    std::int16_t f36;
    std::int32_t f40;
    std::int16_t f44;
    std::int32_t f48, f52;
    std::int16_t f56;
    std::uint16_t f58;
    std::int8_t f60, f61;
    std::int16_t f62;
    std::int32_t f64;
};
// The values stand in member order. 65362 doesn't fit a signed 16-bit field, and brace
// initialisation refuses the narrowing without the cast; f56 ends up as -174.
constexpr Reference kRecord0 = {-264,        9414, -392102368,  -271,      60223488, 7422, -1593008896,
                                120,         -2079329252, 0,    677807707, 4162,     -1218546470, -20881,
                                static_cast<std::int16_t>(65362), 0, -8, 0,   32,       415744};
const Reference& ReferenceOf(int /*satellite*/) { return kRecord0; }

// One 56-byte record with its fields (big-endian on the wire).
struct Record {
    // The three groups follow each other on the wire: 4 bytes, 8 words from offset 4 and 10
    // halfwords from offset 36, so 4 + 32 + 20 = 56. An index turns into an offset as w[i] = 4 +
    // 4i and h[i] = 36 + 2i; w[7] is w32 and h[5] is h46.
    std::uint8_t b[4];
    std::uint32_t w[8];   // w4 .. w32
    std::uint16_t h[10];  // h36 .. h54
};
Record ReadRecord(const std::uint8_t* p) {
    Record r{};
    for (int i = 0; i < 4; ++i) r.b[i] = p[i];
    for (int i = 0; i < 8; ++i) r.w[i] = Be32(p + 4 + 4 * i);
    for (int i = 0; i < 10; ++i) r.h[i] = Be16(p + 36 + 2 * i);
    return r;
}
void WriteRecord(const Record& r, std::uint8_t* p) {
    for (int i = 0; i < 4; ++i) p[i] = r.b[i];
    for (int i = 0; i < 8; ++i) PutBe32(p + 4 + 4 * i, r.w[i]);
    for (int i = 0; i < 10; ++i) PutBe16(p + 36 + 2 * i, r.h[i]);
}

// Built once per file from header, iono and table bytes, then applied to each record of a method 3
// file. Only the epoch number changes the result from one epoch to the next.
struct Masks {
    std::uint32_t m1 = 0, m2 = 0;
    std::uint32_t time = 0;  // the epoch table's time word
};
// w32 with M2, h46 and h40 with the halves of M1, h38 with the epoch's time.
void ApplyMasks(Record& r, const Masks& m, int epoch) {
    r.w[7] ^= m.m2;
    r.h[5] ^= static_cast<std::uint16_t>(m.m1 >> 16);
    r.h[2] ^= static_cast<std::uint16_t>(m.m1);
    // Evaluated left to right: times 16, modulo 604800 (the seconds of a week), divided by 16
    // again, so the value wraps at 37800 and fits 16 bits. With time 37000 and epoch 1, 37900 x 16
    // = 606400 leaves 1600, which gives 100. One epoch is 900 units of 16 s, four hours.
    const std::uint64_t t = (16ull * (m.time + 900ull * static_cast<std::uint64_t>(epoch))) % 604800ull / 16ull;
    r.h[1] ^= static_cast<std::uint16_t>(t);
}

// The corrections are magnitudes with their sign in a separate flag bit. Working in unsigned types
// makes the sum wrap instead of overflowing: a reference byte of -8 is 248, a correction of 3
// gives 251 (-5), or 245 (-11) with the flag set.
template <class T, class U>
T Signed(T ref, U corr, bool negative) {
    return negative ? static_cast<T>(ref - static_cast<T>(corr)) : static_cast<T>(ref + static_cast<T>(corr));
}

// Builds one output record from the three flag bytes and the 56 correction bytes after them. The
// sign flags run upward through f2, then f1, then the low four bits of f0, in the order b[2],
// b[3], w[0] to w[7], h[0] to h[9]: 20 flags for 20 fields. Bit 0x10 of f0 says whether the record
// carries data; without it the fields stay zero, though method 3 still masks them.
Record Convert(std::uint8_t f0, std::uint8_t f1, std::uint8_t f2, const std::uint8_t* corr, const Reference& r, bool method3,
               const Masks& m, int epoch) {
    Record out{};
    if (f0 & 0x10) {
        Record c = ReadRecord(corr);
        // The masks come off before the arithmetic and go back on at the end. Adding a reference
        // to a masked value would give a wrong sum, because XOR and addition don't commute.
        if (method3) ApplyMasks(c, m, epoch);
        out.b[0] = c.b[0];
        out.b[1] = c.b[1];
        out.b[2] = Signed<std::uint8_t>(static_cast<std::uint8_t>(r.f60), c.b[2], f2 & 0x01);
        out.b[3] = Signed<std::uint8_t>(static_cast<std::uint8_t>(r.f61), c.b[3], f2 & 0x02);
        out.w[0] = Signed<std::uint32_t>(static_cast<std::uint32_t>(r.f8), c.w[0], f2 & 0x04);
        // This field and the next are scaled down as unsigned numbers. w[4] is shifted as a signed
        // one, so 0xFFFFFFF0 becomes -1 there, whereas here it would become 0x0FFFFFFF.
        out.w[1] = Signed<std::uint32_t>(static_cast<std::uint32_t>(r.f16), c.w[1] / 16, f2 & 0x08);
        out.w[2] = Signed<std::uint32_t>(static_cast<std::uint32_t>(r.f24), c.w[2] / 4, f2 & 0x10);
        out.w[3] = Signed<std::uint32_t>(static_cast<std::uint32_t>(r.f32), c.w[3], f2 & 0x20);
        out.w[4] = Signed<std::uint32_t>(static_cast<std::uint32_t>(r.f40),
                                         static_cast<std::uint32_t>(static_cast<std::int32_t>(c.w[4]) >> 4), f2 & 0x40);
        out.w[5] = Signed<std::uint32_t>(static_cast<std::uint32_t>(r.f48), c.w[5], f2 & 0x80);
        out.w[6] = Signed<std::uint32_t>(static_cast<std::uint32_t>(r.f52), c.w[6], f1 & 0x01);
        out.w[7] = Signed<std::uint32_t>(static_cast<std::uint32_t>(r.f64), c.w[7], f1 & 0x02);
        // The output groups fields by size, so the reference offsets don't match the output's: f2
        // feeds h36, f12 feeds h40 and f62 feeds h54. The int32 array holds the signed fields and
        // the unsigned f58 alike; the later cast keeps their low 16 bits. This list and neg16 must
        // stay in the same order.
        const std::int32_t refs16[10] = {r.f2, r.f4, r.f12, r.f20, r.f28, r.f36, r.f44, r.f56, r.f58, r.f62};
        const bool neg16[10] = {(f1 & 0x04) != 0, (f1 & 0x08) != 0, (f1 & 0x10) != 0, (f1 & 0x20) != 0, (f1 & 0x40) != 0,
                                (f1 & 0x80) != 0, (f0 & 0x01) != 0, (f0 & 0x02) != 0, (f0 & 0x04) != 0, (f0 & 0x08) != 0};
        for (int i = 0; i < 10; ++i) out.h[i] = Signed<std::uint16_t>(static_cast<std::uint16_t>(refs16[i]), c.h[i], neg16[i]);
    }
    if (method3) ApplyMasks(out, m, epoch);
    return out;
}

// Logs the offending field and hands back the error code, so that each header check can be a
// single return.
int HeaderFault(const char* name, unsigned value) {
    NKDbgPrintfW(u"DIFF EE CONVERTER: GetValidateHeaderFileFF2 Incorrect SEA file header (%hs = %u)\n", name, value);
    return kEEBadHeader;
}

}  // namespace

std::uint16_t EEXor16(const std::uint8_t* p, std::size_t n) {
    std::uint16_t x = 0;
    std::size_t i = 0;
    // Testing i + 1 < n rather than i < n - 1 keeps n = 0 from wrapping to a huge bound; empty
    // input gives 0. For the bytes 01 02 03 the result is 0x0201 ^ 0x03 = 0x0202.
    for (; i + 1 < n; i += 2) x ^= static_cast<std::uint16_t>(p[i] | p[i + 1] << 8);
    if (i < n) x ^= p[i];
    return x;
}

// Writes into `out` as it goes, so after an error the buffer may hold a partial result and
// *outLength is untouched. The output never outgrows the input, because each epoch keeps its
// length or loses three bytes per record.
int Differential2Predicted(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t* outLength,
                           int formatType) {
    if (!in || !inLength || !out || !outLength) {
        NKDbgPrintfW(u"CONVERSION CODE: Differential2Predicted ,invalid parameters.\n");
        return kEEInvalid;
    }
    if (formatType != 1 && formatType != 2) {
        NKDbgPrintfW(u"CONVERSION CODE: Differential2Predicted ,invalid file format.\n");
        return kEEInvalid;
    }
    if (formatType == 1) return kEECorrupt;  // the FF1 layout has no caller here
    if (inLength <= 25) {
        NKDbgPrintfW(u"DIFF EE CONVERTER: GenerateFF2File Incorrect size for SEA file (%lu) < Header size (%lu)\n",
                     static_cast<unsigned long>(inLength), 26ul);
        return kEEBadHeader;
    }
    const std::uint8_t* h = in;
    // The first three bytes carry two four-bit fields each, high half first: 0x62 is generation 6
    // with compaction 2.
    const unsigned gen = h[0] >> 4, compaction = h[0] & 0xF, post = h[1] >> 4, compression = h[1] & 0xF, enc = h[2] >> 4,
                   interval = h[2] & 0xF;
    if (gen != 6) return HeaderFault("Generation Method", gen);
    if (compaction != 2) return HeaderFault("Compaction Method", compaction);
    if (post > 1) return HeaderFault("Post Compaction Method", post);
    if (compression > 2) return HeaderFault("Compression Method", compression);
    if (enc != 0 && enc != 1 && enc != 3) return HeaderFault("Encryption Method", enc);
    if (interval < 1 || interval > 7) return HeaderFault("Prediction Interval", interval);
    if (Be16(h + 3) <= 1299) return HeaderFault("GPS Week Number", Be16(h + 3));
    if (h[5] > 6) return HeaderFault("GPS Day of Week", h[5]);
    if (Be16(h + 6) <= 2004) return HeaderFault("GMT Year", Be16(h + 6));
    if (h[8] < 1 || h[8] > 12) return HeaderFault("GMT Month", h[8]);
    if (h[9] < 1 || h[9] > 31) return HeaderFault("GMT Date", h[9]);
    if (Be32(h + 10) > 86401) {
        NKDbgPrintfW(u"DIFF EE CONVERTER: GetValidateHeaderFileFF2 Incorrect SEA file header (GMT Seconds in Day = %lu)\n",
                     static_cast<unsigned long>(Be32(h + 10)));
        return kEEBadHeader;
    }
    // The sum is stored big-endian but computed over little-endian words. It is compared after the
    // field checks, so a header with a bad field reports kEEBadHeader even when its sum is wrong
    // too.
    if (Be16(h + 24) != EEXor16(h, 24)) {
        NKDbgPrintfW(u"DIFF EE CONVERTER: GetValidateHeaderFileFF2 Header checksums do not match (%u != %u [computed])\n",
                     Be16(h + 24), EEXor16(h, 24));
        return kEECorrupt;
    }
    // The interval is 1 to 7 here, which gives 6 to 42 epochs.
    const int epochs = 6 * static_cast<int>(interval);
    if (epochs > 43) {
        NKDbgPrintfW(u"DIFF EE CONVERTER: GenerateFF2File OTA stream corrupted; epochlength field out of bounds\n");
        return kEECorrupt;
    }
    std::memcpy(out, in, kHeader);
    out[0] = 0x11;
    out[1] = 0x20;
    if (enc == 1) return kEECorrupt;
    out[2] = static_cast<std::uint8_t>(enc == 3 ? (0x30 | interval) : interval);
    // The first three bytes have just changed, so the header sum is recomputed. The iono sum at
    // offset 22 stays valid because those bytes are copied unchanged.
    PutBe16(out + 24, EEXor16(out, 24));
    // The table has one length word per epoch plus two more words. With interval 1 that is (6 + 2)
    // x 2 = 16 bytes, and the first epoch begins at 34 + 16 = 50.
    const std::size_t tableAt = kHeader + kIono, tableBytes = (static_cast<std::size_t>(epochs) + 2) * 2;
    if (inLength < tableAt + tableBytes) return kEECorrupt;
    const std::uint8_t* iono = in + kHeader;
    if (Be16(h + 22) != EEXor16(iono, kIono)) return kEECorrupt;
    std::memcpy(out + kHeader, iono, kIono);
    Masks m;
    // The bytes are not in header order: h[12] and h[14] form the high half, h[13] and h[15] the
    // low half.
    m.m1 = static_cast<std::uint32_t>(h[15]) | static_cast<std::uint32_t>(h[13]) << 8 | static_cast<std::uint32_t>(h[14]) << 16 |
           static_cast<std::uint32_t>(h[12]) << 24;
    // The iono bytes are sign-extended before the OR, and that is part of the mask: a negative
    // iono[4] sets the upper 24 bits, a negative iono[0] the upper 16. With iono[0] = 1, iono[4] =
    // 5, h[8] = 6 and h[9] = 15 the mask is 0x06010F05.
    m.m2 = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(iono[4]))) |
           static_cast<std::uint32_t>(h[9]) << 8 |
           static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(iono[0]))) << 16 |
           static_cast<std::uint32_t>(h[8]) << 24;
    // The word right after the last epoch length.
    m.time = Be16(in + tableAt + 2 * epochs);
    std::memcpy(out + tableAt, in + tableAt, tableBytes);
    // ip never passes inLength, so the subtraction in the loop's length check can't wrap; op stays
    // at or behind ip.
    std::size_t ip = tableAt + tableBytes, op = ip;
    const bool method3 = enc == 3;
    for (int k = 0; k < epochs; ++k) {
        const std::size_t n = Be16(in + tableAt + 2 * k);
        if (n > inLength - ip) {
            NKDbgPrintfW(u"DIFF EE CONVERTER: GenerateFF2File epoch %d reaches past the stream\n", k + 1);
            return kEECorrupt;
        }
        const std::uint8_t* e = in + ip;
        std::uint8_t* o = out + op;
        std::size_t outN = n;
        if (n > kEpochHead) {
            // An epoch of 131 bytes has 119 after its head: two records and one byte over. The
            // output is 131 - 6 = 125 bytes, since each record drops its three flag bytes.
            const std::size_t count = (n - kEpochHead) / kRecIn, rest = (n - kEpochHead) % kRecIn;
            outN = n - 3 * count;
            const std::uint32_t hi = Be32(e), lo = Be32(e + 4);
            std::memcpy(o, e, kEpochHead);
            const std::uint16_t sum = static_cast<std::uint16_t>(e[8] | e[9] << 8);
            // The low word must name at least one satellite and the high word must be zero.
            // Otherwise the head is kept, the payload is zeroed at its output length, and the
            // later epochs are still converted.
            if (hi != 0 || lo == 0) {
                NKDbgPrintfW(u"DIFF EE CONVERTER: GenerateFF2File epoch %d(satellite masks not valid hi:%08x lo:%08x)\n", k, hi, lo);
                std::memset(o + kEpochHead, 0, outN - kEpochHead);
            } else if (sum != EEXor16(e + kEpochHead, n - kEpochHead)) {
                NKDbgPrintfW(u"DIFF EE CONVERTER: GenerateFF2File OTA stream file with corrupted data for epoch %d,checksum failed.\n",
                             k + 1);
                std::memset(o + kEpochHead, 0, outN - kEpochHead);
            } else {
                NKDbgPrintfW(u"DIFF EE CONVERTER: GenerateFF2File OTA stream file data for epoch %d.\n", k + 1);
                int bit = -1;
                // The records lie in the order of the mask's set bits, and bit carries over from
                // one record to the next. With lo = 5 the first record belongs to bit 0 and the
                // second to bit 2. The range test stands before the shift because shifting by 32
                // is undefined.
                for (std::size_t j = 0; j < count; ++j) {
                    do ++bit;
                    while (bit < 32 && !(lo & (1u << bit)));
                    if (bit >= 32) return kEECorrupt;  // fewer satellites in the mask than records
                    const std::uint8_t* rec = e + kEpochHead + j * kRecIn;
                    const Record r = Convert(rec[0], rec[1], rec[2], rec + 3, ReferenceOf(bit), method3, m, k);
                    WriteRecord(r, o + kEpochHead + j * kRecOut);
                }
                std::memcpy(o + kEpochHead + count * kRecOut, e + kEpochHead + count * kRecIn, rest);
                // The input's sum covered everything after the head, including the leftover bytes;
                // this one covers the converted records and is stored low byte first, as it was
                // read.
                const std::uint16_t x = EEXor16(o + kEpochHead, count * kRecOut);
                o[8] = static_cast<std::uint8_t>(x);
                o[9] = static_cast<std::uint8_t>(x >> 8);
            }
        } else {
            // An epoch of 12 bytes or fewer has no room for a record and is copied as it is; a
            // length of 0 copies nothing.
            std::memcpy(o, e, n);
        }
        // The reader finds each epoch by adding up these lengths, so the shortened length has to
        // replace the copied one.
        PutBe16(out + tableAt + 2 * k, static_cast<std::uint16_t>(outN));
        ip += n;
        op += outN;
    }
    *outLength = op;
    return 0;
}
