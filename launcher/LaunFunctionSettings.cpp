// The launcher's registry access: the helpers, the typed getters that create a missing value with
// its default, the plain setters and the named getters of the values it reads.
#include "launcher/LaunFunction.h"

#include "common/ipc/messages.h"
#include "launcher/LaunRegRead.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/wstr.h"
#include "platform/windowing/winuser.h"

namespace {

using laun::RegRead;

// The named getters' rule: the stored value; absent: the default, written through `create` (with
// that setter's announcement) when given; not a DWORD or outside [lo, hi]: the default, with a debug
// line, the stored value kept.
template <typename Create>
int GetOrCreate(HKEY root, LPCWSTR key, LPCWSTR name, DWORD def, Create create, DWORD lo = 0,
                DWORD hi = 0xFFFFFFFFu) {
    // Starts at zero but is read only after RegRead::Ok, since ReadRegDword leaves it alone
    // otherwise.
    DWORD v = 0;
    switch (laun::ReadRegDword(root, key, name, &v)) {
    case RegRead::Ok:
        // The comparison is unsigned. With the default bounds it lets any DWORD through, and the
        // cast below then turns a stored 0xFFFFFFFF into -1, so callers that need a limit must
        // pass one or test the result themselves.
        if (v < lo || v > hi) {
            RETAILMSG(1, (u"[LaunFunction] %s\\%s = %u is out of range; %u is used\r\n", key, name, v, def));
            return static_cast<int>(def);
        }
        return static_cast<int>(v);
    // The outcome of `create` is not looked at: the caller gets the default even if the write
    // fails, and the next read tries to create the value again.
    case RegRead::Absent: create(def); return static_cast<int>(def);
    // ReadRegDword has already written the debug line for this case.
    case RegRead::Bad: return static_cast<int>(def);
    }
    // Reached only if the switch meets a value outside the three enumerators.
    return static_cast<int>(def);
}

// For getters that report a default without writing it, so that reading a setting leaves the
// registry unchanged.
auto NoCreate = [](DWORD) {};

// Posts rather than sends, so the caller does not wait for the receiving windows to handle the
// message.
void Broadcast(UINT message, WPARAM wParam, LPARAM lParam) { PostMessageW(HWND_BROADCAST, message, wParam, lParam); }

// Upper bound of the stored speaker and headset volumes; a larger stored number makes their
// getters return the default.
constexpr DWORD kMaxVolume = 20;
constexpr DWORD kMaxBrightness = 10;

}  // namespace

namespace laun {

// Opens the key for reading only, so a lookup does not create it. A key that cannot be opened
// counts as Absent, the same as a missing value. `value` must not be null and is written only on
// Ok.
RegRead ReadRegDword(HKEY root, LPCWSTR key, LPCWSTR name, DWORD* value) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return RegRead::Absent;
    // `size` goes in as the room available and comes back as the length stored. Data longer than
    // four bytes makes the query fail and ends up as Bad.
    DWORD type = 0, v = 0, size = sizeof v;
    LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(k);
    // Must come before the general failure test, or a missing value would be reported as Bad and
    // its default would not be created.
    if (rc == ERROR_FILE_NOT_FOUND) return RegRead::Absent;
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof v) {
        RETAILMSG(1, (u"[LaunFunction] %s\\%s is not a DWORD; it is left as it is\r\n", key ? key : u"",
                      name ? name : u""));
        return RegRead::Bad;
    }
    *value = v;
    return RegRead::Ok;
}

}  // namespace laun

// ---- registry helpers ----

BOOL CLaunFunction::GetRegDWORD(HKEY root, LPCWSTR key, LPCWSTR name, DWORD* value) {
    // Unlike ReadRegDword this creates a missing key, though not the value. A missing value, a
    // wrong type and a wrong size all give FALSE, with `*value` left as it was.
    if (!value) return FALSE;
    HKEY k = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, 0, nullptr, &k, &disposition) != ERROR_SUCCESS) return FALSE;
    DWORD type = 0, v = 0, size = sizeof v;
    LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof v) return FALSE;
    *value = v;
    return TRUE;
}

// Creates the key when it is missing. A null text is refused, while an empty one is stored as its
// terminator alone.
BOOL CLaunFunction::SetRegString(HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR text) {
    if (!text) return FALSE;
    HKEY k = nullptr;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, 0, nullptr, &k, nullptr) != ERROR_SUCCESS) return FALSE;
    // The length is in bytes and includes the terminator, as REG_SZ data needs: "TFT" gives (3 +
    // 1) * 2 = 8.
    DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR));
    LONG rc = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

// TRUE means that the string was written; the result of the flush is not passed on.
BOOL CLaunFunction::SetRegStringFlush(HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR text) {
    if (!SetRegString(root, key, name, text)) return FALSE;
    FlushRegKey(root, key);
    return TRUE;
}

// Opens the key without creating it, so a missing key and a missing value both return FALSE.
BOOL CLaunFunction::DeleteRegValue(HKEY root, LPCWSTR key, LPCWSTR name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_WRITE, &k) != ERROR_SUCCESS) return FALSE;
    LONG rc = RegDeleteValueW(k, name);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

BOOL CLaunFunction::DeleteFontReg(HKEY root, LPCWSTR key, LPCWSTR name) {
    if (DeleteRegValue(root, key, name)) return TRUE;
    RETAILMSG(1, (u"[LaunFunction] DeleteFontReg %s\\%s failed\r\n", key ? key : u"", name ? name : u""));
    return FALSE;
}

// A null or empty key name would address the root itself, so it is refused before the call.
BOOL CLaunFunction::DeleteRegKey(HKEY root, LPCWSTR key) {
    if (!key || !key[0]) return FALSE;  // never a root
    return RegDeleteKeyW(root, key) == ERROR_SUCCESS;
}

// With a null or empty key the root handle itself is flushed; the setters below use that form with
// HKEY_LOCAL_MACHINE.
BOOL CLaunFunction::FlushRegKey(HKEY root, LPCWSTR key) {
    if (!key || !key[0]) return RegFlushKey(root) == ERROR_SUCCESS;
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return FALSE;
    LONG rc = RegFlushKey(k);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

// ---- typed getters over a caller's key ----

int CLaunFunction::IsRegFlagSet(HKEY root, LPCWSTR key, LPCWSTR name) {
    DWORD v = 0;
    return laun::ReadRegDword(root, key, name, &v) == RegRead::Ok && v != 0 ? 1 : 0;
}

// An absent value reads as 0 and stays absent, unlike in the Create getters below.
int CLaunFunction::GetRegDWORDOr0(HKEY root, LPCWSTR key, LPCWSTR name) {
    return GetOrCreate(root, key, name, 0, NoCreate);
}

int CLaunFunction::GetRegDWORDOr1(HKEY root, LPCWSTR key, LPCWSTR name) {
    return GetOrCreate(root, key, name, 1, NoCreate);
}

int CLaunFunction::GetRegDWORDOr60(HKEY root, LPCWSTR key, LPCWSTR name) {
    return GetOrCreate(root, key, name, 60, NoCreate);
}

// Only a stored 1 means on: 2 reads as 0, although the registry keeps the 2. An absent value is
// created as 0.
int CLaunFunction::GetLSensorUse(HKEY root, LPCWSTR key, LPCWSTR name) {
    int v = GetOrCreate(root, key, name, 0, [&](DWORD d) { StoreDWORD(d, root, key, name); });
    return v == 1 ? 1 : 0;
}

// Sets no upper bound, so a caller with a limit checks the result, as GetMaxBright does.
int CLaunFunction::GetRegDWORDCreate10(HKEY root, LPCWSTR key, LPCWSTR name) {
    return GetOrCreate(root, key, name, 10, [&](DWORD d) { StoreDWORD(d, root, key, name); });
}

int CLaunFunction::GetRegDWORDCreate2(HKEY root, LPCWSTR key, LPCWSTR name) {
    return GetOrCreate(root, key, name, 2, [&](DWORD d) { StoreDWORD(d, root, key, name); });
}

// ---- setters over a caller's key ----

int CLaunFunction::StoreDWORD(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    return SetRegDWORD(root, key, name, value, TRUE) ? 1 : -1;
}

int CLaunFunction::StoreDWORDFlush(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    BOOL ok = SetRegDWORD(root, key, name, value, TRUE);
    // Flushes the whole of HKEY_LOCAL_MACHINE so that the value does not wait for a later lazy
    // write. The return value tells only about the write itself.
    FlushRegKey(HKEY_LOCAL_MACHINE, nullptr);
    return ok ? 1 : -1;
}

int CLaunFunction::StoreDWORDQuiet(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    return SetRegDWORD(root, key, name, value, TRUE) ? 1 : 0;
}

int CLaunFunction::StoreDWORDAlways(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    SetRegDWORD(root, key, name, value, TRUE);
    return 1;
}

// Writes the same number to "Level" in the same key. GetSpeakerVolume creates its default through
// here, so both values start out equal.
int CLaunFunction::StoreDWORDAndLevel(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    SetRegDWORD(root, key, name, value, TRUE);
    SetRegDWORD(root, key, u"Level", value, TRUE);
    return 1;
}

// `item` travels in wParam so that receivers can tell which level changed; the getters below use 0
// for DayBright, 1 for NightBright and 2 for HandChangeBright. It also picks the failure code: 0
// below 3, -1 from 3 upwards.
int CLaunFunction::StoreBrightness(int item, DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    BOOL ok = SetRegDWORD(root, key, name, value, TRUE);
    Broadcast(WM_LAUN_BRIGHTNESS_CHANGED, static_cast<WPARAM>(item), static_cast<LPARAM>(value));
    if (item >= 3) return ok ? 1 : -1;
    return ok ? 1 : 0;
}

// The level is written and flushed before the event is set, so whoever the event wakes finds the
// new value in the registry.
int CLaunFunction::SetBacklightLevel(int level, BOOL signal, HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR eventName) {
    BOOL ok = SetRegDWORD(root, key, name, static_cast<DWORD>(level), TRUE);
    FlushRegKey(HKEY_LOCAL_MACHINE, nullptr);
    if (signal && eventName) {
        // Opens the named event if it exists, else makes an auto-reset one. Closing the handle
        // afterwards leaves the signal standing only while another handle to the event is open.
        HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, eventName);
        if (ev) {
            SetEvent(ev);
            CloseHandle(ev);
        } else {
            RETAILMSG(1, (u"[LaunFunction] event %s: %u\r\n", eventName, GetLastError()));
        }
    }
    return ok ? 1 : 0;
}

int CLaunFunction::StoreEarJack(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    SetRegDWORD(root, key, name, value, TRUE);
    FlushRegKey(HKEY_LOCAL_MACHINE, nullptr);
    return -1;
}

// ---- named getters ----

int CLaunFunction::GetUseDMBAutoChnSearch() {
    m_nUseAutoScan = GetOrCreate(HKEY_LOCAL_MACHINE, laun::kKeyTelvisto, u"UseAutoScan", 1,
                                 [](DWORD d) { StoreDWORDFlush(d, HKEY_LOCAL_MACHINE, laun::kKeyTelvisto, u"UseAutoScan"); });
    return m_nUseAutoScan == 1 ? 1 : 0;
}

// Returns the stored number unreduced, so the camera code compares it with 1. It reads the
// registry on each call, so a changed setting counts from the next camera event.
int CLaunFunction::GetAutorunAVIN() {
    return GetOrCreate(HKEY_LOCAL_MACHINE, laun::kKeyCamvista, u"AutoStart", 1,
                       [](DWORD d) { StoreDWORDFlush(d, HKEY_LOCAL_MACHINE, laun::kKeyCamvista, u"AutoStart"); });
}

namespace {
// A named getter created with StoreDWORD.
int GetCreated(LPCWSTR key, LPCWSTR name, DWORD def, DWORD lo = 0, DWORD hi = 0xFFFFFFFFu) {
    return GetOrCreate(
        HKEY_LOCAL_MACHINE, key, name, def,
        [&](DWORD d) { CLaunFunction::StoreDWORD(d, HKEY_LOCAL_MACHINE, key, name); }, lo, hi);
}
// A brightness level created through StoreBrightness (with its broadcast).
int GetBrightness(int item, LPCWSTR name, DWORD def) {
    return GetOrCreate(
        HKEY_LOCAL_MACHINE, laun::kKeySetting, name, def,
        [&](DWORD d) { CLaunFunction::StoreBrightness(item, d, HKEY_LOCAL_MACHINE, laun::kKeySetting, name); }, 0,
        kMaxBrightness);
}
}  // namespace

int CLaunFunction::GetDualSndOut() { return GetCreated(laun::kKeyVantelric, u"DualSndOut", 0); }

int CLaunFunction::GetTarvoAutoRoute() { return GetCreated(laun::kKeySetting, u"TarvoAutoRoute", 1); }

int CLaunFunction::GetAutorun() { return GetCreated(laun::kKeySetting, u"Autorun", 0); }

int CLaunFunction::GetAutoBatteryMode() { return GetCreated(laun::kKeySetting, u"AutoBatteryMode", 0); }

int CLaunFunction::GetUseAutoBright() { return GetCreated(laun::kKeySetting, u"UseAutoBright", 1); }

int CLaunFunction::GetDayBright() { return GetBrightness(0, u"DayBright", 10); }

int CLaunFunction::GetNightBright() { return GetBrightness(1, u"NightBright", 5); }

int CLaunFunction::GetHandChangeBright() { return GetBrightness(2, u"HandChangeBright", 10); }

int CLaunFunction::GetMaxBright() {
    // The getter used here has no bounds, so they are applied below. A stored 0xFFFFFFFF arrives
    // as -1, which is why the lower end is tested too.
    int v = GetRegDWORDCreate10(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"MaxBright");
    return v >= 0 && v <= static_cast<int>(kMaxBrightness) ? v : 10;
}

int CLaunFunction::GetMinBright() {
    int v = GetRegDWORDCreate2(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"MinBright");
    return v >= 0 && v <= static_cast<int>(kMaxBrightness) ? v : 2;
}

int CLaunFunction::GetUseLightSensor() { return GetLSensorUse(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"UseLightSensor"); }

// Absent means off, and reading it does not create the value.
int CLaunFunction::GetUseAutoVolume() { return GetRegDWORDOr0(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"UseAutoVolume"); }

// The default of 60 is also the lowest speed for which SpeedVolumeTarget names a level.
int CLaunFunction::GetMinSpeed() { return GetRegDWORDOr60(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"MinSpeed"); }

// The create step passes only level and signal; the remaining arguments come from the defaults in
// SetBacklightLevel's declaration.
int CLaunFunction::GetACBacklightLevel() {
    return GetOrCreate(
        HKEY_LOCAL_MACHINE, laun::kKeyBackLight, u"ACBacklightLevel", 10,
        [](DWORD d) { SetBacklightLevel(static_cast<int>(d), TRUE); }, 0, kMaxBrightness);
}

int CLaunFunction::GetBattBacklightLevel() {
    // Written as the AC level is: announced to the display driver.
    return GetOrCreate(
        HKEY_LOCAL_MACHINE, laun::kKeyBackLight, u"BattBacklightLevel", 10,
        [](DWORD d) { SetBacklightLevel(static_cast<int>(d), TRUE, HKEY_LOCAL_MACHINE, laun::kKeyBackLight, u"BattBacklightLevel"); },
        0, kMaxBrightness);
}

// Any non-zero stored number is reported as 1.
int CLaunFunction::GetEarJack() {
    int v = GetOrCreate(HKEY_LOCAL_MACHINE, laun::kKeyVantelric, u"EarJack", 0,
                        [](DWORD d) { StoreEarJack(d, HKEY_LOCAL_MACHINE, laun::kKeyVantelric, u"EarJack"); });
    return v != 0 ? 1 : 0;
}

// Also refreshes m_nContivoOnOff, so the member is as recent as the last call.
int CLaunFunction::GetContivoOnOff() {
    m_nContivoOnOff = GetCreated(laun::kKeyLauncher, u"ContivoOnOff", 0);
    return m_nContivoOnOff;
}

int CLaunFunction::GetInfocaskAppInstall() { return GetCreated(laun::kKeyInfocask, u"InfocaskAppInstall", 0); }

int CLaunFunction::GetRemoconType() { return GetCreated(laun::kKeyRemocon, u"Type", 1); }

// `n` counts from 1, and a number outside 1 to 4 returns 0 without touching the registry. Names
// and defaults pair up by index: n = 3 reads "F3" with default 134.
int CLaunFunction::GetRemoconKey(int n) {
    static constexpr const WCHAR* kNames[4] = {u"F1", u"F2", u"F3", u"F4"};
    static constexpr DWORD kDefaults[4] = {195, 189, 134, 207};
    if (n < 1 || n > 4) return 0;
    return GetCreated(laun::kKeyRemocon, kNames[n - 1], kDefaults[n - 1]);
}

int CLaunFunction::GetWiFiExecution() { return GetCreated(laun::kKeyWiFi, u"Execution", 0); }

int CLaunFunction::GetWiFiState() { return GetCreated(laun::kKeyWiFi, u"State", 0); }

int CLaunFunction::GetWiFiStrength() { return GetCreated(laun::kKeyWiFi, u"Strength", 0); }

// Opens or creates the key first only to learn whether it can be reached. GetOrCreate would answer
// 20 for a key that cannot be opened; the -1 lets ApplySpeedVolume leave the volume alone.
int CLaunFunction::GetSpeakerVolume() {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, laun::kKeyVolume, 0, nullptr, 0, 0, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return -1;  // no registry to read
    RegCloseKey(k);
    // A stored 25 is out of range and reads as 20. An absent value is written to both "Volume" and
    // "Level".
    return GetOrCreate(
        HKEY_LOCAL_MACHINE, laun::kKeyVolume, u"Volume", 20,
        [](DWORD d) { StoreDWORDAndLevel(d, HKEY_LOCAL_MACHINE, laun::kKeyVolume, u"Volume"); }, 0, kMaxVolume);
}

int CLaunFunction::GetHeadsetVolume() { return GetCreated(laun::kKeyVolume, u"HeadsetVolume", 14, 0, kMaxVolume); }

// Absent counts as on, and a stored number other than 1 counts as off.
int CLaunFunction::IsAutoExtSpeaker() {
    return GetRegDWORDOr1(HKEY_LOCAL_MACHINE, laun::kKeySetting, u"AUTOExtSpeaker") == 1 ? 1 : 0;
}
