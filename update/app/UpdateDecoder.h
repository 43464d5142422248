// CUpdateDecoder: checks a package's main header, walks its file records into "\ResidentFlash", and
// restores a data backup into its folder.
#pragma once

#include <cstdio>
#include <string>

#include "platform/core/types.h"
#include "update/app/UpdateContext.h"
#include "update/lib/UpdateRecords.h"

namespace hu::update {

// Results of the reader (0 is success).
inline constexpr DWORD DEC_E_NO_STREAM_HEADER = 0x21200011;
inline constexpr DWORD DEC_E_PROJECT = 0x21200012;
inline constexpr DWORD DEC_E_MAGIC = 0x21200013;
inline constexpr DWORD DEC_E_SHORT_HEADER = 0x21200014;
// The package is not signed by a trusted key, or is not the package whose signature was checked.
inline constexpr DWORD DEC_E_SIGNATURE = 0x21200015;
inline constexpr DWORD DEC_E_NO_STREAM_SEEK = 0x21200021;
inline constexpr DWORD DEC_E_NO_STREAM_WALK = 0x21200031;
inline constexpr DWORD DEC_E_CREATE_DIR = 0x21200041;
inline constexpr DWORD DEC_E_CREATE_FILE = 0x21200051;
inline constexpr DWORD DEC_E_COPY = 0x21200052;
inline constexpr DWORD DEC_E_RECORD = 0x21200061;
inline constexpr DWORD DEC_E_OPEN = 0x21200071;

inline constexpr std::u16string_view kPackagePath = u"\\SDMMC\\DeviceUpdate.dat";
inline constexpr std::u16string_view kBackupDataPath = u"\\SDMMC\\BackupData.dat";
inline constexpr std::u16string_view kBackupDataAgpsPath = u"\\SDMMC\\BackupDataAGPS.dat";
// The copy of the checked package's head and OS part in the object store, for the OS write.
inline constexpr std::u16string_view kOSPartCopyPath = u"\\VxUpdateOS.dat";

class CUpdateDecoder {
public:
    explicit CUpdateDecoder(UpdateContext& ctx) : m_ctx(ctx) {}

    DWORD MainHeaderCheck(std::FILE* fp);
    DWORD SeekUpdateFile(std::FILE* fp);
    DWORD FileHeaderCheck(std::FILE* fp);
    DWORD CreateAppDir(const UpdateFileHeader& h);
    DWORD UpdateFileCopy(std::FILE* fp, const UpdateFileHeader& h);
    DWORD SetUpdateFile();

    DWORD BackupDataMainHeaderCheck(std::FILE* fp);
    DWORD SeekBackupDataFile(std::FILE* fp);
    DWORD BackupDataFileHeaderCheck(std::FILE* fp, BOOL agps);
    DWORD CreateBackupDataAppDir(const UpdateFileHeader& h, BOOL agps);
    DWORD UpdateBackupDataFileCopy(std::FILE* fp, const UpdateFileHeader& h, BOOL agps);
    DWORD SetUpdateBackupDataFile(BOOL agps);

    UpdateMainHeader m_sMainHeader{};
    BackupMainHeader m_sBackupHeader{};

private:
    struct ReadHash;
    // Reads of the package: through the hash while SetUpdateFile checks the bytes against the digest.
    std::size_t Read(std::FILE* fp, void* buf, std::size_t n);
    bool Skip(std::FILE* fp, std::uint64_t n);
    DWORD Walk(std::FILE* fp, std::uint32_t count, const char* magic, BOOL agps, bool package);
    DWORD CreateDir(std::u16string_view root, const UpdateFileHeader& h);
    DWORD CopyRecord(std::FILE* fp, std::u16string_view root, const UpdateFileHeader& h);

    UpdateContext& m_ctx;
    ReadHash* m_hash = nullptr;
    std::FILE* m_copy = nullptr;        // the OS part copy being written
    std::uint64_t m_copied = 0, m_copyLimit = 0;
};

// The folder a record lands in: "\ResidentFlash", "\ResidentFlash\VxRestore" or "\DataFlash".
std::u16string RecordTarget(std::u16string_view root, const UpdateFileHeader& h);

}  // namespace hu::update
