// The frame's few words with the unit's drivers: open a driver by name, send one control code,
// close it again (the micro-controller at start-up, the AV output at shutdown, the backlight's level).
#pragma once

#include "platform/core/types.h"

// Opens the driver (read and write, shared read and write, with the given disposition), sends the
// control code with the buffers and closes it. FALSE when it cannot be opened (*opened FALSE, the
// error in GetLastError) or when the driver refuses the code (*opened TRUE).
BOOL LaunDeviceControl(LPCWSTR device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                       DWORD disposition, BOOL* opened = nullptr);
