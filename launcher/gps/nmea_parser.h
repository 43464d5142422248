// The launcher's NMEA 0183 parser: a byte-at-a-time framer with checksum test and the latest values
// of the GP talker's GGA, GSA, GSV, RMB, RMC and ZDA sentences.
#pragma once

#include <cstddef>
#include <cstdint>

struct NmeaSatellite {
    std::uint16_t prn;
    std::uint16_t snr;        // dB-Hz
    std::uint32_t used;       // 1 when the PRN is in the GSA solution
    std::uint16_t azimuth;    // degrees
    std::uint16_t elevation;  // degrees
};

class CNmeaParser {
public:
    static constexpr int kAddressSize = 8;   // at most 7 characters and the terminator
    static constexpr int kDataSize = 256;    // at most 255 characters and the terminator
    static constexpr int kFieldSize = 25;    // field buffer of the sentence parsers
    static constexpr int kSatSlots = 36;

    enum State { WaitDollar = 0, Address = 1, Data = 2, Checksum1 = 3, Checksum2 = 4 };

    CNmeaParser() { Reset(); }
    void Reset();

    // Feeds bytes to ProcessByte; returns 1.
    int ParseBytes(const unsigned char* bytes, std::size_t count);
    void ProcessByte(unsigned char b);
    void ProcessSentence(const char* address, const char* body);

    // Copies field n of body (fields counted from 0, separated by commas, ending at "*" or the end)
    // into buffer, at most size - 1 characters. 0 when the field is absent or empty.
    static int GetField(const char* body, char* buffer, int n, int size);
    int IsSatUsed(std::uint16_t prn) const;

    void ParseGGA(const char* body);
    void ParseGSA(const char* body);
    void ParseGSV(const char* body);
    void ParseRMB(const char* body);
    void ParseRMC(const char* body);
    void ParseZDA(const char* body);

    // ---- framing state ----
    int m_nState;
    std::uint8_t m_btChecksum;
    std::uint8_t m_btReceivedChecksum;
    bool m_bChecksumDigitBad;
    std::uint16_t m_wIndex;
    char m_szAddress[kAddressSize];
    char m_szData[kDataSize];
    std::uint32_t m_dwCommandCount;

    // ---- GGA ----
    std::uint8_t m_btGGAHour, m_btGGAMinute, m_btGGASecond;
    double m_dGGALatitude, m_dGGALongitude;
    std::uint8_t m_btGGAGPSQuality;
    std::uint8_t m_btGGANumOfSatsInUse;
    double m_dGGAHDOP;
    double m_dGGAAltitude;
    std::uint32_t m_dwGGACount;
    std::int32_t m_nGGAOldVSpeedSeconds;
    double m_dGGAOldVSpeedAlt;
    double m_dGGAVertSpeed;

    // ---- GSA ----
    char m_cGSAMode;
    std::uint8_t m_btGSAFixMode;
    std::uint16_t m_wGSASatsInSolution[12];
    double m_dGSAPDOP, m_dGSAHDOP, m_dGSAVDOP;
    std::uint32_t m_dwGSACount;

    // ---- GSV ----
    std::uint16_t m_wGSVTotalNumSatsInView;
    NmeaSatellite m_GSVSatInfo[kSatSlots];
    std::uint32_t m_dwGSVCount;

    // ---- RMB ----
    char m_cRMBDataStatus;
    double m_dRMBCrosstrackError;
    char m_cRMBDirectionToSteer;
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
    double m_dRMCMagVar;
    std::uint32_t m_dwRMCCount;

    // ---- ZDA ----
    std::uint8_t m_btZDAHour, m_btZDAMinute, m_btZDASecond;
    std::uint8_t m_btZDADay, m_btZDAMonth;
    std::uint16_t m_wZDAYear;
    std::int8_t m_nZDALocalZoneHour, m_nZDALocalZoneMinute;
    std::uint32_t m_dwZDACount;
};
