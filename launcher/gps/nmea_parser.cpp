// NMEA framing, checksum test and the six sentence parsers of the launcher's GPS receiver.
#include "launcher/gps/nmea_parser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Numbers of a field's text, given as a pointer and a length (the text holds no NUL, "," or "*").

// The leading number of a text, as the C library's atof reads it (0 when there is none); locale-free.
double ToDouble(const char* s, int n) {
    int i = 0;
    while (i < n && s[i] == ' ') ++i;
    // from_chars takes no leading plus sign, so it is stepped over here; "+1.5" reads as 1.5.
    if (i < n && s[i] == '+') ++i;
    // Only plain decimal numbers: no "inf" or "nan".
    if (i >= n || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.' || s[i] == '-')) return 0;
    double v = 0;
    // Parsing stops at the first character that does not fit, so "12.5M" gives 12.5. On failure
    // from_chars leaves v alone, which is why it starts at 0.
    std::from_chars(s + i, s + n, v);
    return v;
}

// The leading integer of a text (0 when there is none), clamped to the int range.
long ToLong(const char* s, int n) {
    int i = 0;
    while (i < n && s[i] == ' ') ++i;
    bool neg = false;
    // At most one sign is consumed, and only a minus sets neg. A second sign ends the number
    // before its first digit and gives 0.
    if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 1000000000L) break;
    }
    return neg ? -v : v;
}

// The number held by the first k characters of the text after its first `skip` characters.
long Digits(const char* s, int n, int skip, int k) {
    // Clamping skip to the text's length makes a short text read as 0 instead of past its end. For
    // "123456.00", skip 2 and k 2 give 34; for "1234", skip 4 leaves nothing and gives 0.
    skip = std::min(skip, n);
    return ToLong(s + skip, std::min(k, n - skip));
}

// ddmm.mmmm (degreeDigits 2) or dddmm.mmmm (degreeDigits 3) as degrees.
double Coordinate(const char* s, int n, int degreeDigits) {
    const int d = std::min(degreeDigits, n);
    // "3730.0000" with two degree digits is 37 + 30.0 / 60 = 37.5. The hemisphere letter is a
    // separate field, so callers apply the sign themselves.
    return static_cast<double>(ToLong(s, d)) + ToDouble(s + d, n - d) / 60.0;
}

// Only upper-case letters count as hex digits. A lower-case one returns -1, which makes the
// checksum states reject the sentence.
int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The eight bytes at p as a number, the first in the lowest byte.
inline std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t v = 0;
    // Building the number by shifts gives the same lane order on any host and needs no alignment
    // of p. LowBytes and Block::Bits depend on byte i being in bits 8i to 8i + 7.
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The XOR of a number's eight bytes.
inline std::uint8_t FoldXor(std::uint64_t x) {
    // Each step folds the upper half onto the lower one, so after shifts of 32, 16 and 8 the
    // lowest byte holds the XOR of all eight. The higher bytes are left-overs that the cast drops.
    x ^= x >> 32;
    x ^= x >> 16;
    x ^= x >> 8;
    return static_cast<std::uint8_t>(x);
}

// The lowest n bytes (0 to 8) of a 64-bit number.
inline std::uint64_t LowBytes(int n) { return n >= 8 ? ~0ULL : (1ULL << (8 * n)) - 1; }

// Sixteen bytes of a body at a time: a bit for each byte that equals a value, byte 0 in bit 0.
constexpr int kBlock = 16;
#if defined(__SSE2__)
class Block {
public:
    explicit Block(const unsigned char* p) : v_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) {}
    unsigned Equal(char c) const {
        // The compare turns each matching byte into 0xFF and the others into 0; movemask then
        // collects the top bit of each byte, byte 0 into bit 0.
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v_, _mm_set1_epi8(c))));
    }

private:
    __m128i v_;
};
#else
// Portable counterpart with the same interface and the same bit order, so ScanBody does not depend
// on which of the two is built.
class Block {
public:
    explicit Block(const unsigned char* p) : lo_(Load64(p)), hi_(Load64(p + 8)) {}
    unsigned Equal(char c) const { return Bits(lo_, c) | Bits(hi_, c) << 8; }

private:
    static unsigned Bits(std::uint64_t v, char c) {
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        // XOR with c repeated in every lane turns the bytes equal to c into zero, which leaves a
        // search for zero bytes.
        const std::uint64_t x = v ^ (0x0101010101010101ULL * static_cast<unsigned char>(c));
        // Adding 0x7F to a lane's low seven bits sets its top bit unless they are all zero. The
        // sum is at most 0xFE, so nothing carries into the next lane and there are no false
        // matches; "| x" covers a byte of 0x80.
        const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);  // 0x80 in each zero byte
        // The multiplication gathers the eight marker bits in the top byte. Byte i's marker is at
        // bit 8i + 7 and the multiplier's bit 7 * (7 - i) moves it to bit 56 + i: byte 0 goes from
        // 7 to 56, byte 7 stays at 63.
        return static_cast<unsigned>((zero * 0x02040810204081ULL) >> 56);
    }
    std::uint64_t lo_, hi_;
};
#endif

// Larger than any index into the body, so taking the minimum of it and the body's length yields
// the length when there was no NUL.
constexpr std::uint16_t kNoNul = 0xFFFF;

}  // namespace

// Puts both the framer and the stored values back to their start, so a partly received sentence is
// dropped too. The constructor relies on it to initialise the fields.
void CNmeaParser::Reset() {
    m_nState = WaitDollar;
    m_btChecksum = 0;
    m_btReceivedChecksum = 0;
    m_bChecksumDigitBad = false;
    m_wIndex = 0;
    std::memset(m_szAddress, 0, sizeof m_szAddress);
    std::memset(m_szData, 0, sizeof m_szData);
    m_dwCommandCount = 0;
    m_nCommas = 0;
    std::memset(m_btCommaAt, 0, sizeof m_btCommaAt);
    m_wNulAt = kNoNul;
    m_wBodyEnd = 0;

    m_btGGAHour = m_btGGAMinute = m_btGGASecond = 0;
    m_dGGALatitude = m_dGGALongitude = 0;
    m_btGGAGPSQuality = 0;
    m_btGGANumOfSatsInUse = 0;
    m_dGGAHDOP = 0;
    m_dGGAAltitude = 0;
    m_dwGGACount = 0;
    m_nGGAOldVSpeedSeconds = 0;
    m_dGGAOldVSpeedAlt = 0;
    m_dGGAVertSpeed = 0;

    m_cGSAMode = 'M';
    m_btGSAFixMode = 1;
    std::memset(m_wGSASatsInSolution, 0, sizeof m_wGSASatsInSolution);
    m_dGSAPDOP = m_dGSAHDOP = m_dGSAVDOP = 0;
    m_dwGSACount = 0;

    m_wGSVTotalNumSatsInView = 0;
    std::memset(m_GSVSatInfo, 0, sizeof m_GSVSatInfo);
    m_dwGSVCount = 0;

    // These status letters are the ones RMB() stores when the fields are absent, so "nothing
    // received yet" and "field left empty" look alike to a reader of the values.
    m_cRMBDataStatus = 'V';
    m_dRMBCrosstrackError = 0;
    m_cRMBDirectionToSteer = '?';
    std::memset(m_lpszRMBOriginWaypoint, 0, sizeof m_lpszRMBOriginWaypoint);
    std::memset(m_lpszRMBDestWaypoint, 0, sizeof m_lpszRMBDestWaypoint);
    m_dRMBDestLatitude = m_dRMBDestLongitude = 0;
    m_dRMBRangeToDest = 0;
    m_dRMBBearingToDest = 0;
    m_dRMBDestClosingVelocity = 0;
    m_cRMBArrivalStatus = 'V';
    m_dwRMBCount = 0;

    m_btRMCHour = m_btRMCMinute = m_btRMCSecond = 0;
    m_cRMCDataValid = 'V';
    m_dRMCLatitude = m_dRMCLongitude = 0;
    m_dRMCGroundSpeed = 0;
    m_dRMCCourse = 0;
    m_btRMCDay = 1;
    m_btRMCMonth = 1;
    m_wRMCYear = 2000;
    m_dRMCMagVar = 0;
    m_dwRMCCount = 0;

    m_btZDAHour = m_btZDAMinute = m_btZDASecond = 0;
    m_btZDADay = 1;
    m_btZDAMonth = 1;
    m_wZDAYear = 2000;
    m_nZDALocalZoneHour = m_nZDALocalZoneMinute = 0;
    m_dwZDACount = 0;
}


// Used for every "$", whatever the state. The address and body buffers are not cleared: they are
// overwritten from index 0 and terminated before anything reads them. The "$" itself stays out of
// the checksum.
void CNmeaParser::StartSentence() {
    m_btChecksum = 0;
    m_wIndex = 0;
    m_nState = Address;
    m_nCommas = 0;
    m_wNulAt = kNoNul;
}

// All progress is kept in members, so a sentence may be cut between two calls at any byte. The
// address and body states are handed to scanners that take runs of bytes; the checksum digits are
// handled one at a time below.
int CNmeaParser::ParseBytes(const unsigned char* bytes, std::size_t count) {
    const unsigned char* p = bytes;
    const unsigned char* const end = bytes + count;
    while (p < end) {
        if (m_nState == Data) {
            p = ScanBody(p, end);
            continue;
        }
        if (m_nState == Address) {
            p = ScanAddress(p, end);
            continue;
        }
        if (m_nState == WaitDollar) {
            // Only a "$" leaves this state: the line end before it is looked at here, longer
            // noise is searched.
            const unsigned char* near = p + std::min<std::ptrdiff_t>(end - p, 4);
            while (p < near && *p != '$') ++p;
            // No "$" among the first four bytes, or the input ended there. In the second case
            // memchr gets a length of 0 and finds nothing.
            if (p == near) {
                const void* dollar = std::memchr(p, '$', static_cast<std::size_t>(end - p));
                // The rest is noise and is dropped; the state stays WaitDollar for the next call.
                if (!dollar) return 1;
                p = static_cast<const unsigned char*>(dollar);
            }
            ++p;
            StartSentence();
            continue;
        }
        const unsigned char b = *p++;
        // A "$" never belongs inside a sentence (here as in the address and the body): it always
        // starts a new one, so that a sentence cut short by lost bytes does not swallow the next.
        if (b == '$') {
            StartSentence();
            continue;
        }
        switch (m_nState) {
        case Checksum1: {
            int d = HexDigit(b);
            // A bad first digit is only remembered, so that the second digit is still consumed as
            // one before the sentence is given up.
            m_bChecksumDigitBad = d < 0;
            // The first digit is the high half: "*4A" stores 0x40 here and becomes 0x4A in
            // Checksum2.
            m_btReceivedChecksum = static_cast<std::uint8_t>((d < 0 ? 0 : d) << 4);
            m_nState = Checksum2;
            break;
        }
        case Checksum2: {
            int d = HexDigit(b);
            if (d < 0) m_bChecksumDigitBad = true;
            m_btReceivedChecksum = static_cast<std::uint8_t>(m_btReceivedChecksum | (d < 0 ? 0 : d));
            // A mismatch drops the sentence without counting it, and the values of earlier
            // sentences stay as they are.
            if (!m_bChecksumDigitBad && m_btReceivedChecksum == m_btChecksum) CompleteSentence();
            m_nState = WaitDollar;
            break;
        }
        default:
            m_nState = WaitDollar;
            break;
        }
    }
    return 1;
}

const unsigned char* CNmeaParser::ScanAddress(const unsigned char* p, const unsigned char* end) {
    // Index and sum are worked on as locals and written back on the way out. The "$" path must
    // return without that, or it would undo what StartSentence has just reset.
    unsigned index = m_wIndex;
    std::uint8_t sum = m_btChecksum;
    while (p < end) {
        const unsigned char b = *p++;
        if (b == '$') {
            StartSentence();
            return p;
        }
        if (b == ',' || b == '*') {
            // The index is at most 7 here, because the eighth byte already leaves this state, so
            // the terminator fits.
            m_szAddress[index] = '\0';
            // The same index counts the body's bytes next, so it has to start again at 0.
            m_wIndex = 0;
            if (b == '*') {  // a sentence without a body: the checksum covers the address only
                m_szData[0] = '\0';
                m_wBodyEnd = 0;
                m_btChecksum = sum;
                m_nState = Checksum1;
            } else {
                // The comma after the address is part of the checksum, which covers everything
                // between "$" and "*"; the "*" is left out above.
                m_btChecksum = static_cast<std::uint8_t>(sum ^ b);
                m_nState = Data;
            }
            return p;
        }
        m_szAddress[index++] = static_cast<char>(b);
        sum ^= b;
        // An eighth byte leaves no room for the terminator. The sentence is abandoned and its
        // bytes are skipped until the next "$".
        if (index >= static_cast<unsigned>(kAddressSize)) {
            m_nState = WaitDollar;
            break;
        }
    }
    m_wIndex = static_cast<std::uint16_t>(index);
    m_btChecksum = sum;
    return p;
}

const unsigned char* CNmeaParser::ScanBody(const unsigned char* p, const unsigned char* end) {
    unsigned index = m_wIndex;
    unsigned commas = m_nCommas;
    std::uint64_t sum = m_btChecksum;  // XOR of the body bytes, in eight lanes while blocks are taken
    const auto keep = [&] {
        m_wIndex = static_cast<std::uint16_t>(index);
        m_nCommas = static_cast<std::uint8_t>(commas);
        // XOR does not depend on order, so bytes summed in different lanes, and the running
        // checksum that came in through the lowest one, fold into the plain byte-by-byte result.
        m_btChecksum = FoldXor(sum);
    };
    // The body ends: the text its fields are read from stops at its first NUL.
    const auto terminate = [&] {
        m_szData[index] = '\0';
        keep();
        // Bytes after a NUL are still stored and summed, but no field reaches them: a body of 40
        // bytes with a NUL at 12 ends at 12 for the fields.
        m_wBodyEnd = static_cast<std::uint16_t>(std::min<unsigned>(index, m_wNulAt));
    };
    while (p < end) {
        // The strict limit keeps the index at 255 or less after a full block, leaving room for the
        // terminator. The last bytes of a long body, and input shorter than a block, take the
        // single-byte path below.
        if (end - p >= kBlock && index + kBlock < static_cast<unsigned>(kDataSize)) {
            // A block of bytes, none of which fills the buffer: the ones before the first "$", "*"
            // or CR are body bytes.
            const Block block(p);
            const unsigned stops = block.Equal('$') | block.Equal('*') | block.Equal('\r');
            // k counts the body bytes before the first stop. With a "*" at byte 5, stops has bit 5
            // set, k is 5 and taken is 0x1F; commas and NULs after the stop are masked out by it.
            const int k = stops ? std::countr_zero(stops) : kBlock;
            const unsigned taken = (1u << k) - 1;
            if (k == kBlock) {
                std::memcpy(m_szData + index, p, kBlock);
            } else {
                for (int i = 0; i < k; ++i) m_szData[index + i] = static_cast<char>(p[i]);
            }
            const std::uint64_t lo = Load64(p), hi = Load64(p + 8);
            // Only the k body bytes may enter the sum. For k = 5 that is the low five bytes of lo;
            // for k = 12 it is all of lo and the low four bytes of hi.
            sum ^= k >= 8 ? lo ^ (hi & LowBytes(k - 8)) : lo & LowBytes(k);
            // c &= c - 1 clears the lowest set bit, so commas are recorded in ascending order. In
            // a block stored at index 32, commas at bytes 2 and 7 become positions 34 and 39.
            for (unsigned c = block.Equal(',') & taken; c && commas < kMaxFields; c &= c - 1)
                m_btCommaAt[commas++] = static_cast<std::uint8_t>(index + std::countr_zero(c));
            const unsigned nul = block.Equal('\0') & taken;
            if (nul && m_wNulAt == kNoNul) m_wNulAt = static_cast<std::uint16_t>(index + std::countr_zero(nul));
            index += static_cast<unsigned>(k);
            p += k;
            // After a partial block p points at the stop byte, which is still inside the input,
            // and the code below handles it.
            if (k == kBlock) continue;
        }
        const unsigned char b = *p++;
        if (b == '$') {
            // The locals are deliberately not kept: StartSentence has reset the members for the
            // new sentence.
            StartSentence();
            return p;
        }
        if (b == '*') {
            terminate();
            m_nState = Checksum1;
            return p;
        }
        if (b == '\r') {  // no checksum: the sentence is taken as it is
            // terminate() has to come before CompleteSentence(), which reads the text, the comma
            // positions and m_wBodyEnd it settles. The computed checksum is not compared on this
            // path.
            terminate();
            m_nState = WaitDollar;
            CompleteSentence();
            return p;
        }
        if (b == ',') {
            // Commas past the first kMaxFields are stored and summed like other bytes, only their
            // positions are not recorded. A position is at most 255 and fits the byte.
            if (commas < kMaxFields) m_btCommaAt[commas++] = static_cast<std::uint8_t>(index);
        } else if (b == '\0' && m_wNulAt == kNoNul) {
            m_wNulAt = static_cast<std::uint16_t>(index);
        }
        m_szData[index++] = static_cast<char>(b);
        sum ^= b;
        // The buffer is full and has no room for a terminator, so the sentence is dropped and the
        // framer waits for the next "$".
        if (index >= static_cast<unsigned>(kDataSize)) {
            keep();
            m_nState = WaitDollar;
            return p;
        }
    }
    // The input ran out in the middle of the body; the next call resumes from these members, still
    // in state Data.
    keep();
    return p;
}

CNmeaParser::Kind CNmeaParser::KindOf(const char* a) {
    // Exactly "GP" and three letters (a shorter text stops at its terminator before a[5] is read).
    if (a[0] != 'G' || a[1] != 'P' || !a[2] || !a[3] || !a[4] || a[5]) return kOther;
    // The three letters are packed into one integer so a single switch can compare them. Other
    // talkers, such as "GNRMC", have already been turned away above.
    switch ((a[2] << 16) | (a[3] << 8) | a[4]) {
    case ('G' << 16) | ('G' << 8) | 'A': return kGGA;
    case ('G' << 16) | ('S' << 8) | 'A': return kGSA;
    case ('G' << 16) | ('S' << 8) | 'V': return kGSV;
    case ('R' << 16) | ('M' << 8) | 'B': return kRMB;
    case ('R' << 16) | ('M' << 8) | 'C': return kRMC;
    case ('Z' << 16) | ('D' << 8) | 'A': return kZDA;
    default: return kOther;
    }
}

void CNmeaParser::CompleteSentence() {
    // Counts every accepted sentence, including those of a kind that is not parsed.
    ++m_dwCommandCount;
    const Kind kind = KindOf(m_szAddress);
    if (kind == kOther) return;
    Fields f;
    f.body = m_szData;
    f.end = m_wBodyEnd;
    f.commas = 0;
    // Commas behind the first NUL are left out, so the result matches what Split would find in the
    // same text.
    while (f.commas < m_nCommas && m_btCommaAt[f.commas] < f.end) {
        f.comma[f.commas] = m_btCommaAt[f.commas];
        ++f.commas;
    }
    Dispatch(kind, f);
}

// Takes an address and body that are already separated, with no checksum test. It leaves the
// framing state alone, so it can be called while a sentence is partly received.
void CNmeaParser::ProcessSentence(const char* address, const char* body) {
    ++m_dwCommandCount;
    const Kind kind = KindOf(address);
    if (kind != kOther) Dispatch(kind, Split(body));
}

void CNmeaParser::Dispatch(Kind kind, const Fields& f) {
    switch (kind) {
    case kGGA: GGA(f); break;
    case kGSA: GSA(f); break;
    case kGSV: GSV(f); break;
    case kRMB: RMB(f); break;
    case kRMC: RMC(f); break;
    case kZDA: ZDA(f); break;
    case kOther: break;
    }
}

CNmeaParser::Fields CNmeaParser::Split(const char* body) {
    Fields f;
    f.body = body;
    f.commas = 0;
    int i = 0;
    // Stops at "*" as well, so a body passed in with its checksum still attached is split
    // correctly.
    for (; body[i] != '\0' && body[i] != '*'; ++i) {
        if (body[i] != ',') continue;
        f.comma[f.commas++] = i;
        if (f.commas == kMaxFields) break;  // the fields read all end at a comma
    }
    f.end = i;
    return f;
}

CNmeaParser::Text CNmeaParser::Field(const Fields& f, int n, int size) {
    if (n > f.commas) return {f.body, 0};
    // For "A,,B" the commas are at 1 and 2: field 1 runs from 2 to 2 and is empty, field 2 runs
    // from 3 to the end at 4. The result points into the body without a terminator, so it must be
    // used with its length and while the body lives.
    const int start = n == 0 ? 0 : f.comma[n - 1] + 1;
    const int stop = n < f.commas ? f.comma[n] : f.end;
    return {f.body + start, std::min(stop - start, size - 1)};
}

int CNmeaParser::GetField(const char* body, char* buffer, int n, int size) {
    if (!body || !buffer || size <= 0) return 0;
    // Emptied first, so the buffer is a valid empty string whenever 0 is returned for a missing or
    // empty field.
    buffer[0] = '\0';
    const char* p = body;
    for (int commas = 0; commas < n; ++p) {
        if (*p == '\0' || *p == '*') return 0;
        if (*p == ',') ++commas;
    }
    if (*p == ',' || *p == '*' || *p == '\0') return 0;
    int i = 0;
    while (i < size - 1 && *p && *p != ',' && *p != '*') buffer[i++] = *p++;
    buffer[i] = '\0';
    return 1;
}

int CNmeaParser::IsSatUsed(std::uint16_t prn) const {
    // GSA() stores 0 in unused slots, so without this test an empty GSV entry would count as used.
    if (prn == 0) return 0;
    for (std::uint16_t s : m_wGSASatsInSolution)
        if (s == prn) return 1;
    return 0;
}

// These entry points parse a body directly: no checksum test and no change to m_dwCommandCount,
// only to the sentence's own counter.
void CNmeaParser::ParseGGA(const char* body) { GGA(Split(body)); }
void CNmeaParser::ParseGSA(const char* body) { GSA(Split(body)); }
void CNmeaParser::ParseGSV(const char* body) { GSV(Split(body)); }
void CNmeaParser::ParseRMB(const char* body) { RMB(Split(body)); }
void CNmeaParser::ParseRMC(const char* body) { RMC(Split(body)); }
void CNmeaParser::ParseZDA(const char* body) { ZDA(Split(body)); }

void CNmeaParser::GGA(const Fields& f) {
    Text t = Field(f, 0);
    // An empty field here keeps the value of the last sentence that had one; this goes for all the
    // GGA fields.
    if (t.n) {
        m_btGGAHour = static_cast<std::uint8_t>(Digits(t.p, t.n, 0, 2));
        m_btGGAMinute = static_cast<std::uint8_t>(Digits(t.p, t.n, 2, 2));
        m_btGGASecond = static_cast<std::uint8_t>(Digits(t.p, t.n, 4, 2));
    }
    if ((t = Field(f, 1)).n) {
        m_dGGALatitude = Coordinate(t.p, t.n, 2);
        // The sign is applied only right after a new magnitude was read. Done outside this block,
        // an empty latitude with an "S" would flip the old value each time.
        if ((t = Field(f, 2)).n && t.p[0] == 'S') m_dGGALatitude = -m_dGGALatitude;
    }
    if ((t = Field(f, 3)).n) {
        m_dGGALongitude = Coordinate(t.p, t.n, 3);
        if ((t = Field(f, 4)).n && t.p[0] == 'W') m_dGGALongitude = -m_dGGALongitude;
    }
    if ((t = Field(f, 5)).n) m_btGGAGPSQuality = static_cast<std::uint8_t>(t.p[0] - '0');
    if ((t = Field(f, 6)).n) m_btGGANumOfSatsInUse = static_cast<std::uint8_t>(Digits(t.p, t.n, 0, 2));
    if ((t = Field(f, 7)).n) m_dGGAHDOP = ToDouble(t.p, t.n);
    if ((t = Field(f, 8)).n) m_dGGAAltitude = ToDouble(t.p, t.n);

    // Vertical speed in altitude units per minute, from the previous GGA of the same hour.
    std::int32_t now = m_btGGAMinute * 60 + m_btGGASecond;
    // The times are seconds within the hour. A repeated time would divide by zero, and a new hour
    // makes the difference negative (3598 to 1), so both keep the last speed. A climb from 100 to
    // 105 in 2 seconds gives 5 / (2 / 60) = 150.
    if (now > m_nGGAOldVSpeedSeconds) {
        double minutes = static_cast<double>(now - m_nGGAOldVSpeedSeconds) / 60.0;
        m_dGGAVertSpeed = (m_dGGAAltitude - m_dGGAOldVSpeedAlt) / minutes;
    }
    ++m_dwGGACount;
    // Stored after the calculation, which needs the previous time and altitude, and also when no
    // speed was computed, so the next hour starts from a fresh reference.
    m_nGGAOldVSpeedSeconds = now;
    m_dGGAOldVSpeedAlt = m_dGGAAltitude;
}

void CNmeaParser::GSA(const Fields& f) {
    Text t = Field(f, 0);
    if (t.n) m_cGSAMode = t.p[0];
    if ((t = Field(f, 1)).n) m_btGSAFixMode = static_cast<std::uint8_t>(t.p[0] - '0');
    for (int i = 0; i < 12; ++i) {
        t = Field(f, 2 + i);
        // Unused slots are zeroed rather than kept, so a satellite that left the solution no
        // longer matches in IsSatUsed.
        m_wGSASatsInSolution[i] = t.n ? static_cast<std::uint16_t>(Digits(t.p, t.n, 0, 2)) : 0;
    }
    m_dGSAPDOP = (t = Field(f, 14)).n ? ToDouble(t.p, t.n) : 0;
    m_dGSAHDOP = (t = Field(f, 15)).n ? ToDouble(t.p, t.n) : 0;
    m_dGSAVDOP = (t = Field(f, 16)).n ? ToDouble(t.p, t.n) : 0;
    ++m_dwGSACount;
}

void CNmeaParser::GSV(const Fields& f) {
    Text t = Field(f, 0);
    if (!t.n) return;
    long total = ToLong(t.p, t.n);
    if (total < 1 || total > 8) return;
    if (!(t = Field(f, 1)).n) return;
    long number = ToLong(t.p, t.n);
    // This bound keeps the table index in range: message 9 ends at slot (9 - 1) * 4 + 3 = 35, the
    // last of kSatSlots. A rejected sentence changes nothing and is not counted.
    if (number < 1 || number > 9) return;
    if ((t = Field(f, 2)).n) m_wGSVTotalNumSatsInView = static_cast<std::uint16_t>(ToLong(t.p, t.n));
    const auto value = [&](int n) {
        Text v = Field(f, n);
        return v.n ? static_cast<std::uint16_t>(ToLong(v.p, v.n)) : std::uint16_t{0};
    };
    for (int k = 0; k < 4; ++k) {
        // Each message fills its own four slots; message 2 covers 4 to 7. Satellites missing from
        // a short message are written as zeros, which clears older entries there.
        NmeaSatellite& s = m_GSVSatInfo[(number - 1) * 4 + k];
        s.prn = value(3 + 4 * k);
        s.elevation = value(4 + 4 * k);
        s.azimuth = value(5 + 4 * k);
        s.snr = value(6 + 4 * k);
        // Judged against the latest GSA at this moment. A later GSA does not update the flag until
        // the satellite's GSV message comes again.
        s.used = static_cast<std::uint32_t>(IsSatUsed(s.prn));
    }
    ++m_dwGSVCount;
}

void CNmeaParser::RMB(const Fields& f) {
    // A waypoint name as GetField copies it: terminated after the text, the bytes past it untouched.
    const auto waypoint = [&](int n, char* buffer, int size) {
        // Passing the buffer's size replaces the default limit of 24 characters with 31, which
        // leaves room for the terminator.
        Text w = Field(f, n, size);
        buffer[0] = '\0';
        if (!w.n) return;
        std::memcpy(buffer, w.p, static_cast<std::size_t>(w.n));
        buffer[w.n] = '\0';
    };
    Text t = Field(f, 0);
    m_cRMBDataStatus = t.n ? t.p[0] : 'V';
    m_dRMBCrosstrackError = (t = Field(f, 1)).n ? ToDouble(t.p, t.n) : 0;
    m_cRMBDirectionToSteer = (t = Field(f, 2)).n ? t.p[0] : '?';
    waypoint(3, m_lpszRMBOriginWaypoint, sizeof m_lpszRMBOriginWaypoint);
    waypoint(4, m_lpszRMBDestWaypoint, sizeof m_lpszRMBDestWaypoint);
    // Unlike the fields around it, which fall back to a default, an absent destination position
    // keeps its previous value.
    if ((t = Field(f, 5)).n) {
        m_dRMBDestLatitude = Coordinate(t.p, t.n, 2);
        if ((t = Field(f, 6)).n && t.p[0] == 'S') m_dRMBDestLatitude = -m_dRMBDestLatitude;
    }
    if ((t = Field(f, 7)).n) {
        m_dRMBDestLongitude = Coordinate(t.p, t.n, 3);
        if ((t = Field(f, 8)).n && t.p[0] == 'W') m_dRMBDestLongitude = -m_dRMBDestLongitude;
    }
    m_dRMBRangeToDest = (t = Field(f, 9)).n ? ToDouble(t.p, t.n) : 0;
    m_dRMBBearingToDest = (t = Field(f, 10)).n ? ToDouble(t.p, t.n) : 0;
    m_dRMBDestClosingVelocity = (t = Field(f, 11)).n ? ToDouble(t.p, t.n) : 0;
    m_cRMBArrivalStatus = (t = Field(f, 12)).n ? t.p[0] : 'V';
    ++m_dwRMBCount;
}

void CNmeaParser::RMC(const Fields& f) {
    Text t = Field(f, 0);
    if (t.n) {
        m_btRMCHour = static_cast<std::uint8_t>(Digits(t.p, t.n, 0, 2));
        m_btRMCMinute = static_cast<std::uint8_t>(Digits(t.p, t.n, 2, 2));
        m_btRMCSecond = static_cast<std::uint8_t>(Digits(t.p, t.n, 4, 2));
    }
    m_cRMCDataValid = (t = Field(f, 1)).n ? t.p[0] : 'V';
    if ((t = Field(f, 2)).n) {
        m_dRMCLatitude = Coordinate(t.p, t.n, 2);
        if ((t = Field(f, 3)).n && t.p[0] == 'S') m_dRMCLatitude = -m_dRMCLatitude;
    }
    if ((t = Field(f, 4)).n) {
        m_dRMCLongitude = Coordinate(t.p, t.n, 3);
        if ((t = Field(f, 5)).n && t.p[0] == 'W') m_dRMCLongitude = -m_dRMCLongitude;
    }
    m_dRMCGroundSpeed = (t = Field(f, 6)).n ? ToDouble(t.p, t.n) : 0;
    m_dRMCCourse = (t = Field(f, 7)).n ? ToDouble(t.p, t.n) : 0;
    if ((t = Field(f, 8)).n) {
        m_btRMCDay = static_cast<std::uint8_t>(Digits(t.p, t.n, 0, 2));
        m_btRMCMonth = static_cast<std::uint8_t>(Digits(t.p, t.n, 2, 2));
        // The date is ddmmyy with a two-digit year counted from 2000: "130415" gives day 13, month
        // 4, year 2015.
        m_wRMCYear = static_cast<std::uint16_t>(2000 + Digits(t.p, t.n, 4, 2));
    }
    if ((t = Field(f, 9)).n) {
        m_dRMCMagVar = ToDouble(t.p, t.n);
        // West is stored as negative; an absent variation becomes 0 below instead of keeping the
        // old one.
        if ((t = Field(f, 10)).n && t.p[0] == 'W') m_dRMCMagVar = -m_dRMCMagVar;
    } else {
        m_dRMCMagVar = 0;
    }
    ++m_dwRMCCount;
}

void CNmeaParser::ZDA(const Fields& f) {
    Text t = Field(f, 0);
    if (t.n) {
        m_btZDAHour = static_cast<std::uint8_t>(Digits(t.p, t.n, 0, 2));
        m_btZDAMinute = static_cast<std::uint8_t>(Digits(t.p, t.n, 2, 2));
        m_btZDASecond = static_cast<std::uint8_t>(Digits(t.p, t.n, 4, 2));
    }
    m_btZDADay = (t = Field(f, 1)).n ? static_cast<std::uint8_t>(ToLong(t.p, t.n)) : 1;
    m_btZDAMonth = (t = Field(f, 2)).n ? static_cast<std::uint8_t>(ToLong(t.p, t.n)) : 1;
    m_wZDAYear = (t = Field(f, 3)).n ? static_cast<std::uint16_t>(ToLong(t.p, t.n)) : 1;
    // The zone fields may carry a sign, which ToLong reads: "-05" becomes -5, hence the signed
    // type.
    m_nZDALocalZoneHour = (t = Field(f, 4)).n ? static_cast<std::int8_t>(ToLong(t.p, t.n)) : 0;
    m_nZDALocalZoneMinute = (t = Field(f, 5)).n ? static_cast<std::int8_t>(ToLong(t.p, t.n)) : 0;
    ++m_dwZDACount;
}
