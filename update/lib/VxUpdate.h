// VxUpdate.dll: every operation of the update that touches the flash store, the system-control
// driver and the micro-controller. C exports, looked up by name; no state between calls.
#pragma once

#include "platform/core/types.h"

#define UPDATE_E_FAIL 0x11301001u
#define UPDATE_E_PARAM 0x11301002u
#define UPDATE_E_FILE 0x11301004u
#define UPDATE_E_DEVICE 0x11301010u
#define UPDATE_E_COMM 0x11301040u
#define UPDATE_E_WRITE 0x11301080u
#define UPDATE_E_CHECKSUM 0x11301200u
#define UPDATE_E_FORMAT 0x11301400u

// Module mask bits of the firmware exports.
#define UPDATE_MODULE_MICOM 0x100u
#define UPDATE_MODULE_TOUCH 0x1000u

extern "C" {
DWORD UpdateLockSystem(int lock);
DWORD BackupOS(int headerSize);
DWORD CheckOSCRC(const WCHAR* package);
DWORD UpdateOS(int* progress, const WCHAR* package);
DWORD WriteVersion(const char* version);
DWORD FormatFAT(void);
BOOL IsUpdateModule(unsigned module, const WCHAR* file);
DWORD ModuleUpdate(int* progress, unsigned module, const WCHAR* file);
DWORD ResetDevice(void);
}

// The exports' types, for GetProcAddress.
using PFN_UpdateLockSystem = DWORD (*)(int);
using PFN_BackupOS = DWORD (*)(int);
using PFN_CheckOSCRC = DWORD (*)(const WCHAR*);
using PFN_UpdateOS = DWORD (*)(int*, const WCHAR*);
using PFN_WriteVersion = DWORD (*)(const char*);
using PFN_FormatFAT = DWORD (*)(void);
using PFN_IsUpdateModule = BOOL (*)(unsigned, const WCHAR*);
using PFN_ModuleUpdate = DWORD (*)(int*, unsigned, const WCHAR*);
using PFN_ResetDevice = DWORD (*)(void);
