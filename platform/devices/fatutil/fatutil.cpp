// Fatutil.DLL: the FAT utility library's FormatVolume, which empties a dismounted partition of the
// flash store.
#include "platform/devices/flash_store.h"

extern "C" __attribute__((visibility("default"))) DWORD FormatVolume(HANDLE volume, void* diskInfo,
                                                                     const DWORD* options, void* progress,
                                                                     void* message) {
    (void)diskInfo, (void)progress, (void)message;
    if (!options) return ERROR_INVALID_PARAMETER;  // five 32-bit options; their values need no checking here
    return wce::dev::FormatFlashPartition(volume);
}
