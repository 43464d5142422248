// CUpdateEncoder: writes an update package from the device's flash and the data backup before a
// reformat. Each file is built under a working name and takes its real name only when complete.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/core/types.h"
#include "update/app/UpdateContext.h"

namespace hu::update {

inline constexpr DWORD ENC_E_APPEND = 0x21100022;
inline constexpr DWORD ENC_E_SOURCE = 0x21100023;
inline constexpr DWORD ENC_E_WALK = 0x21100012;

inline constexpr std::u16string_view kOSBackupPath = u"\\SDMMC\\VxUpdate.dat";
// Working names of a package and a data backup while they are written.
inline constexpr std::u16string_view kWorkSuffix = u".vxpart";

class CUpdateEncoder {
public:
    explicit CUpdateEncoder(UpdateContext& ctx) : m_ctx(ctx) {}

    DWORD StartMainHeader();
    DWORD BackUpStart(std::u16string_view root);
    DWORD GetOSFileLen();
    DWORD GetBackUpDirectory(const std::u16string& folder);
    BOOL IsSkipDumpFolder(std::u16string_view path) const;
    DWORD SetDirBackUp(const std::u16string& folder);
    DWORD SetFileBackUp(const std::u16string& file);
    DWORD MakePackageCRC();
    DWORD SetMakeMainHeader();
    DWORD GetMicomFileSize(std::u16string_view path);
    DWORD InitBackupDataMainHeader(BOOL agps);
    DWORD DataBackup(std::u16string_view root, BOOL agps);
    DWORD SetDataDirBackUp(const std::u16string& folder, BOOL agps);
    DWORD SetDataFileBackUp(const std::u16string& file, BOOL agps);
    DWORD MakeBackupDataCRC(BOOL agps);
    DWORD SetMakeDataBackupMainHeader(BOOL agps);

    std::uint32_t m_nFileCount = 0;
    std::uint32_t m_dwOSLength = 0;
    std::u16string m_strBaseFolder;
    std::uint32_t m_dwPackageSum = 0;
    std::set<std::u16string> m_setFolders;
    std::set<std::u16string> m_setFiles;
    std::uint32_t m_dwDataSum = 0;
    std::u16string m_strDataFolder;
    std::uint32_t m_nDataCount = 0;

private:
    DWORD AppendFolder(const std::u16string& folder, std::size_t prefix, const char* magic, std::u16string_view out);
    DWORD AppendFile(const std::u16string& file, std::size_t prefix, const char* magic, std::u16string_view out);

    UpdateContext& m_ctx;
};

// The package and data-backup files and their working names.
std::u16string PackageWorkPath();
std::u16string BackupDataPath(BOOL agps);
std::u16string BackupDataWorkPath(BOOL agps);

}  // namespace hu::update
