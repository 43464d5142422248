// Whole-file reads and atomic writes of the vehicle-log files under one named, recursive mutex.
#include "vehiclelog/data/datafiles.h"

#include <bit>
#include <cstring>

#include "platform/core/atomic_file.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"

// Reads, replaces and deletes whole record files, holding a DataLock on one named mutex during
// each operation. LoadSdFolder has to run before CardFilePath, which builds on the global folder
// name and returns an empty path once that name was refused; the file functions turn an empty path
// into an error. Mileage is stored as the bytes of an integer in memory, so the byte order is
// checked here at compile time.
static_assert(std::endian::native == std::endian::little, "record files are little-endian");

// The last unit is kept for the closing zero, which the conversions to std::u16string depend on.
WCHAR g_szSdFolder[16] = {};

namespace vlog {

namespace {

// Tells a refused name from a missing one, since g_szSdFolder is empty in both cases.
bool g_sdFolderRefused = false;
constexpr DWORD kLockTimeoutMs = 10000;

HANDLE DataMutex() {
    // Created once, on first use, and not owned by the creator. If creation fails, the null handle
    // is kept and each later DataLock reports locked() as false.
    static HANDLE h = CreateMutexW(nullptr, FALSE, kDataMutexName);
    return h;
}

bool IsFolder(const std::u16string& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

BOOL LoadSdFolder() {
    // Clearing first means that a refused name leaves no earlier one behind, and it supplies the
    // closing zero that the copy below does not write.
    std::memset(g_szSdFolder, 0, sizeof(g_szSdFolder));
    g_sdFolderRefused = false;
    std::u16string v = wce::reg::GetString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder");
    if (v.size() > 15) {
        g_sdFolderRefused = true;
        RETAILMSG(1, (u"OdolinePlus: card folder name too long, card files disabled\r\n"));
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::memcpy(g_szSdFolder, v.data(), v.size() * sizeof(char16_t));
    return TRUE;
}

void EnsureCardDataFolder() {
    if (g_sdFolderRefused) return;
    std::u16string card = g_szSdFolder;
    if (!IsFolder(card)) return;
    std::u16string data = card + u"\\OdolinePlusData";
    if (!IsFolder(data)) CreateDirectoryW(data.c_str(), nullptr);
}

std::u16string CardFilePath(const char16_t* name) {
    if (g_sdFolderRefused) return {};
    return std::u16string(g_szSdFolder) + u"\\OdolinePlusData\\" + name;
}

DataLock::DataLock() {
    HANDLE h = DataMutex();
    if (!h) return;
    DWORD w = WaitForSingleObject(h, kLockTimeoutMs);
    // An abandoned wait also grants ownership: the previous holder ended without releasing. It has
    // to count as locked, or the destructor would never release the mutex.
    m_locked = (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED);
}

DataLock::~DataLock() {
    // Each successful wait needs its own release, so a nested lock gives back only its own level.
    if (m_locked) ReleaseMutex(DataMutex());
}

ReadResult ReadWholeFile(const std::u16string& path, std::vector<std::uint8_t>& out) {
    out.clear();
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return ReadResult::Unreadable;
    }
    DataLock lock;
    if (!lock.locked()) {
        SetLastError(ERROR_TIMEOUT);
        return ReadResult::Unreadable;
    }
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        DWORD err = GetLastError();
        // Only these two errors prove that there is no file. Others, such as denied access, must
        // not look like "no data yet".
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return ReadResult::Missing;
        return ReadResult::Unreadable;
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return ReadResult::Missing;
    // Share mode 0 makes the open fail while another handle is open on the file, and that failure
    // is reported as Unreadable.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) return ReadResult::Missing;
        return ReadResult::Unreadable;
    }
    ReadResult result = ReadResult::Ok;
    DWORD size = GetFileSize(h, nullptr);
    // The limit is checked before the resize, so a damaged, oversized file causes no large
    // allocation.
    if (size == INVALID_FILE_SIZE || size > kMaxDataFileSize) {
        SetLastError(ERROR_INVALID_DATA);
        result = ReadResult::Unreadable;
    } else {
        out.resize(size);
        DWORD got = 0;
        // An empty file skips the read and ends as Ok with no bytes. A short read counts as a
        // failure, and the partial data is dropped.
        if (size && (!ReadFile(h, out.data(), size, &got, nullptr) || got != size)) {
            // A short read can succeed without setting an error, so one is supplied for the
            // caller.
            if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_HANDLE_EOF);
            out.clear();
            result = ReadResult::Unreadable;
        }
    }
    // CloseHandle may change the last error, so it is saved and put back.
    DWORD err = GetLastError();
    CloseHandle(h);
    SetLastError(err);
    return result;
}

DWORD WriteWholeFile(const std::u16string& path, const void* data, std::size_t n) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return ERROR_PATH_NOT_FOUND;
    }
    DataLock lock;
    if (!lock.locked()) {
        SetLastError(ERROR_TIMEOUT);
        return ERROR_TIMEOUT;
    }
    // Honour other programs' exclusive opens: hold the old file exclusively while it is replaced.
    HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        // A file that does not exist yet is fine: the write goes on without a probe handle. Any
        // other error ends it with the old file untouched.
        if (err != ERROR_FILE_NOT_FOUND) {
            RETAILMSG(1, (u"OdolinePlus: cannot write %s (error %u)\r\n", path.c_str(), err));
            SetLastError(err);
            return err;
        }
    }
    DWORD err = wce::ReplaceDeviceFileAtomically(path, data, n);
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    if (err != ERROR_SUCCESS) RETAILMSG(1, (u"OdolinePlus: cannot write %s (error %u)\r\n", path.c_str(), err));
    // Set last, because closing the probe and printing the message could change it.
    SetLastError(err);
    return err;
}

DWORD DeleteDataFile(const std::u16string& path) {
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    DataLock lock;
    if (!lock.locked()) return ERROR_TIMEOUT;
    if (DeleteFileW(path.c_str())) return ERROR_SUCCESS;
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return ERROR_SUCCESS;
    RETAILMSG(1, (u"OdolinePlus: cannot delete %s (error %u)\r\n", path.c_str(), err));
    return err;
}

void EnsureFolder(const char16_t* path) {
    if (!IsFolder(path)) CreateDirectoryW(path, nullptr);
}

ReadResult ReadMileage(std::uint32_t* km) {
    std::vector<std::uint8_t> bytes;
    ReadResult r = ReadWholeFile(kMilePath, bytes);
    if (r != ReadResult::Ok) return r;
    // Only the first four bytes are used, so a longer file is accepted. On any failure km keeps
    // its old value.
    if (bytes.size() < sizeof(std::uint32_t)) {
        SetLastError(ERROR_INVALID_DATA);
        return ReadResult::Unreadable;
    }
    std::memcpy(km, bytes.data(), sizeof(std::uint32_t));
    return ReadResult::Ok;
}

DWORD WriteMileage(std::uint32_t km) {
    // Covers creating the folder and writing as one unit. WriteWholeFile locks again, which works
    // because the owning thread can take the mutex repeatedly.
    DataLock lock;
    if (!lock.locked()) return ERROR_TIMEOUT;
    EnsureFolder(kFlashFolder);
    return WriteWholeFile(kMilePath, &km, sizeof(km));
}

}  // namespace vlog
