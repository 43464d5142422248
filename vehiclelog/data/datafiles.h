// Paths, the shared data lock and whole-file reads and writes of the vehicle-log record files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

// The storage card's folder name ("Folder" of HKLM System\StorageManager\Profiles\SDMemory), at most
// 15 characters; empty when the value is missing.
extern WCHAR g_szSdFolder[16];

namespace vlog {

inline constexpr const char16_t* kFlashFolder = u"\\ResidentFlash\\VxRestore\\OdolinePlusData";
inline constexpr const char16_t* kMilePath = u"\\ResidentFlash\\VxRestore\\OdolinePlusData\\MILE.DAT";
inline constexpr const char16_t* kSpareInfoName = u"\\SpareInfo.dat";
// Named mutex that every program holds across a read, a write, or a read-modify-write of these files.
inline constexpr const char16_t* kDataMutexName = u"OdolinePlusData_Lock";
// Largest record file accepted (a file beyond it is taken as damaged, not read).
inline constexpr std::size_t kMaxDataFileSize = 4u * 1024u * 1024u;

// Reads the card folder name into g_szSdFolder. A value that does not fit the buffer is refused
// (the card paths then cannot be built and every card file operation fails). Returns TRUE when a
// usable name (possibly empty) was stored.
BOOL LoadSdFolder();
// When {card} is a folder, creates {card}\OdolinePlusData if it is not a folder yet.
void EnsureCardDataFolder();
// {card}\OdolinePlusData\<name>; empty when the card folder name was refused.
std::u16string CardFilePath(const char16_t* name);

// How a read of a whole file ended: the caller treats Missing as "no data yet" and Unreadable as
// "data exists but could not be had" (locked, damaged, too short), which must never be overwritten
// as if it were empty.
enum class ReadResult { Ok, Missing, Unreadable };

// Holds the shared data mutex for its lifetime (recursive within a thread). locked() is false when
// the mutex could not be had within the time-out; the caller then fails with ERROR_TIMEOUT.
class DataLock {
public:
    DataLock();
    ~DataLock();
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;
    bool locked() const { return m_locked; }

private:
    bool m_locked = false;
};

// Reads the whole file (exclusive open, as the other programs do). A path that is a folder counts as
// missing. Sets the last error on Unreadable.
ReadResult ReadWholeFile(const std::u16string& path, std::vector<std::uint8_t>& out);
// Replaces the file atomically with the bytes; fails with ERROR_SHARING_VIOLATION while another
// handle holds the file open. Returns ERROR_SUCCESS or the error (also set as the last error).
DWORD WriteWholeFile(const std::u16string& path, const void* data, std::size_t n);
// Deletes the file; an absent file is not an error.
DWORD DeleteDataFile(const std::u16string& path);
// Creates the folder (one level) when it is missing or not a folder.
void EnsureFolder(const char16_t* path);

// MILE.DAT: the internal read that tells a missing file from an unreadable one. A file shorter than
// 4 bytes is unreadable.
ReadResult ReadMileage(std::uint32_t* km);
// Creates the flash folder when needed and writes the 4 bytes; ERROR_SUCCESS or the error.
DWORD WriteMileage(std::uint32_t km);

}  // namespace vlog
