// Saving a store and, when its file could not be written, reading the store again from the file,
// so that the screens show what the file holds.
#pragma once

#include "platform/core/files.h"
#include "vehiclelog/data/datafiles.h"

// True when the store was written, or when it is empty and its file is gone; false after a failed
// write (the store then holds the file's records again).
template <typename Store>
bool SaveOrReload(Store& store, const char16_t* fileName) {
    if (store.Save()) return true;
    const std::u16string path = vlog::CardFilePath(fileName);
    if (store.Count() == 0 && !path.empty() && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    store.Clear();
    store.Load();
    return false;
}
