// CLaunFunction: the launcher's function manager (the frame's m_cFuncMgr). It owns the program
// entries and the rules about starting programs, the registry and device state, the watch threads,
// the black-box link and the GPS modules.
#pragma once

#include <atomic>

#include "common/ipc/gps_record.h"
#include "common/ipc/names.h"
#include "common/ui/RegHelpers.h"
#include "launcher/BBoxStream.h"
#include "launcher/LaunFunctionIo.h"
#include "launcher/LauncherDefs.h"
#include "launcher/MultiList.h"
#include "launcher/ProgramTable.h"
#include "launcher/gps/gps_function.h"
#include "platform/core/process.h"
#include "platform/core/types.h"
#include "platform/registry/registry.h"

class CLauncherFrame;
class CWinThread;

// One program of the program table as the function manager keeps it (rows 0-21).
struct LaunProgramEntry {
    int nAppNumber;               // the number it sends in WM_APP_STATE / WM_APP_ACTIVATE (its code)
    BOOL bOverlayUser;            // entries 2, 6 and 9 use the video overlay
    WCHAR szPath[MAX_PATH];
    WCHAR szWindowName[32];       // also the base of the process name
    WCHAR szProcessName[40];      // window name + ".exe"
    DWORD dwMemory;               // free physical memory needed, bytes
    int nCode;                    // program code
    int nHomeIcon;                // home icon, -1 none
    BOOL bRunning;                // set by CountRunningPrograms
    BOOL bCanStart;               // set by UpdateLaunchability
    HANDLE hProcess[2];           // never filled by a start; closed by CloseProgramHandles
};

class CLaunFunction {
public:
    CLaunFunction();
    ~CLaunFunction();
    CLaunFunction(const CLaunFunction&) = delete;
    CLaunFunction& operator=(const CLaunFunction&) = delete;

    // The frame the threads and the GPS chain report to (set by the frame's constructor).
    void SetFrame(CLauncherFrame* frame) { m_pFrame = frame; }
    CLauncherFrame* Frame() const { return m_pFrame; }
    // The ways to the drivers, processes and windows, and to the frame (LaunFunctionIo.h): the
    // real ones unless a test puts fakes in (null restores the real one). Set before the threads run.
    void SetSystemIo(ILaunSystemIo* io) { m_pSystemIo = io ? io : &m_cSystemIo; }
    void SetFrameSide(ILaunFrameSide* side) { m_pFrameSide = side ? side : &m_cFrameSide; }
    ILaunSystemIo* SystemIo() const { return m_pSystemIo; }
    ILaunFrameSide* FrameSide() const { return m_pFrameSide; }

    // ================= programs, processes, system information (LaunFunction.cpp) =================
    void LoadProgramTable();
    void LoadProgramNames();
    // Reads "multilist.dat" into the conflict lists (a missing file leaves them empty).
    void LoadMultiList();
    void LoadSoundPaths();
    // The system's OEM information text (SPI_GETOEMINFO, 260 bytes), kept in m_szOEMInfo.
    LPCWSTR GetOEMInfo();

    // 1 running, 0 not, -1 when the process list cannot be taken.
    int CheckProgStatus(int n);
    // Marks the running entries; the count, entry 16 not counted.
    int CountRunningPrograms(BOOL byWindow);
    // The running mark of the last census; FALSE for an index with no entry (22 included).
    BOOL IsProgramRunning(int n) const;
    // Marks which entries may start (level 2 or more: only running ones); returns 1.
    int UpdateLaunchability(int level);
    // -1 when program n may start (or already runs), else a message code (2, 3, 10, 12-16, 20, 191).
    int CheckExcutableApp(int n);
    BOOL IsMemoryEnough(int n);
    // With a card present, whether the file exists; without one only "explorer" paths are looked up.
    BOOL GetAppInSDExist(LPCWSTR path);
    // 1 when a removable store has a partition mounted at folder (case-sensitive).
    BOOL FindDeviceFolder(LPCWSTR folder);
    BOOL IsUpdateFileOnCard();
    // 1 when the navigation program's route table exists.
    BOOL GetTarvoDataPath();
    void CloseProgramHandles();
    BOOL KillProcess(LPCWSTR exeName);
    BOOL KillWindowProcess(LPCWSTR title);
    // 0 the click, 1 "infend.wav"; played asynchronously when the file exists; 1 when it started.
    BOOL PlayLauncherSound(int sound);
    void CopyTpegData();

    // ============ resident start, start-up storage watch, clock start (ResidentStart.cpp) ============
    // CreateProcess with the path and the command line (an empty one means none); logs a failure.
    static void ExcuteDaemon(LPCWSTR path, PROCESS_INFORMATION* pi, LPCWSTR cmdLine);
    int StartWatchRequestDeviceNoti();
    static UINT ThreadWatchWatchRequestDeviceProc(LPVOID frame);
    int StartWatchTime();
    BOOL LoadRouteTablePath();

    // =================== registry helpers and typed getters (LaunFunctionSettings.cpp) ===================
    static BOOL GetRegDWORD(HKEY root, LPCWSTR key, LPCWSTR name, DWORD* value);
    // The routines the launcher shares with the other programs (common/ui/RegHelpers.h).
    static BOOL SetRegDWORD(HKEY root, LPCWSTR key, LPCWSTR name, DWORD value, BOOL create) {
        return ::SetRegDWORD(root, key, name, value, create);
    }
    static BOOL GetRegString(HKEY root, LPCWSTR key, LPCWSTR name, LPWSTR buffer, DWORD bytes) {
        return ::GetRegString(root, key, name, buffer, bytes);
    }
    static BOOL SetRegString(HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR text);
    static BOOL SetRegStringFlush(HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR text);
    static BOOL DeleteRegValue(HKEY root, LPCWSTR key, LPCWSTR name);
    static BOOL DeleteFontReg(HKEY root, LPCWSTR key, LPCWSTR name);
    static BOOL DeleteRegKey(HKEY root, LPCWSTR key);
    static BOOL FlushRegKey(HKEY root, LPCWSTR key);

    static int IsRegFlagSet(HKEY root, LPCWSTR key, LPCWSTR name);
    static int GetRegDWORDOr0(HKEY root, LPCWSTR key, LPCWSTR name);
    static int GetRegDWORDOr1(HKEY root, LPCWSTR key, LPCWSTR name);
    static int GetRegDWORDOr60(HKEY root, LPCWSTR key, LPCWSTR name);
    static int GetLSensorUse(HKEY root, LPCWSTR key, LPCWSTR name);
    static int GetRegDWORDCreate10(HKEY root, LPCWSTR key, LPCWSTR name);
    static int GetRegDWORDCreate2(HKEY root, LPCWSTR key, LPCWSTR name);

    static int StoreDWORD(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name);
    static int StoreDWORDFlush(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name);
    static int StoreDWORDQuiet(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name);
    static int StoreDWORDAlways(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name);
    static int StoreDWORDAndLevel(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name);
    // item 0 day, 1 night, 2 manual, 3 sensor maximum, 4 sensor minimum; broadcasts 1309 (item, value).
    static int StoreBrightness(int item, DWORD value, HKEY root, LPCWSTR key, LPCWSTR name);
    static int SetBacklightLevel(int level, BOOL signal, HKEY root = HKEY_LOCAL_MACHINE,
                                 LPCWSTR key = laun::kKeyBackLight, LPCWSTR name = u"ACBacklightLevel",
                                 LPCWSTR eventName = hu::ipc::kEventBackLightLevelChange);
    static int StoreEarJack(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name);

    // Named getters (key, default and creation as the settings table gives them).
    int GetUseDMBAutoChnSearch();
    int GetAutorunAVIN();
    int GetDualSndOut();
    int GetTarvoAutoRoute();
    int GetAutorun();
    int GetAutoBatteryMode();
    int GetUseAutoBright();
    int GetDayBright();
    int GetNightBright();
    int GetHandChangeBright();
    int GetMaxBright();          // written as 10 when absent
    int GetMinBright();          // written as 2 when absent
    int GetUseLightSensor();     // written as 0 when absent
    int GetUseAutoVolume();      // 0 when absent, not created
    int GetMinSpeed();           // 60 when absent, not created
    int GetACBacklightLevel();
    int GetBattBacklightLevel(); // ACBacklightLevel's default
    int GetEarJack();
    int GetContivoOnOff();
    int GetInfocaskAppInstall();
    int GetRemoconType();        // 1 when absent, stored back
    int GetRemoconKey(int n);    // n 1-4: F1-F4
    int GetWiFiExecution();
    int GetWiFiState();
    int GetWiFiStrength();
    int GetSpeakerVolume();      // 0-20, -1 when unreadable
    int GetHeadsetVolume();
    int IsAutoExtSpeaker();

    // ================ device-state setters (LaunFunctionDevice.cpp) ================
    int SetSpeakerVolume(int level, BOOL store, HKEY root = HKEY_LOCAL_MACHINE, LPCWSTR key = laun::kKeyVolume,
                         LPCWSTR name = u"Volume");
    int SetExtVolume(int level, BOOL store, HKEY root = HKEY_LOCAL_MACHINE, LPCWSTR key = laun::kKeySetting,
                     LPCWSTR name = u"ExrVolume");
    int SetHeadsetVolume(int level, HKEY root = HKEY_LOCAL_MACHINE, LPCWSTR key = laun::kKeyVolume,
                         LPCWSTR name = u"HeadsetVolume");
    int SetMute(int state, HKEY root = HKEY_LOCAL_MACHINE, LPCWSTR key = laun::kKeyVantelric,
                LPCWSTR name = u"Mute");
    int GetVolumeMute(BOOL fromRegistry, HKEY root = HKEY_LOCAL_MACHINE, LPCWSTR key = laun::kKeyVantelric,
                      LPCWSTR name = u"Mute");
    void ApplySoundSettings();
    int LoadAVOutSettings();
    int SetAVOutPicture(DWORD brightness, DWORD hue, DWORD saturation, DWORD contrast, DWORD sharpness);
    int InitRearCamGuideLine();
    int SetInputSignal(int signal);
    int SetUseBattery(int use);
    int GetUsingBatteryReg();
    int DeleteBatterySettings();
    // -1 ready, 1 connected through the prompt, 0 not ready.
    int CheckWiFiReady();

    // ================ watch threads (LaunFunctionThreads.cpp) ================
    int StartWatchThreads();
    int StartWatchAVSignal();
    void ResumeWatchAVSignal();
    BOOL EndWatchAVSignal();
    BOOL EndWatchAVEvent();
    BOOL EndWatchSTime();
    // Resumes the clock thread (the name is historical).
    int ResumeWatchSDCard();
    BOOL SetChannel(DWORD channel);
    int FirstCheckRearCamSignalOnce();
    BOOL IsTripComputerFitted();
    static UINT ThreadWatchAVSignalProc(LPVOID frame);
    static UINT ThreadWatchAVEventProc(LPVOID frame);
    static UINT ThreadWatchTimeProc(LPVOID frame);
    static UINT ThreadWatchSpeedVolumeProc(LPVOID frame);
    static UINT ThreadGPSLogProc(LPVOID frame);
    // What the threads do on one wake-up, on the calling thread (the threads call these; tests too).
    // The detection event's data: InputSignal, 1294, the camera viewer's start, 1242.
    void OnAVDetect(DWORD data);
    // "SYNC LOCK"'s data: InputSignal, 1294, 1295.
    void OnAVSyncLock(DWORD data);
    // One second of the clock: the time and text, the frame's copy, WM_LAUN_CLOCK_TICK.
    void ClockTick();
    // One second of the GPS log at tick now with the SNR threshold; FALSE when the log is done.
    BOOL GpsLogStep(DWORD now, int baseCn0);

    // Reads the local time into m_stCurTime and formats m_szClockText.
    void FormatClockText();
    // "%02d:%02d %s": hours 0-11 as they are with "AM", 12 as 12 with "AM", 13-23 as 1-11 with "PM".
    static void FormatClockText(const SYSTEMTIME& time, WCHAR* out, int size);
    void ApplyAutoBrightness(const SYSTEMTIME& time, BOOL force);
    static BOOL IsNightTime(const SYSTEMTIME& time);

    int StartWatchSpeedVolume();
    void ResumeWatchSpeedVolume();
    void SuspendWatchSpeedVolume();
    void EndWatchSpeedVolume();
    // speed in km/h, or -1 for the receiver's speed.
    void ApplySpeedVolume(int speed);
    // 16, 18 or 20 for 60-79, 80-99, 100+ km/h; -1 below 60.
    static int SpeedVolumeTarget(int speed);

    int StartGPSLog();
    void ResumeGPSLog();
    void SuspendGPSLog();
    void EndGPSLog();
    // The diagnostic records (LaunFunctionGpsLog.cpp); 1 on success.
    int WriteGPSLog(int average, int maximum);
    int WriteTTFFTime(DWORD ms);

    // Reads the pending device notifications of the start-up watch; the first "SDMMC" arrival is
    // handed to the frame's thread (WM_LAUN_SDCARD_FOUND). frame is the owner's frame (the flag and
    // the message go through the frame side).
    void ReadStorageNotifications(HANDLE queue, CLauncherFrame* frame);

    // ================ black-box link (BlackBoxLink.cpp) ================
    BOOL IsBlackBoxLinked();
    // 1 linked now, 0 already linked, else the stream's failure.
    int ConnectBlackBox();
    BOOL DisconnectBlackBox();
    BOOL PingBlackBox();
    BOOL SendClockToBlackBox();
    BOOL SendGpsToBlackBox(const GpsDataToMem& record);
    // Failure counting: a failure adds 1, a success clears; at 4 the link is dropped.
    void CountBlackBoxResult(BOOL ok);

    // ================ the GPS modules (LaunGpsHost.cpp) ================
    int ConnectGPSPort(IGpsReceivedSink* frame, BOOL force, int port, int rate);
    BOOL DisconnectGPSPort(BOOL force);
    void OnGpsReceived(WPARAM wParam, LPARAM lParam);
    BOOL SetNaviGpsData(const void* record, DWORD size);
    void CloseGpsSharedMem();
    BOOL IsGpsPortHeld() const;

    // ========================== members ==========================
    CLauncherFrame* m_pFrame;

    // Programs: the table's records, conflict lists, names in notices, the route table.
    LaunProgramEntry m_Programs[kProgramEntries];
    ConflictList m_ConflictLists[kProgramEntries];
    WCHAR m_szSoundPath[2][MAX_PATH];
    WCHAR m_szOEMInfo[130];
    WCHAR m_szProgNameTopic[kProgramEntries][20];   // "타르보는" ...
    WCHAR m_szProgNameWith[kProgramEntries][20];    // "타르보와" ...
    int m_nRefusedRunning;                          // the last conflict: the running program
    int m_nRefusedRequested;                        // and the requested one
    BOOL m_bTdmbStarted;
    WCHAR m_szRouteTablePath[MAX_PATH];

    // Settings and device state.
    SYSTEMTIME m_stCurTime;
    BOOL m_bMute;                                   // cached: the stored Mute is 1
    int m_nUseAutoScan;                             // the last UseAutoScan read
    int m_nContivoOnOff;                            // the last ContivoOnOff read
    int m_nLCDBKLChangeMode;                        // 0 manual, 1 day/night by time, 2 light sensor
    BOOL m_bBatteryMode;                            // the battery-mode mark
    int m_nBrightDecision;                          // -1 none, 0 day, 1 night (the clock thread's)

    // Watch threads (AV signal, AV event, clock, speed volume, GPS log). Flags read by the threads
    // are atomic.
    CWinThread* m_pThreadAVSignal;
    std::atomic<BOOL> m_bAVSignalRunning;
    std::atomic<BOOL> m_bAVSignalExit;
    HANDLE m_hAVDetectEvent;                        // "RCAM_EVENT_TRIP" or "AV IN DETECT", opened
    HANDLE m_hAVSignalExitEvent;
    HANDLE m_hAfterRearCamEvent;                    // "EVENT_AFTER_REARCAM" made for the camera start
    CWinThread* m_pThreadAVEvent;
    std::atomic<BOOL> m_bAVEventRunning;
    std::atomic<BOOL> m_bAVEventExit;
    HANDLE m_hSyncLockEvent;                        // "SYNC LOCK", opened
    HANDLE m_hAVEventExitEvent;                     // unnamed, manual reset
    std::atomic<BOOL> m_bFirstCheckAVlSync;         // 1 until FirstCheckRearCamSignalOnce has run
    CWinThread* m_pThreadTime;
    std::atomic<BOOL> m_bTimeRunning;
    std::atomic<BOOL> m_bTimeExit;
    WCHAR m_szClockText[16];
    CWinThread* m_pThreadSpeedVolume;
    std::atomic<BOOL> m_bSpeedVolumeRunning;
    std::atomic<BOOL> m_bSpeedVolumeExit;
    std::atomic<BOOL> m_bAutoVolumeOff;             // the automatic-volume-off mark
    std::atomic<BOOL> m_bSpeedVolumeHold;           // the speed-dependent volume is held
    std::atomic<int> m_nSpeed;                      // last speed, km/h
    int m_nMinSpeed;
    int m_nAutoVolumeLevel;                         // the level the speed volume set last
    int m_nLastSpeakerLevel;
    int m_nLastHeadsetLevel;
    CWinThread* m_pThreadGPSLog;
    std::atomic<BOOL> m_bGPSLogRunning;
    std::atomic<BOOL> m_bGPSLogExit;
    // First-fix timing and the GPS log, shared by the GPS log thread and the frame's handlers of
    // WM_TTFFMSG_TARVO / WM_CNMSG_TARVO and timer 80.
    std::atomic<DWORD> m_dwFirstSignalTick;         // 0 none
    std::atomic<DWORD> m_dwTTFF;                    // ms
    std::atomic<BOOL> m_bTTFFRecorded;
    std::atomic<BOOL> m_bSignalLogWritten;
    DWORD m_dwFirstFixTick;
    CWinThread* m_pThreadSDWatch;                   // the start-up storage watch

    // Black-box link ("MTK1:").
    CBBoxStream m_cBBoxStream;
    HANDLE m_hBBoxMutex;                            // "MUTEX_BBOX_ACCESS" while linked
    int m_nBBoxFailCount;
    BOOL m_bBBoxClockSent;
    DWORD m_dwBBoxLastGpsTick;

    // The GPS modules; the host forwards their seams to this object.
    class GpsHost final : public ILaunGpsHost {
    public:
        explicit GpsHost(CLaunFunction* owner) : m_pOwner(owner) {}
        bool CheckProgStatus(int entry) override;
        bool IsTdmbRunning() override;
        DWORD UseAutoVolume() override;
        DWORD ContivoOnOff() override;
        DWORD UseAutoScan() override;
        void SetFrameTimer(UINT id, UINT ms) override;
        void KillFrameTimer(UINT id) override;
        void ResumeGpsLogThread() override;
        void SuspendGpsLogThread() override;
        void SendGpsToBlackBox(const GpsDataToMem& record) override;
        bool SendClockToBlackBox() override;

    private:
        CLaunFunction* m_pOwner;
    };
    GpsHost m_cGpsHost;
    CLaunGpsFunction m_cGps;

    // The ways out (LaunFunctionIo.h).
    CLaunSystemIo m_cSystemIo;
    CLaunFrameSide m_cFrameSide;
    ILaunSystemIo* m_pSystemIo;
    ILaunFrameSide* m_pFrameSide;
};
