// The GPS part of the launcher's function manager: taking and releasing the GPS port, draining the
// port into the NMEA parser, publishing the shared GPS record and setting the device clock.
#pragma once

#include <cstdint>
#include <string>

#include "common/ipc/gps_record.h"
#include "launcher/gps/gps_port.h"
#include "launcher/gps/nmea_parser.h"
#include "platform/core/types.h"

// Broadcast each second by the frame's timer 16 while the fix is 3-D: wParam longitude seconds,
// lParam latitude seconds (hundredths of arc seconds).
// WM_LAUN_GPS_POSITION (1311) is in common/ipc/messages.h.
inline constexpr UINT TIMER_POLL_LATILONGITUDE = 16;
inline constexpr DWORD kNaviFixMagic = 201092;
inline constexpr DWORD kNaviFixRecordSize = 136;

// What the GPS module needs of the rest of the launcher. The frame, the program table, the settings
// getters, the watch threads and the black-box link implement these.
class ILaunGpsHost {
public:
    virtual ~ILaunGpsHost() = default;
    // Program table entry 0 (navigation) or 1 (outside GPS program) is running.
    virtual bool CheckProgStatus(int entry) = 0;
    virtual bool IsTdmbRunning() = 0;
    virtual DWORD UseAutoVolume() = 0;  // Software\Vantelric\Setting
    virtual DWORD ContivoOnOff() = 0;   // Software\Vantelric\Launcher
    virtual DWORD UseAutoScan() = 0;    // Software\Vantelric\Telvisto
    virtual void SetFrameTimer(UINT id, UINT ms) = 0;
    virtual void KillFrameTimer(UINT id) = 0;
    virtual void ResumeGpsLogThread() = 0;
    virtual void SuspendGpsLogThread() = 0;
    virtual void SendGpsToBlackBox(const GpsDataToMem& record) = 0;
    virtual bool SendClockToBlackBox() = 0;
};

class CLaunGpsFunction {
public:
    static constexpr int kMaxClockTries = 10;
    static constexpr const char16_t* kLauncherPath = u"\\ResidentFlash\\Launcher\\Launcher.exe";

    explicit CLaunGpsFunction(ILaunGpsHost* host);
    ~CLaunGpsFunction();
    CLaunGpsFunction(const CLaunGpsFunction&) = delete;
    CLaunGpsFunction& operator=(const CLaunGpsFunction&) = delete;

    // ---- the port ----
    int ConnectGPSPort(IGpsReceivedSink* frame, BOOL force, int port, int rate);
    BOOL DisconnectGPSPort(BOOL force);
    void ResetGpsState(IGpsReceivedSink* frame);
    // The ValidTime check: false (and HKLM ValidTime written 0) when neither HKCU nor HKLM
    // Software\Vantelric ValidTime is non-zero.
    bool IsValidTime();

    // ---- publication ----
    void OnGpsReceived(WPARAM wParam, LPARAM lParam);
    // The navigation program's 136-byte fix record; FALSE for a record too short to hold the fields.
    BOOL SetNaviGpsData(const void* record, DWORD size);
    // Publishes the record under GPSDATA_SHAREDMEM_MUTEX, waiting at most kMutexWaitMs for it; on a
    // time-out that publication (and its black-box feed) is skipped and the mutex is left alone.
    void WriteGpsDataToMem();
    static constexpr DWORD kMutexWaitMs = 10000;
    // Tests shorten the wait.
    void SetMutexWaitMs(DWORD ms) { m_dwMutexWaitMs = ms; }
    BOOL CreateGpsSharedMem();
    void CloseGpsSharedMem();

    // ---- clock ----
    static float ToDegrees(LONG value, int mode);
    static int CompareDateText(const char* a, const char* b);
    void LoadReferenceDate();
    // The "Comments" version string of the given program; empty when it cannot be read.
    static std::u16string GetVersionComments(LPCWSTR exePath);
    BOOL SetValidTime(const SYSTEMTIME& time, BOOL doNotSet);

    // Values for WM_LAUN_GPS_POSITION; false when the fix is not 3-D (nothing to broadcast).
    bool GetGpsPosition(LONG* longitudeSeconds, LONG* latitudeSeconds) const;

    CNmeaParser& Parser() { return m_cNmeaParser; }
    CGpsPort& Port() { return m_cGpsPort; }
    const GpsDataToMem& Record() const { return m_strGpsDataToMEM; }
    const char* ReferenceDate() const { return m_szReferenceDate; }
    bool HoldsGpsPort() const { return m_bGpsPortHeld; }
    bool ClockSet() const { return m_bClockSet; }
    int ClockTries() const { return m_nClockTries; }
    bool FirstValidFixSeen() const { return m_bFirstValidFix; }
    int GpsPortNumber() const { return m_nGpsPort; }
    int GpsPortRate() const { return m_nGpsRate; }
    IGpsReceivedSink* Frame() const { return m_pFrame; }
    // The longitude and latitude last copied into the shared record (for the GPS diagnostic records).
    float LastPublishedLongitude() const { return m_fLastLongitude; }
    float LastPublishedLatitude() const { return m_fLastLatitude; }

private:
    SYSTEMTIME RmcTime() const;

    ILaunGpsHost* m_pHost;
    CGpsPort m_cGpsPort;
    CNmeaParser m_cNmeaParser;
    int m_nGpsPort = 0;
    int m_nGpsRate = 0;
    bool m_bGpsPortHeld = false;
    IGpsReceivedSink* m_pFrame = nullptr;

    GpsDataToMem m_strGpsDataToMEM{};
    HANDLE m_hGpsMapping = nullptr;
    void* m_pGpsView = nullptr;
    HANDLE m_hGpsMutex = nullptr;
    DWORD m_dwMutexWaitMs = kMutexWaitMs;
    bool m_bFirstValidFix = false;
    int m_nClockTries = 0;
    bool m_bClockSet = false;
    char m_szReferenceDate[9] = "99991231";
    LONG m_nLatitudeSeconds = 0;
    LONG m_nLongitudeSeconds = 0;
    float m_fLastLongitude = 0;
    float m_fLastLatitude = 0;
    bool m_bBlackBoxClockSent = false;
};
