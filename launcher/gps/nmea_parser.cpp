// NMEA framing, checksum test and the six sentence parsers of the launcher's GPS receiver.
#include "launcher/gps/nmea_parser.h"

#include <charconv>
#include <cstring>

namespace {

// The leading number of a text, as the C library's atof reads it (0 when there is none); locale-free.
double ToDouble(const char* s) {
    while (*s == ' ') ++s;
    if (*s == '+') ++s;
    // Only plain decimal numbers: no "inf" or "nan".
    if (!((*s >= '0' && *s <= '9') || *s == '.' || *s == '-')) return 0;
    double v = 0;
    std::from_chars(s, s + std::strlen(s), v);
    return v;
}

// The leading integer of a text (0 when there is none), clamped to the int range.
long ToLong(const char* s) {
    while (*s == ' ') ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > 1000000000L) break;
    }
    return neg ? -v : v;
}

// The number held by the first n characters of s.
long LeadingNumber(const char* s, int n) {
    char tmp[4] = {};
    for (int i = 0; i < n && s[i]; ++i) tmp[i] = s[i];
    return ToLong(tmp);
}

const char* Skip(const char* s, int n) {
    for (int i = 0; i < n && *s; ++i) ++s;
    return s;
}

// ddmm.mmmm (degreeDigits 2) or dddmm.mmmm (degreeDigits 3) as degrees.
double Coordinate(const char* s, int degreeDigits) {
    return static_cast<double>(LeadingNumber(s, degreeDigits)) + ToDouble(Skip(s, degreeDigits)) / 60.0;
}

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void CNmeaParser::Reset() {
    m_nState = WaitDollar;
    m_btChecksum = 0;
    m_btReceivedChecksum = 0;
    m_bChecksumDigitBad = false;
    m_wIndex = 0;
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

int CNmeaParser::ParseBytes(const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) ProcessByte(bytes[i]);
    return 1;
}

void CNmeaParser::ProcessByte(unsigned char b) {
    // A "$" never belongs inside a sentence: it always starts a new one, so that a sentence cut
    // short by lost bytes does not swallow the next.
    if (b == '$') {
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
            m_szAddress[m_wIndex] = '\0';
            m_wIndex = 0;
            if (b == '*') {  // a sentence without a body: the checksum covers the address only
                m_szData[0] = '\0';
                m_nState = Checksum1;
            } else {
                m_btChecksum ^= b;
                m_nState = Data;
            }
        } else {
            m_szAddress[m_wIndex++] = static_cast<char>(b);
            m_btChecksum ^= b;
            if (m_wIndex >= kAddressSize) m_nState = WaitDollar;
        }
        break;
    case Data:
        if (b == '*') {
            m_szData[m_wIndex] = '\0';
            m_nState = Checksum1;
        } else if (b == '\r') {
            m_szData[m_wIndex] = '\0';
            ProcessSentence(m_szAddress, m_szData);
            m_nState = WaitDollar;
        } else {
            m_szData[m_wIndex++] = static_cast<char>(b);
            m_btChecksum ^= b;
            if (m_wIndex >= kDataSize) m_nState = WaitDollar;
        }
        break;
    case Checksum1: {
        int d = HexDigit(b);
        m_bChecksumDigitBad = d < 0;
        m_btReceivedChecksum = static_cast<std::uint8_t>((d < 0 ? 0 : d) << 4);
        m_nState = Checksum2;
        break;
    }
    case Checksum2: {
        int d = HexDigit(b);
        if (d < 0) m_bChecksumDigitBad = true;
        m_btReceivedChecksum = static_cast<std::uint8_t>(m_btReceivedChecksum | (d < 0 ? 0 : d));
        if (!m_bChecksumDigitBad && m_btReceivedChecksum == m_btChecksum) ProcessSentence(m_szAddress, m_szData);
        m_nState = WaitDollar;
        break;
    }
    default:
        m_nState = WaitDollar;
        break;
    }
}

void CNmeaParser::ProcessSentence(const char* address, const char* body) {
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

int CNmeaParser::GetField(const char* body, char* buffer, int n, int size) {
    if (!body || !buffer || size <= 0) return 0;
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
    if (prn == 0) return 0;
    for (std::uint16_t s : m_wGSASatsInSolution)
        if (s == prn) return 1;
    return 0;
}

void CNmeaParser::ParseGGA(const char* body) {
    char f[kFieldSize];
    if (GetField(body, f, 0, kFieldSize)) {
        m_btGGAHour = static_cast<std::uint8_t>(LeadingNumber(f, 2));
        m_btGGAMinute = static_cast<std::uint8_t>(LeadingNumber(Skip(f, 2), 2));
        m_btGGASecond = static_cast<std::uint8_t>(LeadingNumber(Skip(f, 4), 2));
    }
    if (GetField(body, f, 1, kFieldSize)) {
        m_dGGALatitude = Coordinate(f, 2);
        if (GetField(body, f, 2, kFieldSize) && f[0] == 'S') m_dGGALatitude = -m_dGGALatitude;
    }
    if (GetField(body, f, 3, kFieldSize)) {
        m_dGGALongitude = Coordinate(f, 3);
        if (GetField(body, f, 4, kFieldSize) && f[0] == 'W') m_dGGALongitude = -m_dGGALongitude;
    }
    if (GetField(body, f, 5, kFieldSize)) m_btGGAGPSQuality = static_cast<std::uint8_t>(f[0] - '0');
    if (GetField(body, f, 6, kFieldSize)) m_btGGANumOfSatsInUse = static_cast<std::uint8_t>(LeadingNumber(f, 2));
    if (GetField(body, f, 7, kFieldSize)) m_dGGAHDOP = ToDouble(f);
    if (GetField(body, f, 8, kFieldSize)) m_dGGAAltitude = ToDouble(f);

    // Vertical speed in altitude units per minute, from the previous GGA of the same hour.
    std::int32_t now = m_btGGAMinute * 60 + m_btGGASecond;
    if (now > m_nGGAOldVSpeedSeconds) {
        double minutes = static_cast<double>(now - m_nGGAOldVSpeedSeconds) / 60.0;
        m_dGGAVertSpeed = (m_dGGAAltitude - m_dGGAOldVSpeedAlt) / minutes;
    }
    ++m_dwGGACount;
    m_nGGAOldVSpeedSeconds = now;
    m_dGGAOldVSpeedAlt = m_dGGAAltitude;
}

void CNmeaParser::ParseGSA(const char* body) {
    char f[kFieldSize];
    if (GetField(body, f, 0, kFieldSize)) m_cGSAMode = f[0];
    if (GetField(body, f, 1, kFieldSize)) m_btGSAFixMode = static_cast<std::uint8_t>(f[0] - '0');
    for (int i = 0; i < 12; ++i)
        m_wGSASatsInSolution[i] =
            GetField(body, f, 2 + i, kFieldSize) ? static_cast<std::uint16_t>(LeadingNumber(f, 2)) : 0;
    m_dGSAPDOP = GetField(body, f, 14, kFieldSize) ? ToDouble(f) : 0;
    m_dGSAHDOP = GetField(body, f, 15, kFieldSize) ? ToDouble(f) : 0;
    m_dGSAVDOP = GetField(body, f, 16, kFieldSize) ? ToDouble(f) : 0;
    ++m_dwGSACount;
}

void CNmeaParser::ParseGSV(const char* body) {
    char f[kFieldSize];
    if (!GetField(body, f, 0, kFieldSize)) return;
    long total = ToLong(f);
    if (total < 1 || total > 8) return;
    if (!GetField(body, f, 1, kFieldSize)) return;
    long number = ToLong(f);
    if (number < 1 || number > 9) return;
    if (GetField(body, f, 2, kFieldSize)) m_wGSVTotalNumSatsInView = static_cast<std::uint16_t>(ToLong(f));
    for (int k = 0; k < 4; ++k) {
        NmeaSatellite& s = m_GSVSatInfo[(number - 1) * 4 + k];
        s.prn = GetField(body, f, 3 + 4 * k, kFieldSize) ? static_cast<std::uint16_t>(ToLong(f)) : 0;
        s.elevation = GetField(body, f, 4 + 4 * k, kFieldSize) ? static_cast<std::uint16_t>(ToLong(f)) : 0;
        s.azimuth = GetField(body, f, 5 + 4 * k, kFieldSize) ? static_cast<std::uint16_t>(ToLong(f)) : 0;
        s.snr = GetField(body, f, 6 + 4 * k, kFieldSize) ? static_cast<std::uint16_t>(ToLong(f)) : 0;
        s.used = static_cast<std::uint32_t>(IsSatUsed(s.prn));
    }
    ++m_dwGSVCount;
}

void CNmeaParser::ParseRMB(const char* body) {
    char f[kFieldSize];
    m_cRMBDataStatus = GetField(body, f, 0, kFieldSize) ? f[0] : 'V';
    m_dRMBCrosstrackError = GetField(body, f, 1, kFieldSize) ? ToDouble(f) : 0;
    m_cRMBDirectionToSteer = GetField(body, f, 2, kFieldSize) ? f[0] : '?';
    if (GetField(body, m_lpszRMBOriginWaypoint, 3, sizeof m_lpszRMBOriginWaypoint) == 0)
        m_lpszRMBOriginWaypoint[0] = '\0';
    if (GetField(body, m_lpszRMBDestWaypoint, 4, sizeof m_lpszRMBDestWaypoint) == 0) m_lpszRMBDestWaypoint[0] = '\0';
    if (GetField(body, f, 5, kFieldSize)) {
        m_dRMBDestLatitude = Coordinate(f, 2);
        if (GetField(body, f, 6, kFieldSize) && f[0] == 'S') m_dRMBDestLatitude = -m_dRMBDestLatitude;
    }
    if (GetField(body, f, 7, kFieldSize)) {
        m_dRMBDestLongitude = Coordinate(f, 3);
        if (GetField(body, f, 8, kFieldSize) && f[0] == 'W') m_dRMBDestLongitude = -m_dRMBDestLongitude;
    }
    m_dRMBRangeToDest = GetField(body, f, 9, kFieldSize) ? ToDouble(f) : 0;
    m_dRMBBearingToDest = GetField(body, f, 10, kFieldSize) ? ToDouble(f) : 0;
    m_dRMBDestClosingVelocity = GetField(body, f, 11, kFieldSize) ? ToDouble(f) : 0;
    m_cRMBArrivalStatus = GetField(body, f, 12, kFieldSize) ? f[0] : 'V';
    ++m_dwRMBCount;
}

void CNmeaParser::ParseRMC(const char* body) {
    char f[kFieldSize];
    if (GetField(body, f, 0, kFieldSize)) {
        m_btRMCHour = static_cast<std::uint8_t>(LeadingNumber(f, 2));
        m_btRMCMinute = static_cast<std::uint8_t>(LeadingNumber(Skip(f, 2), 2));
        m_btRMCSecond = static_cast<std::uint8_t>(LeadingNumber(Skip(f, 4), 2));
    }
    m_cRMCDataValid = GetField(body, f, 1, kFieldSize) ? f[0] : 'V';
    if (GetField(body, f, 2, kFieldSize)) {
        m_dRMCLatitude = Coordinate(f, 2);
        if (GetField(body, f, 3, kFieldSize) && f[0] == 'S') m_dRMCLatitude = -m_dRMCLatitude;
    }
    if (GetField(body, f, 4, kFieldSize)) {
        m_dRMCLongitude = Coordinate(f, 3);
        if (GetField(body, f, 5, kFieldSize) && f[0] == 'W') m_dRMCLongitude = -m_dRMCLongitude;
    }
    m_dRMCGroundSpeed = GetField(body, f, 6, kFieldSize) ? ToDouble(f) : 0;
    m_dRMCCourse = GetField(body, f, 7, kFieldSize) ? ToDouble(f) : 0;
    if (GetField(body, f, 8, kFieldSize)) {
        m_btRMCDay = static_cast<std::uint8_t>(LeadingNumber(f, 2));
        m_btRMCMonth = static_cast<std::uint8_t>(LeadingNumber(Skip(f, 2), 2));
        m_wRMCYear = static_cast<std::uint16_t>(2000 + LeadingNumber(Skip(f, 4), 2));
    }
    if (GetField(body, f, 9, kFieldSize)) {
        m_dRMCMagVar = ToDouble(f);
        if (GetField(body, f, 10, kFieldSize) && f[0] == 'W') m_dRMCMagVar = -m_dRMCMagVar;
    } else {
        m_dRMCMagVar = 0;
    }
    ++m_dwRMCCount;
}

void CNmeaParser::ParseZDA(const char* body) {
    char f[kFieldSize];
    if (GetField(body, f, 0, kFieldSize)) {
        m_btZDAHour = static_cast<std::uint8_t>(LeadingNumber(f, 2));
        m_btZDAMinute = static_cast<std::uint8_t>(LeadingNumber(Skip(f, 2), 2));
        m_btZDASecond = static_cast<std::uint8_t>(LeadingNumber(Skip(f, 4), 2));
    }
    m_btZDADay = GetField(body, f, 1, kFieldSize) ? static_cast<std::uint8_t>(ToLong(f)) : 1;
    m_btZDAMonth = GetField(body, f, 2, kFieldSize) ? static_cast<std::uint8_t>(ToLong(f)) : 1;
    m_wZDAYear = GetField(body, f, 3, kFieldSize) ? static_cast<std::uint16_t>(ToLong(f)) : 1;
    m_nZDALocalZoneHour = GetField(body, f, 4, kFieldSize) ? static_cast<std::int8_t>(ToLong(f)) : 0;
    m_nZDALocalZoneMinute = GetField(body, f, 5, kFieldSize) ? static_cast<std::int8_t>(ToLong(f)) : 0;
    ++m_dwZDACount;
}
