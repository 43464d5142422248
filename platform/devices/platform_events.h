// The named events the platform provides before any program starts (the device host holds them),
// and the device's signals that set them.
//
// | event                       | reset  | set by                       | event data                       |
// |-----------------------------|--------|------------------------------|----------------------------------|
// | "AV IN DETECT"              | auto   | the capture input's signal   | 1 rear camera; other values with bit 0 set: AV input; 0 no signal |
// | "RCAM_EVENT_TRIP"           | auto   | the same, for units with a trip computer | the same            |
// | "SYNC LOCK"                 | auto   | the same                     | bit 0 signal present, bit 4 the source is the rear camera |
// | "EVENT_POWERKEY_PRESSED"    | auto   | a short press of the power key | -                              |
// | "EVENT_NAME_REMOCON_ENABLE" | manual | set at power-on; reset while the update locks the system | - |
// | "EVENT_NAME_MICOM_UPDATE"   | manual | the update, after loading new micro-controller firmware | - |
// | "JackInterruptEvent"        | auto   | the settings, after a change of the sound output routing | - |
// | "BackLightLevelChangeEvent" | auto   | programs, after writing ACBacklightLevel; the backlight follows | - |
// | "PowerManager/ActivityTimer/SystemActivity" | auto | programs, as user activity (the audio player every 3 s while it plays); nothing waits on it | - |
#pragma once

#include <vector>

#include "platform/core/types.h"

namespace wce::dev {

inline constexpr const WCHAR* kEventAvInDetect = u"AV IN DETECT";
inline constexpr const WCHAR* kEventRearCamTrip = u"RCAM_EVENT_TRIP";
inline constexpr const WCHAR* kEventSyncLock = u"SYNC LOCK";
inline constexpr const WCHAR* kEventPowerKey = u"EVENT_POWERKEY_PRESSED";
inline constexpr const WCHAR* kEventRemoconEnable = u"EVENT_NAME_REMOCON_ENABLE";
inline constexpr const WCHAR* kEventMicomUpdate = u"EVENT_NAME_MICOM_UPDATE";
inline constexpr const WCHAR* kEventJackInterrupt = u"JackInterruptEvent";
inline constexpr const WCHAR* kEventBacklightChange = u"BackLightLevelChangeEvent";
inline constexpr const WCHAR* kEventSystemActivity = u"PowerManager/ActivityTimer/SystemActivity";

// Event data of the AV events.
inline constexpr DWORD kAvDataRearCam = 1;
inline constexpr DWORD kAvDataAvIn = 3;  // bit 0 set, not 1
inline constexpr DWORD kSyncSignal = 0x01;
inline constexpr DWORD kSyncRearCam = 0x10;

// Creates (or opens) every event of the table and returns the handles, which keep them alive; with
// `reset`, puts them in their power-on state (ResetPlatformEvents).
std::vector<HANDLE> CreatePlatformEvents(bool reset = true);
// Puts the events in their power-on state: not signalled, data 0, the remote control enabled.
void ResetPlatformEvents();

// The device's signals. The capture input: a rear camera or an AV source appears (on) or goes (off).
void SignalRearCamera(bool on);
void SignalAvInput(bool on);
// A short press of the power key.
void PressPowerKey();

}  // namespace wce::dev
