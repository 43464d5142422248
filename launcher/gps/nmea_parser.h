// The launcher's NMEA 0183 parser: a byte-at-a-time framer with checksum test and the latest values
// of the GP talker's GGA, GSA, GSV, RMB, RMC and ZDA sentences. A body is split into its fields while
// it is framed (one pass with the checksum), so each sentence parser reads its fields without rescans.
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
    static constexpr int kMaxFields = 19;    // the sentence parsers read fields 0 to 18 at most

    enum State { WaitDollar = 0, Address = 1, Data = 2, Checksum1 = 3, Checksum2 = 4 };

    CNmeaParser() { Reset(); }
    void Reset();

    // Runs the bytes through the framing state machine, as ProcessByte on each in turn would; returns 1.
    int ParseBytes(const unsigned char* bytes, std::size_t count);
    void ProcessByte(unsigned char b) { ParseBytes(&b, 1); }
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
    // Where the body's first commas are (at most kMaxFields), where its first NUL is (0xFFFF: none) and,
    // once terminated, where the text its fields are read from ends (the first NUL or the terminator).
    std::uint8_t m_nCommas;
    std::uint8_t m_btCommaAt[kMaxFields];
    std::uint16_t m_wNulAt;
    std::uint16_t m_wBodyEnd;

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

private:
    // A body's first kMaxFields fields: field n runs from after comma n - 1 (or the start) to comma n
    // (or the end); fields past `commas` are absent.
    struct Fields {
        const char* body;
        int commas;                      // commas before the end, at most kMaxFields
        int end;
        int comma[kMaxFields];
    };
    // A field's text as GetField with a buffer of `size` would copy it; n 0 for an absent or empty field.
    struct Text {
        const char* p;
        int n;
    };
    static Fields Split(const char* body);
    static Text Field(const Fields& f, int n, int size = kFieldSize);

    enum Kind { kOther, kGGA, kGSA, kGSV, kRMB, kRMC, kZDA };
    static Kind KindOf(const char* address);

    void StartSentence();
    // State Address: stores and sums address bytes up to the byte that ends the state; returns where
    // it stopped.
    const unsigned char* ScanAddress(const unsigned char* p, const unsigned char* end);
    // State Data: stores, sums and splits body bytes up to the byte that ends the state; returns
    // where it stopped.
    const unsigned char* ScanBody(const unsigned char* p, const unsigned char* end);
    // The framed sentence in m_szAddress and m_szData, its checksum passed or not needed.
    void CompleteSentence();
    void Dispatch(Kind kind, const Fields& f);
    void GGA(const Fields& f);
    void GSA(const Fields& f);
    void GSV(const Fields& f);
    void RMB(const Fields& f);
    void RMC(const Fields& f);
    void ZDA(const Fields& f);
};
