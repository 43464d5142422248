// CLaunGpsFunction: the launcher's GPS port policy, record publication and clock setting.
#include "launcher/gps/gps_function.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/version.h"
#include "platform/core/wstr.h"
#include "platform/registry/registry.h"

namespace {

constexpr const char16_t* kVantelricKey = u"Software\\Vantelric";

// A double as f32, kept inside the float range (NaN becomes 0).
float ToF32(double v) {
    // NaN is tested first because it fails both range comparisons and would reach the cast.
    // Infinities are clamped to plus or minus FLT_MAX.
    if (std::isnan(v)) return 0.0f;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

// Degrees as hundredths of arc seconds, whole degrees, minutes and seconds each truncated.
LONG ToArcSeconds100(double degrees) {
    // Truncation goes toward zero, so a negative angle gives negative parts and mirrors the
    // positive one. 37.53125 gives 37 degrees, 31 minutes and 52 seconds (52.5 cut), so 100 *
    // (133200 + 1860 + 52) = 13511200.
    double d = std::trunc(degrees);
    double minutes = (degrees - d) * 60.0;
    double m = std::trunc(minutes);
    double s = std::trunc((minutes - m) * 60.0);
    return static_cast<LONG>(100 * (static_cast<LONG>(d) * 3600 + static_cast<LONG>(m) * 60 + static_cast<LONG>(s)));
}

std::int32_t I32At(const unsigned char* p, std::size_t offset) {
    // The bytes are joined lowest first, so the offset needs no alignment: 01 02 00 00 gives 513.
    // Each byte is widened to unsigned before its shift, which keeps the top byte out of the sign
    // bit of an int.
    std::uint32_t v = static_cast<std::uint32_t>(p[offset]) | static_cast<std::uint32_t>(p[offset + 1]) << 8 |
                      static_cast<std::uint32_t>(p[offset + 2]) << 16 | static_cast<std::uint32_t>(p[offset + 3]) << 24;
    return static_cast<std::int32_t>(v);
}

bool IsDateText(const std::u16string& s) {
    // Only the shape is checked, eight ASCII digits; month and day ranges are not.
    if (s.size() != 8) return false;
    for (char16_t c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

CLaunGpsFunction::CLaunGpsFunction(ILaunGpsHost* host) : m_pHost(host) {}

CLaunGpsFunction::~CLaunGpsFunction() {
    // ClosePort waits for the reader thread to end, so no more notices are posted once the rest is
    // torn down.
    m_cGpsPort.ClosePort();
    CloseGpsSharedMem();
    if (m_hGpsMutex) CloseHandle(m_hGpsMutex);
}

// ---- the port ----

int CLaunGpsFunction::ConnectGPSPort(IGpsReceivedSink* frame, BOOL force, int port, int rate) {
    // Taking a port that is already held only restarts the timer and the log thread. It returns 0,
    // as a failure does; 1 means that this call opened the port, so callers that need the state
    // use HoldsGpsPort.
    if (m_bGpsPortHeld) {
        m_pHost->SetFrameTimer(TIMER_POLL_LATILONGITUDE, 1000);
        m_pHost->ResumeGpsLogThread();
        return 0;
    }
    if (!force && (m_pHost->CheckProgStatus(0) || m_pHost->CheckProgStatus(1))) return 0;
    // The reset comes before Open because Open starts the reader thread, which posts to the owner
    // set here.
    ResetGpsState(frame);
    DWORD err = m_cGpsPort.Open(port);
    if (err == 0) {
        m_nGpsPort = port;
        m_nGpsRate = rate;
        m_bGpsPortHeld = true;
        m_pHost->SetFrameTimer(TIMER_POLL_LATILONGITUDE, 1000);
        m_pHost->ResumeGpsLogThread();
        return 1;
    }
    RETAILMSG(1, (u"[LaunFunction] GPS port COM%d open failed (%u)\r\n", port, err));
    m_bGpsPortHeld = false;
    return 0;
}

BOOL CLaunGpsFunction::DisconnectGPSPort(BOOL force) {
    if (!force) {
        DWORD contivo = m_pHost->ContivoOnOff();
        // Without force the port stays open while something still needs it: a running GPS program,
        // a clock not yet marked valid, or a feature that is switched on. IsValidTime may write
        // the registry, and it is reached only when neither program runs.
        bool keep = m_pHost->CheckProgStatus(0) || m_pHost->CheckProgStatus(1) || !IsValidTime() ||
                    m_pHost->UseAutoVolume() != 0 || contivo == 1 ||
                    (m_pHost->IsTdmbRunning() && m_pHost->UseAutoScan() != 0);
        if (keep) {
            // The port stays held here, but with a setting of 0 the position timer is stopped. The
            // log thread is left as it is.
            if (contivo == 0) m_pHost->KillFrameTimer(TIMER_POLL_LATILONGITUDE);
            return 0;
        }
    }
    BOOL result = 0;
    if (m_bGpsPortHeld) {
        result = m_cGpsPort.ClosePort();
        if (result) m_bGpsPortHeld = false;
    }
    // The timer and the log thread are stopped even when no port was held, in which case the
    // result is 0.
    m_pHost->KillFrameTimer(TIMER_POLL_LATILONGITUDE);
    m_pHost->SuspendGpsLogThread();
    return result;
}

void CLaunGpsFunction::ResetGpsState(IGpsReceivedSink* frame) {
    m_nGpsPort = 0;
    m_nGpsRate = 0;
    // A new connection gets its full number of clock tries. m_bClockSet and m_bFirstValidFix are
    // not reset, so a clock already set and a first fix already seen survive a reconnect.
    m_nClockTries = 0;
    LoadReferenceDate();
    m_pFrame = frame;
    m_cGpsPort.SetOwner(frame);
}

bool CLaunGpsFunction::IsValidTime() {
    DWORD user = wce::reg::GetDword(HKEY_CURRENT_USER, kVantelricKey, u"ValidTime", 0);
    DWORD machine = wce::reg::GetDword(HKEY_LOCAL_MACHINE, kVantelricKey, u"ValidTime", 0);
    // A non-zero value in either hive is enough. The second read uses 1 as its default to tell the
    // cases apart: a missing value reads as 1 and is written, a stored 0 reads as 0 and is left.
    if (user == 0 && machine == 0) {
        // The mark is written where it is missing; a 0 already stored is not written again (the
        // clock's tick asks every second until the first fix, and each write is flushed).
        if (wce::reg::GetDword(HKEY_LOCAL_MACHINE, kVantelricKey, u"ValidTime", 1) != 0)
            wce::reg::SetDword(HKEY_LOCAL_MACHINE, kVantelricKey, u"ValidTime", 0);
        return false;
    }
    return true;
}

// ---- publication ----

SYSTEMTIME CLaunGpsFunction::RmcTime() const {
    SYSTEMTIME st{};
    st.wYear = m_cNmeaParser.m_wRMCYear;
    st.wMonth = m_cNmeaParser.m_btRMCMonth;
    st.wDay = m_cNmeaParser.m_btRMCDay;
    st.wHour = m_cNmeaParser.m_btRMCHour;
    st.wMinute = m_cNmeaParser.m_btRMCMinute;
    st.wSecond = m_cNmeaParser.m_btRMCSecond;
    st.wMilliseconds = 0;
    // SetSystemTime ignores the day of the week, so it need not be worked out.
    st.wDayOfWeek = 0;
    return st;
}

void CLaunGpsFunction::OnGpsReceived(WPARAM, LPARAM) {
    // Runs for each notice of the reader thread: empties the ring into the parser, tries to set
    // the clock, updates the broadcast position, then fills and publishes the shared record. A
    // notice still queued after the port was released stops here.
    if (!m_bGpsPortHeld) {
        RETAILMSG(1, (u"[LaunFunction] OnGpsReceived: GPS port not held\r\n"));
        return;
    }
    // Drain what the reader thread collected.
    int count = m_cGpsPort.GetCount();
    std::vector<unsigned char> bytes;
    // The count is taken once, so bytes that arrive during the loop cannot prolong it. Popping
    // from a full ring also wakes the waiting reader.
    bytes.reserve(static_cast<std::size_t>(count));
    unsigned char b;
    for (int i = 0; i < count && m_cGpsPort.Pop(&b); ++i) bytes.push_back(b);
    m_cNmeaParser.ParseBytes(bytes.data(), bytes.size());

    const CNmeaParser& p = m_cNmeaParser;
    if (!m_bClockSet) {
        // A rejected date uses up one try, and after kMaxClockTries this path stays shut until
        // ResetGpsState.
        if (m_nClockTries < kMaxClockTries) {
            SYSTEMTIME st = RmcTime();
            char rmcDate[16];
            std::snprintf(rmcDate, sizeof rmcDate, "%04d%02d%02d", p.m_wRMCYear, p.m_btRMCMonth, p.m_btRMCDay);
            int cmp = CompareDateText(m_szReferenceDate, rmcDate);
            // The GPS date must not lie before the reference date: with reference 20150301, an RMC
            // date of 20160704 compares as 2 and is taken, while 20140101 compares as 1 and is
            // refused. The default 99991231 refuses every earlier date.
            if (cmp == 0 || cmp == 2) {
                SetSystemTime(&st);
                RETAILMSG(1, (u"[LaunFunction] clock set from RMC %04d-%02d-%02d %02d:%02d:%02d\r\n", st.wYear,
                              st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond));
                m_nClockTries = kMaxClockTries;
            } else {
                ++m_nClockTries;
            }
        }
        // Status A marks valid RMC data. This path does not depend on the tries or the reference
        // date, and it is the one that sets m_bClockSet, which ends the whole block for later
        // calls.
        if (p.m_cRMCDataValid == 'A') SetValidTime(RmcTime(), FALSE);
    }

    const bool fix3d = p.m_btGSAFixMode == 3;
    // A coordinate of exactly 0 counts as no position. With a 3-D fix but a zero or out-of-range
    // coordinate neither branch runs, so the last good position is kept; losing the 3-D fix clears
    // it.
    if (fix3d && p.m_dGGALatitude != 0 && p.m_dGGALongitude != 0 && std::fabs(p.m_dGGALatitude) <= 90.0 &&
        std::fabs(p.m_dGGALongitude) <= 180.0) {
        m_nLatitudeSeconds = ToArcSeconds100(p.m_dGGALatitude);
        m_nLongitudeSeconds = ToArcSeconds100(p.m_dGGALongitude);
    } else if (!fix3d) {
        m_nLatitudeSeconds = 0;
        m_nLongitudeSeconds = 0;
    }

    GpsDataToMem& r = m_strGpsDataToMEM;
    r.present = 1;
    r.latitude = ToF32(p.m_dGGALatitude);
    // The hemisphere flags come from the signs of the RMC coordinates, while the coordinates
    // themselves come from GGA. Zero counts as north or east.
    r.south = p.m_dRMCLatitude < 0 ? 1 : 0;
    r.west = p.m_dRMCLongitude < 0 ? 1 : 0;
    r.reserved[0] = r.reserved[1] = 0;
    r.longitude = ToF32(p.m_dGGALongitude);
    r.course = ToF32(p.m_dRMCCourse);
    // RMC gives speed in knots; 1.852 turns it into km/h, so 10 knots becomes 18.52.
    r.speed = ToF32(p.m_dRMCGroundSpeed * 1.852);
    // Packed as decimal yyyymmdd: 2016, 7 and 4 give 20160704.
    r.date = static_cast<std::uint32_t>(p.m_wRMCYear) * 10000u + p.m_btRMCMonth * 100u + p.m_btRMCDay;

    // Until the first valid fix, the record is valid only if the system clock, read as UTC, agrees
    // with the RMC date, hour and minute and the fix is 3-D. After one match the fix mode alone
    // decides.
    if (!m_bFirstValidFix) {
        SYSTEMTIME now;
        GetSystemTime(&now);
        std::uint32_t clockDate = now.wYear * 10000u + now.wMonth * 100u + now.wDay;
        bool match = clockDate == r.date && now.wHour * 100 + now.wMinute == p.m_btRMCHour * 100 + p.m_btRMCMinute &&
                     fix3d;
        r.valid = match ? 1 : 0;
        if (match) m_bFirstValidFix = true;
    } else {
        r.valid = fix3d ? 1 : 0;
    }
    WriteGpsDataToMem();
}

BOOL CLaunGpsFunction::SetNaviGpsData(const void* record, DWORD size) {
    // The last field read starts at offset 44 and takes 4 bytes, hence the minimum of 48.
    if (!record || size < 48) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* f = static_cast<const unsigned char*>(record);
    const std::int32_t longitude = I32At(f, 20), latitude = I32At(f, 24), speed = I32At(f, 28),
                       course = I32At(f, 32), fix = I32At(f, 36), date = I32At(f, 40), time = I32At(f, 44);
    GpsDataToMem& r = m_strGpsDataToMEM;
    // This is the same record that OnGpsReceived fills, so the two sources overwrite each other.
    // It is cleared first so that nothing from the other source remains.
    r = GpsDataToMem{};
    r.present = 1;
    r.south = latitude < 0 ? 1 : 0;
    r.west = longitude < 0 ? 1 : 0;
    r.course = static_cast<float>(course);
    r.speed = static_cast<float>(speed);
    r.date = static_cast<std::uint32_t>(date);
    if (!m_bFirstValidFix) {
        SYSTEMTIME now;
        // The record's date and time are compared with local time here, not with UTC as in
        // OnGpsReceived. The time is in seconds of the day: 50700 gives 14 * 100 + 300 / 60 =
        // 1405. Both paths share m_bFirstValidFix, so a match in one also ends the clock check in
        // the other.
        GetLocalTime(&now);
        std::int64_t localDate = now.wYear * 10000 + now.wMonth * 100 + now.wDay;
        bool match = localDate == date && now.wHour * 100 + now.wMinute == (time / 3600) * 100 + (time % 3600) / 60 &&
                     fix >= 1;
        r.valid = match ? 1 : 0;
        if (match) m_bFirstValidFix = true;
    } else {
        r.valid = fix >= 1 ? 1 : 0;
    }
    // Mode 2 reads hundredths of arc seconds, so 13500000 becomes 37.5 degrees. The sign is kept
    // beside the south and west flags.
    r.latitude = ToDegrees(latitude, 2);
    r.longitude = ToDegrees(longitude, 2);
    WriteGpsDataToMem();
    return TRUE;
}

void CLaunGpsFunction::WriteGpsDataToMem() {
    // A reader that keeps the mutex (a hung program) must not hold the frame's thread: after the
    // bounded wait this publication is skipped, and the mutex, which is not ours, is not released.
    DWORD wait = WAIT_OBJECT_0;
    if (!m_hGpsMutex) {
        // TRUE asks for ownership at creation, but it is granted only if the mutex is new. If
        // another process made it first, the call just opens it, and it must be waited for like
        // any later publication.
        m_hGpsMutex = CreateMutexW(nullptr, TRUE, GPSDATA_SHAREDMEM_MUTEX);
        if (m_hGpsMutex && GetLastError() == ERROR_ALREADY_EXISTS) wait = WaitForSingleObject(m_hGpsMutex, m_dwMutexWaitMs);
    } else {
        wait = WaitForSingleObject(m_hGpsMutex, m_dwMutexWaitMs);
    }
    // An abandoned mutex also belongs to this thread, so it counts as success; the whole record is
    // rewritten below, which replaces anything half written.
    if (m_hGpsMutex && wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        RETAILMSG(1, (u"[LaunFunction] GPSDATA_SHAREDMEM_MUTEX not had within %u ms (%u); record not published\r\n",
                      m_dwMutexWaitMs, wait));
        return;
    }
    // The mapping is made on first use, and a failed attempt is repeated at the next publication.
    if (!m_pGpsView) CreateGpsSharedMem();
    if (m_pGpsView) {
        std::memcpy(m_pGpsView, &m_strGpsDataToMEM, sizeof m_strGpsDataToMEM);
        m_fLastLongitude = m_strGpsDataToMEM.longitude;
        m_fLastLatitude = m_strGpsDataToMEM.latitude;
    }
    if (m_hGpsMutex) ReleaseMutex(m_hGpsMutex);

    // The black box is served after the mutex is released, so that a slow link does not keep
    // readers waiting. It gets the record even when there is no view.
    m_pHost->SendGpsToBlackBox(m_strGpsDataToMEM);
    // The clock is offered with each valid record until one send succeeds, then not again.
    if (m_strGpsDataToMEM.valid && !m_bBlackBoxClockSent) m_bBlackBoxClockSent = m_pHost->SendClockToBlackBox();
}

BOOL CLaunGpsFunction::CreateGpsSharedMem() {
    // INVALID_HANDLE_VALUE asks for memory not backed by a file. Call this only while no mapping
    // is held, since the handle is overwritten.
    m_hGpsMapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kGpsDataToMemSize, GPSDATA_SHAREDMEM);
    if (!m_hGpsMapping) {
        RETAILMSG(1, (u"[LaunFunction] CreateFileMapping GPSDATA_SHAREDMEM failed (%u)\r\n", GetLastError()));
        return FALSE;
    }
    // An existing mapping is not an error: the handle then refers to the one other programs
    // already use.
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        RETAILMSG(1, (u"[LaunFunction] GPSDATA_SHAREDMEM already exists\r\n"));
    m_pGpsView = MapViewOfFile(m_hGpsMapping, FILE_MAP_ALL_ACCESS, 0, 0, kGpsDataToMemSize);
    if (!m_pGpsView) {
        RETAILMSG(1, (u"[LaunFunction] MapViewOfFile GPSDATA_SHAREDMEM failed (%u)\r\n", GetLastError()));
        // The handle is dropped so that handle and view are either both set or both null, and a
        // later call starts afresh.
        CloseHandle(m_hGpsMapping);
        m_hGpsMapping = nullptr;
        return FALSE;
    }
    return TRUE;
}

void CLaunGpsFunction::CloseGpsSharedMem() {
    if (m_pGpsView) UnmapViewOfFile(m_pGpsView);
    // Nulling both members lets this be called twice, and makes the next publication map the
    // memory again.
    m_pGpsView = nullptr;
    if (m_hGpsMapping) CloseHandle(m_hGpsMapping);
    m_hGpsMapping = nullptr;
}

// ---- clock ----

float CLaunGpsFunction::ToDegrees(LONG value, int mode) {
    // The mode picks the unit: tenths, hundredths, thousandths or ten-thousandths of an arc
    // second, each divisor being 3600 times the units per second. Other modes give 0.
    switch (mode) {
    case 1: return static_cast<float>(value / 36000.0);
    case 2: return static_cast<float>(value / 360000.0);
    case 3: return static_cast<float>(value / 3600000.0);
    case 4: return static_cast<float>(value / 36000000.0);
    default: return 0.0f;
    }
}

int CLaunGpsFunction::CompareDateText(const char* a, const char* b) {
    // Dates written yyyymmdd sort as numbers in calendar order. NULL or text without leading
    // digits counts as 0, the earliest date.
    long long x = std::atoll(a ? a : "0"), y = std::atoll(b ? b : "0");
    if (y < x) return 1;
    if (y > x) return 2;
    return 0;
}

std::u16string CLaunGpsFunction::GetVersionComments(LPCWSTR exePath) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(exePath, &handle);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(exePath, handle, size, block.data())) return {};
    char16_t key[64];
    void* value = nullptr;
    UINT len = 0;
    if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &len) && value && len >= 4) {
        DWORD translation;
        std::memcpy(&translation, value, 4);
        // The low word is the language and the high word the code page: 0x04B00409 gives 040904b0,
        // the same block the fallback names.
        wsprintfW(key, u"\\StringFileInfo\\%04x%04x\\Comments", translation & 0xFFFF, translation >> 16);
    } else {
        wsprintfW(key, u"\\StringFileInfo\\040904b0\\Comments");
    }
    value = nullptr;
    len = 0;
    if (!VerQueryValueW(block.data(), key, &value, &len) || !value || len == 0) return {};
    const auto* s = static_cast<const char16_t*>(value);
    // The length may include the terminating zero, which is cut off. The text is copied because
    // the value points into the local block.
    return std::u16string(s, s[len - 1] == 0 ? len - 1 : len);
}

void CLaunGpsFunction::LoadReferenceDate() {
    // The far-future date is set first, so that any failure below leaves a reference which
    // ordinary GPS dates cannot reach.
    std::strcpy(m_szReferenceDate, "99991231");
    char16_t self[MAX_PATH] = {};
    std::u16string comments;
    if (GetModuleFileNameW(nullptr, self, MAX_PATH)) comments = GetVersionComments(self);
    // A program that carries no version strings (a harness, a test) reads the installed launcher's.
    if (comments.empty()) comments = GetVersionComments(kLauncherPath);
    if (IsDateText(comments)) {
        for (int i = 0; i < 8; ++i) m_szReferenceDate[i] = static_cast<char>(comments[i]);
        m_szReferenceDate[8] = '\0';
    } else if (!comments.empty()) {
        RETAILMSG(1, (u"[LaunFunction] version Comments is not a yyyymmdd date; reference date stays 99991231\r\n"));
    }
}

BOOL CLaunGpsFunction::SetValidTime(const SYSTEMTIME& time, BOOL doNotSet) {
    if (!doNotSet)
        SetSystemTime(&time);
    else
        RETAILMSG(1, (u"[LaunFunction] SetValidTime %04d-%02d-%02d %02d:%02d:%02d (not set)\r\n", time.wYear,
                      time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond));
    // With doNotSet the system clock is left alone, but the registry values and m_bClockSet are
    // still written, so the clock counts as set either way.
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kVantelricKey, u"ValidTime", 1);
    SYSTEMTIME local;
    GetLocalTime(&local);
    // From the lowest bit up: 6 bits of seconds, 6 of minutes, 5 of hours, 5 of days, 4 of months,
    // then years since 2000. 2016-07-04 14:05:30 packs to 1103683934. Local time is read after the
    // clock was set, so it shows the new time.
    DWORD packed = ((((((static_cast<DWORD>(local.wYear - 2000) * 16 + local.wMonth) * 32 + local.wDay) * 32 +
                       local.wHour) * 64 + local.wMinute) * 64) + local.wSecond);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kVantelricKey, u"GPS_DateTime", packed);
    m_bClockSet = true;
    return 1;
}

bool CLaunGpsFunction::GetGpsPosition(LONG* longitudeSeconds, LONG* latitudeSeconds) const {
    // Either pointer may be NULL. The values are written even when the result is false.
    if (longitudeSeconds) *longitudeSeconds = m_nLongitudeSeconds;
    if (latitudeSeconds) *latitudeSeconds = m_nLatitudeSeconds;
    return m_cNmeaParser.m_btGSAFixMode == 3;
}
