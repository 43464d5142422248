// COSUpdate: the thin binding of the update program to the exports of VxUpdate.dll, looked up by
// name on every call in the library the main frame loaded.
#pragma once

#include "platform/core/types.h"

// The library the calls go to; set by the frame when it loads or frees it.
void SetUpdateLibrary(HMODULE module);
HMODULE GetUpdateLibrary();

class COSUpdate {
public:
    DWORD OSBackUp(int headerSize);
    DWORD FormatPartition();
    DWORD Updateos(int* progress, LPCWSTR package);
    DWORD Checkcrc(LPCWSTR package);
    DWORD UpdateLockSystem(int lock);
    DWORD UpdateWriteVersion(const char* version);
    DWORD UpdateResetDevice();
    DWORD UpdateModule(int* progress, unsigned module, LPCWSTR file);
    DWORD UpdateMicom(int* progress, LPCWSTR file);
    BOOL IsMicomUpdate(LPCWSTR file);
};
