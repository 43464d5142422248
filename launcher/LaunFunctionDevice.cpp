// The launcher's device-state setters: volume and mute through the audio driver, the AV-out
// picture, the rear-camera guide line, the input signal and battery mode, and the network check.
#include "launcher/LaunFunction.h"

#include "common/ipc/messages.h"
#include "launcher/LaunRegRead.h"
#include "launcher/NetPromptDlg.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/devices/mmsystem.h"
#include "platform/windowing/winuser.h"

namespace {

void Broadcast(UINT message, WPARAM wParam, LPARAM lParam) { PostMessageW(HWND_BROADCAST, message, wParam, lParam); }

// Tells the audio driver; a refusal (a level out of range) is only logged.
void DriverMessage(UINT message, DWORD value) {
    // The level travels as the first message parameter. Nothing is returned, so a refused level
    // never changes the result of the setter that called.
    MMRESULT r = waveOutMessage(nullptr, message, value, 0);
    if (r != MMSYSERR_NOERROR) RETAILMSG(1, (u"[LaunFunction] audio driver 0x%04x (%u): %u\r\n", message, value, r));
}

// The volume and mute setters call this last, after the driver has been told, so the change is
// heard before the time a registry flush takes.
void FlushMachine() { CLaunFunction::FlushRegKey(HKEY_LOCAL_MACHINE, nullptr); }

struct AvOutValue {
    LPCWSTR name;
    DWORD def;
};
// The order is shared with SetAVOutPicture's parameters and with the picture array in
// LoadAVOutSettings, which are matched by index alone. Moving a row here without moving the others
// would store one setting under another's name.
constexpr AvOutValue kAvOutPicture[5] = {
    {u"Brightness", 128}, {u"Hue", 64}, {u"Saturation", 64}, {u"Contrast", 64}, {u"Sharpness", 4}};
constexpr DWORD kAvOutPosition = 0x08000800;
constexpr DWORD kAvOutMaxHeight = 480;
constexpr DWORD kAvOutMaxWidth = 720;

// Reads an AV-out value; absent: the default is written. With a limit, a larger stored value is
// written back as the limit.
DWORD AvOutValueOf(LPCWSTR name, DWORD def, DWORD limit = 0) {
    DWORD v = 0;
    // Absent creates the value, while Bad returns the default and leaves the registry as it is.
    switch (laun::ReadRegDword(HKEY_LOCAL_MACHINE, laun::kKeyAVOut, name, &v)) {
    case laun::RegRead::Ok: break;
    case laun::RegRead::Absent: CLaunFunction::StoreDWORD(def, HKEY_LOCAL_MACHINE, laun::kKeyAVOut, name); return def;
    case laun::RegRead::Bad: return def;
    }
    // A limit of 0 means no limit. With SizeVer at 600 and a limit of 480, 480 is stored and
    // returned; a stored 480 is left alone because only larger values are cut.
    if (limit && v > limit) {
        CLaunFunction::StoreDWORD(limit, HKEY_LOCAL_MACHINE, laun::kKeyAVOut, name);
        return limit;
    }
    return v;
}

constexpr BYTE kGuideLineItem = 5;
constexpr DWORD kWiFiConnected = 5;

}  // namespace

// The result speaks for the registry writes only: with store FALSE it is 1, even when the driver
// refuses the level. That mode changes the sound and tells the windows without making the level
// permanent.
int CLaunFunction::SetSpeakerVolume(int level, BOOL store, HKEY root, LPCWSTR key, LPCWSTR name) {
    BOOL ok = TRUE;
    if (store) {
        const DWORD v = static_cast<DWORD>(level);
        ok = SetRegDWORD(root, key, name, v, TRUE);
        // The write stands before "&& ok" so that it still runs after an earlier failure. Turned
        // round, one failed write would skip the remaining copies and leave them at the old level.
        ok = SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyVolume, u"Volume", v, TRUE) && ok;
        ok = SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyVolume, u"Level", v, TRUE) && ok;
    }
    DriverMessage(WODM_LAUN_SPEAKER_LEVEL, static_cast<DWORD>(level));
    // The first parameter is 1 for the speaker and 0 from the external and headset setters, which
    // is how a receiver tells them apart. A null root suppresses the broadcast. The message is
    // posted, so no receiver can hold up the caller.
    if (root) Broadcast(WM_LAUN_VOLUME_CHANGED, 1, level);
    FlushMachine();
    return ok ? 1 : 0;
}

// Works as SetSpeakerVolume does, but keeps one fixed copy instead of two. The value name
// "ExrVolume" must keep this spelling, or levels already stored under it would no longer be found.
int CLaunFunction::SetExtVolume(int level, BOOL store, HKEY root, LPCWSTR key, LPCWSTR name) {
    BOOL ok = TRUE;
    if (store) {
        const DWORD v = static_cast<DWORD>(level);
        ok = SetRegDWORD(root, key, name, v, TRUE);
        ok = SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"ExrVolume", v, TRUE) && ok;
    }
    DriverMessage(WODM_LAUN_EXT_SPEAKER_LEVEL, static_cast<DWORD>(level));
    if (root) Broadcast(WM_LAUN_VOLUME_CHANGED, 0, level);
    FlushMachine();
    return ok ? 1 : 0;
}

// There is no store flag: each call writes the registry. The second copy goes beside the first,
// under the caller's own root and key, not under a fixed key.
int CLaunFunction::SetHeadsetVolume(int level, HKEY root, LPCWSTR key, LPCWSTR name) {
    const DWORD v = static_cast<DWORD>(level);
    BOOL ok = SetRegDWORD(root, key, name, v, TRUE);
    SetRegDWORD(root, key, u"HeadsetLevel", v, TRUE);
    DriverMessage(WODM_LAUN_EARPHONE_LEVEL, v);
    if (root) Broadcast(WM_LAUN_VOLUME_CHANGED, 0, level);
    FlushMachine();
    return ok ? 1 : 0;
}

int CLaunFunction::SetMute(int state, HKEY root, LPCWSTR key, LPCWSTR name) {
    BOOL ok = SetRegDWORD(root, key, name, static_cast<DWORD>(state), TRUE);
    // Only 1 mutes. Any other state, such as 2, is stored as given but sent as mute off, and
    // GetVolumeMute reads a stored 2 back as not muted by the same test.
    if (ok) DriverMessage(state == 1 ? WODM_LAUN_MUTE_ON : WODM_LAUN_MUTE_OFF, 0);
    m_bMute = state == 1;
    FlushMachine();
    return ok ? 1 : 0;
}

int CLaunFunction::GetVolumeMute(BOOL fromRegistry, HKEY root, LPCWSTR key, LPCWSTR name) {
    // The quick path answers from the cached flag, which SetMute and the registry path below keep
    // up to date.
    if (!fromRegistry) return m_bMute ? 1 : 0;
    DWORD v = 0;
    switch (laun::ReadRegDword(root, key, name, &v)) {
    case laun::RegRead::Ok: m_bMute = v == 1; break;
    // Creating the value goes through SetMute, so this read can also send mute off to the driver
    // and clear the cached flag.
    case laun::RegRead::Absent: SetMute(0, root, key, name); return 0;
    case laun::RegRead::Bad: break;  // the cached state stays
    }
    return m_bMute ? 1 : 0;
}

void CLaunFunction::ApplySoundSettings() {
    // Each stored state is read and handed back to its own setter, because the setters are what
    // reach the driver. The registry is rewritten with the same values on the way.
    SetMute(GetVolumeMute(TRUE));
    int speaker = GetSpeakerVolume();
    // A negative level means there is nothing to apply. Cast to DWORD, -1 would reach the registry
    // and the driver as 4294967295.
    if (speaker >= 0) SetSpeakerVolume(speaker, TRUE);
    SetHeadsetVolume(GetHeadsetVolume());
}

int CLaunFunction::LoadAVOutSettings() {
    // These three calls are made for their side effects, creating missing values and cutting sizes
    // that are too large; the results are not needed.
    AvOutValueOf(u"Position", kAvOutPosition);
    AvOutValueOf(u"SizeVer", kAvOutMaxHeight, kAvOutMaxHeight);
    AvOutValueOf(u"SizeHor", kAvOutMaxWidth, kAvOutMaxWidth);
    DWORD picture[5];
    for (int i = 0; i < 5; ++i) {
        DWORD v = 0;
        // A value that cannot be read takes its default, and SetAVOutPicture then writes all five
        // back, so missing ones exist afterwards.
        picture[i] = GetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyAVOut, kAvOutPicture[i].name, &v) ? v : kAvOutPicture[i].def;
    }
    return SetAVOutPicture(picture[0], picture[1], picture[2], picture[3], picture[4]);
}

// Failure is -1 here, not 0 as in the volume setters. Each of the five values is tried even after
// one fails, since the store comes before "&& all".
int CLaunFunction::SetAVOutPicture(DWORD brightness, DWORD hue, DWORD saturation, DWORD contrast, DWORD sharpness) {
    const DWORD values[5] = {brightness, hue, saturation, contrast, sharpness};
    bool all = true;
    for (int i = 0; i < 5; ++i)
        all = StoreDWORD(values[i], HKEY_LOCAL_MACHINE, laun::kKeyAVOut, kAvOutPicture[i].name) == 1 && all;
    return all ? 1 : -1;
}

int CLaunFunction::InitRearCamGuideLine() {
    DWORD on = 1;
    laun::RegRead r = laun::ReadRegDword(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"CamGuideLine", &on);
    // A failed read may have touched the variable, so the default of on is set again. Only an
    // absent value is then stored; a bad one stays in the registry.
    if (r != laun::RegRead::Ok) on = 1;
    if (r == laun::RegRead::Absent) StoreDWORD(on, HKEY_LOCAL_MACHINE, laun::kKeySetting, u"CamGuideLine");
    // The driver gets an item number and a level byte. Any nonzero registry value becomes 255, so
    // a stored 1 and a stored 7 both show the line.
    const BYTE data[2] = {kGuideLineItem, static_cast<BYTE>(on ? 255 : 0)};
    bool opened = false;
    BOOL ok = m_pSystemIo->DeviceControl(kDevPic, GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                         IOCTL_PIC_REARCAM_GUIDELINE, data, sizeof data, nullptr, 0, &opened);
    // The opened flag separates a driver that is not there from one that refuses the code. In the
    // second case GetLastError below is still the driver's error, because DeviceControl restores
    // it after closing the handle.
    if (!opened) {
        RETAILMSG(1, (u"[LaunFunction] InitRearCamGuideLine: %s cannot be opened\r\n", kDevPic));
        return 0;
    }
    if (!ok) RETAILMSG(1, (u"[LaunFunction] InitRearCamGuideLine: 0x%08x failed (%u)\r\n", IOCTL_PIC_REARCAM_GUIDELINE, GetLastError()));
    return ok ? 1 : 0;
}

int CLaunFunction::SetInputSignal(int signal) {
    return StoreDWORDQuiet(static_cast<DWORD>(signal), HKEY_LOCAL_MACHINE, laun::kKeyCamvista, u"InputSignal");
}

int CLaunFunction::SetUseBattery(int use) {
    return StoreDWORDFlush(static_cast<DWORD>(use), HKEY_LOCAL_MACHINE, laun::kKeyLauncher, u"UseBattery");
}

int CLaunFunction::GetUsingBatteryReg() {
    DWORD v = 0;
    switch (laun::ReadRegDword(HKEY_LOCAL_MACHINE, laun::kKeyLauncher, u"UseBattery", &v)) {
    case laun::RegRead::Ok: return static_cast<int>(v);
    // A missing value is created as 0, so later reads find it.
    case laun::RegRead::Absent: StoreDWORDFlush(0, HKEY_LOCAL_MACHINE, laun::kKeyLauncher, u"UseBattery"); return 0;
    case laun::RegRead::Bad: return 0;
    }
    return 0;
}

int CLaunFunction::DeleteBatterySettings() { return DeleteRegKey(HKEY_LOCAL_MACHINE, laun::kKeyLauncherBatt) ? 1 : 0; }

// Returns -1 when already connected, without a prompt; 1 when connected after the prompt; 0 when
// the user gave up or the prompt closed without a connection. A caller testing for nonzero accepts
// both connected cases. It must run on the frame's thread, as PromptParent requires.
int CLaunFunction::CheckWiFiReady() {
    const int execution = GetWiFiExecution();
    if ((execution == 1 || execution == 2) && GetWiFiState() == static_cast<int>(kWiFiConnected)) return -1;
    CNetPromptDlg prompt(CWnd::FromHandle(m_pFrameSide->PromptParent()));
    if (prompt.DoModal() == IDOK) return 0;  // the user gave up
    // The state is asked again because it can change while the prompt is open; closing the prompt
    // does not by itself mean success.
    return GetWiFiState() == static_cast<int>(kWiFiConnected) ? 1 : 0;
}
