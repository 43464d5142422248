// The parser's plain form, kept as a reference for the tests and the fuzz target: the same framing,
// one byte at a time, and every field looked up from the start of the body by GetField. The parser
// in use must end every input in the same state as this one.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "launcher/gps/nmea_parser.h"

namespace gpstest {

// Decodes a stream of NMEA bytes into public members, in a form simple enough to check by reading.
// Each byte drives a small state machine that collects the address and the data and keeps a
// running checksum; a complete sentence is counted and passed to the parser for its address. Those
// parsers pull fields by number and convert them with the Ref helpers. State lasts between calls,
// so a sentence may arrive in pieces, and satellite use in GSV depends on the last GSA. A
// comparison function then names the first member in which the parser in use differs.
class NmeaReference {
public:
    static constexpr int kAddressSize = 8;   // at most 7 characters and the terminator
    static constexpr int kDataSize = 256;    // at most 255 characters and the terminator
    static constexpr int kFieldSize = 25;    // field buffer of the sentence parsers
    // Nine messages of four satellites each.
    static constexpr int kSatSlots = 36;

    // A sentence passes through the states in this order. Data can also end at a CR without
    // checksum states, and a sentence that is too long falls back to WaitDollar.
    enum State { WaitDollar = 0, Address = 1, Data = 2, Checksum1 = 3, Checksum2 = 4 };

    NmeaReference() { Reset(); }
    void Reset();

    // Feeds bytes to ProcessByte; returns 1.
    int ParseBytes(const unsigned char* bytes, std::size_t count);
    void ProcessByte(unsigned char b);
    // Expects both texts terminated. The body excludes "$", the address with its comma, and the
    // checksum.
    void ProcessSentence(const char* address, const char* body);

    // Copies field n of body (fields counted from 0, separated by commas, ending at "*" or the end)
    // into buffer, at most size - 1 characters. 0 when the field is absent or empty.
    static int GetField(const char* body, char* buffer, int n, int size);
    // Looks the satellite up in the list of the latest GSA; 1 when found.
    int IsSatUsed(std::uint16_t prn) const;

    void ParseGGA(const char* body);
    void ParseGSA(const char* body);
    void ParseGSV(const char* body);
    void ParseRMB(const char* body);
    void ParseRMC(const char* body);
    void ParseZDA(const char* body);

    // ---- framing state ----
    int m_nState;
    // XOR of the bytes between "$" and "*", commas included.
    std::uint8_t m_btChecksum;
    std::uint8_t m_btReceivedChecksum;
    // Remembers a bad first digit until the second has arrived, as the sentence is judged only
    // then.
    bool m_bChecksumDigitBad;
    // Write position, shared by the address and data buffers and set to 0 when moving from one to
    // the other.
    std::uint16_t m_wIndex;
    char m_szAddress[kAddressSize];
    // Not cleared between sentences: bytes of an earlier, longer one remain behind the terminator,
    // and the state comparison covers them too.
    char m_szData[kDataSize];
    // Counts each accepted sentence, whether or not its address is handled.
    std::uint32_t m_dwCommandCount;

    // ---- GGA ----
    std::uint8_t m_btGGAHour, m_btGGAMinute, m_btGGASecond;
    // Degrees; south and west are negative, as in the RMB and RMC positions.
    double m_dGGALatitude, m_dGGALongitude;
    std::uint8_t m_btGGAGPSQuality;
    std::uint8_t m_btGGANumOfSatsInUse;
    double m_dGGAHDOP;
    double m_dGGAAltitude;
    std::uint32_t m_dwGGACount;
    // Minutes and seconds of the last GGA as seconds, 0 to 3599 for a valid time. The hour is left
    // out.
    std::int32_t m_nGGAOldVSpeedSeconds;
    double m_dGGAOldVSpeedAlt;
    double m_dGGAVertSpeed;

    // ---- GSA ----
    char m_cGSAMode;
    std::uint8_t m_btGSAFixMode;
    // Satellite numbers in use; 0 marks an empty place.
    std::uint16_t m_wGSASatsInSolution[12];
    double m_dGSAPDOP, m_dGSAHDOP, m_dGSAVDOP;
    std::uint32_t m_dwGSACount;

    // ---- GSV ----
    std::uint16_t m_wGSVTotalNumSatsInView;
    // Message n owns the four slots from (n - 1) * 4. Slots of messages that do not arrive keep
    // their old content.
    NmeaSatellite m_GSVSatInfo[kSatSlots];
    std::uint32_t m_dwGSVCount;

    // ---- RMB ----
    char m_cRMBDataStatus;
    double m_dRMBCrosstrackError;
    char m_cRMBDirectionToSteer;
    // Waypoint names are copied straight here, so they may have 31 characters, more than the
    // common field buffer holds.
    char m_lpszRMBOriginWaypoint[32];
    char m_lpszRMBDestWaypoint[32];
    double m_dRMBDestLatitude, m_dRMBDestLongitude;
    double m_dRMBRangeToDest;
    double m_dRMBBearingToDest;
    double m_dRMBDestClosingVelocity;
    char m_cRMBArrivalStatus;
    std::uint32_t m_dwRMBCount;

    // ---- RMC ----
    std::uint8_t m_btRMCHour, m_btRMCMinute, m_btRMCSecond;
    char m_cRMCDataValid;
    double m_dRMCLatitude, m_dRMCLongitude;
    double m_dRMCGroundSpeed;   // knots
    double m_dRMCCourse;        // degrees
    std::uint8_t m_btRMCDay, m_btRMCMonth;
    std::uint16_t m_wRMCYear;
    // Negative when the direction field says west.
    double m_dRMCMagVar;
    std::uint32_t m_dwRMCCount;

    // ---- ZDA ----
    std::uint8_t m_btZDAHour, m_btZDAMinute, m_btZDASecond;
    std::uint8_t m_btZDADay, m_btZDAMonth;
    std::uint16_t m_wZDAYear;
    std::int8_t m_nZDALocalZoneHour, m_nZDALocalZoneMinute;
    std::uint32_t m_dwZDACount;
};

// The leading number of a text, as the C library's atof reads it (0 when there is none); locale-free.
inline double RefToDouble(const char* s) {
    while (*s == ' ') ++s;
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (*s == '+') ++s;
    // Only plain decimal numbers: no "inf" or "nan".
    if (!((*s >= '0' && *s <= '9') || *s == '.' || *s == '-')) return 0;
    double v = 0;
    // v stays 0 when no number can be read. Text after the number is ignored.
    std::from_chars(s, s + std::strlen(s), v);
    return v;
}

// The leading integer of a text (0 when there is none), clamped to the int range.
inline long RefToLong(const char* s) {
    while (*s == ' ') ++s;
    bool neg = false;
    // Steps over either sign and remembers only a minus.
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        // Reading stops once the value passes a billion, so a long run of digits does not keep
        // growing it.
        if (v > 1000000000L) break;
    }
    return neg ? -v : v;
}

// The number held by the first n characters of s.
inline long RefLeadingNumber(const char* s, int n) {
    // Zero-filled, which supplies the terminator. It leaves room for at most 3 characters, and
    // callers ask for 2 or 3.
    char tmp[4] = {};
    for (int i = 0; i < n && s[i]; ++i) tmp[i] = s[i];
    return RefToLong(tmp);
}

// Stops at the terminator, so a field shorter than expected yields an empty text, which the number
// readers take as 0.
inline const char* RefSkip(const char* s, int n) {
    for (int i = 0; i < n && *s; ++i) ++s;
    return s;
}

// ddmm.mmmm (degreeDigits 2) or dddmm.mmmm (degreeDigits 3) as degrees.
inline double RefCoordinate(const char* s, int degreeDigits) {
    // "12118.8515" with 3 degree digits gives 121 + 18.8515 / 60, about 121.314192. The sign comes
    // later from the hemisphere field.
    return static_cast<double>(RefLeadingNumber(s, degreeDigits)) + RefToDouble(RefSkip(s, degreeDigits)) / 60.0;
}

// Lower-case digits count as invalid, so a checksum written with them is refused.
inline int RefHexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}


// Most values start at 0. The exceptions are the status letters, the fix mode and the dates, which
// start at what stands for "nothing received yet".
inline void NmeaReference::Reset() {
    m_nState = WaitDollar;
    m_btChecksum = 0;
    m_btReceivedChecksum = 0;
    m_bChecksumDigitBad = false;
    m_wIndex = 0;
    // Whole buffers are cleared, not just their first byte, because the comparison looks at each
    // byte.
    std::memset(m_szAddress, 0, sizeof m_szAddress);
    std::memset(m_szData, 0, sizeof m_szData);
    m_dwCommandCount = 0;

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

    // Manual mode and fix mode 1, no fix.
    m_cGSAMode = 'M';
    m_btGSAFixMode = 1;
    std::memset(m_wGSASatsInSolution, 0, sizeof m_wGSASatsInSolution);
    m_dGSAPDOP = m_dGSAHDOP = m_dGSAVDOP = 0;
    m_dwGSACount = 0;

    m_wGSVTotalNumSatsInView = 0;
    std::memset(m_GSVSatInfo, 0, sizeof m_GSVSatInfo);
    m_dwGSVCount = 0;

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
    // The date starts at 1 January 2000, since zeros would not be a valid day or month.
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

// No framing state is reset here, so splitting a stream differently over calls gives the same
// result.
inline int NmeaReference::ParseBytes(const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) ProcessByte(bytes[i]);
    return 1;
}

inline void NmeaReference::ProcessByte(unsigned char b) {
    // A "$" never belongs inside a sentence: it always starts a new one, so that a sentence cut
    // short by lost bytes does not swallow the next.
    if (b == '$') {
        // The "$" itself is not part of the checksum. Both buffers keep their old bytes.
        m_btChecksum = 0;
        m_wIndex = 0;
        m_nState = Address;
        return;
    }
    switch (m_nState) {
    case WaitDollar:
        break;
    case Address:
        if (b == ',' || b == '*') {
            // The index is at most 7 here, so the terminator fits.
            m_szAddress[m_wIndex] = '\0';
            m_wIndex = 0;
            if (b == '*') {  // a sentence without a body: the checksum covers the address only
                m_szData[0] = '\0';
                m_nState = Checksum1;
            } else {
                // The comma after the address belongs to the checksum although it is not stored.
                m_btChecksum ^= b;
                m_nState = Data;
            }
        } else {
            m_szAddress[m_wIndex++] = static_cast<char>(b);
            m_btChecksum ^= b;
            // The eighth character fills the buffer and leaves no room for a terminator, so the
            // sentence is dropped and the bytes up to the next "$" are ignored.
            if (m_wIndex >= kAddressSize) m_nState = WaitDollar;
        }
        break;
    case Data:
        if (b == '*') {
            m_szData[m_wIndex] = '\0';
            m_nState = Checksum1;
        } else if (b == '\r') {
            // A CR before any "*" ends a sentence that has no checksum, and it is accepted as it
            // is. After a checksum, CR and LF arrive in WaitDollar and are ignored.
            m_szData[m_wIndex] = '\0';
            ProcessSentence(m_szAddress, m_szData);
            m_nState = WaitDollar;
        } else {
            m_szData[m_wIndex++] = static_cast<char>(b);
            m_btChecksum ^= b;
            // The same limit as for the address: 255 characters fit, and the 256th drops the
            // sentence.
            if (m_wIndex >= kDataSize) m_nState = WaitDollar;
        }
        break;
    case Checksum1: {
        int d = RefHexDigit(b);
        m_bChecksumDigitBad = d < 0;
        // The first digit is the high half: "7" then "F" gives 0x70, then 0x7F. A bad digit is
        // stored as 0, and the flag keeps that 0 from passing as a real one.
        m_btReceivedChecksum = static_cast<std::uint8_t>((d < 0 ? 0 : d) << 4);
        m_nState = Checksum2;
        break;
    }
    case Checksum2: {
        int d = RefHexDigit(b);
        if (d < 0) m_bChecksumDigitBad = true;
        m_btReceivedChecksum = static_cast<std::uint8_t>(m_btReceivedChecksum | (d < 0 ? 0 : d));
        // Both digits must be valid and the value must match. Otherwise nothing is counted and the
        // parsed values stay as they were.
        if (!m_bChecksumDigitBad && m_btReceivedChecksum == m_btChecksum) ProcessSentence(m_szAddress, m_szData);
        m_nState = WaitDollar;
        break;
    }
    default:
        m_nState = WaitDollar;
        break;
    }
}

inline void NmeaReference::ProcessSentence(const char* address, const char* body) {
    // Counted before the address is looked at, so other talkers and unknown sentences are
    // included.
    ++m_dwCommandCount;
    if (std::strcmp(address, "GPGGA") == 0)
        ParseGGA(body);
    else if (std::strcmp(address, "GPGSA") == 0)
        ParseGSA(body);
    else if (std::strcmp(address, "GPGSV") == 0)
        ParseGSV(body);
    else if (std::strcmp(address, "GPRMB") == 0)
        ParseRMB(body);
    else if (std::strcmp(address, "GPRMC") == 0)
        ParseRMC(body);
    else if (std::strcmp(address, "GPZDA") == 0)
        ParseZDA(body);
}

inline int NmeaReference::GetField(const char* body, char* buffer, int n, int size) {
    if (!body || !buffer || size <= 0) return 0;
    // The buffer is emptied first, so a result of 0 always leaves an empty text, not the previous
    // field.
    buffer[0] = '\0';
    const char* p = body;
    // Steps past n commas: in "a,b,c", n = 2 stops at "c". Meeting the end or "*" earlier means
    // that the field does not exist.
    for (int commas = 0; commas < n; ++p) {
        if (*p == '\0' || *p == '*') return 0;
        if (*p == ',') ++commas;
    }
    // Empty and absent fields give the same 0, and each caller decides whether that keeps the old
    // value or sets a default.
    if (*p == ',' || *p == '*' || *p == '\0') return 0;
    int i = 0;
    while (i < size - 1 && *p && *p != ',' && *p != '*') buffer[i++] = *p++;
    buffer[i] = '\0';
    return 1;
}

inline int NmeaReference::IsSatUsed(std::uint16_t prn) const {
    // 0 marks empty places in the GSA list, so without this check an empty GSV slot would count as
    // used.
    if (prn == 0) return 0;
    for (std::uint16_t s : m_wGSASatsInSolution)
        if (s == prn) return 1;
    return 0;
}

// An empty field leaves the old value in place, for each value read here. The vertical speed then
// uses whatever altitude and time are held.
inline void NmeaReference::ParseGGA(const char* body) {
    char f[kFieldSize];
    if (GetField(body, f, 0, kFieldSize)) {
        // "101030" is split into 10, 10 and 30. Fractions of a second are not read.
        m_btGGAHour = static_cast<std::uint8_t>(RefLeadingNumber(f, 2));
        m_btGGAMinute = static_cast<std::uint8_t>(RefLeadingNumber(RefSkip(f, 2), 2));
        m_btGGASecond = static_cast<std::uint8_t>(RefLeadingNumber(RefSkip(f, 4), 2));
    }
    if (GetField(body, f, 1, kFieldSize)) {
        m_dGGALatitude = RefCoordinate(f, 2);
        // The same buffer now takes the hemisphere, which works because the number has already
        // been converted. Without a hemisphere the position stays positive.
        if (GetField(body, f, 2, kFieldSize) && f[0] == 'S') m_dGGALatitude = -m_dGGALatitude;
    }
    if (GetField(body, f, 3, kFieldSize)) {
        m_dGGALongitude = RefCoordinate(f, 3);
        if (GetField(body, f, 4, kFieldSize) && f[0] == 'W') m_dGGALongitude = -m_dGGALongitude;
    }
    if (GetField(body, f, 5, kFieldSize)) m_btGGAGPSQuality = static_cast<std::uint8_t>(f[0] - '0');
    if (GetField(body, f, 6, kFieldSize)) m_btGGANumOfSatsInUse = static_cast<std::uint8_t>(RefLeadingNumber(f, 2));
    if (GetField(body, f, 7, kFieldSize)) m_dGGAHDOP = RefToDouble(f);
    if (GetField(body, f, 8, kFieldSize)) m_dGGAAltitude = RefToDouble(f);

    // Vertical speed in altitude units per minute, from the previous GGA of the same hour.
    std::int32_t now = m_btGGAMinute * 60 + m_btGGASecond;
    // The test prevents a division by zero when a second repeats, and it skips the step into a new
    // hour: from 59:59 (3599) to 00:01 (1) the old speed stays. From 10:00 (600) to 10:30 (630), a
    // climb of 10 gives 10 / 0.5 = 20.
    if (now > m_nGGAOldVSpeedSeconds) {
        double minutes = static_cast<double>(now - m_nGGAOldVSpeedSeconds) / 60.0;
        m_dGGAVertSpeed = (m_dGGAAltitude - m_dGGAOldVSpeedAlt) / minutes;
    }
    ++m_dwGGACount;
    // Stored even when no speed was worked out, so the next sentence is measured from this one.
    m_nGGAOldVSpeedSeconds = now;
    m_dGGAOldVSpeedAlt = m_dGGAAltitude;
}

// Mode and fix mode survive empty fields, while satellites and dilution values are replaced
// entirely, so no satellite of an older list remains.
inline void NmeaReference::ParseGSA(const char* body) {
    char f[kFieldSize];
    if (GetField(body, f, 0, kFieldSize)) m_cGSAMode = f[0];
    if (GetField(body, f, 1, kFieldSize)) m_btGSAFixMode = static_cast<std::uint8_t>(f[0] - '0');
    for (int i = 0; i < 12; ++i)
        m_wGSASatsInSolution[i] =
            GetField(body, f, 2 + i, kFieldSize) ? static_cast<std::uint16_t>(RefLeadingNumber(f, 2)) : 0;
    // The 12 satellites take fields 2 to 13, so the dilution values start at 14.
    m_dGSAPDOP = GetField(body, f, 14, kFieldSize) ? RefToDouble(f) : 0;
    m_dGSAHDOP = GetField(body, f, 15, kFieldSize) ? RefToDouble(f) : 0;
    m_dGSAVDOP = GetField(body, f, 16, kFieldSize) ? RefToDouble(f) : 0;
    ++m_dwGSACount;
}

// Total and message number are both checked before anything is written, so a rejected sentence
// leaves all members alone.
inline void NmeaReference::ParseGSV(const char* body) {
    char f[kFieldSize];
    if (!GetField(body, f, 0, kFieldSize)) return;
    long total = RefToLong(f);
    if (total < 1 || total > 8) return;
    if (!GetField(body, f, 1, kFieldSize)) return;
    long number = RefToLong(f);
    // This limit keeps the slot index inside the array: (9 - 1) * 4 + 3 = 35. The number is not
    // compared with the total.
    if (number < 1 || number > 9) return;
    if (GetField(body, f, 2, kFieldSize)) m_wGSVTotalNumSatsInView = static_cast<std::uint16_t>(RefToLong(f));
    for (int k = 0; k < 4; ++k) {
        // Message 2 starts at slot 4. Satellite k takes the four fields from 3 + 4 * k, and
        // missing ones become 0, which clears the rest of a short message.
        NmeaSatellite& s = m_GSVSatInfo[(number - 1) * 4 + k];
        s.prn = GetField(body, f, 3 + 4 * k, kFieldSize) ? static_cast<std::uint16_t>(RefToLong(f)) : 0;
        s.elevation = GetField(body, f, 4 + 4 * k, kFieldSize) ? static_cast<std::uint16_t>(RefToLong(f)) : 0;
        s.azimuth = GetField(body, f, 5 + 4 * k, kFieldSize) ? static_cast<std::uint16_t>(RefToLong(f)) : 0;
        s.snr = GetField(body, f, 6 + 4 * k, kFieldSize) ? static_cast<std::uint16_t>(RefToLong(f)) : 0;
        // Taken from the GSA list as it stands now. A later GSA does not update the flag until
        // this slot is filled again.
        s.used = static_cast<std::uint32_t>(IsSatUsed(s.prn));
    }
    ++m_dwGSVCount;
}

// Everything but the destination position goes back to a default when its field is empty; the
// position keeps its last value.
inline void NmeaReference::ParseRMB(const char* body) {
    char f[kFieldSize];
    m_cRMBDataStatus = GetField(body, f, 0, kFieldSize) ? f[0] : 'V';
    m_dRMBCrosstrackError = GetField(body, f, 1, kFieldSize) ? RefToDouble(f) : 0;
    m_cRMBDirectionToSteer = GetField(body, f, 2, kFieldSize) ? f[0] : '?';
    if (GetField(body, m_lpszRMBOriginWaypoint, 3, sizeof m_lpszRMBOriginWaypoint) == 0)
        m_lpszRMBOriginWaypoint[0] = '\0';
    if (GetField(body, m_lpszRMBDestWaypoint, 4, sizeof m_lpszRMBDestWaypoint) == 0) m_lpszRMBDestWaypoint[0] = '\0';
    if (GetField(body, f, 5, kFieldSize)) {
        m_dRMBDestLatitude = RefCoordinate(f, 2);
        if (GetField(body, f, 6, kFieldSize) && f[0] == 'S') m_dRMBDestLatitude = -m_dRMBDestLatitude;
    }
    if (GetField(body, f, 7, kFieldSize)) {
        m_dRMBDestLongitude = RefCoordinate(f, 3);
        if (GetField(body, f, 8, kFieldSize) && f[0] == 'W') m_dRMBDestLongitude = -m_dRMBDestLongitude;
    }
    m_dRMBRangeToDest = GetField(body, f, 9, kFieldSize) ? RefToDouble(f) : 0;
    m_dRMBBearingToDest = GetField(body, f, 10, kFieldSize) ? RefToDouble(f) : 0;
    m_dRMBDestClosingVelocity = GetField(body, f, 11, kFieldSize) ? RefToDouble(f) : 0;
    m_cRMBArrivalStatus = GetField(body, f, 12, kFieldSize) ? f[0] : 'V';
    ++m_dwRMBCount;
}

// Time, position and date keep their old values when empty, so a void sentence does not erase the
// last known fix. Status, speed, course and magnetic variation fall back to defaults.
inline void NmeaReference::ParseRMC(const char* body) {
    char f[kFieldSize];
    if (GetField(body, f, 0, kFieldSize)) {
        m_btRMCHour = static_cast<std::uint8_t>(RefLeadingNumber(f, 2));
        m_btRMCMinute = static_cast<std::uint8_t>(RefLeadingNumber(RefSkip(f, 2), 2));
        m_btRMCSecond = static_cast<std::uint8_t>(RefLeadingNumber(RefSkip(f, 4), 2));
    }
    m_cRMCDataValid = GetField(body, f, 1, kFieldSize) ? f[0] : 'V';
    if (GetField(body, f, 2, kFieldSize)) {
        m_dRMCLatitude = RefCoordinate(f, 2);
        if (GetField(body, f, 3, kFieldSize) && f[0] == 'S') m_dRMCLatitude = -m_dRMCLatitude;
    }
    if (GetField(body, f, 4, kFieldSize)) {
        m_dRMCLongitude = RefCoordinate(f, 3);
        if (GetField(body, f, 5, kFieldSize) && f[0] == 'W') m_dRMCLongitude = -m_dRMCLongitude;
    }
    m_dRMCGroundSpeed = GetField(body, f, 6, kFieldSize) ? RefToDouble(f) : 0;
    m_dRMCCourse = GetField(body, f, 7, kFieldSize) ? RefToDouble(f) : 0;
    if (GetField(body, f, 8, kFieldSize)) {
        m_btRMCDay = static_cast<std::uint8_t>(RefLeadingNumber(f, 2));
        m_btRMCMonth = static_cast<std::uint8_t>(RefLeadingNumber(RefSkip(f, 2), 2));
        // Two year digits: "15" gives 2015.
        m_wRMCYear = static_cast<std::uint16_t>(2000 + RefLeadingNumber(RefSkip(f, 4), 2));
    }
    if (GetField(body, f, 9, kFieldSize)) {
        m_dRMCMagVar = RefToDouble(f);
        if (GetField(body, f, 10, kFieldSize) && f[0] == 'W') m_dRMCMagVar = -m_dRMCMagVar;
    } else {
        m_dRMCMagVar = 0;
    }
    ++m_dwRMCCount;
}

// The time is kept when its field is empty, while the date and zone fields are set anew by each
// sentence.
inline void NmeaReference::ParseZDA(const char* body) {
    char f[kFieldSize];
    if (GetField(body, f, 0, kFieldSize)) {
        m_btZDAHour = static_cast<std::uint8_t>(RefLeadingNumber(f, 2));
        m_btZDAMinute = static_cast<std::uint8_t>(RefLeadingNumber(RefSkip(f, 2), 2));
        m_btZDASecond = static_cast<std::uint8_t>(RefLeadingNumber(RefSkip(f, 4), 2));
    }
    m_btZDADay = GetField(body, f, 1, kFieldSize) ? static_cast<std::uint8_t>(RefToLong(f)) : 1;
    m_btZDAMonth = GetField(body, f, 2, kFieldSize) ? static_cast<std::uint8_t>(RefToLong(f)) : 1;
    m_wZDAYear = GetField(body, f, 3, kFieldSize) ? static_cast<std::uint16_t>(RefToLong(f)) : 1;
    // The sign is read with the number, so "-09" gives -9.
    m_nZDALocalZoneHour = GetField(body, f, 4, kFieldSize) ? static_cast<std::int8_t>(RefToLong(f)) : 0;
    m_nZDALocalZoneMinute = GetField(body, f, 5, kFieldSize) ? static_cast<std::int8_t>(RefToLong(f)) : 0;
    ++m_dwZDACount;
}

// The first member in which the parser and the reference differ (framing state, buffers, counts and
// every parsed value, doubles bit for bit); empty when they agree.
inline std::string StateDifference(const CNmeaParser& a, const NmeaReference& r) {
// Compares bytes, not values, so 0.0 and -0.0 count as different. The names must be the same in
// both classes, and the text of the differing one is returned at once.
#define HU_NMEA_SAME(m) \
    if (std::memcmp(&a.m, &r.m, sizeof a.m) != 0) return #m;
    // Equal sizes are needed for memcmp. At 12 bytes, the four 16-bit values and the 32-bit flag
    // leave no padding that could differ by chance.
    static_assert(sizeof a.m_GSVSatInfo == sizeof r.m_GSVSatInfo && sizeof(NmeaSatellite) == 12);
    // Framing members come first, so a framing difference is named before the parsed values that
    // follow from it. A new member of the reference has to be added to this list to be compared.
    HU_NMEA_SAME(m_nState)
    HU_NMEA_SAME(m_btChecksum)
    HU_NMEA_SAME(m_btReceivedChecksum)
    HU_NMEA_SAME(m_bChecksumDigitBad)
    HU_NMEA_SAME(m_wIndex)
    HU_NMEA_SAME(m_szAddress)
    HU_NMEA_SAME(m_szData)
    HU_NMEA_SAME(m_dwCommandCount)
    HU_NMEA_SAME(m_btGGAHour) HU_NMEA_SAME(m_btGGAMinute) HU_NMEA_SAME(m_btGGASecond)
    HU_NMEA_SAME(m_dGGALatitude) HU_NMEA_SAME(m_dGGALongitude)
    HU_NMEA_SAME(m_btGGAGPSQuality) HU_NMEA_SAME(m_btGGANumOfSatsInUse)
    HU_NMEA_SAME(m_dGGAHDOP) HU_NMEA_SAME(m_dGGAAltitude) HU_NMEA_SAME(m_dwGGACount)
    HU_NMEA_SAME(m_nGGAOldVSpeedSeconds) HU_NMEA_SAME(m_dGGAOldVSpeedAlt) HU_NMEA_SAME(m_dGGAVertSpeed)
    HU_NMEA_SAME(m_cGSAMode) HU_NMEA_SAME(m_btGSAFixMode) HU_NMEA_SAME(m_wGSASatsInSolution)
    HU_NMEA_SAME(m_dGSAPDOP) HU_NMEA_SAME(m_dGSAHDOP) HU_NMEA_SAME(m_dGSAVDOP) HU_NMEA_SAME(m_dwGSACount)
    HU_NMEA_SAME(m_wGSVTotalNumSatsInView) HU_NMEA_SAME(m_GSVSatInfo) HU_NMEA_SAME(m_dwGSVCount)
    HU_NMEA_SAME(m_cRMBDataStatus) HU_NMEA_SAME(m_dRMBCrosstrackError) HU_NMEA_SAME(m_cRMBDirectionToSteer)
    HU_NMEA_SAME(m_lpszRMBOriginWaypoint) HU_NMEA_SAME(m_lpszRMBDestWaypoint)
    HU_NMEA_SAME(m_dRMBDestLatitude) HU_NMEA_SAME(m_dRMBDestLongitude) HU_NMEA_SAME(m_dRMBRangeToDest)
    HU_NMEA_SAME(m_dRMBBearingToDest) HU_NMEA_SAME(m_dRMBDestClosingVelocity) HU_NMEA_SAME(m_cRMBArrivalStatus)
    HU_NMEA_SAME(m_dwRMBCount)
    HU_NMEA_SAME(m_btRMCHour) HU_NMEA_SAME(m_btRMCMinute) HU_NMEA_SAME(m_btRMCSecond)
    HU_NMEA_SAME(m_cRMCDataValid) HU_NMEA_SAME(m_dRMCLatitude) HU_NMEA_SAME(m_dRMCLongitude)
    HU_NMEA_SAME(m_dRMCGroundSpeed) HU_NMEA_SAME(m_dRMCCourse) HU_NMEA_SAME(m_btRMCDay) HU_NMEA_SAME(m_btRMCMonth)
    HU_NMEA_SAME(m_wRMCYear) HU_NMEA_SAME(m_dRMCMagVar) HU_NMEA_SAME(m_dwRMCCount)
    HU_NMEA_SAME(m_btZDAHour) HU_NMEA_SAME(m_btZDAMinute) HU_NMEA_SAME(m_btZDASecond)
    HU_NMEA_SAME(m_btZDADay) HU_NMEA_SAME(m_btZDAMonth) HU_NMEA_SAME(m_wZDAYear)
    HU_NMEA_SAME(m_nZDALocalZoneHour) HU_NMEA_SAME(m_nZDALocalZoneMinute) HU_NMEA_SAME(m_dwZDACount)
#undef HU_NMEA_SAME
    return {};
}

}  // namespace gpstest
