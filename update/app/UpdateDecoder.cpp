// CUpdateDecoder: package and data-backup reader. Every record is checked before it is acted on; a
// file is written beside its target and renamed over it only when all its bytes arrived.
#include "update/app/UpdateDecoder.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/lazy_crypto.h"
#include "platform/core/stdio_dev.h"
#include "update/app/UpdateFiles.h"

namespace hu::update {
namespace {

// Reads an update package or a data backup from the card as a forward stream and writes what its
// records hold to the device. Each run checks the main header, seeks to the first record and lets
// Walk handle the records one by one; the first nonzero result ends the run. When the context
// carries a digest, SetUpdateFile sets m_hash, and Read and Skip then pass the package's bytes
// through the hash, with the leading part also going to m_copy. Read order therefore matters:
// bytes jumped over or read twice would spoil the digest.
constexpr std::size_t kCopyBuffer = 2048000;
constexpr std::u16string_view kResidentFlash = u"\\ResidentFlash";
constexpr std::u16string_view kRestoreRoot = u"\\ResidentFlash\\VxRestore";
constexpr std::u16string_view kDataFlashRoot = u"\\DataFlash\\";
constexpr std::u16string_view kPartSuffix = u".vxpart";

std::u16string_view BackupRoot(BOOL agps) { return agps ? kDataFlashRoot : kRestoreRoot; }

}  // namespace

// The SHA-256 of every byte read of the package, in order from its start.
struct CUpdateDecoder::ReadHash {
    using Ossl = wce::trust_crypto::Ossl;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx{Ossl::EVP_MD_CTX_new(),
                                                           [](EVP_MD_CTX* c) { Ossl::EVP_MD_CTX_free(c); }};
    // Starts false when the context could not be made or initialised, and stays false after the
    // first failed step, so Matches then refuses the package.
    bool ok = ctx && Ossl::EVP_DigestInit_ex(ctx.get(), Ossl::EVP_sha256(), nullptr) == 1;
    void Add(const void* p, std::size_t n) { ok = ok && (n == 0 || Ossl::EVP_DigestUpdate(ctx.get(), p, n) == 1); }
    // Finalises the digest, so it may be called once, after the last byte was added.
    bool Matches(const std::array<std::uint8_t, 32>& want) {
        unsigned char got[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        return ok && Ossl::EVP_DigestFinal_ex(ctx.get(), got, &len) == 1 && len == want.size() &&
               std::memcmp(got, want.data(), want.size()) == 0;
    }
};

std::size_t CUpdateDecoder::Read(std::FILE* fp, void* buf, std::size_t n) {
    const std::size_t got = std::fread(buf, 1, n, fp);
    if (m_hash) m_hash->Add(buf, got);
    if (m_copy && m_copied < m_copyLimit) {
        // Just the bytes up to the limit are copied: with m_copyLimit 100, m_copied 90 and 40
        // bytes read, take is 10.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(got, m_copyLimit - m_copied));
        if (std::fwrite(buf, 1, take, m_copy) != take) m_copyLimit = 0;  // marks the copy failed
        m_copied += take;
    }
    return got;
}

bool CUpdateDecoder::Skip(std::FILE* fp, std::uint64_t n) {
    // Without a hash nobody needs the bytes, so a seek is enough.
    if (!m_hash) return fseeko(fp, static_cast<off_t>(n), SEEK_CUR) == 0;
    // Skipped bytes count too: they are read through the hash.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(n, 1 << 20)));
    while (n > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, buf.size()));
        const std::size_t got = Read(fp, buf.data(), want);
        // The file ended before n bytes were passed.
        if (got == 0) return false;
        n -= got;
    }
    return true;
}

// Joins root and the record's path with one backslash: root "\ResidentFlash" and path "A\b.txt"
// give "\ResidentFlash\A\b.txt". The path is measured with FieldLength against kTextField, because
// a fixed field need not end in a terminator.
std::u16string RecordTarget(std::u16string_view root, const UpdateFileHeader& h) {
    std::u16string t(root);
    t += u'\\';
    t += Wide(std::string_view(h.szPath, FieldLength(h.szPath, kTextField)));
    return t;
}

DWORD CUpdateDecoder::MainHeaderCheck(std::FILE* fp) {
    UpdTrace("[VxUpdate] + MainHeaderCheck");
    if (!fp) {
        UpdTrace("[VxUpdate] MainHeaderCheck Err[ERROR_FILE_NOT_FOUND]!");
        return DEC_E_NO_STREAM_HEADER;
    }
    // Clears the values of a package read earlier, since later steps take sizes and counts from
    // this member.
    std::memset(&m_sMainHeader, 0, sizeof m_sMainHeader);
    std::uint8_t raw[kMainHeaderSize];
    std::size_t n = Read(fp, raw, sizeof raw);
    RecordError e = ParseMainHeader(raw, n, &m_sMainHeader);
    if (e == RecordError::Short) {
        UpdTrace("[VxUpdate] MainHeader Err[Read]!");
        return DEC_E_SHORT_HEADER;
    }
    if (e != RecordError::Ok) {
        UpdTrace("[VxUpdate] MainHeader Err[upmh]!");
        return DEC_E_MAGIC;
    }
    std::string product = Ansi(m_ctx.productVersion);
    // The header field holds at most kTextField bytes, so a longer product text is cut to that
    // width; uncut, it could never compare equal.
    if (product.size() > kTextField) product.resize(kTextField);
    const std::size_t len = FieldLength(m_sMainHeader.sztProjectName, kTextField);
    const bool same = len == product.size() && std::memcmp(m_sMainHeader.sztProjectName, product.data(), len) == 0;
    // A different project is refused unless nVerCheck is set, which lets the package through
    // whatever its project name.
    if (!m_ctx.nVerCheck && !same) {
        UpdTrace("[VxUpdate] MH sztProjectName[%.*s] ", static_cast<int>(len), m_sMainHeader.sztProjectName);
        UpdTrace("[VxUpdate] strSYSProductVer[%s] ", product.c_str());
        return DEC_E_PROJECT;
    }
    return 0;
}

DWORD CUpdateDecoder::SeekUpdateFile(std::FILE* fp) {
    if (!fp) {
        UpdTrace("[VxUpdate] SeekUpdateFile Err[ERROR_FILE_NOT_FOUND]!");
        return DEC_E_NO_STREAM_SEEK;
    }
    // The first file record follows the header and the OS part. The cast stands before the
    // addition so that the sum is formed in off_t.
    const off_t at = static_cast<off_t>(m_sMainHeader.dwOSSize) + m_sMainHeader.dwHeaderSize;
    // While the package is hashed the OS part is read through, not jumped over.
    const off_t here = ftello(fp);
    if (m_hash && here >= 0 && here <= at) Skip(fp, static_cast<std::uint64_t>(at - here));
    return fseeko(fp, at, SEEK_SET) == 0 ? 0 : static_cast<DWORD>(-1);
}

DWORD CUpdateDecoder::FileHeaderCheck(std::FILE* fp) {
    if (!fp) {
        UpdTrace("[VxUpdate] FileHeaderCheck Err[ERROR_FILE_NOT_FOUND]!");
        return DEC_E_NO_STREAM_WALK;
    }
    return Walk(fp, m_sMainHeader.dwFileCount, "upfh", FALSE, true);
}

// Shared by packages and backups: magic names the expected record mark, package picks the target
// folders and the progress updates, and agps matters for backups alone. Each file record's data
// must be consumed in full, because the next header is read from wherever the stream then stands.
// A failing record ends the walk, and what earlier records wrote stays.
DWORD CUpdateDecoder::Walk(std::FILE* fp, std::uint32_t count, const char* magic, BOOL agps, bool package) {
    for (std::uint32_t k = 1; k <= count; ++k) {
        std::uint8_t raw[kFileHeaderSize] = {};
        std::size_t n = Read(fp, raw, sizeof raw);
        UpdateFileHeader h;
        switch (ParseFileHeader(raw, n, magic, &h)) {
        case RecordError::Ok:
            break;
        case RecordError::Short:
            // The file ends inside a record header: the package is cut short.
            UpdTrace("[VxUpdate] FileHeaderCheck Err[Read]! record %u of %u", k, count);
            return DEC_E_COPY;
        default:
            UpdTrace("[VxUpdate] FileHeaderCheck Err[%s]!     %c%c%c%c%c", magic, raw[0], raw[1], raw[2], raw[3],
                     raw[4] ? raw[4] : ' ');
            return DEC_E_RECORD;
        }
        DWORD r = 0;
        if (h.byType == kTypeFolder)
            r = package ? CreateAppDir(h) : CreateBackupDataAppDir(h, agps);
        else if (h.byType == kTypeFile)
            r = package ? UpdateFileCopy(fp, h) : UpdateBackupDataFileCopy(fp, h, agps);
        if (r != 0) return r;
        if (package) {
            // Maps the records done onto the range from base to SIZE_APP_UPDATE_PROGRESS. With
            // base 250, count 4 and k 1, p is 25 and the progress is 250 + 25 * 400 / 100 = 350;
            // the last record brings it to 650. The product is widened first so that k * 100
            // cannot overflow 32 bits.
            const unsigned p = static_cast<unsigned>(static_cast<unsigned long long>(k) * 100 / count);
            const int base = m_ctx.m_nOSUpdateCompleteProgress;
            m_ctx.m_nProgress = base + static_cast<int>(p * static_cast<long long>(SIZE_APP_UPDATE_PROGRESS - base) / 100);
        }
    }
    return 0;
}

DWORD CUpdateDecoder::CreateDir(std::u16string_view root, const UpdateFileHeader& h) {
    std::u16string target = RecordTarget(root, h);
    // CreateDirectoryW makes a single level, so a parent folder's record must come before those of
    // its contents.
    if (!CreateDirectoryW(target.c_str(), nullptr)) return DEC_E_CREATE_DIR;
    return 0;
}

DWORD CUpdateDecoder::CreateAppDir(const UpdateFileHeader& h) {
    DWORD r = CreateDir(kResidentFlash, h);
    if (r) UpdTrace("CreateAppDir err!![%s]", Ansi(RecordTarget(kResidentFlash, h)).c_str());
    return r;
}

DWORD CUpdateDecoder::CreateBackupDataAppDir(const UpdateFileHeader& h, BOOL agps) {
    DWORD r = CreateDir(BackupRoot(agps), h);
    if (r) UpdTrace("CreateBackupDataAppDir err!![%s]", Ansi(RecordTarget(BackupRoot(agps), h)).c_str());
    return r;
}

DWORD CUpdateDecoder::CopyRecord(std::FILE* fp, std::u16string_view root, const UpdateFileHeader& h) {
    // A record header may be longer than the part parsed here; the surplus lies between it and the
    // data.
    const std::uint64_t extra = h.dwHeaderSize - kFileHeaderSize;
    const long long left = RemainingBytes(fp);
    // The record's data must be in the file before anything is created for it.
    if (left < 0 || static_cast<std::uint64_t>(left) < extra + h.dwDataSize) return DEC_E_COPY;
    // Goes through Skip rather than a plain seek, so that the surplus bytes reach the hash as
    // well.
    if (extra && !Skip(fp, extra)) return DEC_E_COPY;
    const std::u16string target = RecordTarget(root, h);
    UpdTrace("[VxUpdate] UpdateFileCopy [%s]", Ansi(target).c_str());
    const std::u16string part = target + std::u16string(kPartSuffix);
    std::FILE* out = wce::DevFopen(part, "wb");
    if (!out) return DEC_E_CREATE_FILE;
    std::vector<std::uint8_t> buf(kCopyBuffer);
    std::uint32_t remaining = h.dwDataSize;
    bool ok = true;
    bool program = false;
    for (bool first = true; remaining > 0; first = false) {
        // Data is moved in pieces of at most kCopyBuffer: 5000000 bytes take reads of 2048000,
        // 2048000 and 904000. A shorter read is fine, as the loop counts down by what arrived.
        std::size_t want = remaining < kCopyBuffer ? remaining : kCopyBuffer;
        std::size_t got = Read(fp, buf.data(), want);
        if (got == 0 || std::fwrite(buf.data(), 1, got, out) != got) {
            ok = false;
            break;
        }
        // The ELF mark can stand just at the start of the file, so later pieces are not tested.
        if (first) program = got >= 4 && std::memcmp(buf.data(), "\x7F" "ELF", 4) == 0;
        remaining -= static_cast<std::uint32_t>(got);
    }
    // CloseDurably stands left of the && so that the stream is closed even after a failed copy.
    ok = CloseDurably(out, part) && ok;
    // Programs and libraries of the package must start where they land, as any file may on the unit.
    if (ok && program) MarkRunnable(part);
    // Until this replace the old target is untouched; on failure the partial file is removed and
    // the target keeps its former content.
    if (!ok || !ReplaceDeviceFile(part, target)) {
        DeleteFileW(part.c_str());
        return DEC_E_COPY;
    }
    return 0;
}

DWORD CUpdateDecoder::UpdateFileCopy(std::FILE* fp, const UpdateFileHeader& h) {
    DWORD r = CopyRecord(fp, kResidentFlash, h);
    if (r == DEC_E_CREATE_FILE) UpdTrace("UpdateFileCopy File Open Err!");
    if (r == DEC_E_COPY) UpdTrace("UpdateFileCopy exception!!!!");
    return r;
}

DWORD CUpdateDecoder::UpdateBackupDataFileCopy(std::FILE* fp, const UpdateFileHeader& h, BOOL agps) {
    DWORD r = CopyRecord(fp, BackupRoot(agps), h);
    if (r == DEC_E_CREATE_FILE) UpdTrace("UpdateBackupDataFileCopy File Open Err!");
    if (r == DEC_E_COPY) UpdTrace("UpdateBackupDataFileCopy exception!!!!");
    return r;
}

DWORD CUpdateDecoder::SetUpdateFile() {
    UpdTrace("[VxUpdate] + SetUpdateFile");
    std::FILE* fp = wce::DevFopen(kPackagePath, "rb");
    if (!fp) {
        UpdTrace("[VxUpdate] SetUpdateFile File Open Err! ");
        return DEC_E_OPEN;
    }
    // The package checked at the start may not be the one on the card now: what is installed is
    // hashed as it is read, and the whole file must be the package whose signature was verified.
    // Everything written lies in the update's staging slot, which a failed run drops.
    // The head and the OS part read through the hash are kept for the library's OS write, which
    // then does not read the card again.
    ReadHash hash;
    const std::u16string copy = m_ctx.osPartCopy;
    std::u16string copyPart = copy;
    copyPart += kPartSuffix;
    // m_hash points at a local object, so every path from here must reach the end of the method,
    // where it is cleared. An early return would leave a dangling pointer for the next Read.
    if (m_ctx.packageDigest) m_hash = &hash;
    if (m_hash && !copy.empty()) {
        // A copy from an earlier run goes first, so that it cannot be taken for this package's.
        DeleteFileW(copy.c_str());
        m_copy = wce::DevFopen(copyPart, "wb");
        m_copied = 0;
        // The OS size is unknown until the header is parsed, so at first the limit covers the
        // fixed header alone.
        m_copyLimit = kMainHeaderSize;
    }
    DWORD r = MainHeaderCheck(fp);
    // The limit must grow before SeekUpdateFile, which reads the OS part through Read and so fills
    // the copy.
    if (r == 0 && m_copy) m_copyLimit = static_cast<std::uint64_t>(m_sMainHeader.dwHeaderSize) + m_sMainHeader.dwOSSize;
    if (r == 0) r = SeekUpdateFile(fp);
    if (r == 0) r = FileHeaderCheck(fp);
    if (r == 0 && m_hash) {
        // The digest covers the whole file, so whatever follows the last record is read too, just
        // for the hash.
        std::vector<std::uint8_t> rest(1 << 20);
        while (Read(fp, rest.data(), rest.size()) > 0) {
        }
        if (std::ferror(fp) || !hash.Matches(*m_ctx.packageDigest)) {
            UpdTrace("[VxUpdate] SetUpdateFile: the package is not the one checked!");
            r = DEC_E_SIGNATURE;
        }
    }
    if (!copy.empty() && m_hash) {
        const bool whole = m_copy && m_copyLimit != 0 && m_copied == m_copyLimit;
        // The order of the tests matters: the stream is closed whenever it was opened, even if the
        // run failed, and the copy gets its final name just when it is complete and the digest
        // matched.
        const bool kept = m_copy && CloseDurably(m_copy, copyPart) && whole && r == 0 &&
                          ReplaceDeviceFile(copyPart, copy);
        if (!kept) {
            DeleteFileW(copyPart.c_str());
            // An error found earlier is kept; the missing copy is reported just when all else
            // succeeded.
            if (r == 0) {
                UpdTrace("[VxUpdate] SetUpdateFile: the OS part cannot be kept [%s]", Ansi(copy).c_str());
                r = DEC_E_CREATE_FILE;
            }
        }
    }
    m_copy = nullptr;
    m_hash = nullptr;
    std::fclose(fp);
    UpdTrace("[VxUpdate] - SetUpdateFile");
    return r;
}

DWORD CUpdateDecoder::BackupDataMainHeaderCheck(std::FILE* fp) {
    if (!fp) {
        UpdTrace("BackupDataMainHeaderCheck Err[ERROR_FILE_NOT_FOUND]!");
        return DEC_E_NO_STREAM_HEADER;
    }
    std::memset(&m_sBackupHeader, 0, sizeof m_sBackupHeader);
    std::uint8_t raw[kBackupHeaderSize];
    std::size_t n = std::fread(raw, 1, sizeof raw, fp);
    RecordError e = ParseBackupHeader(raw, n, &m_sBackupHeader);
    if (e == RecordError::Short) {
        UpdTrace("BackupDataMainHeaderCheck Err[Read]!");
        return DEC_E_SHORT_HEADER;
    }
    if (e != RecordError::Ok) {
        UpdTrace("BackupDataMainHeaderCheck Err[upmh]!  %c%c%c%c%c", raw[0], raw[1], raw[2], raw[3],
                 raw[4] ? raw[4] : ' ');
        return DEC_E_MAGIC;
    }
    return 0;
}

DWORD CUpdateDecoder::SeekBackupDataFile(std::FILE* fp) {
    if (!fp) {
        UpdTrace("SeekUpdateFile Err[ERROR_FILE_NOT_FOUND]!");
        return DEC_E_NO_STREAM_SEEK;
    }
    // Seeks to the size the header states, not to the bytes parsed, so a longer backup header is
    // passed over whole.
    return fseeko(fp, m_sBackupHeader.dwHeaderSize, SEEK_SET) == 0 ? 0 : static_cast<DWORD>(-1);
}

DWORD CUpdateDecoder::BackupDataFileHeaderCheck(std::FILE* fp, BOOL agps) {
    UpdTrace("[VxUpdate] + BackupDataFileHeaderCheck >>> bAGPSType:%d", agps);
    if (!fp) {
        UpdTrace("BackupDataFileHeaderCheck Err[ERROR_FILE_NOT_FOUND]!");
        return DEC_E_NO_STREAM_WALK;
    }
    return Walk(fp, m_sBackupHeader.dwEntryCount, "bdfh", agps, false);
}

// agps chooses both the source file here and the target root in Walk. The header check must come
// first, as the seek and the walk use the sizes and count it stores in m_sBackupHeader.
DWORD CUpdateDecoder::SetUpdateBackupDataFile(BOOL agps) {
    std::FILE* fp = wce::DevFopen(agps ? kBackupDataAgpsPath : kBackupDataPath, "rb");
    if (!fp) {
        UpdTrace("SetUpdateBackupDataFile File Open Err! ");
        return DEC_E_OPEN;
    }
    DWORD r = BackupDataMainHeaderCheck(fp);
    if (r == 0) r = SeekBackupDataFile(fp);
    if (r == 0) r = BackupDataFileHeaderCheck(fp, agps);
    std::fclose(fp);
    return r;
}

}  // namespace hu::update
