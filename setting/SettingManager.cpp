// CSettingManager: registry values with their defaults, volumes and mute, the micro-controller and
// the other devices, the program census, the wait cursor and the remote-control function table.
#include "setting/SettingManager.h"

#include <cstring>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/wstr.h"
#include "platform/devices/comm.h"
#include "platform/devices/ioctl.h"
#include "platform/devices/mmsystem.h"
#include "setting/SettingDefs.h"
#include "setting/VersionText.h"

using namespace setting;

namespace {

// Reads and writes the unit's settings in the registry and carries out the actions around them:
// volume and mute messages, requests to the micro-controller and the GPS receiver, the count of
// running programs, the wait cursor and the remote-control function lookup. Some getters return a
// default and leave the registry alone, others store the default as they return it. Device methods
// open their device, send the request and close the handle before returning, so no device handle
// outlives a call. The object itself holds just a cursor library and two cursors; the remaining
// state lies in the registry and the constant tables.
struct ProgramRow {
    const WCHAR* name;
    bool byWindow;
};
// The row index identifies a program for ProgramName and IsProgramRunning. "Setting" must stay at
// row kProgramSelf (13), or CountRunningPrograms would count the settings program itself. Rows
// marked true are looked up by window title, the others by process image, so "GPS" is sought as
// "GPS.exe".
constexpr ProgramRow kPrograms[CSettingManager::kProgramCount] = {
    {u"Tarvo", false},   {u"GPS", false},      {u"Telvisto", true}, {u"Sonelle", false}, {u"Movara", false},
    {u"Bluedock", false}, {u"Karaplay", false}, {u"Gamedeck", false}, {u"Photino", true},  {u"Readpane", false},
    {u"Odoline", false}, {u"Avoria", false},   {u"Infocask", false}, {u"Setting", false}, {u"Greenpace", false},
};

// The remote's function table: 13 rows, the code array padded to 15 entries with 0.
constexpr int kFunctionCodes[15] = {195, 131, 196, 185, 194, 189, 190, 187, 207, 134, 133, 191, 0, 0, 0};
// Row i names the code in kFunctionCodes[i], so the two tables must change together. The padding
// entries 13 and 14 of the code table have no name here.
constexpr const WCHAR* kFunctionNames[CSettingManager::kFunctionRows] = {
    u"DMB 바로 실행", u"비디오 바로 실행", u"오디오 바로 실행", u"게임 바로 실행", u"파일열기",
    u"화면캡쳐",      u"환경설정",         u"사진앨범",         u"경로취소",       u"안전운행 등록",
    u"위치보정",      u"음성안내",         u"설정안함",
};

// In the order of kRemoconNames. GetFunctionKeyIndex finds a row for each of them: 195 is row 0,
// 189 row 5, 134 row 9 and 207 row 8.
constexpr DWORD kRemoconDefaults[4] = {195, 189, 134, 207};
constexpr const WCHAR* kRemoconNames[4] = {u"F1", u"F2", u"F3", u"F4"};

// Reads the value, or writes def and returns it.
DWORD ReadOrWriteBack(LPCWSTR key, LPCWSTR name, DWORD def) {
    DWORD v = 0;
    if (GetRegDWORD(HKEY_LOCAL_MACHINE, key, name, &v)) return v;
    // The result of the write is ignored: the caller gets the default even when it could not be
    // stored, and the next read tries again.
    SetRegDWORD(HKEY_LOCAL_MACHINE, key, name, def, TRUE);
    return def;
}

// The same for a root of the caller's choice; the overload above is tied to HKEY_LOCAL_MACHINE.
DWORD ReadOrWriteBack(HKEY root, LPCWSTR key, LPCWSTR name, DWORD def) {
    DWORD v = 0;
    if (GetRegDWORD(root, key, name, &v)) return v;
    SetRegDWORD(root, key, name, def, TRUE);
    return def;
}

// Common part of the speaker and headset setters, which differ in the second value name and the
// driver message. The level is stored before the mute check, so a change made while muted is kept
// in the registry although the driver is not told.
int ApplyVolume(DWORD volume, HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR levelName, UINT message) {
    NKDbgPrintfW(u"[SETTING] volume %s = %u\r\n", name, static_cast<unsigned>(volume));
    // This write alone decides the result; the copy under levelName and the driver call do not
    // affect it.
    const BOOL ok = SetRegDWORD(root, key, name, volume, TRUE);
    SetRegDWORD(root, key, levelName, volume, TRUE);
    // A missing "Mute" reads as 0 and therefore as not muted, so the driver gets the level on a
    // unit where the flag was never written.
    if (CSettingManager::GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeyVantelric, u"Mute", 0) != 1)
        waveOutMessage(nullptr, message, volume, 0);
    return ok ? 1 : -1;
}

HANDLE OpenDevice(LPCWSTR device, DWORD share) {
    return CreateFileW(device, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// Makes sure the settings key exists by creating or opening it and closing the handle at once. A
// failure is ignored, so constructing the object never reports one.
CSettingManager::CSettingManager() {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeySetting, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ==
        ERROR_SUCCESS)
        RegCloseKey(k);
}

// The library is loaded on the first use of the wait cursor, so it may be null here.
CSettingManager::~CSettingManager() {
    if (m_hSpinres) FreeLibrary(m_hSpinres);
}

// ---- registry ----

int CSettingManager::GetRegDWORDDef(HKEY root, LPCWSTR key, LPCWSTR name, int def) {
    DWORD v = 0;
    return GetRegDWORD(root, key, name, &v) ? static_cast<int>(v) : def;
}

int CSettingManager::SetRegValue(HKEY root, LPCWSTR key, LPCWSTR name, DWORD value) {
    if (SetRegDWORD(root, key, name, value, TRUE)) return 1;
    NKDbgPrintfW(u"[SETTING] SetRegDWORD(%s) failed\r\n", name);
    return -1;
}

// The value is written and the registry flushed before the event is set, so a program woken by the
// event reads the new value.
int CSettingManager::SetRegDWORDAndSignal(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR event) {
    SetRegDWORD(root, key, name, value, TRUE);
    RegFlushKey(HKEY_LOCAL_MACHINE);
    // CreateEventW opens the event if another program already holds it. If nobody does, closing
    // the handle destroys the new event together with its signal, so a listener must have it open
    // beforehand.
    if (HANDLE e = CreateEventW(nullptr, FALSE, FALSE, event)) {
        SetEvent(e);
        CloseHandle(e);
    }
    return -1;
}

// The counts are taken once, before anything is deleted, and bound both loops. TRUE means the key
// was opened and counted; single deletions that fail do not change the result.
BOOL CSettingManager::ClearRegKey(HKEY root, LPCWSTR key, LPCWSTR spare) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return FALSE;
    DWORD subKeys = 0, values = 0;
    if (RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS) {
        RegCloseKey(k);
        return FALSE;
    }
    // Each time the first sub-key enumerated goes.
    for (DWORD i = 0; i < subKeys; ++i) {
        WCHAR name[262] = {};
        DWORD len = 261;
        // Index 0 is right on every pass, because deleting a sub-key moves the next one into its
        // place. Counting up with i would skip every other sub-key.
        if (RegEnumKeyExW(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        RegDeleteKeyW(k, name);
    }
    // Every value but the spared one, however they are ordered.
    DWORD index = 0;
    // The variable index counts the values left standing, while i limits the passes. With values
    // A, spare, B: A goes at index 0, the spare is then found at 0 and moves index to 1, and B
    // goes at index 1 on the third pass.
    for (DWORD i = 0; i < values; ++i) {
        WCHAR name[81] = {};
        DWORD len = 80;
        if (RegEnumValueW(k, index, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // The name is compared without regard to case, as the registry itself treats names. With a
        // null spare no value is exempt.
        if (spare && wcsicmp(name, spare) == 0) {
            ++index;
            continue;
        }
        // A value that cannot be deleted is stepped over, so that the next pass does not meet it
        // again.
        if (RegDeleteValueW(k, name) != ERROR_SUCCESS) ++index;
    }
    RegCloseKey(k);
    return TRUE;
}

DWORD CSettingManager::GetRemoconFKey(int key) {
    // Keys count from 1 and the tables from 0, hence the key - 1 below. Any other key yields 0
    // without touching the registry.
    if (key < 1 || key > 4) return 0;
    return ReadOrWriteBack(kKeyRemocon, kRemoconNames[key - 1], kRemoconDefaults[key - 1]);
}

DWORD CSettingManager::GetWiFiValue(LPCWSTR name) { return ReadOrWriteBack(kKeyWiFi, name, 0); }

DWORD CSettingManager::GetTimeSignalValue(LPCWSTR name) { return ReadOrWriteBack(kKeyTimeSignal, name, 1); }

// Logs a level that is already stored; otherwise falls through to ReadOrWriteBack, which stores
// and returns 20 without the log line.
DWORD CSettingManager::SND_GetVolumeSpeakerLevel(HKEY root, LPCWSTR key, LPCWSTR name) {
    DWORD v = 0;
    if (GetRegDWORD(root, key, name, &v)) {
        NKDbgPrintfW(u"[SETTING] speaker level %u\r\n", static_cast<unsigned>(v));
        return v;
    }
    return ReadOrWriteBack(root, key, name, 20);
}

// Works like the speaker getter, with 14 as the level stored when none can be read.
DWORD CSettingManager::SND_GetVolumeHeadsetLevel(HKEY root, LPCWSTR key, LPCWSTR name) {
    DWORD v = 0;
    if (GetRegDWORD(root, key, name, &v)) {
        NKDbgPrintfW(u"[SETTING] headset level %u\r\n", static_cast<unsigned>(v));
        return v;
    }
    return ReadOrWriteBack(root, key, name, 14);
}

int CSettingManager::SetUseDMBAutoChnSearch(DWORD value, HKEY root, LPCWSTR key, LPCWSTR name) {
    return SetRegValue(root, key, name, value);
}

int CSettingManager::SetVideoSizeWarnSkip(DWORD value) {
    return SetRegValue(HKEY_LOCAL_MACHINE, kKeyMovara, u"SizeWarnSkip", value);
}

// Switches the three time-signal values back on. The writes are not checked, so the 1 returned is
// no proof that they were stored.
int CSettingManager::SetTimeSignalDefaults() {
    for (const WCHAR* name : {u"TimeSignal", u"TarvoOnly", u"ChimeonUse"})
        SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyTimeSignal, name, 1, TRUE);
    return 1;
}

int CSettingManager::ReadMuteFlag() { return GetRegDWORDDef(HKEY_LOCAL_MACHINE, kKeyVantelric, u"Mute", 0) == 1 ? 1 : 0; }

// ---- sound and mute ----

int CSettingManager::SND_UseVolumeSpeaker(DWORD volume, HKEY root, LPCWSTR key, LPCWSTR name) {
    return ApplyVolume(volume, root, key, name, u"Level", WODM_SET_SPEAKER_VOLUME);
}

int CSettingManager::SND_UseVolumeHeadset(DWORD volume, HKEY root, LPCWSTR key, LPCWSTR name) {
    return ApplyVolume(volume, root, key, name, u"HeadsetLevel", WODM_SET_HEADSET_VOLUME);
}

// The broadcast is posted, not sent: the call returns before any window has handled it, so "Mute"
// in the registry may still hold the old state right afterwards.
int CSettingManager::RequestMute(int state) {
    PostMessageW(HWND_BROADCAST, WM_APP_REQ_MUTE, static_cast<WPARAM>(state), 0);
    return 1;
}

// ---- micro-controller and devices ----

BOOL CSettingManager::GetDeviceNumber(LPWSTR out, int outChars) {
    // Share mode 0 asks for the device exclusively, so the open fails while another handle to it
    // is in use.
    HANDLE h = CreateFileW(kDevUid, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    DWORD number = 0, got = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_UID_GET_NUMBER, nullptr, 0, &number, sizeof number, &got, nullptr);
    CloseHandle(h);
    // Nine characters are the eight digits plus the terminator. The number is zero-padded: 1234
    // becomes "00001234".
    if (!ok || !out || outChars < 9) return FALSE;
    std::u16string text = wce::Format(u"%08u", static_cast<unsigned>(number));
    for (auto& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    CopyOut(out, outChars, text.c_str());
    return TRUE;
}

BOOL CSettingManager::GetMicomVersion(LPWSTR out, int outChars) {
    HANDLE h = OpenDevice(kDevMicom, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (h == INVALID_HANDLE_VALUE) {
        // The buffer receives a placeholder text here too, so a caller that ignores the FALSE
        // still has something to show.
        if (out && outChars > 0) CopyOut(out, outChars, u"0. 0. 0");
        return FALSE;
    }
    BYTE reply[3] = {};
    const BYTE items[6] = {2, 2, 4, 4, 6, 6};
    for (int i = 0; i < 6; ++i) {
        // The pause comes before each of the six requests, so the call blocks its thread for at
        // least 600 ms.
        Sleep(100);
        BYTE item = items[i], answer = 0;
        DWORD got = 0;
        DeviceIoControl(h, IOCTL_PIC_REG_READ, &item, 1, &answer, 0, &got, nullptr);
        // Integer division maps requests 0 and 1 to entry 0, 2 and 3 to entry 1, 4 and 5 to entry
        // 2.
        reply[i / 2] = answer;  // the second reply of each pair counts
    }
    CloseHandle(h);
    if (out && outChars > 0)
        CopyOut(out, outChars, wce::Format(u"%d%d%d", reply[0], reply[1], reply[2]).c_str());
    return TRUE;
}

int CSettingManager::GetBootMode(LPCWSTR device) {
    HANDLE h = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    BYTE item = PIC_ITEM_BOOT_MODE, answer = 0;
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_PIC_EEPROM_READ, &item, 1, &answer, 1, &got, nullptr);
    CloseHandle(h);
    if (!ok) return -1;
    // The stored byte is the reverse of what one might expect: 0xFF is mode 0 and 0x00 is mode 1.
    // SetBootMode writes the same encoding, so the two must be changed together.
    if (answer == 0xFF) return 0;
    if (answer == 0x00) return 1;
    NKDbgPrintfW(u"[SETTING] GetBootMode() unknown reply 0x%02X\r\n", answer);
    return -1;
}

int CSettingManager::SetBootMode(int mode, LPCWSTR device) {
    HANDLE h = OpenDevice(device, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // The item number comes first, then its new value. Any mode other than 0 is stored as 0x00,
    // which GetBootMode reads back as 1.
    BYTE in[2] = {PIC_ITEM_BOOT_MODE, static_cast<BYTE>(mode == 0 ? 0xFF : 0x00)};
    DWORD got = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_PIC_EEPROM_WRITE, in, sizeof in, nullptr, 0, &got, nullptr);
    CloseHandle(h);
    return ok ? 1 : -1;
}

int CSettingManager::TouchCalibrate() {
    if (HMODULE core = LoadLibraryW(u"coredll.dll")) {
        // The function is fetched by its ordinal, 877, passed in place of a name pointer. If the
        // library or the ordinal is missing nothing is called, and the result is 1 all the same.
        if (auto calibrate = reinterpret_cast<BOOL (*)()>(GetProcAddressW(core, reinterpret_cast<LPCWSTR>(877))))
            calibrate();
        FreeLibrary(core);
    }
    return 1;
}

// A failed step is logged and turns the result to FALSE but does not stop the sequence: the
// sentences are sent even when the port settings could not be applied. Just a port that cannot be
// opened ends it early.
BOOL CSettingManager::GPSReset() {
    HANDLE port = CreateFileW(kDevGps, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    Sleep(500);
    if (port == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(u"[SETTING] GPSReset() CreateFile(COM7:) Error(%u)\r\n", static_cast<unsigned>(GetLastError()));
        return FALSE;
    }
    BOOL ok = TRUE;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The current settings are read first and then changed, so the fields not named here keep the
    // driver's values.
    if (GetCommState(port, &dcb)) {
        dcb.BaudRate = CBR_9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        if (!SetCommState(port, &dcb)) {
            NKDbgPrintfW(u"[SETTING] GPSReset() SetCommState Error(%u)\r\n", static_cast<unsigned>(GetLastError()));
            ok = FALSE;
        }
    } else {
        NKDbgPrintfW(u"[SETTING] GPSReset() GetCommState Error(%u)\r\n", static_cast<unsigned>(GetLastError()));
        ok = FALSE;
    }
    COMMTIMEOUTS to{};
    if (GetCommTimeouts(port, &to)) {
        to.ReadIntervalTimeout = MAXDWORD;
        to.ReadTotalTimeoutMultiplier = 0;
        to.ReadTotalTimeoutConstant = 5;
        if (!SetCommTimeouts(port, &to)) {
            NKDbgPrintfW(u"[SETTING] GPSReset() SetCommTimeouts Error(%u)\r\n", static_cast<unsigned>(GetLastError()));
            ok = FALSE;
        }
    } else {
        NKDbgPrintfW(u"[SETTING] GPSReset() GetCommTimeouts Error(%u)\r\n", static_cast<unsigned>(GetLastError()));
        ok = FALSE;
    }
    // Both sentences are ten bytes long, eight characters plus CR and LF, which is the length
    // written and checked below. A sentence of another length needs that 10 changed too; a short
    // write counts as a failure.
    for (const char* sentence : {"$PPLMR,7\r\n", "$PPLMG,3\r\n"}) {
        DWORD written = 0;
        if (!WriteFile(port, sentence, 10, &written, nullptr) || written != 10) {
            NKDbgPrintfW(u"[SETTING] GPSReset() WriteFile Error(%u)\r\n", static_cast<unsigned>(GetLastError()));
            ok = FALSE;
        }
    }
    CloseHandle(port);
    return ok;
}

BOOL CSettingManager::RestartUnit() {
    HANDLE h = CreateFileW(kDevMicom, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(u"[SETTING] restart: CreateFile(PIC1:) Error(%u)\r\n", static_cast<unsigned>(GetLastError()));
        return FALSE;
    }
    DWORD got = 0;
    // The request carries no data in either direction; its success or failure is what the caller
    // gets.
    const BOOL ok = DeviceIoControl(h, IOCTL_PIC_RESET, nullptr, 0, nullptr, 0, &got, nullptr);
    CloseHandle(h);
    return ok;
}

// ---- processes and cursor ----

LPCWSTR CSettingManager::ProgramName(int index) {
    return index >= 0 && index < kProgramCount ? kPrograms[index].name : nullptr;
}

BOOL CSettingManager::IsProgramRunning(int index) {
    if (index < 0 || index >= kProgramCount) return FALSE;
    const ProgramRow& row = kPrograms[index];
    // A title match needs no process list. The window must carry exactly this title, so a program
    // that changes its caption would no longer be found.
    if (row.byWindow) return FindWindowW(nullptr, row.name) != nullptr;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE || !snap) return FALSE;
    const std::u16string image = std::u16string(row.name) + u".exe";
    PROCESSENTRY32W e{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    e.dwSize = sizeof e;
    BOOL found = FALSE;
    for (BOOL more = Process32FirstW(snap, &e); more && !found; more = Process32NextW(snap, &e))
        found = wcsicmp(e.szExeFile, image.c_str()) == 0;
    // Windows CE releases a snapshot with this call, not with CloseHandle.
    CloseToolhelp32Snapshot(snap);
    return found;
}

// Each row found by process name takes its own snapshot, so one count walks the process list many
// times and the result is not a picture of a single moment.
int CSettingManager::CountRunningPrograms() {
    int n = 0;
    for (int i = 0; i < kProgramCount; ++i)
        if (i != kProgramSelf && IsProgramRunning(i)) ++n;
    return n;
}

// Calls are meant to alternate between 1 and 0: a second 1 without a 0 between would save the wait
// cursor itself as the one to restore. Values other than 0 and 1 change nothing and give FALSE.
BOOL CSettingManager::SetWaitCursor(HWND, int on) {
    if (on == 1) {
        // The library is loaded once and kept for later calls. If it loads but the cursor does
        // not, the cursor is not tried again and each later call with 1 returns FALSE.
        if (!m_hSpinres) {
            m_hSpinres = LoadLibraryW(kSpinres);
            if (m_hSpinres) m_hWaitCursor = LoadAnimatedCursor(m_hSpinres, 101, 10, 50);
        }
        if (!m_hWaitCursor) return FALSE;
        m_hOldCursor = SetCursor(m_hWaitCursor);
        return TRUE;
    }
    if (on == 0) {
        // Without the library no cursor was ever saved, so null is set, which leaves the pointer
        // without a shape.
        SetCursor(m_hSpinres ? m_hOldCursor : nullptr);
        return TRUE;
    }
    return FALSE;
}

// ---- remote-control function keys ----

int CSettingManager::GetFunctionKeyCode(int row) { return row >= 0 && row < 15 ? kFunctionCodes[row] : 0; }

// A row outside the table gets the name of row 5, the same row GetFunctionKeyIndex returns for an
// unknown code, so the two fallbacks agree.
LPCWSTR CSettingManager::GetFunctionKeyName(int row) {
    return row >= 0 && row < kFunctionRows ? kFunctionNames[row] : kFunctionNames[5];
}

int CSettingManager::GetFunctionKeyIndex(int code) {
    for (int i = 0; i < 15; ++i)
        if (kFunctionCodes[i] == code) return i;
    return 5;
}

// The buffer must hold 260 characters, the size handed to CopyOut; no length is passed in.
BOOL GetTripComVer(LPWSTR out, HKEY root, LPCWSTR key, LPCWSTR name) {
    WCHAR text[17] = {};
    // The limit of 32 is in bytes, that is 16 characters; the zero-filled 17th element keeps the
    // text terminated even when the string uses the full limit.
    if (GetRegString(root, key, name, text, 32)) {
        std::u16string t = text;
        // The range [a, b) shrinks from both ends past white space: " 1.02 " ends with a = 1 and b
        // = 5, giving "1.02". A text of blanks ends with a equal to b and gives the empty string.
        std::size_t a = 0, b = t.size();
        while (a < b && wce::IsWSpace(t[a])) ++a;
        while (b > a && wce::IsWSpace(t[b - 1])) --b;
        CopyOut(out, 260, t.substr(a, b - a));
    } else {
        NKDbgPrintfW(u"[SETTING] GetTripComVer() %s not read\r\n", name);
        out[0] = 0;
    }
    return TRUE;
}

BOOL GetTripCarInfoVer(LPWSTR out, HKEY root, LPCWSTR key, LPCWSTR name) { return GetTripComVer(out, root, key, name); }
