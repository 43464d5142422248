// The launcher's registry access: the helpers, the typed getters that create a missing value with
// its default, the plain setters and the named getters of the values it reads.
#include "launcher/LaunFunction.h"

#include "platform/core/debug.h"

BOOL CLaunFunction::GetRegDWORD(HKEY root, LPCWSTR key, LPCWSTR name, DWORD* value) {
    // TODO(functions): open (create) the key, read a 4-byte value.
    (void)root;
    (void)key;
    (void)name;
    (void)value;
    return FALSE;
}

BOOL CLaunFunction::SetRegDWORD(HKEY root, LPCWSTR key, LPCWSTR name, DWORD value, BOOL create) {
    // TODO(functions): write a REG_DWORD (create the key with create 1).
    (void)root;
    (void)key;
    (void)name;
    (void)value;
    (void)create;
    return FALSE;
}

BOOL CLaunFunction::GetRegString(HKEY root, LPCWSTR key, LPCWSTR name, LPWSTR buffer, DWORD bytes) {
    // TODO(functions): open (create) the key, read the string within bytes.
    (void)root;
    (void)key;
    (void)name;
    (void)buffer;
    (void)bytes;
    return FALSE;
}

BOOL CLaunFunction::SetRegString(HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR text) {
    // TODO(functions): write a REG_SZ of (length + 1) x 2 bytes.
    (void)root;
    (void)key;
    (void)name;
    (void)text;
    return FALSE;
}

BOOL CLaunFunction::SetRegStringFlush(HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR text) {
    // TODO(functions): SetRegString, then flush the key.
    (void)root;
    (void)key;
    (void)name;
    (void)text;
    return FALSE;
}

BOOL CLaunFunction::DeleteRegValue(HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): delete the value.
    (void)root;
    (void)key;
    (void)name;
    return FALSE;
}

BOOL CLaunFunction::DeleteFontReg(HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): delete the value, logging a failure.
    (void)root;
    (void)key;
    (void)name;
    return FALSE;
}

BOOL CLaunFunction::DeleteRegKey(HKEY root, LPCWSTR key) {
    // TODO(functions): delete the key with its sub-keys and values.
    (void)root;
    (void)key;
    return FALSE;
}

BOOL CLaunFunction::FlushRegKey(HKEY root, LPCWSTR key) {
    // TODO(functions): flush the key (the root without one).
    (void)root;
    (void)key;
    return FALSE;
}

int CLaunFunction::IsRegFlagSet(HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): 0 when absent, else value non-zero.
    (void)root;
    (void)key;
    (void)name;
    return 0;
}

int CLaunFunction::GetRegDWORDOr0(HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): 0 when absent.
    (void)root;
    (void)key;
    (void)name;
    return 0;
}

int CLaunFunction::GetRegDWORDOr1(HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): 1 when absent.
    (void)root;
    (void)key;
    (void)name;
    return 1;
}

int CLaunFunction::GetRegDWORDOr60(HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): 60 when absent.
    (void)root;
    (void)key;
    (void)name;
    return 60;
}

int CLaunFunction::GetLSensorUse(HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): 1 when the value is 1; absent: write 0.
    (void)root;
    (void)key;
    (void)name;
    return 0;
}

int CLaunFunction::GetRegDWORDCreate10(HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): absent: write 10.
    (void)root;
    (void)key;
    (void)name;
    return 10;
}

int CLaunFunction::GetRegDWORDCreate2(HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): absent: write 2.
    (void)root;
    (void)key;
    (void)name;
    return 2;
}

int CLaunFunction::StoreDWORD(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): write; 1 or -1.
    (void)value;
    (void)root;
    (void)key;
    (void)name;
    return -1;
}

int CLaunFunction::StoreDWORDFlush(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): write, flush HKLM; 1 or -1.
    (void)value;
    (void)root;
    (void)key;
    (void)name;
    return -1;
}

int CLaunFunction::StoreDWORDQuiet(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): write; 1 or 0.
    (void)value;
    (void)root;
    (void)key;
    (void)name;
    return 0;
}

int CLaunFunction::StoreDWORDAlways(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): write; 1.
    (void)value;
    (void)root;
    (void)key;
    (void)name;
    return 1;
}

int CLaunFunction::StoreDWORDAndLevel(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): write the value and Level in the same key; 1.
    (void)value;
    (void)root;
    (void)key;
    (void)name;
    return 1;
}

int CLaunFunction::StoreBrightness(int item, DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): write, broadcast 1309 (item, value).
    (void)item;
    (void)value;
    (void)root;
    (void)key;
    (void)name;
    return 0;
}

int CLaunFunction::SetBacklightLevel(int level, BOOL signal, HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR eventName) {
    // TODO(functions): write, flush HKLM, set the event when signal.
    (void)level;
    (void)signal;
    (void)root;
    (void)key;
    (void)name;
    (void)eventName;
    return 0;
}

int CLaunFunction::StoreEarJack(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    // TODO(functions): write, flush HKLM; -1.
    (void)value;
    (void)root;
    (void)key;
    (void)name;
    return -1;
}

int CLaunFunction::GetUseDMBAutoChnSearch() {
    // TODO(functions): Telvisto UseAutoScan = 1 (default 1, created, flushed; cached).
    return 1;
}

int CLaunFunction::GetAutorunAVIN() {
    // TODO(functions): Camvista AutoStart (default 1, created, flushed).
    return 1;
}

int CLaunFunction::GetDualSndOut() {
    // TODO(functions): Software\Vantelric DualSndOut (default 0, created).
    return 0;
}

int CLaunFunction::GetTarvoAutoRoute() {
    // TODO(functions): Setting TarvoAutoRoute (default 1, created).
    return 1;
}

int CLaunFunction::GetAutorun() {
    // TODO(functions): Setting Autorun (default 0, created).
    return 0;
}

int CLaunFunction::GetAutoBatteryMode() {
    // TODO(functions): Setting AutoBatteryMode (default 0, created).
    return 0;
}

int CLaunFunction::GetUseAutoBright() {
    // TODO(functions): Setting UseAutoBright (default 1, created).
    return 1;
}

int CLaunFunction::GetDayBright() {
    // TODO(functions): Setting DayBright (default 10, created with 1309 (0, 10)).
    return 10;
}

int CLaunFunction::GetNightBright() {
    // TODO(functions): Setting NightBright (default 5, created with 1309 (1, 5)).
    return 5;
}

int CLaunFunction::GetHandChangeBright() {
    // TODO(functions): Setting HandChangeBright (default 10, created with 1309 (2, 10)).
    return 10;
}

int CLaunFunction::GetMaxBright() {
    // TODO(functions): Setting MaxBright (GetRegDWORDCreate10).
    return 10;
}

int CLaunFunction::GetMinBright() {
    // TODO(functions): Setting MinBright (GetRegDWORDCreate2).
    return 2;
}

int CLaunFunction::GetUseLightSensor() {
    // TODO(functions): Setting UseLightSensor (GetLSensorUse).
    return 0;
}

int CLaunFunction::GetUseAutoVolume() {
    // TODO(functions): Setting UseAutoVolume (GetRegDWORDOr0).
    return 0;
}

int CLaunFunction::GetMinSpeed() {
    // TODO(functions): Setting MinSpeed (GetRegDWORDOr60).
    return 60;
}

int CLaunFunction::GetACBacklightLevel() {
    // TODO(functions): BackLight ACBacklightLevel (default 10, created with the event).
    return 10;
}

int CLaunFunction::GetBattBacklightLevel() {
    // TODO(functions): BackLight BattBacklightLevel (ACBacklightLevel's default).
    return 10;
}

int CLaunFunction::GetEarJack() {
    // TODO(functions): Software\Vantelric EarJack non-zero (default 0, created, flushed).
    return 0;
}

int CLaunFunction::GetContivoOnOff() {
    // TODO(functions): Launcher ContivoOnOff (default 0, created; cached).
    return 0;
}

int CLaunFunction::GetInfocaskAppInstall() {
    // TODO(functions): Infocask InfocaskAppInstall (default 0, created).
    return 0;
}

int CLaunFunction::GetRemoconType() {
    // TODO(functions): Remocon Type (1 when absent, stored back).
    return 1;
}

int CLaunFunction::GetWiFiExecution() {
    // TODO(functions): WiFi Execution (default 0, created).
    return 0;
}

int CLaunFunction::GetWiFiState() {
    // TODO(functions): WiFi State (default 0, created).
    return 0;
}

int CLaunFunction::GetWiFiStrength() {
    // TODO(functions): WiFi Strength (default 0, created).
    return 0;
}

int CLaunFunction::GetSpeakerVolume() {
    // TODO(functions): Volume Volume (default 20, created with Level); -1 unreadable.
    return 20;
}

int CLaunFunction::GetHeadsetVolume() {
    // TODO(functions): Volume HeadsetVolume (default 14, created).
    return 14;
}

int CLaunFunction::IsAutoExtSpeaker() {
    // TODO(functions): Setting AUTOExtSpeaker (on when absent, not created).
    return 1;
}

int CLaunFunction::GetRemoconKey(int n) {
    // TODO(functions): Remocon F1-F4 (defaults 195, 189, 134, 207, created).
    static const int kDefaults[4] = {195, 189, 134, 207};
    return n >= 1 && n <= 4 ? kDefaults[n - 1] : 0;
}
