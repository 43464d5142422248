// The launcher's device-state setters: volume and mute through the audio driver, the AV-out
// picture, the rear-camera guide line, the input signal and battery mode, and the network check.
#include "launcher/LaunFunction.h"

#include "platform/core/debug.h"

int CLaunFunction::SetSpeakerVolume(int level, BOOL store, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): store (with Volume and Level), 0x500D, 1305 (1, level) unless root is NULL,
    // flush HKLM.
    (void)level;
    (void)store;
    (void)root;
    (void)key;
    (void)name;
    return 1;
}

int CLaunFunction::SetExtVolume(int level, BOOL store, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): store (with ExrVolume), 0x5017, 1305 (0, level) unless root is NULL, flush.
    (void)level;
    (void)store;
    (void)root;
    (void)key;
    (void)name;
    return 1;
}

int CLaunFunction::SetHeadsetVolume(int level, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): write (with HeadsetLevel), 0x500F, 1305 (0, level) unless root is NULL, flush.
    (void)level;
    (void)root;
    (void)key;
    (void)name;
    return 1;
}

int CLaunFunction::SetMute(int state, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): write; 0x5011 or 0x5010; cache; flush HKLM.
    (void)root;
    (void)key;
    (void)name;
    m_bMute = state == 1;
    return 1;
}

int CLaunFunction::GetVolumeMute(BOOL fromRegistry, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): the cache, or the registry (absent: SetMute 0).
    (void)fromRegistry;
    (void)root;
    (void)key;
    (void)name;
    return m_bMute ? 1 : 0;
}

void CLaunFunction::ApplySoundSettings() {
    // TODO(functions): SetMute, SetSpeakerVolume (store, broadcast), SetHeadsetVolume.
}

int CLaunFunction::LoadAVOutSettings() {
    // TODO(functions): the eight AV-out values (sizes clamped), SetAVOutPicture.
    return 1;
}

int CLaunFunction::SetAVOutPicture(DWORD brightness, DWORD hue, DWORD saturation, DWORD contrast,
                                   DWORD sharpness) {
    // TODO(functions): store the five values; 1 when all five writes worked, else -1.
    (void)brightness;
    (void)hue;
    (void)saturation;
    (void)contrast;
    (void)sharpness;
    return -1;
}

int CLaunFunction::InitRearCamGuideLine() {
    // TODO(functions): CamGuideLine (create 1); "PIC1:" 0xD000001C with {5, 255} or {5, 0}.
    return 0;
}

int CLaunFunction::SetInputSignal(int signal) {
    // TODO(functions): Camvista InputSignal.
    (void)signal;
    return 0;
}

int CLaunFunction::SetUseBattery(int use) {
    // TODO(functions): Launcher UseBattery, flushed.
    (void)use;
    return 0;
}

int CLaunFunction::GetUsingBatteryReg() {
    // TODO(functions): Launcher UseBattery (default 0, created, flushed).
    return 0;
}

int CLaunFunction::DeleteBatterySettings() {
    // TODO(functions): delete the key Software\Vantelric\Launcher\Batt.
    return 0;
}

int CLaunFunction::CheckWiFiReady() {
    // TODO(functions): -1 when Execution is 1 or 2 and State is 5; else the network prompt.
    return 0;
}
