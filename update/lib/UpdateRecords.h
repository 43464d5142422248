// The update package, OS backup and data-backup records, the boot table of contents and the sums
// over them: packed little-endian layouts shared by the update library, the update program, the
// package tool and the tests.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hu::update {

static_assert(std::endian::native == std::endian::little, "the records are stored in host order");

inline constexpr std::uint32_t kMainHeaderSize = 1073;
inline constexpr std::uint32_t kFileHeaderSize = 274;
inline constexpr std::uint32_t kBackupHeaderSize = 24;
inline constexpr std::uint32_t kSectorBytes = 2048;
inline constexpr std::uint32_t kTocSector = 2561;  // copy 0; copy 1 in the next sector
inline constexpr std::uint32_t kTocBytes = 2 * kSectorBytes;
inline constexpr std::uint32_t kTocCopyBytes = 1024;
inline constexpr std::uint32_t kPackageImages = 6;
inline constexpr std::uint32_t kChainInfoBytes = 1316;
inline constexpr std::uint32_t UPMASK_MICOMUPDATE = 0x1;
inline constexpr std::uint8_t kTypeFile = 1;
inline constexpr std::uint8_t kTypeFolder = 16;
inline constexpr std::size_t kTextField = 260;

#pragma pack(push, 1)
// Head of a package and of the OS backup; magic "upmh".
struct UpdateMainHeader {
    char szMagic[5];
    std::uint32_t dwHeaderSize;
    std::uint16_t wOSCheckSum;
    std::uint16_t wAppCheckSum;
    char sztProjectName[kTextField];
    char sztVersion[kTextField];
    std::uint8_t reserved[kTextField];
    std::uint32_t dwFileCount;
    std::uint32_t dwTotalSize;
    std::uint32_t dwOSSize;
    std::uint32_t dwUpdateMask;
    char sztMicomFile[kTextField];
    std::uint32_t dwMicomSize;
};

// One boot image of the OS part.
struct OSPackageRecord {
    std::uint32_t PackageIndex;
    std::uint32_t PackagePos;  // from the end of the main header
    std::uint32_t StartSector;
    std::uint32_t SectorCount;
    std::uint32_t CheckSum;
    std::uint8_t reserved[12];
    char16_t PackageName[480];
};

struct OSPackageInfo {
    OSPackageRecord rec[kPackageImages];
};

// A folder or file record of a package ("upfh") or a data backup ("bdfh").
struct UpdateFileHeader {
    char szMagic[5];
    std::uint32_t dwHeaderSize;
    std::uint32_t dwDataSize;  // folder: 1 and no data
    std::uint8_t byType;
    char szPath[kTextField];
};

// Head of a data backup: "upmh" while written, "bdmh" when complete.
struct BackupMainHeader {
    char szMagic[5];
    std::uint8_t reserved1[3];
    std::uint32_t dwHeaderSize;
    std::uint16_t wCheckSum;
    std::uint16_t reserved2;
    std::uint32_t dwEntryCount;
    std::uint32_t reserved3;
};
#pragma pack(pop)

static_assert(sizeof(UpdateMainHeader) == kMainHeaderSize);
static_assert(offsetof(UpdateMainHeader, dwHeaderSize) == 5 && offsetof(UpdateMainHeader, wOSCheckSum) == 9 &&
              offsetof(UpdateMainHeader, wAppCheckSum) == 11 && offsetof(UpdateMainHeader, sztProjectName) == 13 &&
              offsetof(UpdateMainHeader, sztVersion) == 273 && offsetof(UpdateMainHeader, reserved) == 533 &&
              offsetof(UpdateMainHeader, dwFileCount) == 793 && offsetof(UpdateMainHeader, dwTotalSize) == 797 &&
              offsetof(UpdateMainHeader, dwOSSize) == 801 && offsetof(UpdateMainHeader, dwUpdateMask) == 805 &&
              offsetof(UpdateMainHeader, sztMicomFile) == 809 && offsetof(UpdateMainHeader, dwMicomSize) == 1069);
static_assert(sizeof(OSPackageRecord) == 992 && offsetof(OSPackageRecord, CheckSum) == 16 &&
              offsetof(OSPackageRecord, PackageName) == 32);
static_assert(sizeof(OSPackageInfo) == 5952);
static_assert(sizeof(UpdateFileHeader) == kFileHeaderSize);
static_assert(offsetof(UpdateFileHeader, dwDataSize) == 9 && offsetof(UpdateFileHeader, byType) == 13 &&
              offsetof(UpdateFileHeader, szPath) == 14);
static_assert(sizeof(BackupMainHeader) == kBackupHeaderSize);
static_assert(offsetof(BackupMainHeader, dwHeaderSize) == 8 && offsetof(BackupMainHeader, wCheckSum) == 12 &&
              offsetof(BackupMainHeader, dwEntryCount) == 16);

// The six images of the OS part, in record order.
inline constexpr std::u16string_view kImageNames[kPackageImages] = {u"TOC", u"BOOTLOGO", u"EBOOT",
                                                                    u"CHAIN", u"TINYNK", u"NK"};

// Fields of one 1024-byte copy of the boot table of contents, by byte offset.
namespace toc {
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kEbootVersion = 4;
inline constexpr std::size_t kMark = 16;
inline constexpr std::size_t kEbootStart = 76;
inline constexpr std::size_t kEbootCount = 80;
inline constexpr std::size_t kTinyNkStart = 172;
inline constexpr std::size_t kChainStart = 232;
inline constexpr std::size_t kChainCount = 236;
inline constexpr std::size_t kSequence = 358;
inline constexpr std::size_t kBootLogoStart = 378;
inline constexpr std::size_t kBootLogoCount = 386;
inline constexpr std::size_t kOSVersion = 766;
inline constexpr std::size_t kByteSum = 1020;
inline constexpr std::uint32_t kVersionMark = 102;
// Longest version text: its NUL must sit at byte 1019 at the latest.
inline constexpr std::size_t kMaxVersionChars = kByteSum - 1 - kOSVersion;
static_assert(kMaxVersionChars == 253);
}  // namespace toc

// ChainInfo: sizes in bytes of the small and the full kernel image.
inline constexpr std::size_t kChainTinyNkSize = 12;
inline constexpr std::size_t kChainNkSize = 668;

// Little-endian 32-bit field at any offset.
inline std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The word sum: bytes taken four at a time as little-endian words, added modulo 2^32; a final group
// of one to three bytes overwrites the front of the previous word and that word is added. Fed in
// pieces of any size, it gives the sum of the whole.
class WordSum {
public:
    void Add(const void* data, std::size_t n);
    std::uint32_t Finish() const;  // the sum so far, with a pending partial group counted

private:
    std::uint32_t sum_ = 0;
    std::uint8_t word_[4] = {0, 0, 0, 0};
    std::size_t fill_ = 0;
};
std::uint32_t WordSumOf(const void* data, std::size_t n);

// 16-bit fold of a 32-bit sum.
constexpr std::uint16_t Fold16(std::uint32_t s) { return static_cast<std::uint16_t>(s + (s >> 16)); }

// TOC copy helpers (copy = 1024 bytes).
std::uint32_t TocByteSum(const std::uint8_t* copy);
bool TocSumMatches(const std::uint8_t* copy);
bool TocCopyValid(const std::uint8_t* copy);  // sum matches and signature non-zero
void TocSeal(std::uint8_t* copy);             // recomputes dwByteSum
// The copy BackupOS takes: 1 when copy 0's sequence is lower than copy 1's, else 0 (whatever
// their validity, which the caller checks).
int TocChosenCopy(const std::uint8_t* toc4096);
// The boot loader version of a TOC: copy 0's when its sum matches, else copy 1's, else 0. A TOC of
// one sector (n < 4096) has no copy 1.
std::uint32_t TocEbootVersion(const std::uint8_t* toc, std::size_t n);
// WriteVersion's change of the two sectors: both copies must have matching sums and the text at
// most 253 characters; then copy 0 gets the text, the mark and a sequence above copy 1's, and both
// sums are recomputed. False and nothing changed otherwise.
bool TocWriteVersion(std::uint8_t* toc4096, std::string_view version);

// Checked reading of records from their bytes.
enum class RecordError { Ok, Short, Magic, HeaderSize, PathNotTerminated };
// A record header with the given magic ("upfh" or "bdfh"): at least 274 bytes, the magic,
// dwHeaderSize at least 274, szPath terminated inside its field.
RecordError ParseFileHeader(const std::uint8_t* p, std::size_t n, std::string_view magic, UpdateFileHeader* out);
// A main header: 1073 bytes and the magic "upmh".
RecordError ParseMainHeader(const std::uint8_t* p, std::size_t n, UpdateMainHeader* out);
// A data-backup header: 24 bytes and the magic "bdmh" (a backup still marked "upmh" is refused).
RecordError ParseBackupHeader(const std::uint8_t* p, std::size_t n, BackupMainHeader* out);

// A NUL-terminated magic field equals the text.
bool MagicIs(const char (&field)[5], std::string_view magic);
// Length of a text field up to its NUL, or the field's size when it has none.
std::size_t FieldLength(const char* field, std::size_t size);

// Building records.
UpdateMainHeader ProvisionalMainHeader();
BackupMainHeader ProvisionalBackupHeader();
// False when the path does not fit its field with a NUL.
bool MakeFileHeader(std::string_view magic, std::uint8_t type, std::uint32_t dataSize, std::string_view path,
                    UpdateFileHeader* out);

}  // namespace hu::update
