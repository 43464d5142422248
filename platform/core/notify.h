// Change notifications on folders (FindFirstChangeNotificationW and its family) with the records
// CeGetFileNotificationInfo hands out.
#pragma once

#include <cstddef>

#include "platform/core/types.h"

#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010
// Keep a record of every change for CeGetFileNotificationInfo.
#define FILE_NOTIFY_CHANGE_CEGETINFO 0x80000000u

#define FILE_ACTION_ADDED 1
#define FILE_ACTION_REMOVED 2
#define FILE_ACTION_MODIFIED 3
#define FILE_ACTION_RENAMED_OLD_NAME 4
#define FILE_ACTION_RENAMED_NEW_NAME 5

// One change record: records follow each other at NextEntryOffset (0 in the last), each starting on
// a 4-byte boundary; the name (relative to the watched folder, no terminator) is FileNameLength bytes.
struct FILE_NOTIFY_INFORMATION {
    DWORD NextEntryOffset;
    DWORD Action;
    DWORD FileNameLength;
    WCHAR FileName[1];
};
static_assert(offsetof(FILE_NOTIFY_INFORMATION, FileName) == 12 && sizeof(FILE_NOTIFY_INFORMATION) == 16);

// Returns a waitable handle that becomes signalled at the first change matching the filter and stays
// so until FindNextChangeNotification; INVALID_HANDLE_VALUE on failure.
HANDLE FindFirstChangeNotificationW(LPCWSTR pathName, BOOL watchSubtree, DWORD notifyFilter);
BOOL FindNextChangeNotification(HANDLE h);
BOOL FindCloseChangeNotification(HANDLE h);
// Copies whole pending records into the buffer (removing them); with no buffer only reports the
// bytes available. FALSE with ERROR_INSUFFICIENT_BUFFER when the first record does not fit.
BOOL CeGetFileNotificationInfo(HANDLE h, DWORD flags, LPVOID buffer, DWORD bufferLength, LPDWORD bytesReturned,
                               LPDWORD bytesAvailable);
