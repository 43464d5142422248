// CLaunFunction as a whole and its program services: the program entries and names, the conflict
// lists, the run-state census and the start checks, process and window look-ups, sounds and the
// system queries.
#include "launcher/LaunFunction.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/ipc/update_record.h"
#include "launcher/LauncherFrame.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sysinfo.h"
#include "platform/core/wstr.h"
#include "platform/devices/mmsystem.h"
#include "platform/devices/storage.h"
#include "platform/windowing/winuser.h"

// Members are built in declaration order, which matters at the end of the list: the GPS host gets
// this object, the GPS modules get the host, and the two interface pointers get the built-in
// implementations. These inner pointers are why the class cannot be copied. The program entries
// are only zeroed here; until LoadProgramTable runs, their paths, window names and memory needs
// are empty.
CLaunFunction::CLaunFunction()
    : m_pFrame(nullptr),
      m_Programs{},
      m_ConflictLists{},
      m_szSoundPath{},
      m_szOEMInfo{},
      m_szProgNameTopic{},
      m_szProgNameWith{},
      m_nRefusedRunning(-1),
      m_nRefusedRequested(-1),
      m_bTdmbStarted(FALSE),
      m_szRouteTablePath{},
      m_stCurTime{},
      m_bMute(FALSE),
      m_nUseAutoScan(0),
      m_nContivoOnOff(0),
      m_nLCDBKLChangeMode(0),
      m_bBatteryMode(FALSE),
      m_nBrightDecision(-1),
      m_pThreadAVSignal(nullptr),
      m_bAVSignalRunning(FALSE),
      m_bAVSignalExit(FALSE),
      m_hAVDetectEvent(nullptr),
      m_hAVSignalExitEvent(nullptr),
      m_hAfterRearCamEvent(nullptr),
      m_pThreadAVEvent(nullptr),
      m_bAVEventRunning(FALSE),
      m_bAVEventExit(FALSE),
      m_hSyncLockEvent(nullptr),
      m_hAVEventExitEvent(nullptr),
      m_bFirstCheckAVlSync(TRUE),
      m_pThreadTime(nullptr),
      m_bTimeRunning(FALSE),
      m_bTimeExit(FALSE),
      m_szClockText{},
      m_pThreadSpeedVolume(nullptr),
      m_bSpeedVolumeRunning(FALSE),
      m_bSpeedVolumeExit(FALSE),
      m_bAutoVolumeOff(TRUE),
      m_bSpeedVolumeHold(FALSE),
      m_nSpeed(0),
      m_nMinSpeed(60),
      m_nAutoVolumeLevel(-1),
      m_nLastSpeakerLevel(-1),
      m_nLastHeadsetLevel(-1),
      m_pThreadGPSLog(nullptr),
      m_bGPSLogRunning(FALSE),
      m_bGPSLogExit(FALSE),
      m_dwFirstSignalTick(0),
      m_dwTTFF(0),
      m_bTTFFRecorded(FALSE),
      m_bSignalLogWritten(FALSE),
      m_dwFirstFixTick(0),
      m_pThreadSDWatch(nullptr),
      m_hBBoxMutex(nullptr),
      m_nBBoxFailCount(0),
      m_bBBoxClockSent(FALSE),
      m_dwBBoxLastGpsTick(0),
      m_cGpsHost(this),
      m_cGps(&m_cGpsHost),
      m_cSystemIo(),
      m_cFrameSide(this),
      m_pSystemIo(&m_cSystemIo),
      m_pFrameSide(&m_cFrameSide) {
    GetUseDMBAutoChnSearch();
    LoadMultiList();
    LoadProgramNames();
}

// The body runs before any member is destroyed, so the threads are ended while the members still
// exist.
CLaunFunction::~CLaunFunction() {
    // The launcher's shutdown ends the threads and drops the links first (OnClose); what is left
    // when it did not run (a test, a failed start) is released here.
    EndWatchSpeedVolume();
    EndGPSLog();
    EndWatchAVSignal();
    EndWatchAVEvent();
    EndWatchSTime();
    DisconnectBlackBox();
}
namespace {

// Copies src into a fixed array, cut to fit and terminated.
template <std::size_t N>
void CopyText(WCHAR (&dst)[N], const WCHAR* src) {
    // The test i + 1 < N keeps one place for the terminator: a 20-character array takes at most 19
    // characters. A null src gives an empty string.
    std::size_t i = 0;
    for (; src && src[i] && i + 1 < N; ++i) dst[i] = src[i];
    dst[i] = 0;
}

// Both forms are stored ready-made because the Korean particle depends on the last sound of the
// name: 게임 takes 은 and 과, 비디오 takes 는 and 와.
struct ProgramName {
    const WCHAR* topic;
    const WCHAR* with;
};
// By program index; 16, 17, 19, 20 and 21 have no name.
constexpr ProgramName kProgramNames[kProgramEntries] = {
    {u"타르보는", u"타르보와"},
    {u"GPS는", u"GPS와"},
    {u"DMB는", u"DMB와"},
    {u"Infocask는", u"Infocask와"},
    {u"게임은", u"게임과"},
    {u"오디오는", u"오디오와"},
    {u"비디오는", u"비디오와"},
    {u"환경설정은", u"환경설정과"},
    {u"오도라인+는", u"오도라인+와"},
    {u"외부입력은", u"외부입력과"},
    {u"사진앨범은", u"사진앨범과"},
    {u"노래방은", u"노래방과"},
    {u"타르보제품매뉴얼은", u"타르보제품매뉴얼과"},
    {u"타르보3D매뉴얼은", u"타르보3D매뉴얼과"},
    {u"블랙박스 라이브뷰는", u"블랙박스 라이브뷰와"},
    {u"블랙박스 플레이어는", u"블랙박스 플레이어와"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {u"알기쉬운 자동차 상식은", u"알기쉬운 자동차 상식과"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
};

// A folder of that name does not count, and a failed look-up of whatever cause reads as no file.
bool FileExists(LPCWSTR path) {
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Case-insensitive search for an ASCII word in a path.
bool ContainsNoCase(LPCWSTR text, const char* word) {
    // Only the text is lowered, so word must be given in lower case.
    if (!text) return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (std::size_t i = 0; text[i]; ++i) {
        std::size_t j = 0;
        while (word[j] && text[i + j] && lower(text[i + j]) == static_cast<char16_t>(word[j])) ++j;
        // The whole word was matched from position i. When the text ends first, word[j] is still
        // set and the search goes on to fail.
        if (!word[j]) return true;
    }
    return false;
}

bool ValidEntry(int n) { return n >= 0 && n < kProgramEntries; }

// The window each census entry is found by, when it is not found by its process (entry 2 and 3 are
// handled apart).
LPCWSTR CensusWindow(int n, const LaunProgramEntry& e) {
    switch (n) {
    case PROG_PHOTINO: return e.szWindowName;
    case PROG_MANUAL_HW: return laun::kWndGuidebookHw;
    case PROG_MANUAL_SW: return laun::kWndGuidebookUser;
    case PROG_MANUAL_CAR: return laun::kWndGuidebookCar;
    case PROG_SYNCORIA: return laun::kWndSyncoria;
    // The content service's start page runs in a window titled as its table row.
    case PROG_CONTIVO_START: return e.szWindowName;
    // Null tells CountRunningPrograms to look for the entry in the process list instead.
    default: return nullptr;
    }
}

constexpr int kNaviGoneWaitMs = 1000;

}  // namespace

// Fills the entries from the constant table and resets their marks. Run it before any check, since
// the checks compare against the names, paths and memory figures copied here. A later call also
// drops the marks of the last census.
void CLaunFunction::LoadProgramTable() {
    for (int n = 0; n < kProgramEntries; ++n) {
        const ProgramRow& row = kProgramTable[n];
        LaunProgramEntry& e = m_Programs[n];
        e.nAppNumber = row.code;
        e.bOverlayUser = n == PROG_TELVISTO || n == PROG_MOVARA || n == PROG_CAMVISTA;
        CopyText(e.szPath, row.path);
        CopyText(e.szWindowName, row.windowName);
        // Built from the copied window name, so a title cut to 31 characters gives a process name
        // cut the same way. With ".exe" and the terminator that is at most 36 characters, which
        // fits the 40.
        wsprintfW(e.szProcessName, u"%s.exe", e.szWindowName);
        e.dwMemory = row.memory;
        e.nCode = row.code;
        e.nHomeIcon = row.homeIcon;
        e.bRunning = FALSE;
        e.bCanStart = TRUE;
        // The handle slots stay as they are: no start fills them (CloseProgramHandles).
    }
}

void CLaunFunction::LoadProgramNames() {
    for (int n = 0; n < kProgramEntries; ++n) {
        CopyText(m_szProgNameTopic[n], kProgramNames[n].topic);
        CopyText(m_szProgNameWith[n], kProgramNames[n].with);
    }
}

// The lists are cleared first and filled only after a complete read, so every early return leaves
// them empty and no program is refused for a conflict.
void CLaunFunction::LoadMultiList() {
    std::memset(m_ConflictLists, 0, sizeof m_ConflictLists);
    HANDLE h = CreateFileW(laun::kMultiListFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;  // no file: no conflicts
    // The file is a few hundred bytes; anything past 64 KB is not a conflict list.
    constexpr DWORD kMaxBytes = 64 * 1024;
    DWORD size = GetFileSize(h, nullptr);
    // GetFileSize reports failure as a DWORD value, so it is tested along with the limit before
    // the buffer is allocated.
    if (size == INVALID_FILE_SIZE || size > kMaxBytes) {
        RETAILMSG(1, (u"[LaunFunction] multilist.dat: %u bytes, not read\r\n", size));
        CloseHandle(h);
        return;
    }
    std::vector<char> text(size);
    DWORD read = 0;
    // An empty file skips ReadFile; read stays 0, equals size, and the parser gets zero bytes.
    BOOL ok = size == 0 || ReadFile(h, text.data(), size, &read, nullptr);
    CloseHandle(h);
    // A short read is dropped whole, because half a list would allow some conflicting programs and
    // refuse others.
    if (!ok || read != size) {
        RETAILMSG(1, (u"[LaunFunction] multilist.dat: read failed (%u)\r\n", GetLastError()));
        return;
    }
    int ignored = 0;
    int records = ParseMultiList(text.data(), text.size(), m_ConflictLists, &ignored);
    RETAILMSG(LaunVerboseLog(), (u"[LaunFunction] multilist.dat: %d records\r\n", records));
    if (ignored) RETAILMSG(1, (u"[LaunFunction] multilist.dat: %d tokens are no program and were left out\r\n", ignored));
}

void CLaunFunction::LoadSoundPaths() {
    wsprintfW(m_szSoundPath[0], u"%s%s", laun::kSoundFolder, laun::kSoundClick);
    wsprintfW(m_szSoundPath[1], u"%s%s", laun::kSoundFolder, laun::kSoundInfEnd);
}

// The size passed is in bytes: 130 characters make 260. The returned pointer is to the member, so
// the next call overwrites the text; after a failure it is empty.
LPCWSTR CLaunFunction::GetOEMInfo() {
    if (!SystemParametersInfoW(SPI_GETOEMINFO, sizeof m_szOEMInfo, m_szOEMInfo, 0)) {
        RETAILMSG(1, (u"[LaunFunction] SPI_GETOEMINFO failed (%u)\r\n", GetLastError()));
        m_szOEMInfo[0] = 0;
    }
    return m_szOEMInfo;
}

BOOL CLaunFunction::IsProgramRunning(int n) const { return ValidEntry(n) && m_Programs[n].bRunning ? TRUE : FALSE; }

// Asks the system at the time of the call and neither reads nor changes bRunning, so it can differ
// from the last census.
int CLaunFunction::CheckProgStatus(int n) {
    if (!ValidEntry(n)) return 0;  // no record: not running
    const LaunProgramEntry& e = m_Programs[n];
    // These two are recognised by their window title alone, so for them the answer is never -1.
    if (n == PROG_TELVISTO || n == PROG_PHOTINO) return m_pSystemIo->WindowExists(e.szWindowName) ? 1 : 0;
    std::vector<std::u16string> names;
    if (!m_pSystemIo->RunningProcesses(&names)) return -1;
    for (const std::u16string& name : names)
        if (_wcsicmp(name.c_str(), e.szProcessName) == 0) return 1;
    return 0;
}

// Takes a new census: it rebuilds every bRunning mark, then counts them. UpdateLaunchability,
// IsProgramRunning and the conflict check in CheckExcutableApp depend on these marks and are only
// as fresh as the last call.
int CLaunFunction::CountRunningPrograms(BOOL byWindow) {
    std::vector<std::u16string> names;
    // If the process list cannot be taken, the entries known only by process count as not running;
    // those found by window are still marked.
    const bool haveList = m_pSystemIo->RunningProcesses(&names);
    auto processRuns = [&](const LaunProgramEntry& e) {
        for (const std::u16string& name : names)
            if (_wcsicmp(name.c_str(), e.szProcessName) == 0) return true;
        return false;
    };
    // The windows are listed once for the whole count (a tap waits for it), and matched as a
    // window search matches titles, whatever their case; without the list each title is asked for.
    std::vector<std::u16string> titles;
    const bool haveTitles = m_pSystemIo->TopLevelTitles(&titles);
    auto windowExists = [&](LPCWSTR title) {
        if (!haveTitles) return m_pSystemIo->WindowExists(title);
        for (const std::u16string& t : titles)
            if (_wcsicmp(t.c_str(), title) == 0) return true;
        return false;
    };
    // All marks are cleared before the loop, not entry by entry inside it, because the program
    // box's turn may set the mark of the games' entry.
    for (LaunProgramEntry& e : m_Programs) e.bRunning = FALSE;
    for (int n = 0; n < kProgramEntries; ++n) {
        LaunProgramEntry& e = m_Programs[n];
        bool runs = false;
        if (n == PROG_INFOCASK) {
            // In the program box's place the games' window is looked for; the box is never counted.
            if (windowExists(laun::kWndGamedeck)) m_Programs[PROG_GAMEDECK].bRunning = TRUE;
            continue;
        }
        // With byWindow FALSE the started flag decides, whether or not the window is there.
        if (n == PROG_TELVISTO)
            runs = byWindow ? windowExists(e.szWindowName) : m_bTdmbStarted != FALSE;
        else if (LPCWSTR title = CensusWindow(n, e))
            runs = windowExists(title);
        else
            runs = haveList && processRuns(e);
        // Only ever sets the mark. Writing runs straight into it could wipe the games' mark
        // already set by their window.
        if (runs) e.bRunning = TRUE;
    }
    // Counted once per program however it was found (the games by window and by process alike).
    int count = 0;
    // The trip entry keeps its running mark but is left out of the number, so it does not use up
    // the limit in CheckExcutableApp.
    for (int n = 0; n < kProgramEntries; ++n)
        if (m_Programs[n].bRunning && n != PROG_TRIP) ++count;
    return count;
}

// Works from the marks of the last census, so call CountRunningPrograms first. Every entry starts
// as allowed, and the steps below only take permission away.
int CLaunFunction::UpdateLaunchability(int level) {
    for (LaunProgramEntry& e : m_Programs) e.bCanStart = TRUE;
    if (level >= 2) {
        // At this level nothing new may start, and conflicts and missing files are not looked at.
        for (LaunProgramEntry& e : m_Programs) e.bCanStart = e.bRunning;
        return 1;
    }
    for (int i = 0; i < kProgramEntries; ++i) {
        if (!m_Programs[i].bRunning) continue;
        // The list of a running program names those that may not start beside it: if entry 5 runs
        // and lists 6, entry 6 is barred. The reverse holds only if the list of 6 names 5.
        const ConflictList& l = m_ConflictLists[i];
        // Both the list length and each index are held below kProgramEntries, so a bad record
        // cannot write outside m_Programs.
        for (std::uint32_t k = 0; k < l.count && k < static_cast<std::uint32_t>(kProgramEntries); ++k)
            if (l.index[k] < static_cast<std::uint32_t>(kProgramEntries)) m_Programs[l.index[k]].bCanStart = FALSE;
    }
    for (int n : {PROG_TARVO, PROG_GPS, PROG_MANUAL_HW, PROG_MANUAL_SW, PROG_MANUAL_CAR})
        if (!FileExists(m_Programs[n].szPath)) m_Programs[n].bCanStart = FALSE;
    if (!FindDeviceFolder(laun::kCardFolder)) m_Programs[PROG_ODOLINEPLUS].bCanStart = FALSE;
    return 1;
}

// The first failing test gives the message code, so the order matters: program limit, memory,
// missing file or card, then conflicts. Apart from the invalid index, -1 means no objection, both
// for a program already running and for one free to start.
int CLaunFunction::CheckExcutableApp(int n) {
    if (!ValidEntry(n)) {
        RETAILMSG(1, (u"[LaunFunction] CheckExcutableApp: no program %d\r\n", n));
        return -1;
    }
    const int status = CheckProgStatus(n);
    if (status == 1) return -1;  // switch to it

    // Besides the count, this refreshes the running marks that the navigation test and the
    // conflict loop below use.
    int count = CountRunningPrograms(TRUE);
    if (n != PROG_TARVO && m_Programs[PROG_TARVO].bRunning) {
        // The navigation program may be on its way out: give it a second to take its window away.
        m_pSystemIo->Sleep(kNaviGoneWaitMs);
        if (!m_pSystemIo->WindowExists(m_Programs[PROG_TARVO].szWindowName)) {
            // Mark and count are corrected together: the count for the limit below, the mark so
            // that the conflict loop does not refuse on account of a program that has gone.
            m_Programs[PROG_TARVO].bRunning = FALSE;
            --count;
        }
    }
    // One other running program is accepted and two are not: a count of 1 passes, 2 returns 3. Two
    // of the manuals and the trip entry are exempt.
    if (count > 1 && n != PROG_MANUAL_HW && n != PROG_MANUAL_SW && n != PROG_TRIP) return 3;
    // When the process list could not be taken (status -1), the memory test is skipped and the
    // start is not refused for memory.
    if (status != -1 && !IsMemoryEnough(n)) return 2;

    switch (n) {
    case PROG_TARVO:
        // The navigation program is checked through the card rule, not just by its file: without a
        // card, only an "explorer" path can pass.
        if (!GetAppInSDExist(m_Programs[n].szPath)) return 10;
        break;
    case PROG_MOVARA:
        if (!FileExists(m_Programs[n].szPath)) return 14;
        break;
    case PROG_SONELLE:
        if (!FileExists(m_Programs[n].szPath)) return 13;
        break;
    case PROG_KARAOKE:
        if (!FileExists(m_Programs[n].szPath)) return 12;
        break;
    case PROG_MANUAL_HW:
        if (!FileExists(m_Programs[n].szPath)) return 15;
        break;
    case PROG_MANUAL_SW:
        if (!FileExists(m_Programs[n].szPath)) return 16;
        break;
    case PROG_ODOLINEPLUS:
        if (!FindDeviceFolder(laun::kCardFolder)) {
            // This refusal is the only one here that also plays the click.
            PlayLauncherSound(0);
            return 20;
        }
        break;
    default: break;
    }

    for (int i = 0; i < kProgramEntries; ++i) {
        if (!m_Programs[i].bRunning) continue;
        const ConflictList& l = m_ConflictLists[i];
        for (std::uint32_t k = 0; k < l.count && k < static_cast<std::uint32_t>(kProgramEntries); ++k)
            if (l.index[k] == static_cast<std::uint32_t>(n)) {
                // The other returns leave this pair untouched, so it belongs to code 191 alone.
                // With several conflicts, the running program with the lowest index is reported.
                m_nRefusedRunning = i;
                m_nRefusedRequested = n;
                return 191;
            }
    }
    return -1;
}

BOOL CLaunFunction::IsMemoryEnough(int n) {
    if (!ValidEntry(n)) return FALSE;
    // The comparison is strict: free memory exactly equal to the need is refused.
    return m_Programs[n].dwMemory < m_pSystemIo->AvailablePhysicalMemory();
}

BOOL CLaunFunction::GetAppInSDExist(LPCWSTR path) {
    if (!path) return FALSE;
    if (FindDeviceFolder(laun::kCardFolder)) return FileExists(path);
    return ContainsNoCase(path, "explorer") && FileExists(path);
}

// Walks the removable stores and the partitions of each until one is mounted at the folder. Each
// store and search handle is closed on the way, also when the match ends the walk early.
BOOL CLaunFunction::FindDeviceFolder(LPCWSTR folder) {
    if (!folder) return FALSE;
    STOREINFO si{};
    // The size field must be set before the call, as the store functions use it to check the
    // structure.
    si.cbSize = sizeof si;
    HANDLE find = FindFirstStore(&si);
    if (find == INVALID_HANDLE_VALUE) {
        RETAILMSG(1, (u"[LaunFunction] FindDeviceFolder: no store enumeration (%u)\r\n", GetLastError()));
        return FALSE;
    }
    BOOL found = FALSE;
    do {
        // In a do-while loop, continue jumps to the condition, so FindNextStore still moves on to
        // the next store.
        if (!(si.dwDeviceType & (STORAGE_DEVICE_TYPE_REMOVABLE_MEDIA | STORAGE_DEVICE_TYPE_REMOVABLE_DRIVE))) continue;
        HANDLE store = OpenStore(si.szDeviceName);
        if (store == INVALID_HANDLE_VALUE) continue;
        PARTINFO pi{};
        pi.cbSize = sizeof pi;
        HANDLE parts = FindFirstPartition(store, &pi);
        if (parts != INVALID_HANDLE_VALUE) {
            do {
                // The mount folder is kept as "\SDMMC"; the name is given without the backslash.
                const WCHAR* mount = pi.szVolumeName[0] == u'\\' ? pi.szVolumeName + 1 : pi.szVolumeName;
                // The leading backslash is dropped on both sides: "\SDMMC" and "SDMMC" match each
                // other, while "sdmmc" matches neither.
                const WCHAR* want = folder[0] == u'\\' ? folder + 1 : folder;
                if (wcscmp(mount, want) == 0) found = TRUE;
            } while (!found && FindNextPartition(parts, &pi));
            FindClosePartition(parts);
        }
        CloseHandle(store);
    } while (!found && FindNextStore(find, &si));
    FindCloseStore(find);
    return found;
}

BOOL CLaunFunction::IsUpdateFileOnCard() {
    // The file is opened, not just looked up, so an updater that cannot be read counts as absent.
    HANDLE h = CreateFileW(laun::kCardUpdater, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(h);
    // A package the update installed already (its card could not be cleaned) is no update.
    if (hu::ipc::CardPackageInstalled()) {
        NKDbgPrintfW(u"[LAUNCHER] the card's update package is installed already: not offered\r\n");
        return FALSE;
    }
    return TRUE;
}

BOOL CLaunFunction::GetTarvoDataPath() {
    // A path already loaded into the member goes before the default. If that file is missing, the
    // default is not tried.
    const WCHAR* path = m_szRouteTablePath[0] ? m_szRouteTablePath : laun::kRouteTableDefault;
    return FileExists(path) ? TRUE : FALSE;
}

void CLaunFunction::CloseProgramHandles() {
    for (LaunProgramEntry& e : m_Programs)
        for (HANDLE& h : e.hProcess)
            if (h) {
                CloseHandle(h);
                // Clearing the slot keeps a second call from closing the same handle again.
                h = nullptr;
            }
}

// Ends the first process whose name matches, whatever its case; further ones of that name keep
// running. Nothing to end counts as success, whereas KillWindowProcess returns FALSE when it finds
// no window.
BOOL CLaunFunction::KillProcess(LPCWSTR exeName) {
    if (!exeName) return FALSE;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE || snap == nullptr) return FALSE;
    PROCESSENTRY32W pe{};
    // Process32FirstW fails unless dwSize is set beforehand.
    pe.dwSize = sizeof pe;
    DWORD pid = 0;
    for (BOOL ok = Process32FirstW(snap, &pe); ok && !pid; ok = Process32NextW(snap, &pe)) {
        pe.szExeFile[MAX_PATH - 1] = 0;
        if (_wcsicmp(pe.szExeFile, exeName) == 0) pid = pe.th32ProcessID;
    }
    CloseToolhelp32Snapshot(snap);
    if (!pid) return TRUE;  // nothing of that name runs
    HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    if (!h) return FALSE;
    // The process is ended without a chance to save or clean up. TRUE means the request was
    // accepted; the process may take a moment longer to disappear.
    BOOL ok = TerminateProcess(h, 0);
    CloseHandle(h);
    return ok;
}

BOOL CLaunFunction::KillWindowProcess(LPCWSTR title) {
    HWND w = title ? FindWindowW(nullptr, title) : nullptr;
    if (!w) return FALSE;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    // The launcher's own windows are refused here, so a title it shares with the target cannot
    // make it end itself.
    if (!pid || pid == GetCurrentProcessId()) return FALSE;
    HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    if (!h) return FALSE;
    BOOL ok = TerminateProcess(h, 0);
    CloseHandle(h);
    return ok;
}

BOOL CLaunFunction::PlayLauncherSound(int sound) {
    if (sound != 0 && sound != 1) return FALSE;
    // The paths are formatted on first use, so LoadSoundPaths need not have been called before.
    if (!m_szSoundPath[sound][0]) LoadSoundPaths();
    if (!FileExists(m_szSoundPath[sound])) return FALSE;
    // The call returns while the sound is still playing, and SND_NODEFAULT keeps the system's
    // default sound from being played in its place.
    return PlaySoundW(m_szSoundPath[sound], nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
}

void CLaunFunction::CopyTpegData() {
    static constexpr const WCHAR* kFiles[2][2] = {
        {u"SDMMC\\tpmunhwa.bin", u"\\ResidentFlash\\tpmunhwa.bin"},
        {u"SDMMC\\tpkorbroadsys.bin", u"\\ResidentFlash\\tpkorbroadsys.bin"},
    };
    for (const auto& f : kFiles) {
        // A file that is not on the card is skipped and its resident copy stays; the two files are
        // handled independently.
        if (!FileExists(f[0])) continue;
        // The copy replaces the old file whole; the card's file goes only after a good copy.
        if (CopyFileW(f[0], f[1], FALSE)) {
            // If the delete fails, the new copy is kept, and the next call finds the card's file
            // again and repeats the copy.
            if (!DeleteFileW(f[0])) RETAILMSG(1, (u"[LaunFunction] cannot delete %s (%u)\r\n", f[0], GetLastError()));
        } else {
            RETAILMSG(1, (u"[LaunFunction] copy %s failed (%u)\r\n", f[0], GetLastError()));
        }
    }
}
