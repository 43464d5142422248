// CUpdateDoc: the update program's file-system and system operations: object-store sizing, folder
// deletion and creation, the outside GPS process, the settings library's factory reset, the word sum
// of a file, disk space, the installed version, and the DRM and TPEG backups on the card.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace hu::update {

inline constexpr DWORD DOC_E_OBJECT_STORE = 0x21200081;
inline constexpr DWORD DOC_E_NO_FIRMWARE = 0x21200091;
inline constexpr DWORD DOC_E_DRM_WALK = 0x21100012;

// The card folder that carries protected data across the reformat, mirroring the source paths.
inline constexpr std::u16string_view kDrmBackFolder = u"\\SDMMC\\VxUPDateDRMBack";
// The six traffic-data files the TPEG backup carries, in their order.
inline constexpr std::u16string_view kTpegFiles[] = {
    u"\\ResidentFlash\\tpmunhwa.bin",       u"\\ResidentFlash\\MbcAFile.bin", u"\\ResidentFlash\\tpkorbroadsys.bin",
    u"\\ResidentFlash\\Lantra.bin",         u"\\ResidentFlash\\tpaskn.nt",    u"\\ResidentFlash\\tpytn.bin",
};
inline constexpr std::u16string_view kSetupLibPath = u"\\ResidentFlash\\Setting\\SetupLib.dll";
inline constexpr std::u16string_view kGpsDataFolder = u"\\TempDataFlash\\GPSDATA";

class CUpdateDoc {
public:
    // restoreFolders: the controller's m_arrRestoreFolder; backupGpsData: option N_BACKUP_GPSDATA.
    explicit CUpdateDoc(std::vector<std::u16string> restoreFolders = {}, bool backupGpsData = false)
        : m_arrRestoreFolder(std::move(restoreFolders)), m_bBackupGpsData(backupGpsData) {}
    virtual ~CUpdateDoc() = default;

    DWORD GetSystemVer(char* buffer260);
    DWORD PostMsg(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
    DWORD ResizeObjectStore(DWORD bytes);
    void DeleteFolder(std::u16string_view path);
    DWORD MakeDir(std::u16string_view path);
    DWORD KillProcess();
    DWORD RunFactoryReset2Setting(int arg);
    DWORD MakeCRC(std::u16string_view path, std::uint32_t offset, std::uint32_t* sum);
    BOOL IsExist(std::u16string_view path);
    BOOL GetDiskFreeSize(std::u16string_view path, std::uint64_t* bytes);
    BOOL GetDiskUseSize(std::u16string_view path, std::uint64_t* bytes);
    DWORD TPEGFileBackup(std::u16string_view path, BOOL move);
    DWORD TPEGBackup(BOOL move);
    DWORD DRMBackUpDirectory(const std::u16string& folder, BOOL backup);
    DWORD DRMFileBackup();
    DWORD DRMFileRestore();
    DWORD GetFirmwarePath(std::u16string_view prefix, std::u16string* out);
    // The key files (kKeyFiles) across the reformat, in the object store instead of the card: kept
    // (copied to kKeyKeepFolder; 0 or the copy's error), put back (0 or the copy's error) and dropped.
    DWORD KeepKeyFiles();
    DWORD RestoreKeyFiles();
    void DropKeptKeyFiles();

    DWORD m_dwStorePages = 0;

private:
    std::vector<std::u16string> m_arrRestoreFolder;
    bool m_bBackupGpsData;
};

}  // namespace hu::update
