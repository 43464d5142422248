// Names of the named kernel objects and the window titles that programs share.
//
// The GPS record's shared memory and mutex are named in common/ipc/gps_record.h, the HTTP channel
// blocks and the cookie block in common/ipc/http_record.h.
#pragma once

#include "platform/core/types.h"

namespace hu::ipc {

// ---- named events ----
// Set by the launcher's platform side when the power key is pressed; the launcher's power thread waits.
inline constexpr const WCHAR* kEventPowerKeyPressed = u"EVENT_POWERKEY_PRESSED";
// Manual reset; created not signalled by the launcher, set by the camera viewer when its
// rear-camera view has started.
inline constexpr const WCHAR* kEventAfterRearCam = u"EVENT_AFTER_REARCAM";
// Manual reset; set by the launcher once its process runs.
inline constexpr const WCHAR* kEventLauncherProcessRun = u"EVENT_LAUNCHER_PROCESS_RUN";
// Manual reset; its data word is 1 while the platform's rear-camera quick view runs.
inline constexpr const WCHAR* kEventQuickviewRun = u"EVENT_QUICKVIEW_RUN";
// Manual reset; set by each player when it has released the video overlay.
inline constexpr const WCHAR* kEventVideoMbeClosed = u"EVENT_VIDEO_MBE_CLOSED";
inline constexpr const WCHAR* kEventTdmbMbeClosed = u"EVENT_TDMB_MBE_CLOSED";
inline constexpr const WCHAR* kEventRearCamMbeClosed = u"EVENT_REARCAM_MBE_CLOSED";
// Auto reset; created by the audio driver, set when the output routing (loudspeaker and headset
// together) changed.
inline constexpr const WCHAR* kEventJackInterrupt = u"JackInterruptEvent";
// Auto reset; set after ACBacklightLevel was written.
inline constexpr const WCHAR* kEventBackLightLevelChange = u"BackLightLevelChangeEvent";
// The camera and AV-input drivers' events (opened, never created, by the launcher).
inline constexpr const WCHAR* kEventAvInDetect = u"AV IN DETECT";
inline constexpr const WCHAR* kEventRearCamTrip = u"RCAM_EVENT_TRIP";
inline constexpr const WCHAR* kEventSyncLock = u"SYNC LOCK";
// Auto reset; set by a program as user activity for the power manager (the audio player while it
// plays); nothing waits on it.
inline constexpr const WCHAR* kEventSystemActivity = u"PowerManager/ActivityTimer/SystemActivity";

// ---- named mutexes ----
// Held by the launcher while the black-box USB link is connected.
inline constexpr const WCHAR* kMutexBlackBoxAccess = u"MUTEX_BBOX_ACCESS";
// Single-instance mutex of the video player (its window title too).
inline constexpr const WCHAR* kMutexMovara = u"Movara";
// Single-instance mutex of the audio player (its frame's title too).
inline constexpr const WCHAR* kMutexSonelle = u"Sonelle";

// ---- window titles programs look each other up by ----
inline constexpr const WCHAR* kWndLauncher = u"Launcher";
inline constexpr const WCHAR* kWndLauncherPopup = u"Launcher_Popup";
inline constexpr const WCHAR* kWndQuickPanel = u"MultiWnd";
inline constexpr const WCHAR* kWndMovara = u"Movara";
inline constexpr const WCHAR* kWndSonelle = u"Sonelle";
// The navigation program's window as the players look for it when they hand it the screen.
inline constexpr const WCHAR* kWndTarvoUpper = u"TARVO";
inline constexpr const WCHAR* kWndTdmbBackground = u"TDMB_MW";
inline constexpr const WCHAR* kWndTarvo = u"Tarvo";
inline constexpr const WCHAR* kWndClassTarvo = u"WCE_Solution_Tarvo";
inline constexpr const WCHAR* kWndTpegBackup = u"VxTpegBackup";
inline constexpr const WCHAR* kWndOdolineDaemon = u"OdolinePlus_Deamon";
inline constexpr const WCHAR* kWndInfocask = u"Infocask";
// The settings program's main window (and its single-instance mutex).
inline constexpr const WCHAR* kWndSetting = u"Setting";
// The update program's main window.
inline constexpr const WCHAR* kWndVxUpdate = u"VxUpdate";

}  // namespace hu::ipc
