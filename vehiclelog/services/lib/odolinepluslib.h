// Exports of the vehicle-log data library OdolinePlusLib (maintenance items and the mileage).
#pragma once

#include "platform/core/types.h"

#define ODOLINEPLUSLIB_API extern "C" __attribute__((visibility("default")))

// Mileage in km (first u32 of MILE.DAT); 0 when the file is missing or cannot be read.
ODOLINEPLUSLIB_API DWORD GetMileage();
// Writes MILE.DAT anew; 1 on success, 0 when it cannot be written.
ODOLINEPLUSLIB_API int SetMileage(DWORD km);
// Number of C.DAT items with an interval above 0.
ODOLINEPLUSLIB_API DWORD GetCDataCount();
// The idx-th item with an interval above 0: its code, interval and next-due reading; 0 (outputs
// untouched) when idx is not below the count.
ODOLINEPLUSLIB_API int GetCDataByIndex(DWORD idx, DWORD* code, int* value, DWORD* km);
// The item of the code when its interval is above 0; 0 (outputs untouched) otherwise.
ODOLINEPLUSLIB_API int GetCDataByCode(DWORD code, int* value, DWORD* km);

using PFN_GetMileage = DWORD (*)();
using PFN_SetMileage = int (*)(DWORD);
using PFN_GetCDataCount = DWORD (*)();
using PFN_GetCDataByIndex = int (*)(DWORD, DWORD*, int*, DWORD*);
using PFN_GetCDataByCode = int (*)(DWORD, int*, DWORD*);
