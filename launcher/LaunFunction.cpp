// CLaunFunction as a whole and its program services: the program entries and names, the conflict
// lists, the run-state census and the start checks, process and window look-ups, sounds and the
// system queries.
#include "launcher/LaunFunction.h"

#include "launcher/LauncherFrame.h"
#include "platform/core/debug.h"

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
      m_cGps(&m_cGpsHost) {
    // TODO(functions): GetUseDMBAutoChnSearch once, LoadMultiList, LoadProgramNames.
}

CLaunFunction::~CLaunFunction() {
    // TODO(functions): release the lists, the black-box stream; the GPS port closes with m_cGps.
}

void CLaunFunction::LoadProgramTable() {
    // TODO(functions): entries 0-21 from kProgramTable.
}

void CLaunFunction::LoadProgramNames() {
    // TODO(functions): the topic and "with" forms by program index.
}

void CLaunFunction::LoadMultiList() {
    // TODO(functions): read "multilist.dat" and ParseMultiList it.
}

void CLaunFunction::LoadSoundPaths() {
    // TODO(functions): "\ResidentFlash\Launcher\SND\" + "click.wav" / "infend.wav".
}

LPCWSTR CLaunFunction::GetOEMInfo() {
    // TODO(functions): SystemParametersInfo(SPI_GETOEMINFO, 260 bytes) into m_szOEMInfo.
    return m_szOEMInfo;
}

int CLaunFunction::CheckProgStatus(int n) {
    // TODO(functions): entries 2 and 10 by window title, the others by process name.
    (void)n;
    return 0;
}

int CLaunFunction::CountRunningPrograms(BOOL byWindow) {
    // TODO(functions): the census with its window-found entries.
    (void)byWindow;
    return 0;
}

int CLaunFunction::UpdateLaunchability(int level) {
    // TODO(functions): conflict lists, missing card files, the card for entry 8.
    (void)level;
    return 1;
}

int CLaunFunction::CheckExcutableApp(int n) {
    // TODO(functions): running, count (3), memory (2), files (10, 12-16, 20), conflicts (191).
    (void)n;
    return -1;
}

BOOL CLaunFunction::IsMemoryEnough(int n) {
    // TODO(functions): the entry's need below the free physical memory (GlobalMemoryStatus).
    (void)n;
    return TRUE;
}

BOOL CLaunFunction::GetAppInSDExist(LPCWSTR path) {
    // TODO(functions): with a card, whether the file exists; without, only "explorer" paths.
    (void)path;
    return FALSE;
}

BOOL CLaunFunction::FindDeviceFolder(LPCWSTR folder) {
    // TODO(functions): removable stores' partitions mounted at folder.
    (void)folder;
    return FALSE;
}

BOOL CLaunFunction::IsUpdateFileOnCard() {
    // TODO(functions): "SDMMC\DeviceUpdate.exe" opens for reading.
    return FALSE;
}

BOOL CLaunFunction::GetTarvoDataPath() {
    // TODO(functions): the route table under NandTarvoDataPath, else "SDMMC\TarvoData\routetbl.bin".
    return FALSE;
}

void CLaunFunction::CloseProgramHandles() {
    // TODO(functions): close the entries' handle slots that are set.
}

BOOL CLaunFunction::KillProcess(LPCWSTR exeName) {
    // TODO(functions): the first process of that name in a snapshot.
    (void)exeName;
    return FALSE;
}

BOOL CLaunFunction::KillWindowProcess(LPCWSTR title) {
    // TODO(functions): the process owning that window.
    (void)title;
    return FALSE;
}

BOOL CLaunFunction::PlayLauncherSound(int sound) {
    // TODO(functions): PlaySound asynchronously when the file exists.
    (void)sound;
    return FALSE;
}

void CLaunFunction::CopyTpegData() {
    // TODO(functions): the two traffic files from the card to \ResidentFlash, the card's copy
    // deleted after a good copy.
}
